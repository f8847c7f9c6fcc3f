/*
 * Shows one camera's picture with its regions, verdict colours, labels and tuning controls, and
 * passes mouse and control input on to the region editor. An edit runs in a fixed order: the
 * editor changes its state, ShowParameters() reads that state back into the child controls, and
 * update() asks for a repaint. Painting starts in paintEvent(), which picks the picture for the
 * current image source, marks pixels in the picture itself, and then draws shapes and text over
 * the scaled result. Three coordinate systems meet here: picture pixels, picture pixels times the
 * fit scale, and view pixels. PictureViewMapping and the shared ViewTransform join them, so
 * painting and mouse handling must use the same mapping.
 */
#include "teach/ui/CammerWidget.h"

#include "app/AppState.h"
#include "monitor/CycleController.h"
#include "monitor/LiveCameraStation.h"
#include "monitor/ViewTransform.h"
#include "teach/EditorState.h"
#include "teach/RegionLabelLayout.h"
#include "teach/RegionSetSaver.h"
#include "vision/CameraDetectionState.h"
#include "vision/DetectionEngine.h"
#include "vision/RegionParamSet.h"
#include "widgets/ColorButton.h"
#include "widgets/ComboBox.h"
#include "widgets/Slider.h"
#include "widgets/TouchStyle.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QSignalBlocker>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Parameters of the live block read here.
constexpr int kFilterSize = 149;
constexpr int kAlarmArea = 150;
constexpr int kAllParameters = 169;
constexpr int kRealTimeRegions = 176;
constexpr int kMachineType = 189;

// Text table rows.
constexpr int kTextFunc = 2;
constexpr int kTextParamSwitch = 3;
constexpr int kTextRoiSwitch = 4;
// First of four consecutive rows, 5 to 8, read in the order of the move buttons: up, down, left,
// right.
constexpr int kTextMoveUp = 5;
constexpr int kTextHideSet = 12;
constexpr int kTextFilterSize = 22;
constexpr int kTextArea = 24;

constexpr int kAlarmDisplay_ms = 1000;
constexpr int kCameraWatch_ms = 1000;
constexpr int kManyRegions = 11; // from here on labels leave out the limit

// Display states of the controller.
constexpr int kStateIdle = 0;
constexpr int kStateResult = 1;
constexpr int kStateAlarm = 2;

// Control row geometry (view pixels).
constexpr int kButtonHeight = 60;
constexpr int kSliderWidth = 600;
constexpr int kSliderHeight = 60;
// Distance from the bottom of the view to the top of the move row. The buttons are 75 high, which
// leaves 70 pixels under them.
constexpr int kMoveButtonsAboveBottom = 145;

const QColor kCyan(0x00, 0xFF, 0xFF);
// Shared by the area squares on the regions and their legend entry, so the two match.
const QColor kAreaSquare(QStringLiteral("#E9967A"));

// Converts a grey or four-channel 8-bit frame to a 32-bit image. An empty frame gives a null
// image, which paintEvent() leaves undrawn, and a frame of another type gives a black picture of
// the same size.
QImage toRgb32(const cv::Mat& frame)
{
    if (frame.empty())
        return QImage();
    QImage image(frame.cols, frame.rows, QImage::Format_RGB32);
    // This matrix wraps the image's own memory, so OpenCV writes straight into the QImage. Its
    // size and type must match what the conversions below produce, otherwise OpenCV would allocate
    // a new buffer and the image would stay unfilled. The row stride comes from the image as well.
    cv::Mat view(frame.rows, frame.cols, CV_8UC4, image.bits(), static_cast<size_t>(image.bytesPerLine()));
    if (frame.type() == CV_8UC1)
        cv::cvtColor(frame, view, cv::COLOR_GRAY2BGRA);
    else if (frame.type() == CV_8UC4)
        cv::bitwise_or(frame, cv::Scalar(0, 0, 0, 255), view);
    else
        image.fill(Qt::black);
    return image;
}

// Paints `colour` where the 8-bit `marks` are set, inside `rect` only.
void markPixels(QImage& image, const cv::Mat& marks, const QRect& rect, QRgb colour)
{
    // Rows and columns are used as indices into both buffers, so marks of another size are ignored
    // as a whole rather than read out of range.
    if (marks.empty() || marks.cols != image.width() || marks.rows != image.height())
        return;
    // Clipping lets a region reach past the picture's edge. QRect's bottom() and right() are the
    // last pixels inside, hence the <= in both loops; a region wholly outside gives an empty
    // rectangle and no pass.
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* row = marks.ptr<uchar>(y);
        // scanLine() detaches the image from other QImage copies sharing its data, so the marks
        // stay in the caller's image. The cast needs a format with 32 bits per pixel.
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (row[x])
                out[x] = colour;
    }
}

} // namespace

