/*
 * Counts production cycles as passed or NG, in total and per time bucket, for today's live map or
 * for a stored range. Both paths set up buckets first and then feed region verdicts in key order
 * to a CycleTally, which merges neighbouring verdicts with the same cycle start. The live path
 * works on a copy of the map in the global thread pool and returns to takeLive through a queued
 * call. A search runs on the dataThread worker and hands its result to takeSearch through a shared
 * Pending.
 */
#include "results/ProductionStatistics.h"

#include "app/Clock.h"
#include "results/DataThread.h"
#include "results/KeyScan.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr int kHour_s = 3600;
constexpr int kMaxBuckets = 24;
const QString kLabelFormat = QStringLiteral("MM-dd hh:mm:ss");

// Rounded up; 0 for an empty or reversed range.
int startedHours(const QDateTime& from, const QDateTime& to)
{
    const qint64 span_s = from.secsTo(to);
    // Adding one second less than an hour rounds up: 3600 s give 1, 3601 s give 2. A span below
    // one second is already 0 here and counts as empty.
    return span_s > 0 ? static_cast<int>((span_s + kHour_s - 1) / kHour_s) : 0;
}

// Division rounding towards minus infinity. Plain division truncates towards zero, so a cycle 1 ms
// before the origin would land in bucket 0; here it gets -1 and is dropped by CycleTally::add.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

void addLabel(StatisticsBuckets& buckets, const QDateTime& start, const QDateTime& end)
{
    buckets.startLabels << start.toString(kLabelFormat);
    buckets.endLabels << end.toString(kLabelFormat);
}

} // namespace

int bucketCount(const QDateTime& from, const QDateTime& to)
{
    return std::min(startedHours(from, to), kMaxBuckets);
}

StatisticsBuckets todayBuckets(const QDate& today)
{
    StatisticsBuckets buckets;
    buckets.origin = QDateTime(today, QTime(0, 0));
    buckets.width_s = kHour_s;
    // On a 24-hour day the span is 86399 s, which rounds up to 24 buckets.
    buckets.count = bucketCount(buckets.origin, QDateTime(today, QTime(23, 59, 59, 999)));
    for (int i = 0; i < kMaxBuckets; ++i)
        addLabel(buckets, buckets.origin.addSecs(i * kHour_s), buckets.origin.addSecs((i + 1) * kHour_s));
    return buckets;
}

StatisticsBuckets rangeBuckets(const QDateTime& from, const QDateTime& to)
{
    StatisticsBuckets buckets;
    buckets.origin = from;
    buckets.count = bucketCount(from, to);
    const int hours = startedHours(from, to);
    // An empty or reversed range also comes here: it gets one label pair but a count of 0, and
    // CycleTally then counts nothing.
    if (hours <= 1) {
        buckets.width_s = kHour_s;
        addLabel(buckets, from, to);
        return buckets;
    }
    if (hours <= kMaxBuckets) {
        buckets.width_s = kHour_s;
    } else {
        // The division drops the remainder: 90010 s (25 hours and 10 s) give a width of 3750 s, so
        // 24 buckets cover 90000 s and the last 10 s lie behind them. CycleTally::add puts those
        // into the last bucket.
        buckets.width_s = static_cast<int>(from.secsTo(to) / kMaxBuckets);
    }
    const int pairs = std::min(hours, kMaxBuckets);
    for (int i = 0; i < pairs - 1; ++i)
        addLabel(buckets, from.addSecs(qint64(i) * buckets.width_s),
            from.addSecs(qint64(i + 1) * buckets.width_s));
    // The last label takes the range end itself, not a multiple of the width: 08:00 to 10:30 gives
    // 08:00-09:00, 09:00-10:00 and 10:00-10:30.
    addLabel(buckets, from.addSecs(qint64(pairs - 1) * buckets.width_s), to);
    return buckets;
}

