/*
 * Drives an operation record store with a manually advanced clock and then reads back what it left
 * on disk: RECORD.db, the dated archives in RECORD/, the day in time.txt and the waiting entries
 * in RECORD.wait. The paths are relative to the working directory, so a test expects none of these
 * files to be left from another one. RecordFixture ties clock, login level and store together,
 * while rowsOf() and archives() look at the files without going through the store. Whole row lists
 * are compared where order and count matter as much as the text.
 */
#include "app/OperationRecordStore.h"
#include "tests/app/SqliteFiles.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const QString kRecord = QStringLiteral("RECORD.db");
// A row as rowsOf() joins it: time, user level, remark. A newly made record file starts with it,
// so an archive merged from two files holds it twice.
const QString kFirstRow = QStringLiteral("00.00.00|auto|自动条目,生成新的数据库");

// The expected rows show login level 0 reading Unlogged, 1 Primary and 2 Advanced, that is entry
// 156 minus the level. Another entry would leave the middle column empty.
QString levelText(int entry)
{
    switch (entry) {
    case 154:
        return QStringLiteral("Advanced");
    case 155:
        return QStringLiteral("Primary");
    case 156:
        return QStringLiteral("Unlogged");
    default:
        return QString();
    }
}

// There is no ORDER BY: the comparisons count on the table scan returning rows in the order of
// insertion. A file that cannot be read gives an empty list, just as an empty table does.
QStringList rowsOf(const QString& file)
{
    return sqlitefiles::select(
        file, QStringLiteral("SELECT recordtime, recordpassword, remarks FROM RECORD"));
}

// Sorted by name, which for yyyy-MM-dd.db is also the order of the days. A missing RECORD
// directory gives an empty list too.
QStringList archives()
{
    return QDir(QStringLiteral("RECORD")).entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
}

// A record store on the manual clock, as the main window holds it.
struct RecordFixture {
    explicit RecordFixture(const QDateTime& start)
        : clock(start)
    { }
    // Clock and level are declared before the store that uses them: members are destroyed in
    // reverse order, so both outlive it. The store's lambda holds the fixture's address, so the
    // fixture must stay where it was built.
    ManualClock clock;
    int loginLevel = 0;
    OperationRecordStore store{clock, [this] { return loginLevel; }, levelText};
};

// Thirty seconds short of midnight, so a 60 s check started here falls due at 00:00:30 of the next
// day.
const QDateTime kBeforeMidnight(QDate(2026, 1, 5), QTime(23, 59, 30));

} // namespace

TEST(OperationRecordStore, MissingFileIsRecreatedWithItsFirstRow)
{
    RecordFixture f(kBeforeMidnight);
    ASSERT_TRUE(f.store.open());
    // Reading gives an empty list when the file or table is missing, so this one row shows that
    // open() alone made both.
    EXPECT_EQ(QStringList{kFirstRow}, rowsOf(kRecord));
}

TEST(OperationRecordStore, EntryCarriesTimeOfDayAndUserLevel)
{
    RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(9, 5, 7)));
    ASSERT_TRUE(f.store.open());
    f.store.insertRecord(QStringLiteral("nobody"));
    f.loginLevel = 1;
    f.store.insertRecord(QStringLiteral("operator"));
    f.loginLevel = 2;
    f.clock.advance(1000);
    f.store.insertRecord(QStringLiteral("advanced"));
    EXPECT_EQ((QStringList{kFirstRow, "09.05.07|Unlogged|nobody", "09.05.07|Primary|operator",
                  "09.05.08|Advanced|advanced"}),
        rowsOf(kRecord));
}

TEST(OperationRecordStore, TextIsStoredExactlyWhateverItHolds)
{
    RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(10, 0)));
    // The single quote would end a string literal if the text were spliced into the statement, and
    // %1 would be replaced if the text became part of a QString::arg() format.
    const QStringList texts
        = {QStringLiteral("Camera 1's template"), QStringLiteral("a', 'b'); DROP TABLE RECORD; --"),
            QStringLiteral("line\nbreak \"quoted\" %1 \\"), QStringLiteral("手动设置开始检测")};
    for (const QString& text : texts)
        f.store.insertRecord(text);
    const QStringList rows = sqlitefiles::select(kRecord, QStringLiteral("SELECT remarks FROM RECORD"));
    EXPECT_EQ(QStringList{QStringLiteral("自动条目,生成新的数据库")} + texts, rows);
}

