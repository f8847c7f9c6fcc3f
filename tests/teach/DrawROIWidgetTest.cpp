/*
 * Operates the editor panel the way an operator would, pressing its buttons and dragging on the
 * camera view beside it, then checks the database, the button texts and the space the controls
 * need. The order of construction matters: the rig supplies stations and controller, the camera
 * view is built on a station, the session receives pointers into that view, and the panel sits on
 * the session. A drag reaches the view's region editor, while a button press goes through the
 * panel to the session, and both work on the same edit set.
 */
#include "teach/ui/DrawROIWidget.h"

#include "monitor/ViewTransform.h"
#include "teach/ui/CammerWidget.h"
#include "tests/teach/SessionRig.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace sessiontest;
using Session = RegionEditorSession;

// The editor panel beside one camera view (shown at six times the rig's small
// frame) on the offscreen platform, in the region settings.
class EditorPanel : public testing::Test {
protected:
    void SetUp() override
    {
        rig.withViews = true;
        rig.build(1);
        CammerWidgetContext context;
        context.editor = &rig.editor;
        context.view = &view;
        context.controller = rig.controller.get();
        context.app = &rig.app;
        context.prompt = &rig.prompt;
        context.text = rig.texts.lookup();
        context.gridShowsAll = [] { return false; };
        context.currentCamera = [] { return 0; };
        cameraView = std::make_unique<CammerWidget>(*rig.stations[0], context);
        cameraView->resize(kWidth * 6, kHeight * 6);
        cameraView->show();
        // The callback below copies this raw pointer, so it is valid just as long as cameraView
        // lives.
        CammerWidget* v = cameraView.get();
        // The session works on the view's own region editor and shown images through these
        // pointers, and calls the lambda to refresh the view; the view must therefore exist before
        // the session is built.
        rig.buildSession({{rig.stations[0].get(), &v->regionEditor(), &v->shownTemplate, &v->shownNg, [v] {
                               v->ShowParameters();
                               v->update();
                           }}});
        panel = std::make_unique<DrawROIWidget>(*rig.session, rig.texts.lookup(), 0);
        // The column height that the last test measures the controls against.
        panel->setFixedHeight(800);
        panel->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // The panel refers to the session and goes first; the view follows while the rig and its
        // station are still alive.
        panel.reset();
        cameraView.reset();
    }

    void press(Session::Control control)
    {
        auto* button = qobject_cast<QPushButton*>(panel->control(control));
        ASSERT_TRUE(button);
        // click() works on a hidden button too, so visibility is checked first to keep a test from
        // using a control the operator could not reach.
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        button->click();
        QApplication::processEvents();
    }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, pos, cameraView->mapToGlobal(pos),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(cameraView.get(), &event);
    }

    void drag(QPoint from, QPoint to)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            mouse(QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    SessionRig rig;
    ViewTransform view;
    std::unique_ptr<CammerWidget> cameraView;
    std::unique_ptr<DrawROIWidget> panel;
};

TEST_F(EditorPanel, DrawnRectangleIsSavedToParamDbByEndSet)
{
    // Connected before the editor is opened, since a spy records just the signals sent after it
    // was made.
    QSignalSpy status(panel.get(), &DrawROIWidget::recentNgImg);
    rig.controller->SlotAdjustArea();
    ASSERT_FALSE(status.isEmpty());
    EXPECT_TRUE(status.last().at(0).toString().startsWith(QStringLiteral("模板数 1 / 1")));
    EXPECT_FALSE(panel->control(Session::kDrawRect)->isVisible()) << "the editor opens on the templates page";

    // Leaves the templates page for the areas page, where the rectangle button is visible.
    press(Session::kEditArea);
    press(Session::kDrawRect);
    // The view is six times the frame: 120 / 6 = 20, 540 / 6 = 90, 360 / 6 = 60, and 680 / 6 =
    // 113.3, which falls in row 113.
    drag({120, 540}, {360, 680}); // image (20, 90) to (60, 113)
    // The rig begins with two mould regions, so the drawn one is the third, at index 2.
    ASSERT_EQ(cameraView->regionEditor().EditSet().RegionCount(kMould), 3);

    // The answer is queued beforehand because the question about saving is asked while the press
    // is being handled.
    rig.prompt.answers = {true};
    press(Session::kReturn);

    // A fresh set read from the database shows that the region was written there and not merely
    // kept in memory.
    RegionParamSet stored(0);
    stored.LoadRegionTable(rig.db, kWidth, kHeight);
    ASSERT_EQ(stored.RegionCount(kMould), 3);
    EXPECT_EQ(QRect(*stored.Shape(kMould, 2)), QRect(QPoint(20, 90), QPoint(60, 113)));
    EXPECT_EQ(rig.controller->displayState(), CycleController::kNormal);
}

TEST_F(EditorPanel, PolygonButtonReadsEndPolygonWhileOneIsDrawn)
{
    rig.controller->SlotAdjustArea();
    press(Session::kEditArea);
    // Read before drawing starts, to compare with the text after the second press.
    const QString drawPolygon = panel->buttonText(Session::kDrawPloygn);

    press(Session::kDrawPloygn);
    EXPECT_EQ(panel->buttonText(Session::kDrawPloygn), rig.texts(33).trimmed());
    // No corner was clicked, so this press ends an empty polygon, and the button must still return
    // to its first text.
    press(Session::kDrawPloygn);
    EXPECT_EQ(panel->buttonText(Session::kDrawPloygn), drawPolygon);
}

// Every visible subset of controls fits the 800 px column.
TEST_F(EditorPanel, LargestVisibleSubsetFitsTheColumn)
{
    int largest_px = 0;
    for (int source = EditorState::kTemplate; source <= EditorState::kNgRecords; ++source)
        for (bool templatesPage : {false, true})
            for (bool alarm : {false, true}) {
                // The visible subset is computed without switching the panel; eight cameras bring
                // in the camera button, which a single camera does not need.
                const Session::Controls shown = Session::VisibleControls(source, templatesPage, alarm, 8);
                // Adds one spacing for each visible control, which is one more than the gaps
                // between them, so the sum is slightly on the strict side.
                int height_px = 0;
                for (int c = 0; c < Session::kControlCount; ++c)
                    if (shown[static_cast<size_t>(c)])
                        height_px += panel->control(static_cast<Session::Control>(c))->height()
                            + DrawROIWidget::kSpacing;
                largest_px = std::max(largest_px, height_px);
            }
    EXPECT_LE(largest_px, 800);
    for (int c = 0; c < Session::kControlCount; ++c) {
        QWidget* control = panel->control(static_cast<Session::Control>(c));
        // The minimum height applies to push buttons; other kinds of control are passed over by
        // the cast.
        if (qobject_cast<QPushButton*>(control)) {
            EXPECT_GE(control->height(), 70) << control->objectName().toStdString();
        }
    }
}

} // namespace
