/*
 * Runs the region editor for a set of cameras: it opens on copies of the active regions, takes
 * drawing, deleting and picture browsing, and can clear an alarm by adding a template or letting a
 * mould pass. The actions share EditorState, which holds the camera, detection, picture source and
 * drawing mode. Opening the editor and changing camera or detection go through SlotChangeSource,
 * which resets the pictures shown. Region edits stay in the edit sets until SlotSaveData hands
 * them to the saver. Steps that clear an alarm note the question context first and compare it
 * after the prompts, since the alarm may have gone meanwhile.
 */
#include "teach/RegionEditorSession.h"

#include <QCoreApplication>

#include "app/AppState.h"
#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "io/ControlPort.h"
#include "monitor/CycleController.h"
#include "monitor/LiveCameraStation.h"
#include "teach/CameraRegionEditor.h"
#include "teach/EditorPanel.h"
#include "teach/EditorScreen.h"
#include "teach/EditorState.h"
#include "vision/CameraDetectionState.h"
#include "vision/DetectionEngine.h"
#include "vision/RegionParamSet.h"

#include <QRect>
#include <QtDebug>

#include <algorithm>

namespace {

// Parameters of the live block read here.
constexpr int kEnabledFirst = 119; // detection d enabled by 119 + d
constexpr int kTwoSameParameters = 127;
constexpr int kProductEnabled = 133;
constexpr int kTemplateNumber = 135;
constexpr int kDontDetectProtection = 161;
constexpr int kAddTemplateProtection = 162;
// Nonzero means that, in an alarm, a mould is let pass or a live frame added as a template only
// while the door is open.
constexpr int kDoorLiftsAlarm = 164;
constexpr int kGreyChannel = 183;
constexpr int kMachineType = 189;
constexpr int kMouldSide = 191; // 0 left, 1 right

// Text table rows.
constexpr int kTextNoRegionSelected = 65;
constexpr int kTextConfirmDeleteRegion = 66;
constexpr int kTextConfirmDeleteAllRegions = 67;
constexpr int kTextConfirmDontDetectAll = 102;
constexpr int kTextDontDetectAll = 103;
constexpr int kTextConfirmDontDetectCamera = 105; // %1 camera number
constexpr int kTextDontDetectCamera = 106; // %1 camera number
constexpr int kTextSwitchToAlarmCamera = 107;
constexpr int kTextProductNotEnabled = 118;
constexpr int kTextSameParametersStandard = 119;
constexpr int kTextOpenDoorFirst = 195;
constexpr int kTextRedetect = 61;
constexpr int kTextConfirmAddTemplate = 108;
constexpr int kTextTemplateLimitOne = 258;
constexpr int kTextRecentNg = 314; // %1 detection name, %2 shown, %3 count
constexpr int kTextSameParametersTwoColour = 371;
constexpr int kTextProduct = 263;
constexpr int kTextMould = 264;
constexpr int kTextLeftProduct = 372; // .. 375 right mould

// Bounds the camera index into notJudged_. The constructor cuts the camera list to this length, so
// the two agree.
constexpr int kCameraLimit = 8;

} // namespace

// library_ is given the address of marks_. SlotAddTemp also marks cameras there directly and
// SlotSaveData passes it to the saver, so all of them work on one set of marks.
RegionEditorSession::RegionEditorSession(const Services& services, std::vector<Camera> cameras)
    : services_(services)
    , cameras_(std::move(cameras))
    , library_({&services.app->params, services.prompt, services.record, &marks_, services.text})
{
    // Checked in debug builds only; a release build goes on with whatever pointers it was given.
    Q_ASSERT(services_.app && services_.controller && services_.port && services_.editor && services_.screen
        && services_.prompt && services_.record && services_.text);
    // Cameras after the eighth are dropped, because the unchecked writes to notJudged_ rely on the
    // index staying below the limit.
    if (cameras_.size() > static_cast<size_t>(kCameraLimit))
        cameras_.resize(kCameraLimit);
}

// --- helpers ----------------------------------------------------------------------------

int RegionEditorSession::param(int n) const
{
    return services_.app->params[n];
}

QString RegionEditorSession::text(int row) const
{
    return services_.text(row);
}

// Held between 1 and the number of detections a region set has, so 0 counts as 1 and a detection
// below the result is a valid index.
int RegionEditorSession::detectCount() const
{
    return std::clamp(services_.app->detectCount, 1, RegionParamSet::kDetections);
}

// Read from the controller on each call and not cached, so a caller sees at once when a prompt or
// a re-detection has ended the alarm.
bool RegionEditorSession::alarmShown() const
{
    return services_.controller->displayState() == CycleController::kAlarmShown;
}

