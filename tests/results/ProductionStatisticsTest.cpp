/*
 * Checks how moulding cycles are counted as pass or NG, spread over time buckets and shown by the
 * statistics dialog's logic. One set of fixture rows feeds both paths, the in-memory result map
 * and the daily database files, and one table of expected figures is held against both, so the two
 * ways of counting must agree. Bucket layout, rate text and key parsing are tested on their own
 * first. The last tests drive ProductionStatistics through its Live and Search modes, where counts
 * return asynchronously; they wait through the event loop and hold workers back to fix the order
 * of events.
 */
#include "results/ProductionStatistics.h"

#include "results/DataThread.h"
#include "tests/results/DayFiles.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ThreadProbes.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {

// All times derive from this fixed day, so the real date has no influence. The expected labels
// spell it out as "01-05". It must stay above kRows, whose initialisers use it: objects in one
// source file are initialised in the order of their definition.
const QDate kToday(2026, 1, 5);

QDateTime at(const QDate& day, int h, int m, int s = 0, int ms = 0)
{
    return QDateTime(day, QTime(h, m, s, ms));
}

// --- buckets ------------------------------------------------------------------------

struct BucketCase {
    const char* name;
    QDateTime from;
    QDateTime to;
    int count;
    // Width of a whole bucket. The last one may cover less or more, which only its end label
    // shows: 10:00 to 10:30 has a width of 3600 s but ends at 10:30.
    int width_s;
    int labels;
    const char* firstStart;
    const char* lastStart;
    const char* lastEnd;
};

TEST(StatisticsBuckets, RangeBucketsFollowTheLengthOfTheRange)
{
    // Up to 24 hours a bucket is one hour and a started hour gets its own, so 2.5 hours make 3
    // buckets. Longer ranges are cut into 24: 72 h / 24 = 3 h each. At 86401 s the whole-second
    // width stays 3600, and the second left over extends the last label to 08:00:01.
    const BucketCase cases[] = {
        {"exactly 24 hours", at(kToday, 8, 0), at(kToday.addDays(1), 8, 0), 24, 3600, 24, "01-05 08:00:00",
            "01-06 07:00:00", "01-06 08:00:00"},
        {"three days", at(kToday.addDays(-3), 0, 0), at(kToday, 0, 0), 24, 3 * 3600, 24, "01-02 00:00:00",
            "01-04 21:00:00", "01-05 00:00:00"},
        {"under one hour", at(kToday, 10, 0), at(kToday, 10, 30), 1, 3600, 1, "01-05 10:00:00",
            "01-05 10:00:00", "01-05 10:30:00"},
        {"hours and a half", at(kToday, 10, 0), at(kToday, 12, 30), 3, 3600, 3, "01-05 10:00:00",
            "01-05 12:00:00", "01-05 12:30:00"},
        {"a day and a second", at(kToday, 8, 0), at(kToday.addDays(1), 8, 0, 1), 24, 3600, 24,
            "01-05 08:00:00", "01-06 07:00:00", "01-06 08:00:01"},
    };
    for (const BucketCase& c : cases) {
        SCOPED_TRACE(c.name);
        const StatisticsBuckets buckets = rangeBuckets(c.from, c.to);
        EXPECT_EQ(buckets.origin, c.from);
        EXPECT_EQ(buckets.count, c.count);
        EXPECT_EQ(buckets.width_s, c.width_s);
        // These sizes must stop the test on a mismatch, because first() and last() below may not
        // be called on an empty list.
        ASSERT_EQ(buckets.startLabels.size(), c.labels);
        ASSERT_EQ(buckets.endLabels.size(), c.labels);
        EXPECT_EQ(buckets.startLabels.first(), QLatin1String(c.firstStart));
        EXPECT_EQ(buckets.startLabels.last(), QLatin1String(c.lastStart));
        EXPECT_EQ(buckets.endLabels.last(), QLatin1String(c.lastEnd));
        for (int i = 1; i < buckets.startLabels.size(); ++i)
            EXPECT_EQ(buckets.startLabels[i], buckets.endLabels[i - 1]) << "labels must join up at " << i;
    }
}

