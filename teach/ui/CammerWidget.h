#pragma once

#include "teach/CameraRegionEditor.h"
#include "teach/PictureViewMapping.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <array>
#include <functional>

struct AppState;
class ColorButton;
class ComboBox;
class CycleController;
class LiveCameraStation;
class OperatorPrompt;
class QLabel;
class QTimer;
class Slider;
class ViewTransform;
struct EditorState;

// What a camera view needs of the main window. Every pointer outlives the view.
struct CammerWidgetContext {
    EditorState* editor = nullptr;
    ViewTransform* view = nullptr;
    const CycleController* controller = nullptr; // display state, shown detection, image states
    AppState* app = nullptr; // app->params is the live block
    OperatorPrompt* prompt = nullptr;
    std::function<QString(int row)> text;
    std::function<bool()> gridShowsAll; // a press then only asks for this camera
    std::function<int()> currentCamera;
    std::function<void()> restartHint; // the 3-second parameter hint
    std::function<bool()> hintActive;
    // Optional: the main window's zoom buttons are out (a drag pans when zoomed).
    std::function<bool()> zoomMode;
    // Optional: the image point under the cursor and its pixel (grey, or the whole 32-bit pixel).
    std::function<void(const QPoint& imagePoint, quint32 pixel)> pointUnderCursor;
};

// The view of one camera: paints what its station holds (frame, alarm spots,
// regions and verdicts), and on the template source lets the operator draw,
// select, move, resize and tune regions. The editing rules live in
// CameraRegionEditor; this widget turns mouse positions into image pixels,
// forwards, and applies the controls the editor describes.
//
// GUI thread only.
class CammerWidget : public QWidget {
    Q_OBJECT
public:
    CammerWidget(LiveCameraStation& station, const CammerWidgetContext& context, QWidget* parent = nullptr);
    ~CammerWidget() override;

    LiveCameraStation& station() { return station_; }
    CameraRegionEditor& regionEditor() { return editor_; }
    int camera() const;
    // Where the camera's picture lies in the view, zoom and pan included.
    PictureViewMapping mapping() const;
    // Shown indices of the editor's template and recent NG browsing.
    int shownTemplate = 0;
    int shownNg = 0;

    // The controller is made after the views (it drives the stations they show).
    void setController(const CycleController* controller) { context_.controller = controller; }
    // The editor opens: the edit set becomes a copy of the active set.
    void copyActiveToEdit();
    // Selection dropped and the controls hidden (alarm cleared, editor closed).
    void dropSelection();
    // Image pixel under a widget position, and the widget position of an image pixel's centre.
    QPoint toImage(const QPoint& widgetPos) const;
    QPoint toWidget(const QPoint& imagePoint) const;

    // The tuning controls, for tests and the editor panel.
    Slider* slider(int which) const { return sliders_[static_cast<size_t>(which)]; }
    ColorButton* functionButton() const { return functionButton_; }
    ColorButton* elementButton() const { return elementButton_; }
    ColorButton* stepButton(int index) const { return stepButtons_[static_cast<size_t>(index)]; }
    ColorButton* moveAllButton() const { return moveAllButton_; }

signals:
    void click(int camera);

public slots:
    void SaveReTrainImage(int detect);
    void SaveFailImage(int detect, int ok);
    void UpdateFailImage(int detect, int ok);
    void SaveNewROI();
    void SavePolygon();
    void SlotCopyArea(QPoint point);
    void CopyPara();
    void TimerShowAlarm();
    void TimerFPS();
    void SlotMinWH(int value);
    void SlotSensitivity(int value);
    void SlotArea(int value);
    void SlotOutN(int value);
    void SlotChangeFunc();
    void SlotChangeParaShow();
    void SlotChangeObject();
    void SlotAdd10() { SlotSize(0); }
    void SlotAdd1() { SlotSize(1); }
    void SlotSub1() { SlotSize(2); }
    void SlotSub10() { SlotSize(3); }
    void SlotSize(int direction);
    void SlotNextROI();
    void SlotMove(int dx, int dy);
    void SlotMoveT() { SlotMove(0, -1); }
    void SlotMoveB() { SlotMove(0, 1); }
    void SlotMoveL() { SlotMove(-1, 0); }
    void SlotMoveR() { SlotMove(1, 0); }
    void SlotMoveAll();
    // Applies the editor's description of the tuning controls.
    void ShowParameters();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text(int row) const;
    int param(int n) const;
    bool isCurrentCamera() const;
    int shownDetect() const;
    PictureViewMapping mapping(QSize picture) const;
    int displayState() const;
    const RegionParamSet& shownSet() const;
    void storeCursorPoint(const QPoint& widgetPos);
    void applyMouse(const CameraRegionEditor::MouseResult& result);
    void createControls();
    QImage pictureForSource(bool& annotate);
    void paintOverlays(QImage& image, int detect);
    QFont labelFont(double fitScale) const;
    void paintRegions(QPainter& painter, const PictureViewMapping& mapping, int detect);
    void paintFilterSquares(QPainter& painter, double fitScale, int detect);
    void paintDrawing(QPainter& painter, double fitScale);
    void paintLegend(QPainter& painter);
    void afterParameter(int which);

    LiveCameraStation& station_;
    CammerWidgetContext context_;
    CameraRegionEditor editor_;
    int blinkState_ = 0;
    QPoint panStart_;
    QString hintText_;

    QTimer* alarmTimer_ = nullptr;
    QTimer* watchTimer_ = nullptr;
    QLabel* funcLabel_ = nullptr;
    std::array<Slider*, 3> sliders_{};
    ColorButton* functionButton_ = nullptr;
    ColorButton* paramSwitch_ = nullptr;
    ComboBox* outputChoice_ = nullptr;
    ColorButton* roiSwitch_ = nullptr;
    ColorButton* elementButton_ = nullptr;
    std::array<ColorButton*, 4> stepButtons_{};
    std::array<ColorButton*, 4> moveButtons_{};
    ColorButton* moveAllButton_ = nullptr;
};
