#pragma once

class CycleController;

// The controller's small timers around the cycle, each acting once when it
// fires: the input confirmation (debounce), the no-input watchdog, the end of
// the result display (and the retrain it may bring), the ends of the output
// pulses, the alarm duration, the delayed output 5, the automatic logout and
// the screen-off timer with the backlight. Every output they switch goes
// through the interlock keeper, which refuses what its rules forbid.
//
// It works on its controller's state (the controller's timer slots forward
// here). GUI thread only.
class CycleTimers {
public:
    explicit CycleTimers(CycleController& controller);

    void confirmInput(int input);
    void noInput();
    void resultShown();
    void ngPulseEnded();
    void clampPulseEnded();
    void ejectorPulseEnded();
    void alarmDurationEnded();
    void output5Due(int index);
    void logout();
    void screenOff();
    // A touch: restarts the logout and screen-off timers; true when it only
    // woke the screen and must not reach the widget under the finger.
    bool touch();
    void switchBacklight(bool on);
    void restartScreenOffTimer();

private:
    CycleController& c_;
};
