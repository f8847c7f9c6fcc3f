/*
 * Touches the controls of the camera settings page and checks two effects: which slot of
 * state.editParams changes, and which calls reach the fake targets, logged as text. Tuning values
 * lie in blocks of eight, setting i of camera c at i * 8 + c, and the mirrors follow the same
 * pattern from 40 and 48. Tuning, mirrors and shading reach the targets at once, while the speed
 * and the black area switch wait for store(). The page works on one selected camera, taken from
 * currentCamera when it is built.
 */
#include "settings/ui/CameraParamWidget.h"
#include "tests/settings/PageRig.h"
#include "widgets/Edit.h"

#include <QSignalSpy>

namespace {

class CameraPage : public PageRig {
protected:
    QPushButton* named(CameraParamWidget& page, const char* objectName)
    {
        auto* found = page.findChild<QPushButton*>(QString::fromLatin1(objectName));
        // EXPECT is used because the ASSERT macros need a function returning void; the name in the
        // message tells which button was not found.
        EXPECT_NE(nullptr, found) << objectName;
        return found;
    }
};

TEST_F(CameraPage, TuningBoxesWriteTheSelectedCameraAndReachItAtOnce)
{
    targets.cameras = 3;
    currentCamera = 1;
    // Each setting of camera 1 starts at a different value, 10 to 14, so a box tied to the wrong
    // slot would show.
    for (int i = 0; i < 5; ++i)
        state.editParams[i * 8 + 1] = 10 + i;
    CameraParamWidget page(context());
    page.load();
    EXPECT_TRUE(targets.calls.isEmpty()); // loading tunes nothing

    for (int i = 0; i < CameraParamWidget::kTuningBoxes; ++i) {
        targets.calls.clear();
        // The button adds 5. For box 2 that turns 12 into 17, stored in slot 2 * 8 + 1 = 17 and
        // sent as "applyTuning 1 2 17".
        touch(page.tuningBox(i)->stepButton(5));
        EXPECT_EQ(15 + i, state.editParams[i * 8 + 1]) << i;
        EXPECT_EQ(QStringList{QStringLiteral("applyTuning 1 %1 %2").arg(i).arg(15 + i)}, targets.calls);
        EXPECT_EQ(0, state.params[i * 8 + 1]); // the live block waits for the apply step
    }
    // Slots 0 and 2 hold the same setting for the cameras on either side and must stay untouched.
    EXPECT_EQ(0, state.editParams[0]);
    EXPECT_EQ(0, state.editParams[2]);
}

TEST_F(CameraPage, SpeedWaitsForTheApplyStep)
{
    CameraParamWidget page(context());
    page.load();
    touch(page.speedBox()->stepButton(1));
    EXPECT_TRUE(targets.calls.isEmpty());
    // The touch shows only in the box so far; slot 139 is written by store().
    EXPECT_EQ(0, state.editParams[139]);
    page.store();
    EXPECT_EQ(1, state.editParams[139]);
}

TEST_F(CameraPage, UntunedCameraKeepsItsStoredValueOnStore)
{
    // The box cannot show an exposure of 0; only a touch may change it.
    state.editParams[0] = 0;
    CameraParamWidget page(context());
    page.load();
    // The box shows 1 in place of the stored 0. If store() wrote back whatever the boxes show,
    // opening and saving the page would change the camera's value.
    EXPECT_EQ(QStringLiteral("1"), page.tuningBox(0)->field()->text());
    page.store();
    EXPECT_EQ(0, state.editParams[0]);
}

TEST_F(CameraPage, MirrorsWriteTheSelectedCameraAndReachItAtOnce)
{
    currentCamera = 1;
    // The vertical mirror of camera 1 starts on, so the single touch further down turns it off.
    state.editParams[48 + 1] = 1;
    CameraParamWidget page(context());
    page.load();
    EXPECT_TRUE(page.verticalMirror()->isChecked());
    touch(page.horizontalMirror());
    EXPECT_EQ(1, state.editParams[40 + 1]);
    // Each call carries the camera and both mirrors, horizontal before vertical. The first touch
    // therefore sends 1 1 with the vertical one still on, the second 1 0.
    EXPECT_EQ(QStringList{QStringLiteral("applyMirror 1 1 1")}, targets.calls);
    touch(page.verticalMirror());
    EXPECT_EQ(0, state.editParams[48 + 1]);
    EXPECT_EQ(QStringLiteral("applyMirror 1 1 0"), targets.calls.value(1));
    EXPECT_EQ(0, state.editParams[40]);
}

TEST_F(CameraPage, ShadingReachesEveryCameraAtOnce)
{
    CameraParamWidget page(context());
    page.load();
    // The call has no camera number, only the new state, so two touches send 1 and then 0.
    touch(page.shadingCheck());
    touch(page.shadingCheck());
    EXPECT_EQ(
        (QStringList{QStringLiteral("applyShading 1"), QStringLiteral("applyShading 0")}), targets.calls);
}

TEST_F(CameraPage, SwitchCameraWrapsSaysWhichCameraAndRelabelsForThermalCameras)
{
    // Indices count from 0 but the label counts from 1, so index 2 reads as camera 3 of 3.
    targets.cameras = 3;
    targets.thermalCameras = {0};
    currentCamera = 2;
    state.editParams[0] = 95; // emissivity of camera 1
    state.editParams[24 + 1] = 150; // truth of camera 2
    CameraParamWidget page(context());
    page.load();
    page.show();
    EXPECT_EQ(QStringLiteral("曝光时间"), page.tuningBox(0)->label()->text());
    EXPECT_EQ(QStringLiteral("正在调整：相机3（共3台）"), page.tunedCameraLabel()->text());
    EXPECT_TRUE(page.tunedCameraLabel()->isVisible());

    // Going on from the last camera wraps to index 0, which is the thermal one here. The camera
    // shown changes with it, and the boxes get their thermal names.
    touch(named(page, "pCButtonCamera"));
    EXPECT_EQ(0, page.selectedCamera());
    EXPECT_EQ(QStringLiteral("正在调整：相机1（共3台）"), page.tunedCameraLabel()->text());
    EXPECT_EQ(QStringList{QStringLiteral("showCamera 0")}, targets.calls);
    const char* thermal[] = {"发射率", "反射温度", "大气温度", "温度范围", "目标距离"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QString::fromUtf8(thermal[i]), page.tuningBox(i)->label()->text());
    // The fourth box changes its limit with the kind of camera, 2 for thermal and 200 otherwise.
    // Were the limit of 2 kept, the 150 stored for the next camera would not fit.
    EXPECT_EQ(2, page.tuningBox(3)->maximum());
    // The speed box is hidden for a thermal camera and has to return for the next one.
    EXPECT_FALSE(page.speedBox()->isVisible());
    EXPECT_EQ(QStringLiteral("95"), page.tuningBox(0)->field()->text());

    touch(named(page, "pCButtonCamera"));
    EXPECT_EQ(1, page.selectedCamera());
    EXPECT_EQ(QStringLiteral("正在调整：相机2（共3台）"), page.tunedCameraLabel()->text());
    const char* visible[] = {"曝光时间", "增益调节", "清晰度", "真实度", "Gamma"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QString::fromUtf8(visible[i]), page.tuningBox(i)->label()->text());
    EXPECT_EQ(200, page.tuningBox(3)->maximum());
    EXPECT_EQ(QStringLiteral("150"), page.tuningBox(3)->field()->text());
    EXPECT_TRUE(page.speedBox()->isVisible());
    EXPECT_EQ(QStringLiteral("showCamera 1"), targets.calls.value(1));
    EXPECT_EQ(2, targets.calls.size()); // switching tunes nothing
}

TEST_F(CameraPage, SwitchingCameraKeepsUnconfirmedSwitches)
{
    CameraParamWidget page(context());
    page.load();
    touch(check(&page, text("Enable black area")));
    // Neither this nor the black area switch has been stored when the camera changes. Reloading
    // them along with the tuning boxes would lose both touches.
    touch(page.speedBox()->stepButton(5));
    touch(named(page, "pCButtonCamera"));
    page.store();
    EXPECT_EQ(1, state.editParams[195]);
    EXPECT_EQ(5, state.editParams[139]);
}

TEST_F(CameraPage, RestoreAsksThenTheCameraReadsItsDefaultsBack)
{
    // The refusal comes first: no call may go out, and the box keeps its 30. Calls, questions and
    // the stored value are reset in each round so that the two do not mix.
    for (const bool yes : {false, true}) {
        targets.calls.clear();
        prompt.questions.clear();
        prompt.answers = {yes};
        currentCamera = 1;
        state.editParams[1] = 30;
        CameraParamWidget page(context());
        page.load();
        touch(named(page, "pCButtonRestoreDefaultSettings"));
        EXPECT_EQ(QStringList{text("Are you sure you want to \r\n re年store the default settings")},
            prompt.questions);
        EXPECT_EQ(yes ? QStringList{QStringLiteral("restoreDefaults 1")} : QStringList(), targets.calls);
        // The fake camera reads back an exposure of 42.
        EXPECT_EQ(yes ? QStringLiteral("42") : QStringLiteral("30"), page.tuningBox(0)->field()->text());
    }
}

TEST_F(CameraPage, AutoExposureAsksTheSelectedCamera)
{
    currentCamera = 1;
    CameraParamWidget page(context());
    // The page has not been loaded; the button needs only the selected camera.
    touch(named(page, "pCButtonOpenAutoExposeTime"));
    EXPECT_EQ(QStringList{QStringLiteral("autoExposure 1")}, targets.calls);
}

TEST_F(CameraPage, CurrentCameraBeyondTheCamerasStartsAtTheFirst)
{
    targets.cameras = 2;
    // With two cameras an index of 5 falls back to the first, not to the last.
    currentCamera = 5;
    CameraParamWidget page(context());
    EXPECT_EQ(0, page.selectedCamera());
    // The step goes to camera 0: setting 1 rises from 0 to 1, which gives "applyTuning 0 1 1".
    touch(page.tuningBox(1)->stepButton(1));
    EXPECT_EQ(QStringList{QStringLiteral("applyTuning 0 1 1")}, targets.calls);
}

TEST_F(CameraPage, SimpleDisplayLeavesOnlyTheBoxes)
{
    CameraParamWidget page(context());
    page.load();
    // Needed for the visibility checks, since a widget inside a hidden window reports that it is
    // not visible.
    page.show();
    QSignalSpy modes(&page, &CameraParamWidget::showModeChange);
    QPushButton* mode = named(page, "pCButtonShowMode");
    CheckBox* blackArea = check(&page, text("Enable black area"));
    QPushButton* sort = button(&page, QStringLiteral("排序"));
    // The button names the display it leads to, not the current one, so its text changes with each
    // touch.
    EXPECT_EQ(text("Simplely D"), mode->text());

    touch(mode);
    ASSERT_EQ(1, modes.size());
    // The signal carries 1 for the simple display and 0 for the complete one.
    EXPECT_EQ(1, modes.at(0).at(0).toInt());
    EXPECT_FALSE(blackArea->isVisible());
    EXPECT_FALSE(sort->isVisible());
    EXPECT_FALSE(page.horizontalMirror()->isVisible());
    EXPECT_TRUE(page.tuningBox(0)->isVisible());
    EXPECT_TRUE(page.speedBox()->isVisible());
    EXPECT_TRUE(page.tunedCameraLabel()->isVisible()) << "simple display still says which camera";
    EXPECT_EQ(text("Completely D"), mode->text());

    touch(mode);
    EXPECT_EQ(0, modes.at(1).at(0).toInt());
    EXPECT_TRUE(blackArea->isVisible());
    EXPECT_TRUE(sort->isVisible());
}

TEST_F(CameraPage, SortOpensTheCameraOrder)
{
    CameraParamWidget page(context());
    // The page only asks for the camera order to be opened; the request is read from the rig's
    // list.
    touch(button(&page, QStringLiteral("排序")));
    EXPECT_EQ(QStringList{QStringLiteral("cameraOrder")}, opened);
}

} // namespace
