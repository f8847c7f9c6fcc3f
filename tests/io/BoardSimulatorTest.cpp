// The board and machine simulator driven in-process on a made-up time scale:
// the same core the boardsim tool serves on a pseudo-terminal.
#include "tools/boardsim/BoardSimulator.h"

#include "io/BoardCodec.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace BoardCodec;

namespace {

// The phases add up to 280 ms: the mould is open at 150, ejection can begin at 170 after the
// dwell, the ejector is back at 230 and the mould is shut at 280. The times expected in the tests
// below come from these sums, so a change here shifts them.
MachineModel::Options shortCycle()
{
    MachineModel::Options machine;
    machine.inject_ms = 100;
    machine.open_ms = 50;
    machine.dwell_ms = 20;
    machine.eject_ms = 60;
    machine.close_ms = 50;
    return machine;
}

// Damaged frames and an unfinished tail are passed over without a sign, so callers have to check
// the number of frames as well as their contents.
std::vector<BoardFrame> repliesIn(const QByteArray& bytes)
{
    std::vector<BoardFrame> frames;
    scanBoardFrames(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(),
        [&](const BoardFrame& frame) { frames.push_back(frame); });
    return frames;
}

// Relay words from the host at given times; the machine advanced in steps of step_ms.
struct Drive {
    // Must be sorted by time: the test walks the list with one index and stops at the first word
    // that is not yet due.
    std::vector<std::pair<int64_t, uint32_t>> relays; // at_ms, relay word
    int64_t until_ms;
    int64_t step_ms;
};

// One reported change. t_ms counts from the time given to start(), and index counts from one, so
// input 1 is bit 0 of the input word.
struct Event {
    int64_t t_ms;
    std::string type;
    int index;
    int level;
    bool operator==(const Event& o) const
    {
        return t_ms == o.t_ms && type == o.type && index == o.index && level == o.level;
    }
};

// GoogleTest prints through this operator when two event lists differ; without it a failure would
// show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Event& e)
{
    return out << e.t_ms << ' ' << e.type << ' ' << e.index << '=' << e.level;
}

TEST(BoardSimulator, MachineWaitsOnEachInterlockAndRunsItsPhasesOtherwise)
{
    struct Case {
        std::string name;
        uint32_t polarity;
        Drive drive;
        std::vector<Event> inputs; // input events only
        int cycles;
        int64_t ejectorWait_ms;
        int64_t clampWait_ms;
    };
    // Closing is forbidden until 400, ejecting until 300 (close polarity: relay bit 0 = forbidden).
    const Drive holdBoth{{{0, 0x3FC}, {300, 0x3FE}, {400, 0x3FF}}, 600, 1};
    // In the held case ejection could begin at 170, but bit 1 is clear until 300: 130 ms of
    // ejector wait. It then takes 60 ms, to 360, and bit 0 holds the closing until 400: 40 ms of
    // clamp wait. Inputs 1 and 3 drop together when the closing begins, which is at 230 if nothing
    // is held.
    const std::vector<Case> cases = {
        {"released interlocks: one cycle in 280 ms", 0x3FF, {{{0, 0x3FF}}, 300, 1},
            {{150, "input", 1, 1}, {230, "input", 3, 1}, {230, "input", 1, 0}, {230, "input", 3, 0}}, 1, 0,
            0},
        {"same cycle whatever the step of the caller", 0x3FF, {{{0, 0x3FF}}, 300, 37},
            {{150, "input", 1, 1}, {230, "input", 3, 1}, {230, "input", 1, 0}, {230, "input", 3, 0}}, 1, 0,
            0},
        {"held interlocks: ejects at 300, closes at 400", 0x3FF, holdBoth,
            {{150, "input", 1, 1}, {360, "input", 3, 1}, {400, "input", 1, 0}, {400, "input", 3, 0}}, 1,
            300 - 170, 400 - 360},
        {"break polarity: relay bit 1 forbids", 0x000, {{{0, 0x003}, {300, 0x001}, {400, 0x000}}, 600, 1},
            {{150, "input", 1, 1}, {360, "input", 3, 1}, {400, "input", 1, 0}, {400, "input", 3, 0}}, 1, 130,
            40},
        {"board never driven (relays 0, close polarity): the mould stays open", 0x3FF, {{}, 1000, 1},
            {{150, "input", 1, 1}}, 0, 1000 - 170, 0},
    };
    for (const Case& c : cases) {
        BoardSimulator::Options options;
        options.machine = shortCycle();
        // With a single cycle the machine comes to an end by itself, so finished() can be checked
        // against the cycle count.
        options.machine.cycles = 1;
        options.machine.polarity = c.polarity;
        std::vector<Event> inputs;
        BoardSimulator board(options, [&](const QJsonObject& e) {
            if (e["type"] == "input")
                inputs.push_back({e["t_ms"].toInt(), "input", e["index"].toInt(), e["level"].toInt()});
        });
        board.start(1000); // any time scale
        size_t next = 0;
        // With a step of 37 the last call comes at 296, after the cycle has ended at 280. The
        // events must still carry 150 and 230 and not the times of the calls.
        for (int64_t t = 0; t <= c.drive.until_ms; t += c.drive.step_ms) {
            // Words that are due go in before the machine moves on, so a release at 300 takes
            // effect at 300 and not one step later.
            while (next < c.drive.relays.size() && c.drive.relays[next].first <= t) {
                const uint32_t word = c.drive.relays[next++].second;
                EXPECT_TRUE(board.receive(encodeHostFrame(kSetRelays, static_cast<uint16_t>(word)), 1000 + t)
                                .isEmpty());
            }
            board.advance(1000 + t);
        }
        EXPECT_EQ(inputs, c.inputs) << c.name;
        EXPECT_EQ(board.machine().cycles(), c.cycles) << c.name;
        EXPECT_EQ(board.finished(), c.cycles == 1) << c.name;
        // On the board that is never driven the ejector wait is still running at this moment; it
        // has to be counted up to here, 1000 - 170 = 830, although ejection never began.
        const QJsonObject summary = board.summary(1000 + c.drive.until_ms);
        EXPECT_EQ(summary["ejector_wait_ms"].toInt(), c.ejectorWait_ms) << c.name;
        EXPECT_EQ(summary["clamp_wait_ms"].toInt(), c.clampWait_ms) << c.name;
        EXPECT_EQ(summary["cycles"].toInt(), c.cycles) << c.name;
    }
}

TEST(BoardSimulator, AnswersPollsAndDataRequestsButNotRelayFrames)
{
    BoardSimulator::Options options;
    options.machineEnabled = false;
    options.initialInputs = 0x2A5;
    options.value3 = 0x12345678;
    options.value4 = 7;
    BoardSimulator board(options);
    board.start(0);

    // 0x0F0F cut to ten bits is 0x30F, and the poll reply further down has to show the same word.
    EXPECT_TRUE(board.receive(encodeHostFrame(kSetRelays, 0x0F0F), 1).isEmpty());
    EXPECT_EQ(board.relays(), 0x30Fu) << "only ten relays";
    // Four requests in one read give three replies, in the order asked. Command 9 is well formed
    // but unknown: it is counted in otherFrames and gets no answer.
    const auto replies = repliesIn(board.receive(encodeHostFrame(kPoll, 0) + encodeHostFrame(kBoardData3, 0)
            + encodeHostFrame(9, 0) + encodeHostFrame(kBoardData4, 0),
        2));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].command, kPoll);
    EXPECT_EQ(replies[0].inputWord(), 0x2A5u);
    EXPECT_EQ(replies[0].relayWord(), 0x30Fu);
    EXPECT_EQ(replies[1].value(), 0x12345678u);
    EXPECT_EQ(replies[2].command, kBoardData4);
    EXPECT_EQ(replies[2].value(), 7u);
    EXPECT_EQ(board.stats().otherFrames, 1u);
}

