/*
 * Checks how temperature readings from day files and from live detections become curves of time
 * and value. A search groups the readings of several days by key, the thinner limits the points of
 * a curve, and the store attached to the chart data collects today's readings, the fresh ones for
 * a following chart and the result of a background search. Day files have to be written before a
 * search or the startup load begins. Loading and background searches complete while a test waits
 * in the event loop.
 */
#include "thermal/TemperatureSearch.h"

#include "results/DataThread.h"
#include "results/TemperatureChartData.h"
#include "tests/results/DayFiles.h"
#include "tests/support/ManualClock.h"
#include "thermal/TemperatureStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A fixed day, handed to the search and to the manual clock, keeps the results independent of the
// real date.
const QDate kToday(2026, 1, 5);

QDateTime at(const QDate& day, int h, int m, int s = 0)
{
    return QDateTime(day, QTime(h, m, s));
}

// Curve points use seconds since the epoch as x, with milliseconds as the fraction.
double seconds(const QDateTime& time)
{
    return time.toMSecsSinceEpoch() / 1000.0;
}

// Two days ago: camera 0's product detection reads two temperature regions
// around an ordinary one, camera 1's mould detection one. Yesterday: no file.
// Today: camera 0 again, and a row whose details are damaged.
class TemperatureDays : public testing::Test {
protected:
    void SetUp() override
    {
        const QDate first = kToday.addDays(-2);
        ASSERT_TRUE(dayfiles::write(dayfiles::archive(first),
            {{at(first, 10, 0), at(first, 10, 0, 1), 0, 0,
                 {{9, 80, 60, 120, 90}, {1, 5, 10, 500}, {9, 100, 60, 120, 90}}, {1, 1, 1}, 1, QString()},
                {at(first, 10, 0), at(first, 10, 0, 4), 1, 1, {{9, 70, 60, 120, 95}}, {1}, 1, QString()}}));
        // The empty middle region keeps the third one at position 2, so its readings join the same
        // curve as those of two days ago.
        ASSERT_TRUE(dayfiles::write(resreport::kFileName,
            {{at(kToday, 9, 0), at(kToday, 9, 0, 1), 0, 0, {{9, 85, 60, 120, 90}, {}, {9, 130, 60, 120, 90}},
                {1, 1, 0}, 0, QString()}}));
        // Written raw because the detail text breaks off inside its list. The row must add no
        // point and must not make the search incomplete.
        ASSERT_TRUE(dayfiles::writeRaw(resreport::kFileName, "2026-01-05 09:30:00.000",
            "2026-01-05 09:30:01.000", 0, 0, "[[9,81", "[1]"));
    }
    // Covers three days, of which the middle one has no file unless a test adds it.
    TemperatureSearchResult search(int camera, int detect, int region)
    {
        TemperatureFilter filter;
        filter.camera = camera;
        filter.detect = detect;
        filter.region = region;
        filter.from = at(kToday.addDays(-2), 0, 0);
        filter.to = at(kToday, 23, 0);
        return searchTemperatures(filter, kToday, QDir::currentPath());
    }
};

