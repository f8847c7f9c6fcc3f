// What the monitor adds to a detection, from its delay's end (the cameras
// asked to judge) to its verdict's word on the wire: measured on the
// controller's clock, with the test standing in for the polling thread.
#include "monitor/CycleObserver.h"
#include "tests/monitor/ControllerRig.h"
#include "tests/monitor/SteppedPool.h"

#include <gtest/gtest.h>

namespace {

using WordOut = CycleLatency::WordOut;

class LatencyObserver : public CycleObserver {
public:
    std::vector<CycleLatency> out;
    std::vector<GuiThreadCosts> costs;
    int combined = 0;
    void detectionCombined(int, const std::vector<CameraVerdict>&, bool, int) override { ++combined; }
    void verdictOut(const CycleLatency& latency, const GuiThreadCosts& c) override
    {
        out.push_back(latency);
        costs.push_back(c);
    }
};

// Two cameras judged on the pool, a standard machine with product detection:
// debounce 0.1 s, product delay 0.5 s, mould delay 0.8 s after it.
class WordOnTheWire : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.p()[133] = 1;
        rig.p()[72] = 5;
        rig.p()[73] = 8;
        rig.p()[147] = 1;
        rig.pool = &pool;
        rig.build(2);
        for (auto& s : rig.stations) {
            s->onPool = true;
            // A row records what the recorder says its rows carry.
            s->onRow = [this] { rowLatencies.push_back(rig.recorder.rowLatency); };
        }
        rig.port->setPolled(true);
        rig.controller->setObserver(&observer);
    }

    // Runs the clock until the detection's cameras are asked to judge; returns that moment.
    qint64 untilAskedToJudge()
    {
        for (int i = 0; i < 3000 && pool.waiting() == 0; ++i)
            rig.advance(1);
        EXPECT_EQ(pool.waiting(), 2);
        return rig.clock.monotonic_ms();
    }
    // The polling thread takes the newest published block and drives `driven`.
    void boardTakes(bool written, uint32_t driven)
    {
        const ControlPort::PublishedOutputs published = rig.port->publishedOutputs();
        rig.port->reportWordTaken(published.reportSeq, takeOf(published, driven, written));
    }
    ControlPort::WordTake takeOf(const ControlPort::PublishedOutputs& published, uint32_t driven, bool written)
    {
        ControlPort::WordTake take;
        take.seq = published.seq;
        take.word = published.word & 0x3FF;
        take.driven = driven;
        take.written = written;
        take.at_ms = rig.port->stampNow();
        return take;
    }
    uint32_t publishedWord() const { return rig.port->publishedOutputs().word & 0x3FF; }
    int rows() { return static_cast<int>(rig.camera(0).rows.size() + rig.camera(1).rows.size()); }

    SteppedPool pool;
    ControllerRig rig;
    LatencyObserver observer;
    std::vector<CycleLatency> rowLatencies;
};

struct WireCase {
    const char* name;
    qint64 judging_ms; // from the ask to the last verdict
    qint64 toWire_ms; // from the verdict to the polling thread's pass
    bool written;
    bool held; // the polling thread drives another word (closing forbidden)
    WordOut expected;
};