TEST(OperationRecordStore, ClearRecordDeletesEveryRow)
{
    RecordFixture f(kBeforeMidnight);
    f.store.insertRecord(QStringLiteral("x"));
    ASSERT_TRUE(f.store.clearRecord());
    // The first row goes too and is not put back. As a failed query also reads as empty, the
    // result of clearRecord() is asserted before this.
    EXPECT_TRUE(rowsOf(kRecord).isEmpty());
}

TEST(OperationRecordStore, MidnightArchivesTheDayWithinSixtySeconds)
{
    RecordFixture f(kBeforeMidnight);
    ASSERT_TRUE(f.store.open());
    f.store.startProductionDay();
    EXPECT_EQ(QByteArray("2026-01-05"), testsupport::readFile(QStringLiteral("time.txt")));
    f.store.startDayCheckTimer();
    f.store.insertRecord(QStringLiteral("before midnight"));

    f.clock.advance(29 * 1000);
    EXPECT_TRUE(archives().isEmpty()) << "still the old day";
    // The first step ended at 23:59:59; this one reaches 00:00:30, 60 s after the timer was
    // started.
    f.clock.advance(31 * 1000);

    EXPECT_EQ(QStringList{QStringLiteral("2026-01-05.db")}, archives());
    EXPECT_EQ((QStringList{kFirstRow, "23.59.30|Unlogged|before midnight"}),
        rowsOf(QStringLiteral("RECORD/2026-01-05.db")));
    EXPECT_EQ(QStringList{kFirstRow}, rowsOf(kRecord));
    EXPECT_EQ(QByteArray("2026-01-06"), testsupport::readFile(QStringLiteral("time.txt")));
    EXPECT_EQ(QStringLiteral("2026-01-06"), f.store.productionDay());

    f.store.insertRecord(QStringLiteral("after midnight"));
    EXPECT_EQ((QStringList{kFirstRow, "00.00.30|Unlogged|after midnight"}), rowsOf(kRecord));
}

// A change of date in either direction ends the day. The archive is named after the day the store
// was holding, the fifth, and not after the one the clock now shows.
TEST(OperationRecordStore, ClockSetBackADayArchivesUnderTheLaterDate)
{
    RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(12, 0)));
    f.store.startProductionDay();
    f.store.insertRecord(QStringLiteral("on the fifth"));
    f.clock.setNow(QDateTime(QDate(2026, 1, 4), QTime(12, 0)));
    f.store.checkDate();
    EXPECT_EQ(QStringList{QStringLiteral("2026-01-05.db")}, archives());
    EXPECT_EQ(QByteArray("2026-01-04"), testsupport::readFile(QStringLiteral("time.txt")));
    EXPECT_EQ(QStringList{kFirstRow}, rowsOf(kRecord));
}

// Set back and run forward again: the fifth comes round twice, and its second
// file joins the first archive instead of being lost.
TEST(OperationRecordStore, SameDayArchivedTwiceKeepsBothDaysRows)
{
    RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(12, 0)));
    f.store.startProductionDay();
    f.store.insertRecord(QStringLiteral("first fifth"));
    f.clock.setNow(QDateTime(QDate(2026, 1, 4), QTime(23, 0)));
    f.store.checkDate();
    // Returns to the fifth. The file of the fourth, holding just its first row, is archived, so
    // the next entry belongs to a day whose archive already exists.
    f.clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(1, 0)));
    f.store.checkDate();
    f.store.insertRecord(QStringLiteral("second fifth"));
    f.clock.setNow(QDateTime(QDate(2026, 1, 6), QTime(0, 0, 30)));
    f.store.checkDate();

    EXPECT_EQ((QStringList{"2026-01-04.db", "2026-01-05.db"}), archives());
    // The earlier file's rows come first, then the later file's with its own first row. Sorting by
    // time would put 01.00.00 before 12.00.00.
    EXPECT_EQ((QStringList{
                  kFirstRow, "12.00.00|Unlogged|first fifth", kFirstRow, "01.00.00|Unlogged|second fifth"}),
        rowsOf(QStringLiteral("RECORD/2026-01-05.db")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("RECORD/2026-01-05-1.db")));
}

