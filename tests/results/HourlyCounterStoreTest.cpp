#include "results/HourlyCounterStore.h"

#include "results/ResReport.h"
#include "results/TemperatureChartData.h"
#include "tests/results/Sqlite3Cli.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QDate kDay(2026, 1, 5);

// Builds the stored text of one counter row: 24 numbers, each followed by a space, the last one
// included. counts({{10, 8}}) gives ten zeros, an 8 and thirteen zeros. Hours that are not named
// stay 0, so a comparison also catches counts that landed in a wrong hour.
QString counts(std::initializer_list<std::pair<int, int>> hours)
{
    int values[24] = {};
    for (auto [hour, value] : hours)
        values[hour] = value;
    QString text;
    for (int value : values)
        text += QString::number(value) + QLatin1Char(' ');
    return text;
}

// Uses local time, as QDateTime does without a time zone, so the expected seconds follow the zone
// of the machine running the tests.
qint64 seconds(const QDate& day, int hour)
{
    return QDateTime(day, QTime(hour, 0)).toSecsSinceEpoch();
}

// The time goes in as both roundstart and detectstart, since arg() replaces both %1 marks. The
// ASSERT returns from this helper only, so a failed insert marks the test as failed but the caller
// still goes on.
void insertResultRow(const QString& file, const QString& roundStart)
{
    ASSERT_TRUE(sqlite3cli::run(file,
        QStringLiteral("insert into res_report (roundstart, detectstart, idx_camera, "
                       "idx_detect, roi_detail, roi_result, result, description) "
                       "values ('%1', '%1', 0, 0, '[[]]', '[1]', 1, '')")
            .arg(roundStart)));
}

// Starts each test at noon on kDay, away from midnight, so that a day change happens only when a
// test moves the clock. The callback given to makeStore counts day changes in dayChanges and
// captures the fixture, so a store must not outlive it.
class CounterStore : public testing::Test {
protected:
    void SetUp() override { clock.setNow(QDateTime(kDay, QTime(12, 0))); }

    std::unique_ptr<HourlyCounterStore> makeStore(int cameras = 2, int detects = 2)
    {
        return std::make_unique<HourlyCounterStore>(clock, cameras, detects, [this] { ++dayChanges; });
    }
    QString storedDay() { return QString::fromLatin1(testsupport::readFile(HourlyCounterStore::kDayFile)); }
    QStringList counterRows()
    {
        // Ordering by rowid shows whether rows were updated in place or added at the end.
        return sqlite3cli::query(resreport::kFileName,
            QStringLiteral("select name, value1, value2 from resstatistics order by rowid"));
    }

    ManualClock clock;
    int dayChanges = 0;
};

// Stored lists may be short, damaged or oddly spaced. The double space in '1 2  3' does not shift
// the 3 from hour 2, '5 x 9' keeps only the 5, and hours missing from a list read as 0. Each count
// then raises four rows: the camera and detection pair, either one combined with the total, and
// the overall total. The NG at hour 10 turns C0_D1 from 7 into 8 and puts a 1 into C0_D8, C8_D1
// and C8_D8.
TEST_F(CounterStore, LoadsStoredCountsAndWritesEveryRowBackInTheStoredForm)
{
    ASSERT_TRUE(resreport::createResultFile());
    ASSERT_TRUE(sqlite3cli::run(resreport::kFileName,
        QStringLiteral("create table resstatistics(name text, value1 text, value2 text);"
                       "insert into resstatistics values('C0_D1', '1 2  3', '0 0 0 0 0 0 0 0 0 0 7 ');"
                       "insert into resstatistics values('C0_D8', '5 x 9', '');"
                       "insert into resstatistics values('C8_D8', '4', '1');"
                       "insert into resstatistics values('C7_D7', '9', '9');")));
    // One camera and two detections are configured, so the store keeps six rows: C0 and the total
    // C8, each with D0, D1 and the total D8. C7_D7 lies outside them.
    auto store = makeStore(1, 2);
    ASSERT_TRUE(store->open());
    EXPECT_EQ(store->counts(0, 1).pass[2], 3);
    EXPECT_EQ(store->counts(0, 1).ng[10], 7);
    EXPECT_EQ(store->counts(0, HourlyCounterStore::kAll).pass[0], 5);
    EXPECT_EQ(store->counts(0, HourlyCounterStore::kAll).pass[2], 0); // a damaged value ends the list

    store->count(10, false, 0, 1);
    store->count(2, true, 0, 1);

    // Updated rows keep their place; missing ones are added in load order; rows of
    // cameras that are not configured stay as they were.
    EXPECT_EQ(counterRows(),
        QStringList({"C0_D1|" + counts({{0, 1}, {1, 2}, {2, 4}}) + "|" + counts({{10, 8}}),
            "C0_D8|" + counts({{0, 5}, {2, 1}}) + "|" + counts({{10, 1}}),
            "C8_D8|" + counts({{0, 4}, {2, 1}}) + "|" + counts({{0, 1}, {10, 1}}), "C7_D7|9|9",
            "C0_D0|" + counts({}) + "|" + counts({}), "C8_D0|" + counts({}) + "|" + counts({}),
            "C8_D1|" + counts({{2, 1}}) + "|" + counts({{10, 1}})}));
}

