// The real IOThread and ControlPort over a pseudo-terminal, with the board
// simulator answering on the other side.
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "io/SerialTransport.h"

#include "app/AppState.h"
#include "tests/support/TestSupport.h"
#include "tools/boardsim/PtyBoardServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
// The ten low bits, one per relay. desiredWord() is masked with it before it is compared with the
// board's relay word, so higher bits in it cannot fail a comparison.
constexpr uint32_t kRelayMask = 0x3FF;

// Processes the test thread's events (where sigIOChange is queued to) until pred holds.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5s)
{
    // A steady clock keeps the timeout right when the system time is changed during a run.
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The predicate comes before the deadline, so it runs at least once even with a zero timeout,
    // and a condition that already holds returns without delivering events.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // No event loop runs in these tests. Without this call a queued sigIOChange would stay
        // undelivered and seenInputs_ would not grow.
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

// The predicate is never true, so this uses up the whole duration while still delivering events.
// It gives an unwanted extra report or relay change time to show up.
void settle(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}

// Warnings from any thread, for as long as it lives.
class WarningCapture {
public:
    // The handler is process-wide, so the previous one is kept and put back by the destructor. In
    // between, messages are not passed on to it.
    WarningCapture() { previous_ = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    int count(const QString& text)
    {
        // The polling thread may log while the test thread counts, so both sides take the mutex.
        // An entry counts only if the whole message equals the text.
        QMutexLocker lock(&mutex_);
        return static_cast<int>(lines_.count(text));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type != QtWarningMsg)
            return;
        QMutexLocker lock(&mutex_);
        lines_ << message;
    }
    // Static because a Qt message handler is a plain function pointer and receives no object to
    // store into.
    static inline QMutex mutex_;
    static inline QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

// Fixture with the simulated board at one end of a pseudo-terminal and the real port and polling
// thread at the other. Tests act on the port or the board, then wait on the test thread until the
// other end agrees.
class IOLinkOverPty : public testing::Test {
protected:
    void TearDown() override
    {
        // The order matters: the thread works on the port, and the port's transport is open on the
        // server's terminal. Stopping the thread here also ends its signals before receiver_ and
        // seenInputs_ are destroyed.
        thread_.reset();
        port_.reset();
        server_.reset();
    }

    // The simulated board linked as COM1 in the working directory, a ControlPort
    // on it opened the way the monitor opens it, and the polling thread started.
    void startLink(const BoardSimulator::Options& board = {}, IOThread::Timing timing = relaxedWatchdog(),
        IOThread::SteadyNow now = {})
    {
        // The board must be open and running first, because the COM1 link it makes is what
        // resolvePortPath() looks for below.
        server_ = std::make_unique<PtyBoardServer>(board);
        QString error;
        ASSERT_TRUE(server_->open(QDir::currentPath(), 1, &error)) << error.toStdString();
        server_->start();

        auto transport = std::make_unique<SerialTransport>();
        const QString path = SerialTransport::resolvePortPath(1, QDir::currentPath());
        ASSERT_EQ(path, QDir::current().absoluteFilePath("COM1"));
        ASSERT_TRUE(transport->open(path));
        port_ = std::make_unique<ControlPort>(state_, std::move(transport));
        thread_ = std::make_unique<IOThread>(state_, *port_, timing, std::move(now));
        // Connected before the thread starts so that the first change is not missed. The queued
        // slot runs on the test thread, which is why seenInputs_ needs no lock; it reads the
        // port's word at delivery, not at emission.
        QObject::connect(
            thread_.get(), &IOThread::sigIOChange, &receiver_,
            [this] { seenInputs_.push_back(port_->receivedInputs()); }, Qt::QueuedConnection);
        thread_->start();
    }

    // With an hour's limit the watchdog stays out of tests that are not about it. One of them may
    // wait 30 s without calling heartbeat(), well past the real 10 s.
    static IOThread::Timing relaxedWatchdog()
    {
        IOThread::Timing timing;
        timing.heartbeatTimeout = std::chrono::hours(1);
        return timing;
    }

    uint32_t boardRelays()
    {
        return server_->with([](BoardSimulator& board, int64_t) { return board.relays(); });
    }
    BoardSimulator::Stats boardStats()
    {
        return server_->with([](BoardSimulator& board, int64_t) { return board.stats(); });
    }
    // All ten inputs are set in one with() call and with one time. Separate calls would let a poll
    // fall between them and report a word that is in no test's list, such as a value halfway from
    // 0x3FF to 0x200.
    void setBoardInputs(uint32_t word)
    {
        server_->with([word](BoardSimulator& board, int64_t now) {
            for (int k = 0; k < 10; ++k)
                board.setInput(k, (word >> k) & 1u, now);
            return 0;
        });
    }
    // Both words are read again on each pass, so this waits for agreement with the current desired
    // word, not with the one at the time of the call.
    bool relaysFollowDesiredWord()
    {
        return waitUntil([this] { return boardRelays() == (port_->desiredWord() & kRelayMask); });
    }

    // Declared first, so destroyed last: the port and the thread are both built on it.
    AppState state_;
    std::unique_ptr<PtyBoardServer> server_;
    std::unique_ptr<ControlPort> port_;
    std::unique_ptr<IOThread> thread_;
    QObject receiver_;
    std::vector<uint32_t> seenInputs_;
};

// The tests expect exactly the input words they set themselves, so the simulated machine is
// switched off in all the link tests.
BoardSimulator::Options boardWithoutMachine()
{
    BoardSimulator::Options options;
    options.machineEnabled = false;
    return options;
}

TEST_F(IOLinkOverPty, EachInputChangeArrivesOnceAsSigIOChange)
{
    startLink(boardWithoutMachine());
    // Each word differs from the one before, and the first is not zero, so every entry is a real
    // change and must give one report.
    const std::vector<uint32_t> words = {0x001, 0x003, 0x000, 0x3FF, 0x200};
    for (size_t i = 0; i < words.size(); ++i) {
        setBoardInputs(words[i]);
        ASSERT_TRUE(waitUntil([&] { return seenInputs_.size() == i + 1; })) << "word " << i;
        EXPECT_EQ(seenInputs_.back(), words[i]);
        settle(30ms); // several more polls of the same word
        EXPECT_EQ(seenInputs_.size(), i + 1) << "word " << i << " reported again";
    }
    // What the controller samples on its next Run.
    port_->inputEdge(0);
    EXPECT_EQ(port_->sampledInputWord(), 0x200u);
}

TEST_F(IOLinkOverPty, PublishedOutputsReachTheRelays)
{
    startLink(boardWithoutMachine());
    // The word the link starts with (clamp interlock on) is driven without a publish of the controller.
    ASSERT_TRUE(relaysFollowDesiredWord());
    // The clamp interlock being on opens relay 1, which is bit 0: 0x3FF without bit 0 is 0x3FE.
    EXPECT_EQ(boardRelays(), 0x3FEu);

    const std::vector<std::pair<int, bool>> switches
        = {{1, true}, {2, true}, {0, false}, {9, true}, {2, false}};
    for (const auto& [output, on] : switches) {
        port_->setOutput(output, on);
        port_->publish();
        EXPECT_TRUE(relaysFollowDesiredWord()) << "output " << output + 1;
    }
    // Without publish() nothing reaches the board.
    port_->setOutput(ControlPort::kAlarm, true);
    const uint32_t before = boardRelays();
    settle(50ms);
    EXPECT_EQ(boardRelays(), before);
}

TEST_F(IOLinkOverPty, RelaysAreRestoredAfterABoardReset)
{
    startLink(boardWithoutMachine());
    ASSERT_TRUE(relaysFollowDesiredWord());
    // Stored so that the restored word can be shown to come from a new relay frame sent after the
    // reset.
    const uint64_t relayFramesBefore = boardStats().relayFrames;

    server_->with([](BoardSimulator& board, int64_t now) {
        board.resetBoard(now);
        return 0;
    });
    EXPECT_TRUE(relaysFollowDesiredWord());
    EXPECT_EQ(boardStats().resets, 1u);
    EXPECT_GT(boardStats().relayFrames, relayFramesBefore);
}

TEST_F(IOLinkOverPty, NoiseBadFramesDroppedRepliesAndAStallDoNotBreakTheLink)
{
    BoardSimulator::Options board = boardWithoutMachine();
    // The periods 2, 3, 5 and 7 share no common factor, so the faults keep meeting in different
    // combinations.
    board.faults.noiseEvery = 2;
    board.faults.badChecksumEvery = 3;
    board.faults.badEndEvery = 5;
    board.faults.dropEvery = 7;
    startLink(board);
    ASSERT_TRUE(relaysFollowDesiredWord());

    const std::vector<uint32_t> words = {0x001, 0x005, 0x004, 0x2AA, 0x000};
    for (size_t i = 0; i < words.size(); ++i) {
        setBoardInputs(words[i]);
        // Waiting for "at least" lets a surplus report through to the comparison of the whole list
        // below, which then shows the wrong word.
        ASSERT_TRUE(waitUntil([&] { return seenInputs_.size() >= i + 1; })) << "word " << i;
        settle(30ms);
        // Damaged frames carry inverted words: taking one would show here.
        ASSERT_EQ(seenInputs_, std::vector<uint32_t>(words.begin(), words.begin() + long(i) + 1));
        // Switches output 0 on, 1 off, 2 on, 0 off and 1 on over the five rounds, so relay traffic
        // is also checked under faults.
        port_->setOutput(static_cast<int>(i) % 3, i % 2 == 0);
        port_->publish();
        EXPECT_TRUE(relaysFollowDesiredWord()) << "word " << i;
    }

    // The alarm and the input word are both changed right after the stall begins, so each has to
    // get across once the board answers again.
    server_->with([](BoardSimulator& b, int64_t now) {
        b.stallFor(now, 200);
        return 0;
    });
    port_->setOutput(ControlPort::kAlarm, true);
    port_->publish();
    setBoardInputs(0x010);
    EXPECT_TRUE(relaysFollowDesiredWord());
    // The previous word was 0x000, so 0x010 at the end can only be a new report. The empty check
    // guards back().
    EXPECT_TRUE(waitUntil([&] { return !seenInputs_.empty() && seenInputs_.back() == 0x010; }));
    // Shows that faults really struck; without it the test would also pass on a clean line.
    EXPECT_GT(boardStats().repliesDropped, 0u);
}

TEST_F(IOLinkOverPty, AsksForBoardDataAtPolls200And210OfEveryRound)
{
    IOThread::Timing fast = relaxedWatchdog();
    fast.poll = 1ms;
    startLink(boardWithoutMachine(), fast);
    // 430 is two rounds of 210 and ten more, so polls 200 and 210 are passed twice. The short poll
    // interval keeps this quick.
    ASSERT_TRUE(waitUntil([&] { return thread_->pollCount() >= 430; }, 30s));
    // The thread is stopped and joined before the count is read, so the number sent is final.
    thread_->requestInterruption();
    thread_->wait();
    const uint64_t sent = thread_->pollCount();

    // Every request arrives, and exactly two per round of 210 ask for board data.
    EXPECT_TRUE(waitUntil([&] {
        const BoardSimulator::Stats stats = boardStats();
        return stats.polls + stats.dataRequests == sent;
    }));
    // For 430 sent, 430 / 210 * 2 gives 4 and the remainder 10 adds nothing. For 625 the remainder
    // is 205, so poll 200 of the unfinished round adds one and 5 are expected.
    EXPECT_EQ(boardStats().dataRequests, sent / 210 * 2 + (sent % 210 >= 200 ? 1 : 0));
}

TEST_F(IOLinkOverPty, WatchdogForbidsClosingWhileTheGuiThreadIsSilentAndAfterABoardReset)
{
    const QString warning = "controlport_thread - main_thread > 10s will timeout exit";
    // Shared because the clock function is moved into the thread, which lives until TearDown,
    // after this body's locals are gone. Atomic because the polling thread reads it while the test
    // stores.
    auto offset_ms = std::make_shared<std::atomic<int64_t>>(0);
    IOThread::Timing timing; // the real 10 s limit, on a clock the test moves
    startLink(boardWithoutMachine(), timing, [offset_ms] {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(offset_ms->load());
    });
    // Closing allowed and the alarm on, as after a good mould with a temperature alarm.
    port_->setOutput(ControlPort::kClampInterlock, false);
    port_->setOutput(ControlPort::kAlarm, true);
    port_->publish();
    ASSERT_TRUE(relaysFollowDesiredWord());
    const uint32_t published = port_->desiredWord() & kRelayMask;
    const uint32_t closingForbidden = published & ~1u; // relays resting closed: clamp on opens relay 1
    WarningCapture warnings;

    // 9900 ms plus the 60 ms of settling is 9960, short of the 10 000 ms limit. The published word
    // must still stand.
    offset_ms->store(9900); // not yet
    settle(60ms);
    EXPECT_EQ(boardRelays(), published);

    // Past the limit. Only bit 0 may drop; the alarm's bit has to stay as published.
    offset_ms->store(10100);
    EXPECT_TRUE(waitUntil([&] { return boardRelays() == closingForbidden; })) << "the rest of the word stays";
    EXPECT_EQ(warnings.count(warning), 1);
    // A board that resets (its relays at power-on) while the GUI thread is stalled.
    server_->with([](BoardSimulator& board, int64_t now) {
        board.resetBoard(now);
        return 0;
    });
    // The relays' power-on state must be replaced by the word with closing forbidden, not by the
    // published one, since the silence still lasts.
    EXPECT_TRUE(waitUntil([&] { return boardRelays() == closingForbidden; }));
    settle(50ms);
    EXPECT_EQ(warnings.count(warning), 1) << "warned once per stall";

    // One beat is enough to bring the published word back; no new publish() is made.
    port_->heartbeat(); // the controller's Run came round again
    EXPECT_TRUE(relaysFollowDesiredWord());
}

TEST_F(IOLinkOverPty, EndingThePollingThreadLeavesClosingForbidden)
{
    startLink(boardWithoutMachine());
    port_->setOutput(ControlPort::kClampInterlock, false);
    port_->publish();
    ASSERT_TRUE(relaysFollowDesiredWord());
    // The server keeps running, so the board can still be read after the thread is gone. Bit 0 was
    // set by switching the interlock off, so its clearing comes from the thread's end.
    thread_.reset(); // the program ends
    EXPECT_TRUE(waitUntil([&] { return (boardRelays() & 1u) == 0; })) << "closing forbidden at the end";
}

TEST(IOThreadClosedLink, IdlesWithoutSendingAndStopsPromptly)
{
    AppState state;
    // A null transport stands for the closed link, so no simulator is needed here.
    ControlPort port(state, std::unique_ptr<SerialTransport>()); // link closed
    auto thread = std::make_unique<IOThread>(state, port);
    thread->start();
    settle(100ms);
    EXPECT_EQ(thread->pollCount(), 0u);
    // Times the destructor alone: stopping must take under half a second even when no link is
    // there to answer.
    const auto before = std::chrono::steady_clock::now();
    thread.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
}

} // namespace