TEST_F(TemperatureDays, SearchGathersOneCurvePerRegionOverTheDays)
{
    const QDate first = kToday.addDays(-2);
    const struct {
        const char* name;
        int camera, detect, region;
        TemperatureCurves curves;
    } cases[] = {
        {"everything", -1, -1, -1,
            {{temperatureKey(0, 0, 0),
                 {{seconds(at(first, 10, 0, 1)), 80}, {seconds(at(kToday, 9, 0, 1)), 85}}},
                {temperatureKey(0, 0, 2),
                    {{seconds(at(first, 10, 0, 1)), 100}, {seconds(at(kToday, 9, 0, 1)), 130}}},
                {temperatureKey(1, 1, 0), {{seconds(at(first, 10, 0, 4)), 70}}}}},
        {"the mould detection", -1, 1, -1, {{temperatureKey(1, 1, 0), {{seconds(at(first, 10, 0, 4)), 70}}}}},
        {"the third evaluated region", -1, -1, 2,
            {{temperatureKey(0, 0, 2),
                {{seconds(at(first, 10, 0, 1)), 100}, {seconds(at(kToday, 9, 0, 1)), 130}}}}},
        {"a region that is no temperature region", 0, -1, 1, {}},
        {"another camera", 3, -1, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TemperatureSearchResult result = search(c.camera, c.detect, c.region);
        // Compares whole maps, so a curve too many or a point from the damaged row fails as well.
        EXPECT_EQ(result.curves, c.curves);
        // The filter limits the curves, not the days: even a search that finds nothing reads two
        // days and counts one as missing.
        EXPECT_EQ(result.report.daysRead, 2);
        EXPECT_EQ(result.report.daysMissing, 1);
        EXPECT_TRUE(result.report.complete());
        EXPECT_EQ(result.thinnedCurves, 0);
    }
    // What the chart names the curves of a search for detection 1.
    for (const QString& key : search(-1, 1, -1).curves.keys())
        EXPECT_TRUE(curveName(key).contains(QStringLiteral("模腔检测")));
}

TEST_F(TemperatureDays, UnreadableDayEndsTheSearch)
{
    // Puts an unreadable file on the day that otherwise has none, between the two good ones.
    QFile damaged(dayfiles::archive(kToday.addDays(-1)));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a database, not at all, but long enough to be looked at as one..........");
    damaged.close();
    const TemperatureSearchResult result = search(-1, -1, -1);
    EXPECT_FALSE(result.report.complete());
    EXPECT_EQ(result.report.daysRead, 1);
    // Only the point from two days ago is there: the search goes from old to new and stops before
    // today.
    EXPECT_EQ(result.curves.value(temperatureKey(0, 0, 0)).size(), 1);
}

TEST(CurveThinner, KeepsPeaksAndDipsWithinTheBudget)
{
    // A range of 0 to 1000 with a budget of 100 points, fed with 10000 points from 0 to 999.9.
    const CurveThinner thinner(0, 1000, 100);
    QVector<QPointF> curve;
    for (int i = 0; i < 10000; ++i) {
        const double x = i * 0.1;
        double y = 50 + 10 * std::sin(x / 7);
        // The wave stays between 40 and 60, so these two single points are the extremes. They lie
        // at x = 503.3 and x = 201.7 and must survive the thinning.
        if (i == 5033)
            y = 999;
        if (i == 2017)
            y = -999;
        thinner.add(curve, QPointF(x, y));
        // While points are being added the curve may go over its budget, but not over 201 points;
        // finish() brings it down to 100.
        ASSERT_LE(curve.size(), 4 * 50 + 1) << "memory stays bounded while reading";
    }
    thinner.finish(curve);
    EXPECT_LE(curve.size(), 100);
    EXPECT_GE(curve.size(), 50);
    EXPECT_TRUE(std::is_sorted(
        curve.begin(), curve.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    // QPointF compares with a tolerance, so 5033 * 0.1 need not equal 503.3 to the last bit.
    EXPECT_TRUE(curve.contains(QPointF(503.3, 999)));
    EXPECT_TRUE(curve.contains(QPointF(201.7, -999)));
    EXPECT_LT(curve.first().x(), 20);
    EXPECT_GT(curve.last().x(), 980);

    // A curve within its budget keeps every point, in time order.
    QVector<QPointF> small{{5, 1}, {3, 2}, {4, 3}};
    // finish() also sorts, here without dropping a point.
    thinner.finish(small);
    EXPECT_EQ(small, (QVector<QPointF>{{3, 2}, {4, 3}, {5, 1}}));
}

// --- the store ---------------------------------------------------------------------------

class StoreFeed : public testing::Test {
protected:
    void SetUp() override { clock.setNow(at(kToday, 12, 0)); }
    // Plays one detection into the chart data. The record has to be set before recordRow, which
    // takes no arguments and works from what was set.
    void record(int camera, int detect, const QDateTime& time, const QVector<QVector<int>>& details)
    {
        ResultRecord r = results.record();
        r.camera = camera;
        r.detect = detect;
        r.cycleStart = time;
        r.detectStart = time;
        r.regionDetails = details;
        r.regionResults = QVector<int>(details.size(), 1);
        results.setRecord(r);
        results.recordRow();
    }

    // Declared before the chart data, which is built with it and so is also destroyed before it.
    ManualClock clock;
    TemperatureChartData results{clock};
};

TEST_F(StoreFeed, DetectionsFeedTodayAndTheFreshReadings)
{
    TemperatureStore& store = TemperatureStore::attachTo(results);
    // Attaching again returns the same store, so several users share one set of curves.
    EXPECT_EQ(&TemperatureStore::attachTo(results), &store);
    record(0, 0, at(kToday, 10, 0), {{9, 89, 60, 120, 90}});
    EXPECT_TRUE(store.takeFresh().isEmpty()) << "no chart follows: nothing kept twice";
    store.setFollowing(true);
    // The middle region gives no curve, yet the third keeps position 2 in its key.
    record(0, 0, at(kToday, 11, 0), {{9, 90, 60, 120, 90}, {6, 1}, {9, 91, 60, 120, 90}});
    record(0, 0, at(kToday, 11, 1), {{9, 92, 60, 120, 90}, {6, 1}, {9, 93, 60, 120, 90}});
    EXPECT_EQ(store.dayCurves().keys(), QStringList({temperatureKey(0, 0, 0), temperatureKey(0, 0, 2)}));
    EXPECT_EQ(store.dayCurves().value(temperatureKey(0, 0, 2)),
        (QVector<QPointF>{{seconds(at(kToday, 11, 0)), 91}, {seconds(at(kToday, 11, 1)), 93}}));
    // All three readings count for the day, but only the two made while following are fresh.
    EXPECT_EQ(store.dayCurves().value(temperatureKey(0, 0, 0)).size(), 3);
    // Taking hands over the fresh readings of all curves at once, so the next call finds none.
    EXPECT_EQ(store.takeFresh().value(temperatureKey(0, 0, 0)).size(), 2);
    EXPECT_TRUE(store.takeFresh().isEmpty());
    // Clearing the chart data's day maps empties the attached store too.
    results.clearDayMaps(); // the day changed
    EXPECT_TRUE(store.dayCurves().isEmpty());
}

TEST_F(StoreFeed, StartupLoadFillsTodayButNothingFresh)
{
    ASSERT_TRUE(dayfiles::write(resreport::kFileName,
        {{at(kToday, 8, 0), at(kToday, 8, 0), 2, 1, {{9, 77, 60, 120, 90}}, {1}, 1, QString()}}));
    TemperatureStore& store = TemperatureStore::attachTo(results);
    // Following is on before the load, so the empty result below shows that loaded rows do not
    // count as fresh.
    store.setFollowing(true);
    results.startupInit();
    ASSERT_TRUE(QTest::qWaitFor([this] { return results.loaded(); }, 10000));
    EXPECT_EQ(store.dayCurves().value(temperatureKey(2, 1, 0)),
        (QVector<QPointF>{{seconds(at(kToday, 8, 0)), 77}}));
    EXPECT_TRUE(store.takeFresh().isEmpty());
}

TEST_F(StoreFeed, SearchResultIsTakenOnlyInSearchMode)
{
    ASSERT_TRUE(dayfiles::write(dayfiles::archive(kToday.addDays(-1)),
        {{at(kToday.addDays(-1), 8, 0), at(kToday.addDays(-1), 8, 0), 0, 0, {{9, 66}}, {1}, 1, QString()}}));
    TemperatureStore& store = TemperatureStore::attachTo(results);
    dataThread worker;
    TemperatureFilter filter;
    filter.from = at(kToday.addDays(-1), 0, 0);
    filter.to = at(kToday.addDays(-1), 23, 0);

    QSignalSpy finished(&store, &TemperatureStore::searchFinished);
    // Starting a search switches the store to search mode by itself.
    ASSERT_TRUE(store.startSearch(worker, filter, kToday));
    EXPECT_EQ(store.mode(), TemperatureStore::Search);
    ASSERT_TRUE(finished.wait(10000));
    // The region holds just {9, 66}, so a reading without limits still gives a point.
    EXPECT_EQ(store.searchCurves().value(temperatureKey(0, 0, 0)).size(), 1);

    // Back to live before the worker is done: its curves are not taken.
    QSignalSpy workerDone(&worker, &dataThread::readTempFinished);
    ASSERT_TRUE(store.startSearch(worker, filter, kToday));
    EXPECT_TRUE(store.searchCurves().isEmpty()) << "a search starts empty";
    // Switched before the event loop runs again, so the worker's result meets a store that is
    // already live.
    store.setMode(TemperatureStore::Live);
    ASSERT_TRUE(workerDone.wait(10000));
    // Still the one signal of the first search: a dropped result is not announced either.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(store.searchCurves().isEmpty());
}

} // namespace