bool RegionEditorSession::twoColourOrTurntable() const
{
    const int machine = param(kMachineType);
    return machine == 1 || machine == 2;
}

// An editCamera equal to cameraCount() stands for all cameras together. With 3 cameras, 0 to 2 are
// single cameras and 3 is the view of all, for which this returns false.
bool RegionEditorSession::singleCamera() const
{
    return services_.editor->editCamera >= 0 && services_.editor->editCamera < cameraCount();
}

// Call only after singleCamera() returned true: the index is not checked, and the all-cameras
// value lies one past the end.
RegionEditorSession::Camera& RegionEditorSession::editCamera()
{
    return cameras_[static_cast<size_t>(services_.editor->editCamera)];
}

// Tells whether the operator let this camera pass for the detection. An index out of range gives
// false, so that camera is judged as usual.
bool RegionEditorSession::notJudged(int camera, int detect) const
{
    if (camera < 0 || camera >= kCameraLimit || detect < 0 || detect >= RegionParamSet::kDetections)
        return false;
    return notJudged_[static_cast<size_t>(camera)][static_cast<size_t>(detect)];
}

// Called when the editor opens and closes, so a camera let pass in one alarm is judged again in
// the next editing session.
void RegionEditorSession::clearNotJudged()
{
    for (auto& perCamera : notJudged_)
        perCamera.fill(false);
}

// The index is not checked; callers pass 0 to cameraCount() - 1, so the all-cameras value must not
// reach it.
void RegionEditorSession::deselect(int camera)
{
    Camera& c = cameras_[static_cast<size_t>(camera)];
    c.regions->Deselect();
    if (c.refreshView)
        c.refreshView();
}

void RegionEditorSession::deselectAll()
{
    for (int c = 0; c < cameraCount(); ++c)
        deselect(c);
}

// The text is kept even with no panel attached, so the latest status is not lost.
void RegionEditorSession::setStatus(const QString& status)
{
    status_ = status;
    if (panel_)
        panel_->statusChanged(status_);
}

void RegionEditorSession::panelChanged()
{
    if (panel_)
        panel_->controlsChanged();
}

// On a two-colour or turntable machine detections 0 to 3 map to text rows 372 to 375, so detection
// 2 gives row 374. Otherwise even detections are the product and odd ones the mould.
QString RegionEditorSession::detectionName(int detect) const
{
    if (twoColourOrTurntable() && detect >= 0 && detect < 4)
        return text(kTextLeftProduct + detect);
    return text(detect % 2 == 0 ? kTextProduct : kTextMould);
}

QString RegionEditorSession::GetTempTIme(int c, int d, int n)
{
    return TemplateLibrary::GetTempTIme(c, d, n);
}

// --- opening and closing ------------------------------------------------------------------

int RegionEditorSession::adjustedEditDetect(int detect) const
{
    // Moves the detection to one the operator can edit, each step working on the result of the one
    // before. With parameter 127 set and the left mould side, detection 3 becomes 1 and stays
    // there.
    if (twoColourOrTurntable()) {
        if (detect > 1 && param(kTwoSameParameters))
            detect -= 2;
        if (detect > 1 && param(kMouldSide) == 0)
            detect -= 2;
        if (detect < 2 && param(kMouldSide) == 1)
            detect = 2;
        // With detection 0 disabled, an even detection moves to the odd one after it: detection 2
        // on the left side first becomes 0, then 1.
        if (detect % 2 == 0 && !param(kEnabledFirst))
            detect += 1;
        // The steps above may lead past the detections in use; 0 exists in every configuration, as
        // detectCount() is at least 1.
        if (detect < 0 || detect >= detectCount())
            detect = 0;
        return detect;
    }
    // Tested before the shared parameters: with the product disabled the result is 1 even when
    // parameter 127 is set, which would otherwise give 0.
    if (!param(kEnabledFirst))
        return 1;
    if (param(kTwoSameParameters))
        return 0;
    return detect;
}

void RegionEditorSession::OpenEditor(bool flipPage)
{
    EditorState& editor = *services_.editor;
    editor.showHide = false;
    editor.templatesPage = true;
    // Stays set until the template source is first chosen, which copies the active regions once
    // more. In an alarm the editor starts on the live picture, so that copy happens only when the
    // operator switches over.
    editor.refreshRequested = true;
    clearNotJudged();
    for (int c = 0; c < cameraCount(); ++c) {
        Camera& camera = cameras_[static_cast<size_t>(c)];
        camera.regions->CopyFromActive(camera.station->regions());
        if (camera.refreshView)
            camera.refreshView();
    }

    const bool alarm = alarmShown();
    int detect = std::clamp(services_.controller->currentDetect(), 0, RegionParamSet::kDetections - 1);
    // In an alarm the detection that raised it is kept unchanged, so the operator sees what
    // failed. Only outside an alarm is it moved to an editable one.
    if (!alarm)
        detect = adjustedEditDetect(detect);
    // Has to be set before SlotChangeSource, which picks the template to show by this detection.
    editor.editDetect = detect;
    services_.screen->showDetection(detect);

    SlotChangeSource(alarm ? EditorState::kLive : EditorState::kTemplate);
    // templatesPage was set to true above, so flipping it opens the drawing page. The panel is
    // told again because SlotChangeSource has already announced the other page.
    if (flipPage) {
        editor.templatesPage = !editor.templatesPage;
        SlotChangePage();
    }
}

