#include "monitor/CycleController.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "app/OperationRecord.h"
#include "app/OperatorLogin.h"
#include "app/OperatorPrompt.h"
#include "io/ControlPort.h"
#include "monitor/AlarmImageStore.h"
#include "monitor/Backlight.h"
#include "monitor/CameraStation.h"
#include "monitor/CycleAlarms.h"
#include "monitor/CycleHealth.h"
#include "monitor/CycleObserver.h"
#include "monitor/CycleParameters.h"
#include "monitor/CycleRecorder.h"
#include "monitor/CycleSignals.h"
#include "monitor/CycleTimers.h"
#include "monitor/DetectionPool.h"
#include "monitor/InterlockMemory.h"
#include "monitor/MonitorScreen.h"
#include "monitor/OperatorActions.h"
#include "monitor/ScreenTexts.h"

#include <QDateTime>
#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <numeric>

using namespace cycle;

namespace {

// A region's output choice (0 "N1" .. 8 "N10") and the output it pulses; "N3" does not exist.
int outputForChoice(int choice)
{
    // Index 2 is skipped: choices 0 and 1 stay 0 and 1, choice 2 gives output 3 and choice 8 gives
    // output 9.
    return choice < 2 ? choice : choice + 1;
}

} // namespace

CycleController::CycleController(const Services& services, QObject* parent)
    : QObject(parent)
    , services_(services)
    , state_(*services.state)
    , clock_(*services.clock)
    , port_(*services.port)
    , cameras_(services.cameras)
{
    cameras_.resize(std::min<size_t>(cameras_.size(), kMaxCameras));
    health_ = std::make_unique<CycleHealth>(*this, services.health);
    InterlockKeeper::Services keeper;
    keeper.state = &state_;
    keeper.port = &port_;
    keeper.memoryFile = services.interlockFile;
    keeper.healthStop = [this] { return health_->stopHeld(); };
    keeper.openAlarm = [this] {
        InterlockMemory alarm;
        alarm.alarmOpen = displayState_ == kAlarmShown;
        alarm.alarmDetect = alarm.alarmOpen ? currentDetect_ : 0;
        return alarm;
    };
    keeper_ = std::make_unique<InterlockKeeper>(keeper);
    CameraRound::Hooks hooks;
    hooks.before = [this](int camera, int detect) { return beforeJudging(camera, detect); };
    hooks.after = [this](int camera, int detect) { afterJudging(camera, detect); };
    hooks.finishedByItself = [this] { finishRound(); };
    round_ = std::make_unique<CameraRound>(cameras_, services.pool, port_, *this, services.recorder, hooks);
    latency_ = std::make_unique<VerdictLatency>(port_, clock_);
    // From the polling thread, queued; a test that answers for it is answered at once.
    connect(&port_, &ControlPort::sigWordOut, this, [this] { latency_->wordOut(); });
    actions_ = std::make_unique<OperatorActions>(*this);
    timers_ = std::make_unique<CycleTimers>(*this);
    signals_ = std::make_unique<CycleSignals>(*this);
    alarms_ = std::make_unique<CycleAlarms>(*this);
    machineType_ = state_.params[kMachineType];
    detectCount_ = std::clamp(state_.detectCount, 1, kMaxDetections);
    ResultImages::Services pictures;
    pictures.cameras = cameras_;
    pictures.store = services.images;
    pictures.recorder = services.recorder;
    pictures.clock = services.clock;
    pictures.maxNgImages = state_.startup.maxNgImages;
    pictures.maxOkImages = state_.startup.maxOkImages;
    pictures.countImages = [this] { return param(kStatistics) != 0; };
    pictures.writeCounters = services.writeCounters;
    images_ = std::make_unique<ResultImages>(pictures);
    manualRequest_ = detectCount_;
    // A machine that runs only its right mould starts on the right side.
    side_ = (!standard() && state_.params[kMouldSide] == kMouldSideRight) ? 0 : 1;

    // The main loop and the delays tick again by themselves: a pass or a tick
    // that comes while a detection is still running (in the background, or a
    // modal question inside it) is skipped rather than kept.
    runTimer_ = clock_.createTimer();
    runTimer_->setSingleShot(true);
    runTimer_->setCallback([this] { Run(); });
    for (int k = 0; k < kMaxDetections; ++k) {
        delayTimers_[static_cast<size_t>(k)] = clock_.createTimer();
        delayTimers_[static_cast<size_t>(k)]->setSingleShot(false);
        delayTimers_[static_cast<size_t>(k)]->setCallback([this, k] {
            if (busyDepth_ == 0)
                delayElapsed(k, true);
            else if (round_->active())
                delayDue_[static_cast<size_t>(k)] = true; // looked at as soon as the verdict is in
        });
        output5Timers_[static_cast<size_t>(k)] = makeTimer(true, [this, k] { TimerOutput5(k); });
    }
    for (int k = 0; k < kInputs; ++k)
        confirmTimers_[static_cast<size_t>(k)] = makeTimer(true, [this, k] { confirmInput(k); });
    noInputTimer_ = makeTimer(true, [this] { InCheck(); });
    alarmReCheckTimer_ = makeTimer(true, [this] { alarms_->alarmReCheck(); });
    editorDueTimer_ = makeTimer(true, [this] {
        if (detectionMode_ == kResampling && !editorOpen_)
            CheckArea();
        editorDue_ = false;
    });
    showTimer_ = makeTimer(true, [this] { TimerShow(); });
    ngPulseTimer_ = makeTimer(true, [this] { OutTimerOutNG(); });
    clampPulseTimer_ = makeTimer(true, [this] { OutTimerNotAllowClose(); });
    ejectorPulseTimer_ = makeTimer(true, [this] { OutTimerNotAllowThimble(); });
    alarmOffTimer_ = makeTimer(true, [this] { TimerAlarmOff(); });
    logoutTimer_ = makeTimer(true, [this] { TimerLogout(); });
    screenOffTimer_ = makeTimer(true, [this] { TimerLCD(); });

    // Every change of the output word brings the main loop round within 1 ms.
    connect(&port_, &ControlPort::sigIOChange, this, [this] { runTimer_->start(kRunAfterOutputChange_ms); });
}

