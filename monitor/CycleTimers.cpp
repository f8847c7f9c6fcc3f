/*
 * Carries out what is due when one of the controller's timers fires, and handles touches and the
 * backlight. The timer handlers settle the controller first; those that switch outputs set them
 * all and then publish once. What they leave behind in the controller, such as confirmed inputs,
 * the current detection and the display state, steers later passes.
 */
#include "monitor/CycleTimers.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "io/ControlPort.h"
#include "monitor/Backlight.h"
#include "monitor/CameraStation.h"
#include "monitor/CycleController.h"
#include "monitor/CycleParameters.h"
#include "monitor/MonitorScreen.h"

using namespace cycle;

CycleTimers::CycleTimers(CycleController& controller)
    : c_(controller)
{ }

bool CycleTimers::touch()
{
    // Starting a running timer begins its time anew, so each touch postpones the logout; zero
    // means no automatic logout.
    if (c_.param(kLogout_s) > 0)
        c_.logoutTimer_->start(c_.param(kLogout_s) * 1000);
    restartScreenOffTimer();
    if (!c_.screenOff_)
        return false;
    switchBacklight(true);
    return true;
}

void CycleTimers::confirmInput(int input)
{
    c_.settle();
    // Stopped because acknowledgeHandledTriggers() counts an active confirmation as a trigger
    // still waiting.
    c_.confirmTimers_[static_cast<size_t>(input)]->stop();
    // A pulse shorter than the debounce time has gone again: nothing starts.
    c_.inputTriggered_[static_cast<size_t>(input)] = c_.port_.input(input);
}

void CycleTimers::noInput()
{
    c_.settle();
    c_.setOutput(kClamp, true);
    c_.publish();
    c_.noInputTimer_->stop();
    c_.record(c_.text(kTextNoInput));
    if (c_.services_.screen)
        c_.services_.screen->showMessage(c_.text(kTextNoInput));
    // Tells the next startCycle() that there is a message to hide.
    c_.noInputShown_ = true;
}

void CycleTimers::resultShown()
{
    c_.settle();
    c_.showTimer_->stop();
    // A delay tick may already have moved on to another detection; advancing then would skip one.
    if (c_.displayState_ != CycleController::kAlarmShown && !c_.redetectRequested_
        && c_.shownDetect_ == c_.currentDetect_) {
        // Even numbers are product detections, passed over when the product check is off. With
        // four detections, 3 wraps to 0 and then goes to 1; 1 goes to 2 and then to 3.
        c_.currentDetect_ = (c_.currentDetect_ + 1) % c_.detectCount_;
        if (c_.currentDetect_ % 2 == 0 && !c_.param(kProductEnabled))
            c_.currentDetect_ = (c_.currentDetect_ + 1) % c_.detectCount_;
    }
    if (c_.displayState_ == CycleController::kResultShown) {
        c_.displayState_ = CycleController::kNormal;
        if (c_.services_.screen)
            c_.services_.screen->repaintTiles();
    }
    c_.cyclePhase_ = CycleController::kWaiting;
    if (c_.retrainRequested_) {
        // A requested retrain goes before the training after an automatic template update, where
        // -1 means none is waiting.
        c_.retrainAfterEditor();
    } else if (c_.autoUpdatedDetect_ >= 0) {
        for (CameraStation* camera : c_.cameras_)
            camera->trainDetection(c_.autoUpdatedDetect_);
        c_.autoUpdatedDetect_ = -1;
    }
}

void CycleTimers::ngPulseEnded()
{
    c_.settle();
    c_.ngPulseTimer_->stop();
    if (!c_.param(kNoEjectorControl))
        c_.setOutput(kEjector, false);
    if (c_.param(kNgEjectorPulse))
        for (int output : c_.pulsedOutputs_)
            c_.setOutput(output, false);
    c_.pulsedOutputs_.clear();
    c_.publish();
}

void CycleTimers::clampPulseEnded()
{
    c_.settle();
    c_.clampPulseTimer_->stop();
    // In pulse mode the end of the pulse drops the outputs; otherwise it sets the clamp interlock
    // again, unless detection is stopped.
    if (c_.pulseMode()) {
        c_.setOutput(kClamp, false);
        c_.setOutput(kEjector, false);
        c_.setOutput(kAlarm, false);
    } else if (c_.detectionMode_ != CycleController::kStopped) {
        c_.setOutput(kClamp, true);
    }
    c_.publish();
}

void CycleTimers::ejectorPulseEnded()
{
    c_.settle();
    c_.ejectorPulseTimer_->stop();
    // Same pattern as the clamp pulse, but the alarm output is left as it is.
    if (c_.pulseMode()) {
        c_.setOutput(kClamp, false);
        c_.setOutput(kEjector, false);
    } else if (c_.detectionMode_ != CycleController::kStopped) {
        c_.setOutput(kEjector, true);
    }
    c_.publish();
}

void CycleTimers::alarmDurationEnded()
{
    c_.settle();
    c_.setOutput(kAlarm, false);
    c_.publish();
}

void CycleTimers::output5Due(int index)
{
    c_.settle();
    // An index out of range stops no timer, yet output 5 is still switched on.
    if (index >= 0 && index < CycleController::kMaxDetections)
        c_.output5Timers_[static_cast<size_t>(index)]->stop();
    c_.setOutput(kOutput5, true);
    c_.publish();
}

void CycleTimers::logout()
{
    c_.settle();
    c_.logoutTimer_->stop();
    c_.state_.loginLevel = 0;
}

void CycleTimers::screenOff()
{
    c_.settle();
    c_.screenOffTimer_->stop();
    if (c_.services_.backlight)
        c_.services_.backlight->setPower(false);
    c_.screenOff_ = true;
}

void CycleTimers::switchBacklight(bool on)
{
    if (c_.services_.backlight)
        c_.services_.backlight->setPower(on);
    c_.screenOff_ = !on;
    if (on)
        restartScreenOffTimer();
}

void CycleTimers::restartScreenOffTimer()
{
    // Seconds to milliseconds; zero or less starts nothing.
    if (c_.param(kScreenOff_s) > 0)
        c_.screenOffTimer_->start(c_.param(kScreenOff_s) * 1000);
}
