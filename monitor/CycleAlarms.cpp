/*
 * Carries an alarm from the NG verdict that opens it to the OK that ends it, all through the
 * controller's state. combineVerdicts raises it once a detection has no re-detections left and
 * clears it on a later OK; start() brings back one that was still open. Raising or restoring stops
 * detection and sets displayState_ to kAlarmShown, and clearing has to undo both before the cycle
 * goes on. Outputs set here reach the machine only with a later publish().
 */
#include "monitor/CycleAlarms.h"

#include "app/Clock.h"
#include "monitor/CameraStation.h"
#include "monitor/CycleController.h"
#include "monitor/CycleObserver.h"
#include "monitor/CycleParameters.h"
#include "monitor/CycleRecorder.h"
#include "monitor/MonitorScreen.h"

#include <QDebug>

using namespace cycle;

CycleAlarms::CycleAlarms(CycleController& controller)
    : c_(controller)
{ }

QString CycleAlarms::notJudgedText(CameraStation::Evidence evidence) const
{
    // There is no default case, so a compiler that checks switches can point out a new reason;
    // until it has its own text, it falls through to kTextNotRun.
    switch (evidence) {
    case CameraStation::Evidence::kJudged:
        return QString();
    case CameraStation::Evidence::kNoNewPicture:
        return c_.text(kTextNoNewPicture);
    case CameraStation::Evidence::kTemplatesDoNotFit:
        return c_.text(kTextTemplatesDoNotFit);
    case CameraStation::Evidence::kDetectionOff:
        return c_.text(kTextDetectionOff);
    case CameraStation::Evidence::kNoTemperature:
        return c_.text(kTextNoTemperature);
    case CameraStation::Evidence::kNotRun:
        break;
    }
    return c_.text(kTextNotRun);
}

void CycleAlarms::switchAlarmOutputs(int parityOfDetect)
{
    if (parityOfDetect == 1) {
        c_.setOutput(kClamp, true);
        c_.setOutput(kAlarm, true);
        return;
    }
    // Product side. With kNgEjectorPulse set nothing is switched here, because combineVerdicts
    // pulses the outputs instead; with only kNoEjectorControl set, the alarm output alone goes on.
    if (!c_.param(kNoEjectorControl) && !c_.param(kNgEjectorPulse)) {
        c_.setOutput(kEjector, true);
        if (!c_.param(kPreCut) && !c_.param(kCutClampOnMouldAlarm) && !c_.param(kSeparateTrigger))
            c_.setOutput(kClamp, true);
        c_.setOutput(kAlarm, true);
    } else if (!c_.param(kNgEjectorPulse)) {
        c_.setOutput(kAlarm, true);
    }
}

void CycleAlarms::restoreAlarm(int detect)
{
    switchAlarmOutputs(c_.parity(detect));
    // Must precede SetStopDetect, which clears the pending cameras of currentDetect_'s parity.
    c_.currentDetect_ = detect;
    c_.shownDetect_ = detect;
    c_.redetectRequested_ = false; // the alarm's own re-check judges the mould again
    c_.redetectDetect_ = -1;
    c_.SetStopDetect();
    c_.displayState_ = CycleController::kAlarmShown;
    ++c_.alarmsRaised_;
    c_.alarmScreenDue_ = true; // the screen is finished when the first pass runs
    // Its re-check's result row belongs to a cycle; the one before the restart is gone.
    if (c_.services_.recorder)
        c_.services_.recorder->cycleStarted(c_.clock_.now());
    qWarning("the alarm open when the program last ended is shown again");
    c_.record(c_.text(kTextAlarmRestored));
    if (c_.services_.observer)
        c_.services_.observer->alarmRaised(detect, {}, true);
}

void CycleAlarms::alarmReCheck()
{
    if (c_.displayState_ != CycleController::kAlarmShown || c_.alarmReCheckRunning_ || !c_.services_.screen)
        return;
    // Keeps a nested call, made while the screen is still handling this request, from starting a
    // second re-check.
    c_.alarmReCheckRunning_ = true;
    c_.services_.screen->requestAlarmReCheck();
    c_.alarmReCheckRunning_ = false;
}

