#pragma once

#include "monitor/CameraStation.h"

#include <QString>

class CycleController;

// An alarm's life in the cycle: the outputs it switches, raising it (record,
// screen, observer, with every camera that could not judge named and why),
// showing again the one open before a restart, the door's re-check, and
// clearing it after an OK; and what the observer (the fleet link) is told of
// each combined verdict and of how an alarm was cleared.
//
// It works on its controller's state. GUI thread only.
class CycleAlarms {
public:
    explicit CycleAlarms(CycleController& controller);

    // The reason a camera was not judged, in the display language.
    QString notJudgedText(CameraStation::Evidence evidence) const;
    void switchAlarmOutputs(int parityOfDetect);
    void raiseAlarm();
    void restoreAlarm(int detect);
    void alarmReCheck();
    void clearAlarmAfterOk(int parityOfDetect);
    void reportCombined(int detect);
    void reportCleared(int detect);

private:
    CycleController& c_;
};
