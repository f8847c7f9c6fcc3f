/*
 * Runs the region editor session against a rig of cameras, cycle controller, prompt, record and
 * database, and checks what each operator action changes. The alarm tests first open the mould on
 * a picture with a part left in it, then call one session slot and look at the alarm, the clamp,
 * the held image and the new record rows. The settings tests enter region settings through the
 * controller and compare the edit set with the active and stored ones. Answers to questions are
 * queued before the slot is called. The last test checks a static function and needs no rig.
 */
#include "teach/RegionEditorSession.h"

#include "tests/teach/SessionRig.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace sessiontest;
using Session = RegionEditorSession;

// Text rows the tests read back in the rig's language.
constexpr int kTextDontDetectAll = 103;
// This text and the next take the camera's number, which counts from 1 while camera indices count
// from 0.
constexpr int kTextDontDetectCamera = 106;
constexpr int kTextTemplateAdded = 109;
constexpr int kTextSwitchToAlarmCamera = 107;
constexpr int kTextOpenDoorFirst = 195;

// Each test starts from an alarm raised by camera 0 and tries one way out of it. What happened
// before the action is remembered, so that only its own effects are judged.
class AlarmClearing : public testing::Test {
protected:
    // A part is left in camera 0's view; with two cameras camera 1 stays clean.
    void raiseAlarm(int cameraCount)
    {
        rig.build(cameraCount);
        rig.show(0, partLeftInMould());
        // The picture has to be in place before this call, because opening the mould is what
        // starts the judging.
        rig.mouldOpens();
        ASSERT_TRUE(rig.alarmShown());
        ASSERT_TRUE(rig.clampForbidden());
        ASSERT_TRUE(rig.alarmOutputOn());
        ASSERT_EQ(rig.controller->imageState(0, kMould), CycleController::kImageNgHeld);
        ASSERT_EQ(rig.editor.imageSource, EditorState::kLive)
            << "the alarm opens the editor on the live image";
        heldNg = rig.ngImage(0);
        ASSERT_FALSE(heldNg.isNull());
        // Rows written while raising the alarm are not the operator's, so newRecords() starts
        // counting after them.
        recordsBefore = rig.record.rows.size();
    }

    // The alarm is over: normal display, clamp released, the held NG image
    // stamped with the clearing method and due for saving.
    void expectCleared()
    {
        // Monitoring again: the re-check's verdict is on show for its 2 s.
        EXPECT_EQ(rig.controller->displayState(), CycleController::kResultShown);
        EXPECT_FALSE(rig.clampForbidden()) << "closing is allowed again";
        EXPECT_EQ(rig.editor.imageSource, EditorState::kOutside);
        EXPECT_TRUE(rig.window.calls.contains("clear alarm"));
        EXPECT_TRUE(rig.images.dueState(0, kMould).ngDue);
        // QImage compares by content, so the copy taken when the alarm was raised differs as soon
        // as anything is drawn on the held image.
        EXPECT_NE(rig.ngImage(0), heldNg) << "the clearing method is written on the held NG image";
    }

    QStringList newRecords() const { return rig.record.rows.mid(recordsBefore); }

    SessionRig rig;
    QImage heldNg;
    int recordsBefore = 0;
};

TEST_F(AlarmClearing, DontDetectForAllCamerasLetsTheMouldPass)
{
    raiseAlarm(2);
    // The index one past the last camera stands for all of them: with two cameras, 0 and 1 are
    // single views and 2 is the common one.
    rig.editor.editCamera = 2; // "all cameras"
    rig.prompt.answers = {true};

    rig.session->SlotNoCheckCur();

    expectCleared();
    // What it let through and why (the controller's row), then the operator's action.
    ASSERT_EQ(newRecords().size(), 2);
    // The row's text has its placeholders filled in, so only the fixed part before the first
    // percent sign can be compared.
    EXPECT_TRUE(newRecords()[0].startsWith(rig.texts(1176).section(QLatin1Char('%'), 0, 0)))
        << newRecords()[0].toStdString();
    EXPECT_EQ(newRecords()[1], rig.texts(kTextDontDetectAll));
}

