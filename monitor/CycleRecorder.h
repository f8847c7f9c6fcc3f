#pragma once

#include "monitor/VerdictLatency.h"

#include <QDateTime>

// Where the cycle controller reports to the result record and the hourly
// statistics. The default does nothing, so the controller runs before (and
// without) the result store. GUI thread only.
class CycleRecorder {
public:
    virtual ~CycleRecorder() = default;

    // Statistics day check, at every cycle start and manual trigger.
    virtual void statisticsDayCheck() { }
    // A cycle (or manual trigger) started: the cycle start of the held record.
    virtual void cycleStarted(const QDateTime& now) { Q_UNUSED(now) }
    // The next detection's rows belong to this camera.
    virtual void selectCamera(int camera) { Q_UNUSED(camera) }
    // Rows recorded while held are written together when the hold ends.
    virtual void holdRows(bool hold) { Q_UNUSED(hold) }
    // The rows recorded from now carry this figure (not measured: none).
    virtual void verdictLatency(const CycleLatency& latency) { Q_UNUSED(latency) }
    // Images counted while held go to the file together when the hold ends
    // (one write for a verdict's cameras, not one each).
    virtual void holdCounts(bool hold) { Q_UNUSED(hold) }
    // An image of (camera, detect) was kept; counted per hour when statistics are on.
    virtual void imageCounted(int camera, int detect, bool passed, int hour)
    {
        Q_UNUSED(camera)
        Q_UNUSED(detect)
        Q_UNUSED(passed)
        Q_UNUSED(hour)
    }
};