// Bucket index equals clock hour here, so index 13 starts at 13:00. The end of index 23 is written
// as midnight of the next day, not as 24:00 or 23:59:59.
TEST(StatisticsBuckets, TodayHasTwentyFourHoursFromMidnight)
{
    const StatisticsBuckets buckets = todayBuckets(kToday);
    EXPECT_EQ(buckets.origin, at(kToday, 0, 0));
    EXPECT_EQ(buckets.count, 24);
    EXPECT_EQ(buckets.width_s, 3600);
    ASSERT_EQ(buckets.startLabels.size(), 24);
    EXPECT_EQ(buckets.startLabels[13], QStringLiteral("01-05 13:00:00"));
    EXPECT_EQ(buckets.endLabels[23], QStringLiteral("01-06 00:00:00"));
}

// --- counting cycles ------------------------------------------------------------------

// Three moulding cycles of two cameras:
//  10:00 camera 0 passes its three regions, camera 1 fails its second one; the
//        mould detection (1) of camera 0 passes;
//  11:00 everything passes;
//  11:30 camera 0 fails its third region, camera 1 passes.
struct FixtureRow {
    QDateTime cycle;
    // Offset of the detection's start from the cycle's start. Rows with different offsets still
    // belong to one cycle, as with the 1 s and 5 s rows at 10:00.
    int secondsIn;
    int camera;
    int detect;
    // One entry for each evaluated region in order, 1 for pass and 0 for NG; the position is the
    // region index used in keys and filters.
    QVector<int> results;
};
const FixtureRow kRows[] = {
    {at(kToday, 10, 0), 1, 0, 0, {1, 1, 1}},
    {at(kToday, 10, 0), 1, 1, 0, {1, 0}},
    {at(kToday, 10, 0), 5, 0, 1, {1}},
    {at(kToday, 11, 0), 1, 0, 0, {1, 1, 1}},
    {at(kToday, 11, 0), 1, 1, 0, {1, 1}},
    {at(kToday, 11, 30), 1, 0, 0, {1, 1, 0}},
    {at(kToday, 11, 30), 1, 1, 0, {1, 1}},
};

// Writes one map entry per region, so the 7 rows become 16 entries. They must still count as 3
// cycles, which works only because each entry carries its cycle's start beside its own detection
// time.
ResultMap fixtureMap()
{
    ResultMap map;
    for (const FixtureRow& row : kRows) {
        const QDateTime detectStart = row.cycle.addSecs(row.secondsIn);
        for (int i = 0; i < row.results.size(); ++i)
            map.insert(resultKey(detectStart, row.camera, row.detect, i),
                ResultEntry{row.results[i], detectStart, row.cycle});
    }
    return map;
}

// Gives the same cycles as fixtureMap() in the form of file rows, moved to the given day by
// keeping only the time of day. Each region gets an empty detail list, and a row passes as a whole
// only if none of its regions is 0.
QVector<dayfiles::Row> fixtureRows(const QDate& day)
{
    QVector<dayfiles::Row> rows;
    for (const FixtureRow& row : kRows) {
        const QDateTime cycle(day, row.cycle.time());
        QVector<QVector<int>> details(row.results.size());
        const bool passed = !row.results.contains(0);
        rows.append({cycle, cycle.addSecs(row.secondsIn), row.camera, row.detect, details, row.results,
            passed ? 1 : 0, QString()});
    }
    return rows;
}

struct CountCase {
    const char* name;
    // In camera, detect and region, -1 means no restriction. The region counts from zero, so 2
    // selects No.3 ROI.
    int camera;
    int detect;
    int region;
    int cycles;
    int ngCycles;
    const char* rate;
    // Hours left out are expected to hold no cycles at all, not ignored.
    std::map<int, std::pair<int, int>> hours; // hour -> pass, NG
};

// A cycle is NG as soon as one matching region fails. Without a filter, 10:00 is NG through camera
// 1, 11:00 passes and 11:30 is NG through camera 0: 2 of 3, or 66.67%, with one pass and one NG in
// hour 11. A filter leaves out cycles without a matching row, so the mould detection has 1 cycle
// and camera 5 has none.
const CountCase kCountCases[] = {
    {"everything: a cycle with one NG camera is one NG cycle", -1, -1, -1, 3, 2, "66.67%",
        {{10, {0, 1}}, {11, {1, 1}}}},
    {"the passing camera alone passes that cycle", 0, -1, -1, 3, 1, "33.33%", {{10, {1, 0}}, {11, {1, 1}}}},
    {"the failing camera alone", 1, -1, -1, 3, 1, "33.33%", {{10, {0, 1}}, {11, {2, 0}}}},
    {"No.3 ROI is the third evaluated region, which only camera 0 has", -1, -1, 2, 3, 1, "33.33%",
        {{10, {1, 0}}, {11, {1, 1}}}},
    {"No.2 ROI of both cameras", -1, -1, 1, 3, 1, "33.33%", {{10, {0, 1}}, {11, {2, 0}}}},
    {"the mould detection", -1, 1, -1, 1, 0, "0%", {{10, {1, 0}}}},
    {"a camera without rows: no cycles", 5, -1, -1, 0, 0, "0%", {}},
};

