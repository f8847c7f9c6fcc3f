// The clamp and the ejector are released only on evidence: a verdict counts
// when the camera judged, for this detection, a frame newer than its trigger;
// a detection switched off, a stale camera, or a question answered while
// verdicts were still out never clear a hold, and a restart keeps every hold.
#include "tests/monitor/ControllerRig.h"
#include "tests/monitor/SteppedPool.h"

#include "monitor/CycleObserver.h"

#include <gtest/gtest.h>

namespace {

using Evidence = CameraStation::Evidence;

// The standard machine of the controller tests: cycle start at 150 ms, product
// detection at 650 ms, mould detection at 1450 ms, no re-detections.
constexpr qint64 kProduct_ms = 650;
constexpr qint64 kMould_ms = 1450;

class Evidenced : public testing::Test {
protected:
    void SetUp() override
    {
        rig.p()[133] = 1;
        rig.p()[72] = 5;
        rig.p()[73] = 8;
        rig.p()[143] = 0;
        rig.p()[147] = 1;
        rig.p()[131] = 0; // no password protection
        rig.state.startup.maxNgImages = 10;
    }
    void startMachine(int cameras = 1)
    {
        rig.build(cameras);
        rig.advance(50);
        rig.setInput(0, true);
    }
    void at(qint64 t_ms) { rig.advance(t_ms - rig.clock.monotonic_ms()); }
    void verdictOf(int detect, bool ok)
    {
        for (auto& s : rig.stations)
            s->verdict = [detect, ok, old = s->verdict](int d) { return d == detect ? ok : old(d); };
    }
    bool alarmShown() const { return rig.controller->displayState() == CycleController::kAlarmShown; }
    bool recorded(const QString& text) const
    {
        return std::any_of(
            rig.record.rows.begin(), rig.record.rows.end(), [&](const QString& row) { return row.contains(text); });
    }

