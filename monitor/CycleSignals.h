#pragma once

class CycleController;

// What the machine's signals start: the cycle start (interlocks on,
// detections pending, fresh pictures), the mould detection's release, the
// detection delays, the snapshot buttons' request, the safety door's re-check
// during an alarm and the automatic re-detection; the board link's watch; and
// the IO thread's reflex, armed with what a cycle start forbids and
// acknowledged once every trigger seen is handled.
//
// It works on its controller's state (the main-loop pass calls it). GUI
// thread only.
class CycleSignals {
public:
    explicit CycleSignals(CycleController& controller);

    // The reflex: what a confirmed rise of each input forbids at the board.
    void armReflexes();
    bool startsCycle(int input) const;
    void acknowledgeHandledTriggers();

    bool linkWatch(); // false: the link is lost and the pass ends
    // A mould that stands open after the link came back is judged again.
    void judgeMouldAfterLinkBack();
    bool alarmBranch(); // the door's (or semiauto's) re-check of an open alarm
    void redetectBranch();
    void startCycle(int input);
    void releaseMould(int input);
    bool startDelays(int input, bool forced); // true: detection stopped, the pass ends
    void manualTrigger();

private:
    CycleController& c_;
};
