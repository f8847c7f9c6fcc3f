#include "monitor/OperatorActions.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "app/OperatorLogin.h"
#include "app/OperatorPrompt.h"
#include "monitor/CameraStation.h"
#include "monitor/CycleController.h"
#include "monitor/CycleParameters.h"
#include "monitor/MonitorScreen.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>

using namespace cycle;

OperatorActions::OperatorActions(CycleController& controller)
    : c_(controller)
{ }

OperatorActions::QuestionContext OperatorActions::questionContext() const
{
    return {c_.detectionMode_, c_.editorShown(), c_.editorOpen_, c_.keeper_->mouldHeld(),
        c_.keeper_->productHeld(), c_.alarmsRaised_};
}

bool OperatorActions::stillAsAsked(const QuestionContext& asked, const QString& action)
{
    // The verdicts that came in while the question was open are part of the
    // state it is compared with (an alarm they raise, a hold they set).
    c_.settle();
    const QuestionContext now = questionContext();
    if (now.detectionMode == asked.detectionMode && now.editorShown == asked.editorShown
        && now.editorOpen == asked.editorOpen && now.clampHeld == asked.clampHeld
        && now.productHeld == asked.productHeld && now.alarms == asked.alarms)
        return true;
    qWarning().noquote()
        << QStringLiteral("%1 not done: the machine's state changed while the question was open").arg(action);
    c_.record(c_.text(kTextStaleAnswer).arg(action));
    return false;
}

bool OperatorActions::askPasswordLogin()
{
    OperatorPrompt* prompt = c_.services_.prompt;
    if (!prompt)
        return false;
    AppState& state = c_.state_;
    QString entered;
    while (prompt->askPassword(entered)) {
        state.loginLevel
            = loginLevelForEntry(entered, state.params, c_.services_.advancedCode, c_.clock_.now());
        if (state.loginLevel > 0)
            return true;
    }
    return false;
}

bool OperatorActions::loginCheck(int ownProtection)
{
    if (ownProtection > 0 && c_.param(ownProtection) && !c_.param(kPasswordProtection))
        return askPasswordLogin();
    if (!c_.param(kPasswordProtection) || c_.state_.loginLevel > 0)
        return true;
    return askPasswordLogin();
}

void OperatorActions::startStop()
{
    c_.settle();
    if (c_.editorShown())
        return;
    if (c_.detectionMode_ == CycleController::kStopped) {
        c_.keeper_->operatorRunsMachine(); // the operator's start allows closing
        c_.startDetect(false);
        if (c_.param(kCutClampAfterMouldOk) && c_.param(kClampPulse) > 0)
            c_.setOutput(kClamp, true);
        c_.publish();
        c_.record(CycleController::tr("手动设置开始检测"));
        return;
    }
    const QString question = CycleController::tr("确定要停止检测吗？");
    const QuestionContext asked = questionContext();
    if (!loginCheck(kStopPassword))
        return;
    if (!c_.services_.prompt || !c_.services_.prompt->confirm(question))
        return;
    if (!stillAsAsked(asked, question))
        return;
    c_.StopDetect();
    c_.record(CycleController::tr("手动设置停止检测"));
}

void OperatorActions::manualTrigger(int detect)
{
    c_.settle();
    if (c_.editorShown())
        return;
    if (detect == 0 && !c_.param(kProductEnabled)) {
        if (c_.services_.prompt)
            c_.services_.prompt->warn(CycleController::tr("警告：成品检测没有启用！"));
        return;
    }
    if (detect < 0 || detect >= c_.detectCount_)
        return;
    c_.manualRequest_ = detect;
    c_.images_->clearFresh();
    for (CameraStation* camera : c_.cameras_)
        if (camera->usesSimulatedDriver())
            camera->nextSimulatedImage();
}