TEST(BoardSimulator, InjectedFaultsLeaveOnlyTheTrueRepliesValid)
{
    struct Case {
        std::string name;
        BoardSimulator::Faults faults;
        int validReplies; // of 12 polls
        bool extraBytes;
    };
    // The first four numbers are intervals, with 0 for a fault that is off. Noise and damaged
    // frames come in addition to the true reply, so those cases keep all 12; a dropped request has
    // no reply at all, and every fourth of 12 leaves 9.
    const std::vector<Case> cases = {
        {"noise before every reply", {1, 0, 0, 0, 5}, 12, true},
        {"bad checksum frame before every second reply", {0, 2, 0, 0, 1}, 12, true},
        {"bad end byte frame before every third reply", {0, 0, 3, 0, 1}, 12, true},
        {"every fourth request dropped", {0, 0, 0, 4, 1}, 9, false},
        {"all at once", {2, 3, 5, 4, 9}, 9, true},
    };
    for (const Case& c : cases) {
        BoardSimulator::Options options;
        options.machineEnabled = false;
        options.initialInputs = 0x001;
        options.faults = c.faults;
        BoardSimulator board(options);
        board.start(0);
        // Gives the relay word a pattern of its own, so a reply put together from the wrong bytes
        // would not pass.
        board.receive(encodeHostFrame(kSetRelays, 0x0F0), 0);
        // The answers are joined before the scan, so the noise ahead of one reply follows directly
        // on the reply before it, as in a continuous receive stream.
        QByteArray stream;
        for (int poll = 0; poll < 12; ++poll)
            stream += board.receive(encodeHostFrame(kPoll, 0), poll);
        const auto replies = repliesIn(stream);
        EXPECT_EQ(static_cast<int>(replies.size()), c.validReplies) << c.name;
        for (const BoardFrame& reply : replies) {
            EXPECT_EQ(reply.inputWord(), 0x001u) << c.name;
            EXPECT_EQ(reply.relayWord(), 0x0F0u) << c.name;
        }
        // Valid replies take eight bytes apiece, so anything beyond that was injected. This keeps
        // a case from passing because no fault was produced; with dropped requests alone the
        // stream is exactly 9 * 8 = 72 bytes.
        EXPECT_EQ(stream.size() > c.validReplies * kBoardFrameBytes, c.extraBytes) << c.name;
    }
}