// Hands the editor pointers to the live parameters and to the station's state and engine, so it
// works on the same data that this view paints. The controls are created before the timers start,
// and the timers belong to the widget and end with it.
CammerWidget::CammerWidget(LiveCameraStation& station, const CammerWidgetContext& context, QWidget* parent)
    : QWidget(parent)
    , station_(station)
    , context_(context)
    , editor_([&] {
        CameraRegionEditor::Context c;
        c.width = station.width();
        c.height = station.height();
        c.thermalOrSimulated = station.thermal() || station.usesSimulatedDriver();
        c.params = &context.app->params;
        c.editor = context.editor;
        c.prompt = context.prompt;
        c.text = context.text;
        c.restartHint = context.restartHint;
        c.state = &station.state();
        c.engine = &station.engine();
        return c;
    }())
{
    Q_ASSERT(context_.editor && context_.view && context_.app);
    // Move events also arrive with no button held, which the cursor readout and the editor's
    // cursor shapes need.
    setMouseTracking(true);
    createControls();
    alarmTimer_ = new QTimer(this);
    connect(alarmTimer_, &QTimer::timeout, this, &CammerWidget::TimerShowAlarm);
    alarmTimer_->start(kAlarmDisplay_ms);
    watchTimer_ = new QTimer(this);
    connect(watchTimer_, &QTimer::timeout, this, &CammerWidget::TimerFPS);
    watchTimer_->start(kCameraWatch_ms);
}

CammerWidget::~CammerWidget() = default;

int CammerWidget::camera() const
{
    return station_.camera();
}

QString CammerWidget::text(int row) const
{
    return context_.text ? context_.text(row) : QString();
}

int CammerWidget::param(int n) const
{
    return context_.app->params[n];
}

// Without a currentCamera callback the view counts as current.
bool CammerWidget::isCurrentCamera() const
{
    return !context_.currentCamera || context_.currentCamera() == camera();
}

int CammerWidget::displayState() const
{
    return context_.controller ? context_.controller->displayState() : kStateIdle;
}

// On the outside source the view follows the detection the controller shows; elsewhere, or without
// a controller, it follows the one being edited. The controller's number is clamped because it
// goes on to index the per-detection arrays.
int CammerWidget::shownDetect() const
{
    if (context_.editor->imageSource != EditorState::kOutside || !context_.controller)
        return editor_.EditDetect();
    return std::clamp(context_.controller->shownDetect(), 0, RegionParamSet::kDetections - 1);
}

// During editing the edit set is painted, so changes show before they reach the station's set. The
// result is a reference, so no set is copied on a repaint.
const RegionParamSet& CammerWidget::shownSet() const
{
    return context_.editor->editing() ? editor_.EditSet() : station_.regions();
}

// The editor must change first, since ShowParameters() reads the controls' new contents from it.
// The other editing slots keep the same order.
void CammerWidget::copyActiveToEdit()
{
    editor_.CopyFromActive(station_.regions());
    ShowParameters();
    update();
}

void CammerWidget::dropSelection()
{
    editor_.Deselect();
    ShowParameters();
    update();
}

// Built anew on each call from the current widget size and view transform, so a resize or zoom
// needs no cached mapping to be refreshed.
PictureViewMapping CammerWidget::mapping(QSize picture) const
{
    return PictureViewMapping(picture, size(), *context_.view);
}

PictureViewMapping CammerWidget::mapping() const
{
    return mapping(QSize(station_.width(), station_.height()));
}

QPoint CammerWidget::toImage(const QPoint& widgetPos) const
{
    return mapping().pixelAt(widgetPos);
}

QPoint CammerWidget::toWidget(const QPoint& imagePoint) const
{
    // Half a pixel is added to reach the pixel's centre. With a scale of 2 and no offset, pixel 10
    // covers 20 to 22 and its centre maps to 21.
    return mapping().toView(QPointF(imagePoint) + QPointF(0.5, 0.5)).toPoint();
}

// --- controls ------------------------------------------------------------------------