// Closes without saving, and drops drawing mode, the copy request and the pass flags. SlotReturn
// is the way out that saves.
void RegionEditorSession::CloseEditor()
{
    services_.editor->imageSource = EditorState::kOutside;
    services_.editor->copyAreaRequested = false;
    services_.editor->drawMode = EditorState::kNoDrawing;
    polygonEnding_ = false;
    clearNotJudged();
    services_.screen->applyDisplayState(CycleController::kNormal);
    deselectAll();
    services_.screen->repaintViews();
    panelChanged();
}

// --- drawing --------------------------------------------------------------------------------

void RegionEditorSession::startDrawing(int mode, bool hand)
{
    EditorState& editor = *services_.editor;
    // Regions can be drawn only on one camera's template picture; in any other state the button
    // does nothing.
    if (!singleCamera() || editor.imageSource != EditorState::kTemplate)
        return;
    deselect(editor.editCamera);
    editor.drawMode = mode;
    editor.handDrawing = hand;
    // Clears a polygon begun with the polygon button, so the next press of that button starts a
    // new one instead of saving.
    polygonEnding_ = false;
    panelChanged();
}

void RegionEditorSession::SlotDrawRect()
{
    startDrawing(EditorState::kDrawRectangle, false);
}

void RegionEditorSession::SlotDrawCircle()
{
    startDrawing(EditorState::kDrawCircle, false);
}

void RegionEditorSession::SlotDrawHand()
{
    startDrawing(EditorState::kDrawPolygon, true);
}

// One button with two meanings: the first press starts a polygon and sets polygonEnding_, the
// second stores it and leaves drawing mode.
void RegionEditorSession::SlotDrawPloygn()
{
    EditorState& editor = *services_.editor;
    if (!singleCamera())
        return;
    Camera& camera = editCamera();
    // Hand drawing uses the same polygon mode, so handDrawing is tested too; only a polygon begun
    // with this button is stored here.
    if (polygonEnding_ && editor.drawMode == EditorState::kDrawPolygon && !editor.handDrawing) {
        camera.regions->SavePolygon();
        if (camera.refreshView)
            camera.refreshView();
        editor.drawMode = EditorState::kNoDrawing;
        polygonEnding_ = false;
        panelChanged();
        return;
    }
    if (editor.imageSource != EditorState::kTemplate)
        return;
    deselect(editor.editCamera);
    editor.drawMode = EditorState::kDrawPolygon;
    editor.handDrawing = false;
    polygonEnding_ = true;
    panelChanged();
}

void RegionEditorSession::SlotCopyArea()
{
    EditorState& editor = *services_.editor;
    if (!singleCamera() || editor.imageSource != EditorState::kTemplate)
        return;
    // Only raises a request and ends any drawing. Changing the source, camera or detection
    // withdraws it, because they all pass through SlotChangeSource.
    editor.copyAreaRequested = true;
    editor.drawMode = EditorState::kNoDrawing;
    polygonEnding_ = false;
    panelChanged();
}

void RegionEditorSession::SlotDeleteROI()
{
    EditorState& editor = *services_.editor;
    if (!singleCamera() || editor.imageSource != EditorState::kTemplate)
        return;
    Camera& camera = editCamera();
    const int detect = editor.editDetect;
    const int selected = camera.regions->SelectedIndex();
    ROIInterface* shape = camera.regions->SelectedShape();
    // Both the index and the shape are needed: the index removes the region and the shape gives
    // the area whose ignore points go with it.
    if (selected < 0 || !shape) {
        services_.prompt->notify(text(kTextNoRegionSelected));
        return;
    }
    if (!services_.prompt->confirm(text(kTextConfirmDeleteRegion)))
        return;
    // The rectangle is taken before Deselect and RemoveRegion, so nothing below has to read the
    // shape after its region has gone.
    const QRect area = QRect(*shape);
    camera.regions->Deselect();
    camera.regions->EditSet().RemoveRegion(detect, selected);
    camera.station->state().ClearIgnorePoints(detect, area);
    if (camera.refreshView)
        camera.refreshView();
}