// Only the NG camera is excused and camera 1 is clean, so judging it again ends the alarm. Unlike
// the choice for all cameras, this leaves just the operator's row and none from the controller.
TEST_F(AlarmClearing, DontDetectForTheNgCameraJudgesTheOthersAgain)
{
    raiseAlarm(2);
    rig.session->SlotChangeCamera(0);
    rig.prompt.answers = {true};

    rig.session->SlotNoCheckCur();

    expectCleared();
    EXPECT_EQ(newRecords(), QStringList{rig.texts(kTextDontDetectCamera).arg(1)});
}

// The action applies to the camera in view, and camera 1 has nothing to excuse. The session then
// only leaves a note, so the alarm, the clamp and the records stay as they were.
TEST_F(AlarmClearing, DontDetectOnAGoodCameraWhileAnotherIsNgOnlyPointsToTheAlarmCamera)
{
    raiseAlarm(2);
    rig.session->SlotChangeCamera(1);

    rig.session->SlotNoCheckCur();

    EXPECT_TRUE(rig.alarmShown());
    EXPECT_TRUE(rig.clampForbidden());
    EXPECT_EQ(rig.prompt.notes.last(), rig.texts(kTextSwitchToAlarmCamera));
    EXPECT_TRUE(newRecords().isEmpty());
}

TEST_F(AlarmClearing, DontDetectWaitsForTheSafetyDoorWhenAsked)
{
    // Set before the alarm is raised, so the door condition already holds when the operator acts.
    rig.app.params[164] = 1;
    raiseAlarm(1);
    rig.prompt.answers = {true};

    rig.session->SlotNoCheckCur();

    EXPECT_TRUE(rig.alarmShown());
    EXPECT_TRUE(rig.clampForbidden());
    EXPECT_EQ(rig.prompt.notes.last(), rig.texts(kTextOpenDoorFirst));
    // A yes was waiting, yet no question was asked: the door is checked before the confirmation,
    // so agreeing cannot get round it.
    EXPECT_TRUE(rig.prompt.questions.isEmpty());
}

TEST_F(AlarmClearing, AddAsTemplateTeachesTheFrameAndLetsTheMouldPass)
{
    raiseAlarm(1);
    rig.prompt.answers = {true};

    rig.session->SlotAddTemp();

    expectCleared();
    EXPECT_EQ(newRecords(), QStringList{rig.texts(kTextTemplateAdded).arg(1)});
    // The rig starts with one valid template, so the taught frame becomes the second. Files count
    // from 0, which makes it template1.bmp.
    EXPECT_EQ(rig.stations[0]->state().ValidTemplateCount(kMould), 2);
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("cammer12/template1.bmp")));

    // The next cycle with the same picture is judged with the new template.
    rig.mouldOpens();
    EXPECT_FALSE(rig.alarmShown());
    EXPECT_FALSE(rig.clampForbidden());
}

// A template belongs to one camera, so with the common view selected there is no frame to teach.
// The template count stays at the rig's one.
TEST_F(AlarmClearing, AddAsTemplateOnTheAllCamerasViewOnlyPointsToTheAlarmCamera)
{
    raiseAlarm(2);
    rig.session->SlotChangeCamera(2);
    ASSERT_EQ(rig.editor.editCamera, 2);

    rig.session->SlotAddTemp();

    EXPECT_TRUE(rig.alarmShown());
    EXPECT_EQ(rig.prompt.notes.last(), rig.texts(kTextSwitchToAlarmCamera));
    EXPECT_EQ(rig.stations[0]->state().ValidTemplateCount(kMould), 1);
}

