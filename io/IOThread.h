#pragma once

#include "io/BoardCodec.h"
#include "io/ControlPort.h"

#include <QThread>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

struct AppState;
class SerialTransport;

// Polls the IO board: keeps the board's relays equal to the published output
// word and reports input changes with sigIOChange.
//
// It fails safe, and forbids on its own without waiting for the GUI thread:
// - the word it drives has closing forbidden (ControlPort's safe word) before
//   the board has answered at all, while the GUI thread does not refresh the
//   heartbeat, from the moment it declares the link lost until the controller
//   allows closing for the link epoch that began then, and when the loop ends
//   (program exit);
// - the link: no good reply for linkTimeout marks it lost (a new link epoch,
//   ControlPort::linkUp false) and the safe word goes out at once; a port that
//   went away is reopened every reopenInterval, its COM name looked up again
//   each time (and while open, so the board's own device wins back from a
//   fallback), and the first good reply after a loss brings the link back and
//   sends the relay word again in full;
// - reflexes: an input that rises and is still on in a reply to a poll sent
//   the reflex debounce later (on the rise itself for 0) forces the outputs the
//   controller armed for it on, ORed over whatever is driven, until the
//   controller acknowledges the newest firing. A shorter pulse forces nothing.
// A changed word goes to the board in the same pass. When the controller asks
// (ControlPort::reportWordOut), the pass that first takes the word says
// whether it was written, already there or held (ControlPort::reportWordTaken).
//
// Threads: constructed, started and destroyed in the GUI thread; run() is the
// polling thread and the only user of the serial port from start() on (the
// constructor moves the transport into this thread; run() hands it back when it
// ends). heartbeat(), wake() and pollCount() may be called from any thread. The
// IO lock (AppState::ioLock, through ControlPort) is taken only to copy the
// published block, to store the received input word and to count a reflex
// firing. Everything else of the loop is the polling thread's alone.
class IOThread : public QThread {
    Q_OBJECT
public:
    using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

    struct Timing {
        std::chrono::milliseconds poll{5}; // pause after each poll
        std::chrono::milliseconds closedPortSleep{30}; // idle step while the link is closed
        std::chrono::milliseconds heartbeatTimeout{10000}; // GUI thread silent longer: closing forbidden
        std::chrono::milliseconds linkTimeout{1000}; // no good reply for longer: the link is lost
        std::chrono::milliseconds reopenInterval{1000}; // between attempts to reopen a lost port
        int readWait_ms = 1; // waiting for bytes before each scan
        int writeWaitPerByte_ms = 1;
    };

    IOThread(AppState& state, ControlPort& port, QObject* parent = nullptr);
    IOThread(AppState& state, ControlPort& port, const Timing& timing, SteadyNow now = {},
        QObject* parent = nullptr);
    // Stops the loop and waits for it.
    ~IOThread() override;

    // The GUI thread is alive (the controller calls this at the end of every Run).
    void heartbeat();
    // The published outputs changed: the pause after the last poll ends now,
    // so the new word goes out at once (any thread).
    void wake();
    // Polls sent so far (commands 2, 3 and 4).
    uint64_t pollCount() const { return polls_.load(); }

signals:
    // The input word received from the board changed; queued into the GUI thread.
    void sigIOChange();

protected:
    void run() override;

private:
    int64_t now_ms() const;
    void sleepFor(std::chrono::milliseconds duration);
    bool guiThreadStalled() const;
    // Takes the board's replies (inputs, reflexes); the newest relay word they
    // show goes to boardRelays_.
    void handleReplies(const ControlPort::PublishedOutputs& published);
    void watchReflexes(uint32_t inputs, const ControlPort::PublishedOutputs& published);
    void fireReflex(int input, uint32_t relays);
    // The word the board must show now: the published one, or its safe form,
    // with the forced outputs on.
    uint32_t drivenWord(const ControlPort::PublishedOutputs& published) const;
    void superviseLink();
    void reopenPort();
    bool portMoved(); // looked at once per reopenInterval
    void sendRelays(uint32_t word);
    void send(uint8_t command, uint16_t data);

    AppState& state_;
    ControlPort& port_;
    SerialTransport* transport_;
    Timing timing_;
    SteadyNow now_;
    QThread* home_; // where the transport goes back to when run() ends

    std::atomic<int64_t> heartbeat_ms_;
    std::atomic<uint64_t> polls_{0};

    // wake() ends the pause early; woken_ is guarded by wakeMutex_.
    std::mutex wakeMutex_;
    std::condition_variable wakeCondition_;
    bool woken_ = false;

    // Polling thread only.
    BoardCodec::ReceiveBuffer buffer_;
    bool inputsKnown_ = false; // the board's first input word is the baseline
    uint32_t lastInputs_ = 0;
    int pollRound_ = 0;
    bool stalled_ = false;
    bool linkUp_ = true;
    bool answered_ = false; // a good reply since start: the link state is known
    bool resendRelays_ = false; // the link came back: the whole word goes out again
    int64_t lastGoodReply_ms_ = 0;
    int64_t lastReopen_ms_ = 0;
    bool reopenWarned_ = false;
    QString reopenWarnedPath_;
    int64_t lastMoveCheck_ms_ = 0;
    bool boardRelaysSeen_ = false; // a reply of this pass showed the board's relays
    uint32_t boardRelays_ = 0;
    bool sentAny_ = false;
    uint32_t lastSent_ = 0;
    int64_t lastPollSent_ms_ = -1; // replies are taken as sampled when the newest poll went out
    // The newest passes that took a new published block, for word-out requests.
    void noteTake(const ControlPort::PublishedOutputs& published, uint32_t driven, bool written);
    std::array<ControlPort::WordTake, 8> takes_{};
    size_t nextTake_ = 0;
    quint64 lastTakenSeq_ = 0;
    quint64 reportedSeq_ = 0; // the controller's newest word-out request answered

    // Reflexes (polling thread only).
    uint32_t risingInputs_ = 0; // rose, not yet confirmed or fallen
    std::array<int64_t, 8> risenAt_ms_{};
    uint32_t forcedRelays_ = 0; // relay bits held on for unacknowledged firings
    quint64 newestFiring_ = 0;
    quint64 lastLooks_ = 0; // ControlPort::inputLooks() when it last changed
    int64_t lastLook_ms_ = 0;
    bool unwatchedFiringLogged_ = false;
};
