#include "tests/support/MonitorProcess.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// One query through the sqlite3 command-line tool, as a technician would read the
// files. Read-only, so a poll never creates a file the monitor is about to make.
QString sqlite3(const QString& file, const QString& statement)
{
    QProcess cli;
    cli.start(
        QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), QStringLiteral("-bail"), file, statement});
    if (!cli.waitForFinished(10000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(cli.readAllStandardError()));
    return QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
}

const QString kFirstRecordRow = QStringLiteral("00.00.00|auto|自动条目,生成新的数据库");
const QString kSerialRows = QStringLiteral("0\n0\n0\n0\n0\n0\n0\n0");

} // namespace

// The working directory of a machine whose parameters were never touched: the
// default group as the build makes it and its PARAM.db in place (a missing
// PARAM.db stops start-up at its message box; that path is covered in-process,
// as are the later start-up steps, which wait behind the camera question when the
// simulated cameras stand in).
TEST(ParameterFiles, FreshWorkingDirectoryGetsCameraOrderAndRecordFiles)
{
    const QString group = QStringLiteral("paraGroup/default/");
    QDir().mkpath(group);
    for (const QString& file : {QStringLiteral("PARAM.db"), QStringLiteral("SN.db")})
        ASSERT_TRUE(QFile::copy(testsupport::binaryDir() + QLatin1Char('/') + group + file, group + file));
    ASSERT_TRUE(QFile::copy(group + QStringLiteral("PARAM.db"), QStringLiteral("PARAM.db")));
    const QString factoryRows = sqlite3(QStringLiteral("PARAM.db"), QStringLiteral("SELECT * FROM sysparam"));

    MonitorProcess monitor;
    ASSERT_TRUE(monitor.start());
    const bool filesMade = MonitorProcess::waitFor(
        [] {
            return QFileInfo::exists(QStringLiteral("SN.db"))
                && QFileInfo::exists(QStringLiteral("RECORD.db"))
                && QFileInfo::exists(QStringLiteral("sysadd.txt"))
                && sqlite3(QStringLiteral("RECORD.db"), QStringLiteral("SELECT count(*) FROM RECORD")) != "0";
        },
        60000);
    MonitorProcess::waitFor([] { return false; }, 3000); // let it run on a little
    EXPECT_TRUE(monitor.isRunning()) << monitor.output().toStdString();
    monitor.kill();
    ASSERT_TRUE(filesMade) << monitor.output().toStdString();

    EXPECT_EQ(kSerialRows,
        sqlite3(QStringLiteral("SN.db"),
            QStringLiteral("SELECT value FROM sysparam WHERE name "
                           "LIKE 'serialNB%' ORDER BY name")));
    EXPECT_EQ(kFirstRecordRow,
        sqlite3(QStringLiteral("RECORD.db"),
            QStringLiteral("SELECT recordtime || '|' || recordpassword || '|' || remarks "
                           "FROM RECORD LIMIT 1")));
    EXPECT_EQ(factoryRows, sqlite3(QStringLiteral("PARAM.db"), QStringLiteral("SELECT * FROM sysparam")))
        << "a complete factory file needs no row added or changed";
    EXPECT_EQ(QByteArray("0\n"), testsupport::readFile(QStringLiteral("sysadd.txt")));
}