    ControllerRig rig;
};

// An alarm, then the detection is switched off in the settings, then every way
// of re-checking it: none of them may clear the alarm on cameras it never judged.
struct ReCheckPath {
    const char* name;
    std::function<void(ControllerRig&)> recheck;
};

class DisabledReCheck : public Evidenced, public testing::WithParamInterface<ReCheckPath> { };

TEST_P(DisabledReCheck, OfAProductDetectionSwitchedOffKeepsTheAlarmAndTheEjector)
{
    startMachine();
    verdictOf(0, false);
    at(kProduct_ms);
    ASSERT_TRUE(alarmShown());
    ASSERT_TRUE(rig.ejectorOn());

    // The setter switches product detection off while the alarm is up.
    rig.p()[133] = 0;
    ParamStore::deriveDetections(rig.p());
    verdictOf(0, true); // the part is gone, but nobody looks for it
    GetParam().recheck(rig);

    EXPECT_TRUE(alarmShown()) << "a detection that is off judged nothing";
    EXPECT_TRUE(rig.ejectorOn());
    EXPECT_EQ(rig.controller->verdict(0).evidence, Evidence::kDetectionOff);
    EXPECT_EQ(rig.camera().runs(0), 1) << "only the first, enabled judging ran";
}

INSTANTIATE_TEST_SUITE_P(Table, DisabledReCheck,
    testing::Values(ReCheckPath{"EditorReCheck", [](ControllerRig& r) { r.controller->editorReCheck(); }},
        ReCheckPath{"ReCheck", [](ControllerRig& r) { r.controller->ReCheck(); }},
        ReCheckPath{"Door",
            [](ControllerRig& r) {
                r.screen.onAlarmReCheck = [&r] { r.controller->editorReCheck(); };
                r.pulseInput(1, 300);
                r.advance(300);
            }}),
    [](const testing::TestParamInfo<ReCheckPath>& info) { return std::string(info.param.name); });

TEST(DisabledMould, TurntableDoorReCheckNeverLooksAtTheMouldThatIsOff)
{
    // A turntable that runs only its left mould: detections 2 and 3 are off.
    ControllerRig rig;
    rig.p()[189] = 2;
    rig.p()[191] = 0;
    rig.p()[133] = 0;
    rig.p()[73] = 5;
    rig.p()[143] = 0;
    rig.p()[147] = 0;
    rig.build();
    rig.camera().verdict = [](int d) { return d != 1; };
    rig.advance(50);
    rig.setInput(0, true);
    rig.advance(600);
    ASSERT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    ASSERT_EQ(rig.controller->currentDetect(), 1);

    // The door opens with the table's shift inputs showing the right mould.
    rig.camera().verdict = [](int) { return true; };
    rig.screen.onAlarmReCheck = [&rig] { rig.controller->editorReCheck(); };
    rig.setInput(0, false);
    rig.setInput(3, true);
    rig.pulseInput(1, 100);
    rig.advance(100);
    EXPECT_EQ(rig.controller->side(), 1) << "the right mould is not watched";
    EXPECT_EQ(rig.camera().runs(3), 0);
    EXPECT_NE(rig.controller->displayState(), CycleController::kAlarmShown) << "the left mould judged OK";
}

TEST_F(Evidenced, ACameraThatDeliversNoNewFrameIsNotJudgedAndHoldsTheClamp)
{
    startMachine(2);
    at(kProduct_ms);
    ASSERT_FALSE(rig.ejectorOn());
    // Camera 2's stream stops; its control channel still answers (it stays live).
    rig.camera(1).streaming = false;
    at(kMould_ms);

    EXPECT_TRUE(rig.clampOn()) << "camera 2 judged nothing newer than the mould opening";
    EXPECT_TRUE(alarmShown());
    EXPECT_EQ(rig.controller->verdict(0).evidence, Evidence::kJudged);
    EXPECT_TRUE(rig.controller->verdict(0).ok);
    EXPECT_EQ(rig.controller->verdict(1).evidence, Evidence::kNoNewPicture);
    EXPECT_FALSE(rig.controller->verdict(1).passes());
    EXPECT_TRUE(recorded(QStringLiteral("T1175"))) << rig.record.rows.join('\n').toStdString();

    // Re-checked while it is still stale: still not judged.
    rig.advance(2000);
    rig.controller->editorReCheck();
    EXPECT_TRUE(alarmShown());
    EXPECT_TRUE(rig.clampOn());

    // Its frames come again: the re-check judges it and clears the alarm.
    rig.camera(1).streaming = true;
    rig.controller->editorReCheck();
    EXPECT_FALSE(alarmShown());
    EXPECT_FALSE(rig.clampOn());
}

TEST_F(Evidenced, EveryReasonANotJudgedCameraGivesHoldsTheClampAndIsNamed)
{
    for (const Evidence why : {Evidence::kNoNewPicture, Evidence::kTemplatesDoNotFit, Evidence::kNoTemperature}) {
        SCOPED_TRACE(static_cast<int>(why));
        ControllerRig fresh;
        fresh.p() = rig.p();
        fresh.build();
        fresh.camera().evidenceFor = [why](int d) { return d == 1 ? why : Evidence::kJudged; };
        fresh.advance(50);
        fresh.setInput(0, true);
        fresh.advance(kMould_ms - 50);
        EXPECT_TRUE(fresh.clampOn());
        EXPECT_EQ(fresh.controller->displayState(), CycleController::kAlarmShown);
        EXPECT_EQ(fresh.controller->verdict(0).evidence, why);
        EXPECT_EQ(fresh.camera().verdict(1), true) << "the camera's own verdict would have been OK";
    }
}

TEST_F(Evidenced, ADetectionDueBeforeACamerasNextFrameWaitsForIt)
{
    // A camera of five frames a second and a product detection due at once:
    // the frame it had at the mould's opening shows the mould still moving.
    rig.p()[72] = 0;
    rig.p()[147] = 0;
    rig.build();
    rig.camera().frameInterval_ms = 200;
    rig.advance(130);
    rig.setInput(0, true); // at 130 ms; the camera's last frame came at 0 ms
    EXPECT_EQ(rig.camera().runs(0), 0) << "judged on a frame from before the trigger";
    EXPECT_TRUE(rig.ejectorOn());
    at(210); // its next frame came at 200 ms
    EXPECT_EQ(rig.camera().runs(0), 1);
    EXPECT_EQ(rig.controller->verdict(0).evidence, Evidence::kJudged);
    EXPECT_FALSE(rig.ejectorOn()) << "a good product, judged on a frame of its own";
    EXPECT_FALSE(alarmShown());
}

TEST_F(Evidenced, AReDetectionWaitsForAFrameNewerThanTheVerdictThatAskedForIt)
{
    rig.p()[143] = 1;
    startMachine();
    rig.camera().frameInterval_ms = 1000; // a camera that sends one frame a second
    verdictOf(1, false);
    at(kMould_ms);
    ASSERT_TRUE(rig.controller->redetectRequested());
    const int judged = rig.camera().runs(1);
    verdictOf(1, true);
    rig.advance(300); // passes come, but no frame has since the NG
    EXPECT_EQ(rig.camera().runs(1), judged) << "judged again on the frame that was NG";
    EXPECT_TRUE(rig.clampOn());
    at(2100); // the next frame
    EXPECT_EQ(rig.camera().runs(1), judged + 1);
    EXPECT_FALSE(rig.clampOn());
}

TEST_F(Evidenced, AReDetectionOfACameraThatSendsNothingIsNotJudgedAfterAWhile)
{
    rig.p()[143] = 1;
    startMachine();
    verdictOf(1, false);
    at(kMould_ms);
    ASSERT_TRUE(rig.controller->redetectRequested());
    rig.camera().streaming = false;
    verdictOf(1, true);
    rig.advance(1200);
    EXPECT_TRUE(rig.clampOn());
    EXPECT_TRUE(alarmShown());
    EXPECT_EQ(rig.controller->verdict(0).evidence, Evidence::kNoNewPicture);
}

TEST_F(Evidenced, DontDetectNamesWhatItLetsThroughAndWhy)
{
    startMachine(2);
    at(kProduct_ms);
    rig.camera(1).streaming = false;
    at(kMould_ms);
    ASSERT_TRUE(alarmShown());
    rig.controller->editorDontDetectAll();
    EXPECT_FALSE(alarmShown());
    EXPECT_FALSE(rig.clampOn()) << "the operator's decision";
    const QString row = rig.record.rows.filter(QStringLiteral("T1176")).join(QString());
    EXPECT_TRUE(row.contains(QStringLiteral("2"))) << rig.record.rows.join('\n').toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral("T1170"))) << "camera 2 had no new picture";
}

