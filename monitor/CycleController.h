#pragma once

#include <QObject>
#include <QString>

#include "monitor/CameraRound.h"
#include "monitor/CameraStation.h"
#include "monitor/CycleHealth.h"
#include "monitor/CycleTimers.h"
#include "monitor/InterlockKeeper.h"
#include "monitor/OperatorActions.h"
#include "monitor/ResultImages.h"
#include "monitor/VerdictLatency.h"
#include "vision/CameraHealthWatch.h"

#include <array>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

struct AppState;
class AlarmImageStore;
class Backlight;
class Clock;
class ClockTimer;
class ControlPort;
class CycleObserver;
class CycleRecorder;
class CycleAlarms;
class CycleSignals;
class DetectionPool;
class MonitorScreen;
class OperationRecord;
class OperatorPrompt;

// The monitoring controller: turns the machine's inputs into detections on
// every camera, combines the verdicts, drives the interlocks and the alarm,
// raises and clears alarms, re-detects, and hands result images to the image
// store. The main window owns it and forwards its slots.
//
// Threads: GUI thread, paced by the clock's timers and by Run, which the IO
// polling thread's input-change signal reaches queued. Outputs leave only
// through ControlPort::publish() (IO lock inside); images only through the
// store (image-slot lock inside). The controller holds no lock itself.
//
// The cameras of a detection are judged side by side on the detection pool.
// When a delay ends, the GUI thread does not wait for them: each camera's
// verdict is taken as it comes back (an NG holds the machine at once) and the
// combined verdict follows the last. Meanwhile the controller acts as if the
// detection were running on its own thread: main-loop passes and delay ticks
// are skipped, its other timers' events wait, and every other entry point
// first waits for the verdicts (settle). Inside a pass, an operator's action or
// the editor, the caller goes on with the verdict, so the cameras are judged
// side by side while it waits.
//
// Mould safety: every switch of an output goes through the interlock keeper,
// which holds the rules (see InterlockKeeper) and refuses what they forbid, so
// no timer, door signal or later step can release the clamp on a known NG.
// The controller tells it what happened: a mould or product NG, a detection
// that passed (judged OK on fresh evidence by every camera, or let through by
// the operator), a lost link, the operator's start, stop or resample. Forbidding
// at a mould opening and on a lost link also happens without the GUI thread,
// in the IO polling thread (the reflex this controller arms and acknowledges).
//
// Its parts, each in a file of its own and working on this state: the main
// loop, the judging's hooks and the combined verdict here; CycleSignals (what
// the machine's signals start), OperatorActions, CycleAlarms, CycleTimers,
// CycleHealth, CameraRound (a detection's cameras) and ResultImages.
class CycleController : public QObject, public ImageStates {
    Q_OBJECT
    friend class OperatorActions; // the operator's side of the same state
    friend class CycleTimers; // its small timers
    friend class CycleSignals; // what the machine's signals start
    friend class CycleAlarms; // the alarm's life and its reports
    friend class CycleHealth; // the camera health check
public:
    enum DetectionMode { kDetecting = 1, kResampling = 2, kStopped = 3 };
    enum DisplayState { kNormal = 0, kResultShown = 1, kAlarmShown = 2, kRegionSettings = 3 };
    enum CyclePhase { kNoPhase = 0, kDelayRunning = 1, kDetectionDone = 2, kWaiting = 3 };
    static constexpr int kMaxCameras = 8;
    static constexpr int kMaxDetections = 8;
    static constexpr int kInputs = 8;

    using TextLookup = std::function<QString(int row)>;

