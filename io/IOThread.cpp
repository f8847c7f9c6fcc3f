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
        if (transport_ && (!transport_->isOpen() || !linkUp_))
            reopenPort();
        if (!transport_ || !transport_->isOpen()) {
            sleepFor(timing_.closedPortSleep);
            continue;
        }

        const ControlPort::PublishedOutputs published = port_.publishedOutputs();
        const uint32_t driven = stalled_ ? published.safeWord : published.word;
        buffer_.append(transport_->read(buffer_.freeSpace(), timing_.readWait_ms));
        const bool differs = handleReplies(driven);
        if ((differs || resendRelays_) && published.valid) {
            sendRelays(driven);
            resendRelays_ = false;
        }

        ++pollRound_;
        uint8_t command = BoardCodec::kPoll;
        if (pollRound_ == kBoardData3Poll)
            command = BoardCodec::kBoardData3;
        if (pollRound_ == kBoardData4Poll) {
            command = BoardCodec::kBoardData4;
            pollRound_ = 0;
        }
        send(command, 0);
        ++polls_;
        sleepFor(timing_.poll);
    }
    // The program ends: nobody will watch the mould, so closing stays forbidden.
    const ControlPort::PublishedOutputs published = port_.publishedOutputs();
    if (transport_ && transport_->isOpen() && published.valid)
        sendRelays(published.safeWord);
    if (transport_)
        transport_->moveToThread(home_);
}

void IOThread::superviseLink()
{
    if (!linkUp_ || now_ms() - lastGoodReply_ms_ <= timing_.linkTimeout.count())
        return;
    linkUp_ = false;
    qWarning().noquote() << QStringLiteral("IO board: no answer for %1 ms; the link is lost")
                                .arg(now_ms() - lastGoodReply_ms_);
    port_.reportLink(false);
    emit sigIOChange(); // the controller reacts at once
}

void IOThread::reopenPort()
{
    if (!transport_ || transport_->path().isEmpty())
        return;
    const int64_t now = now_ms();
    if (now - lastReopen_ms_ < timing_.reopenInterval.count())
        return;
    lastReopen_ms_ = now;
    const bool wasOpen = transport_->isOpen();
    // Only the first failure of a series is logged: the port is tried every second.
    if (transport_->open(transport_->path(), !reopenWarned_)) {
        if (!wasOpen)
            qInfo().noquote()
                << QStringLiteral("IO board: serial port %1 opened again").arg(transport_->path());
        reopenWarned_ = false;
        buffer_ = {};
        resendRelays_ = true;
    } else {
        reopenWarned_ = true;
    }
}

bool IOThread::handleReplies(uint32_t driven)
{
    bool differs = false;
    buffer_.takeBoardFrames([&](const BoardCodec::BoardFrame& frame) {
        if (frame.command != BoardCodec::kPoll)
            return; // 3 and 4 carry values nobody uses; others are not ours
        lastGoodReply_ms_ = now_ms();
        if (!linkUp_) {
            linkUp_ = true;
            resendRelays_ = true;
            qInfo("IO board: answering again; the relay word is sent in full");
            port_.reportLink(true);
            emit sigIOChange();
        }
        const uint32_t inputs = frame.inputWord();
        if (inputs != lastInputs_) {
            lastInputs_ = inputs;
            // Stored before the signal, so the Run it wakes already samples the
            // new word; one wake-up pending is enough for any number of changes.
            if (port_.storeReceivedInputs(inputs))
                emit sigIOChange();
        }
        if (frame.relayWord() != (driven & BoardCodec::kWordMask))
            differs = true;
    });
    return differs;
}

void IOThread::sendRelays(uint32_t word)
{
    send(BoardCodec::kSetRelays, static_cast<uint16_t>(word & BoardCodec::kWordMask));
}

void IOThread::send(uint8_t command, uint16_t data)
{
    const QByteArray frame = BoardCodec::encodeHostFrame(command, data);
    transport_->write(frame, timing_.writeWaitPerByte_ms * frame.size());
}
