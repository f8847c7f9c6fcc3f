/*
 * Fills the log directories with files of known age, runs tidyLogDirectories() once with a fixed
 * time, and checks which names are left. That one call both trims old files and renames the
 * previous logs after the time it is given.
 */
#include "app/LogManager.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

void writeAged(const QString& path, int age_s)
{
    ASSERT_TRUE(testsupport::writeFile(path, "x"));
    // The time is set after the write, because writing would put it back to now.
    const time_t when = QDateTime::currentSecsSinceEpoch() - age_s;
    utimbuf times{when, when};
    ASSERT_EQ(0, utime(path.toLocal8Bit().constData(), &times));
}

} // namespace

TEST(LogManager, TrimsLogDirectoryToNewestFiftyAndStdoutToTen)
{
    // old0.txt is 1000 s old and old59.txt 1059 s, so the fifty newest are old0 to old49.
    for (int i = 0; i < 60; ++i)
        writeAged(LogManager::logDirectory() + QStringLiteral("old%1.txt").arg(i), 1000 + i);
    for (int i = 0; i < 12; ++i)
        writeAged(LogManager::stdoutDirectory() + QStringLiteral("out%1.txt").arg(i), 1000 + i);

    LogManager::tidyLogDirectories(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));

    const QStringList kept = QDir(LogManager::logDirectory()).entryList(QDir::Files);
    EXPECT_EQ(50, kept.size());
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(kept.contains(QStringLiteral("old%1.txt").arg(i))) << i;
    EXPECT_EQ(10, QDir(LogManager::stdoutDirectory()).entryList(QDir::Files).size());
}

// A run that wrote several logs (glog starts a new file every 100 MB) keeps them
// all, above all the newest, where the reason of a crash is.
TEST(LogManager, ArchivesEveryPreviousLogUnderItsOwnName)
{
    const QString dir = LogManager::logDirectory();
    writeAged(dir + "log20260101-010103.3.log", 100);
    writeAged(dir + "log20260101-010101.1.log", 300);
    writeAged(dir + "log20260101-010102.2.log", 200);
    ASSERT_TRUE(testsupport::writeFile(dir + "ERROR_x.log", "error"));

    LogManager::tidyLogDirectories(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));

    // Three logs share one stamp, so two of them need the numbers -2 and -3. The list is sorted by
    // name, where '-' comes before '.', so the plain name is last.
    EXPECT_EQ((QStringList{"ERROR_x.log", "glog_20260304_050607-2.txt", "glog_20260304_050607-3.txt",
                  "glog_20260304_050607.txt"}),
        QDir(dir).entryList(QDir::Files, QDir::Name));
    const QFileInfoList byAge = QDir(dir).entryInfoList({"glog_*"}, QDir::Files, QDir::Time);
    EXPECT_EQ(byAge.first().fileName(), "glog_20260304_050607-3.txt") << "the newest log, newest still";
}
