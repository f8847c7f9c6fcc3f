#include "io/IOThread.h"

#include "io/ControlPort.h"
#include "io/SerialTransport.h"

#include <QDebug>

#include <algorithm>

namespace {

// Every 210 polls the board is asked for its two data values instead.
constexpr int kBoardData3Poll = 200;
constexpr int kBoardData4Poll = 210;

// Sleeps are cut into slices so that the destructor never waits long.
constexpr std::chrono::milliseconds kSleepSlice{20};

} // namespace

IOThread::IOThread(AppState& state, ControlPort& port, QObject* parent)
    : IOThread(state, port, Timing{}, {}, parent)
{ }

IOThread::IOThread(AppState& state, ControlPort& port, const Timing& timing, SteadyNow now, QObject* parent)
    : QThread(parent)
    , state_(state)
    , port_(port)
    , transport_(port.transport())
    , timing_(timing)
    , now_(now ? std::move(now) : SteadyNow(&std::chrono::steady_clock::now))
    , home_(QThread::currentThread())
    , heartbeat_ms_(now_ms())
{
    if (transport_)
        transport_->moveToThread(this);
    port_.attachPollingThread(this);
}

IOThread::~IOThread()
{
    requestInterruption();
    wait();
    port_.attachPollingThread(nullptr);
}

int64_t IOThread::now_ms() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(now_().time_since_epoch()).count();
}

void IOThread::heartbeat()
{
    heartbeat_ms_ = now_ms();
}

bool IOThread::guiThreadStalled() const
{
    return now_ms() - heartbeat_ms_.load() > timing_.heartbeatTimeout.count();
}

void IOThread::wake()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        woken_ = true;
    }
    wakeCondition_.notify_one();
}

void IOThread::sleepFor(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    std::unique_lock<std::mutex> lock(wakeMutex_);
    while (!woken_ && !isInterruptionRequested()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        wakeCondition_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(left, kSleepSlice));
    }
    woken_ = false;
}

void IOThread::run()
{
    lastGoodReply_ms_ = now_ms();
    lastReopen_ms_ = lastGoodReply_ms_;
    // A port that failed before the thread started has already said so.
    reopenWarned_ = transport_ && !transport_->isOpen() && !transport_->path().isEmpty();
    reopenWarnedPath_ = transport_ ? transport_->path() : QString();
    lastLook_ms_ = lastGoodReply_ms_;
    while (!isInterruptionRequested()) {
        // A stalled GUI thread cannot react to the machine: until it is back the
        // board is kept at the published word with closing forbidden.
        const bool stalled = guiThreadStalled();
        if (stalled != stalled_) {
            stalled_ = stalled;
            if (stalled)
                qWarning("controlport_thread - main_thread > 10s will timeout exit");
            else
                qInfo("IO board: the main thread is back; the published outputs are driven again");
        }
        superviseLink();
        // A port that went away, or one that looks open but brings no answer
        // (a device that vanished without an error), is opened again.
        // So is one whose COM name now leads elsewhere: the board's link back
        // after a fallback, or a link pointed at another device.
        if (transport_ && (!transport_->isOpen() || !linkUp_ || portMoved()))
            reopenPort();
        if (!transport_ || !transport_->isOpen()) {
            sleepFor(timing_.closedPortSleep);
            continue;
        }

        const ControlPort::PublishedOutputs published = port_.publishedOutputs();
        const quint64 looks = port_.inputLooks();
        if (looks != lastLooks_) {
            lastLooks_ = looks;
            lastLook_ms_ = now_ms();
            unwatchedFiringLogged_ = false;
        }
        buffer_.append(transport_->read(buffer_.freeSpace(), timing_.readWait_ms));
        handleReplies(published);
        // One firing the controller has not handled yet keeps everything forced.
        if (forcedRelays_ != 0 && published.reflexAcknowledged >= newestFiring_)
            forcedRelays_ = 0;
        const uint32_t driven = drivenWord(published) & BoardCodec::kWordMask;
        const bool boardDiffers = boardRelaysSeen_ && boardRelays_ != driven;
        bool written = false;
        if (published.valid && (boardDiffers || resendRelays_ || !sentAny_ || driven != lastSent_)) {
            sendRelays(driven);
            resendRelays_ = false;
            written = true;
        }
        if (published.valid)
            noteTake(published, driven, written);

        ++pollRound_;
        uint8_t command = BoardCodec::kPoll;
        if (pollRound_ == kBoardData3Poll)
            command = BoardCodec::kBoardData3;
        if (pollRound_ == kBoardData4Poll) {
            command = BoardCodec::kBoardData4;
            pollRound_ = 0;
        }
        if (command == BoardCodec::kPoll)
            lastPollSent_ms_ = now_ms();
        send(command, 0);
        ++polls_;
        sleepFor(timing_.poll);
    }
    // The program ends: nobody will watch the mould, so closing stays forbidden.
    const ControlPort::PublishedOutputs published = port_.publishedOutputs();
    if (transport_ && transport_->isOpen() && published.valid)
        sendRelays((published.safeWord & ~forcedRelays_) | (published.onRelays & forcedRelays_));
    if (transport_)
        transport_->moveToThread(home_);
}

