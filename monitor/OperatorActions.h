#pragma once

#include <QString>

#include <vector>

class CycleController;

// What the operator does to the cycle: start and stop, snapshots, resample,
// the region settings, and the alarm editor's ways out (re-check, "Don't
// Detect", return), each behind its login and its question. Questions wait
// for the operator while the machine goes on, so an action confirmed through
// one acts only when the controller is still in the state it was asked in,
// counting the verdicts that came in meanwhile.
//
// It works on its controller's state (the controller's slots forward here).
// GUI thread only.
class OperatorActions {
public:
    // What a question was asked in.
    struct QuestionContext {
        int detectionMode = 0;
        bool editorShown = false;
        bool editorOpen = false;
        bool clampHeld = false;
        bool productHeld = false;
        quint64 alarms = 0;
    };

    explicit OperatorActions(CycleController& controller);

    QuestionContext questionContext() const;
    // True when the state is as asked; otherwise logs and records why nothing was done.
    bool stillAsAsked(const QuestionContext& asked, const QString& action);
    // With password protection (131) off or a login open, allowed; otherwise
    // the password box. `ownProtection` names an action's own protection
    // option (161..163): when it is on and 131 off, a login of any level is needed.
    bool loginCheck(int ownProtection = 0);

    void startStop();
    void manualTrigger(int detect);
    void resample();
    // A judging while resampling: the camera's new template 0 instead of a
    // verdict; once every camera has one, detection starts and the editor opens.
    void takeTemplateForResample(int camera, int detect);
    void checkArea();
    void adjustArea();

    void reCheck();
    void backTrain();
    void editorReCheck(const std::vector<bool>& notJudged);
    void editorDontDetectAll();
    void editorReturned();
    void holdForCameraCheck(bool held);

private:
    bool askPasswordLogin();

    CycleController& c_;
};
