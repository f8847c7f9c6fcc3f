// The real IOThread and ControlPort over a pseudo-terminal, with the board
// simulator answering on the other side.
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "io/SerialTransport.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "tests/support/TestSupport.h"
#include "tools/boardsim/PtyBoardServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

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
    WarningCapture()
    {
        {
            QMutexLocker lock(&mutex_);
            lines_.clear();
        }
        previous_ = qInstallMessageHandler(&WarningCapture::handle);
    }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    int count(const QString& text)
    {
        QMutexLocker lock(&mutex_);
        return static_cast<int>(lines_.count(text));
    }
    int countContaining(const QString& text)
    {
        QMutexLocker lock(&mutex_);
        return static_cast<int>(lines_.filter(text).size());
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
        server_ = std::make_unique<PtyBoardServer>(board, [this](const QJsonObject& event) {
            const QString type = event.value(QStringLiteral("type")).toString();
            if (type != QStringLiteral("relay") && type != QStringLiteral("input"))
                return;
            std::lock_guard<std::mutex> lock(eventMutex_);
            events_.push_back({type == QStringLiteral("relay"),
                static_cast<int64_t>(event.value(QStringLiteral("t_ms")).toDouble()),
                static_cast<uint32_t>(event.value(QStringLiteral("word")).toInt())});
        });
        QString error;
        ASSERT_TRUE(server_->open(QDir::currentPath(), 1, &error)) << error.toStdString();
        server_->start();

        auto transport = std::make_unique<SerialTransport>();
        const QString path = SerialTransport::resolvePortPath(1, QDir::currentPath());
        ASSERT_EQ(path, QDir::current().absoluteFilePath("COM1"));
        ASSERT_TRUE(transport->open(path));
        port_ = std::make_unique<ControlPort>(state_, std::move(transport));
        thread_ = std::make_unique<IOThread>(state_, *port_, timing, std::move(now));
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
    void setBoardInputs(uint32_t word)
    {
        server_->with([word](BoardSimulator& board, int64_t now) {
            for (int k = 0; k < 10; ++k)
                board.setInput(k, (word >> k) & 1u, now);
            return 0;
        });
    }
    bool relaysFollowDesiredWord()
    {
        return waitUntil([this] { return boardRelays() == (port_->desiredWord() & kRelayMask); });
    }
    // Logical output k at the board, through its relay polarity.
    bool onAt(uint32_t relays, int k) const { return ((relays >> k) & 1u) != (state_.params[108 + k] != 0); }
    bool closingForbiddenAt(uint32_t relays) const { return onAt(relays, ControlPort::kClampInterlock); }

    // What the board saw, on its own clock: every change of its inputs or relays.
    struct BoardEvent {
        bool relay; // else input
        int64_t t_ms;
        uint32_t word; // the whole word after the change
    };
    std::vector<BoardEvent> takeEvents()
    {
        std::lock_guard<std::mutex> lock(eventMutex_);
        return std::exchange(events_, {});
    }
    // The controller's part of a pass: sample every input as Run does.
    void samplePass()
    {
        for (int k = 0; k < ControlPort::kEdgeInputCount; ++k)
            port_->inputEdge(k);
    }

    // Parameters 108..117 from a bit pattern (bit k set: output k+1 rests
    // "close"), and output 4 following output 1..3; before startLink().
    void setPolarity(uint32_t closeBits, int output4Follows = 0)
    {
        for (int k = 0; k < 10; ++k)
            state_.params[108 + k] = (closeBits >> k) & 1u;
        state_.params[173] = output4Follows;
    }

    AppState state_;
    std::unique_ptr<PtyBoardServer> server_;
    std::unique_ptr<ControlPort> port_;
    std::unique_ptr<IOThread> thread_;
    QObject receiver_;
    std::vector<uint32_t> seenInputs_;
    std::mutex eventMutex_;
    std::vector<BoardEvent> events_;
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

// The controller asks when a published word reaches the wire; the polling
// thread answers from the pass that took it: written, already there, or held
// (the GUI thread silent: closing forbidden driven instead).
TEST_F(IOLinkOverPty, AWordOutRequestIsAnsweredWrittenUnchangedOrHeld)
{
    IOThread::Timing timing;
    timing.heartbeatTimeout = 300ms;
    startLink(boardWithoutMachine(), timing);
    SystemClock clock;
    port_->setClock(&clock);
    int answers = 0;
    QObject::connect(port_.get(), &ControlPort::sigWordOut, &receiver_, [&answers] { ++answers; });
    ASSERT_TRUE(relaysFollowDesiredWord());
    EXPECT_TRUE(port_->wordsReported());

    const auto ask = [&](const char* what) {
        SCOPED_TRACE(what);
        thread_->heartbeat();
        const int before = answers;
        const qint64 asked_ms = clock.monotonic_ms();
        port_->publish(); // as the controller publishes its verdict and then asks
        const quint64 seq = port_->publishedSeq();
        port_->reportWordOut(seq);
        EXPECT_TRUE(waitUntil([&] { return answers > before; }));
        const ControlPort::WordReport report = port_->wordReport();
        EXPECT_EQ(report.seq, seq);
        EXPECT_GE(report.takenSeq, seq);
        EXPECT_GE(report.at_ms, asked_ms);
        EXPECT_LT(report.at_ms - asked_ms, 1000);
        return report;
    };

    port_->setOutput(ControlPort::kEjectorInterlock, true);
    const ControlPort::WordReport written = ask("a changed word");
    EXPECT_EQ(written.out, ControlPort::WordOut::kWritten);
    EXPECT_EQ(written.word, port_->desiredWord() & kRelayMask);
    EXPECT_TRUE(relaysFollowDesiredWord());

    EXPECT_EQ(ask("the same word again").out, ControlPort::WordOut::kUnchanged);

    // The GUI thread falls silent; a release it publishes then is not driven.
    settle(400ms);
    port_->setOutput(ControlPort::kClampInterlock, false);
    port_->publish();
    const uint32_t released = port_->desiredWord() & kRelayMask;
    const quint64 seq = port_->publishedSeq();
    const int before = answers;
    port_->reportWordOut(seq); // no heartbeat: the watchdog holds
    ASSERT_TRUE(waitUntil([&] { return answers > before; }));
    const ControlPort::WordReport held = port_->wordReport();
    EXPECT_EQ(held.out, ControlPort::WordOut::kHeld);
    EXPECT_NE(held.word, released);
    EXPECT_TRUE(closingForbiddenAt(held.word));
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
    auto offset_ms = std::make_shared<std::atomic<int64_t>>(0);
    IOThread::Timing timing; // the real 10 s limit, on a clock the test moves
    timing.linkTimeout = std::chrono::hours(1); // the jump would look like a silent board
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

    offset_ms->store(9900); // not yet
    settle(60ms);
    EXPECT_EQ(boardRelays(), published);

    offset_ms->store(10100);
    EXPECT_TRUE(waitUntil([&] { return boardRelays() == closingForbidden; })) << "the rest of the word stays";
    EXPECT_EQ(warnings.count(warning), 1);
    // A board that resets (its relays at power-on) while the GUI thread is stalled.
    server_->with([](BoardSimulator& board, int64_t now) {
        board.resetBoard(now);
        return 0;
    });
    EXPECT_TRUE(waitUntil([&] { return boardRelays() == closingForbidden; }));
    settle(50ms);
    EXPECT_EQ(warnings.count(warning), 1) << "warned once per stall";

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

// From the moment the polling thread declares the link lost, every word the
// board gets forbids closing, the first one after it answers again too,
// whatever the GUI thread does meanwhile (nothing at all, or publishing the
// word it had before); closing is allowed again only for the new link epoch.
TEST_F(IOLinkOverPty, LostLinkForbidsClosingAtOnceAndUntilClosingIsAllowedForTheNewEpoch)
{
    struct Case {
        std::string name;
        bool boardStillReads; // only its answers are lost; else it stalls and loses power
        bool guiRepublishes; // else the GUI thread does nothing through the outage
    };
    const std::vector<Case> cases = {
        {"answers lost, GUI thread idle", true, false},
        {"answers lost, GUI thread publishing its old word", true, true},
        {"board stalled with a power dip, GUI thread idle", false, false},
        {"board stalled with a power dip, GUI thread publishing its old word", false, true},
    };
    constexpr auto kOutage = 1200ms;
    for (const Case& c : cases) {
        TearDown();
        IOThread::Timing timing = relaxedWatchdog();
        timing.linkTimeout = 300ms;
        timing.reopenInterval = 200ms;
        startLink(boardWithoutMachine(), timing);
        // After a good mould: closing allowed.
        port_->setOutput(ControlPort::kClampInterlock, false);
        port_->publish();
        ASSERT_TRUE(relaysFollowDesiredWord()) << c.name;
        ASSERT_FALSE(closingForbiddenAt(boardRelays())) << c.name;
        takeEvents();

        server_->with([&c, outage_ms = int64_t(kOutage.count())](BoardSimulator& board, int64_t now) {
            if (c.boardStillReads) {
                BoardSimulator::Faults silent;
                silent.dropEvery = 1;
                board.setFaults(silent);
            } else {
                board.stallFor(now, outage_ms + 400); // still silent when the test looks
                board.resetBoard(now);
            }
            return 0;
        });
        auto guiThread = [&] {
            if (c.guiRepublishes) {
                port_->publish();
                QCoreApplication::processEvents();
            }
        };
        const auto outageEnd = std::chrono::steady_clock::now() + kOutage;
        while (std::chrono::steady_clock::now() < outageEnd) {
            guiThread();
            QThread::msleep(5);
        }
        EXPECT_FALSE(port_->linkUp()) << c.name;
        if (c.boardStillReads) {
            EXPECT_TRUE(closingForbiddenAt(boardRelays()))
                << c.name << ": forbidden by the polling thread itself";
            server_->with([](BoardSimulator& board, int64_t) {
                board.setFaults({});
                return 0;
            });
        }
        const bool back = waitUntil([&] {
            guiThread();
            return port_->linkUp();
        });
        ASSERT_TRUE(back) << c.name;
        const auto settled = std::chrono::steady_clock::now() + 300ms;
        while (std::chrono::steady_clock::now() < settled) {
            guiThread();
            QThread::msleep(5);
        }
        EXPECT_EQ(port_->linkEpoch(), 1u) << c.name;
        const std::vector<BoardEvent> events = takeEvents();
        for (const BoardEvent& e : events) {
            if (e.relay) {
                EXPECT_TRUE(closingForbiddenAt(e.word))
                    << c.name << ": relay word " << e.word << " at " << e.t_ms;
            }
        }
        EXPECT_EQ(boardRelays(), port_->publishedOutputs().safeWord & kRelayMask)
            << c.name << ": the rest of the word is driven";

        // A verdict from before the loss does not allow closing, nor one not yet published.
        port_->allowClosingFromEpoch(0);
        port_->publish();
        settle(100ms);
        EXPECT_TRUE(closingForbiddenAt(boardRelays())) << c.name;
        port_->allowClosingFromEpoch(port_->linkEpoch());
        settle(100ms);
        EXPECT_TRUE(closingForbiddenAt(boardRelays())) << c.name;
        port_->publish();
        EXPECT_TRUE(relaysFollowDesiredWord()) << c.name;
        EXPECT_FALSE(closingForbiddenAt(boardRelays())) << c.name;
    }
}

// An input already on when the link starts is no edge (a restart during an
// alarm must not see the open door as opened); a rise after it is one, also
// when it happened while the board did not answer.
TEST_F(IOLinkOverPty, InputOnAtTheFirstReplyIsNoEdgeButLaterRisesAre)
{
    BoardSimulator::Options board = boardWithoutMachine();
    board.initialInputs = 0x003; // mould open, safety door
    IOThread::Timing timing = relaxedWatchdog();
    timing.linkTimeout = 300ms;
    startLink(board, timing);
    ASSERT_TRUE(waitUntil([&] { return port_->receivedInputs() == 0x003u; }));
    for (int k = 0; k < ControlPort::kEdgeInputCount; ++k)
        EXPECT_FALSE(port_->inputEdge(k)) << "input " << k + 1;

    setBoardInputs(0x002);
    ASSERT_TRUE(waitUntil([&] { return port_->receivedInputs() == 0x002u; }));
    setBoardInputs(0x003);
    ASSERT_TRUE(waitUntil([&] { return port_->receivedInputs() == 0x003u; }));
    EXPECT_TRUE(port_->inputEdge(ControlPort::kMouldOpened));

    server_->with([](BoardSimulator& b, int64_t now) {
        b.stallFor(now, 800);
        return 0;
    });
    ASSERT_TRUE(waitUntil([&] { return !port_->linkUp(); }));
    setBoardInputs(0x007); // the ejector comes back while the board is silent
    ASSERT_TRUE(waitUntil([&] { return port_->linkUp() && port_->receivedInputs() == 0x007u; }));
    EXPECT_TRUE(port_->inputEdge(ControlPort::kEjectorBack));
    EXPECT_FALSE(port_->inputEdge(ControlPort::kMouldOpened));
}

// The mould opens while the GUI thread is blocked (no publish, no heartbeat,
// no look at the inputs): the polling thread forbids closing and ejection at
// the board within one poll of the debounce, and keeps them forbidden until
// the GUI thread has seen the firing and acknowledges it.
TEST_F(IOLinkOverPty, ConfirmedMouldOpeningForbidsAtTheBoardWhileTheGuiThreadIsBlocked)
{
    struct Case {
        std::string name;
        uint32_t closeBits;
        int output4Follows;
        int debounce_ms;
        std::chrono::milliseconds blocked;
        std::chrono::milliseconds riseAfter; // into the block
        bool logged; // the GUI thread had not looked for more than a second
    };
    const std::vector<Case> cases = {
        {"factory polarity, 300 ms debounce, GUI thread blocked for 5 s", 0x3FF, 0, 300, 5000ms, 1500ms,
            true},
        {"break polarity, output 4 following the clamp, no debounce", 0x000, 1, 0, 600ms, 100ms, false},
    };
    for (const Case& c : cases) {
        TearDown();
        setPolarity(c.closeBits, c.output4Follows);
        WarningCapture warnings;
        startLink(boardWithoutMachine(), IOThread::Timing{}); // the real watchdog: 10 s are not up
        const uint16_t interlocks
            = (1u << ControlPort::kClampInterlock) | (1u << ControlPort::kEjectorInterlock);
        port_->armReflex({interlocks});
        port_->setReflexDebounce_ms(c.debounce_ms);
        port_->setOutput(ControlPort::kClampInterlock, false);
        port_->setOutput(ControlPort::kEjectorInterlock, false);
        port_->publish();
        ASSERT_TRUE(relaysFollowDesiredWord()) << c.name;
        samplePass();
        port_->heartbeat();
        takeEvents();

        // Blocked: from here to blockedUntil the port is not touched.
        const auto blockedUntil = std::chrono::steady_clock::now() + c.blocked;
        std::this_thread::sleep_for(c.riseAfter);
        setBoardInputs(1u << ControlPort::kMouldOpened);
        auto forbidden = [&](uint32_t relays) {
            return closingForbiddenAt(relays) && onAt(relays, ControlPort::kEjectorInterlock)
                && (c.output4Follows != 1 || onAt(relays, ControlPort::kOutput4));
        };
        while (!forbidden(boardRelays()) && std::chrono::steady_clock::now() < blockedUntil)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_until(blockedUntil);
        EXPECT_TRUE(forbidden(boardRelays())) << c.name << ": still forbidden at the end of the block";

        int64_t rose_ms = -1;
        int64_t forbade_ms = -1;
        for (const BoardEvent& e : takeEvents()) {
            if (!e.relay && rose_ms < 0 && (e.word & 1u))
                rose_ms = e.t_ms;
            if (e.relay && rose_ms >= 0 && forbade_ms < 0 && forbidden(e.word))
                forbade_ms = e.t_ms;
        }
        ASSERT_GE(rose_ms, 0) << c.name;
        ASSERT_GE(forbade_ms, 0) << c.name;
        const int64_t latency_ms = forbade_ms - rose_ms;
        std::printf("[ reflex   ] %s: forbidden at the board %lld ms after the rise (debounce %d ms)\n",
            c.name.c_str(), static_cast<long long>(latency_ms), c.debounce_ms);
        EXPECT_GE(latency_ms, c.debounce_ms / 2) << c.name << ": the debounce is kept";
        EXPECT_LE(latency_ms, c.debounce_ms + 250) << c.name;
        EXPECT_EQ(warnings.countContaining(QStringLiteral("has not looked at the inputs")), c.logged ? 1 : 0)
            << c.name;

        // The GUI thread is back. The old word published again does not end
        // the forcing; the acknowledgement of what it has seen does.
        samplePass();
        EXPECT_EQ(port_->reflexSeen(), 1u) << c.name;
        port_->heartbeat();
        port_->publish();
        settle(100ms);
        EXPECT_TRUE(forbidden(boardRelays())) << c.name << ": not yet acknowledged";
        port_->acknowledgeReflexes(port_->reflexSeen());
        port_->publish();
        EXPECT_TRUE(relaysFollowDesiredWord()) << c.name;
    }
}

TEST_F(IOLinkOverPty, ShortPulseForcesNothingAndOnePendingFiringKeepsEverythingForced)
{
    startLink(boardWithoutMachine());
    std::array<uint16_t, 8> armed{};
    armed[ControlPort::kMouldOpened] = 1u << ControlPort::kClampInterlock;
    armed[ControlPort::kEjectorBack] = 1u << ControlPort::kEjectorInterlock;
    port_->armReflex(armed);
    port_->setReflexDebounce_ms(200);
    port_->setOutput(ControlPort::kClampInterlock, false);
    port_->setOutput(ControlPort::kEjectorInterlock, false);
    port_->publish();
    ASSERT_TRUE(relaysFollowDesiredWord());
    const uint32_t released = boardRelays();
    takeEvents();

    setBoardInputs(0x001);
    std::this_thread::sleep_for(30ms);
    setBoardInputs(0x000);
    settle(400ms);
    for (const BoardEvent& e : takeEvents())
        EXPECT_FALSE(e.relay) << "a 30 ms pulse forced relay word " << e.word;
    samplePass();
    EXPECT_EQ(port_->reflexSeen(), 0u);

    // Held past the debounce: forced, and still after the input fell.
    setBoardInputs(0x001);
    ASSERT_TRUE(waitUntil([&] { return closingForbiddenAt(boardRelays()); }, 2s));
    setBoardInputs(0x000);
    settle(50ms);
    samplePass();
    EXPECT_EQ(port_->reflexSeen(), 1u);
    port_->publish();
    settle(100ms);
    EXPECT_TRUE(closingForbiddenAt(boardRelays())) << "fired, not acknowledged";

    // A second firing before the first is acknowledged: acknowledging the
    // first leaves both forced.
    setBoardInputs(0x004);
    ASSERT_TRUE(waitUntil([&] { return onAt(boardRelays(), ControlPort::kEjectorInterlock); }, 2s));
    port_->acknowledgeReflexes(1);
    port_->publish();
    settle(150ms);
    EXPECT_TRUE(closingForbiddenAt(boardRelays()));
    EXPECT_TRUE(onAt(boardRelays(), ControlPort::kEjectorInterlock));

    samplePass();
    EXPECT_EQ(port_->reflexSeen(), 2u);
    port_->acknowledgeReflexes(2);
    port_->publish();
    EXPECT_TRUE(waitUntil([&] { return boardRelays() == released; }));
}

// A terminal nobody answers on: the serial port of the panel that is not the
// board's (ttyS0 with nothing wired). Counts what reaches it.
class SilentTerminal {
public:
    SilentTerminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || !ptsname(master_))
            return;
        path_ = QString::fromLocal8Bit(ptsname(master_));
        slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
        termios settings{};
        if (slave_ >= 0 && tcgetattr(slave_, &settings) == 0) {
            cfmakeraw(&settings);
            tcsetattr(slave_, TCSANOW, &settings);
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~SilentTerminal()
    {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    QString path() const { return path_; }
    // Bytes written to the terminal since the last call.
    size_t take()
    {
        size_t total = 0;
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
            total += static_cast<size_t>(n);
        return total;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

// The board's adapter linked as COM1 in the working directory, the panel's own
// ttyS0 (nothing wired) in a stand-in for /dev. The COM name is looked up again
// on every reopen: a broken link closes the IO link rather than sending the
// board's traffic to ttyS0, and the board's device is taken as soon as it is back.
TEST(IOLinkPortLookup, BrokenComLinkNeverFallsBackToTtySAndTheBoardIsTakenWhenItIsBack)
{
    enum class Start { Linked, Dangling, Absent };
    struct Case {
        std::string name;
        Start start;
        bool breaksWhileRunning; // the adapter is unplugged after the link was up
    };
    const std::vector<Case> cases = {
        {"link dangling at start, repaired later", Start::Dangling, false},
        {"link breaks while running, comes back", Start::Linked, true},
        {"no link at start (ttyS0 taken), the link appears", Start::Absent, false},
    };
    for (const Case& c : cases) {
        SilentTerminal ttyS0;
        ASSERT_FALSE(ttyS0.path().isEmpty());
        QDir().mkpath("dev");
        QDir().mkpath("adapter");
        QFile::remove("dev/ttyS0");
        ASSERT_TRUE(QFile::link(ttyS0.path(), "dev/ttyS0"));
        PtyBoardServer board(boardWithoutMachine());
        QString error;
        ASSERT_TRUE(board.open(QDir("adapter").absolutePath(), 1, &error)) << error.toStdString();
        board.start();
        const QString com1 = QDir::current().absoluteFilePath("COM1");
        const QString unplugged = QDir::current().absoluteFilePath("unplugged/ttyUSB0");
        auto linkCom1 = [&](const QString& target) {
            QFile::remove(com1);
            return QFile::link(target, com1);
        };
        QFile::remove(com1);
        if (c.start == Start::Linked) {
            ASSERT_TRUE(linkCom1(board.terminalPath()));
        }
        if (c.start == Start::Dangling) {
            ASSERT_TRUE(linkCom1(unplugged));
        }

        WarningCapture warnings;
        AppState state;
        auto transport = std::make_unique<SerialTransport>();
        transport->openCom(1, QDir::currentPath(), QDir("dev").absolutePath());
        ControlPort port(state, std::move(transport));
        IOThread::Timing timing;
        timing.heartbeatTimeout = std::chrono::hours(1);
        timing.linkTimeout = 300ms;
        timing.reopenInterval = 100ms;
        IOThread thread(state, port, timing);
        thread.start();

        if (c.breaksWhileRunning) {
            ASSERT_TRUE(waitUntil([&] { return port.linkUp() && thread.pollCount() > 5; })) << c.name;
            ASSERT_TRUE(linkCom1(unplugged));
            ASSERT_TRUE(waitUntil([&] { return !port.linkUp(); })) << c.name;
        }
        ttyS0.take();
        settle(800ms); // several reopen attempts
        const size_t strayBytes = ttyS0.take();
        if (c.start == Start::Absent) {
            EXPECT_GT(strayBytes, 0u) << c.name << ": with no link, ttyS0 is COM1";
        } else {
            EXPECT_EQ(strayBytes, 0u) << c.name << ": the board's polls went to ttyS0";
            EXPECT_FALSE(port.isOpen()) << c.name;
            EXPECT_GE(warnings.countContaining(QStringLiteral("COM1 -> %1").arg(unplugged)), 1)
                << c.name << ": the warning names the link and its missing device";
            EXPECT_LE(warnings.countContaining(QStringLiteral("cannot open")), 1)
                << c.name << ": one warning for a series of failed attempts";
        }

        ASSERT_TRUE(linkCom1(board.terminalPath()));
        EXPECT_TRUE(waitUntil([&] { return port.linkUp() && port.transport()->path() == com1; }, 3s))
            << c.name;
        EXPECT_EQ(port.transport()->device(), QFileInfo(board.terminalPath()).canonicalFilePath()) << c.name;
        ttyS0.take();
        settle(300ms);
        EXPECT_EQ(ttyS0.take(), 0u) << c.name << ": back on the board, nothing goes to ttyS0";
        EXPECT_TRUE(port.linkUp()) << c.name;
    }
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