// Bucket b is compared with clock hour firstHour + b, so this fits only buckets of one hour that
// start on the full hour. A failed ASSERT here leaves just this helper; the caller goes on with
// its next check.
void expectCounts(const CountCase& c, const StatisticsFigures& figures, int buckets, int firstHour)
{
    EXPECT_EQ(figures.cycles, c.cycles);
    EXPECT_EQ(figures.ngCycles, c.ngCycles);
    EXPECT_EQ(ngRateText(figures), QLatin1String(c.rate));
    ASSERT_EQ(figures.pass.size(), buckets);
    ASSERT_EQ(figures.ng.size(), buckets);
    for (int b = 0; b < buckets; ++b) {
        const auto hour = c.hours.find(firstHour + b);
        const std::pair<int, int> expected = hour == c.hours.end() ? std::pair<int, int>{0, 0} : hour->second;
        EXPECT_EQ(figures.pass[b], expected.first) << "pass in bucket " << b;
        EXPECT_EQ(figures.ng[b], expected.second) << "NG in bucket " << b;
    }
}

TEST(CycleStatistics, TodaysMapCountsCyclesNotRegions)
{
    const ResultMap map = fixtureMap();
    const StatisticsBuckets buckets = todayBuckets(kToday);
    for (const CountCase& c : kCountCases) {
        SCOPED_TRACE(c.name);
        const StatisticsFilter filter{
            c.camera, c.detect, c.region, at(kToday, 0, 0), at(kToday, 23, 59, 59, 999)};
        // Today's buckets start at midnight, hence 24 buckets with first hour 0.
        expectCounts(c, computeStatistics(map, filter, buckets), 24, 0);
    }
}

TEST(CycleStatistics, SearchOverTheDailyFilesCountsLikeTheLiveMap)
{
    // The same cycles on three days: two archived days and today's current file.
    for (int d = -2; d <= 0; ++d) {
        const QDate day = kToday.addDays(d);
        // Today's rows belong in the current file and earlier days in one archive each; the search
        // has to combine both kinds.
        ASSERT_TRUE(
            dayfiles::write(d == 0 ? resreport::kFileName : dayfiles::archive(day), fixtureRows(day)));
    }
    for (const CountCase& c : kCountCases) {
        SCOPED_TRACE(c.name);
        // One day within the range: the buckets are the hours from 09:00.
        const StatisticsFilter oneDay{
            c.camera, c.detect, c.region, at(kToday.addDays(-1), 9, 0), at(kToday.addDays(-1), 13, 0)};
        // Four hours from 09:00 give 4 buckets, so the 10:00 cycle falls into index 1 and both 11
        // o'clock cycles into index 2. The same cycles on the neighbouring days must stay out.
        const StatisticsSearch search = searchStatistics(oneDay, kToday, QDir::currentPath());
        EXPECT_TRUE(search.report.complete());
        expectCounts(c, search.figures, 4, 9);

        // All three days: three times the cycles.
        const StatisticsFilter threeDays{
            c.camera, c.detect, c.region, at(kToday.addDays(-2), 0, 0), at(kToday, 23, 59, 59, 999)};
        const StatisticsSearch all = searchStatistics(threeDays, kToday, QDir::currentPath());
        EXPECT_EQ(all.report.daysRead, 3);
        // Cycles at the same time of day on different days remain separate, so the totals triple.
        // The buckets are now wider than an hour, which is why the hourly figures of the case are
        // not compared.
        EXPECT_EQ(all.figures.cycles, 3 * c.cycles);
        EXPECT_EQ(all.figures.ngCycles, 3 * c.ngCycles);
        EXPECT_EQ(all.buckets.count, 24);
    }
}

