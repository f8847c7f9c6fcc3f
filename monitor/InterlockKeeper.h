#pragma once

#include "monitor/InterlockMemory.h"

#include <QString>

#include <functional>

struct AppState;
class ControlPort;

// The one place the controller's output word is decided. It holds the rules
// that keep the mould safe and refuses any switch they forbid, whoever asks
// (a verdict, a pulse end, a cycle start, the editor's return, a stop):
//
// - clamp (closing forbidden) while: a mould NG is not yet judged OK or
//   cleared by the operator; no mould was judged since the start and the
//   operator has not started or stopped detection; the board link is down,
//   or was lost and no mould has been judged OK since it answers again; the
//   camera count question is open; a camera health warning stops the machine;
// - ejector (ejection forbidden) while: a product NG is not yet judged OK or
//   cleared (not in pulse mode, nor with 151 or 152, read at every switch so
//   a setting changed under a held NG cannot lift it); the camera count
//   question is open;
// - alarm output while a health warning stops the machine.
// Pulse mode hands the verdicts to the machine as pulses: the mould and
// start-up holds do not apply there. The holds that outlive the program (the
// mould and product NGs, and the open alarm) are kept in the interlock memory
// at every publish and given back at the next start.
//
// Forbidding at a mould opening, on a lost link and on a stalled GUI thread
// also happens without the GUI thread, in the IO polling thread; this class
// decides what the controller asks for. GUI thread only.
class InterlockKeeper {
public:
    struct Services {
        AppState* state = nullptr; // the live parameters
        ControlPort* port = nullptr;
        QString memoryFile; // empty: nothing outlives the program
        std::function<bool()> healthStop; // a health warning stops the machine (optional)
        std::function<InterlockMemory()> openAlarm; // alarmOpen and alarmDetect, at each publish
    };

    explicit InterlockKeeper(const Services& services);

    // At start: what the memory holds from before (the caller restores an
    // open alarm), and the start-up hold begins.
    InterlockMemory start();

    // --- the rules' state ------------------------------------------------------
    void holdMould(int detect); // a mould NG (not in pulse mode)
    void holdProduct(); // a product NG, where the product hold applies
    // A detection of this kind passed. judgedOk: every camera judged it OK on
    // fresh evidence (not an operator's let-through); linkSteady: armed and
    // judged while the link stayed up in `linkEpoch`. Only a judged, steady
    // mould ends the link hold.
    void mouldPassed(bool judgedOk, bool linkSteady, quint64 linkEpoch);
    void productPassed();
    // The operator teaches the mould as it is now (resample): its holds end.
    void operatorResamples();
    // The operator starts or stops detection: the machine runs knowingly.
    void operatorRunsMachine();
    // The board link was lost (or a loss was seen afterwards).
    void linkLost();
    void holdForCameraCheck(bool held);

    bool mouldHeld() const { return mouldNgHeld_; }
    int heldMouldDetect() const { return heldMouldDetect_; }
    bool productHeld() const { return productNgHeld_; }
    bool linkHeld() const { return linkHold_; }
    bool cameraCheckHeld() const { return camerasUnconfirmed_; }
    bool productHoldApplies() const;
    bool clampMustStay() const;
    bool ejectorMustStay() const;
    bool alarmMustStay() const;

    // --- the output word -----------------------------------------------------------
    // Output k on or off, unless a rule forbids turning it off.
    void setOutput(int output, bool on);
    // Every relay at rest, but for what the rules hold on.
    void setRestState();
    // Hands the word to the polling thread, with every output a rule holds on,
    // and keeps the memory up to date.
    void publish();
    // The program ends: closing forbidden whatever else holds.
    void forbidClosingForGood();

private:
    int param(int n) const;
    bool pulseMode() const;
    void remember();
    void switchOnWhatTheRulesHold();

    Services services_;
    bool mouldNgHeld_ = false;
    int heldMouldDetect_ = 1;
    bool productNgHeld_ = false;
    bool mouldUnseen_ = false; // no mould judged since the start, and no operator start or stop
    bool linkHold_ = false;
    bool camerasUnconfirmed_ = false;
    InterlockMemory remembered_;
};
