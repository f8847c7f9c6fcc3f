#include "tests/monitor/ControllerRig.h"

#include <gtest/gtest.h>

namespace {

HealthReading Reading(unsigned findings)
{
    HealthReading reading;
    reading.checked = true;
    reading.findings = findings;
    return reading;
}

// A standard machine (product 0.5 s and mould 0.8 s after the opening, 0.1 s
// debounce, two re-detections) whose camera's view is degraded in the cycles the
// test names; a warning needs 3 deviant cycles and ends after 2 clean ones.
class HealthCycles : public testing::Test {
protected:
    void SetUp() override
    {
        rig.p()[133] = 1;
        rig.p()[72] = 5;
        rig.p()[73] = 8;
        rig.p()[143] = 2;
        rig.p()[147] = 1;
        rig.state.startup.maxNgImages = 10;
        rig.health.onsetCycles = 3;
        rig.health.recoveryCycles = 2;
    }

    void build()
    {
        rig.build();
        rig.camera().health = [this](int) { return Reading(degraded(cycle) ? kHealthBlurred : 0u); };
        QObject::connect(rig.controller.get(), &CycleController::sigCameraHealth,
            [this](int camera, bool warning, unsigned findings, const QDateTime&) {
                emitted << QStringLiteral("%1 %2 %3").arg(camera).arg(warning).arg(findings);
            });
        rig.advance(50);
    }

    // One moulding cycle: the mould opens, both detections run (product at
    // +0.6 s, mould at +1.4 s), the mould closes; 2 s in all.
    void runCycle()
    {
        ++cycle;
        rig.setInput(0, true);
        rig.advance(1400);
        rig.setInput(0, false);
        rig.advance(600);
    }

    int recorded(const QString& text) const { return rig.record.rows.count(text); }

