/*
 * Holds the working copy of a camera's detection regions and turns mouse events and button presses
 * into changes to it. Press, Move and Release run a small state machine in drawingState_ that
 * either draws a new shape or moves or resizes the selected one; finished shapes go through
 * appendShape, which gives them a function and three parameters. The tuning slots then act on the
 * region at selected_, and ShowParameters describes the controls for it without touching a widget.
 * RunPreview judges the selected region on the displayed picture. The draw mode and the current
 * detection live in the EditorState shared with the caller.
 */
#include "teach/CameraRegionEditor.h"

#include <QCoreApplication>

#include "app/OperatorPrompt.h"
#include "app/SystemParams.h"
#include "teach/EditorState.h"
#include "vision/BandModel.h"
#include "vision/CameraDetectionState.h"
#include "vision/ClustomRect.h"
#include "vision/DetectionEngine.h"
#include "vision/RePolygon.h"
#include "vision/RegionJudge.h"

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstdlib>

namespace {

// Parameters of the live block read here.
constexpr int kOutputChoiceOn = 152;
// Starting value of P1 when a region becomes a defect or ignore-area region.
constexpr int kSystemFilterSize = 149;
// Starting value of P3 for the same two functions; LimitText also passes it on.
constexpr int kSystemAlarmArea = 150;
constexpr int kAllParameters = 169; // regions use their own filter size and area
// Handed to BandModel::Prepare by the preview, next to the region's own values.
constexpr int kMinSpot = 185;

// Text table rows.
constexpr int kTextFunc = 2;
constexpr int kTextMinGray = 10;
constexpr int kTextMaxGray = 11;
constexpr int kTextHideSet = 12;
constexpr int kTextMinArea = 13;
constexpr int kTextMaxArea = 14;
constexpr int kTextReserved = 16;
constexpr int kTextLeastMatch = 20;
constexpr int kTextFilterSize = 22;
constexpr int kTextSensitivity = 23;
constexpr int kTextArea = 24;
constexpr int kTextOuterRadius = 26;
constexpr int kTextCentre = 27;
constexpr int kTextInnerRadius = 28;
constexpr int kTextBottomRight = 29;
constexpr int kTextTopLeft = 30;
constexpr int kTextVertex = 31; // %1 vertex number
constexpr int kTextAllMove = 32;
constexpr int kTextSingleDisplay = 34;
constexpr int kTextPolygonVertices = 35;
constexpr int kTextRegionLimit = 36;
constexpr int kTextCopyQuestion = 38;
constexpr int kTextMinimumScore = 362;
constexpr int kTextNumber = 522;
constexpr int kTextHighTemperature = 568;
constexpr int kTextLowTemperature = 569;
constexpr int kTextEmissivity = 571;
constexpr int kTextReflection = 574;

// The row of tuning controls: one line of buttons above three slider lines.
constexpr int kControlsHeight_px = 240;
constexpr int kControlsGap_px = 5;

// Moving: smaller mouse steps are jitter of the finger.
constexpr int kMoveThreshold_px = 3;
// Click-drawn polygons: points this close to the first one are taken as the same click.
constexpr int kPolygonPointSpacing_px = 10;

// One row per function code. The code is what a region stores; enable is an index into the live
// parameter block, and a nameRow of 0 makes FunctionName give an empty string.
struct FunctionInfo {
    int code;
    int enable; // system parameter; 0 = never offered
    int nameRow;
};

// In the order the function button cycles through them.
constexpr std::array<FunctionInfo, 11> kFunctions{{
    {kFunctionDefect, 165, 25},
    {kFunctionSpot, 166, 15},
    {kFunctionIgnoreArea, 167, 17},
    {kFunctionPosition, 168, 21},
    {kFunctionBlackArea, 195, 392},
    {kFunctionWhiteArea, 196, 393},
    {kFunctionSimilarity, 199, 398},
    {kFunctionWhiteNumber, 197, 521},
    {8, 0, 0},
    {kFunctionTemperature, 198, 570},
    {kFunctionAngleCorrection, 180, 583},
}};

// The first function of a region drawn into an empty detection, by preference.
constexpr std::array<int, 6> kNewRegionFunctions{kFunctionSpot, kFunctionBlackArea, kFunctionWhiteArea,
    kFunctionSimilarity, kFunctionWhiteNumber, kFunctionTemperature};

// Label and range of one slider. These are the plain cases; sliderFor replaces the label, and
// where needed the range and value, for parameters that pack two settings.
struct SliderInfo {
    int labelRow; // 0: not used by the function
    int minimum;
    int maximum;
};

// Labels and ranges of P1, P2, P3 per function (function 9 is handled apart).
std::array<SliderInfo, 3> sliderInfo(int function)
{
    // P2 is a lower grey limit for the white area and an upper one for the black area, hence the
    // different labels. A label row of 0 gives an empty label only; ShowParameters decides on its
    // own whether the slider is visible, so the two must be changed together.
    switch (function) {
    case kFunctionDefect:
        return {{{kTextFilterSize, 1, 10}, {kTextSensitivity, 0, 255}, {kTextArea, 0, 1000}}};
    case kFunctionSpot:
        return {{{kTextMinGray, 0, 255}, {kTextMinArea, 0, 99999}, {kTextMaxArea, 0, 99999}}};
    case kFunctionPosition:
        return {{{kTextLeastMatch, 1, 100}, {kTextReserved, 1, 32}, {kTextReserved, 1, 100}}};
    case kFunctionBlackArea:
        return {{{0, 0, 0}, {kTextMaxGray, 0, 255}, {kTextArea, 0, 50000}}};
    case kFunctionWhiteArea:
        return {{{0, 0, 0}, {kTextMinGray, 0, 255}, {kTextArea, 0, 50000}}};
    case kFunctionSimilarity:
        return {{{0, 0, 0}, {kTextMinimumScore, 0, 100}, {0, 0, 0}}};
    case kFunctionWhiteNumber:
        return {{{kTextFilterSize, 1, 100}, {kTextMinGray, 0, 255}, {kTextNumber, 0, 100}}};
    case kFunctionAngleCorrection:
        return {{{kTextLeastMatch, 1, 2}, {kTextReserved, 1, 2}, {kTextReserved, 1, 2}}};
    default: // ignore area and anything unknown
        return {{{kTextReserved, 0, 255}, {kTextReserved, 0, 255}, {kTextReserved, 0, 255}}};
    }
}

// Halves of a packed temperature parameter.
int lowSigned(int value)
{
    // The cast through int16_t brings the sign back: -40 is stored as 0xFFD8 and reads as -40,
    // where lowUnsigned would give 65496.
    return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}

int lowUnsigned(int value)
{
    return static_cast<int>(static_cast<uint32_t>(value) & 0xFFFFu);
}

int highSigned(int value)
{
    // Shifting the unsigned value brings in zeros, and the narrowing to 16 bits then restores the
    // half's own sign.
    return static_cast<int16_t>(static_cast<uint32_t>(value) >> 16);
}

int highUnsigned(int value)
{
    return static_cast<int>(static_cast<uint32_t>(value) >> 16);
}

// Replaces the low 16 bits and keeps the high ones. Masking half matters for negative values:
// withLow(0x00010050, -40) gives 0x0001FFD8, while without the mask the sign bits of -40 would
// overwrite the high half.
int withLow(int value, int half)
{
    return static_cast<int>(
        (static_cast<uint32_t>(value) & 0xFFFF0000u) | (static_cast<uint32_t>(half) & 0xFFFFu));
}

// Counterpart of withLow for the high 16 bits. The shift is done unsigned so that a negative half
// is well defined; its upper bits fall off the end.
int withHigh(int value, int half)
{
    return static_cast<int>((static_cast<uint32_t>(half) << 16) | (static_cast<uint32_t>(value) & 0xFFFFu));
}

// packHalves(80, 1) gives 0x00010050, which is 65616.
int packHalves(int low, int high)
{
    return withHigh(withLow(0, low), high);
}

// Circles count as rectangle-like because they too are set through their bounding box with
// setRect. A polygon is given by its vertices, so the box clamping used for the others must not be
// applied to it.
bool isRectangleLike(const ROIInterface& shape)
{
    return shape.ShapeKind() != ROIInterface::kPolygon;
}

// Starts from the polygon's x, so a polygon without vertices still gives a usable value.
int polygonMaxX(const RePolygon& polygon)
{
    int value = polygon.x();
    for (const QPoint& p : polygon.Vertices())
        value = std::max(value, p.x());
    return value;
}

int polygonMaxY(const RePolygon& polygon)
{
    int value = polygon.y();
    for (const QPoint& p : polygon.Vertices())
        value = std::max(value, p.y());
    return value;
}

} // namespace

