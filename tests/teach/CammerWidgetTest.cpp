/*
 * Drives a camera view with synthetic mouse events, then checks the regions it edits and the
 * pixels and texts it paints. The fixture builds a station on a simulated camera and the widget on
 * that station, and gives the widget pointers to its own editor state and view transform, so a
 * test steers the view by writing to those members. Drags are given in view pixels but regions are
 * kept in picture pixels, so expected numbers pass through the fit scale and, where set, the zoom
 * and pan. A derived fixture repeats the mapping checks on other view shapes once the widget
 * exists.
 */
#include "teach/ui/CammerWidget.h"

#include "app/AppState.h"
#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "cameras/simulate/SimulateCamera.h"
#include "monitor/LiveCameraStation.h"
#include "monitor/ViewTransform.h"
#include "teach/EditorState.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScreenTexts.h"
#include "vision/CameraDetectionState.h"
#include "vision/RegionParamSet.h"
#include "widgets/ColorButton.h"
#include "widgets/Slider.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSqlDatabase>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Swallows the rows the station writes, as no test here checks them.
class NoRecord : public OperationRecord {
public:
    void insertRecord(const QString&) override { }
};

// Answers yes to every confirmation so that no edit waits for an operator, and refuses the
// password request without touching the string passed in.
class YesToAll : public OperatorPrompt {
public:
    bool confirm(const QString&) override { return true; }
    void notify(const QString&) override { }
    bool askPassword(QString&) override { return false; }
};

// A camera view over a station on the simulated camera (1920 x 1080), shown
// at half size on the offscreen platform, editing the product detection on the
// template source.
class CameraView : public testing::Test {
protected:
    void SetUp() override
    {
        for (int enable : {165, 166, 195, 196, 197, 199})
            app.params[enable] = 1;
        app.params[149] = 3;
        app.params[150] = 100;
        app.params[169] = 1;
        // If the camera does not open, SetUp ends here with both pointers still empty. The test
        // body is then skipped, and the resets in TearDown do nothing.
        ASSERT_TRUE(camera.Open());
        LiveCameraStation::Services services;
        services.params = &app.params;
        services.clock = &clock;
        services.record = &record;
        station = std::make_unique<LiveCameraStation>(0, camera, QSqlDatabase(), 2, 5, services);

        editorState.imageSource = EditorState::kTemplate;
        CammerWidgetContext context;
        context.editor = &editorState;
        context.view = &view;
        context.app = &app;
        context.prompt = &prompt;
        // Each text is just its row number in brackets, so a test can compare a button with "[29]"
        // without loading a language.
        context.text = [](int row) { return QStringLiteral("[%1]").arg(row); };
        // Asked through the fixture rather than fixed here, so a test can switch the grid mode
        // after the widget has been built.
        context.gridShowsAll = [this] { return gridShowsAll; };
        context.currentCamera = [] { return 0; };
        widget = std::make_unique<CammerWidget>(*station, context);
        widget->resize(960, 540);
        widget->show();
        // Lets the pending show and resize events arrive, so the mapping is settled at 960 x 540
        // before a test reads it.
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // The widget goes first because it was built on the station; the station in turn goes
        // before the camera, clock and record it was given.
        widget.reset();
        station.reset();
    }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        // Qt reports the button that changed apart from the buttons held down: a move changes
        // none, and a release names the left button while the held set is already empty. The
        // events must follow this to look like a real drag.
        QMouseEvent event(type, pos, widget->mapToGlobal(pos),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        // Delivered directly to the widget before returning, so a test can check the result on the
        // next line without running the event loop.
        QApplication::sendEvent(widget.get(), &event);
    }