TEST_F(CounterStore, CountsHeldTogetherReachTheFileWhenTheHoldEnds)
{
    auto store = makeStore(2, 2);
    ASSERT_TRUE(store->open());
    const QStringList before = counterRows();
    store->holdWrites(true); // a verdict's cameras
    store->count(12, true, 0, 1);
    store->count(12, false, 1, 1);
    EXPECT_TRUE(store->unwritten());
    EXPECT_EQ(counterRows(), before) << "written before the hold ended";
    store->holdWrites(false);
    EXPECT_FALSE(store->unwritten());
    EXPECT_TRUE(counterRows().contains("C8_D1|" + counts({{12, 1}}) + "|" + counts({{12, 1}})))
        << counterRows().join('\n').toStdString();
}

TEST_F(CounterStore, OpenMakesTheResultFileWhenMissing)
{
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    // The query succeeds only if the result table exists, so the single 0 proves more than an
    // empty file.
    EXPECT_EQ(sqlite3cli::query(resreport::kFileName, QStringLiteral("select count(*) from res_report")),
        QStringList({"0"}));
}

TEST_F(CounterStore, AFileThatCannotBeOpenedFailsTheOpen)
{
    // SQLite cannot open a directory as a database, which gives a failure that does not depend on
    // file permissions.
    ASSERT_TRUE(QDir().mkdir(resreport::kFileName));
    EXPECT_FALSE(makeStore()->open());
}

struct DayStartCase {
    const char* name;
    QByteArray stored; // restime.txt; empty: no file
    QTime now;
    QDateTime expected;
};

class CounterStoreDayStart : public CounterStore, public testing::WithParamInterface<DayStartCase> { };

// A readable stored time is kept even when it is days old, because open() itself does not advance
// the day. Without a file, or with text that is not a whole number such as 17x, the start becomes
// 08:00 of the current date, even at 03:00 when that is still ahead. In each case open() leaves
// the chosen start in the day file.
TEST_P(CounterStoreDayStart, ComesFromTheDayFileOrFromNow)
{
    const DayStartCase& c = GetParam();
    clock.setNow(QDateTime(kDay, c.now));
    if (!c.stored.isEmpty()) {
        ASSERT_TRUE(testsupport::writeFile(HourlyCounterStore::kDayFile, c.stored));
    }
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    EXPECT_EQ(store->dayStart(), c.expected);
    EXPECT_EQ(storedDay().toLongLong(), c.expected.toSecsSinceEpoch());
}

INSTANTIATE_TEST_SUITE_P(Cases, CounterStoreDayStart,
    testing::Values(DayStartCase{"Stored", QByteArray::number(seconds(kDay.addDays(-3), 8)), QTime(12, 0),
                        QDateTime(kDay.addDays(-3), QTime(8, 0))},
        DayStartCase{"MissingInTheMorning", {}, QTime(9, 0), QDateTime(kDay, QTime(8, 0))},
        // The calendar day, as for the rotation at midnight: today's file stays today's.
        DayStartCase{"MissingBeforeEight", {}, QTime(3, 0), QDateTime(kDay, QTime(8, 0))},
        DayStartCase{"Damaged", "17x", QTime(12, 0), QDateTime(kDay, QTime(8, 0))}),
    [](const testing::TestParamInfo<DayStartCase>& info) { return std::string(info.param.name); });