    struct Services {
        AppState* state = nullptr;
        Clock* clock = nullptr;
        ControlPort* port = nullptr;
        std::vector<CameraStation*> cameras; // display order; cameraCount entries
        AlarmImageStore* images = nullptr;
        MonitorScreen* screen = nullptr;
        OperatorPrompt* prompt = nullptr;
        OperationRecord* record = nullptr;
        Backlight* backlight = nullptr;
        CycleRecorder* recorder = nullptr; // optional: nothing is recorded without it
        CycleObserver* observer = nullptr; // optional: reads what happened, never acts
        DetectionPool* pool = nullptr; // optional: without it every camera is judged here, in turn
        TextLookup text; // text entry in the display language
        std::function<void()> storeCameraSerials; // after a resample (optional)
        std::function<void()> writeCounters; // count.txt (optional)
        QString advancedCode; // the installation's advanced login code
        // Where held interlocks and an open alarm outlive the program; empty: nowhere.
        QString interlockFile = QStringLiteral("interlocks.txt");
        HealthSettings health; // the [health] group of moldmonitor.ini
    };

    explicit CycleController(const Services& services, QObject* parent = nullptr);
    ~CycleController() override;

    // Start-up, after the main window is built: starts detection, arms the
    // main loop (5 ms) and the screen-off timer.
    void start();
    // The mould side chosen in the settings becomes the watched side, as at
    // start-up; while a detection is under way the next trigger decides instead.
    void followMouldSide();
    // The system parameters were accepted: the interlocks answer them at once
    // (a hold that a setting had suspended is on again in the next word).
    void settingsApplied();
    // The observer may come after the start (it is told of later events only).
    void setObserver(CycleObserver* observer) { services_.observer = observer; }

    // --- what the screen and the region editor read --------------------------
    int detectionMode() const { return detectionMode_; }
    int displayState() const { return displayState_; }
    int currentDetect() const { return currentDetect_; }
    int shownDetect() const { return shownDetect_; }
    int cyclePhase() const { return cyclePhase_; }
    int side() const { return side_; }
    bool editorOpen() const { return editorOpen_; }
    bool redetectRequested() const { return redetectRequested_; }
    int redetectsLeft(int parity) const { return redetectsLeft_[static_cast<size_t>(parity & 1)]; }
    unsigned pendingCameras(int parity) const { return pending_[static_cast<size_t>(parity & 1)]; }
    int manualRequest() const { return manualRequest_; }
    bool delayRunning(int k) const;
    double remainingDelay_s(int k) const
    {
        return k >= 0 && k < kMaxDetections ? remainingDelay_s_[static_cast<size_t>(k)] : 0.0;
    }
    int imageState(int camera, int detect) const;
    int cycleTime_tenths() const { return cycleTime_tenths_; }
    // Main-loop passes run since the start (for measuring the loop's period).
    quint64 passesRun() const { return passesRun_; }
    unsigned framesDelivered(int camera) const;
    bool noInputShown() const { return noInputShown_; }
    bool screenOff() const { return screenOff_; }
    bool saveAllAsTestImages() const { return saveAllAsTestImages_; }
    // What the last combined verdict of a camera rests on (display order):
    // kJudged, or why it is "not judged"; letThrough: the operator let it pass.
    using CameraVerdict = CameraRound::Verdict;
    const CameraVerdict& verdict(int camera) const;
    // The camera health warning of a camera (display order).
    const CameraHealthWatch::Status& cameraHealth(int camera) const;
    // What the monitor added to the newest verdict: from its delay's end to its
    // word on the wire (not measured while no polling thread drives the board).
    const CycleLatency& lastLatency() const { return latency_->last(); }
    // The GUI thread's work after the newest verdict, part by part.
    const GuiThreadCosts& lastGuiCosts() const { return costs_; }