QString ngRateText(const StatisticsFigures& figures)
{
    return QString::asprintf("%.4g", figures.cycles ? figures.ngRate : 0.0) + QLatin1Char('%');
}

// --- CycleTally -----------------------------------------------------------------------

CycleTally::CycleTally(const StatisticsBuckets& buckets, const QDateTime& rangeEnd)
    : origin_ms_(buckets.origin.toMSecsSinceEpoch())
    , width_ms_(std::max<qint64>(1, buckets.width_s) * 1000)
    , end_ms_(rangeEnd.isValid() ? rangeEnd.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max())
{
    // QVector::fill takes a size of -1 as "keep the current size", so a negative count is raised
    // to 0 first.
    figures_.pass.fill(0, std::max(0, buckets.count));
    figures_.ng.fill(0, std::max(0, buckets.count));
}

// Only the directly preceding counted verdict is remembered, so the caller must keep the verdicts
// of one cycle together; a start that returns after another one would count as a new cycle.
void CycleTally::add(qint64 cycleStart_ms, bool passed)
{
    const int count = figures_.pass.size();
    qint64 bucket = floorDiv(cycleStart_ms - origin_ms_, width_ms_);
    if (bucket < 0 || count == 0)
        return;
    // A start exactly at the range end also gets here: for 08:00 to 10:00, a cycle at 10:00:00.000
    // computes bucket 2 of 2 and goes into bucket 1.
    if (bucket >= count) {
        if (cycleStart_ms > end_ms_)
            return;
        bucket = count - 1;
    }
    const int g = static_cast<int>(bucket);
    if (hasPrevious_ && cycleStart_ms == previous_ms_) {
        // Another verdict of the same cycle: one NG region makes the cycle NG.
        if (!passed && !previousNg_) {
            // The cycle was entered as passed and moves over to NG, in the same bucket because the
            // start is the same. Pass, NG, NG of one start thus end as one cycle, 0 passed and 1
            // NG, and pass plus ng still add up to cycles.
            --figures_.pass[g];
            ++figures_.ng[g];
            ++figures_.ngCycles;
            previousNg_ = true;
        }
        return;
    }
    ++figures_.cycles;
    hasPrevious_ = true;
    previous_ms_ = cycleStart_ms;
    previousNg_ = !passed;
    if (passed) {
        ++figures_.pass[g];
    } else {
        ++figures_.ng[g];
        ++figures_.ngCycles;
    }
}

StatisticsFigures CycleTally::figures() const
{
    // The rate is filled in on the copy only; the running figures_ keep 0 there.
    StatisticsFigures figures = figures_;
    figures.ngRate = figures.cycles ? figures.ngCycles * 100.0 / figures.cycles : 0.0;
    return figures;
}

// --- keys and maps --------------------------------------------------------------------

bool parseResultKey(const QString& key, int& camera, int& detect, int& region)
{
    if (!key.startsWith(QLatin1String("T:")))
        return false;
    // Behind a time of the stored form; any other length is searched for.
    constexpr int kUsual = 25;
    // 25 is "T:" plus a time of 23 characters. A key too short for that gives an empty piece,
    // which does not match, and falls through to the search.
    const int at
        = key.midRef(kUsual, 3) == QLatin1String("_C:") ? kUsual : key.indexOf(QLatin1String("_C:"), 2);
    if (at < 0)
        return false;
    const QChar* c = key.constData() + at;
    const QChar* end = key.constData() + key.size();
    // Each step moves c on, and c must end at the key's end, so text behind the region makes the
    // key invalid. On failure the outputs may already be partly overwritten and must not be used.
    return keyscan::expect(c, end, "_C:") && keyscan::number(c, end, camera) && keyscan::expect(c, end, "_D:")
        && keyscan::number(c, end, detect) && keyscan::expect(c, end, "_F:")
        && keyscan::number(c, end, region) && c == end;
}

