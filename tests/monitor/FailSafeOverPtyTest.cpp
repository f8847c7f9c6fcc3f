// The interlocks fail safe with the real controller, ControlPort and IOThread
// on the board simulator over a pseudo-terminal: late answers, a board that
// stops answering or goes away, a restart during an alarm, a question during
// a detection, short pulses and bursts of inputs while the GUI thread is busy.
// Factory parameters: a standard machine judging only the mould, at once on
// the mould-opening signal, no re-detection, no debounce.

#include "tests/monitor/BoardLinkRig.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kMouldOpened = ControlPort::kMouldOpened;
constexpr int kOutput5 = ControlPort::kOutput5;

bool isAlarm(const BoardLinkRig& rig)
{
    return rig.controller->displayState() == CycleController::kAlarmShown;
}

// A mould whose part stays stuck: the alarm is up and closing forbidden.
void raiseMouldAlarm(BoardLinkRig& rig)
{
    rig.camera().verdict = [](int) { return false; };
    rig.setBoardInput(kMouldOpened, true);
    ASSERT_TRUE(BoardLinkRig::runUntil([&] { return isAlarm(rig); }, 3s));
    ASSERT_TRUE(BoardLinkRig::runUntil([&] { return rig.boardClampForbidden(); }, 1s));
}

TEST(FailSafeOverPty, StopConfirmedAfterAnAlarmCameUpDuringTheQuestionDoesNothing)
{
    BoardLinkRig rig;
    rig.startBoard();
    rig.startMonitor();
    BoardLinkRig::runFor(100ms);
    rig.prompt.confirmWith = [&](const QString&) {
        // While the box is open the mould opens with a part stuck in it.
        raiseMouldAlarm(rig);
        return true; // the answer to the question asked before
    };
    rig.controller->SlotStartStop();
    BoardLinkRig::runFor(100ms);
    EXPECT_TRUE(isAlarm(rig));
    EXPECT_TRUE(rig.boardClampForbidden());
    EXPECT_FALSE(rig.record.rows.contains(QStringLiteral("手动设置停止检测")));
    EXPECT_TRUE(rig.record.rows.contains(QStringLiteral("T1027 确定要停止检测吗？")))
        << rig.record.rows.join(" / ").toStdString();
}

TEST(FailSafeOverPty, BoardThatStopsAnsweringForbidsClosingAndGetsTheWholeWordWhenBack)
{
    BoardLinkRig rig;
    rig.startBoard();
    rig.startMonitor();
    // A good mould: closing allowed.
    rig.setBoardInput(kMouldOpened, true);
    ASSERT_TRUE(BoardLinkRig::runUntil([&] { return !rig.boardClampForbidden(); }, 3s));

    // Mid-cycle the cable is cut: the board neither reads nor answers, and comes
    // back from a power dip with its relays at power-on.
    rig.board->with([](BoardSimulator& b, int64_t now) {
        b.stallFor(now, 2500);
        b.resetBoard(now);
        return 0;
    });
    ASSERT_TRUE(BoardLinkRig::runUntil([&] { return !rig.port->linkUp(); }, 2s));
    ASSERT_TRUE(BoardLinkRig::runUntil([&] { return rig.record.rows.contains("T1025"); }, 1s));
    EXPECT_TRUE(rig.screen.calls.contains("show T1024"));
    EXPECT_TRUE(rig.port->outputOn(ControlPort::kClampInterlock)) << "the word it gets when back";

    const uint64_t relayFrames = rig.boardStats().relayFrames;
    const int judgedBeforeReturn = rig.camera().runs(1);
    ASSERT_TRUE(BoardLinkRig::runUntil([&] { return rig.port->linkUp(); }, 3s));
    ASSERT_TRUE(BoardLinkRig::runUntil([&] { return rig.record.rows.contains("T1026"); }, 1s));
    EXPECT_TRUE(rig.screen.calls.contains("hide"));
    ASSERT_TRUE(BoardLinkRig::runUntil(
        [&] { return rig.boardRelays() == (rig.port->desiredWord() & BoardCodec::kWordMask); }, 1s));
    EXPECT_GT(rig.boardStats().relayFrames, relayFrames);
    BoardLinkRig::runFor(300ms);
    // Closing is allowed again only for a mould judged OK since the return
    // (the one standing open may be looked at again).
    if (!rig.boardClampForbidden()) {
        EXPECT_GT(rig.camera().runs(1), judgedBeforeReturn);
        EXPECT_EQ(rig.port->publishedOutputs().closingAllowedEpoch, rig.port->linkEpoch());
    }

    rig.setBoardInput(kMouldOpened, false);
    BoardLinkRig::runFor(50ms);
    rig.setBoardInput(kMouldOpened, true);
    EXPECT_TRUE(BoardLinkRig::runUntil([&] { return !rig.boardClampForbidden(); }, 3s));
}