    // --- what the region editor and the main window change ------------------
    void setImageState(int camera, int detect, int state);
    void setDisplayState(int state)
    {
        settle();
        displayState_ = state;
    }
    void setEditorOpen(bool open)
    {
        settle();
        editorOpen_ = open;
    }
    // "Save all as test images" of the advanced page (not stored).
    void setSaveAllAsTestImages(bool on) { saveAllAsTestImages_ = on; }
    // The login check: with password protection (131) off or a login open,
    // allowed; otherwise the password box. `ownProtection` names an action's own
    // protection option (161..163): when it is on and 131 off, the box is shown
    // and a login of any level is needed.
    bool loginCheck(int ownProtection = 0) { return actions_->loginCheck(ownProtection); }
    // A touch on the panel (the application sees every press): restarts the
    // logout and screen-off timers; true when it only woke the screen and must
    // not reach the widget under the finger.
    bool touch() { return timers_->touch(); }
    // The region editor's re-check of the current detection: results reset,
    // interlocks on for its kind, every enabled camera not in `notJudged`
    // judged again (held NG images marked re-detected), verdicts combined.
    void editorReCheck(const std::vector<bool>& notJudged = {}) { actions_->editorReCheck(notJudged); }
    // "Don't Detect" for all cameras: results reset, held NG images marked,
    // verdicts combined (which clears the alarm).
    void editorDontDetectAll() { actions_->editorDontDetectAll(); }
    // The region editor was left outside an alarm: normal display, and the
    // controller takes over again when it had opened the editor.
    void editorReturned() { actions_->editorReturned(); }
    // The program ends in order: no more passes, and closing forbidden, as
    // nobody will watch the mould.
    void shutdown();
    // Fewer or more cameras were found than were taught, and the operator has
    // not yet said what to do: nothing is released meanwhile (closing and
    // ejection stay forbidden), as some cavities may have nobody watching them.
    void holdForCameraCheck(bool held) { actions_->holdForCameraCheck(held); }

    // What an operator question was asked in. Questions wait for the operator
    // while the machine and the main loop go on, so an action confirmed
    // through one acts only when stillAsAsked() finds the state unchanged
    // (otherwise it logs and records why it did nothing).
    using QuestionContext = OperatorActions::QuestionContext;
    QuestionContext questionContext() const { return actions_->questionContext(); }
    bool stillAsAsked(const QuestionContext& asked, const QString& action)
    {
        return actions_->stillAsAsked(asked, action);
    }

signals:
    // A camera health warning started (warning = true) or ended. For observers
    // such as a fleet link; the controller has already recorded it.
    void sigCameraHealth(int camera, bool warning, unsigned findings, const QDateTime& since);

public slots:
    void Run();
    void TimerUp(int value);
    void RunAlgorithm(int camera, int detect);
    void CheckNG();
    void ReCheck() { actions_->reCheck(); }
    void StartDetect();
    void StopDetect();
    void SetStopDetect();
    void ResetRun();
    void SlotManualTrig(int detect) { actions_->manualTrigger(detect); }
    void SlotStartStop() { actions_->startStop(); }
    void SlotReTrain() { actions_->resample(); }
    void BackTrain() { actions_->backTrain(); }
    void CheckArea() { actions_->checkArea(); }
    void SlotAdjustArea() { actions_->adjustArea(); }

    void TimerCheckInput0() { confirmInput(0); }
    void TimerCheckInput1() { confirmInput(1); }
    void TimerCheckInput2() { confirmInput(2); }
    void TimerCheckInput3() { confirmInput(3); }
    void TimerCheckInput4() { confirmInput(4); }
    void TimerCheckInput5() { confirmInput(5); }
    void TimerCheckInput6() { confirmInput(6); }
    void TimerCheckInput7() { confirmInput(7); }
    void InCheck() { timers_->noInput(); }
    void TimerShow() { timers_->resultShown(); }
    void OutTimerOutNG() { timers_->ngPulseEnded(); }
    void OutTimerNotAllowClose() { timers_->clampPulseEnded(); }
    void OutTimerNotAllowThimble() { timers_->ejectorPulseEnded(); }
    void TimerLogout() { timers_->logout(); }
    void TimerLCD() { timers_->screenOff(); }
    void TimerAlarmOff() { timers_->alarmDurationEnded(); }
    void TimerOutput5(int index) { timers_->output5Due(index); }

private:
    int param(int n) const;
    bool standard() const { return machineType_ == 0; }
    bool twoColour() const { return machineType_ == 1; }
    bool turntable() const { return machineType_ == 2; }
    bool pulseMode() const;
    bool detectionEnabled(int detect) const;
    int parity(int detect) const { return detect & 1; }
    int cameraCount() const { return static_cast<int>(cameras_.size()); }
    // Detection that delay k runs on the current mould side.
    int detectionFor(int k) const;
    int delayCount() const;
    bool triggeredBy(int k, int input) const;
    bool anyDelayRunning() const;

