#pragma once

#include "monitor/CycleRecorder.h"

class HourlyCounterStore;
class ResultRecordSink;

// The cycle controller's reports going to the result store (the held record's
// cycle start and camera) and to the hourly production counters.
// GUI thread only, like both stores.
class ResultCycleRecorder : public CycleRecorder {
public:
    ResultCycleRecorder(ResultRecordSink& results, HourlyCounterStore& counters)
        : results_(results)
        , counters_(counters)
    { }

    void statisticsDayCheck() override;
    void cycleStarted(const QDateTime& now) override;
    void selectCamera(int camera) override;
    void holdRows(bool hold) override;
    void verdictLatency(const CycleLatency& latency) override;
    void holdCounts(bool hold) override;
    void imageCounted(int camera, int detect, bool passed, int hour) override;

private:
    ResultRecordSink& results_;
    HourlyCounterStore& counters_;
};
