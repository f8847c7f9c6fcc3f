/*
 * Runs the disk clean-up against real files in the working directory, with invented ages and an
 * invented amount of free space, then checks which files are left. One group covers deletion by
 * age and number, another deletion under low space; the last tests cover the operator warning fed
 * by the clean-up reports and the reading of the settings. Files are made by aged(), which sets
 * their modification time relative to kNow, and the same kNow is passed to run(), so ages do not
 * drift while the tests execute.
 */
#include "app/DiskKeeper.h"
#include "app/LogManager.h"
#include "tests/support/OperatorFakes.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

constexpr qint64 kMB = 1024 * 1024;
const QDateTime kNow = QDateTime::currentDateTime();

// A file of `bytes` (sparse: no disk needed) last changed `age_days` ago.
void aged(const QString& path, double age_days, qint64 bytes = 10)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(bytes));
    file.close();
    // Set after closing, since writing or resizing would renew the modification time. Fractions of
    // a day work: 0.1 becomes 8640 seconds.
    const time_t when = kNow.toSecsSinceEpoch() - static_cast<time_t>(age_days * 86400);
    utimbuf times{when, when};
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

// Builds the name of a daily file from its date alone; the file's modification time is given
// separately to aged(), so the two can disagree.
QString dayName(const QString& dir, int daysAgo)
{
    return QStringLiteral("%1/%2.db").arg(dir, kNow.date().addDays(-daysAgo).toString(Qt::ISODate));
}

// Empties the test's working directory (keeping the directory itself).
void emptyWorkingDirectory()
{
    QDir here(QStringLiteral("."));
    for (const QFileInfo& entry :
        here.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // A link to a directory is removed as a link, so nothing outside the working directory is
        // emptied.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

// Sets its own limits so that the cases can sit just beyond them, such as 61 days against 60 for
// logs. Fields not set here, logFiles among them, keep their defaults.
DiskKeeper::Policy policy()
{
    DiskKeeper::Policy p;
    p.archiveDays = 365;
    p.pictureDays = 180;
    p.logDays = 60;
    p.keepArchiveDays = 31;
    p.lowSpace_MB = 1;
    return p;
}

} // namespace

TEST(DiskKeeper, DeletesWhatOutlivedItsRetentionAndNothingElse)
{
    struct Case {
        QString path;
        double age_days;
        bool kept;
    };
    const QString log = LogManager::logDirectory();
    // Daily archives go by the date in their name: the one named 300 days back stays although its
    // file time says 400. For the files with a random suffix, 0.1 day (2.4 hours) is old enough to
    // delete and 0.01 day (about 14 minutes) is not.
    const Case cases[] = {
        {dayName("RECORD", 400), 1, false}, // the name tells the day, not the file time
        {dayName("RECORD", 300), 400, true}, {dayName("ResStatistics", 366), 1, false},
        {"ResStatistics/2024-01-05-1.db", 1, false}, // a second file of a day long past
        {"RECORD.db", 900, true}, {"ResStatistics.db", 900, true},
        {"alarmimage/camera1/detect2/NG/4_2025-01-01_10.00.00.jpg", 200, false},
        {"alarmimage/camera1/detect2/OK/2025-06-01_10.00.00.jpg", 100, true},
        {"originalimage/cammer11/template20250101.bmp", 200, false}, {"cammer11/template0.bmp", 900, true},
        {log + "glog_20250101_100000.txt", 61, false}, {log + "glog_20250301_100000.txt", 10, true},
        {"cnt_net/workspace/log_stdout/out.txt", 61, false}, {"count.txt", 900, true},
        {"alarmimage/camera1/detect1/NG/2026-01-01_10.00.00.jpg.Ab12Cd", 0.1, false}, // a killed write
        {"cammer12/template0.bmp.Xy34Zw", 0.1, false},
        {"cammer12/template0.bmp.Xy34Zv", 0.01, true}, // may be a write going on now
    };
    for (const Case& c : cases)
        aged(c.path, c.age_days);

    // The free space of 10 MB is well above the 1 MB mark, so retention alone decides here.
    const DiskKeeper::Report report = DiskKeeper(policy(), [] { return 10 * kMB; }).run(kNow);

    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(c.path), c.kept) << c.path.toStdString();
    // Equals the number of cases marked as not kept.
    EXPECT_EQ(report.deletedFiles, 9);
    EXPECT_FALSE(report.lowSpace);
}

TEST(DiskKeeper, KeepsTheNewestLogsWhileRunning)
{
    // The ages run from 1 day to 1.52 days, far below the 60-day limit, so only the number of
    // files can cause deletion. Of the 53, the three oldest go.
    for (int i = 0; i < 53; ++i)
        aged(LogManager::logDirectory() + QStringLiteral("log%1.log").arg(i), 1 + i / 100.0);
    DiskKeeper(policy(), [] { return 10 * kMB; }).run(kNow);
    const QStringList kept = QDir(LogManager::logDirectory()).entryList(QDir::Files);
    EXPECT_EQ(kept.size(), 50);
    EXPECT_TRUE(kept.contains("log0.log") && !kept.contains("log52.log"));
}