// params and editor are required and are used without further checks. The text source, prompt,
// engine, state and restart hint may be absent; each is tested before use.
CameraRegionEditor::CameraRegionEditor(const Context& context)
    : context_(context)
{
    Q_ASSERT(context_.params && context_.editor);
    points_.reserve(kMaxPolygonPoints);
}

int CameraRegionEditor::param(int n) const
{
    return (*context_.params)[n];
}

QString CameraRegionEditor::text(int row) const
{
    return context_.text ? context_.text(row) : QString();
}

// The clamp makes the result a valid first index into the per-detection arrays whatever the shared
// editor state holds.
int CameraRegionEditor::EditDetect() const
{
    return std::clamp(context_.editor->editDetect, 0, RegionParamSet::kDetections - 1);
}

// selected_ is a bare index and is looked up in whichever detection is current now. Drop the
// selection before editDetect changes, or the same index refers to a region of another detection.
ROIInterface* CameraRegionEditor::SelectedShape() const
{
    return selected_ >= 0 ? edit_.Shape(EditDetect(), selected_) : nullptr;
}

// Replaces the working copy and forgets the selection, including marks that came along with the
// copied shapes.
void CameraRegionEditor::CopyFromActive(const RegionParamSet& active)
{
    edit_.CopyFrom(active);
    for (int d = 0; d < RegionParamSet::kDetections; ++d)
        for (int i = 0; i < edit_.RegionCount(d); ++i)
            edit_.Shape(d, i)->SetSelected(0);
    // Cleared before Deselect on purpose: dropSelection would otherwise look the old index up in
    // the new set and remember it as lastSelected_.
    selected_ = -1;
    lastSelected_ = -1;
    Deselect();
}

// Abandons the selection and a drawing in progress, with its points. The draw mode in the
// EditorState stays as it is, unlike in finishDrawing.
void CameraRegionEditor::Deselect()
{
    dropSelection();
    moveAllMode_ = 0;
    halfWord_ = false;
    previewValid_ = false;
    drawingState_ = kIdle;
    points_.clear();
}

// Keeps the index in lastSelected_, which the hit search in Press, SlotCopyArea and SlotNextROI
// use as their starting point. With nothing selected, the earlier lastSelected_ survives.
void CameraRegionEditor::dropSelection()
{
    if (ROIInterface* shape = SelectedShape()) {
        shape->SetSelected(0);
        lastSelected_ = selected_;
    }
    selected_ = -1;
    element_ = 0;
    moveAllMode_ = 0;
    previewValid_ = false;
}

// Selecting the current region again changes nothing, so its chosen element and parameter half are
// kept. With an index that has no shape, the old selection is already dropped and nothing is
// selected afterwards.
void CameraRegionEditor::select(int index)
{
    if (index == selected_)
        return;
    dropSelection();
    ROIInterface* shape = edit_.Shape(EditDetect(), index);
    if (!shape)
        return;
    shape->SetSelected(1);
    selected_ = index;
    element_ = 0;
    halfWord_ = false;
}