// Clears one detection of one camera, the ones being edited. Other detections and cameras keep
// their regions and ignore points.
void RegionEditorSession::SlotDeleteAllROI()
{
    EditorState& editor = *services_.editor;
    if (!singleCamera() || editor.imageSource != EditorState::kTemplate)
        return;
    if (!services_.prompt->confirm(text(kTextConfirmDeleteAllRegions)))
        return;
    Camera& camera = editCamera();
    camera.regions->Deselect();
    camera.regions->EditSet().ClearDetection(editor.editDetect);
    camera.station->state().ClearIgnorePoints(editor.editDetect);
    if (camera.refreshView)
        camera.refreshView();
}

// --- templates and pictures ---------------------------------------------------------------

void RegionEditorSession::showTemplate(int shown)
{
    // Needs a single camera, which the callers check first. The view is refreshed last, so it
    // paints the template just put into the state.
    Camera& camera = editCamera();
    const int detect = services_.editor->editDetect;
    *camera.shownTemplate = shown;
    TemplateLibrary::ShowTemplate(camera.station->state(), detect, shown, param(kGreyChannel) != 0);
    setStatus(TemplateLibrary::TemplateStatus(camera.station->state(), detect, shown));
    if (camera.refreshView)
        camera.refreshView();
}

// A negative step goes back, any other goes forward. What is stepped through depends on the
// source: templates, recent failed frames or stored record pictures. The live picture has nothing
// to step through and is ignored.
void RegionEditorSession::stepPicture(int step)
{
    EditorState& editor = *services_.editor;
    if (!singleCamera())
        return;
    Camera& camera = editCamera();
    CameraDetectionState& state = camera.station->state();
    switch (editor.imageSource) {
    case EditorState::kTemplate:
        showTemplate(step < 0
                ? TemplateLibrary::PreviousTemplate(state, editor.editDetect, *camera.shownTemplate)
                : TemplateLibrary::NextTemplate(state, editor.editDetect, *camera.shownTemplate));
        break;
    case EditorState::kRecentNg:
        *camera.shownNg = TemplateLibrary::StepNgFrame(state, editor.editDetect, *camera.shownNg, step);
        if (camera.refreshView)
            camera.refreshView();
        break;
    case EditorState::kOkRecords:
    case EditorState::kNgRecords: {
        const int count = TemplateLibrary::RecordPictures(
            editor.editCamera, editor.editDetect, editor.imageSource == EditorState::kNgRecords)
                              .size();
        // The count is read again at each step, so the new index fits the pictures there now.
        // LoadPic then loads by that index and must come after it.
        editor.recordIndex = TemplateLibrary::StepRecordPicture(count, editor.recordIndex, step);
        LoadPic();
        break;
    }
    default:
        break;
    }
}

void RegionEditorSession::SlotTempLast()
{
    stepPicture(-1);
}

void RegionEditorSession::SlotTempNext()
{
    stepPicture(+1);
}

void RegionEditorSession::SlotTempList(int index)
{
    EditorState& editor = *services_.editor;
    if (!singleCamera() || index < 0)
        return;
    Camera& camera = editCamera();
    CameraDetectionState& state = camera.station->state();
    switch (editor.imageSource) {
    case EditorState::kTemplate:
        showTemplate(TemplateLibrary::JumpToTemplate(state, editor.editDetect, index, *camera.shownTemplate));
        break;
    case EditorState::kRecentNg:
        // An index past the end is ignored, not clamped: with 5 frames, 4 is shown and 5 leaves
        // the present picture.
        if (index < TemplateLibrary::NgFrameCount(state, editor.editDetect)) {
            *camera.shownNg = index;
            if (camera.refreshView)
                camera.refreshView();
        }
        break;
    case EditorState::kOkRecords:
    case EditorState::kNgRecords:
        editor.recordIndex = index; // LoadPic clamps it to the list
        LoadPic();
        break;
    default:
        break;
    }
}

// Loads the record picture that EditorState points at; callers set imageSource and recordIndex
// first. Its return text becomes the status line.
void RegionEditorSession::LoadPic()
{
    if (!singleCamera())
        return;
    setStatus(TemplateLibrary::LoadPic(*services_.editor));
    Camera& camera = editCamera();
    if (camera.refreshView)
        camera.refreshView();
}

void RegionEditorSession::SlotTempDeleteCur()
{
    EditorState& editor = *services_.editor;
    if (!singleCamera() || editor.imageSource != EditorState::kTemplate)
        return;
    Camera& camera = editCamera();
    // Works on a local copy, so unless the deletion reports Done the camera's shown template
    // number stays as it was.
    int shown = *camera.shownTemplate;
    if (library_.DeleteCurrent(camera.station->state(), editor.editDetect, shown)
        == TemplateLibrary::Outcome::Done)
        showTemplate(shown);
}

