/*
 * Checks how the day's results are recorded, stored and read back. Records go in through setRecord
 * and recordRow; they come out as text printed by the sqlite3 tool, as the live result map, or as
 * points handed to a feed. A manual clock fixes the day, so what counts as today and which rows
 * carry the periodic mark follow from each test's own steps. Rows recorded before the start-up
 * load has ended are only queued, so a test that wants them on disk at once creates the file and
 * calls load() first. Query building is checked first as a statement with bound values, then
 * against a real file.
 */
#include "results/TemperatureChartData.h"

#include "tests/results/Sqlite3Cli.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The clock is set to noon of this day, so the expected strings can spell out 2026-01-05 in full.
const QDate kToday(2026, 1, 5);

QDateTime at(const QDate& day, int h, int m, int s, int ms = 0)
{
    return QDateTime(day, QTime(h, m, s, ms));
}

// Stands in for the temperature store: remembers what it was handed.
class RecordingFeed : public TemperatureFeed {
public:
    // One flag covers the whole batch, so it is stored beside each point: the start-up load hands
    // over false, a newly recorded row true.
    void addPoints(const QVector<TemperaturePoint>& p, bool live) override
    {
        for (const TemperaturePoint& point : p)
            points.append({point, live});
    }
    // Counts the call but keeps the points, so they can still be looked at after a clear.
    void clearDay() override { ++clears; }

    QVector<QPair<TemperaturePoint, bool>> points;
    int clears = 0;
};

class ResultWriter : public testing::Test {
protected:
    // The object under test already exists here, built by its member initializer, so the time is
    // set on the clock it was given.
    void SetUp() override { clock.setNow(at(kToday, 12, 0, 0)); }

    // The load ends some time after startupInit returns, so the event loop has to run until
    // loaded() turns true.
    void load()
    {
        data->startupInit();
        ASSERT_TRUE(QTest::qWaitFor([this] { return data->loaded(); }, 10000));
    }

    void record(int camera, int detect, const QDateTime& cycleStart, const QDateTime& detectStart,
        const QVector<QVector<int>>& details, const QVector<int>& results, int verdict)
    {
        // Starts from the current record, so fields not set below, such as latency_ms and wordOut,
        // keep what a test put there before. The latency test depends on this.
        ResultRecord r = data->record();
        r.camera = camera;
        r.detect = detect;
        r.cycleStart = cycleStart;
        r.detectStart = detectStart;
        r.regionDetails = details;
        r.regionResults = results;
        r.result = verdict;
        // recordRow takes no arguments and works from the record last set, so this call has to
        // come first.
        data->setRecord(r);
        data->recordRow();
    }

    // A row at hh:mm:ss of today with one spot region.
    void recordAt(int h, int m, int s, int camera = 0)
    {
        // The detection starts 100 ms after its cycle, so a mix-up of the two times would show in
        // the stored row.
        record(camera, 0, at(kToday, h, m, s), at(kToday, h, m, s, 100), {{1, 40, 10, 500, 0, 50}}, {1}, 1);
    }

    // Ordering by idx gives the rows in the order they were written. By default a row shows its
    // time and its mark; an unmarked one ends in a bare '|'.
    QStringList rows(const QString& columns = QStringLiteral("roundstart, description"))
    {
        return sqlite3cli::query(
            resreport::kFileName, QStringLiteral("select %1 from res_report order by idx").arg(columns));
    }

    // Must stay declared before data: members are destroyed in reverse order, so the clock
    // outlives the object that uses it.
    ManualClock clock;
    std::unique_ptr<TemperatureChartData> data = std::make_unique<TemperatureChartData>(clock);
};

