#pragma once

#include "monitor/CameraStation.h"
#include "monitor/VerdictLatency.h"

#include <QDateTime>

#include <vector>

// Who watches the cycle controller from outside (the fleet link's reporter):
// told what was judged and what happened to alarms, after the controller has
// acted. An observer only reads; nothing it does reaches an output. The
// defaults do nothing. GUI thread only.
class CycleObserver {
public:
    struct CameraVerdict {
        int camera = 0; // from 0
        bool ok = true; // judged OK, or let through by the operator
        bool temperatureOk = true;
        std::vector<int> ngRegions; // region numbers from 1
        CameraStation::Evidence evidence = CameraStation::Evidence::kJudged; // else "not judged", and why
    };
    enum class ClearedBy { Redetect, DontDetect, AddAsTemplate, Door };

    virtual ~CycleObserver() = default;

    // A moulding cycle (or a manual trigger) started.
    virtual void cycleStarted(const QDateTime& now) { Q_UNUSED(now) }
    // The verdicts of one detection were combined. final: no re-detection
    // follows (the verdict stands, or the alarm was raised). cycleTime_tenths:
    // the last cycle's time.
    virtual void detectionCombined(
        int detect, const std::vector<CameraVerdict>& cameras, bool final, int cycleTime_tenths)
    {
        Q_UNUSED(detect)
        Q_UNUSED(cameras)
        Q_UNUSED(final)
        Q_UNUSED(cycleTime_tenths)
    }
    // The word of a combined verdict is on the wire (latency.measured()), or
    // will not be measured; costs: the GUI thread's work after its last
    // verdict. Follows every detectionCombined.
    virtual void verdictOut(const CycleLatency& latency, const GuiThreadCosts& costs)
    {
        Q_UNUSED(latency)
        Q_UNUSED(costs)
    }
    // restored: the alarm was open when the program last ended.
    virtual void alarmRaised(int detect, const std::vector<int>& ngCameras, bool restored)
    {
        Q_UNUSED(detect)
        Q_UNUSED(ngCameras)
        Q_UNUSED(restored)
    }
    virtual void alarmCleared(int detect, ClearedBy how)
    {
        Q_UNUSED(detect)
        Q_UNUSED(how)
    }
};
