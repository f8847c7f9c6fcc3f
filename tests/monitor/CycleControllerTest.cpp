/*
 * Runs a real CycleController through machine cycles on a manual clock and checks what reaches the
 * board, the screen, the record, the cameras and an observer. A test sets parameters, builds the
 * rig, which makes fresh scripted cameras, scripts their verdicts, then moves inputs and time.
 * Times are milliseconds since start-up, and many checks come in pairs, one millisecond before an
 * event and at it, so a shifted timer fails. Outputs are read from the published relay word, so an
 * expectation covers the whole path from verdict to board. The later suites build their own rig
 * for other machine types, operator timers and the order of word and picture.
 */
#include "tests/monitor/ControllerRig.h"

#include "app/OperatorPassword.h"
#include "monitor/CycleObserver.h"
#include "tests/monitor/SteppedPool.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// Bit numbers in the relay word, for the tests that read an output by index with relay() or on().
constexpr int kClamp = ControlPort::kClampInterlock;
constexpr int kEjector = ControlPort::kEjectorInterlock;

// A standard machine as in the manual's example: product detection on,
// "Proc DLY" 0.5 s, "Mold DLY" 0.8 s, two re-detections, 0.1 s debounce. The
// mould opening finished signal rises 50 ms after start-up; after the 100 ms
// debounce the cycle starts at 150 ms, the product detection runs at 650 ms and
// the mould detection at 1450 ms.
constexpr qint64 kCycleStart_ms = 150;
// 150 ms cycle start plus the product delay of 5 tenths.
constexpr qint64 kProduct_ms = 650;
// The mould delay follows the product delay instead of running beside it: 650 + 800 = 1450.
constexpr qint64 kMould_ms = 1450;

// Parameters that shape the machine are set before startMachine(). Camera scripts are set after
// it, because build() replaces the stations and would drop them.
class StandardCycle : public testing::Test {
protected:
    void SetUp() override
    {
        rig.p()[133] = 1; // product detection
        rig.p()[72] = 5; // product delay, tenths
        rig.p()[73] = 8; // mould delay, tenths
        rig.p()[143] = 2; // re-detections
        rig.p()[147] = 1; // debounce, tenths
        rig.state.startup.maxNgImages = 10;
    }

    // Returns at 50 ms with the input just raised and its debounce still running. The 50 ms let
    // the controller's first pass, due 5 ms after the start, go by with the input low, so the rise
    // is a fresh edge.
    void startMachine(int cameras = 1)
    {
        rig.build(cameras);
        rig.advance(50);
        rig.setInput(0, true); // mould opening finished
    }
    // Advance to an absolute time (ms since start-up).
    void at(qint64 t_ms) { rig.advance(t_ms - rig.clock.monotonic_ms()); }
    // Lets the first cycle run good (closing is forbidden from start-up until a
    // mould has been seen), opens the mould again at 2000 ms and returns when
    // the second cycle starts.
    qint64 secondCycle()
    {
        // The first mould must be judged good here, so a test that wants an NG in the second cycle
        // scripts it after this call.
        at(kMould_ms);
        EXPECT_FALSE(rig.clampOn()) << "the first good mould releases the clamp";
        rig.setInput(0, false);
        at(2000);
        rig.setInput(0, true);
        // kCycleStart_ms contains the 50 ms that startMachine() waits before raising the input.
        // Here the input rises at 2000 itself, so only the 100 ms debounce is left and the cycle
        // starts at 2100.
        at(2000 + kCycleStart_ms - 50);
        return rig.clock.monotonic_ms();
    }
    // Wraps the present verdict and overrides detection 0 alone; other detections fall through to
    // the wrapped copy. Calls stack up and the latest one wins, so a test can turn a verdict NG
    // and later OK again.
    void productVerdict(bool ok)
    {
        for (auto& s : rig.stations)
            s->verdict = [ok, old = s->verdict](int d) { return d == 0 ? ok : old(d); };
    }
    // The same wrapping for detection 1, so it can be combined with productVerdict() in either
    // order.
    void mouldVerdict(bool ok)
    {
        for (auto& s : rig.stations)
            s->verdict = [ok, old = s->verdict](int d) { return d == 1 ? ok : old(d); };
    }

    ControllerRig rig;
};

// The reference timeline for the other standard tests: both interlocks on at cycle start, the
// ejector released by the product verdict at 650, the clamp by the mould verdict at 1450.
TEST_F(StandardCycle, GoodCycleReleasesEjectorAfterProductAndClampAfterMould)
{
    startMachine();
    EXPECT_TRUE(rig.clampOn()) << "no mould seen since the start: closing forbidden";
    EXPECT_FALSE(rig.ejectorOn()) << "the ejector at rest";
    at(kCycleStart_ms - 1);
    EXPECT_EQ(rig.controller->pendingCameras(1), 0u) << "still debouncing";

    at(kCycleStart_ms);
    EXPECT_TRUE(rig.clampOn());
    EXPECT_TRUE(rig.ejectorOn());
    // Both detections become pending at the cycle start, although the product falls due 500 ms
    // later and the mould 1300 ms later.
    EXPECT_EQ(rig.controller->pendingCameras(0), 1u);
    EXPECT_EQ(rig.controller->pendingCameras(1), 1u);

    at(kProduct_ms - 1);
    EXPECT_EQ(rig.camera().runs(0), 0);
    at(kProduct_ms);
    EXPECT_EQ(rig.camera().runs(0), 1);
    EXPECT_FALSE(rig.ejectorOn()) << "product OK: ejector allowed";
    EXPECT_TRUE(rig.clampOn());
    EXPECT_EQ(rig.controller->displayState(), CycleController::kResultShown);

    at(kMould_ms - 1);
    EXPECT_EQ(rig.camera().runs(1), 0);
    EXPECT_TRUE(rig.clampOn());
    at(kMould_ms);
    EXPECT_EQ(rig.camera().runs(1), 1);
    EXPECT_FALSE(rig.clampOn()) << "mould OK: closing allowed";
    EXPECT_FALSE(rig.alarmOn());
    EXPECT_EQ(rig.counterWrites, 1) << "count.txt after the last detection of the cycle";

    // By 3450 the result display has ended by itself, with the mould still open and no new input.
    at(kMould_ms + 2000);
    EXPECT_EQ(rig.controller->displayState(), CycleController::kNormal);
}

// The delays count from the trigger on the clock: a slow product detection
// (its pass holds the thread while the mould delay's ticks come due) must not
// postpone the mould detection.
TEST_F(StandardCycle, ASlowProductDetectionDoesNotPostponeTheMouldDetection)
{
    // No clock time is negative, so -1 at the end would mean that the mould was not judged at all.
    qint64 mouldJudgedAt_ms = -1;
    startMachine();
    rig.camera().verdict = [this, &mouldJudgedAt_ms](int detect) {
        // Moves the clock from 650 to 950 while the product judging is still in progress.
        if (detect == 0)
            rig.advance(300); // the product pass of many cameras
        else
            mouldJudgedAt_ms = rig.clock.monotonic_ms();
        return true;
    };
    // A mould delay counted from the end of the slow pass would fall due at 950 + 800 = 1750.
    // Running on to 1950 lets such a late judging happen and show up as a wrong time.
    at(kMould_ms + 500);
    EXPECT_EQ(mouldJudgedAt_ms, kMould_ms);
    EXPECT_FALSE(rig.clampOn());
}

TEST_F(StandardCycle, ProductNgRaisesTheAlarmAtOnceAndTheMouldDetectionNeverRuns)
{
    startMachine();
    productVerdict(false);
    at(kProduct_ms);
    EXPECT_EQ(rig.camera().runs(0), 1);
    EXPECT_TRUE(rig.clampOn());
    EXPECT_TRUE(rig.ejectorOn());
    EXPECT_TRUE(rig.alarmOn());
    EXPECT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    // An open alarm stops the detection mode, so no further detection is due until the alarm is
    // cleared.
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kStopped);
    EXPECT_TRUE(rig.screen.calls.contains("alarm"));
    // The record counts cameras from 1, so station 0 appears as camera 1.
    EXPECT_EQ(rig.record.rows.last(), "Camera 1Alarm");

    // Far beyond 1450, where the mould detection would have run had the product been good.
    at(5000);
    EXPECT_EQ(rig.camera().runs(0), 1) << "the product detection is never retried";
    EXPECT_EQ(rig.camera().runs(1), 0);
    EXPECT_TRUE(rig.clampOn());
    EXPECT_TRUE(rig.ejectorOn());
}