    // When frames count as evidence for a judging of `detect` that starts now.
    void armDetectionsAt(unsigned detectMask, qint64 trigger_ms);
    qint64 freshSince_ms(int detect) const;
    // Outputs, through the interlock keeper, which refuses what its rules forbid.
    void setOutput(int output, bool on);
    void setRestState();
    void publish(); // arms the IO thread's reflex; the keeper keeps its memory

    void confirmInput(int input) { timers_->confirmInput(input); }
    void runPass();
    void endPass();
    void endPassWhileLost();
    // The round's hooks around each camera's judging: what the controller does
    // first (false: not judged) and the verdict taken into the outputs.
    bool beforeJudging(int camera, int detect);
    void afterJudging(int camera, int detect);
    QString notJudgedText(CameraStation::Evidence evidence) const;
    // The round is over: then what came in while it ran.
    void finishRound();
    // Waits for the cameras judged in the background and takes their verdicts.
    void settle();
    // Before the editor or the alarm screen reaches into the stations: their teaching has ended.
    void waitForStations();
    // False when nothing was combined (the editor is open or due).
    bool combineVerdicts();
    // The verdict's word is on the wire (or will not be measured): the result
    // rows, with the figure, and the observer.
    void verdictOut(const CycleLatency& latency);
    // A passing verdict of a detection of this parity ends the holds it answers.
    void endHoldsAfterPass(int parityOfDetect);
    void delayElapsed(int k, bool mayJudgeInBackground);
    // Some live camera has no frame from after the detection's trigger yet
    // (and the trigger is recent): the judging waits a tick for it.
    bool framesDueFrom(int detect);
    void detectionJudged(int k, int detect);
    void retrainAfterEditor();
    void retrainBeforeJudging();
    // Every camera judges `detect` again on its newest frame (a re-detection,
    // the alarm screen's re-check); then the verdicts are combined.
    void judgeEveryCameraAgain(int detect);
    // The judged cameras' report tables get the rows of this judging.
    void reportJudged(int detect, const std::vector<int>& judged);
    void startDetect(bool publishNow);
    void takeCycleTime();
    void switchBacklight(bool on) { timers_->switchBacklight(on); }
    void restartScreenOffTimer() { timers_->restartScreenOffTimer(); }
    QString text(int row) const;
    void record(const QString& text);
    bool editorShown() const { return displayState_ == kAlarmShown || displayState_ == kRegionSettings; }
    std::unique_ptr<ClockTimer> makeTimer(bool singleShot, std::function<void()> onTimeout);

    Services services_;
    AppState& state_;
    Clock& clock_;
    ControlPort& port_;
    std::vector<CameraStation*> cameras_;
    int machineType_ = 0;
    int detectCount_ = 2;