CycleController::~CycleController()
{
    // Rows still waiting for their word are written; nobody is told any more.
    ending_ = true;
    latency_->flush();
}

std::unique_ptr<ClockTimer> CycleController::makeTimer(bool singleShot, std::function<void()> onTimeout)
{
    std::unique_ptr<ClockTimer> timer = clock_.createTimer();
    timer->setSingleShot(singleShot);
    // While the cameras are judged in the background, a timer's event waits
    // for the verdict, as it would behind a detection on this thread.
    timer->setCallback([this, onTimeout = std::move(onTimeout)] {
        if (round_ && round_->active())
            deferred_.push_back(onTimeout);
        else
            onTimeout();
    });
    return timer;
}

void CycleController::start()
{
    // The holds and an alarm that were open when the program last ended hold
    // again (a held mould is re-detected on the first pass); no mould has been
    // seen yet, so closing stays forbidden until a verdict or the operator allows it.
    const InterlockMemory kept = keeper_->start();
    seenLinkEpoch_ = port_.linkEpoch();
    startDetect(false);
    if (!pulseMode() || (param(kCutClampAfterMouldOk) && param(kClampPulse) > 0))
        setOutput(kClamp, true);
    if (kept.alarmOpen && !pulseMode() && kept.alarmDetect < detectCount_)
        alarms_->restoreAlarm(kept.alarmDetect);
    publish();
    manualRequest_ = detectCount_;
    lastCycleStart_ms_ = clock_.monotonic_ms();
    runTimer_->start(kRunAtStart_ms);
    restartScreenOffTimer();
}

// --- small helpers ------------------------------------------------------------

int CycleController::param(int n) const
{
    return state_.params[n];
}

bool CycleController::pulseMode() const
{
    return param(kPulseMode) != 0;
}

bool CycleController::detectionEnabled(int detect) const
{
    return detect >= 0 && detect < kMaxDetections && param(kEnabledFirst + detect) != 0;
}

// Maps delay slot k to the detection it runs. On machines with two mould sides, slots 0 and 1
// serve both: with side_ 1 (left) they run detections 0 and 1, with side_ 0 (right) detections 2
// and 3.
int CycleController::detectionFor(int k) const
{
    if (standard())
        return k;
    if (side_ == 1)
        return k < 2 ? k : k - 2;
    return k < 2 ? k + 2 : k;
}

// Other machines count two delays, because detectionFor turns each into the detection of the
// current side.
int CycleController::delayCount() const
{
    return standard() ? detectCount_ : 2;
}

// Inputs are counted from 0 here, so the special value 255 matches indices 2 and 3.
bool CycleController::triggeredBy(int k, int input) const
{
    const int trigger = param(kTriggerFirst + k);
    if (trigger == kTriggerInput3Or4)
        return input == 2 || input == 3;
    return trigger == input;
}

bool CycleController::anyDelayRunning() const
{
    return std::any_of(delayTimers_.begin(), delayTimers_.end(), [](const auto& t) { return t->isActive(); });
}

void CycleController::followMouldSide()
{
    settle();
    if (standard() || pending_[0] != 0 || pending_[1] != 0)
        return;
    for (int k = 0; k < kMaxDetections; ++k)
        if (delayRunning(k))
            return;
    side_ = state_.params[kMouldSide] == kMouldSideRight ? 0 : 1;
}