// With two re-detections configured the mould gets 1 + 2 = 3 judgings. The alarm waits for the
// last one, but the clamp is held from the first NG on.
TEST_F(StandardCycle, MouldNgIsRetriedOnTheNextTwoPassesThenAlarms)
{
    startMachine();
    mouldVerdict(false);
    at(kMould_ms);
    EXPECT_EQ(rig.camera().runs(1), 1);
    EXPECT_TRUE(rig.clampOn()) << "closing stays forbidden while re-detecting";
    EXPECT_FALSE(rig.alarmOn());
    EXPECT_TRUE(rig.controller->redetectRequested());

    // One pass, and so one re-detection, falls into these 50 ms; the second follows within the
    // next 100 ms.
    at(kMould_ms + 50);
    EXPECT_EQ(rig.camera().runs(1), 2);
    EXPECT_FALSE(rig.alarmOn());
    at(kMould_ms + 150);
    EXPECT_EQ(rig.camera().runs(1), 3);
    EXPECT_TRUE(rig.alarmOn()) << "the third NG alarms";
    EXPECT_TRUE(rig.clampOn());
    EXPECT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);

    at(5000);
    EXPECT_EQ(rig.camera().runs(1), 3);
    EXPECT_TRUE(rig.clampOn());
}

TEST_F(StandardCycle, MouldRedetectionThatTurnsOkReleasesTheClampWithoutAlarm)
{
    startMachine();
    int mouldRuns = 0;
    // The short circuit keeps product judgings out of the count. The first mould run makes the
    // counter 1 and is NG, the second makes it 2 and is OK.
    rig.camera().verdict = [&](int d) { return d == 0 || ++mouldRuns > 1; };
    at(kMould_ms);
    EXPECT_TRUE(rig.clampOn());
    at(kMould_ms + 120);
    EXPECT_FALSE(rig.clampOn());
    EXPECT_FALSE(rig.alarmOn());
    EXPECT_FALSE(rig.controller->redetectRequested());
    EXPECT_EQ(rig.camera().runs(1), 2);
}

// One row of the re-detection table: the configured count, the detection that is NG and the
// judgings expected of it.
struct RedetectCase {
    int redetectTimes;
    int detect; // which detection is NG
    int expectedRuns; // of that detection before it gives up
};

class RedetectCount : public StandardCycle, public testing::WithParamInterface<RedetectCase> { };

TEST_P(RedetectCount, RunsOnceMoreThanConfiguredForTheMouldAndOnceForTheProduct)
{
    const RedetectCase c = GetParam();
    rig.p()[143] = c.redetectTimes;
    startMachine();
    // NG for the chosen detection alone. With the mould chosen, the product must pass or the mould
    // detection would not be reached.
    rig.camera().verdict = [&](int d) { return d != c.detect; };
    at(6000);
    EXPECT_EQ(rig.camera().runs(c.detect), c.expectedRuns);
    EXPECT_TRUE(rig.alarmOn());
    EXPECT_TRUE(rig.clampOn());
}

// Zero re-detections still mean one judging, and 3 mean 4 for the mould. The last row keeps 3 but
// makes the product NG, which is judged once whatever the setting.
INSTANTIATE_TEST_SUITE_P(Table, RedetectCount,
    testing::Values(
        RedetectCase{0, 1, 1}, RedetectCase{1, 1, 2}, RedetectCase{3, 1, 4}, RedetectCase{3, 0, 1}));

TEST_F(StandardCycle, TwoCamerasAreJudgedTogetherAndOneNgCameraAlarms)
{
    startMachine(2);
    rig.camera(1).verdict = [](int d) { return d != 1; };
    // Changed after the start and still effective: with the 2 from SetUp() each camera would show
    // three mould runs by 1550 instead of one.
    rig.p()[143] = 0;
    at(kMould_ms + 100);
    EXPECT_EQ(rig.camera(0).runs(1), 1);
    EXPECT_EQ(rig.camera(1).runs(1), 1);
    EXPECT_TRUE(rig.alarmOn());
    // Only the NG camera is named; station 1 is written as camera 2.
    EXPECT_EQ(rig.record.rows.last(), "Camera 2Alarm");
}

// Reads the raw relay bits, since on() would undo the polarity that is tested here. The same
// logical state must appear as it is on one relay and inverted on the other.
TEST_F(StandardCycle, RelayBitsFollowEachOutputsInitialState)
{
    rig.p()[108] = 0; // clamp relay "break": relay bit = logical value
    rig.p()[109] = 1; // ejector relay "close": relay bit = inverse
    startMachine();
    EXPECT_TRUE(rig.relay(kClamp)) << "closing forbidden from the start";
    // The ejector is logically off at rest, which its inverted relay shows as a set bit; at the
    // cycle start it goes on and the bit drops.
    EXPECT_TRUE(rig.relay(kEjector));
    at(kCycleStart_ms);
    EXPECT_TRUE(rig.relay(kClamp));
    EXPECT_FALSE(rig.relay(kEjector));
    at(kProduct_ms);
    EXPECT_TRUE(rig.relay(kEjector));
    at(kMould_ms);
    EXPECT_FALSE(rig.relay(kClamp));
}

// In this mode an output that is on reports a verdict and does not hold an interlock: the ejector
// pulses for a good product, clamp and alarm pulse for an NG mould. Both pulses last parameter
// 145, 5 tenths or 500 ms.
TEST_F(StandardCycle, PulseModeGivesTheVerdictAsPulsesThatEndAfterTheClampPulse)
{
    rig.p()[156] = 1;
    rig.p()[145] = 5; // 0.5 s
    startMachine();
    mouldVerdict(false);
    at(kCycleStart_ms);
    EXPECT_FALSE(rig.clampOn()) << "pulse mode switches nothing at cycle start";

    at(kProduct_ms);
    EXPECT_FALSE(rig.clampOn());
    EXPECT_TRUE(rig.ejectorOn()) << "OK pulse";
    EXPECT_FALSE(rig.alarmOn());
    at(kProduct_ms + 500);
    EXPECT_FALSE(rig.ejectorOn());

    at(kMould_ms);
    EXPECT_TRUE(rig.clampOn());
    EXPECT_TRUE(rig.alarmOn());
    EXPECT_FALSE(rig.ejectorOn());
    // SetUp() asks for two re-detections, yet the first mould NG is already the final verdict
    // here.
    EXPECT_EQ(rig.camera().runs(1), 1) << "no re-detection in pulse mode";
    EXPECT_NE(rig.controller->displayState(), CycleController::kAlarmShown);
    at(kMould_ms + 499);
    EXPECT_TRUE(rig.clampOn());
    at(kMould_ms + 500);
    EXPECT_FALSE(rig.clampOn());
    EXPECT_FALSE(rig.alarmOn());
}

// One row: the option switched on, the output it cuts again, the time of that output's release and
// how long the release lasts.
struct TimedCutCase {
    int param; // 154 or 155
    int output; // cut again after the pulse
    qint64 okAt_ms; // when that output is released
    qint64 width_ms;
};

class TimedCut : public StandardCycle, public testing::WithParamInterface<TimedCutCase> { };

TEST_P(TimedCut, ReleasedOutputIsForbiddenAgainAfterThePulse)
{
    const TimedCutCase c = GetParam();
    rig.p()[c.param] = 1;
    // The two widths differ, 300 ms here and 600 ms in the next line, so an output timed by the
    // other one's parameter fails.
    rig.p()[144] = 3;
    rig.p()[145] = 6;
    startMachine();
    at(c.okAt_ms);
    EXPECT_FALSE(rig.on(c.output));
    // For the clamp row this is 1450 + 599 = 2049, still released; one millisecond later it is
    // forbidden again.
    at(c.okAt_ms + c.width_ms - 1);
    EXPECT_FALSE(rig.on(c.output));
    at(c.okAt_ms + c.width_ms);
    EXPECT_TRUE(rig.on(c.output));
}

