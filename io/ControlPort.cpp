#include "io/ControlPort.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "io/BoardCodec.h"
#include "io/IOThread.h"
#include "io/SerialTransport.h"

#include <QDir>
#include <QMutexLocker>

#include <algorithm>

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
    transport->openCom(state.params[kPortNumber] + 1, QDir::currentPath());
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

int ControlPort::output4Follows() const
{
    const int followed = state_.params[kOutput4Follows];
    return followed >= 1 && followed <= 3 ? followed : 0;
}

void ControlPort::setRestState()
{
    for (int k = 0; k < kOutputCount; ++k)
        setBit(desired_, k, initialState(k));
    if (const int followed = output4Follows())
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
    PublishedOutputs block;
    block.word = desired_;
    // What the board gets while nobody watches the mould (a stalled GUI thread,
    // a lost link, the program ending): the same word with closing forbidden.
    block.safeWord = desired_;
    const bool clampRelay = !initialState(kClampInterlock);
    setBit(block.safeWord, kClampInterlock, clampRelay);
    if (output4Follows() == kClampInterlock + 1)
        setBit(block.safeWord, kOutput4, clampRelay);
    block.valid = true;
    block.closingAllowedEpoch = closingAllowedEpoch_;
    computeReflexRelays(block);
    block.reflexDebounce_ms = reflexDebounce_ms_;
    block.reflexAcknowledged = reflexAcknowledged_;
    block.seq = ++publishSeq_;
    block.reportSeq = reportSeq_;
    {
        QMutexLocker lock(&state_.ioLock);
        published_ = block;
    }
    const bool blockChanged = block.word != lastBlock_.word
        || block.closingAllowedEpoch != lastBlock_.closingAllowedEpoch
        || block.reflexRelays != lastBlock_.reflexRelays || block.onRelays != lastBlock_.onRelays
        || block.reflexDebounce_ms != lastBlock_.reflexDebounce_ms
        || block.reflexAcknowledged != lastBlock_.reflexAcknowledged
        || block.reportSeq != lastBlock_.reportSeq;
    lastBlock_ = block;
    // What the polling thread drives may change with any part of the block:
    // it acts now, not after its pause.
    if (blockChanged && pollingThread_)
        pollingThread_->wake();
    if (everPublished_ && desired_ == lastPublished_)
        return;
    everPublished_ = true;
    lastPublished_ = desired_;
    emit sigIOChange();
}

// The polling thread does not read the parameters: the arming goes to it in
// relay bits, by the board's input bit, with polarity and following applied.
void ControlPort::computeReflexRelays(PublishedOutputs& block) const
{
    const int followed = output4Follows();
    for (int k = 0; k < kOutputCount; ++k)
        setBit(block.onRelays, k, !initialState(k));
    if (followed)
        setBit(block.onRelays, kOutput4, !initialState(followed - 1));

    const int standIn = state_.params[kInput4StandsIn];
    block.reflexRelays.fill(0);
    for (int input = 0; input < kEdgeInputCount; ++input) {
        uint32_t relays = reflexArmed_[static_cast<size_t>(input)] & ((1u << kOutputCount) - 1);
        if (followed && bitOf(relays, followed - 1))
            relays |= 1u << kOutput4;
        // inputEdge() reports input 4's rises as those of the input it stands in for.
        int boardBit = input;
        if (standIn >= 1 && standIn <= 3 && input == standIn - 1)
            boardBit = kInput4;
        block.reflexRelays[static_cast<size_t>(boardBit)] |= relays;
    }
}

void ControlPort::reportWordOut(quint64 seq)
{
    reportSeq_ = std::max(reportSeq_, seq);
    publish(); // the polling thread has the request with this very word
}

ControlPort::WordReport ControlPort::wordReport() const
{
    QMutexLocker lock(&state_.ioLock);
    return wordReport_;
}

qint64 ControlPort::stampNow() const
{
    const Clock* clock = clock_.load();
    return clock ? clock->monotonic_ms() : 0;
}

void ControlPort::reportWordTaken(quint64 reportSeq, const WordTake& take)
{
    WordReport report;
    report.seq = reportSeq;
    report.takenSeq = take.seq;
    report.word = take.driven;
    report.at_ms = take.at_ms;
    report.out = (take.driven & BoardCodec::kWordMask) != (take.word & BoardCodec::kWordMask) ? WordOut::kHeld
        : take.written                                                                      ? WordOut::kWritten
                                                                                            : WordOut::kUnchanged;
    {
        QMutexLocker lock(&state_.ioLock);
        wordReport_ = report;
    }
    emit sigWordOut();
}

void ControlPort::allowClosingFromEpoch(quint64 epoch)
{
    closingAllowedEpoch_ = std::max(closingAllowedEpoch_, std::min(epoch, linkEpoch()));
}

void ControlPort::armReflex(const std::array<uint16_t, kEdgeInputCount>& outputsByInput)
{
    reflexArmed_ = outputsByInput;
}

void ControlPort::setReflexDebounce_ms(int debounce_ms)
{
    reflexDebounce_ms_ = std::max(0, debounce_ms);
}

void ControlPort::acknowledgeReflexes(quint64 seq)
{
    reflexAcknowledged_ = std::max(reflexAcknowledged_, std::min(seq, reflexSeen_));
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
    ++inputLooks_;
    uint32_t risen = 0;
    {
        QMutexLocker lock(&state_.ioLock);
        sampled_ = received_;
        risen = risen_;
        risen_ = 0;
        firedAtLastCopy_ = reflexFired_;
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

    bool rose = false;
    if (k >= 0 && k < kEdgeInputCount) {
        rose = bitOf(pendingRises_, k);
        setBit(pendingRises_, k, false);
    }
    // A firing counts as seen once the rise behind it has been reported: it
    // was latched before it fired, so before the copy that counted it, and no
    // rise taken since is still waiting to be asked for.
    if ((pendingRises_ & ((1u << kEdgeInputCount) - 1)) == 0)
        reflexSeen_ = firedAtLastCopy_;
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
    return published_;
}

bool ControlPort::storeReceivedInputs(uint32_t word)
{
    bool changed = false;
    {
        QMutexLocker lock(&state_.ioLock);
        // An input already on when the link starts has not risen: after a
        // restart during an alarm a door that is open is no door opening.
        if (inputsReceived_)
            risen_ |= word & ~received_;
        inputsReceived_ = true;
        changed = word != received_;
        received_ = word;
    }
    return changed && !wakePending_.exchange(true);
}

uint32_t ControlPort::receivedInputs() const
{
    wakePending_.store(false);
    ++inputLooks_;
    QMutexLocker lock(&state_.ioLock);
    return received_;
}

bool ControlPort::inputsKnown() const
{
    QMutexLocker lock(&state_.ioLock);
    return inputsReceived_;
}

void ControlPort::reportLink(bool up)
{
    if (up) {
        linkUp_.store(true);
        return;
    }
    // The epoch moves first: whoever sees the link down also sees the new epoch.
    if (linkUp_.load()) {
        ++linkEpoch_;
        linkUp_.store(false);
    }
}

quint64 ControlPort::recordReflexFired()
{
    QMutexLocker lock(&state_.ioLock);
    return ++reflexFired_;
}