void OperatorActions::resample()
{
    c_.settle();
    if (c_.editorShown())
        return;
    const QuestionContext asked = questionContext();
    if (!loginCheck())
        return;
    // Every template of every camera goes: the question says so.
    const QString question = c_.text(kTextConfirmResample) + QLatin1Char('\n')
        + c_.text(kTextResampleDeletesAll).arg(c_.cameraCount());
    if (!c_.services_.prompt || !c_.services_.prompt->confirm(question))
        return;
    if (!stillAsAsked(asked, question))
        return;
    c_.displayState_ = CycleController::kNormal;
    // New templates are taken from the mould as it is now: the operator's
    // decision replaces any verdict on it.
    c_.keeper_->operatorResamples();
    c_.ResetRun();
    if (c_.detectionMode_ == CycleController::kStopped) {
        c_.startDetect(false);
        if (c_.param(kCutClampAfterMouldOk) && c_.param(kClampPulse) > 0)
            c_.setOutput(kClamp, true);
        c_.publish();
    }
    c_.detectionMode_ = CycleController::kResampling;
    for (CameraStation* camera : c_.cameras_)
        camera->deleteTemplates();
    c_.record(c_.text(kTextDeleteAllTemplates));
    for (int c = 0; c < c_.cameraCount(); ++c) {
        for (int d = 0; d < c_.detectCount_; ++d) {
            c_.needsTemplate_[static_cast<size_t>(c)][static_cast<size_t>(d)] = c_.detectionEnabled(d);
            c_.cameras_[static_cast<size_t>(c)]->clearIgnorePoints(d);
        }
    }
    c_.record(c_.text(kTextResampling));
    if (c_.services_.storeCameraSerials)
        c_.services_.storeCameraSerials();
}

void OperatorActions::takeTemplateForResample(int camera, int detect)
{
    CameraStation& station = *c_.cameras_[static_cast<size_t>(camera)];
    bool& needed = c_.needsTemplate_[static_cast<size_t>(camera)][static_cast<size_t>(detect)];
    if (needed) {
        // The old template 0 stays when the new one cannot be written; the
        // operator is told instead of finding the old one in the editor.
        if (c_.detectionEnabled(detect) && !station.saveReTrainImage(detect) && c_.services_.prompt)
            c_.services_.prompt->warnLater(c_.text(kTextTemplateNotSaved));
        needed = false;
    }
    // The operator chose to teach the mould as it is now.
    c_.round_->verdict(camera).letThrough = true;
    const bool allTaken
        = std::none_of(c_.needsTemplate_.begin(), c_.needsTemplate_.end(), [](const auto& perCamera) {
              return std::any_of(perCamera.begin(), perCamera.end(), [](bool n) { return n; });
          });
    // Once the editor is open for the new templates, later detections must
    // not reopen it over the operator's unsaved edits.
    if (allTaken && !c_.editorOpen_ && !c_.editorDue_) {
        c_.startDetect(false);
        if (!c_.pulseMode())
            c_.setOutput(kClamp, true);
        c_.publish();
        c_.detectionMode_ = CycleController::kResampling;
        // The login it may ask for waits outside the detection's pass.
        c_.editorDue_ = true;
        c_.editorDueTimer_->start(0);
    }
}

void OperatorActions::checkArea()
{
    c_.settle();
    const QuestionContext asked = questionContext();
    if (!loginCheck() || !stillAsAsked(asked, c_.text(kTextRegionSettings))) {
        c_.detectionMode_ = CycleController::kDetecting;
        return;
    }
    if (c_.services_.screen) {
        c_.waitForStations();
        c_.services_.screen->openRegionEditor();
    }
    c_.displayState_ = CycleController::kRegionSettings;
    c_.editorOpen_ = true;
}

void OperatorActions::adjustArea()
{
    c_.settle();
    if (c_.editorShown())
        return;
    const QuestionContext asked = questionContext();
    if (!loginCheck() || !stillAsAsked(asked, c_.text(kTextRegionSettings)))
        return;
    if (c_.services_.screen) {
        c_.waitForStations();
        c_.services_.screen->openRegionSettings();
    }
    c_.displayState_ = CycleController::kRegionSettings;
}

// --- the alarm editor's ways out ---------------------------------------------------

// "重新检测" on the alarm screen: the current detection on the current frames.
void OperatorActions::reCheck()
{
    c_.settle();
    const int detect = c_.currentDetect_;
    const int d = c_.parity(detect);
    c_.pending_[static_cast<size_t>(d)] = 0;
    if (d == 1 && (c_.param(kPreCut) == 0 || c_.redetectsLeft_[1] == 0))
        c_.setOutput(kClamp, true);
    c_.publish();
    c_.judgeEveryCameraAgain(detect);
}