INSTANTIATE_TEST_SUITE_P(Table, TimedCut,
    testing::Values(
        TimedCutCase{154, kClamp, kMould_ms, 600}, TimedCutCase{155, kEjector, kProduct_ms, 300}));

// The watchdog counts whole seconds from the cycle start: 150 + 30000 = 30150. The clamp was
// released by the good mould at 1450, so it is the watchdog that switches it on again.
TEST_F(StandardCycle, NoInputWatchdogForbidsClosingWarnsOnceAndTheNextCycleStartHidesIt)
{
    rig.p()[146] = 30;
    startMachine();
    at(kCycleStart_ms + 30000 - 1);
    EXPECT_FALSE(rig.clampOn());
    at(kCycleStart_ms + 30000);
    EXPECT_TRUE(rig.clampOn());
    // The rig's text function answers a row it has no text for with T and the row number, so T335
    // is message row 335.
    EXPECT_EQ(rig.record.rows.count("T335"), 1);
    EXPECT_EQ(rig.screen.calls.count("show T335"), 1);
    EXPECT_TRUE(rig.controller->noInputShown());

    at(40000);
    EXPECT_EQ(rig.record.rows.count("T335"), 1) << "warned once";
    rig.setInput(0, false);
    rig.advance(500);
    rig.setInput(0, true);
    // Long enough for the 100 ms debounce, so the cycle start that hides the message has happened.
    rig.advance(200);
    EXPECT_EQ(rig.screen.calls.last(), "hide");
    EXPECT_FALSE(rig.controller->noInputShown());
    // Past the 30 s after which a watchdog armed by this cycle start would have warned a second
    // time.
    rig.advance(31000);
    EXPECT_EQ(rig.record.rows.count("T335"), 1)
        << "the cycle start that hides the warning starts no watchdog";

    rig.setInput(0, false);
    rig.advance(500);
    rig.setInput(0, true);
    rig.advance(31000);
    EXPECT_EQ(rig.record.rows.count("T335"), 2) << "the cycle after that arms it again";
}

// One row: the debounce setting, the length of the input pulse and the cycle starts it should
// give.
struct DebounceCase {
    int debounce; // tenths of a second
    qint64 pulse_ms;
    int cycles;
};

class Debounce : public testing::TestWithParam<DebounceCase> { };

TEST_P(Debounce, APulseShorterThanTheDebounceStartsNothing)
{
    const DebounceCase c = GetParam();
    ControllerRig rig;
    rig.p()[133] = 1;
    rig.p()[147] = c.debounce;
    rig.build();
    rig.advance(50);
    rig.pulseInput(0, c.pulse_ms);
    rig.advance(2000);
    EXPECT_EQ(rig.recorder.cycles, c.cycles);
}

// With a debounce of 300 ms a 200 ms pulse is dropped and a 400 ms pulse counts. The 1500 ms
// pulse, five debounce times long, must still start one cycle only. Without debounce 20 ms are
// enough.
INSTANTIATE_TEST_SUITE_P(Table, Debounce,
    testing::Values(
        DebounceCase{3, 200, 0}, DebounceCase{3, 400, 1}, DebounceCase{3, 1500, 1}, DebounceCase{0, 20, 1}));

// The parameterised suite is registered as Table/Debounce, so this plain test can use the bare
// name without two fixtures meeting in one suite.
TEST(Debounce, WithoutDebounceTheEdgeStartsTheCycleInTheSamePass)
{
    ControllerRig rig;
    rig.p()[133] = 1;
    rig.p()[72] = 5;
    rig.build();
    rig.advance(50);
    // setInput() calls Run() itself and no clock time passes before the checks, so the cycle has
    // to start inside this call.
    rig.setInput(0, true);
    EXPECT_TRUE(rig.clampOn());
    EXPECT_EQ(rig.recorder.cycles, 1);
}

TEST_F(StandardCycle, LostCameraForbidsClosingSlowsTheLoopAndTheMessageNamesItUntilItIsBack)
{
    startMachine(3);
    at(kMould_ms + 100);
    ASSERT_FALSE(rig.clampOn());

    // Station 1 is lost, which the message counts from 1 as camera 2.
    rig.camera(1).live = false;
    rig.advance(100);
    EXPECT_TRUE(rig.clampOn());
    EXPECT_EQ(rig.screen.calls.count("show T1184 lost 2"), 1) << rig.screen.calls.join(" | ").toStdString();
    const int grabs = rig.camera(0).grabs;
    rig.advance(2000);
    // 2000 ms hold four passes of 500 ms; the fifth allows for where the window begins between two
    // passes.
    EXPECT_LE(rig.camera(0).grabs - grabs, 5) << "one pass every 500 ms while a camera is lost";
    EXPECT_EQ(rig.screen.calls.count("show T1184 lost 2"), 1);

    // Another one goes, then the first comes back: the message follows.
    rig.camera(2).live = false;
    // Longer than one slowed pass, so at least one pass sees the change. The later 600 ms steps
    // have the same reason.
    rig.advance(600);
    EXPECT_EQ(rig.screen.calls.count("show T1184 lost 2, 3"), 1);
    rig.camera(1).live = true;
    rig.advance(600);
    EXPECT_EQ(rig.screen.calls.count("show T1184 lost 3"), 1);
    // The message is rewritten for the cameras still lost; it is not hidden while one of them is
    // missing.
    EXPECT_EQ(rig.screen.calls.count("hide"), 0);

    rig.camera(2).live = true;
    rig.advance(600);
    EXPECT_EQ(rig.screen.calls.count("hide"), 1);
    EXPECT_TRUE(rig.clampOn()) << "stays forbidden until a mould detection is OK again";
    // Further passes with all cameras back must not hide the message again.
    rig.advance(1000);
    EXPECT_EQ(rig.screen.calls.count("hide"), 1);
}

// The camera stays lost to the end of this test. The product detection still runs at 650, because
// its delay timer does not wait for the passes that a lost camera slows down.
TEST_F(StandardCycle, LosingACameraDuringTheDelayStillRunsTheDetectionWhenItIsBack)
{
    startMachine();
    at(kCycleStart_ms + 100);
    rig.camera().live = false;
    at(kProduct_ms + 100);
    EXPECT_EQ(rig.camera().runs(0), 1) << "the delay timers run on their own";
    EXPECT_TRUE(rig.clampOn());
}

// One row: the setting of parameter 128 and whether the clamp is on once detection has been
// stopped.
struct StopCase {
    int stopClamping; // parameter 128
    bool clampAfterStop;
};

class StartStop : public StandardCycle, public testing::WithParamInterface<StopCase> { };

TEST_P(StartStop, StopRestsTheRelaysAndStartRecords)
{
    rig.p()[128] = GetParam().stopClamping;
    startMachine();
    // At 750 the product has been judged and the mould delay is running, so the stop has a pending
    // detection to end.
    at(kProduct_ms + 100);
    rig.prompt.confirms = {true};
    rig.controller->SlotStartStop();
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kStopped);
    EXPECT_EQ(rig.clampOn(), GetParam().clampAfterStop);
    EXPECT_FALSE(rig.ejectorOn());
    EXPECT_EQ(rig.record.rows.last(), QStringLiteral("手动设置停止检测"));
    EXPECT_TRUE(rig.prompt.asked.contains(QStringLiteral("confirm 确定要停止检测吗？")));
    at(5000);
    EXPECT_EQ(rig.camera().runs(1), 0) << "stopping ended the running delays";

    // The single yes in the queue is used up and an empty queue answers no, so starting again
    // works without a question.
    rig.controller->SlotStartStop();
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kDetecting);
    EXPECT_EQ(rig.record.rows.last(), QStringLiteral("手动设置开始检测"));
    // Starting releases the clamp in both rows, also where the stop had left it on.
    EXPECT_FALSE(rig.clampOn());
}

INSTANTIATE_TEST_SUITE_P(Table, StartStop, testing::Values(StopCase{0, false}, StopCase{1, true}));

