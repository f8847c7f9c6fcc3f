/*
 * Runs the installed monitor against a staged newupdate.tar.gz and judges the outcome from the
 * remarks in RECORD.db and the files left in the working directory. The order is the same in all
 * three tests: install, pack, sign, then start, because the package is taken up at start-up. What
 * varies is the signing key and whether the packed program can run. Paths are relative to the
 * current directory, which the tests share with the installation.
 */
#include "app/PackageSignature.h"
#include "app/TextTable.h"
#include "settings/MaintenanceText.h"
#include "tests/system/MachineRig.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Gives an empty list while RECORD.db does not exist or cannot be opened, so a poll may begin
// before the monitor has created it.
QStringList recordRemarks()
{
    return machine::column(QStringLiteral("RECORD.db"), QStringLiteral("SELECT remarks FROM RECORD"));
}

// Matches a whole remark, not a part of one, in whichever language the monitor wrote it. The
// expected texts come from this process's own table, so the tests that call this load it first.
bool recorded(int row, const QString& argument)
{
    for (int language = 0; language < TextTable::kLanguages; ++language)
        if (recordRemarks().contains(textTable().cell(row, language).arg(argument)))
            return true;
    return false;
}

// A package staged in the installation that adds one file.
bool placePackage()
{
    QDir().mkpath(QStringLiteral("source"));
    testsupport::writeFile(QStringLiteral("source/added.txt"), "added by the update");
    QProcess tar;
    tar.setWorkingDirectory(QStringLiteral("source"));
    // tar runs inside source, so the member is stored as plain added.txt and unpacks beside the
    // program. The archive's path must be absolute, or it would land in source too.
    tar.start(QStringLiteral("tar"),
        {QStringLiteral("-czf"), QDir::current().absoluteFilePath(QStringLiteral("newupdate.tar.gz")),
            QStringLiteral("added.txt")});
    return tar.waitForFinished(30000) && tar.exitCode() == 0;
}

TEST(SignedUpdate, APackageSignedByAnUnknownKeyIsRefusedAtStartAndRecorded)
{
    ASSERT_TRUE(textTable().loadBuiltIn());
    ASSERT_TRUE(MonitorProcess::installHere());
    ASSERT_TRUE(placePackage());
    QString error;
    // The key is made on the spot: the package carries a real signature, but from a key the build
    // does not know.
    ASSERT_TRUE(packagesignature::generateKey(QStringLiteral("stranger.pem"), &error)) << error.toStdString();
    ASSERT_TRUE(
        packagesignature::sign(QStringLiteral("newupdate.tar.gz"), QStringLiteral("stranger.pem"), &error));

    MonitorProcess monitor;
    ASSERT_TRUE(monitor.start());
    const bool refused = MonitorProcess::waitFor(
        [] { return recorded(MaintenanceText::UnsignedRecord, QStringLiteral("newupdate.tar.gz")); }, 60000);
    // Asked before kill(), since a refused package must not keep the monitor from running.
    EXPECT_TRUE(monitor.isRunning());
    monitor.kill();
    EXPECT_TRUE(refused) << recordRemarks().join(" / ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("added.txt")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(".update-previous")));
    // The refused package and its signature are both kept, under a new name that start-up does not
    // take for an update.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("newupdate.tar.gz.damaged")));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("newupdate.tar.gz.damaged.sig")));
}

TEST(SignedUpdate, APackageSignedByTheBuildsKeyIsInstalledAtStart)
{
    // No text table is loaded here, because this test looks at files and not at remarks.
    ASSERT_TRUE(MonitorProcess::installHere());
    ASSERT_TRUE(placePackage());
    QString error;
    ASSERT_TRUE(packagesignature::sign(QStringLiteral("newupdate.tar.gz"),
        testsupport::binaryDir() + QStringLiteral("/signing/test-signing-key.pem"), &error))
        << error.toStdString();

    MonitorProcess monitor;
    ASSERT_TRUE(monitor.start());
    // The update is applied before anything opens, then the program starts again.
    EXPECT_TRUE(MonitorProcess::waitFor([] { return QFileInfo::exists(QStringLiteral("RECORD.db")); }, 60000))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning());
    monitor.kill();
    EXPECT_EQ(QByteArray("added by the update"), testsupport::readFile(QStringLiteral("added.txt")));
    // With package and signature both gone, the next start has nothing to install again.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("newupdate.tar.gz")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("newupdate.tar.gz.sig")));
}

// A signed package whose program cannot even be started: the monitor that
// installed it watches two starts fail, records the install and the rollback,
// and runs on as it was.
TEST(SignedUpdate, ANewProgramThatCannotStartIsRolledBackAndRecorded)
{
    ASSERT_TRUE(textTable().loadBuiltIn());
    ASSERT_TRUE(MonitorProcess::installHere());
    // Kept from before the update, to compare byte for byte with what the rollback puts back.
    const QByteArray program = testsupport::readFile(QStringLiteral("moldmonitor"));
    QDir().mkpath(QStringLiteral("source"));
    testsupport::writeFile(QStringLiteral("source/moldmonitor"), "not a program");
    // The remarks are expected to name this version without its line end.
    testsupport::writeFile(QStringLiteral("source/VERSION"), "99.0.0.1\n");
    QProcess tar;
    tar.setWorkingDirectory(QStringLiteral("source"));
    tar.start(QStringLiteral("tar"),
        {QStringLiteral("-czf"), QDir::current().absoluteFilePath(QStringLiteral("newupdate.tar.gz")),
            QStringLiteral("moldmonitor"), QStringLiteral("VERSION")});
    ASSERT_TRUE(tar.waitForFinished(30000) && tar.exitCode() == 0);
    QString error;
    ASSERT_TRUE(packagesignature::sign(QStringLiteral("newupdate.tar.gz"),
        testsupport::binaryDir() + QStringLiteral("/signing/test-signing-key.pem"), &error))
        << error.toStdString();

    MonitorProcess monitor;
    ASSERT_TRUE(monitor.start());
    const bool rolledBack = MonitorProcess::waitFor(
        [] { return recorded(MaintenanceText::UpdateRolledBackRecord, QStringLiteral("99.0.0.1")); }, 60000);
    // The program before it runs again and writes its start-up entry.
    const bool started
        = rolledBack && MonitorProcess::waitFor([] { return recordRemarks().size() >= 4; }, 60000);
    EXPECT_TRUE(monitor.isRunning());
    monitor.kill();
    EXPECT_TRUE(rolledBack && started)
        << recordRemarks().join(" / ").toStdString() << monitor.output().toStdString();
    // The installation must stay on record although it was undone. Its text takes two arguments,
    // package and version, so recorded(), which fills in one, does not fit.
    bool installed = false;
    for (int language = 0; language < TextTable::kLanguages; ++language)
        installed = installed
            || recordRemarks().contains(
                textTable()
                    .cell(MaintenanceText::UpdateInstalledRecord, language)
                    .arg(QStringLiteral("newupdate.tar.gz"), QStringLiteral("99.0.0.1")));
    EXPECT_TRUE(installed) << recordRemarks().join(" / ").toStdString();
    EXPECT_EQ(program, testsupport::readFile(QStringLiteral("moldmonitor")));
    // VERSION came with the package, so restoring the program alone would not be a full rollback.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("VERSION")));
}

} // namespace