void IOThread::noteTake(const ControlPort::PublishedOutputs& published, uint32_t driven, bool written)
{
    if (published.seq != lastTakenSeq_) {
        lastTakenSeq_ = published.seq;
        ControlPort::WordTake& take = takes_[nextTake_];
        nextTake_ = (nextTake_ + 1) % takes_.size();
        take.seq = published.seq;
        take.word = published.word;
        take.driven = driven;
        take.written = written;
        take.at_ms = port_.stampNow();
    }
    // The controller asks when a word reaches the wire: the first pass that
    // took it (or a later one) says whether it wrote it, found it there
    // already or drove another word instead. The request comes a moment after
    // the word, so that pass is usually behind us.
    if (published.reportSeq == 0 || published.reportSeq == reportedSeq_ || published.seq < published.reportSeq)
        return;
    reportedSeq_ = published.reportSeq;
    const ControlPort::WordTake* first = nullptr;
    for (const ControlPort::WordTake& take : takes_)
        if (take.seq >= published.reportSeq && (!first || take.seq < first->seq))
            first = &take;
    if (first)
        port_.reportWordTaken(published.reportSeq, *first);
}

uint32_t IOThread::drivenWord(const ControlPort::PublishedOutputs& published) const
{
    // Closing is forbidden while nobody can vouch for the mould: before the
    // board has answered, with the GUI thread stalled, and after a loss of the
    // link until the controller judged a mould OK since.
    const bool safe = stalled_ || !answered_ || published.closingAllowedEpoch < port_.linkEpoch();
    const uint32_t word = safe ? published.safeWord : published.word;
    return (word & ~forcedRelays_) | (published.onRelays & forcedRelays_);
}

void IOThread::superviseLink()
{
    if (!linkUp_ || now_ms() - lastGoodReply_ms_ <= timing_.linkTimeout.count())
        return;
    linkUp_ = false;
    port_.reportLink(false);
    qWarning().noquote() << QStringLiteral(
        "IO board: no answer for %1 ms; the link is lost (epoch %2), closing forbidden")
                                .arg(now_ms() - lastGoodReply_ms_)
                                .arg(port_.linkEpoch());
    // Forbidden now, whatever the GUI thread is doing: a board that still reads
    // (only its answers are lost) obeys at once.
    const ControlPort::PublishedOutputs published = port_.publishedOutputs();
    if (transport_ && transport_->isOpen() && published.valid)
        sendRelays(drivenWord(published));
    emit sigIOChange(); // the controller reacts at once
}

bool IOThread::portMoved()
{
    const int64_t now = now_ms();
    if (now - lastMoveCheck_ms_ < timing_.reopenInterval.count())
        return false;
    lastMoveCheck_ms_ = now;
    return transport_->resolvesElsewhere();
}