// Stop and start normally put the clamp at rest, as the StartStop tests show. A mould found NG and
// not yet judged again must survive both, or the press could close on a part.
TEST_F(StandardCycle, StopAndStartKeepTheClampWhileAMouldNgAwaitsItsRedetection)
{
    startMachine();
    mouldVerdict(false);
    at(kMould_ms - 1);
    // Lost one millisecond before the mould falls due: the detection itself still runs at 1450,
    // but no re-detection can follow.
    rig.camera().live = false; // the re-detection waits for the camera
    at(kMould_ms);
    ASSERT_TRUE(rig.controller->redetectRequested());
    rig.advance(100);

    rig.prompt.confirms = {true};
    rig.controller->SlotStartStop();
    ASSERT_EQ(rig.controller->detectionMode(), CycleController::kStopped);
    EXPECT_TRUE(rig.clampOn()) << "a stop is no verdict on the mould";
    rig.controller->SlotStartStop();
    ASSERT_EQ(rig.controller->detectionMode(), CycleController::kDetecting);
    EXPECT_TRUE(rig.clampOn()) << "nor is a start";

    mouldVerdict(true); // the part fell out
    rig.camera().live = true;
    // Covers a whole pass at the 500 ms pace that holds while a camera is lost.
    rig.advance(600);
    // The run at 1450 and one re-detection after the camera's return; the stopped and lost time
    // added none.
    EXPECT_EQ(rig.camera().runs(1), 2);
    EXPECT_FALSE(rig.clampOn()) << "the OK re-detection releases it";
}

TEST_F(StandardCycle, RestartDuringAProductAlarmShowsItAgainWithTheInterlocksOn)
{
    startMachine();
    productVerdict(false);
    at(kProduct_ms);
    ASSERT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);

    // restart() keeps the interlock file that build() deletes, and the same stations with their
    // scripts, so what the new controller knows of the alarm comes from that file.
    rig.restart(); // killed and started again; the mould is still open
    EXPECT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    EXPECT_EQ(rig.controller->currentDetect(), 0);
    EXPECT_TRUE(rig.ejectorOn());
    EXPECT_TRUE(rig.clampOn());
    EXPECT_TRUE(rig.alarmOn());
    EXPECT_EQ(rig.record.rows.last(), "T1028");
    rig.advance(100);
    // One call from the alarm before the restart and one from after it, so the screen is opened
    // again and not only the state restored.
    EXPECT_EQ(rig.screen.calls.count("alarm"), 2) << "the editor comes up again";
    // A yes lies ready, so a question asked here by mistake would be answered and would show in
    // the list of questions.
    rig.prompt.confirms = {true};
    rig.controller->SlotStartStop();
    EXPECT_TRUE(rig.prompt.asked.isEmpty()) << "out of reach while the alarm is shown";

    rig.controller->editorDontDetectAll();
    EXPECT_NE(rig.controller->displayState(), CycleController::kAlarmShown);
    EXPECT_FALSE(rig.ejectorOn());
    // A second restart shows that clearing the alarm also cleared it in the interlock file.
    rig.restart();
    EXPECT_NE(rig.controller->displayState(), CycleController::kAlarmShown)
        << "a cleared alarm stays cleared";
}

// The memory across a restart covers a mould that awaits its re-detection as well as an open
// alarm.
TEST_F(StandardCycle, RestartWhileAMouldNgAwaitsItsRedetectionJudgesItOnTheFirstPass)
{
    startMachine();
    mouldVerdict(false);
    at(kMould_ms);
    ASSERT_TRUE(rig.controller->redetectRequested());
    rig.restart();
    rig.prompt.confirms = {true};
    rig.controller->SlotStartStop(); // stopped at once: the held mould still holds
    EXPECT_TRUE(rig.clampOn());
    mouldVerdict(true);
    // The first pass comes 5 ms after the start, so 10 ms reach it and no other delay can have
    // caused the judging.
    rig.advance(10);
    EXPECT_EQ(rig.camera().runs(1), 2) << "the held mould is judged again";
    EXPECT_FALSE(rig.clampOn());
}

TEST_F(StandardCycle, StopNeedsTheOperatorsYes)
{
    startMachine();
    rig.prompt.confirms = {false};
    rig.controller->SlotStartStop();
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kDetecting);
}

// Parameter 131, the password protection, is left alone here; parameter 163 by itself makes the
// stop ask.
TEST_F(StandardCycle, StopPasswordOptionAsksForALoginEvenWithoutPasswordProtection)
{
    rig.p()[163] = 1;
    setOperatorPassword(rig.p(), QStringLiteral("2468"));
    startMachine();
    rig.prompt.passwords = {QStringLiteral("1111")}; // wrong, then the box is cancelled
    rig.controller->SlotStartStop();
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kDetecting);
    // The wrong entry brings the box up a second time; the queue is empty by then, which counts as
    // cancel, and detection goes on.
    EXPECT_EQ(rig.prompt.asked.count("password"), 2);

    rig.prompt.passwords = {QStringLiteral("2468")};
    rig.prompt.confirms = {true};
    rig.controller->SlotStartStop();
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kStopped);
    // The operator's password gives level 1; the advanced code in the resample test gives level 2.
    EXPECT_EQ(rig.state.loginLevel, 1);
}

TEST_F(StandardCycle, ButtonsAreIgnoredWhileTheAlarmEditorIsShown)
{
    startMachine();
    productVerdict(false);
    at(kProduct_ms);
    ASSERT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    // Answers are ready for either button, so an empty list of questions proves that neither of
    // them got as far as asking.
    rig.prompt.confirms = {true, true};
    rig.controller->SlotStartStop();
    rig.controller->SlotReTrain();
    rig.controller->SlotManualTrig(1);
    EXPECT_TRUE(rig.prompt.asked.isEmpty());
    // The request stays at 2 and does not become the 1 asked for, so no manual detection waits for
    // the end of the alarm.
    EXPECT_EQ(rig.controller->manualRequest(), 2);
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kStopped);
}

TEST_F(StandardCycle, ManualTriggerRunsTheDetectionOnTheNextPass)
{
    startMachine();
    at(3000);
    rig.controller->SlotManualTrig(1);
    EXPECT_EQ(rig.camera().nextImages, 1) << "the simulated camera moves to its next image";
    rig.advance(100);
    // The cycle's own mould run at 1450 and the manual one.
    EXPECT_EQ(rig.camera().runs(1), 2);
    EXPECT_EQ(rig.recorder.cycles, 2) << "a manual trigger counts as a cycle start";

    mouldVerdict(false);
    rig.controller->SlotManualTrig(1);
    rig.advance(100);
    // One more run only, although two re-detections are configured; the NG alarms at once.
    EXPECT_EQ(rig.camera().runs(1), 3) << "no re-detection after a manual trigger";
    EXPECT_TRUE(rig.alarmOn());
    EXPECT_TRUE(rig.clampOn());
}

TEST_F(StandardCycle, ManualProductTriggerWithProductDetectionOffOnlyWarns)
{
    // Overrides SetUp() and has to come before startMachine(), because build() derives the
    // detections from the parameters.
    rig.p()[133] = 0;
    startMachine();
    rig.controller->SlotManualTrig(0);
    EXPECT_EQ(rig.prompt.asked, QStringList{QStringLiteral("notify 警告：成品检测没有启用！")});
    rig.advance(300);
    EXPECT_EQ(rig.camera().runs(0), 0);
}