class ObserverOfVerdicts : public CycleObserver {
public:
    std::vector<CameraVerdict> last;
    void detectionCombined(int, const std::vector<CameraVerdict>& cameras, bool, int) override
    {
        last = cameras;
    }
};

TEST_F(Evidenced, ANotJudgedCameraIsNeverReportedOk)
{
    ObserverOfVerdicts observer;
    startMachine(2);
    rig.controller->setObserver(&observer);
    rig.camera(1).streaming = false;
    at(kProduct_ms);
    EXPECT_TRUE(observer.last.empty()) << "the judging waits a moment for camera 2's next frame";
    at(1150 + 20); // a second after the cycle's trigger it judges without one
    ASSERT_EQ(observer.last.size(), 2u);
    EXPECT_TRUE(observer.last[0].ok);
    EXPECT_FALSE(observer.last[1].ok);
    EXPECT_EQ(observer.last[1].evidence, Evidence::kNoNewPicture);
}

// A restart between one camera's NG and the combined verdict: nothing of the
// round is combined, but the hold its NG set is kept.
TEST(RestartInARound, AProductNgTakenBeforeTheRestartStillHoldsTheEjector)
{
    SteppedPool pool;
    ControllerRig rig;
    rig.p()[133] = 1;
    rig.p()[72] = 5;
    rig.p()[73] = 8;
    rig.p()[147] = 1;
    rig.pool = &pool;
    rig.build(2);
    for (auto& s : rig.stations)
        s->onPool = true;
    rig.camera(0).verdict = [](int d) { return d != 0; };
    rig.advance(50);
    rig.setInput(0, true);
    rig.advance(kProduct_ms - 50);
    ASSERT_EQ(pool.waiting(), 2);
    pool.deliverOne(0); // camera 1's NG: the ejector is held at once
    ASSERT_TRUE(rig.ejectorOn());
    ASSERT_NE(rig.controller->displayState(), CycleController::kAlarmShown);

    pool.forget(); // killed with camera 2's verdict still out
    rig.restart();
    EXPECT_TRUE(rig.ejectorOn()) << "the product NG outlives the program";
    rig.advance(1000);
    EXPECT_TRUE(rig.ejectorOn());
}