void CycleAlarms::reportCombined(int detect)
{
    if (!c_.services_.observer)
        return;
    std::vector<CycleObserver::CameraVerdict> verdicts;
    for (int c = 0; c < c_.cameraCount(); ++c) {
        const CameraStation& station = *c_.cameras_[static_cast<size_t>(c)];
        const CameraRound::Verdict& mine = c_.round_->verdict(c);
        CycleObserver::CameraVerdict verdict;
        verdict.camera = c;
        verdict.ok = mine.passes();
        // A camera the operator let through is reported as judged, whatever its own evidence says.
        verdict.evidence = mine.letThrough ? CameraStation::Evidence::kJudged : mine.evidence;
        verdict.temperatureOk = station.temperatureOk();
        if (!verdict.ok)
            verdict.ngRegions = station.ngRegions(detect);
        verdicts.push_back(std::move(verdict));
    }
    // Only verdicts from outside an alarm are reported, so an alarm shown now was raised by this one.
    const bool final = !(c_.redetectRequested_ && c_.redetectDetect_ == detect)
        || c_.displayState_ == CycleController::kAlarmShown;
    // Not final while this detection still has a re-detection to come: an NG on detection 1 with
    // one left sets redetectDetect_ to 1, so final is false.
    c_.services_.observer->detectionCombined(detect, verdicts, final, c_.cycleTime_tenths_);
}

void CycleAlarms::reportCleared(int detect)
{
    if (!c_.services_.observer)
        return;
    // The default holds unless a picture was marked by the operator; with several marked, the
    // highest camera number decides.
    auto how = c_.doorDetection_ ? CycleObserver::ClearedBy::Door : CycleObserver::ClearedBy::Redetect;
    for (int c = 0; c < c_.cameraCount(); ++c) {
        const int state = c_.imageState(c, detect);
        if (state == CycleController::kImageDontDetect)
            how = CycleObserver::ClearedBy::DontDetect;
        else if (state == CycleController::kImageAddedAsTemplate)
            how = CycleObserver::ClearedBy::AddAsTemplate;
    }
    c_.services_.observer->alarmCleared(detect, how);
}

void CycleAlarms::raiseAlarm()
{
    if (c_.doorDetection_)
        c_.setOutput(kClamp, true);
    if (c_.screenOff_)
        c_.switchBacklight(true);
    else
        c_.restartScreenOffTimer();
    c_.SetStopDetect();
    c_.displayState_ = CycleController::kAlarmShown;
    ++c_.alarmsRaised_;
    if (c_.services_.screen) {
        // The stations' work must be finished before the screen shows their results.
        c_.waitForStations();
        c_.services_.screen->showAlarm();
    }
    QString line;
    std::vector<int> ngCameras;
    for (int c = 0; c < c_.cameraCount(); ++c)
        if (!c_.round_->verdict(c).passes()) {
            line += c_.text(kTextCameraNumber).arg(c + 1);
            ngCameras.push_back(c);
        }
    // Removes the last camera's trailing separator, so kTextCameraNumber has to end in a single
    // character that can be dropped.
    line.chop(1);
    c_.record(line + c_.text(kTextAlarm));
    // A camera that could not judge is named with its reason, for the operator and the record.
    for (const int c : ngCameras) {
        const CameraStation::Evidence evidence = c_.round_->verdict(c).evidence;
        // An ordinary NG was judged and gets no second row.
        if (evidence != CameraStation::Evidence::kJudged)
            c_.record(c_.text(kTextCameraNotJudged).arg(c + 1).arg(notJudgedText(evidence)));
    }
    if (c_.services_.observer)
        c_.services_.observer->alarmRaised(c_.currentDetect_, ngCameras, false);
}

void CycleAlarms::clearAlarmAfterOk(int parityOfDetect)
{
    reportCleared(c_.currentDetect_);
    c_.displayState_ = CycleController::kNormal;
    if (c_.services_.screen)
        c_.services_.screen->clearAlarm();
    // For the mould, StartDetect restores the rest state, publishes and resumes detection by
    // itself.
    if (parityOfDetect == 1) {
        c_.StartDetect();
        return;
    }
    c_.setOutput(kEjector, false);
    c_.setOutput(kAlarm, false);
    c_.publish();
    c_.ResetRun();
    // The alarm left the mode at kStopped, in which a pass ends before it looks at forced inputs.
    c_.detectionMode_ = CycleController::kDetecting;
    // The next pass then treats input 1 as triggered, without waiting for a signal from the
    // machine.
    if (c_.standard() && !c_.param(kSemiauto)) {
        // Continue the cycle: the mould detection runs next.
        c_.forcedInput_ = 1;
        c_.forcedDetect_ = 1;
    }
}