TEST_F(StandardCycle, ResampleTakesTemplatesOnTheNextCycleThenOpensTheEditorAndRetrainsAfterIt)
{
    rig.p()[131] = 1; // password protection
    startMachine(2);
    at(3000);
    // The advanced code is the rig's configured code followed by month, day and hour. It is built
    // from the rig's clock, which the controller also reads; the computer's own time would not
    // match.
    const QString code = QStringLiteral("9461") + rig.clock.now().toString(QStringLiteral("MMddhh"));
    rig.prompt.passwords = {code};
    rig.prompt.confirms = {true};
    rig.controller->SlotReTrain();
    EXPECT_TRUE(rig.prompt.asked.contains(QStringLiteral("confirm T137\nT1201 all of 2 cameras")))
        << "the question says every template of every camera goes";
    EXPECT_EQ(rig.state.loginLevel, 2) << "the advanced code";
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kResampling);
    EXPECT_EQ(rig.camera(1).templatesDeleted, 1);
    // Once for each of the two detections, while the templates of a camera are deleted in one
    // call.
    EXPECT_EQ(rig.camera(1).ignoreCleared, 2);
    EXPECT_TRUE(rig.record.rows.contains("T71"));
    EXPECT_EQ(rig.record.rows.last(), "T139");

    rig.setInput(0, false);
    rig.advance(300);
    rig.setInput(0, true);
    // 100 ms debounce and 500 ms product delay make 600, so the product's template is taken by now
    // and the mould's, due at 1400, is not.
    rig.advance(700);
    EXPECT_EQ(rig.camera(0).retrainImages, std::vector<int>{0});
    // The one run is from the first cycle, before the resample was asked for.
    EXPECT_EQ(rig.camera(0).runs(0), 1) << "nothing judged while resampling";
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kResampling);

    rig.advance(800);
    // The mould is the last detection of the cycle, so the editor opens after its template has
    // been taken.
    EXPECT_EQ(rig.camera(1).retrainImages, (std::vector<int>{0, 1}));
    EXPECT_TRUE(rig.screen.calls.contains("editor"));
    EXPECT_TRUE(rig.controller->editorOpen());
    EXPECT_EQ(rig.controller->displayState(), CycleController::kRegionSettings);
    EXPECT_TRUE(rig.clampOn()) << "closing stays forbidden while the operator edits";

    rig.setInput(0, false);
    rig.advance(300);
    rig.setInput(0, true);
    // Long enough for a full cycle of 1400 ms, so both detections come due while the editor is
    // open.
    rig.advance(2000);
    EXPECT_EQ(rig.screen.calls.count("editor"), 1) << "later detections leave the open editor alone";
    EXPECT_TRUE(rig.clampOn());

    rig.controller->editorReturned();
    EXPECT_FALSE(rig.controller->editorOpen());
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kDetecting);
    EXPECT_FALSE(rig.clampOn());
    rig.advance(2000);
    // Returning from the editor does not train at once; the training follows in a later pass, once
    // for each detection.
    EXPECT_EQ(rig.camera(0).trained, (std::vector<int>{0, 1}));
}

// The other way to the training: a detection that falls due before the postponed training has to
// bring it forward, or the mould would be judged on the old models.
TEST_F(StandardCycle, GoodMouldRightAfterTheEditorIsJudgedOnRetrainedModelsAndReleasesTheClamp)
{
    startMachine();
    at(3000);
    rig.prompt.confirms = {true};
    rig.controller->SlotReTrain();
    // Each round is a full cycle, and the bound of two ends the loop with a failed assertion if
    // the editor does not open.
    for (int cycle = 0; cycle < 2 && !rig.controller->editorOpen(); ++cycle) {
        rig.setInput(0, false);
        rig.advance(300);
        rig.setInput(0, true);
        rig.advance(1600);
    }
    ASSERT_TRUE(rig.controller->editorOpen());
    rig.controller->editorReturned();

    // The next cycle's mould detection comes before the result display ends.
    rig.setInput(0, false);
    rig.advance(300);
    rig.setInput(0, true);
    // The mould falls due 100 + 500 + 800 = 1400 ms after the input rises, so this stops 100 ms
    // before it with the clamp held since the cycle start.
    rig.advance(1300);
    EXPECT_TRUE(rig.clampOn());
    const int mouldRuns = rig.camera().runs(1);
    // Replaced only now, after the product judging of this cycle. The check inside sees the
    // training as it stands when the mould is judged, not after the pass.
    rig.camera().verdict = [this](int) {
        EXPECT_EQ(rig.camera().trained, (std::vector<int>{0, 1})) << "retrained before judging";
        return true;
    };
    rig.advance(100);
    EXPECT_EQ(rig.camera().runs(1), mouldRuns + 1);
    EXPECT_FALSE(rig.clampOn()) << "an OK mould releases the clamp";
    // The postponed training would have come by now; it must find its work done and not train
    // twice.
    rig.advance(3000);
    EXPECT_EQ(rig.camera().trained, (std::vector<int>{0, 1})) << "trained once";
}

// A new template 0 that cannot be written leaves the old one (the station keeps
// it); the operator is told rather than finding the old one in the editor.
TEST_F(StandardCycle, ResampleTellsTheOperatorWhenATemplateCannotBeWritten)
{
    startMachine();
    at(3000);
    rig.camera().templateWritable = false;
    rig.prompt.confirms = {true};
    rig.controller->SlotReTrain();
    rig.setInput(0, false);
    rig.advance(300);
    rig.setInput(0, true);
    rig.advance(1500);

    EXPECT_EQ(rig.camera().retrainImages, (std::vector<int>{0, 1}));
    // One notice for each of the two templates that could not be written, product and mould.
    EXPECT_EQ(rig.prompt.asked.count(QStringLiteral("notify T1070")), 2);
    EXPECT_TRUE(rig.screen.calls.contains("editor")) << "the resample still ends in the editor";
}

TEST_F(StandardCycle, ResampleWithoutLoginAtTheEndGoesBackToDetecting)
{
    rig.p()[131] = 1;
    // Level 1 is enough to begin the resample: no password is queued, so a box shown at this point
    // would be cancelled.
    rig.state.loginLevel = 1;
    startMachine();
    at(3000);
    rig.prompt.confirms = {true};
    rig.controller->SlotReTrain();
    ASSERT_EQ(rig.controller->detectionMode(), CycleController::kResampling);
    // The login is checked again before the editor opens. With the queue empty the box is
    // cancelled, and the controller returns to detecting instead of staying in the resample.
    rig.state.loginLevel = 0; // logged out meanwhile; the box is cancelled
    rig.setInput(0, false);
    rig.advance(300);
    rig.setInput(0, true);
    rig.advance(1600);
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kDetecting);
    EXPECT_FALSE(rig.screen.calls.contains("editor"));
}

TEST_F(StandardCycle, ProductAlarmClearedByReCheckContinuesWithTheMouldDetectionAlone)
{
    startMachine();
    productVerdict(false);
    at(kProduct_ms);
    ASSERT_TRUE(rig.alarmOn());

    // Lies over the earlier NG script, so the re-check finds the product good.
    productVerdict(true);
    at(1000);
    rig.controller->editorReCheck();
    EXPECT_NE(rig.controller->displayState(), CycleController::kAlarmShown);
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kDetecting);
    EXPECT_FALSE(rig.ejectorOn());
    EXPECT_FALSE(rig.alarmOn());
    // The product's re-check says nothing about the mould, so closing stays forbidden until the
    // mould detection.
    EXPECT_TRUE(rig.clampOn());
    EXPECT_TRUE(rig.screen.calls.contains("clear alarm"));

    // The mould delay begins one millisecond after the re-check at 1000: nothing yet at 1800, the
    // run at 1801. The product delay is not waited for again.
    rig.advance(1 + 800 - 1);
    EXPECT_EQ(rig.camera().runs(1), 0);
    rig.advance(1);
    EXPECT_EQ(rig.camera().runs(1), 1) << "the mould delay counts alone";
    EXPECT_FALSE(rig.clampOn());
}

TEST_F(StandardCycle, SafetyDoorOpeningRunsTheMouldDetectionAtOnce)
{
    rig.p()[170] = 1;
    startMachine();
    at(3000);
    ASSERT_EQ(rig.camera().runs(1), 1);
    rig.setInput(1, true);
    // Far less than the 800 ms mould delay, so it is the door signal that triggers the run and not
    // a new countdown.
    rig.advance(100);
    EXPECT_EQ(rig.camera().runs(1), 2);
    // The input stays on all this time; the rise counts, not the level.
    rig.advance(1000);
    EXPECT_EQ(rig.camera().runs(1), 2) << "one opening, one detection";
}

struct RecheckSignalCase {
    const char* name;
    int semiauto; // parameter 118
    int input; // the signal that asks for the re-check
};

