#pragma once

#include "results/ResultDayWalk.h"
#include "results/TemperatureChartData.h"
#include "thermal/TemperatureCurves.h"

#include <QObject>

#include <memory>

class dataThread;

// The temperature store: today's curves (from the start-up load and every
// detection), the readings added since the chart last took them, and the curves
// of the last search, with the chart's mode and search filter.
//
// GUI thread only. The search runs on `dataThread` and writes only its own
// result, which the store takes when the worker says it is done.
class TemperatureStore : public QObject, public TemperatureFeed {
    Q_OBJECT
public:
    enum Mode { Live = 0, Paused = 1, Search = 2 };

    explicit TemperatureStore(QObject* parent = nullptr);

    // The store of the process-wide result store, made and attached as its
    // temperature feed on first use. Start-up attaches it before the result
    // store loads today's rows.
    static TemperatureStore& attachTo(TemperatureChartData& results);

    void addPoints(const QVector<TemperaturePoint>& points, bool live) override;
    void clearDay() override;

    const TemperatureCurves& dayCurves() const { return day_; }
    // The readings of detections since the last take, kept only while a live
    // chart follows them: a closed chart would leave a second copy of the day.
    TemperatureCurves takeFresh();
    void setFollowing(bool following);
    bool following() const { return following_; }

    Mode mode() const { return mode_; }
    // Leaving search mode drops a search still running: its curves are not taken.
    void setMode(Mode mode);

    // Search mode: empties the search curves and reads the filter's range on
    // the worker; false (nothing changed) while the worker runs another search.
    bool startSearch(dataThread& worker, const TemperatureFilter& filter, const QDate& today);
    bool searching() const { return pending_ != nullptr; }
    const TemperatureFilter& searchFilter() const { return searchFilter_; }
    const TemperatureCurves& searchCurves() const { return search_; }
    const resultwalk::WalkReport& searchReport() const { return report_; }
    int thinnedCurves() const { return thinnedCurves_; }

signals:
    void searchFinished();

private:
    struct Pending;
    void takeSearch();

    TemperatureCurves day_;
    TemperatureCurves fresh_;
    TemperatureCurves search_;
    Mode mode_ = Live;
    bool following_ = false;
    TemperatureFilter searchFilter_;
    resultwalk::WalkReport report_;
    int thinnedCurves_ = 0;
    std::shared_ptr<Pending> pending_;
};
