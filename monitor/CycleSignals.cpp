#include "monitor/CycleSignals.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "app/OperationRecord.h"
#include "io/ControlPort.h"
#include "monitor/CycleController.h"
#include "monitor/CycleObserver.h"
#include "monitor/CycleParameters.h"
#include "monitor/CycleRecorder.h"
#include "monitor/MonitorScreen.h"

#include <QDebug>

#include <algorithm>

using namespace cycle;

CycleSignals::CycleSignals(CycleController& controller)
    : c_(controller)
{ }

void CycleSignals::armReflexes()
{
    // What a cycle start would forbid, the polling thread forbids by itself the
    // moment the input has stayed on for the debounce time: a busy screen
    // cannot delay it. Nothing is armed where a cycle start forbids nothing.
    std::array<uint16_t, ControlPort::kEdgeInputCount> outputs{};
    const bool watching = (c_.detectionMode_ == CycleController::kDetecting
                              || c_.detectionMode_ == CycleController::kResampling)
        && c_.displayState_ != CycleController::kAlarmShown && !c_.pulseMode();
    for (int k = 0; k < ControlPort::kEdgeInputCount && watching; ++k) {
        if (!startsCycle(k))
            continue;
        const bool separate = c_.standard() && c_.param(kSeparateTrigger);
        uint16_t mask = 0;
        if (!c_.param(kPreCut) && !c_.param(kCutClampOnMouldAlarm) && !(separate && k == 0))
            mask |= 1u << kClamp;
        const bool productWatched = c_.turntable()
            ? c_.detectionEnabled(k == 0 ? 0 : 2)
            : c_.detectionEnabled(0) || (!c_.standard() && c_.detectionEnabled(2));
        if (productWatched && !c_.param(kNgEjectorPulse) && !c_.param(kCutEjectorOnProductAlarm)
            && !c_.param(kNoEjectorControl) && !(separate && k == 2))
            mask |= 1u << kEjector;
        outputs[static_cast<size_t>(k)] = mask;
    }
    c_.port_.armReflex(outputs);
    c_.port_.setReflexDebounce_ms(std::max(0, c_.param(kDebounce)) * 100);
}

bool CycleSignals::startsCycle(int input) const
{
    if (c_.turntable())
        return (input == 0 && c_.param(kMouldSide) != kMouldSideRight)
            || (input == 3 && c_.param(kMouldSide) != kMouldSideLeft);
    return input == 0 || (input == 2 && c_.param(kSeparateTrigger));
}

void CycleSignals::acknowledgeHandledTriggers()
{
    // Once every trigger seen is handled, the controller's own word holds what
    // the reflex forced; a trigger still being confirmed or waiting keeps it.
    const bool waiting
        = std::any_of(c_.inputTriggered_.begin(), c_.inputTriggered_.end(), [](bool t) { return t; })
        || std::any_of(
            c_.confirmTimers_.begin(), c_.confirmTimers_.end(), [](const auto& t) { return t->isActive(); });
    if (!waiting || c_.detectionMode_ == CycleController::kStopped
        || c_.displayState_ == CycleController::kAlarmShown)
        c_.port_.acknowledgeReflexes(c_.port_.reflexSeen());
}

bool CycleSignals::linkWatch()
{
    // A loss the polling thread saw and recovered from between two passes holds as well.
    if (c_.port_.linkEpoch() != c_.seenLinkEpoch_) {
        c_.seenLinkEpoch_ = c_.port_.linkEpoch();
        c_.keeper_->linkLost();
    }
    if (c_.port_.linkUp()) {
        if (c_.linkLostShown_) {
            c_.linkLostShown_ = false;
            qInfo("IO board link restored; closing stays forbidden until a mould is judged OK");
            c_.record(c_.text(kTextLinkBackRecord));
            if (c_.services_.screen)
                c_.services_.screen->hideMessage();
        }
        judgeMouldAfterLinkBack();
        return true;
    }
    // Whatever it was told before, the board gets closing allowed again only
    // for a mould judged after it answers again.
    c_.keeper_->linkLost();
    if (!c_.linkLostShown_) {
        c_.linkLostShown_ = true;
        qWarning("IO board link lost: closing forbidden");
        c_.record(c_.text(kTextLinkLostRecord));
        if (c_.services_.screen)
            c_.services_.screen->showMessage(c_.text(kTextLinkLost));
    }
    c_.endPassWhileLost();
    return false;
}

