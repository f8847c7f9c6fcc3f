#pragma once

#include "teach/PictureViewMapping.h"
#include "vision/Circle.h"
#include "vision/RegionParamSet.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <qnamespace.h>

#include <opencv2/core/mat.hpp>

#include <array>
#include <functional>

class CameraDetectionState;
class DetectionEngine;
class OperatorPrompt;
class SystemParams;
struct EditorState;

// What the tuning controls beside a selected region show: the camera view
// creates them hidden and applies this description after every change.
struct TuningControls {
    struct SliderView {
        bool visible = false;
        int minimum = 0;
        int maximum = 0;
        int value = 0;
        QString label;
    };

    bool visible = false; // the row beside the region (sliders, function, switches, steps)
    std::array<SliderView, 3> sliders; // P1, P2, P3
    QString functionName;
    bool paramSwitchVisible = false;
    bool outputVisible = false;
    int outputChoice = 0;
    QString elementName;
    std::array<QString, 4> stepTexts; // buttons Add10, Add1, Sub1, Sub10
    bool moveButtonsVisible = false; // "Move U/D/L/R" and the move-all button
    QString moveAllText;
    // Where the row starts, in view pixels; above the region when there is no room below.
    QPoint rowTopLeft;
    bool placedAbove = false;
};

// The region editing of one camera: the edit set (copied from the active set
// when the editor opens), the selection, the shape being drawn, and the rules
// of the mouse and of the tuning controls, all in image coordinates so tests
// drive it without a screen. The camera view (CammerWidget) owns one and
// forwards its mouse events and control slots here.
//
// GUI thread only; nothing is locked. The edit set is the editor's alone: the
// detection engine only ever reads the station's active set.
class CameraRegionEditor {
public:
    enum DrawingState { kIdle = 0, kCreating = 1, kMoving = 2, kResizing = 3, kStarted = 5 };
    enum Parameter { kP1 = 0, kP2 = 1, kP3 = 2 };
    static constexpr int kMaxPolygonPoints = 8096;
    // Click-drawn polygons stop here, as the operator's note says.
    static constexpr int kMaxClickedVertices = 20;
    // Narrower or lower shapes are dropped at release.
    static constexpr int kMinShapeSide_px = 11;
    // Hand-drawn outlines with fewer points are dropped at release.
    static constexpr int kMinHandPoints = 6;

    using TextLookup = std::function<QString(int row)>;

    struct Context {
        int width = 0; // image size
        int height = 0;
        bool thermalOrSimulated = false; // offers the temperature function
        const SystemParams* params = nullptr; // the live block, read at every use
        EditorState* editor = nullptr; // draw mode and copy request are consumed here
        OperatorPrompt* prompt = nullptr;
        TextLookup text;
        std::function<void()> restartHint; // the main window's 3-second parameter hint
        CameraDetectionState* state = nullptr; // optional: the preview's image
        const DetectionEngine* engine = nullptr; // optional: the preview's valid area
    };

    // What the view does after a mouse event.
    struct MouseResult {
        bool setCursor = false;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        bool showParameters = false;
    };

    explicit CameraRegionEditor(const Context& context);

    // --- edit set --------------------------------------------------------------
    RegionParamSet& EditSet() { return edit_; }
    const RegionParamSet& EditSet() const { return edit_; }
    // The editor opens (or is refreshed): the edit set becomes a copy of the
    // active set and the selection is dropped.
    void CopyFromActive(const RegionParamSet& active);
    // Selection and drawing dropped (alarm cleared, detection or camera changed).
    void Deselect();

    // --- state the view paints ---------------------------------------------------
    int SelectedIndex() const { return selected_; }
    int LastSelectedIndex() const { return lastSelected_; }
    int ElementIndex() const { return element_; }
    int MoveAllMode() const { return moveAllMode_; }
    bool HalfWordToggle() const { return halfWord_; }
    bool PreviewValid() const { return previewValid_; }
    int PreviewValue() const { return previewValue_; }
    // Full-frame 8-bit: what the last preview marked (empty before the first).
    const cv::Mat& PreviewOverlay() const { return previewOverlay_; }
    int State() const { return drawingState_; }
    const QRect& NewRect() const { return newRect_; }
    const Circle& NewCircle() const { return newCircle_; }
    int Handle() const { return handle_; }
    QPoint LastClickedPoint() const { return lastClicked_; }
    const QVector<QPoint>& PolygonPoints() const { return points_; }
    ROIInterface* SelectedShape() const;
    int EditDetect() const;

    // --- mouse, in image pixels ---------------------------------------------------
    MouseResult Press(const QPoint& point);
    MouseResult Move(const QPoint& point);
    MouseResult Release(const QPoint& point);

    // --- named operations ----------------------------------------------------------
    bool SaveNewROI();
    bool SavePolygon();
    bool SlotCopyArea(const QPoint& point);
    void SlotMinWH(int value) { SetParameter(kP1, value); }
    void SlotSensitivity(int value) { SetParameter(kP2, value); }
    void SlotArea(int value) { SetParameter(kP3, value); }
    void SetParameter(int which, int value);
    void SlotOutN(int value);
    // False (nothing changes) when no region is selected or no function is offered.
    bool SlotChangeFunc();
    void SlotChangeParaShow();
    void SlotChangeObject();
    void SlotSize(int direction);
    bool SlotNextROI();
    void SlotMove(int dx, int dy);
    void SlotMoveAll();

    // The tuning controls for the current selection.
    TuningControls ShowParameters(const PictureViewMapping& view) const;
    // Runs the grey-band preview for the selected region when its function has
    // one (1, 4, 5, 7) on the image shown; true when a preview was made.
    bool RunPreview();

    // --- rules the view and the editor panel share -----------------------------------
    // Whether the function is offered by the parameters (and the camera kind).
    bool FunctionOffered(int function) const;
    // The values a region gets when switched to `function` (p1..p3 are its current ones).
    void FunctionDefaults(int function, int& p1, int& p2, int& p3) const;
    QString FunctionName(int function) const;
    // "%1--%2", a single limit, or the system area for defect regions without own parameters.
    QString LimitText(const RegionParamSet& set, int detect, int region) const;

private:
    int param(int n) const;
    QString text(int row) const;
    bool underPoint(ROIInterface& shape, const QPoint& point) const;
    void select(int index);
    void dropSelection();
    void finishDrawing();
    // A point drawn outside the picture (the band around it in the view) is
    // taken at the picture's edge, as for the dragged corner.
    QPoint onPicture(const QPoint& point) const;
    // Moves a shape by (dx, dy) inside the image; false when a polygon would leave it.
    bool moveShape(ROIInterface& shape, int dx, int dy) const;
    bool appendShape(std::unique_ptr<ROIInterface> shape);
    void notifyLimit();
    void sliderFor(int function, int which, TuningControls::SliderView& slider) const;
    MouseResult hover(const QPoint& point) const;

    Context context_;
    RegionParamSet edit_;

    int selected_ = -1;
    int lastSelected_ = -1;
    int element_ = 0;
    int moveAllMode_ = 0;
    bool halfWord_ = false;
    bool previewValid_ = false;
    int previewValue_ = 0;
    cv::Mat previewOverlay_;

    int drawingState_ = kIdle;
    QRect newRect_;
    Circle newCircle_;
    int handle_ = -1;
    QPoint pressPoint_;
    QPoint lastPoint_;
    QPoint lastClicked_;
    QVector<QPoint> points_;
};