TEST_F(AlarmClearing, RedetectAfterThePartWasTakenOutEndsTheAlarmWithAnOkImage)
{
    raiseAlarm(1);
    // The picture is swapped before the re-check, as the slot judges what the camera shows at that
    // time. No answer is queued, since this way out needs no confirmation and writes no record.
    rig.show(0, cleanMould());

    rig.session->SlotReCheck();

    expectCleared();
    EXPECT_TRUE(rig.images.dueState(0, kMould).okDue) << "the OK image of the re-detection is kept too";
    EXPECT_TRUE(newRecords().isEmpty());
}

// Nothing changes in the picture, so the re-check finds the part again. The alarm must then stay
// complete: held image, clamp and live view.
TEST_F(AlarmClearing, RedetectWithThePartStillThereKeepsTheAlarmAndTheClamp)
{
    raiseAlarm(1);

    rig.session->SlotReCheck();

    EXPECT_TRUE(rig.alarmShown());
    EXPECT_TRUE(rig.clampForbidden());
    EXPECT_EQ(rig.controller->imageState(0, kMould), CycleController::kImageNgHeld);
    EXPECT_EQ(rig.editor.imageSource, EditorState::kLive);
}

// Set up by hand because raiseAlarm() leaves a part in camera 0's view only. After camera 0 comes
// clean, the alarm goes on for camera 1 and the editor must move there by itself.
TEST_F(AlarmClearing, RedetectOnOneCameraMovesToTheCameraStillNg)
{
    rig.build(2);
    rig.show(0, partLeftInMould());
    rig.show(1, partLeftInMould());
    rig.mouldOpens();
    ASSERT_TRUE(rig.alarmShown());
    rig.session->SlotChangeCamera(0);
    rig.show(0, cleanMould());

    rig.session->SlotReCheck();

    EXPECT_TRUE(rig.alarmShown());
    EXPECT_EQ(rig.editor.editCamera, 1);
}

// The alarm output and the clamp are separate: looking at old pictures stops the output, but the
// clamp stays forbidden because the part has not been dealt with.
TEST_F(AlarmClearing, LeavingTheLiveImageDuringAnAlarmSilencesTheAlarmButHoldsTheClamp)
{
    raiseAlarm(1);

    rig.session->SlotChangeSource(EditorState::kRecentNg);

    EXPECT_FALSE(rig.alarmOutputOn());
    EXPECT_TRUE(rig.clampForbidden());
    EXPECT_TRUE(rig.alarmShown());
}

// Each test starts in region settings on the template image with product detection selected. The
// rig brings two regions and one template, so the counts expected below build on those.
class RegionSettings : public testing::Test {
protected:
    void SetUp() override
    {
        rig.build(1);
        rig.controller->SlotAdjustArea();
        ASSERT_EQ(rig.controller->displayState(), CycleController::kRegionSettings);
        ASSERT_EQ(rig.editor.imageSource, EditorState::kTemplate);
        ASSERT_EQ(rig.editor.editDetect, kMould) << "product detection is off";
    }

    CameraRegionEditor& regions() { return *rig.regionEditors[0]; }

    // Appends straight to the edit set without going through the mouse. The set takes over the
    // shape, and the new region gets the next free index: the first one added here is index 2.
    void addRegion(const QRect& rect)
    {
        auto shape = std::make_unique<ClustomRect>();
        shape->setRect(rect.x(), rect.y(), rect.width(), rect.height());
        regions().EditSet().AppendRegion(kMould, std::move(shape), 3, 25, 100, kFunctionDefect);
    }

    // Loads the table into a new set, so the count shows what was really written to the database
    // and not what the editor still holds in memory.
    int storedRegions()
    {
        RegionParamSet stored(0);
        stored.LoadRegionTable(rig.db, kWidth, kHeight);
        return stored.RegionCount(kMould);
    }

    SessionRig rig;
};