void CycleSignals::judgeMouldAfterLinkBack()
{
    // A mould that stands open waiting to close would wait for ever: it is
    // looked at again, and its OK lets the board allow closing.
    if (!c_.keeper_->linkHeld() || c_.detectionMode_ != CycleController::kDetecting || c_.editorShown()
        || c_.editorOpen_ || c_.redetectRequested_ || c_.anyDelayRunning() || c_.pending_[1] != 0
        || c_.pulseMode())
        return;
    const int detect = c_.detectionFor(1);
    if (!c_.detectionEnabled(detect))
        return;
    c_.currentDetect_ = detect;
    c_.redetectsLeft_[1] = std::max(c_.redetectsLeft_[1], 1);
    c_.redetectRequested_ = true;
    c_.redetectDetect_ = detect;
    c_.armDetectionsAt(1u << detect, c_.clock_.monotonic_ms());
}

bool CycleSignals::alarmBranch()
{
    const bool semiautoRecheck = c_.param(kSemiauto) && c_.currentDetect_ != 0 && c_.inputTriggered_[2];
    if (!(c_.inputTriggered_[1] || c_.forcedInput_ == 1 || semiautoRecheck))
        return false;
    c_.inputTriggered_[0] = false;
    c_.inputTriggered_[1] = false;
    if (semiautoRecheck)
        c_.inputTriggered_[2] = false; // one signal, one re-check (not one every pass)
    c_.forcedInput_ = -1;
    c_.images_->clearFresh();
    if (c_.turntable()) {
        // Only to a mould that is watched: the other one's detections are off.
        const bool shiftLeft = c_.port_.input(0);
        const bool shiftRight = c_.port_.input(3);
        if (shiftLeft && !shiftRight && c_.param(kMouldSide) != kMouldSideRight)
            c_.side_ = 1;
        else if (!shiftLeft && shiftRight && c_.param(kMouldSide) != kMouldSideLeft)
            c_.side_ = 0;
    }
    // Outside this pass: the re-check may ask the operator (unsaved edits), and
    // a question inside a pass would stop the main loop and its heartbeat.
    c_.alarmReCheckTimer_->start(0);
    return true;
}

void CycleSignals::redetectBranch()
{
    c_.noInputTimer_->stop();
    // The detection that asked, even if another detection's delay has ticked
    // since (a countdown moves currentDetect on).
    if (c_.redetectDetect_ >= 0)
        c_.currentDetect_ = c_.redetectDetect_;
    const int d = c_.parity(c_.currentDetect_);
    int& left = c_.redetectsLeft_[static_cast<size_t>(d)];
    if (left == 0)
        return;
    // A re-detection looks at frames taken after the verdict that asked for
    // it: a camera slower than the main loop gets a moment to send one. One
    // that sends nothing meanwhile is judged anyway, and is "not judged".
    const qint64 asked_ms = c_.freshSince_ms(c_.currentDetect_);
    if (c_.clock_.monotonic_ms() - asked_ms < kRedetectFrameWait_ms)
        for (const CameraStation* camera : c_.cameras_)
            if (camera->isLive() && camera->frameArrived_ms() < asked_ms)
                return;
    --left;
    c_.pending_[static_cast<size_t>(d)] = 0;
    if (d == 1 && (c_.param(kPreCut) == 0 || left == 0))
        c_.setOutput(kClamp, true);
    c_.publish();
    c_.judgeEveryCameraAgain(c_.currentDetect_);
}

void CycleSignals::startCycle(int input)
{
    // Rows still waiting for their word belong to the cycle that ends here.
    c_.latency_->flush();
    if (c_.services_.recorder) {
        c_.services_.recorder->statisticsDayCheck();
        c_.services_.recorder->cycleStarted(c_.clock_.now());
    }
    if (c_.services_.observer)
        c_.services_.observer->cycleStarted(c_.clock_.now());
    // The warning of a missing signal stays until the next cycle start hides it.
    if (c_.noInputShown_) {
        c_.noInputShown_ = false;
        if (c_.services_.screen)
            c_.services_.screen->hideMessage();
    } else if (c_.param(kNoInput_s) > 0) {
        c_.noInputTimer_->start(c_.param(kNoInput_s) * 1000);
    }
    c_.port_.clearDoorOpened();
    c_.takeCycleTime();
    c_.ngRegionOutputs_.clear();
    c_.pending_ = {0, 0};
    c_.redetectsLeft_ = {0, c_.pulseMode() ? 0 : std::max(0, c_.param(kRedetectTimes))};
    const unsigned allCameras = (1u << c_.cameraCount()) - 1;
    for (int d = 0; d < c_.detectCount_; ++d) {
        if (!c_.detectionEnabled(d))
            continue;
        c_.pending_[static_cast<size_t>(c_.parity(d))] |= allCameras;
        c_.images_->markFresh(d);
    }
    // Frames from before the mould opened show the last cycle.
    c_.armDetectionsAt(0xFFu, c_.passStarted_ms_);

    if (!c_.pulseMode()) {
        const bool separateByInput1 = c_.standard() && c_.param(kSeparateTrigger) && input == 0;
        const bool separateByInput3 = c_.standard() && c_.param(kSeparateTrigger) && input == 2;
        if (!c_.param(kPreCut) && !c_.param(kCutClampOnMouldAlarm) && !separateByInput1)
            c_.setOutput(kClamp, true);
        if (c_.pending_[0] != 0) {
            if (c_.param(kNgEjectorPulse) || c_.param(kCutEjectorOnProductAlarm)) {
                for (int output = 0; output < ControlPort::kOutputCount; ++output)
                    if (output != kAlarm)
                        c_.setOutput(output, false);
            } else if (!c_.param(kNoEjectorControl) && !separateByInput3) {
                c_.setOutput(kEjector, true);
            }
        }
    }
    c_.publish();
    if (c_.turntable())
        c_.side_ = input == 0 ? 1 : 0;
}