TEST_F(ResultWriter, RowsReadBackInTheStoredForm)
{
    ASSERT_TRUE(resreport::createResultFile());
    load();
    // The values cover the awkward forms: 7 ms must be padded to .007, a region without details
    // must stay as [] to hold its position, and negative numbers must survive.
    record(2, 1, at(kToday, 9, 30, 5, 7), at(kToday, 9, 30, 6, 250),
        {{1, 40, 10, 500, 20, 200}, {}, {0, 3, 30, 100, 3}, {9, -12, -40, 600, 95}}, {1, 1, 0, 1}, 0);
    // The clock has not moved since the first row, which took the start-up mark, so this
    // description is empty.
    record(0, 0, at(kToday, 9, 31, 0), at(kToday, 9, 31, 1), {{}, {}}, {1, 1}, 1);

    // The tool prints NULL and empty text alike, as nothing after the last '|', so this comparison
    // cannot tell them apart; the typeof query below does.
    EXPECT_EQ(sqlite3cli::query(resreport::kFileName, QStringLiteral("select * from res_report")),
        QStringList({QStringLiteral("1|2026-01-05 09:30:05.007|2026-01-05 09:30:06.250|2|1|"
                                    "[[1,40,10,500,20,200],[],[0,3,30,100,3],[9,-12,-40,600,95]]|"
                                    "[1,1,0,1]|0|Regular recording"),
            QStringLiteral("2|2026-01-05 09:31:00.000|2026-01-05 09:31:01.000|0|0|[[],[]]|[1,1]|1|")}));
    // Numbers are stored as numbers and the empty description as text, as a pasted statement stores them.
    EXPECT_EQ(
        rows(QStringLiteral("typeof(idx_camera), typeof(idx_detect), typeof(result), typeof(description)")),
        QStringList({QStringLiteral("integer|integer|integer|text"),
            QStringLiteral("integer|integer|integer|text")}));
}

// What the monitor added to the detection ends the region details; the
// regions' entries keep their positions, roi_result is the regions' alone, and
// the entry is neither a temperature nor a verdict when the day is read back.
TEST_F(ResultWriter, TheCycleLatencyEndsTheRegionDetailsAndChangesNothingElse)
{
    ASSERT_TRUE(resreport::createResultFile());
    load();
    struct Case {
        // A value of -1 means there was no measurement. For 12 with word 1, the entry [100,12,1]
        // follows the two regions' entries.
        int latency_ms;
        int wordOut;
        const char* details;
    } const cases[] = {
        {12, 1, "[[9,35,20,60,95],[0,3,30,100,3],[100,12,1]]"}, // written
        {7, 3, "[[9,35,20,60,95],[0,3,30,100,3],[100,7,3]]"}, // held
        {-1, 0, "[[9,35,20,60,95],[0,3,30,100,3]]"}, // not measured: no entry
    };
    for (const Case& c : cases) {
        // Latency and word are set first; record() then copies the record with them in it and
        // fills in the rest.
        ResultRecord r = data->record();
        r.latency_ms = c.latency_ms;
        r.wordOut = c.wordOut;
        data->setRecord(r);
        record(1, 1, at(kToday, 10, 0, 0), at(kToday, 10, 0, 1), {{9, 35, 20, 60, 95}, {0, 3, 30, 100, 3}},
            {1, 0}, 0);
        // The newest row is the last one. Its roi_result holds two values even where roi_detail
        // has three entries.
        EXPECT_EQ(rows(QStringLiteral("roi_detail, roi_result")).last(),
            QStringLiteral("%1|[1,0]").arg(QLatin1String(c.details)));
    }

    // Read back as at start-up: two verdicts and one temperature per row, at the regions' positions.
    RecordingFeed feed;
    auto reread = std::make_unique<TemperatureChartData>(clock);
    // The feed has to be attached before startupInit, or it would miss the points of the load.
    reread->setTemperatureFeed(&feed);
    reread->startupInit();
    ASSERT_TRUE(QTest::qWaitFor([&reread] { return reread->loaded(); }, 10000));
    EXPECT_EQ(reread->liveResults().size(), 2) << "one detection time: the same two keys each row";
    // Points are not merged by key as verdicts are: three rows with one temperature region each
    // give three. Had the two latency entries been taken for temperatures, there would be five.
    ASSERT_EQ(feed.points.size(), 3);
    for (const auto& point : feed.points)
        EXPECT_EQ(point.first.key, temperatureKey(1, 1, 0));
}