void CammerWidget::createControls()
{
    funcLabel_ = new QLabel(text(kTextFunc), this);
    funcLabel_->setFont(QFont(QStringLiteral("SimHei"), 30));
    funcLabel_->setStyleSheet(QStringLiteral("color: #00FF00;"));
    // Starting ranges for the three sliders, in the order of their slots below. ShowParameters()
    // replaces them with the ranges the editor gives.
    const std::array<std::pair<int, int>, 3> ranges{{{0, 10}, {0, 255}, {0, 1000}}};
    for (size_t i = 0; i < sliders_.size(); ++i)
        sliders_[i] = new Slider(ranges[i].first, ranges[i].second, 1, ranges[i].first, this, QString());
    connect(sliders_[0], &Slider::valueChanged, this, &CammerWidget::SlotMinWH);
    connect(sliders_[1], &Slider::valueChanged, this, &CammerWidget::SlotSensitivity);
    connect(sliders_[2], &Slider::valueChanged, this, &CammerWidget::SlotArea);

    functionButton_ = new ColorButton(QString(), this);
    connect(functionButton_, &QPushButton::clicked, this, &CammerWidget::SlotChangeFunc);
    paramSwitch_ = new ColorButton(text(kTextParamSwitch), this);
    connect(paramSwitch_, &QPushButton::clicked, this, &CammerWidget::SlotChangeParaShow);
    outputChoice_ = new ComboBox(this);
    outputChoice_->setFont(QFont(QStringLiteral("SimHei"), 20));
    const QStringList outputs{QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N4"),
        QStringLiteral("N5"), QStringLiteral("N6"), QStringLiteral("N7"), QStringLiteral("N8"),
        QStringLiteral("N9"), QStringLiteral("N10")};
    for (int i = 0; i < outputs.size(); ++i)
        outputChoice_->addItem(outputs[i], i);
    // Connected after the items are added: the first item moves the index from -1 to 0, and an
    // earlier connection would pass that on to the editor as a choice.
    connect(
        outputChoice_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CammerWidget::SlotOutN);
    roiSwitch_ = new ColorButton(text(kTextRoiSwitch), this);
    connect(roiSwitch_, &QPushButton::clicked, this, &CammerWidget::SlotNextROI);
    elementButton_ = new ColorButton(QString(), this);
    connect(elementButton_, &QPushButton::clicked, this, &CammerWidget::SlotChangeObject);
    // The array order is the direction code of SlotSize(): 0 adds ten, 1 adds one, 2 subtracts
    // one, 3 subtracts ten. The step texts from the editor use the same index.
    const std::array<void (CammerWidget::*)(), 4> steps{
        &CammerWidget::SlotAdd10, &CammerWidget::SlotAdd1, &CammerWidget::SlotSub1, &CammerWidget::SlotSub10};
    for (size_t i = 0; i < stepButtons_.size(); ++i) {
        stepButtons_[i] = new ColorButton(QString(), this);
        connect(stepButtons_[i], &QPushButton::clicked, this, steps[i]);
    }
    const std::array<void (CammerWidget::*)(), 4> moves{&CammerWidget::SlotMoveT, &CammerWidget::SlotMoveB,
        &CammerWidget::SlotMoveL, &CammerWidget::SlotMoveR};
    for (size_t i = 0; i < moveButtons_.size(); ++i) {
        // The text row and the slot both follow the index, so the order of the moves array and of
        // the table rows must stay the same.
        moveButtons_[i] = new ColorButton(text(kTextMoveUp + static_cast<int>(i)), this);
        moveButtons_[i]->resize(200, 75);
        connect(moveButtons_[i], &QPushButton::clicked, this, moves[i]);
    }
    moveAllButton_ = new ColorButton(text(kTextHideSet), this);
    moveAllButton_->resize(220, 75);
    connect(moveAllButton_, &QPushButton::clicked, this, &CammerWidget::SlotMoveAll);

    // Explicitly hidden children stay hidden when the view itself is shown; they appear once
    // ShowParameters() makes them visible.
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        control->hide();
}

