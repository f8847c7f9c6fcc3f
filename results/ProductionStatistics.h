#pragma once

#include "results/ResultDayWalk.h"
#include "results/TemperatureChartData.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>

class Clock;
class dataThread;

// What the production statistics count: moulding cycles, not rows. A cycle
// counts once however many cameras, detections and regions match the filter,
// and it is NG when any matching region failed.

// Camera, detection and region (-1 for all) and the time range.
struct StatisticsFilter {
    int camera = -1;
    int detect = -1;
    int region = -1;
    QDateTime from;
    QDateTime to;

    bool matches(int cameraIndex, int detectIndex, int regionIndex) const
    {
        return (camera == -1 || camera == cameraIndex) && (detect == -1 || detect == detectIndex)
            && (region == -1 || region == regionIndex);
    }
};

// The time buckets of the bars: `count` buckets of `width_s` from `origin`, and
// the labels under them ("MM-dd hh:mm:ss").
struct StatisticsBuckets {
    QDateTime origin;
    int width_s = 3600;
    int count = 0;
    QStringList startLabels;
    QStringList endLabels;
};

// Buckets of a range: the hours it starts (rounded up), at most 24; so a range
// of up to a day has one-hour buckets and a longer one 24 equal buckets.
int bucketCount(const QDateTime& from, const QDateTime& to);
// Today: 24 hours from midnight.
StatisticsBuckets todayBuckets(const QDate& today);
// A searched range: hours from its start, the last one ending at the range end;
// 24 equal buckets for 25 hours and more.
StatisticsBuckets rangeBuckets(const QDateTime& from, const QDateTime& to);

struct StatisticsFigures {
    int cycles = 0;
    int ngCycles = 0;
    double ngRate = 0; // percent; 0 without cycles
    QVector<int> pass; // passed cycles per bucket
    QVector<int> ng; // NG cycles per bucket
};
// "33.33%": four significant digits; "0%" without cycles.
QString ngRateText(const StatisticsFigures& figures);

// Counts region verdicts in key order into cycles and buckets. Consecutive
// verdicts of one cycle start (to the millisecond) are one cycle; its bucket is
// that of its cycle start.
class CycleTally {
public:
    // Cycle starts after `rangeEnd` are not counted; those before it that the
    // truncated width of a long range leaves behind the last bucket go into it.
    CycleTally(const StatisticsBuckets& buckets, const QDateTime& rangeEnd);
    void add(qint64 cycleStart_ms, bool passed);
    StatisticsFigures figures() const;

private:
    qint64 origin_ms_;
    qint64 width_ms_;
    qint64 end_ms_;
    StatisticsFigures figures_;
    qint64 previous_ms_ = 0;
    bool hasPrevious_ = false;
    bool previousNg_ = false;
};

// Camera, detection and region of a key "T:<time>_C:<camera>_D:<detect>_F:<region>",
// each read as a whole number (regions of 10 and more included).
bool parseResultKey(const QString& key, int& camera, int& detect, int& region);

// Statistics of a map of region verdicts (today's live map).
StatisticsFigures computeStatistics(
    const ResultMap& map, const StatisticsFilter& filter, const StatisticsBuckets& buckets);

struct StatisticsSearch {
    StatisticsBuckets buckets;
    StatisticsFigures figures;
    resultwalk::WalkReport report;
};
// Statistics of the stored rows of the filter's range, day by day below `root`.
// Memory stays within one day's verdicts however long the range.
StatisticsSearch searchStatistics(const StatisticsFilter& filter, const QDate& today, const QString& root,
    const std::atomic<bool>* stop = nullptr);

// The statistics dialog's logic: live statistics of today from the result
// store's map, or a searched range read on the search worker.
//
// GUI thread only. A day of live verdicts takes a tenth of a second to count,
// which the cycle on the GUI thread must not wait for: the live figures are
// counted on a worker of the global thread pool over a copy of the map (the
// map is implicitly shared, so the copy costs nothing until the GUI thread
// changes it) and taken when the worker's queued report arrives; only the
// latest request counts, and at most one count runs at a time. The search runs
// on `dataThread` and writes only its own result, which this object takes when
// the worker says it is done.
class ProductionStatistics : public QObject {
    Q_OBJECT
public:
    enum Mode { Live = 0, Search = 1 };

    ProductionStatistics(const ResultMap& live, dataThread& worker, Clock& clock, QObject* parent = nullptr);
    ~ProductionStatistics() override;

    // Opening (and closing) the dialog: today, everything, live; the figures
    // follow with liveFinished().
    void resetLive();
    // A filter combo changed: the live figures are counted again and follow
    // with liveFinished(); in search mode nothing changes until the next
    // search (false).
    bool setLiveFilter(int camera, int detect, int region);
    // Live figures are being counted: figures() still holds the earlier ones.
    bool counting() const { return liveCounting_; }
    // Reads the filter's range on the worker; false (nothing started) while the
    // worker still runs another search.
    bool startSearch(const StatisticsFilter& filter);

    Mode mode() const { return mode_; }
    bool searching() const { return pending_ != nullptr; }
    const StatisticsFilter& filter() const { return filter_; }
    const StatisticsBuckets& buckets() const { return buckets_; }
    const StatisticsFigures& figures() const { return figures_; }
    // The days the last search read (complete() false: it ended early).
    const resultwalk::WalkReport& searchReport() const { return report_; }

signals:
    void searchFinished();
    // The live figures of the latest filter are in figures().
    void liveFinished();

private:
    struct Pending;
    void computeLive();
    void startLiveCount();
    void takeLive(int request, const StatisticsFigures& figures);
    void takeSearch();

    const ResultMap& live_;
    dataThread& worker_;
    Clock& clock_;
    Mode mode_ = Live;
    StatisticsFilter filter_;
    StatisticsBuckets buckets_;
    StatisticsFigures figures_;
    resultwalk::WalkReport report_;
    std::shared_ptr<Pending> pending_;
    int liveRequest_ = 0; // the latest request for live figures
    bool liveCounting_ = false;
};