TEST_F(WordOnTheWire, TheFigureRunsFromTheDelaysEndToTheWriteOfTheVerdictsWord)
{
    const WireCase cases[] = {
        {"written", 9, 4, true, false, WordOut::kWritten},
        {"already on the board", 3, 5, false, false, WordOut::kUnchanged},
        {"held: another word driven (a reflex forcing the ejector)", 6, 2, true, true, WordOut::kHeld},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        observer.out.clear();
        rowLatencies.clear();
        const int rowsBefore = rows();
        rig.setInput(0, true);
        const qint64 asked_ms = untilAskedToJudge();
        rig.advance(c.judging_ms);
        pool.deliverOne(0);
        pool.deliverOne(0); // the last verdict: combined, the word published
        ASSERT_EQ(observer.combined % 2, 1);
        EXPECT_TRUE(observer.out.empty()) << "no figure before the word is out";
        EXPECT_EQ(rows(), rowsBefore) << "the rows wait for the word";

        rig.advance(c.toWire_ms);
        const uint32_t word = publishedWord();
        boardTakes(c.written, c.held ? word ^ 0x2u : word);
        const CycleLatency& latency = rig.controller->lastLatency();
        EXPECT_EQ(latency.detect, 0);
        EXPECT_EQ(latency.out, c.expected);
        EXPECT_EQ(latency.latency_ms, c.judging_ms + c.toWire_ms) << "asked at " << asked_ms;
        ASSERT_EQ(observer.out.size(), 1u);
        EXPECT_EQ(observer.out[0].latency_ms, latency.latency_ms);
        EXPECT_EQ(observer.costs[0].detect, 0);
        EXPECT_EQ(observer.costs[0].cameras, 2);
        EXPECT_EQ(rows(), rowsBefore + 2) << "each camera's row, once the word is out";
        ASSERT_EQ(rowLatencies.size(), 2u);
        for (const CycleLatency& row : rowLatencies) {
            EXPECT_EQ(row.latency_ms, latency.latency_ms);
            EXPECT_EQ(row.out, c.expected);
        }
        EXPECT_FALSE(rig.recorder.rowLatency.measured()) << "later rows carry no stale figure";

        // The mould detection follows and is answered at once; then the mould opens no more.
        rig.setInput(0, false);
        untilAskedToJudge();
        pool.deliverOne(0);
        pool.deliverOne(0);
        boardTakes(true, publishedWord());
        EXPECT_EQ(rig.controller->lastLatency().detect, 1);
        EXPECT_EQ(rig.controller->lastLatency().latency_ms, 0);
        EXPECT_FALSE(rig.clampOn()) << "the mould passed";
        rig.advance(3000);
    }
}

TEST_F(WordOnTheWire, AnAnswerToAnEarlierRequestIsNotTakenForTheVerdicts)
{
    rig.setInput(0, true);
    untilAskedToJudge();
    const ControlPort::PublishedOutputs before = rig.port->publishedOutputs();
    pool.deliverOne(0);
    pool.deliverOne(0);
    rig.advance(2);
    // An answer to a request from before the verdict is not the verdict's.
    rig.port->reportWordTaken(before.reportSeq, takeOf(before, before.word & 0x3FF, true));
    EXPECT_FALSE(rig.controller->lastLatency().measured());
    EXPECT_EQ(rows(), 0);
    rig.advance(1);
    boardTakes(true, publishedWord());
    EXPECT_EQ(rig.controller->lastLatency().latency_ms, 3);
    EXPECT_EQ(rows(), 2);
}

TEST_F(WordOnTheWire, WithoutAnAnswerTheRowsAreWrittenUnmeasured)
{
    // No polling thread: nothing is waited for.
    rig.port->setPolled(false);
    rig.setInput(0, true);
    untilAskedToJudge();
    pool.deliverOne(0);
    pool.deliverOne(0);
    EXPECT_EQ(rows(), 2);
    EXPECT_FALSE(rig.controller->lastLatency().measured());
    ASSERT_EQ(observer.out.size(), 1u);
    EXPECT_EQ(observer.out[0].out, WordOut::kNone);
    for (const CycleLatency& row : rowLatencies)
        EXPECT_FALSE(row.measured());

    // A polling thread that does not answer (its port closed): the rows wait a while, then go.
    rig.port->setPolled(true);
    rowLatencies.clear();
    rig.setInput(0, false);
    untilAskedToJudge();
    pool.deliverOne(0);
    pool.deliverOne(0);
    EXPECT_EQ(rows(), 2);
    rig.advance(VerdictLatency::kAnswerWait_ms);
    EXPECT_EQ(rows(), 4) << "no row is lost to a word never reported";
    EXPECT_FALSE(rig.controller->lastLatency().measured());
    ASSERT_EQ(rowLatencies.size(), 2u);
    EXPECT_FALSE(rowLatencies[0].measured());
}

TEST_F(WordOnTheWire, ANewCycleWritesTheRowsStillWaiting)
{
    rig.setInput(0, true);
    untilAskedToJudge();
    pool.deliverOne(0);
    pool.deliverOne(0);
    ASSERT_EQ(rows(), 0);
    // The mould detection is asked to judge before any answer came.
    rig.setInput(0, false);
    untilAskedToJudge();
    EXPECT_EQ(rows(), 2) << "the product's rows are written before the mould is judged";
    EXPECT_FALSE(rowLatencies.at(0).measured());
    pool.deliverOne(0);
    pool.deliverOne(0);
    boardTakes(true, publishedWord());
    EXPECT_EQ(rows(), 4);
    EXPECT_TRUE(rig.controller->lastLatency().measured());
}

} // namespace
