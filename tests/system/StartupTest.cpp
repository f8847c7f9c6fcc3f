/*
 * Starts the installed monitor twice and checks how it archives and trims its log directory. Each
 * run lasts until its log holds the expected text and is then killed. The names of the first run's
 * logs are handed to the second, so the two runs can be told apart.
 */
#include "tests/support/MonitorProcess.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

// Relative to the current directory, so it is valid once installHere() has run; the trailing slash
// lets file names be appended directly.
const QString kLogDir = QStringLiteral("cnt_net/workspace/LOG/");

QStringList logFiles(const QString& pattern)
{
    // System also lists links whose target is gone, which Files alone would leave out.
    return QDir(kLogDir).entryList({pattern}, QDir::Files | QDir::System);
}

// Runs the monitor until a log file not in `before` holds the text.
bool runUntilLogged(const QString& text, const QStringList& before = {})
{
    MonitorProcess monitor;
    if (!monitor.start())
        return false;
    const bool logged = MonitorProcess::waitFor(
        [&] {
            for (const QString& name : logFiles(QStringLiteral("log*.log")))
                if (!before.contains(name) && testsupport::readFile(kLogDir + name).contains(text.toUtf8()))
                    return true;
            return false;
        },
        60000);
    monitor.kill();
    return logged;
}

} // namespace

TEST(Startup, SecondStartArchivesFirstLogAndKeepsNewestFifty)
{
    ASSERT_TRUE(MonitorProcess::installHere());
    const time_t now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < 60; ++i) {
        const QString path = kLogDir + QStringLiteral("old%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(testsupport::writeFile(path, "old"));
        // One second apart, old00 is the oldest and old59 is 59 s newer, which makes the ten files
        // to be trimmed old00 to old09.
        const time_t when = now - 100000 + i; // old59 is the newest
        utimbuf times{when, when};
        ASSERT_EQ(0, utime(path.toLocal8Bit().constData(), &times));
    }

    ASSERT_TRUE(runUntilLogged(QStringLiteral("application 17.4.0.17")));
    const QStringList firstRunLogs = logFiles(QStringLiteral("log*.log"));
    ASSERT_FALSE(firstRunLogs.isEmpty());
    // The first start trimmed the sixty to fifty: the ten oldest are gone.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(QFile::exists(kLogDir + QStringLiteral("old%1.txt").arg(i, 2, 10, QLatin1Char('0'))));

    // Without the exclusion, a log left by the first run could satisfy the wait at once.
    ASSERT_TRUE(runUntilLogged(QStringLiteral("application 17.4.0.17"), firstRunLogs));
    const QStringList archived = logFiles(QStringLiteral("glog_*.txt"));
    ASSERT_EQ(1, archived.size());
    EXPECT_TRUE(testsupport::readFile(kLogDir + archived.first()).contains("application 17.4.0.17"));
    for (const QString& name : firstRunLogs)
        EXPECT_FALSE(QFile::exists(kLogDir + name)) << name.toStdString();
    // Before the second run's own files were written, the directory held at most fifty.
    const int ownFiles = logFiles(QStringLiteral("log*.log")).size()
        + logFiles(QStringLiteral("*.INFO")).size() + logFiles(QStringLiteral("*.WARNING")).size()
        + logFiles(QStringLiteral("*.ERROR")).size();
    // The archived glog_ file is not subtracted, so it counts towards the fifty.
    EXPECT_LE(QDir(kLogDir).entryList(QDir::Files | QDir::System).size() - ownFiles, 50);
}