// Without an edit there is nothing to confirm, so leaving must go straight back to normal display
// with no question and no record row.
TEST_F(RegionSettings, EndSetWithoutChangeAsksAndWritesNothing)
{
    rig.session->SlotReturn();

    EXPECT_TRUE(rig.prompt.questions.isEmpty());
    EXPECT_TRUE(rig.record.rows.isEmpty());
    EXPECT_EQ(rig.controller->displayState(), CycleController::kNormal);
    EXPECT_EQ(rig.editor.imageSource, EditorState::kOutside);
    EXPECT_EQ(rig.window.calls.last(), QStringLiteral("state 0"));
}

TEST_F(RegionSettings, EndSetSavesTheEditedRegionsWhenTheOperatorAgrees)
{
    addRegion(QRect(20, 90, 40, 20));
    rig.prompt.answers = {true};

    rig.session->SlotReturn();

    // The rig's two regions plus the added one. The same count is then checked in the station's
    // active set, since saving has to reach both the database and the running detection.
    EXPECT_EQ(storedRegions(), 3);
    EXPECT_EQ(rig.stations[0]->regions().RegionCount(kMould), 3) << "detection reads the new set";
    EXPECT_FALSE(rig.record.rows.isEmpty());
}

// Regions are numbered by position, so deleting index 1 moves index 2 into its place. Ignore
// points belong to an area of the picture: those inside the deleted region go, while those of the
// region that moved up stay.
TEST_F(RegionSettings, DeletingASelectedRegionRenumbersTheRestAndErasesItsIgnorePoints)
{
    addRegion(QRect(20, 90, 30, 20));
    addRegion(QRect(100, 90, 30, 20));
    ASSERT_EQ(regions().EditSet().RegionCount(kMould), 4);
    CameraDetectionState& state = rig.stations[0]->state();
    cv::Mat points = cv::Mat::zeros(kHeight, kWidth, CV_8UC1);
    // OpenCV takes the row first, so this is x = 100, y = 30. The next point is x = 25, y = 95,
    // inside the rectangle that starts at (20, 90) and is 30 x 20.
    points.at<uchar>(30, 100) = 255; // inside region 2 (the second cavity)
    points.at<uchar>(95, 25) = 255; // inside region 3
    ASSERT_TRUE(state.SetIgnorePoints(kMould, points));
    rig.session->SlotChangeOp(); // the areas page
    regions().Press(QPoint(120, 70)); // a press selects the region under it
    regions().Release(QPoint(120, 70));
    ASSERT_EQ(regions().SelectedIndex(), 1);
    rig.prompt.answers = {true};

    rig.session->SlotDeleteROI();

    const RegionParamSet& set = regions().EditSet();
    ASSERT_EQ(set.RegionCount(kMould), 3);
    EXPECT_EQ(QRect(*set.Shape(kMould, 1)), QRect(20, 90, 30, 20)) << "region 3 moved up";
    EXPECT_EQ(state.IgnorePoints(kMould).at<uchar>(30, 100), 0);
    EXPECT_EQ(state.IgnorePoints(kMould).at<uchar>(95, 25), 255);
}

// The first template has to remain. A yes is queued to show that the session never gets as far as
// asking: it leaves one note, and both the template count and the file are unchanged.
TEST_F(RegionSettings, DeletingTheFirstTemplateOnlyWarns)
{
    rig.prompt.answers = {true};

    rig.session->SlotTempDeleteCur();

    EXPECT_TRUE(rig.prompt.questions.isEmpty());
    EXPECT_EQ(rig.prompt.notes.size(), 1);
    EXPECT_EQ(rig.stations[0]->state().ValidTemplateCount(kMould), 1);
    EXPECT_TRUE(QFile::exists(QStringLiteral("cammer12/template0.bmp")));
}

