#include "io/ControlPort.h"

#include "app/AppState.h"
#include "io/IOThread.h"
#include "io/SerialTransport.h"

#include <QDir>
#include <QMutexLocker>

namespace {

constexpr int kInitialStateFirst = 108; // parameters 108..117
constexpr int kOutput4Follows = 173; // 1..3: output 4 follows output 1..3
constexpr int kInput4StandsIn = 153; // 1..3: input 4 stands in for input 1..3
constexpr int kMachineType = 189; // 0 standard
constexpr int kPortNumber = 181; // "COM<n + 1>"

void setBit(uint32_t& word, int bit, bool value)
{
    if (value)
        word |= 1u << bit;
    else
        word &= ~(1u << bit);
}

bool bitOf(uint32_t word, int bit)
{
    return (word >> bit) & 1u;
}

std::unique_ptr<SerialTransport> openBoardPort(const AppState& state)
{
    auto transport = std::make_unique<SerialTransport>();
    transport->open(SerialTransport::resolvePortPath(state.params[kPortNumber] + 1, QDir::currentPath()));
    return transport;
}

} // namespace

ControlPort::ControlPort(AppState& state, QObject* parent)
    : ControlPort(state, openBoardPort(state), parent)
{ }

ControlPort::ControlPort(AppState& state, std::unique_ptr<SerialTransport> transport, QObject* parent)
    : QObject(parent)
    , state_(state)
    , transport_(std::move(transport))
{
    // The mould may not close until the monitor has seen it: the first word the
    // board gets already forbids closing.
    setRestState();
    setOutput(kClampInterlock, true);
    publish();
}

ControlPort::~ControlPort() = default;

bool ControlPort::isOpen() const
{
    return transport_ && transport_->isOpen();
}

bool ControlPort::initialState(int k) const
{
    return state_.params[kInitialStateFirst + k] != 0;
}

void ControlPort::setRestState()
{
    for (int k = 0; k < kOutputCount; ++k)
        setBit(desired_, k, initialState(k));
    const int followed = state_.params[kOutput4Follows];
    if (followed >= 1 && followed <= 3)
        setBit(desired_, kOutput4, initialState(followed - 1));
}

void ControlPort::setOutput(int k, bool on)
{
    if (k < 0 || k >= kOutputCount)
        return;
    const bool relay = on != initialState(k);
    setBit(desired_, k, relay);
    if (state_.params[kOutput4Follows] == k + 1 && k < kOutput4)
        setBit(desired_, kOutput4, relay);
}

void ControlPort::publish()
{
    // What the board gets while nobody watches the mould (a stalled GUI thread,
    // the program ending): the same word with closing forbidden.
    uint32_t safe = desired_;
    const bool clampRelay = !initialState(kClampInterlock);
    setBit(safe, kClampInterlock, clampRelay);
    if (state_.params[kOutput4Follows] == kClampInterlock + 1)
        setBit(safe, kOutput4, clampRelay);
    {
        QMutexLocker lock(&state_.ioLock);
        published_ = desired_;
        publishedSafe_ = safe;
        publishedValid_ = true;
    }
    if (everPublished_ && desired_ == lastPublished_)
        return;
    everPublished_ = true;
    lastPublished_ = desired_;
    // The board gets a changed word now, not after the polling thread's pause.
    if (pollingThread_)
        pollingThread_->wake();
    emit sigIOChange();
}

bool ControlPort::output(int k) const
{
    return k >= 0 && k < kOutputCount && bitOf(desired_, k);
}

bool ControlPort::outputOn(int k) const
{
    return k >= 0 && k < kOutputCount && bitOf(desired_, k) != initialState(k);
}

bool ControlPort::input(int k) const
{
    return k >= 0 && k < 32 && bitOf(sampled_, k);
}

bool ControlPort::inputEdge(int k)
{
    // Cleared before the words are read: a change stored after this wakes the
    // GUI thread again instead of waiting for the next timed pass.
    wakePending_.store(false);
    uint32_t risen = 0;
    {
        QMutexLocker lock(&state_.ioLock);
        sampled_ = received_;
        risen = risen_;
        risen_ = 0;
    }
    const int standIn = state_.params[kInput4StandsIn];
    if (standIn >= 1 && standIn <= 3) {
        setBit(sampled_, standIn - 1, bitOf(sampled_, kInput4));
        setBit(risen, standIn - 1, bitOf(risen, kInput4));
    }
    pendingRises_ |= risen;

    const bool doorClosed = bitOf(sampled_, kSafetyDoor);
    if (state_.params[kMachineType] == 0 && doorWasClosed_ && !doorClosed)
        switchAlarmOffForOpenedDoor();
    doorWasClosed_ = doorClosed;

    if (k < 0 || k >= kEdgeInputCount)
        return false;
    const bool rose = bitOf(pendingRises_, k);
    setBit(pendingRises_, k, false);
    return rose;
}

// Opening the safety door lifts the alarm output. Done on the logical output,
// so it works for either relay polarity (and a following output 4 goes along).
void ControlPort::switchAlarmOffForOpenedDoor()
{
    if (outputOn(kAlarm))
        setOutput(kAlarm, false);
    publish();
    doorOpened_ = true;
}

void ControlPort::heartbeat()
{
    if (pollingThread_)
        pollingThread_->heartbeat();
}

ControlPort::PublishedOutputs ControlPort::publishedOutputs() const
{
    QMutexLocker lock(&state_.ioLock);
    return {published_, publishedSafe_, publishedValid_};
}

bool ControlPort::storeReceivedInputs(uint32_t word)
{
    {
        QMutexLocker lock(&state_.ioLock);
        risen_ |= word & ~received_;
        received_ = word;
    }
    return !wakePending_.exchange(true);
}

uint32_t ControlPort::receivedInputs() const
{
    wakePending_.store(false);
    QMutexLocker lock(&state_.ioLock);
    return received_;
}
