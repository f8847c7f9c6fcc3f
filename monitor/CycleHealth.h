#pragma once

#include "vision/CameraHealthWatch.h"

#include <vector>

class CycleController;

// The camera health check in the cycle: the first judging of a detection in
// its cycle is looked at (re-detections and re-checks of the same moment would
// count it again), a warning that starts or ends is recorded and signalled,
// and with the stop setting on a warning holds the machine (the interlock
// keeper asks stopHeld()) and switches the alarm output on.
//
// It works on its controller's outputs and record. GUI thread only.
class CycleHealth {
public:
    CycleHealth(CycleController& controller, const HealthSettings& settings);

    // A warning holds the machine (only with the stop setting on).
    bool stopHeld() const;
    const CameraHealthWatch::Status& status(int camera) const { return watch_.status(camera); }

    // A detection's first judging in its cycle begins / has all its verdicts.
    void beginRound();
    void endRound() { inRound_ = false; }
    void cameraJudged(int camera);
    // Looks at the cameras judged in the round (after their verdicts are in).
    void checkDue(int detect);

private:
    void observe(int camera, int detect, const HealthReading& reading);

    CycleController& c_;
    HealthSettings settings_;
    CameraHealthWatch watch_;
    bool raisedAlarm_ = false; // the alarm output is on for a health stop alone
    bool inRound_ = false;
    std::vector<int> due_; // cameras judged in this round
};