class AlarmRecheck : public StandardCycle, public testing::WithParamInterface<RecheckSignalCase> { };

TEST_P(AlarmRecheck, OneSignalDuringTheAlarmRechecksOnce)
{
    const RecheckSignalCase c = GetParam();
    rig.p()[118] = c.semiauto;
    // One mould run per alarm, which keeps the count before and after the re-check easy to
    // compare.
    rig.p()[143] = 0;
    startMachine();
    // The controller only asks the screen for the re-check. This link answers as the open editor
    // would, by calling back into the controller.
    rig.screen.onAlarmReCheck = [this] { rig.controller->editorReCheck(); };
    mouldVerdict(false);
    at(700);
    rig.setInput(2, true); // ejector back: the mould detection with "Semiauto"
    at(3000);
    ASSERT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    const int runs = rig.camera().runs(1);
    // Brings the input down first, so that in the semiauto row raising the same input again is a
    // new edge.
    rig.setInput(2, false);
    rig.advance(200);
    rig.setInput(c.input, true);
    rig.advance(2000);
    // The signal stays on for 2 s and the mould stays NG, yet there is one request and no
    // repetition.
    EXPECT_EQ(rig.screen.calls.count("recheck"), 1);
    EXPECT_EQ(rig.camera().runs(1), runs + 1);
    EXPECT_TRUE(rig.clampOn()) << "still NG";
}

INSTANTIATE_TEST_SUITE_P(Table, AlarmRecheck,
    testing::Values(RecheckSignalCase{"SafetyDoor", 0, 1}, RecheckSignalCase{"SemiautoEjectorBack", 1, 2}),
    [](const testing::TestParamInfo<RecheckSignalCase>& info) { return std::string(info.param.name); });

// Needs the second cycle, because in the first the clamp is on from start-up and a pre-cut could
// not be seen. The cycle starts at 2100 with the clamp still released, the cut comes at 3000 and
// the mould detection at 3400.
TEST_F(StandardCycle, PreCutForbidsClosingShortlyBeforeTheMouldDetection)
{
    rig.p()[192] = 5;
    startMachine();
    const qint64 start_ms = secondCycle();
    EXPECT_FALSE(rig.clampOn());
    at(start_ms + 899);
    EXPECT_FALSE(rig.clampOn());
    at(start_ms + 900);
    EXPECT_TRUE(rig.clampOn());
}

// A mould NG forbids closing at once even where pre-cut never switched the
// clamp on (a pre-cut of 100 or more), and keeps it through the re-detections.
TEST_F(StandardCycle, MouldNgHoldsTheClampEvenWithAPreCutThatNeverCut)
{
    rig.p()[192] = 100;
    startMachine();
    // 2100 plus the 1300 ms from cycle start to mould detection gives 3400.
    const qint64 mould_ms = secondCycle() + kMould_ms - kCycleStart_ms;
    mouldVerdict(false);
    at(mould_ms - 1);
    EXPECT_FALSE(rig.clampOn());
    at(mould_ms);
    EXPECT_TRUE(rig.clampOn());
    at(mould_ms + 50);
    // One run from the good first cycle, the NG at 3400 and one re-detection within the 50 ms
    // after it.
    EXPECT_EQ(rig.camera().runs(1), 3);
    EXPECT_TRUE(rig.clampOn());
}

// The end of the NG pulse must not release a clamp that a mould NG holds, even
// when a product region pulses output 1.
TEST_F(StandardCycle, NgPulseEndLeavesTheClampForbiddenWhileTheMouldIsNg)
{
    rig.p()[152] = 1;
    rig.p()[144] = 20; // 2 s pulse
    rig.p()[143] = 0;
    startMachine();
    rig.camera().ngOutputs = {0, 3}; // "N1" (output 1) and "N5" (output 5)
    rig.camera().verdict = [](int) { return false; };
    at(kProduct_ms);
    EXPECT_TRUE(rig.clampOn());
    // on() counts from 0, so 4 is output 5.
    EXPECT_TRUE(rig.on(4));
    EXPECT_TRUE(rig.ejectorOn());
    EXPECT_NE(rig.controller->displayState(), CycleController::kAlarmShown) << "the NG pulse does not alarm";

    at(kMould_ms);
    EXPECT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    // The product's pulse runs from 650 to 2650, and the mould alarm at 1450 falls inside it. Both
    // want the clamp on, and the end of the pulse may take away only its own share.
    at(kProduct_ms + 2000);
    EXPECT_FALSE(rig.on(4)) << "the pulse ended";
    EXPECT_FALSE(rig.ejectorOn());
    EXPECT_TRUE(rig.clampOn()) << "but the mould alarm keeps closing forbidden";
}

// The counterpart of the test before: the mould is judged good at 1450 while the pulse is running,
// so nothing else holds the clamp when the pulse ends at 2650.
TEST_F(StandardCycle, NgPulseOfAGoodMouldEndsWithTheClampReleased)
{
    rig.p()[152] = 1;
    rig.p()[144] = 20;
    startMachine();
    rig.camera().ngOutputs = {0};
    productVerdict(false);
    at(kProduct_ms);
    EXPECT_TRUE(rig.clampOn()) << "the N1 pulse";
    at(kProduct_ms + 2000);
    EXPECT_FALSE(rig.clampOn());
    EXPECT_FALSE(rig.ejectorOn());
}

// --- image states ---------------------------------------------------------------

TEST_F(StandardCycle, HeldNgImageIsStampedAndBothImagesAreDueWhenTheReCheckIsOk)
{
    startMachine();
    mouldVerdict(false);
    // The last of the three NG judgings is over by 1600, so the alarm is open at 2000.
    at(2000);
    ASSERT_EQ(rig.controller->imageState(0, 1), CycleController::kImageNgHeld);
    EXPECT_EQ(rig.camera().imageCalls, (std::vector<QString>{"save NG 1"})) << "only the last NG is kept";
    EXPECT_EQ(rig.camera().keptNgFrames, std::vector<int>{1});
    EXPECT_FALSE(rig.images->dueState(0, 1).ngDue) << "held while the alarm is open";
    EXPECT_TRUE(rig.images->dueState(0, 1).heldQueued) << "and written at once as held";

    mouldVerdict(true);
    rig.controller->editorReCheck();
    // The order matters: the held NG image gets its final stamp first, then the OK image of the
    // re-check is saved and stamped. After that neither is held and both may be written.
    EXPECT_EQ(rig.camera().imageCalls,
        (std::vector<QString>{"save NG 1", "stamp NG 1 7", "save OK 1", "stamp OK 1 8"}));
    const AlarmImageStore::DueState due = rig.images->dueState(0, 1);
    EXPECT_TRUE(due.ngDue);
    EXPECT_TRUE(due.okDue);
    EXPECT_EQ(rig.controller->imageState(0, 1), CycleController::kImageNone);
    EXPECT_FALSE(rig.clampOn()) << "the OK re-check clears the alarm";
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kDetecting);
}

TEST_F(StandardCycle, DontDetectStampsTheHeldImageAndMakesItDue)
{
    startMachine();
    mouldVerdict(false);
    at(2000);
    rig.controller->editorDontDetectAll();
    EXPECT_EQ(rig.camera().imageCalls.back(), "stamp NG 1 4");
    EXPECT_TRUE(rig.images->dueState(0, 1).ngDue);
    // Nothing was judged again, so there is no OK image to go with the NG one.
    EXPECT_FALSE(rig.images->dueState(0, 1).okDue);
    EXPECT_FALSE(rig.clampOn());
}