    // A finger drag in view pixels, in a few steps.
    void drag(QPoint from, QPoint to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Step 4 lands exactly on the end point, so the last move and the release agree. From
        // (100, 100) to (200, 150) the moves go through x = 125, 150, 175 and 200.
        for (int step = 1; step <= 4; ++step)
            mouse(QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    // A drag of no length: the press and release are at the same point, with four moves in between
    // that go nowhere.
    void click(QPoint at) { drag(at, at); }

    const RegionParamSet& edits() { return widget->regionEditor().EditSet(); }
    // Reads a region of detection 0 from the edit set, not from the station's active set. The
    // shape is dereferenced, so the index must exist; tests assert the region count first.
    QRect region(int index) { return QRect(*edits().Shape(0, index)); }

    // The station and the widget work on these members by pointer or reference, so they are
    // declared before the two owners and destroyed after them.
    AppState app;
    ManualClock clock;
    NoRecord record;
    YesToAll prompt;
    SimulateCamera camera;
    EditorState editorState;
    ViewTransform view;
    bool gridShowsAll = false;
    std::unique_ptr<LiveCameraStation> station;
    std::unique_ptr<CammerWidget> widget;
};

// One region goes through all the edits in turn, and each step starts from the rectangle the step
// before left behind. Changing one drag therefore shifts the expected numbers of all later steps.
TEST_F(CameraView, MouseDrawsSelectsMovesResizesNudgesAndTunesARegion)
{
    ASSERT_DOUBLE_EQ(widget->mapping().fitScale(), 0.5);

    // Draw: view (100, 100) to (200, 150) is image (200, 200) to (400, 300).
    editorState.drawMode = EditorState::kDrawRectangle;
    drag({100, 100}, {200, 150});
    ASSERT_EQ(edits().RegionCount(0), 1);
    // Built from two corners, the QRect includes both of them, so right is 400 and bottom is 300
    // although the width comes to 201.
    EXPECT_EQ(region(0), QRect(QPoint(200, 200), QPoint(400, 300)));
    EXPECT_EQ(editorState.drawMode, EditorState::kNoDrawing);
    EXPECT_TRUE(widget->slider(1)->isVisible()) << "the new region is selected and its controls shown";

    // Deselect elsewhere, select again by its body.
    click({700, 100});
    EXPECT_EQ(widget->regionEditor().SelectedIndex(), -1);
    EXPECT_FALSE(widget->slider(1)->isVisible());
    click({150, 125});
    ASSERT_EQ(widget->regionEditor().SelectedIndex(), 0);

    // Move by the body: 20 view pixels right, 10 down.
    drag({150, 125}, {170, 135});
    // At scale 0.5 a view pixel is two picture pixels, so the drag of (20, 10) adds (40, 20) to
    // both corners and the size stays the same.
    EXPECT_EQ(region(0), QRect(QPoint(240, 220), QPoint(440, 320)));

    // Resize by the bottom-right handle.
    drag({220, 160}, {250, 180});
    // The handle sits at picture corner (440, 320), which is view (220, 160). Dragging it by (30,
    // 20) adds (60, 40) to that corner only.
    EXPECT_EQ(region(0), QRect(QPoint(240, 220), QPoint(500, 360)));

    // Nudge the bottom-right corner one pixel right.
    widget->elementButton()->click();
    EXPECT_EQ(widget->elementButton()->text(), QStringLiteral("[29]"));
    EXPECT_EQ(widget->stepButton(3)->text(), QStringLiteral("X +1"));
    widget->stepButton(3)->click();
    // The step is one picture pixel and is not scaled by the view, so right goes from 500 to 501.
    EXPECT_EQ(region(0), QRect(QPoint(240, 220), QPoint(501, 360)));

    // Tune P2 of the spot region through its slider.
    ASSERT_EQ(edits().function[0][0], kFunctionSpot);
    EXPECT_EQ(widget->slider(1)->value(), 80);
    widget->slider(1)->setValue(120);
    EXPECT_EQ(edits().p2[0][0], 120);
    EXPECT_EQ(station->regions().RegionCount(0), 0) << "the active set is untouched until the editor saves";
}

// Keeps a region that was not judged apart from one judged with a value of zero: its label must
// show dashes instead of a number.
TEST_F(CameraView, RegionLeftUnjudgedShowsNoValue)
{
    editorState.drawMode = EditorState::kDrawRectangle;
    drag({100, 100}, {200, 150});
    // Drawing mode ends after each finished region, so it has to be switched on again for the
    // second one.
    editorState.drawMode = EditorState::kDrawRectangle;
    drag({300, 100}, {400, 150});
    ASSERT_EQ(edits().RegionCount(0), 2);
    click({700, 400}); // nothing selected: every region's label
    ASSERT_EQ(widget->regionEditor().SelectedIndex(), -1);

    // Region 1 judged with the value 37; region 2 left out of the judging.
    CameraDetectionState& state = station->state();
    state.Outcomes(0).assign(2, CameraDetectionState::Outcome());
    state.Outcomes(0)[0].value = 37;
    state.Outcomes(0)[1].ok = false;
    // One flag per region, in the same order as the outcomes. Region 2 has an outcome entry too,
    // so only its 0 here tells the label to leave the value out. Labels count from 1, indices from
    // 0.
    state.Judged(0) = {1, 0};

    const QString painted = screencheck::paintedTexts(widget.get()).join(QLatin1Char('|'));
    EXPECT_TRUE(painted.contains(QStringLiteral("1: ")) && painted.contains(QStringLiteral("/ 37")))
        << painted.toStdString();
    EXPECT_TRUE(painted.contains(QStringLiteral("2: "))) << painted.toStdString();
    EXPECT_TRUE(painted.contains(QStringLiteral("/ --"))) << painted.toStdString();
    EXPECT_FALSE(painted.contains(QStringLiteral("/ 0"))) << painted.toStdString();
}

TEST_F(CameraView, RecordPictureShowsOnlyInItsOwnCamerasView)
{
    QImage red(640, 480, QImage::Format_RGB32);
    red.fill(Qt::red);
    editorState.imageSource = EditorState::kNgRecords;
    editorState.recordPicture = red;
    // The centre is sampled because a 4:3 picture in this 16:9 view covers it even if bands are
    // left at the sides.
    const QPoint centre = widget->rect().center();

    editorState.recordCamera = 1; // camera 2's NG picture; this view is camera 1's
    EXPECT_NE(widget->grab().toImage().pixelColor(centre), QColor(Qt::red))
        << "camera 1's view shows another camera's picture";

    editorState.recordCamera = 0;
    EXPECT_EQ(widget->grab().toImage().pixelColor(centre), QColor(Qt::red));
}

// In the grid of all cameras a press only reports which camera was meant. Drawing mode is switched
// on to show that the same drag, which would otherwise make a region, leaves the edit set empty.
TEST_F(CameraView, PressWhileTheGridShowsAllCamerasOnlyAsksForThisCamera)
{
    gridShowsAll = true;
    int clicked = -1;
    QObject::connect(widget.get(), &CammerWidget::click, [&clicked](int camera) { clicked = camera; });
    editorState.drawMode = EditorState::kDrawRectangle;
    drag({100, 100}, {200, 150});
    EXPECT_EQ(clicked, 0);
    EXPECT_EQ(edits().RegionCount(0), 0);
}

TEST_F(CameraView, ZoomedViewMapsTheMouseThroughTheMainWindowsTransform)
{
    // With the scale origin at zero the zoom adds no shift of its own, so only the pan enters the
    // formula below.
    view.setScaleOrigin(0, 0);
    view.scale(+1); // 1.2
    view.pan(-30, -60);
    // (mouse - pan) / (0.5 * 1.2)
    EXPECT_EQ(widget->toImage({91, 61}), QPoint(201, 201));
    EXPECT_EQ(widget->toWidget({200, 200}), QPoint(90, 60));
}

// One view shape with its zoom and pan, and the rectangle to draw on it. The corners must be on
// screen after zooming and panning, which the drawing test asserts.
struct ViewCase {
    // Becomes the suffix of the test name, so it must be unique and made of letters and digits.
    const char* name;
    QSize view;
    int zoomSteps;
    QPointF origin; // the main window's scale origin, view pixels before zoom
    QPointF pan;
    QPoint from; // picture corners of the rectangle drawn
    QPoint to;
};

// Found by gtest through the argument type, so a failing case prints its name instead of raw
// bytes.
void PrintTo(const ViewCase& c, std::ostream* os)
{
    *os << c.name;
}

// The camera's 1920 x 1080 picture on views wider and narrower than it, zoomed and panned.
const ViewCase kViews[] = {
    {"wider", QSize(1200, 500), 0, {}, {}, {300, 200}, {700, 600}},
    {"narrower", QSize(500, 700), 0, {}, {}, {1500, 100}, {1900, 1000}},
    {"widerZoomedPanned", QSize(1200, 500), 3, {600, 250}, {-50, 20}, {800, 400}, {1000, 700}},
    {"narrowerDeepZoom", QSize(500, 700), 8, {250, 350}, {}, {850, 480}, {1050, 600}},
};

class CameraViewShapes : public CameraView, public testing::WithParamInterface<ViewCase> {
protected:
    void SetUp() override
    {
        // Must come first, as it builds the widget that is resized below. The zoom and pan can be
        // set afterwards because the widget holds a pointer to the transform.
        CameraView::SetUp();
        const ViewCase& c = GetParam();
        view.setScaleOrigin(c.origin.x(), c.origin.y());
        for (int i = 0; i < c.zoomSteps; ++i)
            view.scale(+1);
        view.pan(c.pan.x(), c.pan.y());
        widget->resize(c.view);
        QApplication::processEvents();
    }
};

TEST_P(CameraViewShapes, PictureKeepsItsProportionsCentredOnABlackBand)
{
    view.reset(); // the whole picture on the view
    // A white picture makes every picture pixel differ from the black band, whatever the simulated
    // camera would show.
    station->state().Display().setTo(255);
    const QImage shown = widget->grab().toImage();
    const QRectF picture = widget->mapping().fittedRect();
    ASSERT_NEAR(picture.width() / picture.height(), 1920.0 / 1080.0, 0.01);
    const QPoint middle(widget->width() / 2, widget->height() / 2);
    EXPECT_EQ(shown.pixelColor(middle), QColor(Qt::white));
    // Bands are at the sides when the view is wider than the picture, otherwise above and below.
    // At 1200 x 500 the picture is about 889 wide, so it starts near x = 156 and the band is
    // sampled at 77.
    const bool wider = picture.left() > 1;
    const QPoint bandMiddle = wider ? QPoint(static_cast<int>(picture.left() / 2), middle.y())
                                    : QPoint(middle.x(), static_cast<int>(picture.top() / 2));
    // Rounding up and adding one steps past the pixel that the picture edge may cover only in
    // part, whose colour could be a blend.
    const QPoint pictureEdge = wider ? QPoint(static_cast<int>(std::ceil(picture.left())) + 1, middle.y())
                                     : QPoint(middle.x(), static_cast<int>(std::ceil(picture.top())) + 1);
    EXPECT_EQ(shown.pixelColor(bandMiddle), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(pictureEdge), QColor(Qt::white));
    // The band sample mirrored through the view's centre: with x = 77 on a width of 1200 it is
    // 1122, beyond the picture's right edge near 1044. This catches a picture that is not centred.
    const QPoint farBand(widget->width() - 1 - bandMiddle.x(), widget->height() - 1 - bandMiddle.y());
    EXPECT_EQ(shown.pixelColor(wider ? QPoint(farBand.x(), middle.y()) : QPoint(middle.x(), farBand.y())),
        QColor(Qt::black));
}

TEST_P(CameraViewShapes, RectangleDrawnOnScreenIsStoredWithThePictureCoordinatesOfItsCorners)
{
    const ViewCase& c = GetParam();
    const QPoint from = widget->toWidget(c.from);
    const QPoint to = widget->toWidget(c.to);
    ASSERT_TRUE(widget->rect().contains(from) && widget->rect().contains(to)) << "corners on screen";
    editorState.drawMode = EditorState::kDrawRectangle;
    drag(from, to);
    ASSERT_EQ(edits().RegionCount(0), 1);
    const QRect stored = region(0);

    // Within half a view pixel of where the operator pressed; exact where a picture pixel covers a view
    // pixel.
    const double viewPixelsPerPixel = widget->mapping().fitScale() * view.scaleX();
    // Half a view pixel expressed in picture pixels, plus half a picture pixel for rounding. The
    // unzoomed 1200 x 500 view has a scale of about 0.463, which allows about 1.58.
    const double tolerance = viewPixelsPerPixel >= 1.0 ? 0.0 : 0.5 / viewPixelsPerPixel + 0.5;
    EXPECT_LE(std::abs(stored.left() - c.from.x()), tolerance);
    EXPECT_LE(std::abs(stored.top() - c.from.y()), tolerance);
    EXPECT_LE(std::abs(stored.right() - c.to.x()), tolerance);
    EXPECT_LE(std::abs(stored.bottom() - c.to.y()), tolerance);

    // Selecting and moving it by its body work at the same place.
    click(widget->toWidget(c.to + QPoint(40, 40))); // beside it: deselect
    click(widget->toWidget((c.from + c.to) / 2));
    EXPECT_EQ(widget->regionEditor().SelectedIndex(), 0);
}

INSTANTIATE_TEST_SUITE_P(Views, CameraViewShapes, testing::ValuesIn(kViews),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

} // namespace