TEST(RestartInARound, AnAlarmShownAgainDoesNotClearItselfOnADoorThatWasAlreadyOpen)
{
    ControllerRig rig;
    rig.p()[133] = 1;
    rig.p()[72] = 5;
    rig.p()[147] = 1;
    rig.build();
    rig.camera().verdict = [](int d) { return d != 0; };
    rig.screen.onAlarmReCheck = [&rig] { rig.controller->editorReCheck(); };
    rig.advance(50);
    rig.setInput(0, true);
    rig.advance(kProduct_ms);
    ASSERT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);

    // The operator has the door open when the monitor is killed and restarted.
    rig.inputs |= 1u << 1;
    rig.camera().verdict = [](int) { return true; };
    rig.restart();
    rig.advance(1000);
    EXPECT_EQ(rig.controller->displayState(), CycleController::kAlarmShown)
        << "a door already open is no door opening";
    EXPECT_FALSE(rig.screen.calls.contains(QStringLiteral("recheck")));
    EXPECT_TRUE(rig.ejectorOn());

    // Closed and opened again: that is a door opening, and it re-checks.
    rig.setInput(1, false);
    rig.advance(200);
    rig.pulseInput(1, 300);
    rig.advance(300);
    EXPECT_NE(rig.controller->displayState(), CycleController::kAlarmShown);
}

// Questions answered while verdicts are still out on the pool act on the state
// after those verdicts are taken.
class LateAnswer : public Evidenced {
protected:
    void SetUp() override
    {
        Evidenced::SetUp();
        rig.pool = &pool;
        rig.build(2);
        for (auto& s : rig.stations)
            s->onPool = true;
        rig.advance(50);
        rig.setInput(0, true);
    }
    SteppedPool pool;
};

TEST_F(LateAnswer, AStopConfirmedWhileAProductNgCameInDoesNothing)
{
    rig.camera(1).verdict = [](int d) { return d != 0; };
    at(kProduct_ms - 100);
    // While the stop question is open the product delay ends: its cameras are
    // judged on the pool, and the operator answers yes before they are taken.
    rig.prompt.confirmWith = [&](const QString&) {
        at(kProduct_ms);
        EXPECT_EQ(pool.waiting(), 2) << "the verdicts are still out";
        return true;
    };
    rig.controller->SlotStartStop();
    EXPECT_TRUE(alarmShown()) << "camera 2's product NG raised the alarm: the stop was asked in another state";
    EXPECT_NE(rig.controller->detectionMode(), CycleController::kDetecting);
    EXPECT_TRUE(rig.ejectorOn()) << "a stop's rest state must not lift the product NG";
    EXPECT_TRUE(rig.alarmOn());
    EXPECT_TRUE(recorded(QStringLiteral("T1027")));
}

TEST_F(LateAnswer, AResampleConfirmedWhileAMouldNgCameInDoesNothing)
{
    at(kProduct_ms);
    pool.deliverAll();
    ASSERT_FALSE(rig.ejectorOn());
    rig.p()[143] = 1;
    rig.camera(0).verdict = [](int d) { return d != 1; };
    at(kMould_ms - 100);
    rig.prompt.confirmWith = [&](const QString&) {
        at(kMould_ms);
        EXPECT_EQ(pool.waiting(), 2);
        return true;
    };
    rig.controller->SlotReTrain();
    EXPECT_NE(rig.controller->detectionMode(), CycleController::kResampling);
    EXPECT_TRUE(rig.clampOn());
    EXPECT_TRUE(recorded(QStringLiteral("T1027")));
}

// 152 switched off while its NG ejector pulse runs, then a product alarm: the
// pulse's end must not lift the ejector under that alarm.
TEST_F(Evidenced, NgEjectorPulseEndDoesNotLiftAProductAlarmRaisedAfterTheSettingChanged)
{
    rig.p()[152] = 1;
    rig.p()[144] = 20; // a 2 s pulse
    startMachine();
    verdictOf(0, false);
    at(kProduct_ms);
    ASSERT_FALSE(alarmShown()) << "the NG pulse hands the product to the machine";
    rig.p()[152] = 0;
    rig.controller->SlotManualTrig(0);
    rig.advance(100);
    ASSERT_TRUE(alarmShown());
    ASSERT_TRUE(rig.ejectorOn());
    rig.advance(2500); // the pulse ends
    EXPECT_TRUE(rig.ejectorOn());
}

TEST_F(Evidenced, WhileTheCameraCountQuestionIsOpenNothingIsReleased)
{
    startMachine();
    rig.controller->holdForCameraCheck(true);
    at(kProduct_ms);
    EXPECT_TRUE(rig.ejectorOn()) << "the product judged OK, but some cavities may have no camera";
    at(kMould_ms);
    EXPECT_TRUE(rig.clampOn());

    // The operator answers that the monitor runs on with the cameras it has.
    rig.controller->holdForCameraCheck(false);
    rig.setInput(0, false);
    at(2000);
    rig.setInput(0, true);
    at(2000 + kMould_ms);
    EXPECT_FALSE(rig.clampOn()) << "a mould judged OK after the answer releases";
}

} // namespace