// What an outside observer (the fleet link) is told, as "detect final|redetect",
// "raised detect cameras", "cleared detect how".
class RecordingObserver : public CycleObserver {
public:
    QStringList calls;
    // Lists the NG cameras by their index from 0, so camera 2 on the screen appears as ng1.
    void detectionCombined(int detect, const std::vector<CameraVerdict>& cameras, bool final, int) override
    {
        QString ng;
        for (const CameraVerdict& v : cameras)
            ng += v.ok ? QString() : QStringLiteral(" ng%1").arg(v.camera);
        calls << QStringLiteral("%1 %2%3").arg(detect).arg(final ? "final" : "redetect").arg(ng);
    }
    void alarmRaised(int detect, const std::vector<int>& ngCameras, bool) override
    {
        calls << QStringLiteral("raised %1 %2").arg(detect).arg(ngCameras.size());
    }
    void alarmCleared(int detect, ClearedBy how) override
    {
        // The way of clearing is written as the number of its enumerator, so a whole course of
        // events can be compared as one string.
        calls << QStringLiteral("cleared %1 %2").arg(detect).arg(static_cast<int>(how));
    }
};

// One row: the operator's action that ends the alarm and the way of clearing the observer should
// hear of.
struct ClearingCase {
    const char* name;
    std::function<void(CycleController&)> clear;
    CycleObserver::ClearedBy how;
};

// The tiles' tables follow a re-check: an OK re-check shows its own figures,
// not the NG ones of the alarm it cleared.
struct ReCheckCase {
    const char* name;
    void (*reCheck)(CycleController&);
};

class ReCheckReports : public StandardCycle, public testing::WithParamInterface<ReCheckCase> { };

TEST_P(ReCheckReports, ReChecksHandTheirResultsToTheReportTables)
{
    startMachine(2);
    rig.stations[1]->verdict = [](int d) { return d != 1; };
    at(2000);
    ASSERT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    rig.stations[1]->verdict = [](int) { return true; };
    // Drops the reports of the cycle and the alarm, so that what is found below comes from the
    // re-check alone.
    for (auto& station : rig.stations)
        station->reported.clear();
    GetParam().reCheck(*rig.controller);
    EXPECT_NE(rig.controller->displayState(), CycleController::kAlarmShown);
    // The camera that was good all along reports again too, because a re-check covers both
    // cameras.
    for (auto& station : rig.stations)
        EXPECT_EQ(station->reported, std::vector<int>{1});
}

INSTANTIATE_TEST_SUITE_P(Table, ReCheckReports,
    testing::Values(ReCheckCase{"Editor", [](CycleController& c) { c.editorReCheck(); }},
        ReCheckCase{"MainScreen", [](CycleController& c) { c.ReCheck(); }}),
    [](const testing::TestParamInfo<ReCheckCase>& info) { return std::string(info.param.name); });

class AlarmClearing : public StandardCycle, public testing::WithParamInterface<ClearingCase> { };

TEST_P(AlarmClearing, ObserverHearsEveryCombinedVerdictOnceAndHowTheAlarmWasCleared)
{
    RecordingObserver observer;
    startMachine(2);
    // Set at 50 ms, before any detection, so the observer hears the first cycle from its
    // beginning.
    rig.controller->setObserver(&observer);
    rig.stations[1]->verdict = [](int d) { return d != 1; }; // camera 2 sees a part in the mould
    at(2000);
    ASSERT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    rig.stations[1]->verdict = [](int) { return true; };
    GetParam().clear(*rig.controller);
    // Two re-detections give two redetect lines before the final one. The alarm is told before the
    // final verdict that caused it, and the clearing comes last with no further verdict.
    const QString expected
        = QStringLiteral("0 final | 1 redetect ng1 | 1 redetect ng1 | raised 1 1 | 1 final ng1 | "
                         "cleared 1 %1")
              .arg(static_cast<int>(GetParam().how));
    EXPECT_EQ(observer.calls.join(" | ").toStdString(), expected.toStdString())
        << "re-checks inside the alarm are its clearing, not new verdicts";
    EXPECT_FALSE(rig.clampOn());
}

INSTANTIATE_TEST_SUITE_P(Table, AlarmClearing,
    testing::Values(ClearingCase{"ReCheck", [](CycleController& c) { c.editorReCheck(); },
                        CycleObserver::ClearedBy::Redetect},
        ClearingCase{"DontDetect", [](CycleController& c) { c.editorDontDetectAll(); },
            CycleObserver::ClearedBy::DontDetect},
        ClearingCase{"AddAsTemp",
            [](CycleController& c) {
                // Marks the image of station 1, detection 1 as taken for a template. The re-check
                // that follows is the same as in the first row; the mark alone changes how the
                // clearing is reported.
                c.setImageState(1, 1, CycleController::kImageAddedAsTemplate);
                c.editorReCheck();
            },
            CycleObserver::ClearedBy::AddAsTemplate}),
    [](const testing::TestParamInfo<ClearingCase>& info) { return std::string(info.param.name); });

TEST_F(StandardCycle, OkImagesAreDueOnlyWithOkRecAndCountedWithStatistics)
{
    // The room for OK images and the option in the next line are both set for this test; SetUp()
    // provides only for NG images.
    rig.state.startup.maxOkImages = 5;
    rig.p()[172] = 1;
    startMachine();
    at(kMould_ms);
    EXPECT_TRUE(rig.images->dueState(0, 0).okDue);
    EXPECT_TRUE(rig.images->dueState(0, 1).okDue);
    EXPECT_EQ(rig.recorder.counted, (QStringList{"0 0 pass", "0 1 pass"}));
}

TEST_F(StandardCycle, NgImageOfAnNgPulseIsDueAtOnce)
{
    rig.p()[152] = 1;
    startMachine();
    productVerdict(false);
    at(kProduct_ms);
    // An NG pulse opens no alarm, so there is nothing to hold the image for, unlike the held image
    // of a mould alarm.
    EXPECT_TRUE(rig.images->dueState(0, 0).ngDue);
    EXPECT_EQ(rig.controller->imageState(0, 0), CycleController::kImageNone);
}

// --- other machines ---------------------------------------------------------------

TEST(TwoColourMachine, MouldSignalChoosesTheSideOfTheMouldDetection)
{
    ControllerRig rig;
    rig.p()[189] = 1;
    rig.p()[191] = 2; // both moulds
    rig.p()[133] = 1;
    rig.p()[72] = 3;
    rig.p()[73] = 2;
    rig.build();
    ASSERT_EQ(rig.state.detectCount, 4);
    rig.advance(50);

    rig.setInput(0, true); // cycle start: product detection
    EXPECT_TRUE(rig.clampOn());
    rig.advance(400);
    EXPECT_EQ(rig.camera().detections, std::vector<int>{0});
    rig.setInput(2, true); // left mould signal
    rig.advance(300);
    EXPECT_EQ(rig.camera().detections, (std::vector<int>{0, 1}));
    EXPECT_FALSE(rig.clampOn());

    // Both signals have to fall, or the next cycle start would not be an edge.
    rig.setInput(0, false);
    rig.setInput(2, false);
    rig.advance(200);
    rig.setInput(0, true);
    rig.advance(400);
    rig.setInput(3, true); // right mould signal
    rig.advance(300);
    EXPECT_EQ(rig.controller->side(), 0);
    // The product is detection 0 in both cycles; only the mould detection changes with the signal.
    EXPECT_EQ(rig.camera().detections, (std::vector<int>{0, 1, 0, 3}));
}

// One row: the mould side setting, the input that starts the cycle and the detections expected in
// order.
struct TurntableCase {
    int mouldSide;
    int startInput;
    std::vector<int> detections;
};

class Turntable : public testing::TestWithParam<TurntableCase> { };

TEST_P(Turntable, ShiftInputChoosesTheSide)
{
    const TurntableCase c = GetParam();
    ControllerRig rig;
    rig.p()[189] = 2;
    rig.p()[191] = c.mouldSide;
    rig.p()[133] = 1;
    rig.p()[72] = 2;
    rig.p()[73] = 4;
    rig.build();
    rig.advance(50);
    rig.setInput(c.startInput, true);
    EXPECT_TRUE(rig.clampOn());
    // Product and mould fall due 200 and 400 ms after the same start, so both are over by now.
    rig.advance(600);
    EXPECT_EQ(rig.camera().detections, c.detections) << "delays counted separately";
    EXPECT_FALSE(rig.clampOn());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Turntable, testing::Values(TurntableCase{0, 0, {0, 1}}, TurntableCase{1, 3, {2, 3}}));