bool CameraRegionEditor::underPoint(ROIInterface& shape, const QPoint& point) const
{
    if (shape.ContainsPoint(point))
        return true;
    // Handles answer only on a selected shape; a candidate is asked as if it were.
    const int wasSelected = shape.IsSelected();
    shape.SetSelected(1);
    int handle = -1;
    const bool hit = shape.HitHandle(point, handle);
    // Put back whatever the outcome, because probing a candidate must not leave it marked as
    // selected.
    shape.SetSelected(wasSelected);
    return hit;
}

// --- mouse ---------------------------------------------------------------------------

CameraRegionEditor::MouseResult CameraRegionEditor::Press(const QPoint& point)
{
    MouseResult result;
    result.setCursor = true;
    EditorState& editor = *context_.editor;
    // The cases below are tried in a fixed order: a requested copy, drawing, the selected region,
    // then the other regions. The first that applies takes the press.
    if (!editor.editing()) {
        result.cursor = Qt::ArrowCursor;
        return result;
    }
    const int detect = EditDetect();
    if (editor.copyAreaRequested) {
        // The request is used up before the copy runs, so a declined question or a full detection
        // does not leave it waiting for the next press.
        editor.copyAreaRequested = false;
        SlotCopyArea(point);
        result.setCursor = false;
        result.showParameters = true;
        return result;
    }
    if (editor.drawMode != EditorState::kNoDrawing) {
        result.cursor = Qt::CrossCursor;
        const QPoint at = onPicture(point);
        pressPoint_ = lastPoint_ = at;
        if (editor.drawMode == EditorState::kDrawPolygon) {
            // Polygons skip kStarted. Release treats that state as a cancelled drawing, which
            // would end a click-drawn polygon after its first click.
            drawingState_ = kCreating;
            // In hand drawing each press begins the outline anew; Move then collects the points
            // until the button is released.
            if (editor.handDrawing) {
                points_.clear();
                points_.append(at);
                return result;
            }
            if (points_.isEmpty()) {
                points_.append(at);
                return result;
            }
            // Both axes must be within the spacing for a click to be dropped. With the first point
            // at (100, 100), a click at (109, 109) is ignored while (101, 110) adds a vertex.
            // Points after the first are not compared.
            const QPoint fromFirst = at - points_.first();
            if (std::abs(fromFirst.x()) < kPolygonPointSpacing_px
                && std::abs(fromFirst.y()) < kPolygonPointSpacing_px)
                return result;
            // The click is refused but the polygon stays as drawn, so it can still be saved with
            // the vertices it has.
            if (points_.size() >= kMaxClickedVertices) {
                if (context_.prompt)
                    context_.prompt->notify(text(kTextPolygonVertices));
                return result;
            }
            points_.append(at);
            return result;
        }
        // Rectangle or circle: the new shape starts at the point.
        newRect_ = QRect(at, at);
        newCircle_.setRect(at.x(), at.y(), 0, 0);
        newCircle_.Normalize();
        // Nothing is created yet: the first Move turns this into kCreating, and a Release before
        // that cancels the drawing.
        drawingState_ = kStarted;
        return result;
    }

    // Handles are tested before the body, so a press where the two overlap resizes instead of
    // moving.
    if (ROIInterface* shape = SelectedShape()) {
        int handle = -1;
        if (shape->HitHandle(point, handle)) {
            drawingState_ = kResizing;
            handle_ = handle;
            lastPoint_ = pressPoint_ = point;
            // The cursor is left alone; hover has already chosen the one for this handle.
            result.setCursor = false;
            return result;
        }
        if (shape->ContainsPoint(point)) {
            drawingState_ = kMoving;
            lastPoint_ = pressPoint_ = point;
            result.cursor = Qt::SizeAllCursor;
            return result;
        }
        // A press outside the selected region only deselects it. Picking another region takes a
        // further press.
        dropSelection();
        result.cursor = Qt::CrossCursor;
        result.showParameters = true;
        return result;
    }

    const int count = edit_.RegionCount(detect);
    // The search begins at the region selected last, so among overlapping regions that one is
    // found again first. With four regions and lastSelected_ 2 the order is 2, 3, 0, 1. The range
    // check is needed because the remembered index may exceed the current count.
    const int start = lastSelected_ >= 0 && lastSelected_ < count ? lastSelected_ : 0;
    for (int k = 0; k < count; ++k) {
        const int index = (start + k) % count;
        if (!underPoint(*edit_.Shape(detect, index), point))
            continue;
        select(index);
        drawingState_ = kMoving;
        // lastClicked_ outlives the drag: SlotNextROI uses it to find other regions lying under
        // the same point.
        lastPoint_ = pressPoint_ = lastClicked_ = point;
        result.cursor = Qt::SizeAllCursor;
        result.showParameters = true;
        return result;
    }
    result.setCursor = false;
    return result;
}

// Picks the cursor for a pointer that is neither drawing nor dragging. It changes no state;
// handles of the selected region come first, then the body of any region.
CameraRegionEditor::MouseResult CameraRegionEditor::hover(const QPoint& point) const
{
    MouseResult result;
    result.setCursor = true;
    if (ROIInterface* shape = SelectedShape()) {
        int handle = -1;
        if (shape->HitHandle(point, handle)) {
            // Polygon handle numbers are not compared with the named corners and sides below, so
            // polygons get one cursor for all their handles.
            if (shape->ShapeKind() == ROIInterface::kPolygon) {
                result.cursor = Qt::SizeFDiagCursor;
                return result;
            }
            switch (handle) {
            case ROIInterface::kTopLeft:
            case ROIInterface::kBottomRight:
                result.cursor = Qt::SizeFDiagCursor;
                break;
            case ROIInterface::kTopRight:
            case ROIInterface::kBottomLeft:
                result.cursor = Qt::SizeBDiagCursor;
                break;
            case ROIInterface::kLeft:
            case ROIInterface::kRight:
                result.cursor = Qt::SizeHorCursor;
                break;
            default:
                result.cursor = Qt::SizeVerCursor;
                break;
            }
            return result;
        }
    }
    const int detect = EditDetect();
    for (int i = 0; i < edit_.RegionCount(detect); ++i) {
        if (edit_.Shape(detect, i)->ContainsPoint(point)) {
            result.cursor = Qt::SizeAllCursor;
            return result;
        }
    }
    result.cursor = Qt::ArrowCursor;
    return result;
}