    ControllerRig rig;
    int cycle = 0;
    std::function<bool(int)> degraded = [](int) { return false; };
    QStringList emitted;
};

TEST_F(HealthCycles, OnsetAndRecoveryAreRecordedAndSignalledOnceEach)
{
    degraded = [](int c) { return c >= 1 && c <= 5; };
    build();
    const QDateTime firstDeviant = rig.clock.now().addMSecs(600);
    const QString onset = QStringLiteral("Camera 1 view fault: T1133");
    const QString recovery = QStringLiteral("Camera 1 view OK again");

    runCycle();
    runCycle();
    EXPECT_FALSE(rig.controller->cameraHealth(0).warning);
    EXPECT_EQ(recorded(onset), 0);
    runCycle();
    EXPECT_TRUE(rig.controller->cameraHealth(0).warning);
    EXPECT_EQ(rig.controller->cameraHealth(0).since, firstDeviant) << "since the first deviant detection";
    runCycle();
    runCycle();
    EXPECT_EQ(recorded(onset), 1) << "once per onset, however long it lasts";
    EXPECT_EQ(emitted, QStringList({"0 1 1"}));

    runCycle();
    EXPECT_TRUE(rig.controller->cameraHealth(0).warning) << "one clean cycle is not enough";
    runCycle();
    EXPECT_FALSE(rig.controller->cameraHealth(0).warning);
    runCycle();
    EXPECT_EQ(recorded(recovery), 1);
    EXPECT_EQ(emitted, QStringList({"0 1 1", "0 0 0"}));
}

TEST_F(HealthCycles, ReDetectionsOfACycleCountAsThatCycleOnly)
{
    // A hand in the view makes the mould NG and dim for a moment: its
    // re-detections see the same moment and must not add up to a warning.
    degraded = [](int c) { return c == 1; };
    build();
    rig.camera().verdict = [this](int detect) { return !(cycle == 1 && detect == 1); };
    runCycle();
    EXPECT_GE(rig.camera().runs(1), 3) << "the mould detection and its re-detections ran";
    EXPECT_FALSE(rig.controller->cameraHealth(0).warning);
    EXPECT_TRUE(emitted.isEmpty());
}

TEST_F(HealthCycles, UncheckedFramesRaiseNothing)
{
    build();
    rig.camera().health = nullptr;
    for (int i = 0; i < 6; ++i)
        runCycle();
    EXPECT_FALSE(rig.controller->cameraHealth(0).warning);
    EXPECT_TRUE(emitted.isEmpty());
}

// The published outputs, sampled every 10 ms over eight cycles with a mould NG
// (re-detected, then alarmed, then cleared by an OK re-check) in the fifth.
std::vector<uint32_t> OutputsOverCycles(bool degradedView, bool stopMachine)
{
    ControllerRig rig;
    rig.p()[133] = 1;
    rig.p()[72] = 5;
    rig.p()[73] = 8;
    rig.p()[143] = 2;
    rig.p()[147] = 1;
    rig.health.onsetCycles = 2;
    rig.health.stopMachine = stopMachine;
    rig.build();
    int cycle = 0;
    rig.camera().health = [&](int) { return Reading(degradedView ? kHealthShifted : 0u); };
    rig.camera().verdict = [&](int detect) { return !(cycle == 5 && detect == 1); };
    std::vector<uint32_t> samples;
    auto run = [&](qint64 ms) {
        for (qint64 t = 0; t < ms; t += 10) {
            rig.advance(10);
            samples.push_back(rig.relayWord());
        }
    };
    rig.advance(50);
    for (cycle = 1; cycle <= 8; ++cycle) {
        rig.setInput(0, true);
        run(1400);
        rig.setInput(0, false);
        run(600);
        if (cycle == 5)
            rig.controller->editorReCheck();
    }
    return samples;
}

TEST(HealthWarning, ChangesNoVerdictAndNoOutputUnlessTheStopSettingIsOn)
{
    EXPECT_EQ(OutputsOverCycles(true, false), OutputsOverCycles(false, false));
    EXPECT_EQ(OutputsOverCycles(false, true), OutputsOverCycles(false, false))
        << "the setting alone does nothing";
    EXPECT_NE(OutputsOverCycles(true, true), OutputsOverCycles(false, false));
}

// A check that only warns waits until the mould's release is out; one that may
// stop the machine runs before it, so a release never goes out ahead of its hold.
TEST(HealthWarning, OnlyACheckThatMayStopRunsBeforeTheVerdictIsOut)
{
    for (const bool stopMachine : {false, true}) {
        SCOPED_TRACE(stopMachine ? "stop setting on" : "warning only");
        ControllerRig rig;
        rig.p()[133] = 1;
        rig.p()[72] = 5;
        rig.p()[73] = 8;
        rig.p()[147] = 1;
        rig.health.stopMachine = stopMachine;
        rig.build();
        std::vector<bool> clampHeldAtCheck;
        rig.camera().health = [&](int detect) {
            if (detect == 1)
                clampHeldAtCheck.push_back(rig.clampOn());
            return Reading(0);
        };
        rig.advance(50);
        rig.setInput(0, true);
        rig.advance(1400);
        rig.setInput(0, false);
        rig.advance(600);
        ASSERT_EQ(clampHeldAtCheck.size(), 1u) << "one check per detection and cycle";
        EXPECT_EQ(clampHeldAtCheck.front(), stopMachine);
        EXPECT_FALSE(rig.clampOn()) << "the good mould is released either way";
    }
}

TEST_F(HealthCycles, StopSettingHoldsClampAndAlarmUntilRecoveredAndAMouldJudgedOk)
{
    rig.health.stopMachine = true;
    degraded = [](int c) { return c <= 3; };
    build();
    runCycle();
    runCycle();
    EXPECT_FALSE(rig.clampOn()) << "no warning yet: the good moulds release the clamp";
    EXPECT_FALSE(rig.alarmOn());

    ++cycle;
    rig.setInput(0, true);
    rig.advance(600); // the product detection raises the warning
    EXPECT_TRUE(rig.clampOn());
    EXPECT_TRUE(rig.alarmOn());
    rig.advance(800); // the mould is judged OK, but the warning holds
    EXPECT_TRUE(rig.clampOn());
    EXPECT_TRUE(rig.alarmOn());
    rig.advance(5000); // no timer, pulse or display end lets go
    EXPECT_TRUE(rig.clampOn());
    EXPECT_TRUE(rig.alarmOn());
    rig.setInput(0, false);
    rig.advance(600);

    runCycle(); // clean, one of two
    EXPECT_TRUE(rig.clampOn());
    ++cycle;
    rig.setInput(0, true);
    rig.advance(600); // the product view is healthy again; the mould's is not yet through
    EXPECT_TRUE(rig.clampOn());
    rig.advance(800); // recovered, and this mould judged OK
    EXPECT_FALSE(rig.clampOn());
    EXPECT_FALSE(rig.alarmOn());
    EXPECT_EQ(rig.controller->displayState(), CycleController::kResultShown)
        << "no alarm screen for a warning";
}

TEST_F(HealthCycles, RecoveryUnderAStopLeavesAMouldNgAlarmAlone)
{
    rig.health.stopMachine = true;
    rig.health.onsetCycles = 1;
    rig.health.recoveryCycles = 1;
    degraded = [](int c) { return c == 1; };
    build();
    runCycle(); // warned from the first detection on
    EXPECT_TRUE(rig.alarmOn());
    // The next mould is NG through its re-detections: the alarm is the detection's now.
    rig.camera().verdict = [](int detect) { return detect != 1; };
    ++cycle;
    rig.setInput(0, true);
    rig.advance(1400 + 500);
    EXPECT_FALSE(rig.controller->cameraHealth(0).warning);
    EXPECT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    EXPECT_TRUE(rig.clampOn());
    EXPECT_TRUE(rig.alarmOn()) << "the recovery must not end the detection's alarm";
}

} // namespace