// Covers all cameras, whichever one is being edited. The shown numbers go back to 0 only when the
// deletion is done, since they would otherwise point at templates no longer there.
void RegionEditorSession::SlotTempDeleteAll()
{
    std::vector<CameraDetectionState*> states;
    for (Camera& camera : cameras_)
        states.push_back(&camera.station->state());
    if (library_.DeleteAll(states) != TemplateLibrary::Outcome::Done)
        return;
    for (Camera& camera : cameras_)
        *camera.shownTemplate = 0;
}

void RegionEditorSession::SlotAddTemp()
{
    EditorState& editor = *services_.editor;
    // With a limit of one template there is no room for an added one, so the operator is told
    // before any login is asked for.
    if (param(kTemplateNumber) <= 1) {
        services_.prompt->notify(text(kTextTemplateLimitOne));
        return;
    }
    const bool alarm = alarmShown();
    const bool live = editor.imageSource == EditorState::kLive;
    const bool recentNg = editor.imageSource == EditorState::kRecentNg;
    const bool settings = services_.controller->displayState() == CycleController::kRegionSettings;
    // A live frame can be added only in an alarm; a recent failed frame also from the region
    // settings. Any other combination is ignored without a message.
    if (!((alarm && (live || recentNg)) || (settings && recentNg)))
        return;
    const bool liveAlarm = alarm && live;
    if (liveAlarm) {
        // The frame added must be one that failed: otherwise the alarm camera
        // would be let through on another camera's template.
        if (!singleCamera() || editCamera().station->cameraOk()) {
            services_.prompt->notify(text(kTextSwitchToAlarmCamera));
            return;
        }
        if (param(kDoorLiftsAlarm) && !services_.port->doorOpened()) {
            services_.prompt->notify(text(kTextOpenDoorFirst));
            return;
        }
    }
    if (!singleCamera())
        return;
    // Taken before the login, which may keep the operator busy while the controller moves on.
    // stillAsAsked compares it before the alarm is touched.
    const CycleController::QuestionContext asked = services_.controller->questionContext();
    if (!services_.controller->loginCheck(kAddTemplateProtection))
        return;

    const int c = editor.editCamera;
    Camera& camera = editCamera();
    CameraDetectionState& state = camera.station->state();
    // A live frame belongs to the detection that raised the alarm, while a stored frame belongs to
    // the detection chosen in the editor; the two can differ.
    const int detect = liveAlarm ? services_.controller->currentDetect() : editor.editDetect;
    // Copying a cv::Mat shares its pixels, so the frame is cloned; a later picture written to the
    // same buffer cannot alter the one being added.
    const cv::Mat frame = liveAlarm
        ? state.Located().clone()
        : state.NgFrame(detect, std::clamp(*camera.shownNg, 0, CameraDetectionState::kNgRing - 1)).clone();
    if (library_.AddTemplate(state, detect, frame) != TemplateLibrary::Outcome::Done)
        return;
    // A stored frame has no alarm to clear: the camera is marked for the next SlotSaveData and
    // nothing is re-detected.
    if (!liveAlarm) {
        marks_.Mark(c);
        return;
    }
    camera.station->engine().TrainRegions(detect);
    // The template stays added; the alarm it was meant to clear may have gone.
    if (!services_.controller->stillAsAsked(asked, text(kTextConfirmAddTemplate)))
        return;
    // Must be set before SlotReCheck, which builds its list of cameras to skip from these flags.
    notJudged_[static_cast<size_t>(c)][static_cast<size_t>(detect)] = true;
    // Only an image still held as failed changes state; one that has moved on to another state is
    // left alone.
    if (services_.controller->imageState(c, detect) == CycleController::kImageNgHeld)
        services_.controller->setImageState(c, detect, CycleController::kImageAddedAsTemplate);
    SlotReCheck();
}

// --- clearing the alarm ---------------------------------------------------------------------