// The first day is readable, the second is blocked and the third is readable again. A total of 3
// cycles rather than 6 shows that the search stops at the blocked day instead of skipping it.
TEST(CycleStatistics, UnreadableDayEndsTheSearchWithTheDaysBeforeIt)
{
    ASSERT_TRUE(dayfiles::write(dayfiles::archive(kToday.addDays(-2)), fixtureRows(kToday.addDays(-2))));
    ASSERT_TRUE(QDir().mkpath(dayfiles::archive(kToday.addDays(-1)))); // a folder where the file should be
    ASSERT_TRUE(dayfiles::write(resreport::kFileName, fixtureRows(kToday)));
    const StatisticsFilter filter{-1, -1, -1, at(kToday.addDays(-2), 0, 0), at(kToday, 23, 0)};
    const StatisticsSearch search = searchStatistics(filter, kToday, QDir::currentPath());
    EXPECT_FALSE(search.report.complete());
    // Only the end of the path is compared, which leaves the directory in front of it open.
    EXPECT_TRUE(search.report.unreadableFile.endsWith(dayfiles::archive(kToday.addDays(-1))));
    EXPECT_EQ(search.figures.cycles, 3);
}

TEST(CycleStatistics, LastSecondsOfALongRangeGoIntoTheLastBucket)
{
    // 86401 s / 24 leaves the last second beyond 24 whole buckets of 3600 s.
    const QDateTime from = at(kToday, 8, 0);
    const QDateTime to = at(kToday.addDays(1), 8, 0, 1);
    const StatisticsBuckets buckets = rangeBuckets(from, to);
    // The tally needs the end of the range separately: 24 buckets of 3600 s reach only to
    // 08:00:00, while the range runs to 08:00:01.
    CycleTally tally(buckets, to);
    // This cycle lies 86400.5 s after the origin, and 86400.5 / 3600 gives index 24, one past the
    // end. It is still within the range, so it must be counted in index 23.
    tally.add(at(kToday.addDays(1), 8, 0, 0, 500).toMSecsSinceEpoch(), false);
    tally.add(at(kToday.addDays(1), 8, 0, 1, 500).toMSecsSinceEpoch(), false); // after the range
    tally.add(at(kToday, 7, 59, 59).toMSecsSinceEpoch(), false); // before it
    const StatisticsFigures figures = tally.figures();
    EXPECT_EQ(figures.cycles, 1);
    EXPECT_EQ(figures.ng[23], 1);
}

TEST(CycleStatistics, NgRateHasFourSignificantDigits)
{
    // Significant digits, not decimals: 1 of 30000 is 0.0033333...% and keeps four digits after
    // the leading zeros. Whole values such as 100% carry no trailing zeros.
    const struct {
        int cycles;
        int ng;
        const char* text;
    } cases[] = {{0, 0, "0%"}, {3, 1, "33.33%"}, {8, 8, "100%"}, {30000, 1, "0.003333%"}, {7, 0, "0%"}};
    for (const auto& c : cases) {
        StatisticsFigures figures;
        figures.cycles = c.cycles;
        figures.ngCycles = c.ng;
        // Without cycles the rate is set to 0, since there is nothing to divide by.
        figures.ngRate = c.cycles ? c.ng * 100.0 / c.cycles : 0;
        EXPECT_EQ(ngRateText(figures), QLatin1String(c.text)) << c.cycles << "/" << c.ng;
    }
}

