/*
 * Starts the installed monitor and checks from outside the process that it settles on two
 * simulated cameras. One test polls the log files, the other the remarks in RECORD.db, each for up
 * to a minute. Both paths are relative, so they are looked up in the test's working directory.
 */
#include "app/TextEntries.h"
#include "app/TextTable.h"
#include "tests/support/MonitorProcess.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

bool logsContain(const QByteArray& text)
{
    const QString dir = QStringLiteral("cnt_net/workspace/LOG/");
    // A folder that does not exist yet lists no files, so early polls just return false.
    for (const QString& name : QDir(dir).entryList({QStringLiteral("log*.log")}, QDir::Files))
        if (testsupport::readFile(dir + name).contains(text))
            return true;
    return false;
}

TEST(CameraStartup, MachineWithoutCamerasRunsOnTwoSimulatedCameras)
{
    ASSERT_TRUE(MonitorProcess::installHere());
    MonitorProcess monitor;
    ASSERT_TRUE(monitor.start());
    EXPECT_TRUE(MonitorProcess::waitFor([] { return logsContain("cameras in use: 2 (simulated)"); }, 60000))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning());
    monitor.kill();
}

// The record's remarks, read with the sqlite3 tool as a technician would.
QStringList recordRemarks()
{
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"),
        {QStringLiteral("-readonly"), QStringLiteral("RECORD.db"),
            QStringLiteral("SELECT remarks FROM RECORD")});
    // When sqlite3 fails, for instance because RECORD.db does not exist yet, the list is empty and
    // the poll tries again.
    if (!cli.waitForFinished(10000) || cli.exitCode() != 0)
        return {};
    return QString::fromUtf8(cli.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(CameraStartup, ReadyEntryOfTheRecordCountsTheTwoSimulatedCameras)
{
    ASSERT_TRUE(textTable().loadBuiltIn());
    QStringList ready; // whatever the display language of the installed parameters
    for (int language = 0; language < TextTable::kLanguages; ++language)
        ready.append(textTable().cell(Text::SystemReady, language).arg(2));

    ASSERT_TRUE(MonitorProcess::installHere());
    MonitorProcess monitor;
    ASSERT_TRUE(monitor.start());
    const bool recorded = MonitorProcess::waitFor(
        [&] {
            // The whole remark must equal one of the ready texts, so an entry with another camera
            // count does not match.
            for (const QString& remark : recordRemarks())
                if (ready.contains(remark))
                    return true;
            return false;
        },
        60000);
    monitor.kill();
    EXPECT_TRUE(recorded) << recordRemarks().join(" / ").toStdString();
}

} // namespace
