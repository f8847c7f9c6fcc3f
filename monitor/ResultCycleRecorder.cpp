/*
 * Reports about the held record are done by copying the record out, changing its fields and
 * setting it back, so what earlier reports put into other fields stays; the remaining reports pass
 * straight on.
 */
#include "monitor/ResultCycleRecorder.h"

#include "app/ResultRecord.h"
#include "results/HourlyCounterStore.h"

#include <algorithm>
#include <climits>

void ResultCycleRecorder::statisticsDayCheck()
{
    counters_.dayCheck();
}

void ResultCycleRecorder::cycleStarted(const QDateTime& now)
{
    ResultRecord record = results_.record();
    record.cycleStart = now;
    results_.setRecord(record);
}

void ResultCycleRecorder::selectCamera(int camera)
{
    ResultRecord record = results_.record();
    record.camera = camera;
    results_.setRecord(record);
}

void ResultCycleRecorder::holdRows(bool hold)
{
    results_.holdRows(hold);
}

void ResultCycleRecorder::verdictLatency(const CycleLatency& latency)
{
    ResultRecord record = results_.record();
    record.wordOut = static_cast<int>(latency.out);
    // An unmeasured latency becomes -1. A measured one is capped before the narrowing to int, so
    // 3000000000 ms is stored as INT_MAX instead of wrapping.
    record.latency_ms = latency.measured() ? static_cast<int>(std::min<qint64>(latency.latency_ms, INT_MAX)) : -1;
    results_.setRecord(record);
}

void ResultCycleRecorder::holdCounts(bool hold)
{
    counters_.holdWrites(hold);
}

void ResultCycleRecorder::imageCounted(int camera, int detect, bool passed, int hour)
{
    counters_.count(hour, passed, camera, detect);
}