// Used for points that become part of a new shape. Moving and resizing work with the raw pointer
// position and bring the shape itself back into the picture.
QPoint CameraRegionEditor::onPicture(const QPoint& point) const
{
    return QPoint(ClampCoordinate(point.x(), context_.width), ClampCoordinate(point.y(), context_.height));
}

CameraRegionEditor::MouseResult CameraRegionEditor::Move(const QPoint& point)
{
    MouseResult result;
    EditorState& editor = *context_.editor;
    if (!editor.editing())
        return result;
    if (drawingState_ == kStarted)
        drawingState_ = kCreating;

    switch (drawingState_) {
    case kCreating: {
        if (editor.drawMode == EditorState::kDrawPolygon) {
            // Once the outline holds kMaxPolygonPoints - 1 points, further moves are ignored.
            // SavePolygon cuts to the same length, so keep the two in step.
            if (editor.handDrawing && points_.size() < kMaxPolygonPoints - 1)
                points_.append(onPicture(point));
            return result;
        }
        const QPoint end = onPicture(point);
        // Dragging up or to the left draws the same box as dragging down and right.
        newRect_ = QRect(pressPoint_, end).normalized();
        // The circle follows the same box as the rectangle at every step, so Release can take
        // either one according to the draw mode.
        newCircle_.setRect(newRect_.x(), newRect_.y(), newRect_.width(), newRect_.height());
        newCircle_.Normalize();
        return result;
    }
    case kMoving: {
        ROIInterface* shape = SelectedShape();
        // The step is measured from the last position that was acted on, not from the last event.
        // Slow movement therefore adds up: three events of 1 px give one move of 3 px.
        const QPoint step = point - lastPoint_;
        if (!shape || (std::abs(step.x()) < kMoveThreshold_px && std::abs(step.y()) < kMoveThreshold_px))
            return result;
        moveShape(*shape, step.x(), step.y());
        // Advanced even when moveShape refused a polygon at the edge, so the polygon follows as
        // soon as the pointer turns back.
        lastPoint_ = point;
        result.showParameters = true;
        return result;
    }
    case kResizing: {
        ROIInterface* shape = SelectedShape();
        if (!shape)
            return result;
        // DragHandle receives the previous and the current position, which is why lastPoint_ must
        // be updated after every resize step.
        shape->DragHandle(handle_, lastPoint_, point);
        if (isRectangleLike(*shape)) {
            QRect box(*shape);
            ClampRect(box, context_.width, context_.height, false);
            shape->setRect(box.x(), box.y(), box.width(), box.height());
        }
        shape->Normalize();
        lastPoint_ = point;
        result.showParameters = true;
        return result;
    }
    default:
        if (editor.drawMode == EditorState::kNoDrawing)
            return hover(point);
        return result;
    }
}

CameraRegionEditor::MouseResult CameraRegionEditor::Release(const QPoint& point)
{
    Q_UNUSED(point)
    MouseResult result;
    EditorState& editor = *context_.editor;
    if (!editor.editing())
        return result;
    switch (drawingState_) {
    case kStarted:
        // A press without a move: the operator changed their mind.
        editor.drawMode = EditorState::kNoDrawing;
        drawingState_ = kIdle;
        return result;
    case kCreating:
        if (editor.drawMode == EditorState::kDrawPolygon) {
            if (!editor.handDrawing)
                return result; // click-drawn polygons end from the editor panel
            // Too short a stroke is no outline: drawing ends and no region is added.
            if (points_.size() < kMinHandPoints) {
                finishDrawing();
                return result;
            }
            SavePolygon();
            result.showParameters = true;
            return result;
        }
        {
            const QRect box = editor.drawMode == EditorState::kDrawCircle ? QRect(newCircle_) : newRect_;
            // A box that is too small is dropped, but the draw mode stays on, so the operator can
            // draw again straight away.
            if (box.width() < kMinShapeSide_px || box.height() < kMinShapeSide_px) {
                drawingState_ = kIdle;
                return result;
            }
        }
        // A full detection ends the draw mode as well, since another attempt would meet the same
        // limit.
        if (edit_.RegionCount(EditDetect()) >= RegionParamSet::kMaxRegions) {
            notifyLimit();
            finishDrawing();
            return result;
        }
        SaveNewROI();
        result.showParameters = true;
        return result;
    // The region stays selected after the drag, so its controls can be used at once.
    case kMoving:
    case kResizing:
        if (ROIInterface* shape = SelectedShape())
            shape->Normalize();
        drawingState_ = kIdle;
        handle_ = -1;
        result.showParameters = true;
        return result;
    default:
        return result;
    }
}

// Ends drawing for the shared editor state too, so the next press selects instead of drawing. The
// selection is not touched.
void CameraRegionEditor::finishDrawing()
{
    drawingState_ = kIdle;
    context_.editor->drawMode = EditorState::kNoDrawing;
    points_.clear();
}

// Gives false only when a polygon was refused; rectangles and circles are moved and then clamped,
// so they may cover just part of the step.
bool CameraRegionEditor::moveShape(ROIInterface& shape, int dx, int dy) const
{
    if (!isRectangleLike(shape)) {
        auto& polygon = static_cast<RePolygon&>(shape);
        // A polygon moves by the whole step or not at all. In a picture 640 wide, a rightmost
        // vertex at 630 may move by 6, reaching 636, but a step of 7 is refused.
        if (polygon.x() + dx < 3 || polygon.y() + dy < 3 || polygonMaxX(polygon) + dx > context_.width - 4
            || polygonMaxY(polygon) + dy > context_.height - 4)
            return false;
        polygon.Translate(dx, dy, context_.width, context_.height);
        return true;
    }
    shape.Translate(dx, dy, context_.width, context_.height);
    QRect box(shape);
    ClampRect(box, context_.width, context_.height, true);
    shape.setRect(box.x(), box.y(), box.width(), box.height());
    shape.Normalize();
    return true;
}