// Below the low mark the oldest pictures go first, then logs no longer written,
// then archives past the shortest retention, until there is room to spare;
// recent archives, current files and templates stay whatever the disk says.
TEST(DiskKeeper, LowSpaceDeletesTheOldestUntilThereIsRoomToSpare)
{
    struct Case {
        const char* name;
        qint64 free; // 1 MB low mark: 1.5 MB wanted
        int pictures; // 300 KB each, one day apart
        QStringList gone;
        QStringList kept;
    };
    const QString log = LogManager::logDirectory();
    // With 512 KB free and 1536 KB wanted, 1024 KB are missing. Four pictures of 300 KB cover
    // that, so p4 stays. In the second case the picture, the old log and the 40-day archive give
    // only 900 KB, yet the 20-day archive stays because it is within the 31 days.
    const Case cases[] = {
        {"pictures suffice", kMB / 2, 5, {"alarmimage/p0.jpg", "alarmimage/p3.jpg"},
            {"alarmimage/p4.jpg", log + "old.txt", dayName("RECORD", 40)}},
        {"then logs and old archives", kMB / 2, 1,
            {"alarmimage/p0.jpg", log + "old.txt", dayName("RECORD", 40)},
            {dayName("RECORD", 20), log + "current.log", "RECORD.db", "cammer11/template0.bmp"}},
        {"enough space", 2 * kMB, 5, {}, {"alarmimage/p0.jpg", log + "old.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one directory, so leftovers of the previous one would distort the next.
        emptyWorkingDirectory();
        // p0 is the oldest at 20 days and each following picture is a day younger. All are within
        // the 180-day retention, so only low space can remove them.
        for (int i = 0; i < c.pictures; ++i)
            aged(QStringLiteral("alarmimage/p%1.jpg").arg(i), 20 - i, 300 * 1024);
        aged(log + "old.txt", 5, 300 * 1024);
        // About 86 seconds old, which stands for a log still being written.
        aged(log + "current.log", 0.001, 300 * 1024);
        aged(dayName("RECORD", 40), 40, 300 * 1024);
        aged(dayName("RECORD", 20), 20, 300 * 1024);
        // In the second case either of these two files would close the remaining 124 KB gap, so
        // their survival shows that they are exempt.
        aged("RECORD.db", 1, 900 * 1024);
        aged("cammer11/template0.bmp", 300, 900 * 1024);

        // The callback returns the same number however much is deleted, so the clean-up has to add
        // the freed bytes itself to know when to stop.
        const DiskKeeper::Report report = DiskKeeper(policy(), [&c] { return c.free; }).run(kNow);

        for (const QString& path : c.gone)
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        for (const QString& path : c.kept)
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        // The flag describes the space found at the start, so it stays true even when the
        // deletions made enough room.
        EXPECT_EQ(report.lowSpace, c.free < kMB);
    }
}

TEST(DiskSpaceWarning, WarnsAndRecordsOncePerEpisode)
{
    fakes::ScriptedPrompt prompt;
    fakes::RecordingRecord record;
    fakes::Texts texts;
    DiskSpaceWarning warning(prompt, record, texts.lookup());
    // The two free values differ by 500 MB so that the checks can tell which one each message
    // uses.
    auto report = [](bool low, qint64 free_MB) {
        DiskKeeper::Report r;
        r.lowSpace = low;
        r.freeBefore = free_MB * kMB;
        r.freeAfter = (free_MB + 500) * kMB;
        return r;
    };

    warning.take(report(false, 5000));
    warning.take(report(true, 700));
    warning.take(report(true, 600));
    warning.take(report(false, 1600));
    warning.take(report(false, 1700));

    // The note gives the space after cleaning, 700 + 500 = 1200 MB, while the record rows give the
    // space before it. The second low report and the second normal one add nothing, because the
    // episode has already begun or ended.
    EXPECT_EQ(prompt.notes, QStringList{texts(1074).arg(1200)});
    EXPECT_EQ(record.rows, (QStringList{texts(1075).arg(700), texts(1076).arg(1600)}));
}

TEST(DiskKeeper, RetentionComesFromTheSettingsFileWithDefaults)
{
    // A negative number, a word and a missing key (logDays) must each fall back to the default
    // without affecting the valid entries beside them.
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("moldmonitor.ini"),
        "[retention]\narchiveDays=90\npictureDays=-3\nlowSpaceMB=2048\nlogFiles=x\n"));
    const DiskKeeper::Policy read = DiskKeeper::readPolicy();
    const DiskKeeper::Policy defaults;
    EXPECT_EQ(read.archiveDays, 90);
    EXPECT_EQ(read.pictureDays, defaults.pictureDays);
    EXPECT_EQ(read.lowSpace_MB, 2048);
    EXPECT_EQ(read.logFiles, defaults.logFiles);
    EXPECT_EQ(read.logDays, defaults.logDays);
}