// Asks the editor for a description of the controls and applies it: values first, then texts, then
// places. It also runs on each resize, because the layout depends on the view's width and height.
void CammerWidget::ShowParameters()
{
    const TuningControls controls = editor_.ShowParameters(mapping());

    // Values are set without running the slots they are connected to.
    for (size_t i = 0; i < sliders_.size(); ++i) {
        Slider* slider = sliders_[i];
        const TuningControls::SliderView& view = controls.sliders[i];
        // With signals on, setting a value here would run SlotMinWH(), SlotSensitivity() or
        // SlotArea() and write into the editor as if the operator had moved the slider.
        const QSignalBlocker blocker(slider);
        // The range comes before the value, so that the new value is not held to the limits of the
        // previous selection.
        slider->setRange(view.minimum, view.maximum);
        slider->setValue(view.value);
        slider->SetText(view.label);
    }
    {
        const QSignalBlocker blocker(outputChoice_);
        outputChoice_->setCurrentIndex(controls.outputChoice);
    }
    functionButton_->setText(controls.functionName);
    elementButton_->setText(controls.elementName);
    for (size_t i = 0; i < stepButtons_.size(); ++i)
        stepButtons_[i]->setText(controls.stepTexts[i]);
    moveAllButton_->setText(controls.moveAllText);

    // One line of buttons, the sliders below it. A view narrower than the line
    // (a tile of the grid, or beside the image picker) wraps the buttons onto
    // further lines and shortens the sliders, so every control stays on the view.
    const int left = std::clamp(controls.rowTopLeft.x(), 0, std::max(0, width() - kSliderWidth));
    // The left edge leaves room for a full slider where it can: a wanted x of 700 in a view 1000
    // wide becomes 400, and a view narrower than 600 starts at 0.
    QPoint at(left, controls.rowTopLeft.y());
    // Places one control and moves the position on. In a view 400 wide with left at 0, a label of
    // 100 and buttons of 150 and 140 start at 0, 105 and 260; the last ends exactly at 400 and
    // stays. The next, 90 wide, would start at 405 and goes to the left edge 65 pixels lower. The
    // first control of a line is never wrapped, even if too wide, and one that is not shown takes
    // no space.
    const auto place = [&](QWidget* control, int controlWidth, bool shown) {
        if (shown && at.x() > left && at.x() + controlWidth > width())
            at = QPoint(left, at.y() + kButtonHeight + 5);
        control->setGeometry(at.x(), at.y(), controlWidth, kButtonHeight);
        control->setVisible(controls.visible && shown);
        if (shown)
            at.rx() += controlWidth + 5;
    };
    place(funcLabel_, funcLabel_->fontMetrics().horizontalAdvance(funcLabel_->text()) + 10, true);
    place(functionButton_, 150, true);
    place(paramSwitch_, 140, controls.paramSwitchVisible);
    place(outputChoice_, 90, controls.outputVisible);
    place(roiSwitch_, 140, true);
    place(elementButton_, 140, true);
    for (ColorButton* step : stepButtons_)
        place(step, 80, true);
    // Starts from the last button line, so wrapped buttons push the sliders down. A hidden slider
    // keeps its height, and the ones after it do not move.
    int y = at.y() + kButtonHeight;
    const int sliderWidth = std::min(kSliderWidth, width() - left);
    for (size_t i = 0; i < sliders_.size(); ++i) {
        sliders_[i]->setGeometry(left, y, sliderWidth, kSliderHeight);
        sliders_[i]->setVisible(controls.visible && controls.sliders[i].visible);
        y += kSliderHeight;
    }
    // The move row: its fixed places on a full-width view, else spread over the view.
    const int moveY = height() - kMoveButtonsAboveBottom;
    // The fixed places are 300, 510, 720 and 930 for the move buttons and 1140 for the last, which
    // ends at 1360. A narrower view is split into five equal columns: at width 1000 they start 200
    // apart and each button is 195 wide.
    const bool fits = width() >= 1140 + 220;
    const int step = width() / 5;
    for (size_t i = 0; i < moveButtons_.size(); ++i) {
        const int x = fits ? 300 + 210 * static_cast<int>(i) : step * static_cast<int>(i);
        moveButtons_[i]->setGeometry(x, moveY, fits ? 200 : step - 5, moveButtons_[i]->height());
        moveButtons_[i]->setVisible(controls.moveButtonsVisible);
    }
    moveAllButton_->setGeometry(
        fits ? 1140 : 4 * step, moveY, fits ? 220 : step - 5, moveAllButton_->height());
    moveAllButton_->setVisible(controls.moveButtonsVisible);
}

// --- slots -----------------------------------------------------------------------------

void CammerWidget::SaveReTrainImage(int detect)
{
    station_.saveReTrainImage(detect);
}

void CammerWidget::SaveFailImage(int detect, int ok)
{
    station_.saveFailImage(detect, ok != 0, false);
}

void CammerWidget::UpdateFailImage(int detect, int ok)
{
    // The controller's state for this camera and detection goes with the image; without a
    // controller it is 0.
    const int state = context_.controller ? context_.controller->imageState(camera(), detect) : 0;
    station_.updateFailImage(detect, ok != 0, state);
}

void CammerWidget::SaveNewROI()
{
    editor_.SaveNewROI();
    ShowParameters();
    update();
}

void CammerWidget::SavePolygon()
{
    editor_.SavePolygon();
    ShowParameters();
    update();
}

void CammerWidget::SlotCopyArea(QPoint point)
{
    editor_.SlotCopyArea(point);
    ShowParameters();
    update();
}

// The leading :: in the call picks the free function. Without it the name would find this member,
// which takes no arguments. The call works on the station's active regions, not on the edit set.
void CammerWidget::CopyPara()
{
    ::CopyPara(station_.activeRegions(), param(kMachineType), &station_.engine());
    update();
}

void CammerWidget::TimerShowAlarm()
{
    if (station_.cameraOk()) {
        blinkState_ = 0;
    } else if (blinkState_ != 2) {
        blinkState_ = station_.alarmBlink() ? 1 : 0;
    }
    // Alarm marks follow the station's blink state, so the view is repainted on each tick for them
    // to appear and vanish. Other display states need no repaint from this timer.
    if (displayState() == kStateAlarm)
        update();
}

void CammerWidget::TimerFPS()
{
    // The camera watch itself runs in the station's supervisor on the same period;
    // the view only shows what it found.
    update();
}

// Builds the hint from the editor's state, so the editor must already hold the new value. An empty
// mapping will do because only the label and value are read, not positions. The sliders are left
// untouched while the operator drags one.
void CammerWidget::afterParameter(int which)
{
    const TuningControls controls = editor_.ShowParameters(PictureViewMapping{});
    const TuningControls::SliderView& slider = controls.sliders[static_cast<size_t>(which)];
    hintText_ = QStringLiteral("%1: %2").arg(slider.label).arg(slider.value);
    update();
}

void CammerWidget::SlotMinWH(int value)
{
    editor_.SlotMinWH(value);
    afterParameter(CameraRegionEditor::kP1);
}

void CammerWidget::SlotSensitivity(int value)
{
    editor_.SlotSensitivity(value);
    afterParameter(CameraRegionEditor::kP2);
}