StatisticsFigures computeStatistics(
    const ResultMap& map, const StatisticsFilter& filter, const StatisticsBuckets& buckets)
{
    CycleTally tally(buckets, filter.to);
    resultwalk::StoredTimes times;
    // The tally relies on the map's key order to bring the verdicts of one cycle together.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        int camera = 0, detect = 0, region = 0;
        if (!parseResultKey(it.key(), camera, detect, region) || !filter.matches(camera, detect, region))
            continue;
        if (it->cycleStart.isValid())
            tally.add(times.toMs(it->cycleStart), it->verdict != 0);
    }
    return tally.figures();
}

StatisticsSearch searchStatistics(
    const StatisticsFilter& filter, const QDate& today, const QString& root, const std::atomic<bool>* stop)
{
    StatisticsSearch search;
    search.buckets = rangeBuckets(filter.from, filter.to);
    CycleTally tally(search.buckets, filter.to);

    // One day's verdicts at a time, put in the order of the live map's keys
    // (detection time, camera, detection, region) before they are counted.
    struct Verdict {
        qint64 detect_ms;
        qint64 cycle_ms;
        int camera;
        int detect;
        int region;
        bool passed;
    };
    std::vector<Verdict> day;
    // Sorts and counts what has been gathered, then empties it. The tally itself lives on across
    // calls, so a cycle continued in the next batch is still joined with its first part.
    auto countDay = [&] {
        std::stable_sort(day.begin(), day.end(), [](const Verdict& a, const Verdict& b) {
            if (a.detect_ms != b.detect_ms)
                return a.detect_ms < b.detect_ms;
            if (a.camera != b.camera)
                return a.camera < b.camera;
            if (a.detect != b.detect)
                return a.detect < b.detect;
            return a.region < b.region;
        });
        for (const Verdict& v : day)
            tally.add(v.cycle_ms, v.passed);
        day.clear();
    };

    resultwalk::WalkOptions options;
    options.camera = filter.camera;
    options.detect = filter.detect;
    options.fields = resultwalk::RowFields::Verdicts;
    options.stop = stop;
    options.progress = [&](int, int) { countDay(); };
    resultwalk::StoredTimes times;
    QVector<int> results;
    int damaged = 0;
    search.report = resultwalk::walk(
        filter.from, filter.to, today, root, options, [&](const resultwalk::StoredRow& row) {
            Verdict v{0, 0, row.camera, row.detect, 0, true};
            // All three parts are read before any verdict is stored, so a damaged row is left out
            // whole and never half counted.
            if (!times.toMs(row.detectStart, v.detect_ms) || !times.toMs(row.roundStart, v.cycle_ms)
                || !resultwalk::readResults(row.results, results)) {
                ++damaged;
                return;
            }
            for (int j = 0; j < results.size(); ++j) {
                if (!filter.matches(row.camera, row.detect, j))
                    continue;
                v.region = j;
                v.passed = results[j] != 0;
                day.push_back(v);
            }
        });
    // Counts verdicts gathered since the last progress call; with none left it changes nothing.
    countDay();
    if (damaged)
        qWarning() << "statistics search:" << damaged << "damaged rows left out";
    search.figures = tally.figures();
    return search;
}

// --- ProductionStatistics -------------------------------------------------------------

struct ProductionStatistics::Pending {
    StatisticsSearch result;
    std::atomic<bool> done{false};
};

ProductionStatistics::ProductionStatistics(
    const ResultMap& live, dataThread& worker, Clock& clock, QObject* parent)
    : QObject(parent)
    , live_(live)
    , worker_(worker)
    , clock_(clock)
{
    connect(&worker_, &dataThread::readResFinished, this, &ProductionStatistics::takeSearch);
    resetLive();
}

// A count still running keeps its own copy of the map and drops its result.
ProductionStatistics::~ProductionStatistics() = default;