TEST(FailSafeOverPty, OutageTheGuiThreadSleepsThroughForbidsClosingFromTheLossToTheNextGoodMould)
{
    BoardLinkRig rig;
    rig.startBoard();
    rig.startMonitor();
    rig.setBoardInput(kMouldOpened, true);
    ASSERT_TRUE(BoardLinkRig::runUntil([&] { return !rig.boardClampForbidden(); }, 3s));
    rig.takeRelayHistory();

    // The board's answers are lost for 2 s (it still reads) while the GUI
    // thread is busy with something else for 3 s: the link is lost and back
    // before the controller hears of either.
    auto answers = [&](bool on) {
        rig.board->with([on](BoardSimulator& b, int64_t) {
            BoardSimulator::Faults faults;
            faults.dropEvery = on ? 0 : 1;
            b.setFaults(faults);
            return 0;
        });
    };
    answers(false);
    const auto busyUntil = std::chrono::steady_clock::now() + 3s;
    bool forbiddenWhileLost = false;
    for (auto back = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < back;) {
        BoardLinkRig::busyFor(10ms);
        forbiddenWhileLost = forbiddenWhileLost || (!rig.port->linkUp() && rig.boardClampForbidden());
    }
    answers(true);
    std::this_thread::sleep_until(busyUntil);
    EXPECT_TRUE(forbiddenWhileLost) << "forbidden by the polling thread, the GUI thread asleep";
    EXPECT_TRUE(rig.port->linkUp());
    EXPECT_TRUE(rig.boardClampForbidden()) << "the board answers again: still forbidden";
    for (uint32_t word : rig.takeRelayHistory())
        EXPECT_TRUE(rig.clampForbiddenIn(word)) << "relay word " << word;

    // The controller wakes: closing is allowed again once it has judged a mould
    // OK since the return, and said so for the new link epoch.
    const int judged = rig.camera().runs(1);
    rig.setBoardInput(kMouldOpened, false);
    BoardLinkRig::runFor(50ms);
    rig.setBoardInput(kMouldOpened, true);
    EXPECT_TRUE(BoardLinkRig::runUntil([&] { return !rig.boardClampForbidden(); }, 3s));
    EXPECT_GT(rig.camera().runs(1), judged);
    EXPECT_EQ(rig.port->publishedOutputs().closingAllowedEpoch, rig.port->linkEpoch());
}

TEST(FailSafeOverPty, PortThatWentAwayIsReopenedWhenTheBoardIsBack)
{
    BoardLinkRig rig;
    rig.startBoard();
    rig.startMonitor();
    ASSERT_TRUE(BoardLinkRig::runUntil([&] { return rig.boardStats().polls > 5; }, 2s));

    rig.board.reset(); // the USB adapter is pulled: the terminal and its link go
    ASSERT_TRUE(BoardLinkRig::runUntil([&] { return !rig.port->linkUp(); }, 3s));
    EXPECT_TRUE(rig.port->outputOn(ControlPort::kClampInterlock));

    rig.startBoard(); // plugged in again under the same name
    ASSERT_TRUE(BoardLinkRig::runUntil([&] { return rig.port->linkUp(); }, 5s));
    EXPECT_TRUE(BoardLinkRig::runUntil([&] { return rig.boardClampForbidden(); }, 1s));
    EXPECT_TRUE(BoardLinkRig::runUntil([&] { return rig.record.rows.contains("T1026"); }, 1s));
}