TEST(OperationRecordStore, OlderDayInTimeFileIsArchivedAtStart)
{
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("time.txt"), "2026-01-02"));
    RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    // The record file has to exist before the day is started, because it is what gets moved under
    // the old day's name.
    ASSERT_TRUE(f.store.open());
    f.store.insertRecord(QStringLiteral("left over"));
    f.store.startProductionDay();
    EXPECT_EQ(QStringList{QStringLiteral("2026-01-02.db")}, archives());
    EXPECT_EQ(QByteArray("2026-01-05"), testsupport::readFile(QStringLiteral("time.txt")));
}

// A day that is not a date would name the archive file, so it is never used.
TEST(OperationRecordStore, DamagedOrMissingTimeFileStartsTodayWithoutArchiving)
{
    // Empty content means no file at all, as nothing is written for it below. "2026-13-45" has the
    // right shape but no such month, and "2026-01-05/.." starts with a valid day, so the whole
    // text has to be checked.
    for (const QByteArray& content : {QByteArray(), QByteArray("../../tmp/x"), QByteArray("2026-13-45"),
             QByteArray("\xff\xfe garbage"), QByteArray("2026-01-05/..")}) {
        QFile::remove(QStringLiteral("time.txt"));
        if (!content.isEmpty()) {
            ASSERT_TRUE(testsupport::writeFile(QStringLiteral("time.txt"), content));
        }
        RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
        f.store.insertRecord(QStringLiteral("kept"));
        f.store.startProductionDay();
        EXPECT_TRUE(archives().isEmpty()) << content.constData();
        EXPECT_EQ(QByteArray("2026-01-05"), testsupport::readFile(QStringLiteral("time.txt")));
        // RECORD.db stays from round to round and gathers one such row each time, so presence is
        // checked and not the whole list.
        EXPECT_TRUE(rowsOf(kRecord).contains(QStringLiteral("08.00.00|Unlogged|kept")));
    }
}

TEST(OperationRecordStore, TimeFileWithALineEndIsStillTheDay)
{
    // Compared with its line end, the text would differ from today's date and the running day
    // would be archived.
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("time.txt"), "2026-01-05\n"));
    RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    f.store.startProductionDay();
    EXPECT_EQ(QStringLiteral("2026-01-05"), f.store.productionDay());
    EXPECT_TRUE(archives().isEmpty());
}

// Another program holding the file locked: the entry waits with its time and
// goes in, in order, with the next one; the rows already stored stay.
TEST(OperationRecordStore, LockedFileKeepsTheEntryForTheNextOne)
{
    RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    f.store.insertRecord(QStringLiteral("stored"));
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        locker.setDatabaseName(kRecord);
        ASSERT_TRUE(locker.open());
        QSqlQuery lock(locker);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // False means not stored yet: the entry is queued, as the pending count below shows.
        EXPECT_FALSE(f.store.tryInsertRecord(QStringLiteral("while locked")));
        ASSERT_TRUE(lock.exec(QStringLiteral("COMMIT")));
        // Qt wants no query or handle left on a connection when it is removed: the query is
        // dropped here, the handle at the closing brace.
        lock = QSqlQuery();
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    EXPECT_EQ(f.store.pendingEntryCount(), 1);
    // Seven seconds later, so the rows tell the waiting entry's own 08.00.00 from the time at
    // which it was written.
    f.clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(8, 0, 7)));
    EXPECT_TRUE(f.store.tryInsertRecord(QStringLiteral("after")));
    EXPECT_EQ((QStringList{kFirstRow, "08.00.00|Unlogged|stored", "08.00.00|Unlogged|while locked",
                  "08.00.07|Unlogged|after"}),
        rowsOf(kRecord));
    EXPECT_EQ(f.store.pendingEntryCount(), 0);
}