// A key is accepted only with its time, camera, detection and region parts present and the last
// three numeric. The second case parses a key made by resultKey(), so writer and reader of the
// format are held together.
TEST(CycleStatistics, KeysAreReadAsWholeNumbers)
{
    const struct {
        QString key;
        bool ok;
        int camera, detect, region;
    } cases[] = {
        {QStringLiteral("T:2026-01-05 10:00:00.000_C:1_D:3_F:12"), true, 1, 3, 12},
        {resultKey(at(kToday, 1, 2, 3, 4), 7, 0, 0), true, 7, 0, 0},
        {QStringLiteral("T:2026-01-05 10:00:00.000_C:1_D:3"), false, 0, 0, 0},
        {QStringLiteral("T:2026-01-05 10:00:00.000_C:x_D:3_F:1"), false, 0, 0, 0},
        {QStringLiteral("C:1_D:3_F:1"), false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int camera = -1, detect = -1, region = -1;
        EXPECT_EQ(parseResultKey(c.key, camera, detect, region), c.ok) << c.key.toStdString();
        // The numbers are compared only for accepted keys; what a refused key leaves in them is
        // not fixed here.
        if (c.ok) {
            EXPECT_EQ(camera, c.camera);
            EXPECT_EQ(detect, c.detect);
            EXPECT_EQ(region, c.region);
        }
    }
}

// --- the dialog's logic -----------------------------------------------------------------

class StatisticsModes : public testing::Test {
protected:
    void SetUp() override
    {
        clock.setNow(at(kToday, 12, 0));
        live = fixtureMap();
        // Yesterday holds the same cycles as the live map, so tests tell a search from a live
        // count by choosing different filters.
        ASSERT_TRUE(dayfiles::write(dayfiles::archive(kToday.addDays(-1)), fixtureRows(kToday.addDays(-1))));
    }
    StatisticsFilter yesterday() const
    {
        return StatisticsFilter{-1, -1, -1, at(kToday.addDays(-1), 0, 0), at(kToday.addDays(-1), 23, 59, 59)};
    }

    // The live figures asked for last are in.
    static bool settled(const ProductionStatistics& statistics)
    {
        // Waiting runs the event loop, which lets finished counts be delivered to this thread. It
        // returns false if counting still goes on after 10 seconds.
        return QTest::qWaitFor([&] { return !statistics.counting(); }, 10000);
    }

    ManualClock clock;
    ResultMap live;
    dataThread worker;
};

TEST_F(StatisticsModes, LiveFilterFollowsCombosUntilASearchTakesOver)
{
    // Construction alone starts a first live count with no filter, so the figures are valid only
    // after settled().
    ProductionStatistics statistics(live, worker, clock);
    EXPECT_EQ(statistics.mode(), ProductionStatistics::Live);
    ASSERT_TRUE(settled(statistics));
    EXPECT_EQ(statistics.figures().cycles, 3);
    EXPECT_EQ(statistics.figures().ngCycles, 2);
    EXPECT_TRUE(statistics.setLiveFilter(0, -1, -1));
    ASSERT_TRUE(settled(statistics));
    EXPECT_EQ(statistics.figures().ngCycles, 1);

    // The spy has to exist before the search starts, so that its signal cannot be missed.
    QSignalSpy finished(&statistics, &ProductionStatistics::searchFinished);
    StatisticsFilter filter = yesterday();
    filter.camera = 1;
    ASSERT_TRUE(statistics.startSearch(filter));
    EXPECT_EQ(statistics.mode(), ProductionStatistics::Search);
    EXPECT_FALSE(statistics.setLiveFilter(-1, -1, -1)) << "a combo change waits for the next search";
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(statistics.figures().cycles, 3);
    // Camera 1 fails only at 10:00, so one of yesterday's three cycles is NG.
    EXPECT_EQ(statistics.figures().ngCycles, 1);
    EXPECT_EQ(statistics.buckets().count, 24);
    EXPECT_TRUE(statistics.searchReport().complete());

    // Going back to Live also drops the camera chosen for the search and counts anew, which brings
    // the NG cycles back to 2.
    statistics.resetLive();
    EXPECT_EQ(statistics.mode(), ProductionStatistics::Live);
    EXPECT_EQ(statistics.filter().camera, -1);
    ASSERT_TRUE(settled(statistics));
    EXPECT_EQ(statistics.figures().ngCycles, 2);
}

// The count waits for a worker of the pool while the GUI thread goes on; of
// several combo changes meanwhile only the last one's figures are taken, and
// they are those of the same count on the GUI thread.
TEST_F(StatisticsModes, LiveFiguresAreCountedOnAWorkerAndOnlyTheLatestIsTaken)
{
    ProductionStatistics statistics(live, worker, clock);
    // The first count must be in before the spy is set up, or its signal would be added to the one
    // expected below.
    ASSERT_TRUE(settled(statistics));
    const StatisticsFigures before = statistics.figures();
    QSignalSpy finished(&statistics, &ProductionStatistics::liveFinished);
    {
        // Keeps the pool's workers occupied until the end of this block, so none of the three
        // filter changes can be counted yet.
        PoolGate gate;
        EXPECT_TRUE(statistics.setLiveFilter(0, -1, -1));
        EXPECT_TRUE(statistics.setLiveFilter(1, -1, -1));
        EXPECT_TRUE(statistics.setLiveFilter(1, 1, -1));
        // Runs the event loop for a moment, giving a result that came too early the chance to show
        // up.
        QTest::qWait(50);
        EXPECT_TRUE(statistics.counting());
        EXPECT_EQ(statistics.figures().ngCycles, before.ngCycles) << "nothing counted on the GUI thread";
        EXPECT_EQ(finished.count(), 0);
    }
    ASSERT_TRUE(settled(statistics));
    EXPECT_EQ(finished.count(), 1);
    // Only camera 0 has a detection 1, so this filter matches nothing and expects 0 cycles. That
    // differs clearly from the 3 cycles shown before and from the two filters that were overtaken.
    const StatisticsFigures expected = computeStatistics(live, statistics.filter(), statistics.buckets());
    EXPECT_EQ(statistics.filter().camera, 1);
    EXPECT_EQ(statistics.filter().detect, 1);
    EXPECT_EQ(statistics.figures().cycles, expected.cycles);
    EXPECT_EQ(statistics.figures().ngCycles, expected.ngCycles);
    EXPECT_EQ(statistics.figures().pass, expected.pass);
    EXPECT_EQ(statistics.figures().ng, expected.ng);
}

// A live count that returns after a search began leaves the search's figures.
TEST_F(StatisticsModes, LiveFiguresArrivingDuringASearchAreDropped)
{
    ProductionStatistics statistics(live, worker, clock);
    ASSERT_TRUE(settled(statistics));
    QSignalSpy finished(&statistics, &ProductionStatistics::searchFinished);
    QSignalSpy liveFinished(&statistics, &ProductionStatistics::liveFinished);
    {
        // Blocks the live count but not the search, which runs on the dataThread worker and can
        // therefore finish while the gate is still closed.
        PoolGate gate;
        EXPECT_TRUE(statistics.setLiveFilter(0, -1, -1));
        StatisticsFilter filter = yesterday();
        filter.camera = 1;
        ASSERT_TRUE(statistics.startSearch(filter));
        ASSERT_TRUE(finished.wait(10000));
    }
    // The dropped count must still end the counting state, although it emits no liveFinished.
    ASSERT_TRUE(settled(statistics));
    EXPECT_EQ(liveFinished.count(), 0);
    EXPECT_EQ(statistics.mode(), ProductionStatistics::Search);
    EXPECT_EQ(statistics.figures().ngCycles, 1);
}

TEST_F(StatisticsModes, SearchEndedAfterReopeningDoesNotReplaceTheLiveFigures)
{
    ProductionStatistics statistics(live, worker, clock);
    QSignalSpy finished(&statistics, &ProductionStatistics::searchFinished);
    // As searchFinished is expected to stay silent, the worker's own signal is the only sign that
    // the search has really ended.
    QSignalSpy workerDone(&worker, &dataThread::readResFinished);
    StatisticsFilter filter = yesterday();
    // The mould detection occurs in one cycle only, so figures taken over from this search would
    // show 1 instead of the live 3.
    filter.detect = 1;
    ASSERT_TRUE(statistics.startSearch(filter));
    statistics.resetLive(); // the operator closed and opened the dialog meanwhile
    ASSERT_TRUE(workerDone.wait(10000));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(statistics.mode(), ProductionStatistics::Live);
    ASSERT_TRUE(settled(statistics));
    EXPECT_EQ(statistics.figures().cycles, 3);
}

TEST_F(StatisticsModes, SecondSearchIsRefusedWhileTheWorkerIsBusy)
{
    ProductionStatistics statistics(live, worker, clock);
    std::mutex gate;
    // The worker's job waits for this mutex, so the worker stays busy for as long as the test
    // holds it.
    gate.lock();
    ASSERT_TRUE(worker.startSearch(dataThread::Temperatures,
        [&gate](const std::atomic<bool>&) { const std::lock_guard<std::mutex> wait(gate); }));
    // A refused search must leave the mode untouched; otherwise the dialog would wait in Search
    // for a result that never comes.
    EXPECT_FALSE(statistics.startSearch(yesterday()));
    EXPECT_EQ(statistics.mode(), ProductionStatistics::Live);
    gate.unlock();
    QSignalSpy done(&worker, &dataThread::readTempFinished);
    ASSERT_TRUE(done.wait(10000));
    // The refusal is not lasting: once the other job has reported its end, the same request is
    // accepted.
    EXPECT_TRUE(statistics.startSearch(yesterday()));
    QSignalSpy finished(&statistics, &ProductionStatistics::searchFinished);
    EXPECT_TRUE(finished.wait(10000));
}

} // namespace