TEST(FailSafeOverPty, RestartDuringAMouldAlarmNeverLetsTheMouldClose)
{
    BoardLinkRig rig;
    rig.startBoard();
    rig.startMonitor();
    raiseMouldAlarm(rig);

    rig.stopMonitor(); // killed during the alarm; the part is still in the mould
    rig.takeRelayHistory();
    rig.startMonitor();
    BoardLinkRig::runFor(600ms);
    const std::vector<uint32_t> words = rig.takeRelayHistory();
    for (uint32_t word : words)
        EXPECT_TRUE(rig.clampForbiddenIn(word)) << "relay word " << word;
    EXPECT_TRUE(rig.boardClampForbidden());
    EXPECT_TRUE(isAlarm(rig)) << "the alarm is shown again";

    // Without what the last run kept (a first start, a damaged file) closing
    // stays forbidden until a mould has been judged. The mould open at the
    // start is no opening; the next one is judged.
    rig.stopMonitor();
    QFile::remove(QStringLiteral("interlocks.txt"));
    rig.takeRelayHistory();
    rig.startMonitor();
    BoardLinkRig::runFor(600ms);
    for (uint32_t word : rig.takeRelayHistory())
        EXPECT_TRUE(rig.clampForbiddenIn(word)) << "relay word " << word;
    EXPECT_TRUE(rig.boardClampForbidden());
    rig.setBoardInput(kMouldOpened, false);
    BoardLinkRig::runFor(50ms);
    rig.setBoardInput(kMouldOpened, true);
    EXPECT_TRUE(BoardLinkRig::runUntil([&] { return isAlarm(rig); }, 3s)) << "the part is found";
    for (uint32_t word : rig.takeRelayHistory())
        EXPECT_TRUE(rig.clampForbiddenIn(word)) << "relay word " << word;
    EXPECT_TRUE(rig.boardClampForbidden());
}

TEST(FailSafeOverPty, PasswordAskedAtTheEndOfAResampleKeepsTheMainLoopAndTheClamp)
{
    BoardLinkRig rig;
    rig.p()[131] = 1; // password protection; nobody logged in
    rig.p()[341] = 0; // input 4 switches output 5 at once
    rig.p()[133] = 1; // product detection, so input 4 acts on output 5
    rig.timing.heartbeatTimeout = 1s;
    rig.startBoard();
    rig.startMonitor();
    rig.state.loginLevel = 1;
    rig.prompt.confirms = {true};
    rig.controller->SlotReTrain();
    ASSERT_EQ(rig.controller->detectionMode(), CycleController::kResampling);
    rig.state.loginLevel = 0;

    bool asked = false;
    bool output5DuringQuestion = false;
    rig.prompt.passwordWith = [&](QString&) {
        asked = true;
        // The box stays open for 2 s: twice the watchdog's limit.
        rig.setBoardInput(ControlPort::kInput4, true);
        BoardLinkRig::runFor(2000ms);
        output5DuringQuestion = rig.boardOutputOn(kOutput5);
        EXPECT_TRUE(rig.boardClampForbidden());
        return false; // cancelled
    };
    rig.setBoardInput(kMouldOpened, true); // the new templates are taken
    ASSERT_TRUE(BoardLinkRig::runUntil([&] { return asked; }, 3s));
    EXPECT_TRUE(output5DuringQuestion) << "the main loop went on while the box was open";
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kDetecting);
    EXPECT_TRUE(rig.boardClampForbidden());
}