// Another program holding RECORD.db in a write transaction, as a copy tool or a
// viewer can; released by release().
struct RecordLocker {
    RecordLocker()
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        db.setDatabaseName(kRecord);
        // ASSERT_ cannot be used in a constructor, so the outcome is kept for the test to assert.
        locked = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~RecordLocker() { release(); }
    void release()
    {
        // May run twice, by hand and from the destructor: the second time the database is no
        // longer open, and removing a name that is gone does nothing.
        if (db.isOpen()) {
            QSqlQuery(db).exec(QStringLiteral("COMMIT"));
            db.close();
        }
        // The member itself counts as a user of the connection, so it is emptied before the name
        // is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    }
    QSqlDatabase db;
    bool locked = false;
};

// An alarm entry that met the lock is written by its own retry once the lock is
// gone, with no further entry to carry it.
TEST(OperationRecordStore, WaitingEntryIsWrittenByItsOwnRetryAfterTheLockEnds)
{
    RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    ASSERT_TRUE(f.store.open());
    RecordLocker locker;
    ASSERT_TRUE(locker.locked);
    EXPECT_FALSE(f.store.tryInsertRecord(QStringLiteral("alarm")));
    // Retries that meet the lock again must neither drop the entry nor queue it twice.
    f.clock.advance(3 * OperationRecordStore::kRetryInterval_ms);
    EXPECT_EQ(f.store.pendingEntryCount(), 1);
    locker.release();
    f.clock.advance(OperationRecordStore::kRetryInterval_ms);
    EXPECT_EQ(f.store.pendingEntryCount(), 0);
    EXPECT_EQ((QStringList{kFirstRow, "08.00.00|Unlogged|alarm"}), rowsOf(kRecord));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("RECORD.wait")));
}

// Killed while entries wait: they are on disk beside the record and the next
// start writes them first, in order, with their own times.
TEST(OperationRecordStore, EntriesWaitingAtAKillAreWrittenAtTheNextStart)
{
    {
        RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
        ASSERT_TRUE(f.store.open());
        // Declared after the fixture and so destroyed before it: the lock is gone by the time the
        // store goes.
        RecordLocker locker;
        ASSERT_TRUE(locker.locked);
        EXPECT_FALSE(f.store.tryInsertRecord(QStringLiteral("alarm")));
        f.clock.advance(2000);
        EXPECT_FALSE(f.store.tryInsertRecord(QStringLiteral("it's cleared")));
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("RECORD.wait")));
    }
    RecordFixture next(QDateTime(QDate(2026, 1, 5), QTime(8, 5)));
    ASSERT_TRUE(next.store.open());
    next.clock.advance(OperationRecordStore::kRetryInterval_ms);
    EXPECT_EQ((QStringList{kFirstRow, "08.00.00|Unlogged|alarm", "08.00.02|Unlogged|it's cleared"}),
        rowsOf(kRecord))
        << "written at the start, with no entry to carry them";
    next.store.insertRecord(QStringLiteral("started"));
    // The clock stood at 08:05:00 and was moved by one retry interval, which gives 08.05.01; a
    // change of kRetryInterval_ms can change this time.
    EXPECT_EQ((QStringList{kFirstRow, "08.00.00|Unlogged|alarm", "08.00.02|Unlogged|it's cleared",
                  "08.05.01|Unlogged|started"}),
        rowsOf(kRecord));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("RECORD.wait")));
}

TEST(OperationRecordStore, FileThatIsNotADatabaseIsArchivedUntouchedAndItsEntriesGoToTheNewFile)
{
    // 15 bytes repeated 100 times give 1500, more than SQLite's 100-byte header, so the file is
    // refused for its content and not for being short.
    const QByteArray garbage = QByteArray("not a database ").repeated(100);
    ASSERT_TRUE(testsupport::writeFile(kRecord, garbage));
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("time.txt"), "2026-01-04"));
    RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    EXPECT_FALSE(f.store.tryInsertRecord(QStringLiteral("waiting")));
    f.store.startProductionDay();
    EXPECT_EQ(garbage, testsupport::readFile(QStringLiteral("RECORD/2026-01-04.db")));
    EXPECT_TRUE(f.store.tryInsertRecord(QStringLiteral("new day")));
    // Both times read 08.00.00, so it is the order of the rows that shows the waiting entry going
    // in first.
    EXPECT_EQ(
        (QStringList{kFirstRow, "08.00.00|Unlogged|waiting", "08.00.00|Unlogged|new day"}), rowsOf(kRecord));
}

