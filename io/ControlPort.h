#pragma once

#include <QObject>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

struct AppState;
class Clock;
class IOThread;
class SerialTransport;

// The IO link as the controller sees it: the desired relay word it switches
// outputs in, the input word it samples, and edge detection on the inputs.
//
// Outputs are logical (on = the interlock forbids, the alarm sounds); the relay
// bit of output k is the logical value XOR its initial state (parameter 108+k:
// 0 "break", 1 "close"), so every relay rests at its initial state. Output 4
// may follow output 1, 2 or 3 (parameter 173), and input 4 may stand in for
// input 1, 2 or 3 (parameter 153).
//
// Inputs are latched: a rise the polling thread saw stays until the controller
// takes it, even when the input fell again before the controller looked. The
// first word received after construction is the baseline: an input already on
// then is no edge.
//
// Forbidding does not wait for the GUI thread; the polling thread does it on
// its own (see IOThread), and this class carries what releasing needs from the
// controller, each handed over with the next publish():
// - link epochs: every loss of the link starts a new epoch, and the board gets
//   closing forbidden until the controller calls allowClosingFromEpoch() with
//   the current epoch (a mould judged OK entirely within it, link up);
// - reflexes: the controller arms, per input, the outputs a confirmed rise
//   (held for the reflex debounce) forces on at the board. Every firing has a
//   sequence number; the outputs stay forced until acknowledgeReflexes() covers
//   the newest firing.
//
// Threads: everything but the "polling thread side" and the methods marked
// "any thread" runs in the GUI thread without a lock. AppState::ioLock guards
// the published block (the desired word and its safe form, the acknowledged
// link epoch, the reflex arming and acknowledgement; written by publish(), read
// by the polling thread), the received input word, the latched rises and the
// reflex firing count (written by the polling thread, read by inputEdge() and
// receivedInputs()); it is held only while they are copied. The link state and
// the link epoch are atomics either side may read.
class ControlPort : public QObject {
    Q_OBJECT
public:
    // Logical outputs (relay bits) and inputs, counted from 0.
    enum Output { kClampInterlock = 0, kEjectorInterlock = 1, kAlarm = 2, kOutput4 = 3, kOutput5 = 4 };
    enum Input { kMouldOpened = 0, kSafetyDoor = 1, kEjectorBack = 2, kInput4 = 3 };
    static constexpr int kOutputCount = 10;
    static constexpr int kEdgeInputCount = 8;

    // Opens "COM<parameter 181 + 1>" (SerialTransport::openCom, from the
    // working directory; the name is looked up again on every reopen). A port that cannot be opened leaves the link closed
    // with a warning; the rest works the same, nothing reaches a board.
    explicit ControlPort(AppState& state, QObject* parent = nullptr);
    // With a transport opened by the caller, or none (link closed).
    ControlPort(AppState& state, std::unique_ptr<SerialTransport> transport, QObject* parent = nullptr);
    // A bare nullptr would silently open the real port: say which one is meant.
    ControlPort(AppState&, std::nullptr_t) = delete;
    ~ControlPort() override;

    bool isOpen() const;

    // Every relay to its initial state; a following output 4 rests like the
    // output it follows. Only the desired word changes.
    void setRestState();
    // Output k (0..9) on or off; only the desired word changes.
    void setOutput(int k, bool on);
    // Hands the desired word to the polling thread; emits sigIOChange when it
    // differs from the last one published. Every publish has a number, rising.
    void publish();
    quint64 publishedSeq() const { return publishSeq_; }