TEST(FailSafeOverPty, ShortPulseWhileTheGuiThreadIsBusyStillStartsTheCycle)
{
    BoardLinkRig rig;
    rig.startBoard();
    rig.startMonitor();
    BoardLinkRig::runFor(100ms);
    const int before = rig.camera().runs(1);
    BoardLinkRig::busyFor(50ms);
    rig.setBoardInput(kMouldOpened, true);
    std::this_thread::sleep_for(20ms);
    rig.setBoardInput(kMouldOpened, false);
    BoardLinkRig::busyFor(300ms);
    EXPECT_TRUE(BoardLinkRig::runUntil([&] { return rig.camera().runs(1) == before + 1; }, 1s));
}

TEST(FailSafeOverPty, BurstOfInputChangesWhileTheGuiThreadIsBusyWakesItOnlyOnce)
{
    BoardLinkRig rig;
    rig.startBoard();
    rig.startMonitor();
    BoardLinkRig::runFor(100ms);
    const int before = rig.wakeUps;
    std::atomic<int> changes{0};
    std::thread chatter([&] {
        for (int i = 0; i < 500; ++i) {
            rig.setBoardInput(5, i % 2 == 0);
            ++changes;
            std::this_thread::sleep_for(1ms);
        }
    });
    BoardLinkRig::busyFor(100ms); // the GUI thread is busy through the burst
    while (changes.load() < 500)
        BoardLinkRig::busyFor(20ms);
    chatter.join();
    BoardLinkRig::runFor(100ms);
    EXPECT_LE(rig.wakeUps - before, 3) << "one pending wake-up covers any number of changes";
    EXPECT_GE(rig.boardStats().polls, 20u);
}

} // namespace

namespace {

// The controller arms the polling thread's reflex; then the GUI thread is
// blocked for 5 s around a mould opening. Closing and ejection must be
// forbidden at the board within the debounce (and a poll) of the edge.
TEST(FailSafeOverPty, MouldOpeningWhileTheGuiThreadIsBlockedIsForbiddenByTheReflex)
{
    for (const int debounce : {0, 2}) {
        SCOPED_TRACE(debounce);
        BoardLinkRig rig;
        rig.p()[133] = 1; // product detection: a cycle start forbids the ejector too
        rig.p()[72] = 5;
        rig.p()[73] = 5;
        rig.p()[147] = debounce;
        rig.startBoard();
        rig.startMonitor();
        // A good cycle: ejection and closing allowed, the mould closes again.
        rig.setBoardInput(kMouldOpened, true);
        ASSERT_TRUE(BoardLinkRig::runUntil([&] { return !rig.boardClampForbidden(); }, 5s));
        ASSERT_FALSE(rig.boardOutputOn(ControlPort::kEjectorInterlock));
        rig.setBoardInput(kMouldOpened, false);
        BoardLinkRig::runFor(300ms);
        ASSERT_FALSE(rig.boardClampForbidden());

        // The GUI thread is stuck; the mould opens.
        const auto edge = std::chrono::steady_clock::now();
        rig.setBoardInput(kMouldOpened, true);
        std::chrono::steady_clock::duration forbiddenAfter = std::chrono::seconds(99);
        while (std::chrono::steady_clock::now() - edge < 5s) {
            BoardLinkRig::busyFor(1ms);
            if (forbiddenAfter > 5s && rig.boardClampForbidden()
                && rig.boardOutputOn(ControlPort::kEjectorInterlock))
                forbiddenAfter = std::chrono::steady_clock::now() - edge;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(forbiddenAfter).count();
        std::printf("debounce %d ms: closing and ejection forbidden %lld ms after the edge, GUI thread blocked\n",
            debounce * 100, static_cast<long long>(ms));
        // A safety property, with room for a loaded machine: the figure is printed.
        EXPECT_LE(ms, debounce * 100 + 250);
        // The GUI thread comes back and carries the cycle on: the controller's
        // own verdicts release again.
        EXPECT_TRUE(BoardLinkRig::runUntil([&] { return !rig.boardClampForbidden(); }, 5s));
    }
}

} // namespace
