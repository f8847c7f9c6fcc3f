#pragma once

#include <QObject>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

struct AppState;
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
// takes it, even when the input fell again before the controller looked.
//
// Threads: everything but the "polling thread side" runs in the GUI thread
// without a lock. AppState::ioLock guards the published output words (the
// desired word and its safe form, written by publish(), read by the polling
// thread), the received input word and the latched rises (written by the
// polling thread, read by inputEdge() and receivedInputs()); it is held only
// while they are copied. The link state is an atomic either side may read.
class ControlPort : public QObject {
    Q_OBJECT
public:
    // Logical outputs (relay bits) and inputs, counted from 0.
    enum Output { kClampInterlock = 0, kEjectorInterlock = 1, kAlarm = 2, kOutput4 = 3, kOutput5 = 4 };
    enum Input { kMouldOpened = 0, kSafetyDoor = 1, kEjectorBack = 2, kInput4 = 3 };
    static constexpr int kOutputCount = 10;
    static constexpr int kEdgeInputCount = 8;

    // Opens "COM<parameter 181 + 1>" (SerialTransport::resolvePortPath, from the
    // working directory). A port that cannot be opened leaves the link closed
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
    // differs from the last one published.
    void publish();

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

    // Polling thread side (each takes the IO lock for one copy).
    struct PublishedOutputs {
        uint32_t word = 0;
        uint32_t safeWord = 0; // the same with closing forbidden: for a stalled GUI thread and the end
        bool valid = false; // nothing published yet: drive nothing
    };
    PublishedOutputs publishedOutputs() const;
    // Stores the board's input word and latches the inputs that rose. True when
    // the GUI thread should be woken: no wake-up is pending yet (one pending
    // wake-up is enough however many changes arrive before the next pass).
    bool storeReceivedInputs(uint32_t word);
    uint32_t receivedInputs() const; // also counts as the GUI thread having looked
    // The polling thread's verdict on the link (any thread; tests set it too).
    void reportLink(bool up) { linkUp_.store(up); }

    // Handed to the polling thread, which is then its only user.
    SerialTransport* transport() const { return transport_.get(); }

signals:
    void sigIOChange();

private:
    friend class IOThread;
    void attachPollingThread(IOThread* thread) { pollingThread_ = thread; }

    bool initialState(int k) const;
    void switchAlarmOffForOpenedDoor();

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

    // Guarded by state_.ioLock.
    uint32_t published_ = 0;
    uint32_t publishedSafe_ = 0;
    bool publishedValid_ = false;
    uint32_t received_ = 0;
    uint32_t risen_ = 0; // latched rises not yet taken by inputEdge()

    mutable std::atomic<bool> wakePending_{false}; // cleared whenever the GUI thread reads the inputs
    std::atomic<bool> linkUp_{true};
};