void ProductionStatistics::resetLive()
{
    // A search still running is left to finish; its result is not taken.
    pending_.reset();
    mode_ = Live;
    // The date is read once, so the filter and the buckets cannot fall on different days around
    // midnight.
    const QDate today = clock_.now().date();
    filter_ = StatisticsFilter{
        -1, -1, -1, QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59, 999))};
    buckets_ = todayBuckets(today);
    report_ = resultwalk::WalkReport();
    computeLive();
}

bool ProductionStatistics::setLiveFilter(int camera, int detect, int region)
{
    if (mode_ != Live)
        return false;
    filter_.camera = camera;
    filter_.detect = detect;
    filter_.region = region;
    computeLive();
    return true;
}

void ProductionStatistics::computeLive()
{
    // Raised even while a count runs: takeLive() then sees that the returning number is outdated.
    ++liveRequest_;
    // One count at a time: a running one is followed by the latest request.
    if (!liveCounting_)
        startLiveCount();
}

void ProductionStatistics::startLiveCount()
{
    liveCounting_ = true;
    const int request = liveRequest_;
    QPointer<ProductionStatistics> self(this);
    // The job holds copies and does not touch the object. The QPointer is tested and used only in
    // the call queued to the application's thread, where the object lives, so it cannot be deleted
    // between the two.
    QThreadPool::globalInstance()->start([self, request, map = live_, filter = filter_, buckets = buckets_] {
        const StatisticsFigures figures = computeStatistics(map, filter, buckets);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, figures] {
                if (self)
                    self->takeLive(request, figures);
            },
            Qt::QueuedConnection);
    });
}

void ProductionStatistics::takeLive(int request, const StatisticsFigures& figures)
{
    liveCounting_ = false;
    // However many requests came in during a count, one further count serves them: if request 1
    // returns while liveRequest_ is 4, its figures are dropped and only 4 is counted.
    if (request != liveRequest_) {
        startLiveCount();
        return;
    }
    // A search took over meanwhile: its figures stay.
    if (mode_ != Live)
        return;
    figures_ = figures;
    emit liveFinished();
}

bool ProductionStatistics::startSearch(const StatisticsFilter& filter)
{
    // The job gets the date and the directory by value, so the worker need not read the clock or
    // the current path.
    auto pending = std::make_shared<Pending>();
    const QDate today = clock_.now().date();
    const QString root = QDir::currentPath();
    const bool started = worker_.startSearch(
        dataThread::Results, [pending, filter, today, root](const std::atomic<bool>& stop) {
            pending->result = searchStatistics(filter, today, root, &stop);
            // Set last: whoever sees the atomic done as true also sees the complete result.
            pending->done = true;
        });
    if (!started)
        return false;
    qInfo() << "statistics search" << filter.from << filter.to << "camera" << filter.camera << "detect"
            << filter.detect << "region" << filter.region;
    // Changed only after the worker has accepted, so a refused search leaves mode, filter and any
    // pending search as they were. Buckets and figures stay the earlier ones until takeSearch().
    mode_ = Search;
    filter_ = filter;
    pending_ = pending;
    return true;
}

void ProductionStatistics::takeSearch()
{
    // Nothing is taken when resetLive() has dropped the search in the meantime.
    if (!pending_ || !pending_->done)
        return;
    const StatisticsSearch& result = pending_->result;
    buckets_ = result.buckets;
    figures_ = result.figures;
    report_ = result.report;
    // result refers into the Pending, so this must follow the copies. It also makes searching()
    // false before searchFinished() is emitted.
    pending_.reset();
    // A search that ended early is still shown, with the figures counted so far.
    if (!report_.complete())
        qWarning() << "statistics search ended early at" << report_.unreadableFile;
    qInfo() << "statistics search done:" << report_.daysRead << "days," << report_.rows << "rows,"
            << figures_.cycles << "cycles," << figures_.ngCycles << "NG";
    emit searchFinished();
}