// --- new regions ---------------------------------------------------------------------

void CameraRegionEditor::notifyLimit()
{
    if (context_.prompt)
        context_.prompt->notify(text(kTextRegionLimit));
}

// Takes ownership of the shape and makes it the selected region. Both drawing paths end here. The
// new region's index is the count taken before the append.
bool CameraRegionEditor::appendShape(std::unique_ptr<ROIInterface> shape)
{
    const int detect = EditDetect();
    const int count = edit_.RegionCount(detect);
    if (count >= RegionParamSet::kMaxRegions) {
        notifyLimit();
        finishDrawing();
        return false;
    }
    shape->Normalize();
    int p1 = 0;
    int p2 = 0;
    int p3 = 0;
    int function = kFunctionDefect;
    if (count > 0) {
        // A new region starts as the last one is tuned.
        const size_t d = static_cast<size_t>(detect);
        // This is the last region in the list, not the one selected last.
        const size_t last = static_cast<size_t>(count - 1);
        p1 = edit_.p1[d][last];
        p2 = edit_.p2[d][last];
        p3 = edit_.p3[d][last];
        function = edit_.function[d][last];
    } else {
        // If none of the preferred functions is offered, the region stays a defect region.
        for (int candidate : kNewRegionFunctions) {
            if (FunctionOffered(candidate)) {
                function = candidate;
                break;
            }
        }
        FunctionDefaults(function, p1, p2, p3);
        // A newly drawn region of this function starts with 5, 128 and 1 instead of the 1, 128 and
        // 100 that SlotChangeFunc gets from FunctionDefaults.
        if (function == kFunctionWhiteNumber) {
            p1 = 5;
            p2 = 128;
            p3 = 1;
        }
    }
    dropSelection();
    if (!edit_.AppendRegion(detect, std::move(shape), p1, p2, p3, function))
        return false;
    // outputChoice has no detection index because it belongs to detection 0 alone. A drawn region
    // starts at choice 0, whereas a copied one takes its source's choice.
    if (detect == 0)
        edit_.outputChoice[static_cast<size_t>(count)] = 0;
    select(count);
    finishDrawing();
    return true;
}

// Builds a separate object from the scratch shape, because the region set takes ownership while
// newRect_ and newCircle_ are reused for the next drawing. It reads the draw mode, so it must run
// before finishDrawing clears that.
bool CameraRegionEditor::SaveNewROI()
{
    std::unique_ptr<ROIInterface> shape;
    if (context_.editor->drawMode == EditorState::kDrawCircle) {
        auto circle = std::make_unique<Circle>();
        circle->setRect(newCircle_.x(), newCircle_.y(), newCircle_.width(), newCircle_.height());
        shape = std::move(circle);
    } else {
        auto rect = std::make_unique<ClustomRect>();
        rect->setRect(newRect_.x(), newRect_.y(), newRect_.width(), newRect_.height());
        shape = std::move(rect);
    }
    return appendShape(std::move(shape));
}

// Release calls this for hand-drawn outlines. Fewer than three points enclose no area, so drawing
// then ends without a region.
bool CameraRegionEditor::SavePolygon()
{
    if (points_.size() < 3) {
        finishDrawing();
        return false;
    }
    auto polygon = std::make_unique<RePolygon>();
    // mid() makes a copy, so clearing points_ in finishDrawing does not affect the new polygon.
    polygon->SetVertices(points_.mid(0, kMaxPolygonPoints - 1));
    return appendShape(std::move(polygon));
}

// Adds a copy of a region centred on the point, with the source's parameters and function. Without
// a prompt it copies without asking.
bool CameraRegionEditor::SlotCopyArea(const QPoint& point)
{
    const int detect = EditDetect();
    const int count = edit_.RegionCount(detect);
    if (count == 0)
        return false;
    if (context_.prompt && !context_.prompt->confirm(text(kTextCopyQuestion)))
        return false;
    if (count >= RegionParamSet::kMaxRegions) {
        notifyLimit();
        return false;
    }
    // The source is the selected region, else the one selected last if that index still exists,
    // else the last in the list. It must be settled before dropSelection below resets selected_.
    const int source = selected_ >= 0
        ? selected_
        : (lastSelected_ >= 0 && lastSelected_ < count ? lastSelected_ : count - 1);
    std::unique_ptr<ROIInterface> copy = CloneShape(*edit_.Shape(detect, source));
    const QPoint centre = copy->center();
    // Moves the copy by the distance from its own centre to the point: a centre of (50, 40) and a
    // point of (200, 100) give a shift of (150, 60). Near an edge the clamping that follows can
    // pull a rectangle or circle off that centre.
    copy->Translate(point.x() - centre.x(), point.y() - centre.y(), context_.width, context_.height);
    if (isRectangleLike(*copy)) {
        QRect box(*copy);
        ClampRect(box, context_.width, context_.height, true);
        copy->setRect(box.x(), box.y(), box.width(), box.height());
    }
    copy->Normalize();
    const size_t d = static_cast<size_t>(detect);
    const size_t s = static_cast<size_t>(source);
    dropSelection();
    if (!edit_.AppendRegion(
            detect, std::move(copy), edit_.p1[d][s], edit_.p2[d][s], edit_.p3[d][s], edit_.function[d][s]))
        return false;
    if (detect == 0)
        edit_.outputChoice[static_cast<size_t>(count)] = edit_.outputChoice[s];
    select(count);
    return true;
}

// --- tuning ----------------------------------------------------------------------------