void CammerWidget::SlotArea(int value)
{
    editor_.SlotArea(value);
    afterParameter(CameraRegionEditor::kP3);
}

// The combo box passes its index, which is also the item's data.
void CammerWidget::SlotOutN(int value)
{
    editor_.SlotOutN(value);
}

void CammerWidget::SlotChangeFunc()
{
    editor_.SlotChangeFunc();
    ShowParameters();
    update();
}

void CammerWidget::SlotChangeParaShow()
{
    editor_.SlotChangeParaShow();
    ShowParameters();
    update();
}

void CammerWidget::SlotChangeObject()
{
    editor_.SlotChangeObject();
    ShowParameters();
    update();
}

void CammerWidget::SlotSize(int direction)
{
    editor_.SlotSize(direction);
    ShowParameters();
    update();
}

void CammerWidget::SlotNextROI()
{
    editor_.SlotNextROI();
    ShowParameters();
    update();
}

void CammerWidget::SlotMove(int dx, int dy)
{
    editor_.SlotMove(dx, dy);
    ShowParameters();
    update();
}

void CammerWidget::SlotMoveAll()
{
    editor_.SlotMoveAll();
    ShowParameters();
    update();
}

// --- mouse -----------------------------------------------------------------------------------

void CammerWidget::storeCursorPoint(const QPoint& widgetPos)
{
    // The transform is shared with the main window, so the zoom origin set here affects what else
    // uses it. It is the cursor with pan and scale undone: x 300 with offset 100 and scale 2 gives
    // 100.
    ViewTransform& view = *context_.view;
    // The zoom keeps this point put: view pixels before zoom.
    view.setScaleOrigin(
        (widgetPos.x() - view.offsetX()) / view.scaleX(), (widgetPos.y() - view.offsetY()) / view.scaleY());
    if (!context_.pointUnderCursor)
        return;
    const QPoint image = toImage(widgetPos);
    const cv::Mat& frame = station_.shownState().Display();
    quint32 pixel = 0;
    // The mapping can give a point beside the picture, so the bounds are checked before at(),
    // which does not check them in release builds. Outside the frame, or for another pixel type,
    // the callback still gets the point, with pixel value 0.
    if (!frame.empty() && image.x() >= 0 && image.y() >= 0 && image.x() < frame.cols
        && image.y() < frame.rows) {
        if (frame.type() == CV_8UC1)
            pixel = frame.at<uchar>(image.y(), image.x());
        else if (frame.type() == CV_8UC4)
            pixel = frame.at<quint32>(image.y(), image.x());
    }
    context_.pointUnderCursor(image, pixel);
}

// The controls are laid out again only when the editor asks for it, while the repaint is requested
// for each event so that a shape being drawn or dragged follows the cursor.
void CammerWidget::applyMouse(const CameraRegionEditor::MouseResult& result)
{
    if (result.setCursor)
        setCursor(result.cursor);
    if (result.showParameters)
        ShowParameters();
    update();
}

void CammerWidget::mousePressEvent(QMouseEvent* event)
{
    // In the grid of all cameras a press only reports which camera was hit. The editor does not
    // see it, so it cannot start a drawing or change the selection.
    if (context_.gridShowsAll && context_.gridShowsAll()) {
        emit click(camera());
        return;
    }
    if (isCurrentCamera()) {
        storeCursorPoint(event->pos());
        // Start of a possible pan; mouseMoveEvent() measures its first step from here.
        panStart_ = event->pos();
    }
    applyMouse(editor_.Press(toImage(event->pos())));
}

void CammerWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (isCurrentCamera())
        storeCursorPoint(event->pos());
    const int source = context_.editor->imageSource;
    // Without a zoomMode callback, dragging may pan whenever the view is zoomed.
    const bool zoomMode = context_.zoomMode ? context_.zoomMode() : true;
    if ((source == EditorState::kOutside || source == EditorState::kLive)
        && (event->buttons() & Qt::LeftButton) && zoomMode && context_.view->zoomed()) {
        // Each move pans by the distance since the last one, so panStart_ must follow the cursor.
        // Moving from 100 to 110 to 125 pans by 10 and then 15; with a fixed start it would pan by
        // 10 and then 25. The return keeps the drag from the editor.
        const QPoint step = event->pos() - panStart_;
        context_.view->pan(step.x(), step.y());
        panStart_ = event->pos();
        update();
        return;
    }
    applyMouse(editor_.Move(toImage(event->pos())));
}

void CammerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    applyMouse(editor_.Release(toImage(event->pos())));
}

void CammerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Control places come from the view's size and the mapping, so both have changed by now.
    ShowParameters();
}

// --- painting ------------------------------------------------------------------------------------

