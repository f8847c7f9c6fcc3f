#pragma once

#include "io/BoardCodec.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <functional>

struct AppState;
class ControlPort;
class SerialTransport;

// Polls the IO board: keeps the board's relays equal to the published output
// word and reports input changes with sigIOChange.
//
// It fails safe. While the GUI thread does not refresh the heartbeat, and when
// the loop ends (program exit), the board gets the published word with closing
// forbidden. It supervises the link: no good reply for linkTimeout marks the
// link lost (ControlPort::linkUp), a port that went away is reopened every
// reopenInterval, and the first good reply after a loss brings the link back
// and sends the relay word again in full.
//
// Threads: constructed, started and destroyed in the GUI thread; run() is the
// polling thread and the only user of the serial port from start() on (the
// constructor moves the transport into this thread; run() hands it back when it
// ends). heartbeat() and pollCount() may be called from any thread. The IO lock
// (AppState::ioLock, through ControlPort) is taken only to copy the published
// output word and to store the received input word.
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
    // Takes the board's replies; true when they show relays other than `driven`.
    bool handleReplies(uint32_t driven);
    void superviseLink();
    void reopenPort();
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
    uint32_t lastInputs_ = 0;
    int pollRound_ = 0;
    bool stalled_ = false;
    bool linkUp_ = true;
    bool resendRelays_ = false; // the link came back: the whole word goes out again
    int64_t lastGoodReply_ms_ = 0;
    int64_t lastReopen_ms_ = 0;
    bool reopenWarned_ = false;
};