// The region editor left after it was opened for a resample: detection goes
// on, and every enabled detection is retrained at the end of the next display.
void OperatorActions::backTrain()
{
    c_.settle();
    if (!c_.pulseMode()) {
        c_.setOutput(kClamp, false);
        if (c_.standard() && c_.param(kCutEjectorWhenClamping) && c_.param(kProductEnabled)
            && !c_.param(kNoEjectorControl) && !c_.param(kNgEjectorPulse))
            c_.setOutput(kEjector, true);
    }
    c_.publish();
    c_.detectionMode_ = CycleController::kDetecting;
    c_.cyclePhase_ = CycleController::kDetectionDone;
    c_.CheckNG();
    c_.retrainRequested_ = true;
}

void OperatorActions::editorReCheck(const std::vector<bool>& notJudged)
{
    c_.settle();
    // The editor's answer may come after the alarm it was given for has gone.
    if (c_.displayState_ != CycleController::kAlarmShown)
        return;
    c_.ResetRun();
    const int detect = c_.currentDetect_;
    const int d = c_.parity(detect);
    c_.pending_[static_cast<size_t>(d)] = 0;
    if (d == 1 && !c_.param(kCutClampOnMouldAlarm))
        c_.setOutput(kClamp, true);
    if (d == 0 && !c_.param(kNoEjectorControl) && !c_.param(kNgEjectorPulse)
        && !c_.param(kCutEjectorOnProductAlarm))
        c_.setOutput(kEjector, true);
    c_.publish();
    c_.retrainBeforeJudging();
    // A detection switched off since the alarm is judged too, and comes back
    // "not judged": only a judged OK or the operator's decision clears an alarm.
    std::vector<int> judged;
    std::vector<int> added;
    for (int c = 0; c < c_.cameraCount(); ++c) {
        if (static_cast<size_t>(c) < notJudged.size() && notJudged[static_cast<size_t>(c)]) {
            added.push_back(c); // its frame was added as a template: the operator's decision
            continue;
        }
        c_.pending_[static_cast<size_t>(d)] |= 1u << c;
        if (c_.imageState(c, detect) == CycleController::kImageNgHeld)
            c_.images_->setState(c, detect, CycleController::kImageRedetected);
        judged.push_back(c);
    }
    c_.round_->judgeAll(detect, judged);
    for (const int c : added)
        c_.round_->verdict(c).letThrough = true;
    c_.CheckNG();
    c_.reportJudged(detect, judged);
}

void OperatorActions::editorDontDetectAll()
{
    c_.settle();
    if (c_.displayState_ != CycleController::kAlarmShown)
        return;
    c_.ResetRun();
    // Named in the record: which cameras pass unjudged, and what they could not see.
    QStringList passing;
    const int detect = c_.currentDetect_;
    for (int c = 0; c < c_.cameraCount(); ++c) {
        CameraRound::Verdict& verdict = c_.round_->verdict(c);
        if (!verdict.passes()) {
            const QString why = verdict.evidence == CameraStation::Evidence::kJudged
                ? QStringLiteral("NG")
                : c_.notJudgedText(verdict.evidence);
            passing << c_.text(kTextCameraNumber).arg(c + 1).trimmed() + QStringLiteral(" (") + why
                    + QLatin1Char(')');
        }
        verdict.letThrough = true;
        if (c_.imageState(c, detect) == CycleController::kImageNgHeld)
            c_.images_->setState(c, detect, CycleController::kImageDontDetect);
    }
    qInfo().noquote() << "Don't Detect lets through:" << passing.join(QStringLiteral(", "));
    c_.record(c_.text(kTextLetThrough).arg(passing.join(QStringLiteral(", "))));
    c_.CheckNG();
}

void OperatorActions::editorReturned()
{
    c_.settle();
    if (c_.displayState_ == CycleController::kAlarmShown)
        return; // during an alarm the editor stays
    c_.displayState_ = CycleController::kNormal;
    if (!c_.editorOpen_)
        return;
    c_.editorOpen_ = false;
    backTrain();
}

void OperatorActions::holdForCameraCheck(bool held)
{
    c_.settle();
    if (held == c_.keeper_->cameraCheckHeld())
        return;
    c_.keeper_->holdForCameraCheck(held);
    if (held) {
        qWarning(
            "camera count differs from the taught one: closing and ejection forbidden until the operator "
            "answers");
        c_.setOutput(kClamp, true);
        c_.setOutput(kEjector, true);
        c_.publish();
    } else {
        qInfo("camera count question answered: the interlocks follow the verdicts again");
    }
}