QImage CammerWidget::pictureForSource(bool& annotate)
{
    // Stays false for stored pictures, whose regions and verdicts would not belong to the current
    // state. paintEvent() then shows the picture alone and draws no regions, legend or hint.
    annotate = false;
    const EditorState& editor = *context_.editor;
    if (editor.imageSource == EditorState::kRecentNg) {
        // The index is a public member set from outside, so it is held to the ring's slots before
        // use.
        const int slot = std::clamp(shownNg, 0, CameraDetectionState::kNgRing - 1);
        return toRgb32(station_.shownState().NgFrame(editor_.EditDetect(), slot));
    }
    // The browsed record is one camera's picture; the other views stay dark.
    if (editor.imageSource == EditorState::kOkRecords || editor.imageSource == EditorState::kNgRecords)
        return editor.recordCamera == camera() ? editor.recordPicture : QImage();
    annotate = true;
    return station_.displayImage();
}

// Colours single pixels of the picture before it is scaled, so the masks must have the picture's
// size. This covers alarm spots in failed regions during the lit half of the blink, ignored points
// on the template source, and the editor's preview inside the selected shape.
void CammerWidget::paintOverlays(QImage& image, int detect)
{
    const EditorState& editor = *context_.editor;
    const RegionParamSet& set = shownSet();
    const CameraDetectionState& state = station_.shownState();
    if (displayState() == kStateAlarm && editor.imageSource == EditorState::kLive && station_.alarmBlink()) {
        const std::vector<CameraDetectionState::Outcome>& outcomes = state.Outcomes(detect);
        // The shown set and the last outcomes can differ in length, for example while the edit set
        // has more regions, so the loop stops at the shorter one.
        for (int i = 0; i < set.RegionCount(detect) && i < static_cast<int>(outcomes.size()); ++i)
            if (!outcomes[static_cast<size_t>(i)].ok)
                markPixels(image, state.Overlay(), *set.Shape(detect, i), qRgb(0xFF, 0, 0));
    }
    if (editor.imageSource == EditorState::kTemplate) {
        for (int i = 0; i < set.RegionCount(detect); ++i)
            markPixels(image, state.IgnorePoints(detect), *set.Shape(detect, i), kCyan.rgb());
    }
    if (editor_.PreviewValid())
        if (const ROIInterface* shape = editor_.SelectedShape())
            markPixels(image, editor_.PreviewOverlay(), *shape, kCyan.rgb());
}

QFont CammerWidget::labelFont(double fitScale) const
{
    // 30 px on a view that shows the picture at least half size; smaller views
    // shrink the labels with the picture.
    QFont font(QStringLiteral("SimHei"));
    // A fit of 0.5 or more gives 30 pixels and a fit of 0.25 gives 15. At 0.1 the result would be
    // 6, so the lower bound of 12 applies.
    const double scale = std::min(1.0, 2.0 * fitScale);
    font.setPixelSize(std::max(12, static_cast<int>(30 * scale)));
    return font;
}