    // What became of a published word at the board, as the polling thread saw
    // it when it first took a block at or after the asked-for number.
    enum class WordOut {
        kNone = 0, // not reported (no polling thread, or the port is closed)
        kWritten, // the word was written to the serial port (at_ms: when the write returned)
        kUnchanged, // the board had that word already: nothing written (at_ms: when it was taken)
        kHeld, // the polling thread drives another word, closing forbidden (stalled GUI
               // thread, lost link, not yet allowed after a loss) or reflex outputs forced
    };
    struct WordReport {
        quint64 seq = 0; // the number asked for (reportWordOut)
        quint64 takenSeq = 0; // the block the polling thread took: seq or a later one
        WordOut out = WordOut::kNone;
        qint64 at_ms = 0; // the clock's monotonic_ms
        uint32_t word = 0; // the relay word driven
    };
    // Asks the polling thread to report when the word of publish `seq` (or a
    // later one) goes out; sigWordOut follows, queued when it comes from the
    // polling thread. Only the newest request is answered. Publishes (the same
    // word) to hand the request over. GUI thread.
    void reportWordOut(quint64 seq);
    // The newest answer (seq 0: none yet). Any thread.
    WordReport wordReport() const;
    // Whether a polling thread drives this port (and so answers reportWordOut). Any thread.
    bool wordsReported() const { return polled_.load(); }
    // The clock the reports are stamped with (the controller's); until it is set, at_ms is 0.
    void setClock(const Clock* clock) { clock_.store(clock); }

    bool output(int k) const; // relay bit k of the desired word
    bool outputOn(int k) const; // logical state of output k
    bool input(int k) const; // bit k of the sampled input word
    uint32_t desiredWord() const { return desired_; }
    uint32_t sampledInputWord() const { return sampled_; }

    // Samples the received inputs (input 4 standing in where configured); on a
    // standard machine a safety door that opened switches the alarm off and
    // sets the door-opened flag. True when input k (0..7) rose since the last
    // call, also when it has fallen again since.
    bool inputEdge(int k);
    bool doorOpened() const { return doorOpened_; }
    void clearDoorOpened() { doorOpened_ = false; }

    // Keeps the polling thread's watchdog fed (the controller calls it at the end of every Run).
    void heartbeat();

    // The board answers (true), or has not answered for longer than the polling
    // thread allows (false). Without a polling thread nobody supervises the
    // link and it counts as up. Any thread.
    bool linkUp() const { return linkUp_.load(); }
    // Counts the losses of the link since construction (0: never lost). Read it
    // when a judging is armed and again at its verdict. Any thread.
    quint64 linkEpoch() const { return linkEpoch_.load(); }
    // A mould was judged OK entirely while the link epoch was `epoch` and the
    // link up: from the next publish() the board may be told that closing is
    // allowed, if no loss has come since. Until then every word the polling
    // thread sends after a loss forbids closing. An epoch that has not begun
    // yet counts as the current one; an older one than already given is ignored.
    void allowClosingFromEpoch(quint64 epoch);

    // The outputs (bit j = logical output j, 0..9) that a confirmed rise of
    // input k (0..7, as inputEdge() numbers them, input 4 standing in where
    // configured) forces on at the board. Taken at the next publish().
    void armReflex(const std::array<uint16_t, kEdgeInputCount>& outputsByInput);
    // How long an input must stay on before its rise fires the reflex (the
    // controller's own debounce; 0 = on the rise). Taken at the next publish().
    void setReflexDebounce_ms(int debounce_ms);
    // The newest reflex firing whose rise inputEdge() has already reported
    // (0: none). Read after the inputEdge() calls of a pass.
    quint64 reflexSeen() const { return reflexSeen_; }
    // Every trigger seen up to firing `seq` has been handled: the outputs it
    // should forbid are in the desired word published with it. From that
    // publish() on the polling thread stops forcing, unless a newer firing
    // came. A firing not yet seen cannot be acknowledged.
    void acknowledgeReflexes(quint64 seq);