void CycleController::settingsApplied()
{
    settle();
    publish();
}

bool CycleController::delayRunning(int k) const
{
    return k >= 0 && k < kMaxDetections && delayTimers_[static_cast<size_t>(k)]->isActive();
}

int CycleController::imageState(int camera, int detect) const
{
    return images_->state(camera, detect);
}

void CycleController::setImageState(int camera, int detect, int state)
{
    settle();
    images_->setState(camera, detect, state);
}

unsigned CycleController::framesDelivered(int camera) const
{
    return camera >= 0 && camera < kMaxCameras ? framesDelivered_[static_cast<size_t>(camera)] : 0;
}

QString CycleController::text(int row) const
{
    return services_.text ? services_.text(row) : QString();
}

void CycleController::record(const QString& text)
{
    if (services_.record)
        services_.record->insertRecord(text);
}

const CameraHealthWatch::Status& CycleController::cameraHealth(int camera) const
{
    return health_->status(camera);
}

const CycleController::CameraVerdict& CycleController::verdict(int camera) const
{
    return round_->verdict(camera);
}

void CycleController::armDetectionsAt(unsigned detectMask, qint64 trigger_ms)
{
    for (int d = 0; d < kMaxDetections; ++d)
        if (detectMask & (1u << d))
            armedAt_ms_[static_cast<size_t>(d)] = trigger_ms;
}

qint64 CycleController::freshSince_ms(int detect) const
{
    return detect >= 0 && detect < kMaxDetections ? armedAt_ms_[static_cast<size_t>(detect)] : 0;
}

void CycleController::setOutput(int output, bool on)
{
    // Whatever asks for it (a pulse end, a cut at cycle start, the editor's
    // return), the keeper refuses what its rules forbid.
    keeper_->setOutput(output, on);
}

void CycleController::setRestState()
{
    keeper_->setRestState();
}

void CycleController::publish()
{
    signals_->armReflexes();
    keeper_->publish();
}

// Whole tenths are kept and the rest is cut off: 12340 ms since the last start gives 123. The
// first cycle is measured from start().
void CycleController::takeCycleTime()
{
    const qint64 now_ms = clock_.monotonic_ms();
    cycleTime_tenths_ = static_cast<int>((now_ms - lastCycleStart_ms_) / 100);
    lastCycleStart_ms_ = now_ms;
}

QString CycleController::notJudgedText(CameraStation::Evidence evidence) const
{
    return alarms_->notJudgedText(evidence);
}

// --- main loop ----------------------------------------------------------------

void CycleController::Run()
{
    // Re-entered from the event loop of a modal question inside a pass: come
    // back when the pass has finished instead of interleaving two passes.
    if (busyDepth_ > 0) {
        // The heartbeat stops with the pass, so the IO thread's watchdog
        // forbids closing until the question is answered (or the cameras
        // judged in the background are done).
        if (round_->active()) {
            passDue_ = true; // comes as soon as the verdict is in
            return;
        }
        if (!nestedPassWarned_)
            qWarning("a question inside a main-loop pass holds the main loop");
        nestedPassWarned_ = true;
        runTimer_->start(kRunInterval_ms);
        return;
    }
    nestedPassWarned_ = false;
    ++passesRun_;
    ++busyDepth_;
    runPass();
    --busyDepth_;
}

void CycleController::endPass()
{
    signals_->acknowledgeHandledTriggers();
    publish();
    runTimer_->start(kRunInterval_ms);
    port_.heartbeat();
}

void CycleController::endPassWhileLost()
{
    // A camera or the board is lost: closing forbidden, a slower loop, and the
    // heartbeat goes on (the loop itself is alive).
    setOutput(kClamp, true);
    signals_->acknowledgeHandledTriggers();
    publish();
    noInputTimer_->stop();
    runTimer_->start(kRunAfterCameraLoss_ms);
    port_.heartbeat();
}