// On a turntable both delays start together; a mould NG that asks for
// re-detection while the product delay still counts down is re-detected, not
// dropped by the product's countdown or verdict.
TEST(Turntable, MouldRedetectionSurvivesTheProductCountdown)
{
    ControllerRig rig;
    rig.p()[189] = 2;
    rig.p()[191] = 0;
    rig.p()[133] = 1;
    rig.p()[72] = 10; // product after 1 s
    rig.p()[73] = 3; // mould after 0.3 s
    rig.p()[143] = 2;
    rig.build();
    rig.camera().verdict = [](int d) { return d != 1; };
    rig.advance(50);
    rig.setInput(0, true);
    // The mould is NG at 300 ms and has used up its two re-detections by 600, while the product
    // delay still runs until 1000.
    rig.advance(600);
    EXPECT_EQ(rig.camera().runs(1), 3);
    EXPECT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    EXPECT_TRUE(rig.alarmOn());
    EXPECT_TRUE(rig.clampOn());
}

// --- timers around the cycle ----------------------------------------------------------

TEST(OperatorTimers, LogoutAfterTheConfiguredSecondsAndNeverWithZero)
{
    for (int logout_s : {10, 0}) {
        ControllerRig rig;
        rig.p()[141] = logout_s;
        rig.build();
        rig.state.loginLevel = 2;
        // Starts the countdown afresh, so 10 s run from here: still logged in at 9999 ms, logged
        // out one millisecond later. With 0 the level stays.
        rig.controller->touch();
        rig.advance(9999);
        EXPECT_EQ(rig.state.loginLevel, 2);
        rig.advance(1);
        EXPECT_EQ(rig.state.loginLevel, logout_s > 0 ? 0 : 2) << logout_s;
    }
}

TEST(OperatorTimers, ScreenGoesDarkAndTheNextTouchOnlyWakesIt)
{
    ControllerRig rig;
    rig.p()[138] = 30;
    rig.build();
    rig.advance(29999);
    EXPECT_TRUE(rig.backlight.calls.empty());
    rig.advance(1);
    EXPECT_EQ(rig.backlight.calls, std::vector<bool>{false});
    EXPECT_TRUE(rig.controller->touch()) << "the touch is consumed";
    EXPECT_EQ(rig.backlight.calls, (std::vector<bool>{false, true}));
    // Only the touch that wakes the screen is swallowed; this one goes through to what was
    // touched.
    EXPECT_FALSE(rig.controller->touch());
    // The touch started the 30 s again, so one millisecond short of them the screen has not gone
    // dark a second time.
    rig.advance(29999);
    EXPECT_EQ(rig.backlight.calls.size(), 2u);
}

TEST(OperatorTimers, AnAlarmLightsADarkScreen)
{
    ControllerRig rig;
    rig.p()[138] = 30;
    rig.p()[133] = 1;
    rig.build();
    rig.camera().verdict = [](int) { return false; };
    rig.advance(31000);
    ASSERT_TRUE(rig.controller->screenOff());
    // No delay is set, so cycle start, NG verdict and alarm all happen inside this call and the
    // screen is lit without any time passing.
    rig.setInput(0, true);
    EXPECT_EQ(rig.backlight.calls, (std::vector<bool>{false, true}));
    EXPECT_FALSE(rig.controller->screenOff());
}

TEST(OperatorTimers, TemperatureAlarmThatDoesNotStopSwitchesTheAlarmForItsDuration)
{
    ControllerRig rig;
    rig.p()[160] = 1;
    rig.p()[148] = 15;
    rig.p()[133] = 1;
    rig.build();
    rig.camera().temperature = [] { return false; };
    rig.advance(50);
    rig.setInput(0, true);
    EXPECT_TRUE(rig.alarmOn());
    // Closing is forbidden from start-up until a mould is judged good, so a released clamp shows
    // that the mould detection ran in spite of the temperature alarm.
    EXPECT_FALSE(rig.clampOn()) << "camera verdicts OK: the cycle went on";
    // The alarm lasts 15 tenths of a second: on at 1499 ms, off at 1500.
    rig.advance(1499);
    EXPECT_TRUE(rig.alarmOn());
    rig.advance(1);
    EXPECT_FALSE(rig.alarmOn());
}

// Inputs and outputs count from 0, so index 4 is number 5 on both sides. The delay of 4 tenths
// ends at 400 ms.
TEST(OperatorTimers, Output5FollowsInput5AfterItsDelay)
{
    ControllerRig rig;
    rig.p()[342] = 4;
    rig.build();
    rig.advance(50);
    rig.setInput(4, true);
    rig.advance(399);
    EXPECT_FALSE(rig.on(4));
    rig.advance(1);
    EXPECT_TRUE(rig.on(4));
}

} // namespace

namespace {

// The shown picture is made after the machine has its answer: whatever the
// verdict, the word that carries it is published before any camera's picture
// is composed, and every judging gets its picture once.
struct PictureOrderCase {
    const char* name;
    bool pool;
    bool productOk;
    bool mouldOk;
};

class PictureAfterTheWord : public testing::TestWithParam<PictureOrderCase> { };

TEST_P(PictureAfterTheWord, TheWordIsOutBeforeAnyPictureIsComposed)
{
    const PictureOrderCase& k = GetParam();
    // Declared before the rig and therefore destroyed after it, since the controller keeps a
    // pointer to the pool.
    SteppedPool pool;
    ControllerRig rig;
    rig.p()[133] = 1;
    rig.p()[72] = 5;
    rig.p()[73] = 8;
    rig.p()[147] = 1;
    if (k.pool)
        rig.pool = &pool;
    // The pool has to be set before this, because the controller takes the pointer when it is
    // made.
    rig.build(3);
    struct Seen {
        int detect;
        bool clamp;
        bool ejector;
        bool alarm;
    };
    std::vector<Seen> seen;
    for (auto& s : rig.stations) {
        s->onPool = k.pool;
        s->verdict = [&k](int d) { return d == 0 ? k.productOk : k.mouldOk; };
        // Notes the outputs at the moment a picture is composed. They come from the published
        // word, so a verdict not yet published would show here as the old state.
        s->composing = [&seen, &rig](int detect) {
            seen.push_back({detect, rig.clampOn(), rig.ejectorOn(), rig.alarmOn()});
        };
    }
    rig.advance(50);
    rig.setInput(0, true);
    for (int t = 50; t < 1600; t += 10) {
        rig.advance(10);
        // Results from the pool are taken in after each 10 ms step, so a verdict can come later
        // than the detection's due time; the order of word and picture must hold all the same.
        pool.deliverAll();
    }
    // Without a single picture the loop below would check nothing and pass.
    ASSERT_FALSE(seen.empty()) << k.name;
    for (const Seen& s : seen) {
        const bool ok = s.detect == 0 ? k.productOk : k.mouldOk;
        if (s.detect == 0) {
            // A good product has already released the ejector when its picture is made, and an NG
            // one still holds it.
            EXPECT_EQ(s.ejector, !ok) << k.name << ": the product verdict's ejector word first";
        } else {
            EXPECT_EQ(s.clamp, !ok) << k.name << ": the mould verdict's clamp word first";
        }
        if (!ok) {
            // Also covers the product NG, for which the branch above looks at the ejector only.
            EXPECT_TRUE(s.clamp) << k.name << ": an NG holds the clamp before its picture";
        }
    }
    for (auto& s : rig.stations)
        EXPECT_EQ(s->pictures.size(), s->detections.size()) << k.name << ": one picture per judging";
}

INSTANTIATE_TEST_SUITE_P(Verdicts, PictureAfterTheWord,
    testing::Values(PictureOrderCase{"good cycle, on the GUI thread", false, true, true},
        PictureOrderCase{"good cycle, on the pool", true, true, true},
        PictureOrderCase{"product NG, on the pool", true, false, true},
        PictureOrderCase{"mould NG, on the GUI thread", false, true, false},
        PictureOrderCase{"mould NG, on the pool", true, true, false}),
    [](const testing::TestParamInfo<PictureOrderCase>& info) {
        // gtest allows only letters, digits and underscores in these names, so the readable text
        // is converted: "good cycle, on the pool" becomes good_cycle__on_the_pool.
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