void CameraRegionEditor::SetParameter(int which, int value)
{
    if (selected_ < 0 || which < kP1 || which > kP3)
        return;
    const size_t d = static_cast<size_t>(EditDetect());
    const size_t i = static_cast<size_t>(selected_);
    // which is checked above to be one of the three parameters, so the last branch can only mean
    // P3.
    RegionParamSet::RegionValues& values = which == kP1 ? edit_.p1 : which == kP2 ? edit_.p2 : edit_.p3;
    int& target = values[d][i];
    // Some parameters hold two settings, and halfWord_ says which of them the slider is editing.
    // The write must keep the other one, and the split must match the one sliderFor uses for
    // display.
    const int function = edit_.function[d][i];
    if (function == kFunctionSpot && which == kP1) {
        // Spot P1 holds Min Gray in bits 0 to 7 and Max Gray in bits 8 to 15. From 12800 (0 and
        // 50), setting the minimum to 20 gives 12820. The mask keeps a larger value from spilling
        // into the other grey.
        const int grey = value & 0xFF;
        target = halfWord_ ? (target & ~0xFF00) | (grey << 8) : (target & ~0xFF) | grey;
    } else if (function == kFunctionTemperature) {
        target = halfWord_ ? withHigh(target, value) : withLow(target, value);
    } else if (function == kFunctionDefect && which == kP2) {
        // The sensitivity and the structure check share P2; each slider sets its own.
        if (halfWord_)
            target = value ? target | kDefectStructureBit : DefectSensitivity(target);
        else
            target = (target & kDefectStructureBit) | DefectSensitivity(value);
        if (context_.restartHint)
            context_.restartHint();
    } else {
        target = value;
        if (context_.restartHint)
            context_.restartHint();
    }
    // A preview computed with the old value no longer fits, so it is marked invalid when no new
    // one could be made, which includes functions that have no preview.
    if (!RunPreview())
        previewValid_ = false;
}

// Ignored outside detection 0, without a selection, or for a choice out of range.
void CameraRegionEditor::SlotOutN(int value)
{
    if (EditDetect() != 0 || selected_ < 0 || value < 0 || value >= RegionParamSet::kOutputChoices)
        return;
    edit_.outputChoice[static_cast<size_t>(selected_)] = value;
}

bool CameraRegionEditor::FunctionOffered(int function) const
{
    for (const FunctionInfo& info : kFunctions) {
        if (info.code != function)
            continue;
        // An enable of 0 is tested first, so it is never used as a parameter number.
        if (info.enable == 0 || param(info.enable) == 0)
            return false;
        // Temperature needs its own switch and also a thermal camera or its simulation.
        return function != kFunctionTemperature || context_.thermalOrSimulated;
    }
    return false;
}

// Writes only the parameters the function has a default for; the others keep what the caller
// passed in. Similarity, for example, sets P2 alone, so after a function change P1 and P3 still
// hold the former function's values.
void CameraRegionEditor::FunctionDefaults(int function, int& p1, int& p2, int& p3) const
{
    switch (function) {
    case kFunctionDefect:
        // A new defect region checks the cavity's structure as well as its grey.
        p1 = param(kSystemFilterSize);
        p2 = 25 | kDefectStructureBit;
        p3 = param(kSystemAlarmArea);
        break;
    case kFunctionIgnoreArea:
        p1 = param(kSystemFilterSize);
        p2 = 25;
        p3 = param(kSystemAlarmArea);
        break;
    case kFunctionSpot:
        p1 = 50 << 8; // Min Gray 0, Max Gray 50
        p2 = 80;
        p3 = 500;
        break;
    case kFunctionPosition:
        p1 = p2 = p3 = 10;
        break;
    case kFunctionBlackArea:
        p2 = 50;
        p3 = 100;
        break;
    case kFunctionWhiteArea:
        p2 = 200;
        p3 = 100;
        break;
    case kFunctionSimilarity:
        p2 = 80;
        break;
    case kFunctionWhiteNumber:
        p1 = 1;
        p2 = 128;
        p3 = 100;
        break;
    case kFunctionTemperature:
        // Each parameter carries two settings, low half first: emissivity 90 with compensation 0,
        // low temperature 80 with type 1, high temperature 120 with reflection 20. The last one is
        // stored as 20 * 65536 + 120 = 1310840.
        p1 = packHalves(90, 0);
        p2 = packHalves(80, 1);
        p3 = packHalves(120, 20);
        break;
    case kFunctionAngleCorrection:
        p1 = p2 = p3 = 1;
        break;
    default:
        break;
    }
}

QString CameraRegionEditor::FunctionName(int function) const
{
    for (const FunctionInfo& info : kFunctions)
        if (info.code == function && info.nameRow > 0)
            return text(info.nameRow);
    return QString();
}

bool CameraRegionEditor::SlotChangeFunc()
{
    if (selected_ < 0)
        return false;
    const size_t d = static_cast<size_t>(EditDetect());
    const size_t i = static_cast<size_t>(selected_);
    const int current = edit_.function[d][i];
    const int functionCount = static_cast<int>(kFunctions.size());
    for (int step = 1; step <= functionCount; ++step) {
        // Steps through function codes, not table positions, so the codes must run from 0 to the
        // table size less one. From 7 it tries 8, which is never offered, then 9, 10 and 0. The
        // final step reaches the current function again; if that is the only one offered, its
        // defaults are put back.
        const int candidate = (current + step) % functionCount;
        if (!FunctionOffered(candidate))
            continue;
        // Loaded with the present values because FunctionDefaults may leave some of them unset.
        int p1 = edit_.p1[d][i];
        int p2 = edit_.p2[d][i];
        int p3 = edit_.p3[d][i];
        FunctionDefaults(candidate, p1, p2, p3);
        edit_.p1[d][i] = p1;
        edit_.p2[d][i] = p2;
        edit_.p3[d][i] = p3;
        edit_.function[d][i] = candidate;
        // The new function may pack its parameters differently, so the sliders go back to the
        // first half.
        halfWord_ = false;
        previewValid_ = false;
        return true;
    }
    // Every function switched off: the region keeps the one it has.
    return false;
}

// Switches both what sliderFor shows and what SetParameter writes. It matters for temperature, for
// P1 of a spot and for P2 of a defect region; other parameters ignore it.
void CameraRegionEditor::SlotChangeParaShow()
{
    halfWord_ = !halfWord_;
}