void CycleController::runPass()
{
    passStarted_ms_ = clock_.monotonic_ms();
    if (++runPasses_ == kWhiteBalancePass)
        for (CameraStation* camera : cameras_)
            camera->whiteBalanceOnce();

    const bool busy = anyDelayRunning();
    if (busy)
        forcedInput_ = -1;

    for (int k = 0; k < kInputs; ++k) {
        if (!port_.inputEdge(k) || busy)
            continue;
        if (param(kDebounce) <= 0)
            inputTriggered_[static_cast<size_t>(k)] = true;
        else
            confirmTimers_[static_cast<size_t>(k)]->start(param(kDebounce) * 100);
    }

    if (alarmScreenDue_) {
        alarmScreenDue_ = false;
        if (displayState_ == kAlarmShown && services_.screen) {
            waitForStations();
            services_.screen->showAlarm();
        }
    }
    if (!signals_->linkWatch())
        return;

    QStringList lost;
    for (int c = 0; c < cameraCount(); ++c) {
        if (cameras_[static_cast<size_t>(c)]->grabFrame())
            ++framesDelivered_[static_cast<size_t>(c)];
        if (!cameras_[static_cast<size_t>(c)]->isLive())
            lost << QString::number(c + 1);
    }
    if (!lost.isEmpty()) {
        runPasses_ = 0;
        // The message names the cameras on their tiles' numbers, and follows
        // when another one is lost or one comes back.
        const QString shown = lost.join(QStringLiteral(", "));
        if (shown != cameraLostShown_ && services_.screen)
            services_.screen->showMessage(text(kTextCamerasLostNamed).arg(shown));
        cameraLostShown_ = shown;
        endPassWhileLost();
        return;
    }
    if (!cameraLostShown_.isEmpty()) {
        cameraLostShown_.clear();
        if (services_.screen)
            services_.screen->hideMessage();
    }

    if (displayState_ == kAlarmShown) {
        signals_->alarmBranch();
        noInputTimer_->stop();
        endPass();
        return;
    }
    if (redetectRequested_) {
        signals_->redetectBranch();
        endPass();
        return;
    }

    // The safety door starts the mould detection at once (of a mould that is watched).
    if (param(kDoorTrigger) && detectionMode_ != kStopped && (inputTriggered_[1] || forcedInput_ == 1)
        && detectionEnabled(detectionFor(1))) {
        inputTriggered_[1] = false; // one opening, one detection
        if (forcedInput_ == 1)
            forcedDetect_ = -1;
        forcedInput_ = -1;
        images_->markFresh(detectionFor(1));
        doorDetection_ = true;
        TimerUp(1);
        doorDetection_ = false;
    }

    if (detectionMode_ == kStopped) {
        if (twoColour()) {
            if (inputTriggered_[2] && param(kMouldSide) != kMouldSideRight)
                side_ = 1;
            if (inputTriggered_[3] && param(kMouldSide) != kMouldSideLeft)
                side_ = 0;
        }
        noInputTimer_->stop();
        endPass();
        return;
    }

    if (manualRequest_ >= 0 && manualRequest_ < detectCount_) {
        signals_->manualTrigger();
        if (displayState_ == kAlarmShown) {
            endPass();
            return;
        }
    }

    // Inputs 4 and 5 switch output 5, at once or after their delay.
    const std::array<bool, 2> output5Inputs{
        inputTriggered_[3] && param(kProductEnabled) != 0, inputTriggered_[4]};
    for (int i = 0; i < 2; ++i) {
        if (!output5Inputs[static_cast<size_t>(i)])
            continue;
        const int delay = param(kOutput5DelayFirst + i);
        if (delay <= 0)
            setOutput(kOutput5, true);
        else if (!output5Timers_[static_cast<size_t>(i)]->isActive())
            output5Timers_[static_cast<size_t>(i)]->start(delay * 100);
    }

    if (!busy) {
        for (int k = 0; k < kInputs; ++k) {
            const bool forced = forcedInput_ == k;
            if (!inputTriggered_[static_cast<size_t>(k)] && !forced)
                continue;
            inputTriggered_[static_cast<size_t>(k)] = false;
            forcedInput_ = -1;
            if (signals_->startsCycle(k))
                signals_->startCycle(k);
            signals_->releaseMould(k);
            if (signals_->startDelays(k, forced)) {
                endPass();
                return;
            }
        }
    }
    endPass();
}

// --- detection ----------------------------------------------------------------

void CycleController::TimerUp(int value)
{
    settle();
    delayElapsed(value, false);
}