// count() checks the day before it adds anything. The NG at hour 23 therefore goes into the
// archive with yesterday's row, while the pass at 00:00:20 becomes the first count of the new
// file. Counting before the move would put today's cycle into yesterday's totals.
TEST_F(CounterStore, FirstCountAfterMidnightMovesYesterdaysFileAndStartsAnEmptyOne)
{
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    insertResultRow(resreport::kFileName, "2026-01-05 23:00:00.000");
    store->count(23, false, 1, 0);

    clock.setNow(QDateTime(kDay.addDays(1), QTime(0, 0, 20)));
    store->count(0, true, 1, 1);

    const QString archive = QStringLiteral("ResStatistics/2026-01-05.db");
    ASSERT_TRUE(QFileInfo::exists(archive));
    EXPECT_EQ(sqlite3cli::query(archive, QStringLiteral("select roundstart from res_report")),
        QStringList({"2026-01-05 23:00:00.000"}));
    EXPECT_EQ(
        sqlite3cli::query(archive, QStringLiteral("select value2 from resstatistics where name='C1_D0'")),
        QStringList({counts({{23, 1}})}));
    // The new day's file starts empty and counts only today.
    EXPECT_EQ(sqlite3cli::query(resreport::kFileName, QStringLiteral("select count(*) from res_report")),
        QStringList({"0"}));
    EXPECT_EQ(sqlite3cli::query(resreport::kFileName,
                  QStringLiteral("select value1, value2 from resstatistics where name='C8_D8'")),
        QStringList({counts({{0, 1}}) + "|" + counts({})}));
    EXPECT_EQ(store->dayStart(), QDateTime(kDay.addDays(1), QTime(8, 0)));
    EXPECT_EQ(storedDay().toLongLong(), seconds(kDay.addDays(1), 8));
    EXPECT_EQ(dayChanges, 1);
}

// The row dates from 22:00 the evening before and there is no day file to tell so. It must still
// land under 2026-01-04, while the day start becomes 08:00 of 2026-01-05, five hours ahead of the
// clock.
TEST_F(CounterStore, StartAtThreeWithoutDayFileMovesTheFileUnderYesterday)
{
    clock.setNow(QDateTime(kDay, QTime(3, 0)));
    ASSERT_TRUE(resreport::createResultFile());
    insertResultRow(resreport::kFileName, "2026-01-04 22:00:00.000");
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    store->dayCheck();

    EXPECT_EQ(sqlite3cli::query(QStringLiteral("ResStatistics/2026-01-04.db"),
                  QStringLiteral("select roundstart from res_report")),
        QStringList({"2026-01-04 22:00:00.000"}));
    EXPECT_EQ(store->dayStart(), QDateTime(kDay, QTime(8, 0)));
}

TEST_F(CounterStore, DayCheckOnTheSameDateMovesNothing)
{
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    insertResultRow(resreport::kFileName, "2026-01-05 12:00:00.000");
    // This is the last millisecond of the date, so the test pins the boundary to midnight exactly.
    clock.setNow(QDateTime(kDay, QTime(23, 59, 59, 999)));
    store->dayCheck();

    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("ResStatistics/2026-01-05.db")));
    EXPECT_EQ(sqlite3cli::query(resreport::kFileName, QStringLiteral("select count(*) from res_report")),
        QStringList({"1"}));
    EXPECT_EQ(dayChanges, 0);
}

// An existing archive must be neither overwritten nor a reason to leave the new rows behind.
// Ordering by idx shows that the moved row is numbered after the one that was already there.
TEST_F(CounterStore, ADayThatWasArchivedBeforeGetsTheNewRowsAppended)
{
    ASSERT_TRUE(QDir().mkpath(resreport::kArchiveDir));
    const QString archive = QStringLiteral("ResStatistics/2026-01-05.db");
    ASSERT_TRUE(resreport::createResultFile(archive));
    insertResultRow(archive, "2026-01-05 09:00:00.000");
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    insertResultRow(resreport::kFileName, "2026-01-05 13:00:00.000");

    clock.setNow(QDateTime(kDay.addDays(1), QTime(0, 1)));
    store->dayCheck();

    EXPECT_EQ(sqlite3cli::query(archive, QStringLiteral("select roundstart from res_report order by idx")),
        QStringList({"2026-01-05 09:00:00.000", "2026-01-05 13:00:00.000"}));
    EXPECT_EQ(sqlite3cli::query(resreport::kFileName, QStringLiteral("select count(*) from res_report")),
        QStringList({"0"}));
}

TEST_F(CounterStore, AMoveThatFailsKeepsTheFileAndStillAdvancesTheDay)
{
    auto store = makeStore();
    ASSERT_TRUE(store->open());
    insertResultRow(resreport::kFileName, "2026-01-05 12:00:00.000");
    // A plain file under the archive folder's name keeps the folder from being made, so the move
    // has to fail.
    ASSERT_TRUE(testsupport::writeFile(resreport::kArchiveDir, "not a directory"));

    clock.setNow(QDateTime(kDay.addDays(1), QTime(0, 1)));
    store->dayCheck();

    EXPECT_EQ(sqlite3cli::query(resreport::kFileName, QStringLiteral("select count(*) from res_report")),
        QStringList({"1"}));
    EXPECT_EQ(store->dayStart(), QDateTime(kDay.addDays(1), QTime(8, 0)));
    // The day start advances, but the callback does not run, because the rows stay in the current
    // file and no new one was begun.
    EXPECT_EQ(dayChanges, 0);
}