void IOThread::reopenPort()
{
    if (!transport_ || transport_->nextPath().isEmpty())
        return;
    const int64_t now = now_ms();
    if (now - lastReopen_ms_ < timing_.reopenInterval.count())
        return;
    lastReopen_ms_ = now;
    const bool wasOpen = transport_->isOpen();
    const QString path = transport_->nextPath();
    if (wasOpen && path != transport_->path())
        qWarning().noquote() << QStringLiteral("IO board: COM port now at %1; leaving %2")
                                    .arg(path, transport_->path());
    // Only the first failure of a series is logged (the port is tried every
    // second), and the first one at a name that changed.
    if (transport_->reopen(!reopenWarned_ || path != reopenWarnedPath_)) {
        reopenWarned_ = false;
        buffer_ = {};
        resendRelays_ = true;
    } else {
        reopenWarned_ = true;
        reopenWarnedPath_ = path;
    }
}

void IOThread::handleReplies(const ControlPort::PublishedOutputs& published)
{
    boardRelaysSeen_ = false;
    buffer_.takeBoardFrames([&](const BoardCodec::BoardFrame& frame) {
        if (frame.command != BoardCodec::kPoll)
            return; // 3 and 4 carry values nobody uses; others are not ours
        lastGoodReply_ms_ = now_ms();
        answered_ = true;
        if (!linkUp_) {
            linkUp_ = true;
            resendRelays_ = true;
            qInfo("IO board: answering again; the relay word is sent in full");
            port_.reportLink(true);
            emit sigIOChange();
        }
        const uint32_t inputs = frame.inputWord();
        if (!inputsKnown_ || inputs != lastInputs_) {
            // Stored before the signal, so the Run it wakes already samples the
            // new word; one wake-up pending is enough for any number of changes.
            if (port_.storeReceivedInputs(inputs))
                emit sigIOChange();
        }
        watchReflexes(inputs, published);
        inputsKnown_ = true;
        lastInputs_ = inputs;
        boardRelays_ = frame.relayWord();
        boardRelaysSeen_ = true;
    });
}

void IOThread::watchReflexes(uint32_t inputs, const ControlPort::PublishedOutputs& published)
{
    if (!inputsKnown_)
        return; // the baseline: an input on already has not risen
    // The board sampled its inputs when it got the newest poll, not when the
    // reply is read: a late read must not stretch a short pulse.
    const int64_t sampled_ms = lastPollSent_ms_ >= 0 ? lastPollSent_ms_ : now_ms();
    const uint32_t edgeInputs = (1u << ControlPort::kEdgeInputCount) - 1;
    const uint32_t rose = inputs & ~lastInputs_ & edgeInputs;
    risingInputs_ &= inputs; // fallen before confirmation: nothing fires
    for (int k = 0; k < ControlPort::kEdgeInputCount; ++k) {
        const uint32_t bit = 1u << k;
        if (rose & bit) {
            risingInputs_ |= bit;
            risenAt_ms_[static_cast<size_t>(k)] = sampled_ms;
        }
        if ((risingInputs_ & bit)
            && sampled_ms - risenAt_ms_[static_cast<size_t>(k)] >= published.reflexDebounce_ms) {
            risingInputs_ &= ~bit;
            fireReflex(k, published.reflexRelays[static_cast<size_t>(k)]);
        }
    }
}

void IOThread::fireReflex(int input, uint32_t relays)
{
    if (relays == 0)
        return; // nothing armed for this input
    forcedRelays_ |= relays;
    newestFiring_ = port_.recordReflexFired();
    // Worth a line only when the main thread would have been too late.
    const int64_t unwatched_ms = now_ms() - lastLook_ms_;
    if (unwatched_ms > 1000 && !unwatchedFiringLogged_) {
        unwatchedFiringLogged_ = true;
        qWarning().noquote() << QStringLiteral("IO board: input %1 forced relays 0x%2 on; the main thread "
                                               "has not looked at the inputs for %3 ms")
                                    .arg(input + 1)
                                    .arg(relays, 3, 16, QLatin1Char('0'))
                                    .arg(unwatched_ms);
    }
}

void IOThread::sendRelays(uint32_t word)
{
    sentAny_ = true;
    lastSent_ = word & BoardCodec::kWordMask;
    send(BoardCodec::kSetRelays, static_cast<uint16_t>(lastSent_));
}

void IOThread::send(uint8_t command, uint16_t data)
{
    const QByteArray frame = BoardCodec::encodeHostFrame(command, data);
    transport_->write(frame, timing_.writeWaitPerByte_ms * frame.size());
}