void CycleController::delayElapsed(int k, bool mayJudgeInBackground)
{
    if (k < 0 || k >= kMaxDetections)
        return;
    double& remaining_s = remainingDelay_s_[static_cast<size_t>(k)];
    qint64& deadline_ms = delayDeadline_ms_[static_cast<size_t>(k)];
    // The delay is counted against the clock, not in ticks: a late or skipped
    // tick (the GUI thread busy with another detection's pass) never lengthens
    // it. The countdown shows what is left; before this tick it showed 0.1 s more.
    const qint64 left_ms = deadline_ms > 0 ? std::max<qint64>(0, deadline_ms - clock_.monotonic_ms()) : 0;
    const double shownBefore_s = deadline_ms > 0 ? left_ms / 1000.0 + 0.1 : remaining_s;
    // Pre-cut: forbid closing shortly before the mould detection.
    const int preCut = param(kPreCut);
    if (k == 1 && preCut >= 1 && preCut <= 99 && !pulseMode() && shownBefore_s * 10 <= preCut + 0.01) {
        setOutput(kClamp, true);
        publish();
    }
    currentDetect_ = detectionFor(k);
    if (left_ms > kDelayTolerance_ms) {
        remaining_s = left_ms / 1000.0;
        if (services_.screen)
            services_.screen->repaintCountdowns();
        // The last stretch ends at the deadline itself.
        if (left_ms < kDelayTick_ms)
            delayTimers_[static_cast<size_t>(k)]->start(static_cast<int>(left_ms));
        return;
    }
    remaining_s = 0;
    deadline_ms = 0;
    // The pictures must be taken after the detection's trigger: a camera
    // slower than the delay gets a moment to send one (the delay ticks on).
    if (framesDueFrom(currentDetect_)) {
        delayTimers_[static_cast<size_t>(k)]->start(kFrameWaitTick_ms);
        cyclePhase_ = kDelayRunning;
        return;
    }
    delayTimers_[static_cast<size_t>(k)]->stop();

    const int detect = currentDetect_;
    ++busyDepth_;
    retrainBeforeJudging();
    // The first judge of a detection in its cycle counts for the camera health;
    // re-detections and re-checks of the same moment would count it again.
    health_->beginRound();
    std::vector<int> all(static_cast<size_t>(cameraCount()));
    std::iota(all.begin(), all.end(), 0);
    // From its delay timer, the cameras are judged on the pool while the screen
    // goes on; the controller itself waits (see settle). Called from a pass or
    // an operator's action, the caller goes on with the verdict, so it waits here.
    if (mayJudgeInBackground && services_.pool && !editorOpen_ && !editorShown()) {
        round_->start(detect, all, [this, k, detect] { detectionJudged(k, detect); });
        return;
    }
    round_->judgeAll(detect, all);
    detectionJudged(k, detect);
}

bool CycleController::framesDueFrom(int detect)
{
    const qint64 trigger_ms = freshSince_ms(detect);
    if (clock_.monotonic_ms() - trigger_ms >= kRedetectFrameWait_ms)
        return false; // judged now: a camera still without one is "not judged"
    bool due = false;
    for (int c = 0; c < cameraCount(); ++c) {
        CameraStation& camera = *cameras_[static_cast<size_t>(c)];
        if (!camera.isLive() || camera.frameArrived_ms() >= trigger_ms)
            continue;
        if (camera.grabFrame())
            ++framesDelivered_[static_cast<size_t>(c)];
        due = due || camera.frameArrived_ms() < trigger_ms;
    }
    return due;
}

void CycleController::detectionJudged(int k, int detect)
{
    health_->endRound();
    // A health check that may stop the machine is part of the verdict, so the
    // mould's release never goes out before its hold; one that only warns
    // waits until the verdict is out.
    const bool healthStops = services_.health.stopMachine;
    CostWatch health;
    double health_ms = 0;
    if (healthStops) {
        health_->checkDue(detect);
        health_ms = health.lap_ms();
    }
    CheckNG();
    health.lap_ms();
    if (!healthStops)
        health_->checkDue(detect);
    costs_.health_ms = health_ms + health.lap_ms();
    for (CameraStation* camera : cameras_)
        camera->handResultsToReport(detect);
    costs_.reports_ms += health.lap_ms();
    --busyDepth_;
    cyclePhase_ = kDetectionDone;

    bool allJudgedOk = true;
    for (int c = 0; c < cameraCount(); ++c)
        allJudgedOk = allJudgedOk && round_->verdict(c).ok;
    if (displayState_ != kAlarmShown && allJudgedOk && k == 1 && !redetectRequested_
        && param(kTemplateAutoUpdate)) {
        for (CameraStation* camera : cameras_)
            camera->saveReTrainImage(detect);
        autoUpdatedDetect_ = detect; // retrained when the result display ends
    }
}

void CycleController::RunAlgorithm(int camera, int detect)
{
    settle();
    if (!beforeJudging(camera, detect))
        return;
    cameras_[static_cast<size_t>(camera)]->runDetection(detect);
    afterJudging(camera, detect);
    cameras_[static_cast<size_t>(camera)]->composePicture(detect);
}