TEST_F(CounterStore, RotationLetsTheResultWriterGoOnInTheNewFile)
{
    TemperatureChartData data(clock);
    // The callback refers to data, so data is declared first and destroyed after the store.
    auto store = std::make_unique<HourlyCounterStore>(clock, 2, 2, [&data] { data.clearDayMaps(); });
    ASSERT_TRUE(store->open());
    data.startupInit();
    // Loading finishes in the background, so the test runs the event loop for up to ten seconds
    // before it records anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return data.loaded(); }, 10000));

    auto recordAt = [&](const QDateTime& time) {
        ResultRecord r;
        r.cycleStart = r.detectStart = time;
        r.regionDetails = {{}};
        r.regionResults = {1};
        data.setRecord(r);
        data.recordRow();
    };
    recordAt(QDateTime(kDay, QTime(23, 59, 58)));
    clock.setNow(QDateTime(kDay.addDays(1), QTime(0, 0, 2)));
    store->dayCheck();
    // The writer's live results are emptied through the callback alone, which shows that the
    // rotation reached it.
    EXPECT_TRUE(data.liveResults().isEmpty());
    // The same writer object records again after its file was moved away. The row has to appear in
    // the new file and not follow the old one into the archive.
    recordAt(QDateTime(kDay.addDays(1), QTime(0, 0, 3)));

    EXPECT_EQ(sqlite3cli::query(QStringLiteral("ResStatistics/2026-01-05.db"),
                  QStringLiteral("select roundstart from res_report")),
        QStringList({"2026-01-05 23:59:58.000"}));
    EXPECT_EQ(sqlite3cli::query(resreport::kFileName, QStringLiteral("select roundstart from res_report")),
        QStringList({"2026-01-06 00:00:03.000"}));
}

// Joined to the result writer, a verdict's counts go to the file in its rows'
// commit; counts no row takes along are written alone after a second, and
// counts still waiting at midnight belong to the day that ended.
TEST_F(CounterStore, JoinedCountsGoWithTheRowsOrAloneAfterASecond)
{
    TemperatureChartData data(clock);
    auto store = makeStore(2, 2);
    ASSERT_TRUE(store->open());
    data.startupInit();
    ASSERT_TRUE(QTest::qWaitFor([&] { return data.loaded(); }, 10000));
    data.joinCounters(store.get());
    ASSERT_TRUE(store->joined());
    const QString written = "C8_D8|" + counts({{12, 1}}) + "|" + counts({});
    auto recordAt = [&](const QDateTime& time) {
        ResultRecord r;
        r.cycleStart = r.detectStart = time;
        r.regionDetails = {{}};
        r.regionResults = {1};
        data.setRecord(r);
        data.recordRow();
    };

    store->holdWrites(true);
    store->count(12, true, 0, 1);
    store->holdWrites(false);
    EXPECT_TRUE(store->unwritten());
    EXPECT_FALSE(counterRows().contains(written)) << "the counts wait for the verdict's rows";
    recordAt(QDateTime(kDay, QTime(12, 0, 1)));
    EXPECT_FALSE(store->unwritten());
    EXPECT_TRUE(counterRows().contains(written)) << counterRows().join('\n').toStdString();

    // No row follows: alone, a second later.
    store->count(12, false, 1, 0);
    EXPECT_TRUE(store->unwritten());
    clock.advance(HourlyCounterStore::kJoinWait_ms);
    EXPECT_FALSE(store->unwritten());
    EXPECT_TRUE(counterRows().contains("C8_D8|" + counts({{12, 1}}) + "|" + counts({{12, 1}})));

    // Counted just before midnight, the day ends before anything writes them.
    clock.setNow(QDateTime(kDay, QTime(23, 59, 59)));
    store->count(23, true, 0, 0);
    clock.setNow(QDateTime(kDay.addDays(1), QTime(0, 0, 1)));
    store->dayCheck();
    EXPECT_TRUE(sqlite3cli::query(QStringLiteral("ResStatistics/2026-01-05.db"),
        QStringLiteral("select name, value1, value2 from resstatistics"))
                    .contains("C0_D0|" + counts({{23, 1}}) + "|" + counts({})));
    data.joinCounters(nullptr);
    EXPECT_FALSE(store->joined());
}

} // namespace