void CameraRegionEditor::SlotChangeObject()
{
    const ROIInterface* shape = SelectedShape();
    if (!shape)
        return;
    const int count = shape->ElementCount();
    // Wraps round to the first element; a shape without elements stays at 0, which also avoids a
    // modulo by zero.
    element_ = count > 0 ? (element_ + 1) % count : 0;
}

void CameraRegionEditor::SlotSize(int direction)
{
    ROIInterface* shape = SelectedShape();
    if (!shape)
        return;
    shape->Nudge(element_, direction, context_.width, context_.height);
    shape->Normalize();
}

// Steps through regions stacked under the last click that selected one. With three regions and
// region 0 selected it tries 1 and 2, then meets 0 again and gives up.
bool CameraRegionEditor::SlotNextROI()
{
    const int detect = EditDetect();
    const int count = edit_.RegionCount(detect);
    const int from = selected_ >= 0 ? selected_ : lastSelected_;
    for (int step = 1; step <= count; ++step) {
        // Without any earlier selection, from is -1 and the first index tried is 0. The modulo
        // also brings a remembered index beyond the present count back into range.
        const int index = ((from < 0 ? -1 : from) + step) % count;
        if (index == selected_)
            return false;
        if (underPoint(*edit_.Shape(detect, index), lastClicked_)) {
            select(index);
            return true;
        }
    }
    return false;
}

void CameraRegionEditor::SlotMove(int dx, int dy)
{
    const int detect = EditDetect();
    // In mode 2 every region of the detection moves. Each meets the edge on its own, so a polygon
    // that cannot go stays where it is while others still move.
    if (moveAllMode_ == 2) {
        for (int i = 0; i < edit_.RegionCount(detect); ++i)
            moveShape(*edit_.Shape(detect, i), dx, dy);
        return;
    }
    if (ROIInterface* shape = SelectedShape())
        moveShape(*shape, dx, dy);
}

void CameraRegionEditor::SlotMoveAll()
{
    if (selected_ < 0)
        return;
    // Cycles from 0, controls shown, to 1, controls hidden, to 2, controls hidden and all regions
    // moving. Dropping the selection returns it to 0.
    moveAllMode_ = (moveAllMode_ + 1) % 3;
}

// --- what the controls show -------------------------------------------------------------

void CameraRegionEditor::sliderFor(int function, int which, TuningControls::SliderView& slider) const
{
    // Needs a valid selection, which ShowParameters has checked before calling.
    const size_t d = static_cast<size_t>(EditDetect());
    const size_t i = static_cast<size_t>(selected_);
    const int p1 = edit_.p1[d][i];
    const int p2 = edit_.p2[d][i];
    const int p3 = edit_.p3[d][i];
    if (function == kFunctionTemperature) {
        struct Packed {
            QString label;
            int minimum;
            int maximum;
            int value;
        };
        // The low halves, shown while halfWord_ is false; the high halves follow. Settings whose
        // range goes below zero must be read signed, or -40 would appear as 65496.
        const Packed off[3] = {{text(kTextEmissivity), 0, 100, lowUnsigned(p1)},
            {text(kTextLowTemperature), -40, 600, lowSigned(p2)},
            {text(kTextHighTemperature), -40, 600, lowSigned(p3)}};
        const Packed on[3]
            = {{QCoreApplication::translate("CameraRegionEditor", "温度补偿"), -100, 100, highSigned(p1)},
                {QCoreApplication::translate("CameraRegionEditor", "温度类型"), 1, 3, highUnsigned(p2)},
                {text(kTextReflection), -100, 100, highSigned(p3)}};
        const Packed& chosen = halfWord_ ? on[which] : off[which];
        slider.label = chosen.label;
        slider.minimum = chosen.minimum;
        slider.maximum = chosen.maximum;
        slider.value = chosen.value;
        return;
    }
    const SliderInfo info = sliderInfo(function)[static_cast<size_t>(which)];
    slider.minimum = info.minimum;
    slider.maximum = info.maximum;
    slider.label = info.labelRow > 0 ? text(info.labelRow) : QString();
    // The structure bit is taken out of a defect's P2, so the slider shows the bare sensitivity.
    const int values[3] = {p1, function == kFunctionDefect ? DefectSensitivity(p2) : p2, p3};
    slider.value = values[which];
    if (function == kFunctionDefect && which == kP2 && halfWord_) {
        slider.label = QCoreApplication::translate("CameraRegionEditor", "结构检查");
        slider.minimum = 0;
        slider.maximum = 1;
        slider.value = DefectChecksStructure(p2) ? 1 : 0;
    }
    // Both greys share the 0 to 255 range already set. A P1 of 12800 shows 0 as Min Gray and 50 as
    // Max Gray.
    if (function == kFunctionSpot && which == kP1) {
        slider.label = text(halfWord_ ? kTextMaxGray : kTextMinGray);
        slider.value = halfWord_ ? (p1 >> 8) & 0xFF : p1 & 0xFF;
    }
}