// Expects the painter at the fitted picture's corner with zoom and pan applied, and leaves it that
// way. Shapes are drawn first while their labels are collected, then the labels are laid out
// together so that they can take account of each other.
void CammerWidget::paintRegions(QPainter& painter, const PictureViewMapping& mapping, int detect)
{
    const EditorState& editor = *context_.editor;
    const int state = displayState();
    const bool templateSource = editor.imageSource == EditorState::kTemplate;
    const bool shown = templateSource || state == kStateResult
        || (state == kStateIdle && param(kRealTimeRegions))
        || (state == kStateAlarm && editor.imageSource == EditorState::kLive);
    // A detection with nothing to judge has nothing to show on the picture.
    if (!shown || (!templateSource && state != kStateIdle && station_.nothingTaught()))
        return;
    const RegionParamSet& set = shownSet();
    const std::vector<CameraDetectionState::Outcome>& outcomes = station_.shownState().Outcomes(detect);
    const int count = set.RegionCount(detect);
    // Outside the template source nothing counts as selected, so each region there is a candidate
    // for drawing.
    const int selected = templateSource ? editor_.SelectedIndex() : -1;
    // With a selection on the template, the other regions are left out, unless the editor's
    // move-all mode is 2.
    const bool onlySelected = templateSource && selected >= 0 && editor_.MoveAllMode() != 2;
    const double fit = mapping.fitScale();
    std::vector<RegionLabel> labels;
    std::vector<QColor> labelColours;
    for (int i = 0; i < count; ++i) {
        const size_t r = static_cast<size_t>(i);
        const int function = set.function[static_cast<size_t>(detect)][r];
        if (onlySelected && i != selected)
            continue;
        // Position regions are drawn on the template source only.
        if (!templateSource && function == kFunctionPosition)
            continue;
        // A region without an outcome counts as passed and is never drawn red.
        const bool judged = r < outcomes.size();
        const bool regionOk = !judged || outcomes[r].ok;
        // While cameraOk() holds, only a temperature region can still show as failed. In the idle
        // state none does, and the regions are dark blue.
        const bool failed
            = state != kStateIdle && !regionOk && !(station_.cameraOk() && function != kFunctionTemperature);
        const QColor colour = state == kStateIdle ? Qt::darkBlue : failed ? Qt::red : Qt::green;
        painter.setPen(QPen(colour, 3));
        const ROIInterface* shape = set.Shape(detect, i);
        shape->PaintScaled(painter, static_cast<float>(fit), static_cast<float>(fit));

        // A region the judging left out has no value: "--", never a 0 that reads as a measurement.
        QString value = judged && station_.shownState().RegionJudged(detect, i)
            ? QString::number(outcomes[r].value)
            : QStringLiteral("--");
        // During tuning the preview's value replaces the last judged one, so the label follows the
        // sliders.
        if (i == selected && editor_.PreviewValid())
            value = QString::number(editor_.PreviewValue());
        // With 10 regions or fewer, the third one with limit 50 and value 42 reads "3: 50 / 42 ";
        // from 11 on it reads "3: 42". Limit and value go in with one arg() call, so a percent
        // sign in the limit text cannot be taken for a place marker.
        const QString label = count >= kManyRegions
            ? QStringLiteral("%1: %2").arg(i + 1).arg(value)
            : QStringLiteral("%1: %2 / %3 ").arg(i + 1).arg(editor_.LimitText(set, detect, i), value);
        // The box is in view pixels, zoom and pan included, unlike the shape just drawn. Labels
        // and colours are added as pairs, because skipped regions make the region index useless
        // for finding a colour later.
        labels.push_back(
            {mapping.toView(QRectF(*shape)), label, QString::number(i + 1), i == selected, failed});
        labelColours.push_back(colour);
    }

    // Labels are laid out in view pixels, at a size that does not follow the zoom.
    painter.save();
    // The save and restore around this matter: paintFilterSquares() and paintDrawing() run
    // afterwards and rely on the transform dropped here.
    painter.resetTransform();
    painter.setFont(labelFont(fit));
    const QFontMetricsF metrics(painter.font(), this);
    if (onlySelected && !labels.empty()) {
        // The selected region's label stays at the top, clear of the controls.
        painter.setPen(labelColours.front());
        // drawText() with a point takes the baseline, so the ascent is added to put the top of the
        // text 5 pixels below the edge. The labels laid out below are shifted in the same way.
        painter.drawText(QPointF(width() / 2 - 100, 5 + metrics.ascent()), labels.front().full);
        painter.restore();
        return;
    }
    const std::vector<PlacedLabel> placed
        = PlaceRegionLabels(labels, QRectF(rect()), [&metrics](const QString& text) {
              return QSizeF(metrics.horizontalAdvance(text), metrics.height());
          });
    // Relies on one placed entry per label in the same order. An empty text marks a label that is
    // not drawn, and its entry must remain so that the colours still match.
    for (size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].text.isEmpty())
            continue;
        painter.setPen(labelColours[i]);
        painter.drawText(placed[i].box.topLeft() + QPointF(0, metrics.ascent()), placed[i].text);
    }
    painter.restore();
}

// Marks each defect region with a blue square for the filter size and a second one for the alarm
// area, so the operator can judge both against the picture. With a selection, only the selected
// region is marked.
void CammerWidget::paintFilterSquares(QPainter& painter, double fitScale, int detect)
{
    const RegionParamSet& set = shownSet();
    const size_t d = static_cast<size_t>(detect);
    const bool all = param(kAllParameters) != 0;
    for (int i = 0; i < set.RegionCount(detect); ++i) {
        if (editor_.SelectedIndex() >= 0 && i != editor_.SelectedIndex())
            continue;
        const size_t r = static_cast<size_t>(i);
        if (set.function[d][r] != kFunctionDefect)
            continue;
        const ROIInterface* shape = set.Shape(detect, i);
        // With the all-parameters setting on, each region has its own limits; otherwise one shared
        // pair from the live block applies.
        const int filter = all ? set.p1[d][r] : param(kFilterSize);
        const int area = all ? set.p3[d][r] : param(kAlarmArea);
        // The area becomes the side of a square, rounded down: 50 gives 7. A negative area counts
        // as 0, since the root of a negative number has no usable result.
        const int side = static_cast<int>(std::sqrt(std::max(0, area)));
        const int cx = (shape->left() + shape->right()) / 2;
        const int cy = (shape->top() + shape->bottom()) / 2;
        // The squares stand a quarter of the width to either side of the middle. For a region from
        // 100 to 179 the middle is 139, the width is 80, and the centres are at 119 and 159 before
        // scaling.
        const QPointF filterCentre = QPointF(cx - shape->width() / 4, cy) * fitScale;
        const QPointF areaCentre = QPointF(cx + shape->width() / 4, cy) * fitScale;
        painter.setPen(QPen(Qt::blue, 1));
        painter.drawRect(QRectF(filterCentre - QPointF(filter / 2, filter / 2), QSizeF(filter, filter)));
        painter.setPen(QPen(kAreaSquare, 1));
        painter.drawRect(QRectF(areaCentre - QPointF(side / 2, side / 2), QSizeF(side, side)));
    }
}