    // Controller state.
    int detectionMode_ = kDetecting;
    int displayState_ = kNormal;
    int currentDetect_ = 0;
    int shownDetect_ = 0;
    int cyclePhase_ = kNoPhase;
    int side_ = 1;
    bool editorOpen_ = false;
    std::array<bool, kInputs> inputTriggered_{};
    std::array<unsigned, 2> pending_{};
    std::array<int, 2> redetectsLeft_{};
    bool redetectRequested_ = false;
    int redetectDetect_ = -1; // the detection the requested re-detection is for
    int forcedInput_ = -1;
    int forcedDetect_ = -1;
    int manualRequest_ = 0;
    std::array<double, kMaxDetections> remainingDelay_s_{};
    std::array<qint64, kMaxDetections> delayDeadline_ms_{}; // monotonic; 0: no delay counting
    std::unique_ptr<ResultImages> images_; // imageState of every camera and detection
    std::array<std::array<bool, kMaxDetections>, kMaxCameras> needsTemplate_{};
    std::array<unsigned, kMaxCameras> framesDelivered_{};
    std::vector<int> ngRegionOutputs_; // remembered for the NG pulse of this cycle
    std::vector<int> pulsedOutputs_; // what the running NG pulse switched on
    bool noInputShown_ = false;
    QString cameraLostShown_; // the camera numbers the shown loss message names; empty: none shown
    bool linkLostShown_ = false;
    bool alarmReCheckRunning_ = false;
    bool editorDue_ = false; // the resample is complete; the editor opens outside the pass
    quint64 alarmsRaised_ = 0;
    bool screenOff_ = false;
    bool saveAllAsTestImages_ = false;
    bool doorDetection_ = false; // the running detection was started by the safety door
    bool retrainRequested_ = false;
    int autoUpdatedDetect_ = -1; // template 0 replaced after the last cycle
    std::unique_ptr<InterlockKeeper> keeper_;
    quint64 seenLinkEpoch_ = 0;
    std::array<qint64, kMaxDetections> armedAt_ms_{}; // frames from before this are no evidence
    qint64 passStarted_ms_ = 0;
    bool alarmScreenDue_ = false; // an alarm kept from before the start, shown on the first pass
    std::unique_ptr<CycleHealth> health_;
    int runPasses_ = 0;
    quint64 passesRun_ = 0;
    int busyDepth_ = 0; // inside a Run pass or a detection
    bool nestedPassWarned_ = false;
    qint64 lastCycleStart_ms_ = 0;
    int cycleTime_tenths_ = 0;

    std::unique_ptr<CameraRound> round_; // the cameras being judged, and their verdicts
    std::unique_ptr<VerdictLatency> latency_; // after round_: what waits for a word needs the round
    GuiThreadCosts costs_;
    CostWatch costWatch_; // laps of the work after the last verdict
    bool ending_ = false;
    quint64 verdictFirstSeq_ = 0; // the first publish of the newest combination
    std::unique_ptr<OperatorActions> actions_;
    std::unique_ptr<CycleTimers> timers_;
    std::unique_ptr<CycleSignals> signals_;
    std::unique_ptr<CycleAlarms> alarms_;
    std::vector<std::function<void()>> deferred_; // timer events that came during a round
    std::array<bool, kMaxDetections> delayDue_{}; // delays that ticked during a round
    bool passDue_ = false; // a main-loop pass was asked for during a round

    std::unique_ptr<ClockTimer> runTimer_;
    std::array<std::unique_ptr<ClockTimer>, kMaxDetections> delayTimers_;
    std::array<std::unique_ptr<ClockTimer>, kInputs> confirmTimers_;
    std::array<std::unique_ptr<ClockTimer>, kMaxDetections> output5Timers_;
    std::unique_ptr<ClockTimer> noInputTimer_;
    std::unique_ptr<ClockTimer> alarmReCheckTimer_;
    std::unique_ptr<ClockTimer> editorDueTimer_;
    std::unique_ptr<ClockTimer> showTimer_;
    std::unique_ptr<ClockTimer> ngPulseTimer_;
    std::unique_ptr<ClockTimer> clampPulseTimer_;
    std::unique_ptr<ClockTimer> ejectorPulseTimer_;
    std::unique_ptr<ClockTimer> alarmOffTimer_;
    std::unique_ptr<ClockTimer> logoutTimer_;
    std::unique_ptr<ClockTimer> screenOffTimer_;
};
