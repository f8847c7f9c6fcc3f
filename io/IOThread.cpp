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

void IOThread::sleepFor(std::chrono::milliseconds duration)
{
    while (duration.count() > 0 && !isInterruptionRequested()) {
        const auto slice = std::min(duration, kSleepSlice);
        QThread::msleep(static_cast<unsigned long>(slice.count()));
        duration -= slice;
    }
}

void IOThread::run()
{
    while (!isInterruptionRequested()) {
        // A stalled GUI thread cannot react to the machine, so the board is left alone.
        if (guiThreadStalled()) {
            qWarning("controlport_thread - main_thread > 10s will timeout exit");
            sleepFor(timing_.stalledSleep);
            continue;
        }
        if (!transport_ || !transport_->isOpen()) {
            sleepFor(timing_.closedPortSleep);
            continue;
        }

        const ControlPort::PublishedOutputs published = port_.publishedOutputs();
        buffer_.append(transport_->read(buffer_.freeSpace(), timing_.readWait_ms));
        if (handleReplies(published.word) && published.valid)
            send(BoardCodec::kSetRelays, static_cast<uint16_t>(published.word & BoardCodec::kWordMask));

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
    if (transport_)
        transport_->moveToThread(home_);
}

bool IOThread::handleReplies(uint32_t published)
{
    bool resend = false;
    buffer_.takeBoardFrames([&](const BoardCodec::BoardFrame& frame) {
        if (frame.command != BoardCodec::kPoll)
            return; // 3 and 4 carry values nobody uses; others are not ours
        const uint32_t inputs = frame.inputWord();
        if (inputs != lastInputs_) {
            lastInputs_ = inputs;
            // Stored before the signal, so the Run it wakes already samples the new word.
            port_.storeReceivedInputs(inputs);
            emit sigIOChange();
        }
        if (frame.relayWord() != (published & BoardCodec::kWordMask))
            resend = true;
    });
    return resend;
}

void IOThread::send(uint8_t command, uint16_t data)
{
    const QByteArray frame = BoardCodec::encodeHostFrame(command, data);
    transport_->write(frame, timing_.writeWaitPerByte_ms * frame.size());
}