void RegionEditorSession::SlotNoCheckCur()
{
    // Outside an alarm there is no mould to let pass, and the verdict check it
    // runs could release the clamp of a cycle still being judged.
    if (!alarmShown())
        return;
    // Taken before the login and the confirmation, so an answer given after the alarm has changed
    // is not applied to a different one.
    const CycleController::QuestionContext asked = services_.controller->questionContext();
    if (!services_.controller->loginCheck(kDontDetectProtection))
        return;
    if (param(kDoorLiftsAlarm) && !services_.port->doorOpened()) {
        services_.prompt->notify(text(kTextOpenDoorFirst));
        return;
    }
    EditorState& editor = *services_.editor;
    const int detect = services_.controller->currentDetect();
    // The all-cameras view lets the whole mould pass in one step, without flags for single cameras
    // and without a re-check.
    if (!singleCamera()) {
        if (!services_.prompt->confirm(text(kTextConfirmDontDetectAll)))
            return;
        if (!services_.controller->stillAsAsked(asked, text(kTextConfirmDontDetectAll)))
            return;
        // Edits are saved before the controller is told to go on.
        SlotSaveData();
        editor.imageSource = EditorState::kOutside;
        services_.controller->editorDontDetectAll();
        services_.record->insertRecord(text(kTextDontDetectAll));
        panelChanged();
        return;
    }
    // Fixed before the confirmation, so the camera named in the question is also the one flagged
    // and recorded. Operators count from 1, hence c + 1 in the texts.
    const int c = editor.editCamera;
    const bool anyNg = std::any_of(
        cameras_.begin(), cameras_.end(), [](const Camera& camera) { return !camera.station->cameraOk(); });
    // While some camera has failed, only a failed one may be let pass. If camera 1 is good and
    // camera 2 failed, asking for camera 1 brings the notice to switch.
    if (anyNg && editCamera().station->cameraOk()) {
        services_.prompt->notify(text(kTextSwitchToAlarmCamera));
        return;
    }
    if (!services_.prompt->confirm(text(kTextConfirmDontDetectCamera).arg(c + 1)))
        return;
    if (!services_.controller->stillAsAsked(asked, text(kTextConfirmDontDetectCamera).arg(c + 1)))
        return;
    notJudged_[static_cast<size_t>(c)][static_cast<size_t>(detect)] = true;
    if (services_.controller->imageState(c, detect) == CycleController::kImageNgHeld)
        services_.controller->setImageState(c, detect, CycleController::kImageDontDetect);
    services_.record->insertRecord(text(kTextDontDetectCamera).arg(c + 1));
    SlotReCheck();
}

void RegionEditorSession::SlotReCheck()
{
    // Re-detecting outside an alarm would switch interlocks in the middle of
    // whatever the controller is doing; the re-check belongs to the alarm.
    if (!alarmShown())
        return;
    // Saving may open a question, so the context is taken before it and checked after; if the
    // alarm changed meanwhile, nothing is re-detected.
    const CycleController::QuestionContext asked = services_.controller->questionContext();
    SlotSaveData(); // may ask whether to save the edits
    if (!services_.controller->stillAsAsked(asked, text(kTextRedetect)))
        return;
    const int detect = services_.controller->currentDetect();
    // One entry per camera in list order; true leaves out a camera the operator let pass or whose
    // frame became a template.
    std::vector<bool> skip(cameras_.size(), false);
    for (int c = 0; c < cameraCount(); ++c)
        skip[static_cast<size_t>(c)] = notJudged(c, detect);
    services_.controller->editorReCheck(skip);

    EditorState& editor = *services_.editor;
    // Asked again because the re-check may have ended the alarm. If it has not, the editor stays
    // open.
    if (alarmShown()) {
        if (editor.imageSource == EditorState::kLive && singleCamera()) {
            const int start = editor.editCamera;
            // Looks for a failed camera from the present one onwards and wraps round: with 3
            // cameras and start 1 the order is 1, 2, 0. If the present camera still fails, the
            // view stays on it.
            for (int step = 0; step < cameraCount(); ++step) {
                const int c = (start + step) % cameraCount();
                if (!cameras_[static_cast<size_t>(c)].station->cameraOk()) {
                    if (c != start)
                        SlotChangeCamera(c);
                    break;
                }
            }
        }
        panelChanged();
        return;
    }
    editor.imageSource = EditorState::kOutside;
    panelChanged();
}

void RegionEditorSession::SlotReturn()
{
    EditorState& editor = *services_.editor;
    services_.screen->hideKeypads();
    // Shapes are deselected before the edit sets are read for saving.
    deselectAll();
    SlotSaveData();
    // Tested after saving. While the alarm lasts the editor only goes back to the live picture;
    // otherwise it closes and the controller is told.
    if (alarmShown()) {
        SlotChangeSource(EditorState::kLive);
    } else {
        editor.imageSource = EditorState::kOutside;
        editor.showHide = false;
        editor.copyAreaRequested = false;
        editor.drawMode = EditorState::kNoDrawing;
        polygonEnding_ = false;
        services_.controller->editorReturned();
        services_.screen->repaintViews();
        panelChanged();
    }
    // Comes after the save, so the temperature regions are refreshed from the sets as they stand
    // now.
    for (Camera& camera : cameras_)
        camera.station->refreshTemperatureRegions();
    services_.screen->applyDisplayState(services_.controller->displayState());
}

