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
    const time_t when = QDateTime::currentSecsSinceEpoch() - age_s;
    utimbuf times{when, when};
    ASSERT_EQ(0, utime(path.toLocal8Bit().constData(), &times));
}

} // namespace

TEST(LogManager, TrimsLogDirectoryToNewestFiftyAndStdoutToTen)
{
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

TEST(LogManager, ArchivesPreviousLogsUnderOneNamePerSecond)
{
    ASSERT_TRUE(testsupport::writeFile(LogManager::logDirectory() + "log20260101-010101.1.log", "first"));
    ASSERT_TRUE(testsupport::writeFile(LogManager::logDirectory() + "log20260101-010102.2.log", "second"));
    ASSERT_TRUE(testsupport::writeFile(LogManager::logDirectory() + "ERROR_x.log", "error"));

    LogManager::tidyLogDirectories(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));

    const QStringList files = QDir(LogManager::logDirectory()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ((QStringList{"ERROR_x.log", "glog_20260304_050607.txt"}), files);
    EXPECT_EQ("first", testsupport::readFile(LogManager::logDirectory() + "glog_20260304_050607.txt"));
}