// Draws the shape still being created, which is not in the region set yet and so is missed by
// paintRegions(). In any other editor state it draws nothing.
void CammerWidget::paintDrawing(QPainter& painter, double fitScale)
{
    if (editor_.State() != CameraRegionEditor::kCreating)
        return;
    const EditorState& editor = *context_.editor;
    if (editor.drawMode == EditorState::kDrawPolygon) {
        const QVector<QPoint>& points = editor_.PolygonPoints();
        if (points.isEmpty())
            return;
        QPolygonF scaled;
        scaled.reserve(points.size());
        for (const QPoint& p : points)
            scaled.append(QPointF(p) * fitScale);
        painter.setPen(QPen(Qt::magenta, 2));
        // The outline stays open between the last point and the first; the cyan circle shows where
        // the polygon began.
        painter.drawPolyline(scaled);
        painter.setPen(QPen(kCyan, 2));
        painter.drawEllipse(scaled.first(), 5, 5);
        return;
    }
    painter.setPen(QPen(Qt::magenta, 3));
    if (editor.drawMode == EditorState::kDrawCircle) {
        editor_.NewCircle().PaintScaled(painter, static_cast<float>(fitScale), static_cast<float>(fitScale));
        return;
    }
    const QRectF rect(editor_.NewRect());
    painter.drawRect(QRectF(rect.topLeft() * fitScale, rect.size() * fitScale));
}

// Expects a painter without transform, since the legend is placed in view pixels and must not move
// with zoom or pan.
void CammerWidget::paintLegend(QPainter& painter)
{
    painter.setFont(touchstyle::pixelFont(20));
    painter.setPen(Qt::white);
    // The squares right of the longer caption, whatever the language makes of
    // it. Where the move row reaches the legend's corner (a narrow view), the
    // legend closes up in the strip between that row and the bottom edge; above
    // the row stand the tuning sliders.
    const QString filter = QStringLiteral("%1 :").arg(text(kTextFilterSize));
    const QString area = QStringLiteral("%1 :").arg(text(kTextArea));
    const QFontMetrics metrics = painter.fontMetrics();
    // Captions start at 10, so the 25 leaves a gap of 15 before the squares. A longest caption of
    // 150 puts them at 175, while one of 100 leaves them at the minimum of 160.
    const int squareX
        = std::max(160, 25 + std::max(metrics.horizontalAdvance(filter), metrics.horizontalAdvance(area)));
    const ColorButton* firstMove = moveButtons_.front();
    const bool besideMoveRow = firstMove->isVisible() && firstMove->x() < squareX + 25;
    // In a view 600 high the move row runs from 455 to 529, so the squares start at 535 and 565
    // and the second ends at 589, still inside the view. The smaller pitch is needed for that.
    // With the row out of the way they start at 520 and 560.
    const int top = besideMoveRow ? firstMove->geometry().bottom() + 6 : height() - 80;
    const int pitch = besideMoveRow ? 30 : 40;
    painter.drawText(QPoint(10, top + 20), filter);
    painter.fillRect(QRect(squareX, top, 25, 25), Qt::blue);
    painter.drawText(QPoint(10, top + pitch + 20), area);
    painter.fillRect(QRect(squareX, top + pitch, 25, 25), kAreaSquare);
}

void CammerWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    bool annotate = false;
    QImage image = pictureForSource(annotate);
    const int detect = shownDetect();
    // Marks go in before scaling, because the masks are indexed by picture pixel.
    if (annotate && !image.isNull())
        paintOverlays(image, detect);

    // Zoom and pan of the main window, then the picture fitted with its own
    // proportions, centred: shapes are painted in picture pixels times the fit.
    const PictureViewMapping mapping
        = annotate || image.isNull() ? this->mapping() : this->mapping(image.size());
    // The order matters: the zoom's offset and scale go on first, then the move to the fitted
    // picture's corner, so that this corner is zoomed too. It has to agree with what
    // PictureViewMapping computes, or mouse hits and labels would drift from the shapes.
    const ViewTransform& view = *context_.view;
    painter.translate(view.offsetX(), view.offsetY());
    painter.scale(view.scaleX(), view.scaleY());
    const QRectF fitted = mapping.fittedRect();
    painter.translate(fitted.topLeft());
    if (!image.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), fitted.size()), image);
    if (!annotate)
        return;
    paintRegions(painter, mapping, detect);
    const bool templateSource = context_.editor->imageSource == EditorState::kTemplate;
    if (templateSource)
        paintFilterSquares(painter, mapping.fitScale(), detect);
    paintDrawing(painter, mapping.fitScale());
    // The legend and the hint are placed in view pixels, so they come last, after the zoom is
    // taken off.
    painter.resetTransform();
    if (templateSource)
        paintLegend(painter);
    // The text stays stored after the hint runs out; hintActive() decides whether it is drawn, and
    // without that callback it is not.
    if (!hintText_.isEmpty() && context_.hintActive && context_.hintActive()) {
        painter.setFont(QFont(QStringLiteral("SimHei"), 30));
        painter.setPen(Qt::yellow);
        painter.drawText(QRect(0, 40, width(), 60), Qt::AlignHCenter, hintText_);
    }
}