TuningControls CameraRegionEditor::ShowParameters(const PictureViewMapping& view) const
{
    TuningControls controls;
    const ROIInterface* shape = SelectedShape();
    if (!shape)
        return controls; // everything hidden; the caller's move-all mode is reset by Deselect
    const int detect = EditDetect();
    const size_t d = static_cast<size_t>(detect);
    const size_t i = static_cast<size_t>(selected_);
    const int function = edit_.function[d][i];

    controls.moveButtonsVisible = true;
    // The caption announces what the next press of the button brings, not the mode in force.
    controls.moveAllText = text(moveAllMode_ == 1 ? kTextAllMove
            : moveAllMode_ == 2                   ? kTextSingleDisplay
                                                  : kTextHideSet);
    controls.functionName = FunctionName(function);
    const int element = element_;
    if (shape->ShapeKind() == ROIInterface::kCircle)
        controls.elementName = text(element == 0 ? kTextInnerRadius
                : element == 1                   ? kTextOuterRadius
                                                 : kTextCentre);
    else if (shape->ShapeKind() == ROIInterface::kPolygon)
        controls.elementName = text(kTextVertex).arg(element + 1);
    else
        controls.elementName = text(element == 0 ? kTextTopLeft : kTextBottomRight);
    // A radius has no direction, so its four buttons change it by amounts; the centre, corners and
    // vertices are moved along X or Y.
    if (shape->ShapeKind() == ROIInterface::kCircle && element < 2)
        controls.stepTexts
            = {QStringLiteral("+10"), QStringLiteral("+1"), QStringLiteral("-1"), QStringLiteral("-10")};
    else
        controls.stepTexts = {
            QStringLiteral("Y -1"), QStringLiteral("X -1"), QStringLiteral("Y +1"), QStringLiteral("X +1")};

    // When regions do not use their own filter size and area, P2 is the one slider left visible.
    const bool all = param(kAllParameters) != 0;
    for (int which = kP1; which <= kP3; ++which)
        sliderFor(function, which, controls.sliders[static_cast<size_t>(which)]);
    const bool noP1
        = function == kFunctionBlackArea || function == kFunctionWhiteArea || function == kFunctionSimilarity;
    controls.sliders[0].visible = all && !noP1;
    controls.sliders[1].visible = true;
    controls.sliders[2].visible = all && function != kFunctionSimilarity;
    controls.paramSwitchVisible
        = function == kFunctionSpot || function == kFunctionTemperature || function == kFunctionDefect;
    controls.outputVisible = detect == 0 && param(kOutputChoiceOn) != 0;
    controls.outputChoice = edit_.outputChoice[i];

    // The row goes below the region, or above it when the screen ends first.
    const QPoint topLeft = view.toView(QPointF(shape->topLeft())).toPoint();
    // Built from x + width and y + height because QRect::bottomRight() lies one pixel short of
    // that edge.
    const QPoint bottomRight
        = view.toView(QPointF(shape->x() + shape->width(), shape->y() + shape->height())).toPoint();
    const int left = std::max(0, topLeft.x());
    // In a view 1000 high, a region ending at 750 fits, since 750 + 5 + 240 = 995, and the row
    // starts at 755. One ending at 760 would need 1005, so with its top at 500 the row goes to
    // 255.
    if (bottomRight.y() + kControlsGap_px + kControlsHeight_px <= view.viewSize().height()) {
        controls.rowTopLeft = QPoint(left, bottomRight.y() + kControlsGap_px);
    } else {
        controls.placedAbove = true;
        // With too little room above as well, the row stops at the top of the view and may cover
        // the region.
        controls.rowTopLeft = QPoint(left, std::max(0, topLeft.y() - kControlsGap_px - kControlsHeight_px));
    }
    // The other fields are filled in even when the row is hidden by the move-all mode.
    controls.visible = moveAllMode_ == 0;
    return controls;
}

QString CameraRegionEditor::LimitText(const RegionParamSet& set, int detect, int region) const
{
    return set.LimitText(detect, region, param(kAllParameters) != 0, param(kSystemAlarmArea));
}

// --- preview ---------------------------------------------------------------------------------

bool CameraRegionEditor::RunPreview()
{
    // Returning false leaves previewValid_ as it was; SetParameter clears it on failure, and
    // another caller has to do the same.
    const ROIInterface* shape = SelectedShape();
    if (!shape || !context_.state)
        return false;
    const size_t d = static_cast<size_t>(EditDetect());
    const size_t i = static_cast<size_t>(selected_);
    const int function = edit_.function[d][i];
    if (function != kFunctionSpot && function != kFunctionBlackArea && function != kFunctionWhiteArea
        && function != kFunctionWhiteNumber)
        return false;

    // The template shown, grey: colour cameras keep a single-channel copy of it.
    CameraDetectionState& state = *context_.state;
    cv::Mat grey;
    const cv::Mat& display = state.Display();
    if (display.type() == CV_8UC1) {
        // Shares the pixels with the display instead of copying them, so grey must only be read.
        grey = display;
    } else if (!state.SingleChannel().empty() && state.SingleChannel().size() == display.size()) {
        // The size must match, because the region's coordinates refer to the displayed picture. A
        // display type not handled here leaves grey empty and ends the preview below.
        grey = state.SingleChannel();
    } else if (display.type() == CV_8UC4) {
        cv::cvtColor(display, grey, cv::COLOR_BGRA2GRAY);
    }
    const cv::Rect rect = ToCvRect(*shape);
    // The region must lie wholly inside the picture: taking a sub-matrix beyond the borders raises
    // an OpenCV error.
    if (grey.empty() || rect.empty() || (rect & cv::Rect(0, 0, grey.cols, grey.rows)) != rect)
        return false;

    const cv::Mat regionMask = shape->ToMask();
    cv::Mat valid;
    if (context_.engine) {
        const cv::Mat& area = context_.engine->ValidArea(EditDetect());
        // A valid area of another size cannot be cut with this rectangle, so valid then stays
        // empty.
        if (area.size() == grey.size())
            valid = area(rect);
    }
    cv::Mat mask;
    BandModel::CombineMasks(regionMask, valid, mask);
    BandModel model;
    if (!model.Prepare(function, edit_.p1[d][i], edit_.p2[d][i], edit_.p3[d][i], param(kMinSpot), mask))
        return false;
    // The overlay has the size of the whole picture. It is reallocated only when that changes and
    // otherwise cleared, so marks from the previous preview do not remain.
    if (previewOverlay_.size() != grey.size() || previewOverlay_.type() != CV_8UC1)
        previewOverlay_ = cv::Mat::zeros(grey.size(), CV_8UC1);
    else
        previewOverlay_.setTo(0);
    RegionJudge judge;
    // Both sub-matrices share pixels with their parents, so what the judge draws lands at the
    // region's own place in the full overlay.
    const int value = judge.PreviewBand(model, grey(rect), previewOverlay_(rect));
    if (value < 0)
        return false;
    // Value and flag are set together, after the judge has succeeded; a negative result leaves the
    // earlier value in place.
    previewValue_ = value;
    previewValid_ = true;
    return true;
}