bool CycleController::beforeJudging(int camera, int detect)
{
    if (camera < 0 || camera >= cameraCount() || detect < 0 || detect >= kMaxDetections)
        return false;
    CameraStation& station = *cameras_[static_cast<size_t>(camera)];
    CameraVerdict& verdict = round_->verdict(camera);
    const int d = parity(detect);
    pending_[static_cast<size_t>(d)] &= ~(1u << camera);
    verdict = CameraVerdict{};

    if (saveAllAsTestImages_) {
        const QString path = QStringLiteral("./originalimage/cammer%1%2/template%3.bmp")
                                 .arg(camera + 1)
                                 .arg(detect + 1)
                                 .arg(clock_.now().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz")));
        station.saveTestImage(path);
    }

    if (detectionMode_ == kResampling) {
        actions_->takeTemplateForResample(camera, detect);
        return false;
    }
    latency_->judgingStarted(detect);

    if (!detectionEnabled(detect)) {
        verdict.evidence = CameraStation::Evidence::kDetectionOff;
        return false;
    }
    station.armDetection(detect, std::max(freshSince_ms(detect), clock_.monotonic_ms() - kFreshFrame_ms));
    if (services_.recorder)
        services_.recorder->selectCamera(camera);
    return true;
}

void CycleController::afterJudging(int camera, int detect)
{
    CameraStation& station = *cameras_[static_cast<size_t>(camera)];
    CameraVerdict& verdict = round_->verdict(camera);
    verdict.evidence = station.evidence();
    verdict.ok = verdict.evidence == CameraStation::Evidence::kJudged && station.cameraOk();
    verdict.nothingTaught = verdict.ok && station.nothingTaught();
    const int d = parity(detect);
    health_->cameraJudged(camera);
    if (verdict.evidence != CameraStation::Evidence::kJudged)
        qWarning().noquote() << QStringLiteral("camera %1, detection %2: not judged (%3)")
                                    .arg(camera + 1)
                                    .arg(detect + 1)
                                    .arg(notJudgedText(verdict.evidence));
    if (!verdict.ok) {
        if (!pulseMode()) {
            if (d == 1) {
                // Any mould NG forbids closing at once, whatever pre-cut and
                // re-detections follow; only an OK mould verdict lifts it.
                keeper_->holdMould(detect);
                setOutput(kClamp, true);
                if (redetectsLeft_[1] == 0)
                    setOutput(kAlarm, true);
            } else {
                keeper_->holdProduct();
                alarms_->switchAlarmOutputs(0);
            }
        }
        if (param(kNgEjectorPulse) && d == 0)
            for (int choice : station.ngRegionOutputs(detect))
                if (std::find(ngRegionOutputs_.begin(), ngRegionOutputs_.end(), choice)
                    == ngRegionOutputs_.end())
                    ngRegionOutputs_.push_back(choice);
        if (imageState(camera, detect) == kImageFresh && redetectsLeft_[static_cast<size_t>(d)] == 0)
            station.keepNgFrame(detect);
    }
    publish();
}

void CycleController::waitForStations()
{
    for (CameraStation* camera : cameras_)
        camera->waitForWork();
}

void CycleController::settle()
{
    // What was waiting for the verdict may start the next detection: that one
    // is waited for as well.
    while (round_->active())
        finishRound();
}

void CycleController::finishRound()
{
    round_->finish();
    // What came in meanwhile, in order, until one of them starts a new round:
    // timer events, then the delays that ticked, then the pass.
    while (!deferred_.empty() && !round_->active()) {
        const std::function<void()> event = std::move(deferred_.front());
        deferred_.erase(deferred_.begin());
        event();
    }
    for (int k = 0; k < kMaxDetections && !round_->active(); ++k) {
        if (!std::exchange(delayDue_[static_cast<size_t>(k)], false))
            continue;
        if (busyDepth_ == 0 && delayTimers_[static_cast<size_t>(k)]->isActive())
            delayElapsed(k, true);
    }
    if (!round_->active() && std::exchange(passDue_, false))
        runTimer_->start(0);
}

void CycleController::CheckNG()
{
    settle();
    costs_ = GuiThreadCosts{};
    costs_.detect = currentDetect_;
    costs_.cameras = cameraCount();
    costs_.commit_ms = round_->lastCommit_ms();
    costWatch_.lap_ms();
    const bool published = combineVerdicts();
    // The machine has its answer: the pictures may be made now, on the workers.
    round_->composePictures();
    if (!published) {
        latency_->abandon();
        round_->recordDueRows();
        return;
    }
    // Result rows are written once the verdict's word is on the wire.
    latency_->verdictPublished(
        currentDetect_, verdictFirstSeq_, [this](const CycleLatency& latency) { verdictOut(latency); });
}

void CycleController::verdictOut(const CycleLatency& latency)
{
    CostWatch rows;
    if (services_.recorder)
        services_.recorder->verdictLatency(latency);
    round_->recordDueRows();
    if (services_.recorder)
        services_.recorder->verdictLatency(CycleLatency{});
    if (latency.detect == costs_.detect)
        costs_.rows_ms = rows.lap_ms();
    if (services_.observer && !ending_)
        services_.observer->verdictOut(latency, costs_);
}

bool CycleController::combineVerdicts()
{
    if (editorOpen_ || editorDue_)
        return false;
    // The verdict reaches the wire with the first word published from here on
    // (the release, or the hold, may go out before the rest of the combination).
    verdictFirstSeq_ = port_.publishedSeq() + 1;
    const int detect = currentDetect_;
    const int d = parity(detect);
    // Judgements inside an open alarm are its re-checks, reported as its clearing.
    const bool alarmOpen = displayState_ == kAlarmShown;
    bool ng = false;
    for (int c = 0; c < cameraCount(); ++c) {
        if (round_->verdict(c).passes())
            continue;
        ng = true;
        cameras_[static_cast<size_t>(c)]->restartNgDisplayTimer();
    }
    if (!ng) {
        setOutput(kOutput5, false);
        endHoldsAfterPass(d);
    }

    const bool pulse = pulseMode();
    const bool ngPulse = ng && d == 0 && param(kNgEjectorPulse);
    if (pulse) {
        // The verdict goes to the machine as pulses; the machine decides.
        setOutput(kClamp, ng);
        setOutput(kEjector, !ng);
        setOutput(kAlarm, ng);
        publish();
        if (param(kClampPulse) > 0)
            clampPulseTimer_->start(param(kClampPulse) * 100);
    }

    if (!(pulse && ng)) {
        if (ng) {
            if (!(param(kNgEjectorPulse) && d == 0) && displayState_ != kAlarmShown) {
                if (redetectsLeft_[static_cast<size_t>(d)] > 0) {
                    redetectRequested_ = true;
                    redetectDetect_ = detect;
                    // A re-detection looks at a frame taken after this verdict
                    // (not at one taken in the same millisecond, as the judged one may be).
                    armDetectionsAt(1u << detect, clock_.monotonic_ms() + 1);
                } else
                    alarms_->raiseAlarm();
            }
        } else {
            // In pulse mode the outputs were just set as the OK pulse.
            if (!pulse) {
                if (d == 0 && !param(kNoEjectorControl) && !param(kNgEjectorPulse))
                    setOutput(kEjector, false);
                if (d == 1 && !retrainRequested_)
                    setOutput(kClamp, false);
            }
            // An OK verdict ends its own detection's re-detections, not those
            // another detection still waits for.
            if (redetectDetect_ < 0 || parity(redetectDetect_) == d) {
                redetectRequested_ = false;
                redetectDetect_ = -1;
            }
            publish();
            if (displayState_ == kAlarmShown && !(param(kNgEjectorPulse) && d == 0))
                alarms_->clearAlarmAfterOk(d);
        }

        if (param(kTemperatureNoStop)
            && std::any_of(cameras_.begin(), cameras_.end(),
                [](const CameraStation* c) { return !c->temperatureOk(); })) {
            setOutput(kAlarm, true);
            publish();
            alarmOffTimer_->start(param(kAlarmDuration) * 100);
        }
    }

    // Result display.
    if ((!ng || ngPulse || pulse) && displayState_ != kAlarmShown && displayState_ != kRegionSettings) {
        displayState_ = kResultShown;
        showTimer_->start(kResultDisplay_ms);
        shownDetect_ = detect;
        if (services_.screen)
            services_.screen->repaintTiles();
    }
    if (!ng && d == 1 && param(kProductEnabled) && param(kCutEjectorWhenClamping) && !param(kNoEjectorControl)
        && !param(kNgEjectorPulse))
        setOutput(kEjector, true);

    if (ngPulse) {
        for (int choice : ngRegionOutputs_) {
            const int output = outputForChoice(choice);
            setOutput(output, true);
            if (std::find(pulsedOutputs_.begin(), pulsedOutputs_.end(), output) == pulsedOutputs_.end())
                pulsedOutputs_.push_back(output);
        }
        if (!param(kNoEjectorControl))
            setOutput(kEjector, true);
        publish();
        if (param(kEjectorPulse) > 0)
            ngPulseTimer_->start(param(kEjectorPulse) * 100);
    } else if (!ng) {
        if (d == 1 && param(kCutClampAfterMouldOk) && param(kClampPulse) > 0)
            clampPulseTimer_->start(param(kClampPulse) * 100);
        if (d == 0 && param(kCutEjectorAfterProductOk) && param(kEjectorPulse) > 0)
            ejectorPulseTimer_->start(param(kEjectorPulse) * 100);
    }

    // The interlocks' word has gone to the polling thread before the
    // pictures (made now, on the workers, while the images below are taken
    // from them), counts and reports.
    publish();
    costs_.word_ms += costWatch_.lap_ms();
    round_->composePictures();
    images_->judge(
        detect, *round_, redetectsLeft_[static_cast<size_t>(d)] == 0, ngPulse || pulse, doorDetection_);
    // The NG image of an NG pulse is due at once as well: no alarm will hold it.
    if (!ng || pulse || ngPulse)
        images_->flagDue(detect);
    costs_.counters_ms = images_->lastCounts_ms();
    costs_.pictures_ms = costWatch_.lap_ms() - costs_.counters_ms;
    publish();
    if (!alarmOpen)
        alarms_->reportCombined(detect);
    costs_.reports_ms += costWatch_.lap_ms();
    return true;
}

void CycleController::endHoldsAfterPass(int parityOfDetect)
{
    if (parityOfDetect == 0) {
        keeper_->productPassed();
        return;
    }
    if (retrainRequested_)
        return; // judged on models the editor is about to replace
    // Every camera judged (an operator's let-through is no look at the mould),
    // armed and judged while the board answered without a break: only then
    // may the board be told again that closing is allowed.
    keeper_->mouldPassed(round_->allJudgedOk(), round_->linkSteady(), round_->linkEpoch());
}

// --- start, stop, re-check ------------------------------------------------------

void CycleController::StartDetect()
{
    settle();
    startDetect(true);
}

void CycleController::startDetect(bool publishNow)
{
    // A mould NG still unresolved keeps the clamp: starting is no verdict on it.
    setRestState();
    if (param(kCutEjectorWhenClamping))
        setOutput(kEjector, true);
    if (param(kSeparateTrigger) == 1 && param(kCutEjectorAfterProductOk) && param(kEjectorPulse) > 0)
        setOutput(kEjector, true);
    if (publishNow)
        publish();
    displayState_ = kNormal;
    redetectsLeft_ = {0, 0};
    redetectRequested_ = false;
    redetectDetect_ = -1;
    if (keeper_->mouldHeld() && !pulseMode()) {
        // The held mould is looked at again: OK releases it, NG raises the alarm.
        redetectsLeft_[1] = 1;
        redetectRequested_ = true;
        redetectDetect_ = keeper_->heldMouldDetect();
    }
    ResetRun();
    remainingDelay_s_.fill(0);
    delayDeadline_ms_.fill(0);
    detectionMode_ = kDetecting;
}

void CycleController::StopDetect()
{
    settle();
    keeper_->operatorRunsMachine(); // the operator's stop allows closing (unless 128)
    // Stopping does not lift a mould NG that its re-detections have not yet
    // resolved: the clamp stays on until they judge OK or alarm and the alarm is cleared.
    setRestState();
    if (param(kStopClamping) == 1)
        setOutput(kClamp, true);
    publish();
    SetStopDetect();
}

void CycleController::SetStopDetect()
{
    settle();
    pending_[static_cast<size_t>(parity(currentDetect_))] = 0;
    for (int k = 0; k < kMaxDetections; ++k) {
        if (!delayTimers_[static_cast<size_t>(k)]->isActive())
            continue;
        delayTimers_[static_cast<size_t>(k)]->stop();
        remainingDelay_s_[static_cast<size_t>(k)] = 0;
        delayDeadline_ms_[static_cast<size_t>(k)] = 0;
    }
    detectionMode_ = kStopped;
}

void CycleController::ResetRun()
{
    settle();
    for (CameraStation* camera : cameras_)
        camera->resetResults();
}

void CycleController::shutdown()
{
    settle();
    latency_->flush();
    runTimer_->stop();
    keeper_->forbidClosingForGood();
}

void CycleController::judgeEveryCameraAgain(int detect)
{
    retrainBeforeJudging();
    // A detection switched off meanwhile is judged too: every camera comes
    // back "not judged", and that is no verdict that could release anything.
    std::vector<int> all;
    for (int c = 0; c < cameraCount(); ++c) {
        pending_[static_cast<size_t>(parity(detect))] |= 1u << c;
        all.push_back(c);
    }
    round_->judgeAll(detect, all);
    CheckNG();
    reportJudged(detect, all);
}

void CycleController::reportJudged(int detect, const std::vector<int>& judged)
{
    // The tiles' tables show what this judging found, not the figures of the
    // alarm it may just have cleared.
    for (const int c : judged)
        cameras_[static_cast<size_t>(c)]->handResultsToReport(detect);
}

void CycleController::retrainAfterEditor()
{
    for (CameraStation* camera : cameras_)
        for (int d = 0; d < detectCount_; ++d)
            if (detectionEnabled(d))
                camera->trainDetection(d);
    retrainRequested_ = false;
    // The full retrain has covered the automatically updated detection as well, so its own
    // training is dropped.
    autoUpdatedDetect_ = -1;
}

void CycleController::retrainBeforeJudging()
{
    // The editor's retrain waits for the end of the result display; a detection
    // that comes first judges on the retrained models, or its OK could not
    // release the clamp (and the machine would wait for nothing).
    if (retrainRequested_)
        retrainAfterEditor();
}