// --- choices ----------------------------------------------------------------------------------

void RegionEditorSession::SlotChangeSource(int source)
{
    // Entry point for each change of picture, also used to reload the present source after a new
    // camera or detection. It resets the shown template, record index and selection, so browsing
    // starts from the beginning.
    EditorState& editor = *services_.editor;
    editor.imageSource = source;
    editor.showHide = false;
    editor.copyAreaRequested = false;

    if (alarmShown()) {
        if (source == EditorState::kTemplate && !services_.controller->loginCheck()) {
            panelChanged();
            return;
        }
        // Looking at anything but the live picture in an alarm switches the alarm output off;
        // publish follows the change of the output.
        if (source != EditorState::kLive) {
            services_.port->setOutput(ControlPort::kAlarm, false);
            services_.port->publish();
        }
    }

    for (int c = 0; c < cameraCount(); ++c) {
        *cameras_[static_cast<size_t>(c)].shownTemplate = 0;
        deselect(c);
    }
    // All cameras together can be viewed only live. Any other source needs one camera, so the
    // choice falls back to the first.
    const bool allAllowed = source == EditorState::kLive && editor.editCamera == cameraCount();
    if (!singleCamera() && !allAllowed) {
        editor.editCamera = 0;
        services_.screen->showCamera(0);
    }
    templateButtons_ = false;
    editor.recordIndex = 0;

    switch (source) {
    case EditorState::kTemplate:
        polygonEnding_ = false;
        templateButtons_ = true;
        editor.drawMode = EditorState::kNoDrawing;
        // Copies the active regions only on the first visit after opening. Later visits keep the
        // edit sets, so switching to live and back does not lose unsaved edits.
        if (editor.refreshRequested) {
            for (Camera& camera : cameras_)
                camera.regions->CopyFromActive(camera.station->regions());
            editor.refreshRequested = false;
        }
        if (singleCamera())
            showTemplate(0);
        break;
    case EditorState::kLive:
        // Blinking is stopped on all cameras, not only the one being edited.
        if (alarmShown())
            for (Camera& camera : cameras_)
                camera.station->setAlarmBlink(false);
        setStatus(QCoreApplication::translate("RegionEditorSession", "实时画面"));
        break;
    case EditorState::kRecentNg:
        if (singleCamera()) {
            Camera& camera = editCamera();
            *camera.shownNg = 0;
            const int count = TemplateLibrary::NgFrameCount(camera.station->state(), editor.editDetect);
            // Fills in the detection name, the position and the total. The position is 1 because
            // shownNg has just been set to frame 0.
            setStatus(text(kTextRecentNg).arg(detectionName(editor.editDetect)).arg(1).arg(count));
        }
        break;
    case EditorState::kOkRecords:
    case EditorState::kNgRecords:
        LoadPic();
        break;
    default:
        break;
    }
    SlotChangePage();
    services_.screen->repaintViews();
}

void RegionEditorSession::SlotChangeCamera(int camera)
{
    const int count = cameraCount();
    // The value one past the last camera means all cameras, allowed only live and with more than
    // one. With 3 cameras, 5 becomes 3 on the live picture and 2 on any other source.
    if (camera >= count) {
        const bool allCameras = services_.editor->imageSource == EditorState::kLive && count > 1;
        camera = allCameras ? count : count - 1;
    }
    // Lifts a negative number to 0, including the -1 that the step above gives when there are no
    // cameras.
    camera = std::max(camera, 0);
    services_.editor->editCamera = camera;
    services_.screen->showCamera(camera);
    // Choosing the same source again loads the new camera's picture and resets what was shown.
    SlotChangeSource(services_.editor->imageSource);
}

void RegionEditorSession::SlotChangeDetect(int detect)
{
    EditorState& editor = *services_.editor;
    // The live picture always follows the detection being judged, so a choice is taken only for
    // templates, recent failed frames and records.
    if (editor.imageSource == EditorState::kOutside || editor.imageSource == EditorState::kLive
        || !singleCamera() || detect < 0 || detect >= detectCount()) {
        panelChanged(); // the combo box goes back to the edit detection
        return;
    }
    editor.copyAreaRequested = false;
    const bool standard = !twoColourOrTurntable();
    const bool product = standard ? detect == 0 : detect % 2 == 0;
    if (product && param(kProductEnabled) == 0) {
        services_.prompt->notify(text(kTextProductNotEnabled));
        detect = 1; // the combo box returns to the mould detection
    }
    // Tells once that two detections share their parameters. paramNoteShown_ is set here and not
    // cleared when the editor closes, so the note does not return at every change.
    if (param(kTwoSameParameters) && editor.imageSource == EditorState::kTemplate && !paramNoteShown_) {
        if (standard && detect == 1 && param(kEnabledFirst)) {
            services_.prompt->notify(text(kTextSameParametersStandard));
            paramNoteShown_ = true;
        } else if (!standard && detect > 1) {
            services_.prompt->notify(text(kTextSameParametersTwoColour));
            paramNoteShown_ = true;
        }
    }
    // Done while editDetect still names the old detection, to which the selected shape belongs.
    deselect(editor.editCamera);
    editor.editDetect = detect;
    SlotChangeSource(editor.imageSource);
}