// The writer truncates its journal at each commit instead of deleting it:
// what stays beside the file is empty, so nothing is replayed at the next open.
TEST_F(ResultWriter, CommitsLeaveAnEmptyJournalBesideTheFile)
{
    ASSERT_TRUE(resreport::createResultFile());
    load();
    recordAt(10, 0, 0);
    recordAt(10, 0, 1);
    const QFileInfo journal(resreport::kFileName + QStringLiteral("-journal"));
    // Checked before the size because QFileInfo also reports 0 for a missing file, which is what
    // deleting the journal would leave.
    ASSERT_TRUE(journal.exists());
    EXPECT_EQ(journal.size(), 0);
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(ResultWriter, CreatesTheTableWithItsColumnsInOrder)
{
    ASSERT_TRUE(resreport::createResultFile());
    // Each line reads name, type, not-null flag, primary-key flag. The word notnull is quoted
    // because it is also an SQLite keyword. As an INTEGER primary key, idx is filled in by SQLite
    // when an insert leaves it out.
    EXPECT_EQ(sqlite3cli::query(resreport::kFileName,
                  QStringLiteral("select name, type, \"notnull\", pk from pragma_table_info('res_report')")),
        QStringList({"idx|INTEGER|0|1", "roundstart|VARCHAR(32)|1|0", "detectstart|VARCHAR(32)|1|0",
            "idx_camera|INT|1|0", "idx_detect|INT|1|0", "roi_detail|TEXT|1|0", "roi_result|TEXT|1|0",
            "result|tinyint|1|0", "description|TEXT|0|0"}));
}

TEST_F(ResultWriter, RowsRecordedWhileLoadingWaitAndAreWrittenInOrderWhenTheLoadEnds)
{
    ASSERT_TRUE(resreport::createResultFile());
    // With no load() before them, both rows stay in the queue; the count reaches 2 while the
    // table, read from outside, is still empty.
    recordAt(10, 0, 0);
    recordAt(10, 0, 1);
    EXPECT_EQ(data->pendingRowCount(), 2);
    EXPECT_TRUE(rows().isEmpty());

    load();

    EXPECT_EQ(data->pendingRowCount(), 0);
    // Both were built before the first write, so both carry the start-up mark.
    EXPECT_EQ(rows(),
        QStringList(
            {"2026-01-05 10:00:00.000|Regular recording", "2026-01-05 10:00:01.000|Regular recording"}));
}

TEST_F(ResultWriter, MarksOneRowPerTimerTick)
{
    ASSERT_TRUE(resreport::createResultFile());
    load();
    // Marking follows the clock, which starts at 12:00, and not the 10:00 times in the rows. The
    // first row takes the start-up mark, 29 minutes later nothing is due, and one more minute
    // completes the 30. The mark then goes to the next row only, so the one at 10:30:01 has none.
    data->setPeriodicInterval(30);
    recordAt(10, 0, 0);
    recordAt(10, 0, 1);
    clock.advance(29 * 60 * 1000);
    recordAt(10, 29, 0);
    clock.advance(60 * 1000);
    recordAt(10, 30, 0);
    recordAt(10, 30, 1);

    EXPECT_EQ(rows(),
        QStringList({"2026-01-05 10:00:00.000|Regular recording", "2026-01-05 10:00:01.000|",
            "2026-01-05 10:29:00.000|", "2026-01-05 10:30:00.000|Regular recording",
            "2026-01-05 10:30:01.000|"}));
}

TEST_F(ResultWriter, ZeroMinuteIntervalMarksAtMostOneRowAMinute)
{
    ASSERT_TRUE(resreport::createResultFile());
    load();
    // Zero neither turns marking off nor marks every row; it acts as one minute. After 30 s no
    // mark is due, after 60 s one is.
    data->setPeriodicInterval(0);
    recordAt(10, 0, 0);
    clock.advance(30 * 1000);
    recordAt(10, 0, 30);
    clock.advance(30 * 1000);
    recordAt(10, 1, 0);

    EXPECT_EQ(rows(),
        QStringList({"2026-01-05 10:00:00.000|Regular recording", "2026-01-05 10:00:30.000|",
            "2026-01-05 10:01:00.000|Regular recording"}));
}

TEST_F(ResultWriter, AFileThatCannotBeOpenedKeepsTheRowsForTheNextRow)
{
    ASSERT_TRUE(resreport::createResultFile());
    load();
    recordAt(10, 0, 0);
    // The real file is moved aside and kept, so the row already in it can be checked together with
    // the later ones.
    ASSERT_TRUE(QFile::rename(resreport::kFileName, QStringLiteral("aside.db")));
    ASSERT_TRUE(QDir().mkdir(resreport::kFileName)); // nothing can open a directory as a database

    recordAt(10, 0, 1);
    recordAt(10, 0, 2);
    EXPECT_EQ(data->pendingRowCount(), 2);

    // rmdir removes only an empty directory, so this also shows that the failed attempts left
    // nothing inside.
    ASSERT_TRUE(QDir().rmdir(resreport::kFileName));
    ASSERT_TRUE(QFile::rename(QStringLiteral("aside.db"), resreport::kFileName));
    // Recording a row is what triggers the next attempt. The two waiting rows are written with
    // this one, oldest first, and none is marked because the first row took the start-up mark.
    recordAt(10, 0, 3);

    EXPECT_EQ(data->pendingRowCount(), 0);
    EXPECT_EQ(rows(),
        QStringList({"2026-01-05 10:00:00.000|Regular recording", "2026-01-05 10:00:01.000|",
            "2026-01-05 10:00:02.000|", "2026-01-05 10:00:03.000|"}));
}

TEST_F(ResultWriter, AFileWithoutTheTableGetsItBackInsteadOfLosingRows)
{
    ASSERT_TRUE(resreport::createResultFile());
    load();
    // The table disappears after the load has succeeded, so it is the write itself that meets the
    // gap.
    ASSERT_TRUE(sqlite3cli::run(resreport::kFileName, QStringLiteral("drop table res_report")));

    recordAt(10, 0, 0);

    // The row that found the table missing is itself kept, with its start-up mark.
    EXPECT_EQ(rows(), QStringList({"2026-01-05 10:00:00.000|Regular recording"}));
}

TEST_F(ResultWriter, AFileThatCannotBeReadAtStartUpLeavesTheWriterQueueing)
{
    ASSERT_TRUE(QDir().mkdir(resreport::kFileName));
    // load() cannot be used, as it insists on success. The spy is connected before the start so
    // that the signal cannot be missed.
    QSignalSpy finished(data.get(), &TemperatureChartData::loadFinished);
    data->startupInit();
    ASSERT_TRUE(finished.wait(10000));

    // The signal's first argument tells whether the load succeeded. After a failure loaded() stays
    // false, and new rows queue as they do before a load.
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(data->loaded());
    recordAt(10, 0, 0);
    EXPECT_EQ(data->pendingRowCount(), 1);
}

TEST_F(ResultWriter, StartUpLoadTakesTodaysVerdictsAndTemperatures)
{
    ASSERT_TRUE(resreport::createResultFile());
    const QString insert = QStringLiteral("insert into res_report (roundstart, detectstart, idx_camera, "
                                          "idx_detect, roi_detail, roi_result, result, "
                                          "description) values ('%1', '%2', %3, %4, '%5', '%6', 1, '');");
    // The chained arg calls fill the markers from the lowest number up: the first pair takes %1
    // and %2, the single numbers %3 and %4, the last pair %5 and %6. The rows lie just before
    // today, on its first instant and within its last second; only the first must be left out.
    ASSERT_TRUE(sqlite3cli::run(resreport::kFileName,
        insert.arg("2026-01-04 23:59:59.000", "2026-01-04 23:59:59.100")
                .arg(0)
                .arg(0)
                .arg("[[9,70,80,120,90]]", "[0]")
            + insert.arg("2026-01-05 00:00:00.000", "2026-01-05 00:00:00.300")
                  .arg(1)
                  .arg(0)
                  .arg("[[1,4,0,9,0,50],[9,85,80,120,90]]", "[1,0]")
            + insert.arg("2026-01-05 23:59:59.500", "2026-01-05 23:59:59.700")
                  .arg(0)
                  .arg(1)
                  .arg("[[]]", "[1]")));
    RecordingFeed feed;
    data->setTemperatureFeed(&feed);

    load();

    const QStringList keys = data->liveResults().keys();
    EXPECT_EQ(keys,
        QStringList({"T:2026-01-05 00:00:00.300_C:1_D:0_F:0", "T:2026-01-05 00:00:00.300_C:1_D:0_F:1",
            "T:2026-01-05 23:59:59.700_C:0_D:1_F:0"}));
    // This is region 1 of the midnight row. Its verdict is 0 although the row's result is 1, so
    // verdicts come from roi_result position by position.
    const ResultEntry second = data->liveResults().value(keys[1]);
    EXPECT_EQ(second.verdict, 0);
    EXPECT_EQ(second.cycleStart, at(kToday, 0, 0, 0));
    EXPECT_EQ(second.detectStart, at(kToday, 0, 0, 0, 300));
    // Of today's regions only the entry starting with 9 gives a temperature, its second number,
    // 85. The 70 of the day before must not appear.
    ASSERT_EQ(feed.points.size(), 1);
    EXPECT_EQ(feed.points[0].first.key, "C:1_D:0_F:1");
    EXPECT_EQ(feed.points[0].first.temperature, 85);
    // The point's time is the detection start in seconds since the epoch, with the 300 ms kept as
    // a fraction.
    EXPECT_DOUBLE_EQ(feed.points[0].first.time_s, at(kToday, 0, 0, 0, 300).toMSecsSinceEpoch() / 1000.0);
    EXPECT_FALSE(feed.points[0].second);
}

TEST_F(ResultWriter, RecordedRowsExtendTodayAndTheLiveTemperatures)
{
    ASSERT_TRUE(resreport::createResultFile());
    RecordingFeed feed;
    data->setTemperatureFeed(&feed);
    load();
    // The region {6} gives no temperature but still holds position 0, so the point of its
    // neighbour is keyed F:1.
    record(3, 1, at(kToday, 11, 0, 0), at(kToday, 11, 0, 1), {{6}, {9, 121, 80, 120, 90}}, {1, 0}, 0);

    EXPECT_EQ(data->liveResults().keys(),
        QStringList({"T:2026-01-05 11:00:01.000_C:3_D:1_F:0", "T:2026-01-05 11:00:01.000_C:3_D:1_F:1"}));
    ASSERT_EQ(feed.points.size(), 1);
    EXPECT_EQ(feed.points[0].first.key, "C:3_D:1_F:1");
    EXPECT_TRUE(feed.points[0].second);

    // Clearing empties the verdict map and passes the clear on to the feed exactly once.
    data->clearDayMaps();
    EXPECT_TRUE(data->liveResults().isEmpty());
    EXPECT_EQ(feed.clears, 1);
}

// One filter combination: -1 stands for all, filter is the text expected after the range, and
// filterValues are the values bound after the two times.
struct QueryCase {
    int camera;
    int detect;
    const char* filter;
    QVariantList filterValues;
};

class ResultQuery : public testing::TestWithParam<QueryCase> { };

TEST_P(ResultQuery, BindsTheRangeAndTheFilter)
{
    const QueryCase& c = GetParam();
    const resreport::Query query = TemperatureChartData::buildQuery(
        at(kToday, 0, 0, 0), at(kToday, 23, 59, 59, 999), c.camera, c.detect);
    EXPECT_EQ(query.statement,
        QStringLiteral("select * from res_report where roundstart between ? and ?") + c.filter);
    EXPECT_EQ(
        query.values, QVariantList({"2026-01-05 00:00:00.000", "2026-01-05 23:59:59.999"}) + c.filterValues);
}

// In the last case camera 2 and detection 1 bind as 1, 2: the detection condition comes first, and
// the values must follow the order of the placeholders.
INSTANTIATE_TEST_SUITE_P(Filters, ResultQuery,
    testing::Values(QueryCase{-1, -1, "", {}}, QueryCase{-1, 1, " and idx_detect = ?", {1}},
        QueryCase{2, -1, " and idx_camera = ?", {2}},
        QueryCase{2, 1, " and idx_detect = ? and idx_camera = ?", {1, 2}}),
    [](const testing::TestParamInfo<QueryCase>& info) {
        // googletest needs a distinct name for each case; the two choices give four, such as
        // OneCameraAllDetections.
        return std::string(info.param.camera < 0 ? "AllCameras" : "OneCamera")
            + (info.param.detect < 0 ? "AllDetections" : "OneDetection");
    });

TEST(ResultQueryFilter, BelowAllGivesNoStatement)
{
    // -1 is the lowest value with a meaning; -2 on either side yields an empty query instead of
    // one without a filter.
    EXPECT_TRUE(resreport::buildQuery(kToday.startOfDay(), kToday.startOfDay(), -2, 0).isEmpty());
    EXPECT_TRUE(resreport::buildQuery(kToday.startOfDay(), kToday.startOfDay(), 0, -2).isEmpty());
}

TEST_F(ResultWriter, QuerySelectsTheRowsOfItsRangeAndFilterFromTheFile)
{
    ASSERT_TRUE(resreport::createResultFile());
    load();
    recordAt(0, 0, 0, 0);
    recordAt(12, 0, 0, 1);
    recordAt(23, 59, 59, 0);
    record(0, 0, at(kToday, 23, 59, 59, 500), at(kToday, 23, 59, 59, 600), {{}}, {1}, 1);
    // Midnight of the next day, one millisecond past the range's end, must not be found.
    record(0, 0, at(kToday.addDays(1), 0, 0, 0), at(kToday.addDays(1), 0, 0, 0, 100), {{}}, {1}, 1);

    // Runs the built query through a Qt connection of its own. The query and database handles go
    // out of scope in here, which removeDatabase at the end of the test needs.
    auto select = [&](const QDateTime& from, const QDateTime& to, int camera, int detect) {
        QStringList found;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(resreport::kFileName);
        if (db.open()) {
            QSqlQuery query(db);
            if (TemperatureChartData::buildQuery(from, to, camera, detect).prepare(query) && query.exec())
                while (query.next())
                    found << query.value(resreport::kRoundStart).toString();
        }
        db.close();
        return found;
    };

    // The whole day, its last second included.
    EXPECT_EQ(select(at(kToday, 0, 0, 0), at(kToday, 23, 59, 59, 999), -1, -1),
        QStringList({"2026-01-05 00:00:00.000", "2026-01-05 12:00:00.000", "2026-01-05 23:59:59.000",
            "2026-01-05 23:59:59.500"}));
    EXPECT_EQ(select(at(kToday, 0, 0, 0), at(kToday, 23, 59, 59, 999), 1, 0),
        QStringList({"2026-01-05 12:00:00.000"}));
    // Every row was recorded with detection 0, so detection 1 finds nothing.
    EXPECT_EQ(select(at(kToday, 0, 0, 0), at(kToday, 23, 59, 59, 999), -1, 1), QStringList());
    // Both ends of the range count: the row at exactly 12:00:00.000 is found. The times are stored
    // at a fixed width, so comparing them as text agrees with comparing them as times.
    EXPECT_EQ(
        select(at(kToday, 11, 0, 0), at(kToday, 12, 0, 0), -1, -1), QStringList({"2026-01-05 12:00:00.000"}));
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
}

} // namespace