TEST(BoardSimulator, ResetDropsRelaysAndAStalledBoardAnswersLater)
{
    BoardSimulator::Options options;
    options.machineEnabled = false;
    options.resetsAt_ms = {50};
    // A start and a length: the board is silent from 100 up to, but not including, 140.
    options.stalls = {{100, 40}};
    std::vector<std::string> faults;
    BoardSimulator board(options, [&](const QJsonObject& e) {
        if (e["type"] == "fault")
            faults.push_back(e["fault"].toString().toStdString());
    });
    board.start(0);
    board.receive(encodeHostFrame(kSetRelays, 0x155), 10);
    board.advance(49);
    EXPECT_EQ(board.relays(), 0x155u);
    board.advance(50);
    EXPECT_EQ(board.relays(), 0u);

    board.advance(100);
    EXPECT_TRUE(board.stalled(100));
    EXPECT_TRUE(board.receive(encodeHostFrame(kPoll, 0) + encodeHostFrame(kPoll, 0), 120).isEmpty());
    EXPECT_FALSE(board.stalled(140));
    // The empty read brings no new request and just tells the board the time, which is enough to
    // release the two polls that came in at 120.
    EXPECT_EQ(repliesIn(board.receive({}, 140)).size(), 2u) << "polls held during the stall are answered";
    EXPECT_EQ(faults, (std::vector<std::string>{"reset", "stall"}));
}

TEST(BoardSimulator, ScriptSetsInputsAtTheirTimes)
{
    BoardSimulator::Options options;
    options.machineEnabled = false;
    // The entries are out of time order and count inputs from zero, while events count from one:
    // entry 4 is reported as input 5. The two entries due at 30 are played in the order listed.
    options.script = {{30, 1, true}, {10, 4, true}, {30, 4, false}};
    std::vector<Event> events;
    BoardSimulator board(options, [&](const QJsonObject& e) {
        events.push_back(
            {e["t_ms"].toInt(), e["type"].toString().toStdString(), e["index"].toInt(), e["level"].toInt()});
    });
    // Script times are relative to this start, so the entry for 10 acts in the call with 510.
    board.start(500);
    for (int64_t t = 500; t <= 540; t += 5)
        board.advance(t);
    EXPECT_EQ(events, (std::vector<Event>{{10, "input", 5, 1}, {30, "input", 2, 1}, {30, "input", 5, 0}}));
    EXPECT_EQ(board.inputs(), 0x002u);
}

} // namespace

// Every second cycle leaves a part; the operator takes it out only after the
// alarm output has called for the removal time, not while the alarm is off.
TEST(BoardSimulator, LeftPartStaysUntilTheAlarmHasCalledTheOperator)
{
    BoardSimulator::Options options;
    options.machine = shortCycle(); // a cycle of 280 ms with released interlocks
    options.machine.partLeftEvery = 2;
    options.machine.partRemoval_ms = 100;
    std::vector<std::pair<int64_t, bool>> changes;
    BoardSimulator board(options, [&](const QJsonObject& e) {
        if (e["type"] == "mould")
            changes.emplace_back(e["t_ms"].toInt(), e["part_left"].toBool());
    });
    board.start(0);
    const uint32_t released = 0x3FF;
    // Bits 0 and 1 stay set in this word, so the interlocks remain released and the alarm is the
    // one output that changes.
    const uint32_t alarm = 0x3FB; // alarm output on (close polarity: relay bit 2 dropped)
    // Sends the word once, then moves on in steps of 1 ms with both ends included. The calls below
    // use ranges that follow one another, so time runs forward throughout.
    auto drive = [&](uint32_t word, int64_t from_ms, int64_t to_ms) {
        board.receive(encodeHostFrame(kSetRelays, static_cast<uint16_t>(word)), from_ms);
        for (int64_t t = from_ms; t <= to_ms; ++t)
            board.advance(t);
    };
    drive(released, 0, 600); // cycle 2 ejects at 280 + 230 = 510
    ASSERT_EQ((std::vector<std::pair<int64_t, bool>>{{510, true}}), changes);
    EXPECT_TRUE(board.machine().partLeft());
    drive(released, 601, 2000); // no alarm: nobody comes
    EXPECT_TRUE(board.machine().partLeft());
    // The alarm begins at 2001, so the 100 ms of calling are over at 2101: 2090 lies before that
    // and 2110 after it. The long stretch without an alarm counts for nothing.
    drive(alarm, 2001, 2090);
    EXPECT_TRUE(board.machine().partLeft());
    drive(alarm, 2091, 2110);
    EXPECT_FALSE(board.machine().partLeft());
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ((std::pair<int64_t, bool>{2101, false}), changes.back());
}