    // Polling thread side (each takes the IO lock for one copy).
    struct PublishedOutputs {
        uint32_t word = 0;
        uint32_t safeWord = 0; // the same with closing forbidden: stalled GUI thread, lost link, the end
        bool valid = false; // nothing published yet: drive nothing
        quint64 closingAllowedEpoch = 0; // the word itself may be driven while the link epoch is this
        // Reflexes in relay terms, by board input bit: the relay bits a
        // confirmed rise forces, and the value each relay bit has when its
        // output is on (polarity and a following output 4 already applied).
        std::array<uint32_t, kEdgeInputCount> reflexRelays{};
        uint32_t onRelays = 0;
        int reflexDebounce_ms = 0;
        quint64 reflexAcknowledged = 0;
        quint64 seq = 0; // the publish this block came from
        quint64 reportSeq = 0; // report when a block at or after this one goes out (0: nothing asked)
    };
    PublishedOutputs publishedOutputs() const;
    // One pass of the polling thread that took a new block: the block's
    // number and word, what it drove, whether a frame went out, and when
    // (stampNow, after the write).
    struct WordTake {
        quint64 seq = 0;
        uint32_t word = 0; // the published word (relay bits)
        uint32_t driven = 0;
        bool written = false;
        qint64 at_ms = 0;
    };
    // The controller's clock now, for WordTake::at_ms (0 before setClock). Any thread.
    qint64 stampNow() const;
    // Answers the request for publish `reportSeq` with `take`, the first pass
    // that took a block at or after it; emits sigWordOut.
    void reportWordTaken(quint64 reportSeq, const WordTake& take);
    // Stores the board's input word and latches the inputs that rose (none for
    // the first word: it is the baseline). True when the word changed and the
    // GUI thread should be woken: no wake-up is pending yet (one pending
    // wake-up is enough however many changes arrive before the next pass).
    bool storeReceivedInputs(uint32_t word);
    uint32_t receivedInputs() const; // also counts as the GUI thread having looked
    // The board's first input word has arrived: what is on now is known (any thread).
    bool inputsKnown() const;
    // The polling thread's verdict on the link (any thread; tests set it too).
    // A loss starts a new link epoch.
    void reportLink(bool up);
    // A polling thread (or a test standing in for one) drives this port from
    // now on (true) or no longer; IOThread says so itself.
    void setPolled(bool polled) { polled_.store(polled); }
    // Counts a reflex firing; returns its sequence number.
    quint64 recordReflexFired();
    // Grows each time the GUI thread samples the inputs (any thread).
    quint64 inputLooks() const { return inputLooks_.load(); }

    // Handed to the polling thread, which is then its only user.
    SerialTransport* transport() const { return transport_.get(); }

signals:
    void sigIOChange();
    // reportWordOut has its answer (wordReport). Emitted in the polling thread.
    void sigWordOut();

private:
    friend class IOThread;
    void attachPollingThread(IOThread* thread)
    {
        pollingThread_ = thread;
        setPolled(thread != nullptr);
    }

    bool initialState(int k) const;
    int output4Follows() const; // 1..3, or 0 for none
    void switchAlarmOffForOpenedDoor();
    void computeReflexRelays(PublishedOutputs& block) const;

    AppState& state_;
    std::unique_ptr<SerialTransport> transport_;
    IOThread* pollingThread_ = nullptr;

    // GUI thread.
    uint32_t desired_ = 0xFFFFFFFFu; // -1 until the first update
    uint32_t lastPublished_ = 0;
    bool everPublished_ = false;
    uint32_t sampled_ = 0;
    uint32_t pendingRises_ = 0; // taken from the latch, not yet asked for by inputEdge(k)
    bool doorWasClosed_ = false;
    bool doorOpened_ = false;
    quint64 closingAllowedEpoch_ = 0;
    std::array<uint16_t, kEdgeInputCount> reflexArmed_{};
    int reflexDebounce_ms_ = 0;
    quint64 firedAtLastCopy_ = 0; // reflex firings counted when the latch was last taken
    quint64 reflexSeen_ = 0;
    quint64 reflexAcknowledged_ = 0;
    quint64 publishSeq_ = 0;
    quint64 reportSeq_ = 0;
    PublishedOutputs lastBlock_; // what the polling thread was last handed

    // Guarded by state_.ioLock.
    PublishedOutputs published_;
    bool inputsReceived_ = false; // the baseline word has arrived
    uint32_t received_ = 0;
    uint32_t risen_ = 0; // latched rises not yet taken by inputEdge()
    quint64 reflexFired_ = 0;
    WordReport wordReport_;

    mutable std::atomic<bool> wakePending_{false}; // cleared whenever the GUI thread reads the inputs
    mutable std::atomic<quint64> inputLooks_{0};
    std::atomic<bool> linkUp_{true};
    std::atomic<quint64> linkEpoch_{0};
    std::atomic<const Clock*> clock_{nullptr};
    std::atomic<bool> polled_{false};
};
