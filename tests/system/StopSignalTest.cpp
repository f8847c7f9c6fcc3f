// A service manager (or kill) stops the installed monitor with SIGTERM while
// the machine runs: the monitor stops in order and leaves the board with
// closing forbidden, since nobody watches the mould any more.
#include "tests/system/MachineRig.h"

#include <csignal>

namespace {

using namespace machine;

const QSize kScreen(1280, 800);

class StopSignal : public machine::MachineRig { };

TEST_F(StopSignal, SigtermWhileTheMachineRunsExitsInOrderWithClosingForbidden)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheCleanMould(kScreen, 8000, 500));

    // A good mould lets the machine close: the moment to stop it.
    ASSERT_TRUE(waitFor([] { return closedCycles(readEvents()) >= 1; }, 60000)) << recordText().toStdString();
    ASSERT_TRUE(waitFor([] { return !clampForbidden(stateAfter(readEvents()).relays); }, 30000));

    ::kill(static_cast<pid_t>(monitor.processId()), SIGTERM);
    ASSERT_TRUE(monitor.waitForFinished(5000)) << "not stopped within 5 s";
    EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor.exitCode(), 0) << monitor.readAll().toStdString();
    EXPECT_TRUE(waitFor([] { return clampForbidden(stateAfter(readEvents()).relays); }, 2000))
        << "the board was left allowing the mould to close";

    QStringList exitTexts;
    for (int language = 0; language < TextTable::kLanguages; ++language)
        exitTexts << textTable().cell(Text::ExitManually, language);
    const QStringList remarks = column("RECORD.db", "SELECT remarks FROM RECORD");
    EXPECT_TRUE(std::any_of(remarks.begin(), remarks.end(), [&](const QString& r) {
        return exitTexts.contains(r);
    })) << remarks.join(" / ").toStdString();
    EXPECT_TRUE(QFile::exists(QStringLiteral("count.txt")));

    const QString output = QString::fromUtf8(monitor.readAll());
    EXPECT_FALSE(output.contains(QStringLiteral("Could not create log file"), Qt::CaseInsensitive))
        << output.toStdString();
    QString logged;
    for (const QString& name :
        QDir(QStringLiteral("cnt_net/workspace/LOG")).entryList({"log*.log"}, QDir::Files))
        logged += QString::fromUtf8(testsupport::readFile(QStringLiteral("cnt_net/workspace/LOG/") + name));
    EXPECT_TRUE(logged.contains(QStringLiteral("stopping in order"))) << "the stop is in the log";
}

} // namespace