TEST_F(RegionSettings, PolygonButtonFinishesTheClickedPolygon)
{
    rig.session->SlotChangeOp();
    // The same button starts and ends a polygon. After this first call polygonEnding() is true,
    // which means the next call closes the shape.
    rig.session->SlotDrawPloygn();
    ASSERT_TRUE(rig.session->polygonEnding());
    // Each press and release at one point adds a corner, with no dragging between them.
    for (QPoint p : {QPoint(20, 90), QPoint(60, 90), QPoint(60, 115), QPoint(20, 110)}) {
        regions().Press(p);
        regions().Release(p);
    }

    rig.session->SlotDrawPloygn();

    EXPECT_FALSE(rig.session->polygonEnding());
    // The four clicks make a single region on top of the rig's two, and drawing mode is off again
    // so that later presses can select.
    EXPECT_EQ(regions().EditSet().RegionCount(kMould), 3);
    EXPECT_EQ(rig.editor.drawMode, EditorState::kNoDrawing);
}

// Which controls the panel shows, by picture source, page, alarm and cameras.
TEST(EditorPanelControls, FollowTheSourcePageAndAlarm)
{
    using C = Session::Control;
    // One row of the table: the state given to the panel and the exact set of controls expected
    // for it.
    struct Case {
        const char* what;
        int source;
        bool templatesPage;
        bool alarm;
        int cameras;
        std::set<C> shown;
    };
    const std::set<C> templateCommon{C::kReturn, C::kChangeSource, C::kChangeDetect};
    // Takes the base set by value, so the shared sets stay unchanged while each row adds its own
    // controls.
    auto with = [](std::set<C> base, std::initializer_list<C> more) {
        base.insert(more);
        return base;
    };
    const std::set<C> areas = with(templateCommon,
        {C::kChangeOp, C::kDrawRect, C::kDrawCircle, C::kDrawPloygn, C::kDrawHand, C::kCopyArea,
            C::kDeleteROI, C::kDeleteAllROI});
    const std::set<C> templates
        = with(templateCommon, {C::kEditArea, C::kTempLast, C::kTempNext, C::kTempDeleteCur});
    const std::set<C> records = with(templateCommon, {C::kTempLast, C::kTempNext});
    // The camera button comes with more than one camera, except outside the editor, where nothing
    // is shown even in an alarm. The page flag is set both ways among the record sources to show
    // that it matters only for the template source.
    const Case cases[] = {
        {"areas page, one camera", EditorState::kTemplate, false, false, 1, areas},
        {"areas page, two cameras", EditorState::kTemplate, false, false, 2, with(areas, {C::kChangeCamera})},
        {"templates page", EditorState::kTemplate, true, false, 1, templates},
        {"templates page in an alarm", EditorState::kTemplate, true, true, 1,
            with(templates, {C::kAutoChange})},
        {"live image", EditorState::kLive, true, false, 1, {C::kChangeSource}},
        {"live image in an alarm", EditorState::kLive, true, true, 3,
            {C::kChangeSource, C::kChangeCamera, C::kAddTemp, C::kNoCheckCur, C::kAutoChange, C::kReCheck}},
        {"recent NG", EditorState::kRecentNg, true, false, 1, with(records, {C::kAddTemp})},
        {"OK records", EditorState::kOkRecords, false, true, 1, records},
        {"NG records", EditorState::kNgRecords, true, false, 2, with(records, {C::kChangeCamera})},
        {"outside the editor", EditorState::kOutside, true, true, 2, {}},
    };
    for (const Case& c : cases) {
        const Session::Controls controls
            = Session::VisibleControls(c.source, c.templatesPage, c.alarm, c.cameras);
        // Collected into a set so that one comparison catches both a missing control and one too
        // many. The cast relies on the control values running from 0 without gaps up to
        // kControlCount.
        std::set<C> shown;
        for (int i = 0; i < Session::kControlCount; ++i)
            if (controls[static_cast<size_t>(i)])
                shown.insert(static_cast<C>(i));
        EXPECT_EQ(shown, c.shown) << c.what;
    }
}

} // namespace