void CycleSignals::releaseMould(int input)
{
    if (c_.pending_[1] == 0)
        return;
    bool release = false;
    if (c_.standard()) {
        release = input == 2 && c_.param(kSemiauto);
    } else if (c_.turntable()) {
        release = input == 2;
    } else if (input == 2 && c_.param(kMouldSide) != kMouldSideRight) {
        c_.side_ = 1;
        release = true;
    } else if (input == 3 && c_.param(kMouldSide) != kMouldSideLeft) {
        c_.side_ = 0;
        release = true;
    }
    if (!release)
        return;
    c_.armDetectionsAt(0xAAu, c_.passStarted_ms_); // the mould detections
    c_.pending_[1] = 0;
    if (c_.detectionEnabled(c_.detectionFor(1)))
        c_.pending_[1] = (1u << c_.cameraCount()) - 1;
    if (!c_.pulseMode() && !c_.param(kPreCut))
        c_.setOutput(kClamp, true);
    c_.publish();
}

bool CycleSignals::startDelays(int input, bool forced)
{
    for (int k = 0; k < c_.delayCount(); ++k) {
        if (!c_.detectionEnabled(c_.detectionFor(k)) || c_.delayTimers_[static_cast<size_t>(k)]->isActive())
            continue;
        // A product alarm cleared on a standard machine continues with the mould
        // detection on the forced input, counting its own delay only.
        const bool forcedHere = c_.standard() && forced && c_.forcedDetect_ == k;
        if (!forcedHere && !c_.triggeredBy(k, input))
            continue;
        int delay = c_.param(kDelayFirst + k);
        c_.armDetectionsAt(c_.parity(k) == 0 ? 0x55u : 0xAAu, c_.passStarted_ms_);
        if (forcedHere) {
            c_.forcedDetect_ = -1;
        } else if (c_.standard() && c_.param(kProductEnabled) && !c_.param(kSemiauto)) {
            for (int j = 0; j < k; ++j)
                delay += c_.param(kDelayFirst + j); // each delay counts from the previous detection
        }
        if (delay > 0) {
            c_.remainingDelay_s_[static_cast<size_t>(k)] = delay / 10.0;
            c_.delayDeadline_ms_[static_cast<size_t>(k)] = c_.clock_.monotonic_ms() + delay * 100;
            c_.delayTimers_[static_cast<size_t>(k)]->start(kDelayTick_ms);
            c_.cyclePhase_ = CycleController::kDelayRunning;
        } else {
            c_.remainingDelay_s_[static_cast<size_t>(k)] = 0;
            c_.delayDeadline_ms_[static_cast<size_t>(k)] = 0;
            c_.TimerUp(k);
            if (c_.detectionMode_ == CycleController::kStopped)
                return true;
        }
    }
    return false;
}

void CycleSignals::manualTrigger()
{
    const int d = c_.manualRequest_;
    c_.manualRequest_ = c_.detectCount_;
    // The detection of the mould side being watched, not the other one's.
    if (!c_.detectionEnabled(c_.detectionFor(d)))
        return;
    c_.latency_->flush(); // rows still waiting belong to the cycle before
    if (c_.services_.recorder) {
        c_.services_.recorder->statisticsDayCheck();
        c_.services_.recorder->cycleStarted(c_.clock_.now());
    }
    if (c_.services_.observer)
        c_.services_.observer->cycleStarted(c_.clock_.now());
    c_.takeCycleTime();
    if (d == 0)
        c_.ngRegionOutputs_.clear();
    c_.redetectsLeft_ = {0, 0};
    c_.images_->markFresh(c_.detectionFor(d));
    c_.TimerUp(d);
    if (c_.displayState_ != CycleController::kAlarmShown)
        return;
    if (!c_.pulseMode()) {
        c_.setOutput(kClamp, true);
        if (d == 0 && !c_.param(kNoEjectorControl) && !c_.param(kNgEjectorPulse))
            c_.setOutput(kEjector, true);
    }
    c_.publish();
}