// In an alarm, switches one camera between the live picture and its template. Any other source is
// left alone.
void RegionEditorSession::SlotAutoChange()
{
    EditorState& editor = *services_.editor;
    if (!alarmShown() || !singleCamera())
        return;
    if (editor.imageSource == EditorState::kLive) {
        SlotChangeSource(EditorState::kTemplate);
        return;
    }
    if (editor.imageSource != EditorState::kTemplate)
        return;
    SlotChangeSource(EditorState::kLive);
    for (Camera& camera : cameras_) {
        if (camera.station->cameraOk())
            continue;
        // Only failed cameras are treated: their display timer starts afresh as the live picture
        // returns, and they do not blink.
        camera.station->restartNgDisplayTimer();
        camera.station->setAlarmBlink(false);
    }
}

void RegionEditorSession::SlotShowHide()
{
    services_.editor->showHide = !services_.editor->showHide;
    SlotChangePage();
}

void RegionEditorSession::SlotChangeOp()
{
    services_.editor->templatesPage = !services_.editor->templatesPage;
    SlotChangePage();
}

// Only tells the panel, which can then ask visibleControls() which buttons the source and page
// call for.
void RegionEditorSession::SlotChangePage()
{
    panelChanged();
}

RegionEditorSession::Controls RegionEditorSession::visibleControls() const
{
    return VisibleControls(
        services_.editor->imageSource, services_.editor->templatesPage, alarmShown(), cameraCount());
}

// Works from its arguments alone. The controls start hidden and each source turns on its own, so a
// control not named for a source stays hidden.
RegionEditorSession::Controls RegionEditorSession::VisibleControls(
    int source, bool templatesPage, bool alarm, int cameraCount)
{
    Controls shown{};
    auto show = [&shown](std::initializer_list<Control> controls) {
        for (Control c : controls)
            shown[static_cast<size_t>(c)] = true;
    };
    const bool severalCameras = cameraCount > 1;
    switch (source) {
    case EditorState::kTemplate:
        show({kReturn, kChangeSource, kChangeDetect});
        if (templatesPage) {
            show({kEditArea, kTempLast, kTempNext, kTempDeleteCur});
            if (alarm)
                show({kAutoChange});
        } else {
            show({kChangeOp, kDrawRect, kDrawCircle, kDrawPloygn, kDrawHand, kCopyArea, kDeleteROI,
                kDeleteAllROI});
        }
        break;
    case EditorState::kLive:
        show({kChangeSource});
        // Adding a template, letting pass and re-checking act on an alarm, so without one the live
        // picture offers only the change of source and, with several cameras, of camera.
        if (alarm)
            show({kAddTemp, kNoCheckCur, kAutoChange, kReCheck});
        break;
    case EditorState::kRecentNg:
        show({kReturn, kChangeSource, kChangeDetect, kTempLast, kTempNext, kAddTemp});
        break;
    case EditorState::kOkRecords:
    case EditorState::kNgRecords:
        show({kReturn, kChangeSource, kChangeDetect, kTempLast, kTempNext});
        break;
    default:
        // With the editor closed it returns before the camera choice is set, so nothing is shown
        // even with several cameras.
        return shown;
    }
    shown[kChangeCamera] = severalCameras;
    return shown;
}

// Pairs each camera's active set with its edit set and engine and leaves the comparison and saving
// to the saver. The pairs hold pointers into the stations, so they live only for this call.
// SlotReCheck, SlotReturn and SlotNoCheckCur go on whatever the outcome.
RegionSetSaver::Outcome RegionEditorSession::SlotSaveData()
{
    std::vector<RegionSetSaver::Camera> sets;
    for (Camera& camera : cameras_)
        sets.push_back(
            {&camera.station->activeRegions(), &camera.regions->EditSet(), &camera.station->engine()});
    RegionSetSaver saver({&services_.app->params, services_.prompt, services_.record, services_.text},
        services_.regionDb, detectCount());
    return saver.SlotSaveData(sets, marks_);
}