// The 60 s day check has not run yet at 00:00:05: the entry must not go into the
// old day's file, where its time would read as the start of that day.
TEST(OperationRecordStore, EntryJustAfterMidnightGoesIntoTheNewDay)
{
    RecordFixture f(kBeforeMidnight);
    f.store.startProductionDay();
    f.store.startDayCheckTimer();
    f.store.insertRecord(QStringLiteral("before midnight"));
    // Just 35 s after the timer was started, so insertRecord() has to notice the new date itself
    // and archive the old file before it writes.
    f.clock.setNow(QDateTime(QDate(2026, 1, 6), QTime(0, 0, 5)));

    f.store.insertRecord(QStringLiteral("after midnight"));

    EXPECT_EQ((QStringList{kFirstRow, "23.59.30|Unlogged|before midnight"}),
        rowsOf(QStringLiteral("RECORD/2026-01-05.db")));
    EXPECT_EQ((QStringList{kFirstRow, "00.00.05|Unlogged|after midnight"}), rowsOf(kRecord));
    EXPECT_EQ(QByteArray("2026-01-06"), testsupport::readFile(QStringLiteral("time.txt")));
}

// A crash after the merge's commit and before the current file is removed: the
// next start finds the file again and must not merge its rows a second time.
TEST(OperationRecordStore, CrashBetweenMergeAndRemovalDoesNotDuplicateRows)
{
    RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(12, 0)));
    f.store.startProductionDay();
    f.store.insertRecord(QStringLiteral("first fifth"));
    f.clock.setNow(QDateTime(QDate(2026, 1, 4), QTime(23, 0)));
    f.store.checkDate();
    f.clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(1, 0)));
    f.store.checkDate();
    f.store.insertRecord(QStringLiteral("second fifth"));
    f.store.close();
    // A second name keeps what the file holds when the merge has committed.
    ASSERT_EQ(::link(qPrintable(kRecord), "crash.db"), 0);
    // The fifth already has an archive, so this check merges into it and removes RECORD.db, while
    // crash.db still names the same file with whatever the merge wrote into it.
    f.clock.setNow(QDateTime(QDate(2026, 1, 6), QTime(0, 0, 30)));
    f.store.checkDate();
    const QStringList merged
        = {kFirstRow, "12.00.00|Unlogged|first fifth", kFirstRow, "01.00.00|Unlogged|second fifth"};
    ASSERT_EQ(merged, rowsOf(QStringLiteral("RECORD/2026-01-05.db")));

    // checkDate() has begun a file for the sixth, and QFile::rename() does not overwrite, so that
    // file must go first.
    ASSERT_TRUE(QFile::remove(kRecord));
    ASSERT_TRUE(QFile::rename(QStringLiteral("crash.db"), kRecord));
    // The day is put back as well, so that the start takes the file for the fifth's and tries to
    // archive it again.
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("time.txt"), "2026-01-05"));
    f.store.close();
    f.clock.setNow(QDateTime(QDate(2026, 1, 6), QTime(0, 2)));
    f.store.startProductionDay(); // as the next start does

    // Still four rows: a second merge would append the later file's two once more and give six.
    EXPECT_EQ(merged, rowsOf(QStringLiteral("RECORD/2026-01-05.db")));
}

TEST(OperationRecordStore, EmptyFileGetsTheTableAndFirstRow)
{
    // SQLite takes a zero-length file as a valid database without tables, so the missing table is
    // what the store has to notice.
    ASSERT_TRUE(testsupport::writeFile(kRecord, QByteArray()));
    RecordFixture f(QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    EXPECT_TRUE(f.store.tryInsertRecord(QStringLiteral("first entry")));
    EXPECT_EQ((QStringList{kFirstRow, "08.00.00|Unlogged|first entry"}), rowsOf(kRecord));
}
