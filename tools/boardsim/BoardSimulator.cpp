/*
 * Plays the board's end of a byte link. Host bytes enter through receive(), pass the frame scanner
 * and reach handle(), which sets the relays or answers through reply(), where faults are mixed in.
 * advance() works off the time-sorted script, resets and stalls and then runs the machine, whose
 * input changes come back through setInput(). Both paths share inputs_ and relays_, so a poll sees
 * what the machine last did and the machine sees what the host last set. start() has to come
 * first, because scheduled and reported times count from it.
 */
#include "tools/boardsim/BoardSimulator.h"

#include <algorithm>

namespace {

constexpr int kHeldBytesMax = 4096; // what a line holds for a board that does not read

// Bits count from 0 but are reported from 1, so bit 0 appears as index 1. The word is the whole
// state after the change.
QJsonObject bitEvent(int index, bool level, uint32_t word)
{
    return {{"index", index + 1}, {"level", level ? 1 : 0}, {"word", static_cast<int>(word)}};
}

} // namespace

BoardSimulator::BoardSimulator(const Options& options, EventSink sink)
    : options_(options)
    , sink_(std::move(sink))
    , machine_(options.machine)
    , noise_(options.faults.seed)
{
    // advance() walks each list once with an index, so they must be in time order. The stable sort
    // keeps script steps with equal times in the order given, and the last one decides the level.
    auto byTime = [](const auto& a, const auto& b) { return a.at_ms < b.at_ms; };
    std::stable_sort(options_.script.begin(), options_.script.end(), byTime);
    std::stable_sort(options_.stalls.begin(), options_.stalls.end(), byTime);
    std::sort(options_.resetsAt_ms.begin(), options_.resetsAt_ms.end());
    inputs_ = options.initialInputs & BoardCodec::kWordMask;
}

void BoardSimulator::start(int64_t now_ms)
{
    start_ms_ = now_ms;
    now_ms_ = now_ms;
    machine_.start(now_ms);
}

// Applies from the next reply on, while replyCount_ keeps running: after 7 replies, dropEvery = 5
// drops the third one from now, number 10.
void BoardSimulator::setFaults(const Faults& faults)
{
    options_.faults = faults;
}

void BoardSimulator::report(const char* type, QJsonObject event, int64_t at_ms) const
{
    if (!sink_)
        return;
    event.insert("t_ms", static_cast<qint64>(at_ms - start_ms_));
    event.insert("type", type);
    sink_(event);
}

// Setting the word the board already has reports nothing; otherwise each changed relay gives its
// own event, stamped with now_ms_, which callers therefore update first.
void BoardSimulator::setRelays(uint32_t relays)
{
    relays &= BoardCodec::kWordMask;
    const uint32_t changed = relays ^ relays_;
    relays_ = relays;
    for (int bit = 0; bit < 10; ++bit) {
        if ((changed >> bit) & 1u)
            report("relay", bitEvent(bit, (relays >> bit) & 1u, relays), now_ms_);
    }
}

void BoardSimulator::setInputWord(uint32_t inputs, int64_t at_ms)
{
    inputs &= BoardCodec::kWordMask;
    const uint32_t changed = inputs ^ inputs_;
    inputs_ = inputs;
    for (int bit = 0; bit < 10; ++bit) {
        if ((changed >> bit) & 1u)
            report("input", bitEvent(bit, (inputs >> bit) & 1u, inputs), at_ms);
    }
}

// Input numbers outside 0..9 are ignored, which also keeps the shift in range. The event carries
// the time passed in, which may lie before now_ms_; the clock itself does not go back.
void BoardSimulator::setInput(int input, bool level, int64_t now_ms)
{
    if (input < 0 || input >= 10)
        return;
    now_ms_ = std::max(now_ms_, now_ms);
    setInputWord(level ? inputs_ | 1u << input : inputs_ & ~(1u << input), now_ms);
}

void BoardSimulator::stallFor(int64_t now_ms, int64_t duration_ms)
{
    now_ms_ = std::max(now_ms_, now_ms);
    // Overlapping stalls merge into the later end instead of adding up: 500 ms at 1000 and 200 ms
    // at 1100 end at 1500.
    stalledUntil_ms_ = std::max(stalledUntil_ms_, now_ms + duration_ms);
    report("fault", {{"fault", "stall"}, {"duration_ms", static_cast<qint64>(duration_ms)}}, now_ms_);
}

void BoardSimulator::resetBoard(int64_t now_ms)
{
    now_ms_ = std::max(now_ms_, now_ms);
    ++stats_.resets;
    report("fault", {{"fault", "reset"}}, now_ms_);
    // Only the scanner's partial frame is dropped. Bytes still waiting in heldDuringStall_, the
    // inputs and a running stall are kept.
    buffer_ = BoardCodec::ReceiveBuffer();
    setRelays(0);
}

void BoardSimulator::advance(int64_t now_ms)
{
    now_ms_ = std::max(now_ms_, now_ms);
    const int64_t elapsed_ms = now_ms_ - start_ms_;
    while (nextScriptStep_ < options_.script.size() && options_.script[nextScriptStep_].at_ms <= elapsed_ms) {
        const ScriptStep& step = options_.script[nextScriptStep_++];
        // Stamped with the scripted time, not the time of the call: a step at 500 ms handled at
        // 620 ms is reported as 500.
        setInput(step.input, step.level, start_ms_ + step.at_ms);
    }
    while (nextReset_ < options_.resetsAt_ms.size() && options_.resetsAt_ms[nextReset_] <= elapsed_ms) {
        ++nextReset_;
        resetBoard(now_ms_);
    }
    while (nextStall_ < options_.stalls.size() && options_.stalls[nextStall_].at_ms <= elapsed_ms) {
        // The stall runs from the call that notices it, so its full length is served even when
        // advance() comes late.
        stallFor(now_ms_, options_.stalls[nextStall_++].duration_ms);
    }
    // Last in the order, so the machine already sees the relays dropped by a reset that fell due
    // in this call.
    if (options_.machineEnabled) {
        machine_.advance(
            now_ms_, relays_, [this](int input, bool level, int64_t at_ms) { setInput(input, level, at_ms); },
            [this](bool left, int64_t at_ms) {
                report("mould", {{"part_left", left}}, at_ms);
            });
    }
}

QByteArray BoardSimulator::receive(const QByteArray& hostBytes, int64_t now_ms)
{
    now_ms_ = std::max(now_ms_, now_ms);
    // Keeps the oldest bytes and drops the excess: with 4000 held and 200 arriving, the first 96
    // are added.
    heldDuringStall_.append(hostBytes.left(kHeldBytesMax - heldDuringStall_.size()));
    if (stalled(now_ms_))
        return {};

    QByteArray replies;
    int offset = 0;
    while (offset < heldDuringStall_.size()) {
        // append() returns how many bytes it took. Taking the frames out between portions lets
        // input longer than the buffer pass through.
        offset += buffer_.append(heldDuringStall_.constData() + offset, heldDuringStall_.size() - offset);
        buffer_.takeHostFrames([&](const BoardCodec::HostFrame& frame) { handle(frame, replies); });
    }
    heldDuringStall_.clear();
    return replies;
}

// Frames act in order of arrival, so a poll behind a relay frame in the same batch already returns
// the new relays.
void BoardSimulator::handle(const BoardCodec::HostFrame& frame, QByteArray& replies)
{
    switch (frame.command) {
    case BoardCodec::kSetRelays:
        ++stats_.relayFrames;
        setRelays(frame.data);
        return;
    case BoardCodec::kPoll:
        ++stats_.polls;
        reply(BoardCodec::encodePollReply(inputs_, relays_), replies);
        return;
    case BoardCodec::kBoardData3:
    case BoardCodec::kBoardData4:
        ++stats_.dataRequests;
        reply(BoardCodec::encodeValueReply(frame.command,
                  frame.command == BoardCodec::kBoardData3 ? options_.value3 : options_.value4),
            replies);
        return;
    default:
        ++stats_.otherFrames;
        return;
    }
}

void BoardSimulator::reply(const QByteArray& frame, QByteArray& replies)
{
    // Counted before the checks and also for dropped replies, so the first reply is number 1 and
    // dropEvery = 3 hits 3, 6, 9. All faults use this one count, and a drop returns first: with
    // dropEvery = 2 and noiseEvery = 4, no noise is sent.
    ++replyCount_;
    const Faults& faults = options_.faults;
    if (every(faults.dropEvery)) {
        ++stats_.repliesDropped;
        return;
    }
    if (every(faults.noiseEvery)) {
        std::uniform_int_distribution<int> length(1, 12), byte(0, 255);
        for (int n = length(noise_); n > 0; --n)
            replies.append(static_cast<char>(byte(noise_)));
    }
    // Damaged copies carry other data, so a host that took one would show it.
    QByteArray damaged = BoardCodec::encodePollReply(~inputs_, ~relays_);
    if (every(faults.badChecksumEvery)) {
        damaged[6] = static_cast<char>(damaged[6] + 1);
        replies.append(damaged);
        // Restores the checksum, so the next copy is wrong in its end byte alone.
        damaged[6] = static_cast<char>(damaged[6] - 1);
    }
    if (every(faults.badEndEvery)) {
        damaged[7] = static_cast<char>(0xF4);
        replies.append(damaged);
    }
    // The true reply follows any noise and damaged frames, so the host has to find it behind them.
    replies.append(frame);
}

QJsonObject BoardSimulator::summary(int64_t now_ms) const
{
    // An older time from the caller is raised to now_ms_, so it cannot shorten a wait still going
    // on.
    const int64_t at_ms = std::max(now_ms_, now_ms);
    return {
        {"t_ms", static_cast<qint64>(at_ms - start_ms_)},
        {"type", "summary"},
        {"cycles", machine_.cycles()},
        {"clamp_wait_ms", static_cast<qint64>(machine_.clampWait_ms(at_ms))},
        {"ejector_wait_ms", static_cast<qint64>(machine_.ejectorWait_ms(at_ms))},
        {"polls", static_cast<qint64>(stats_.polls)},
        {"data_requests", static_cast<qint64>(stats_.dataRequests)},
        {"relay_frames", static_cast<qint64>(stats_.relayFrames)},
        {"replies_dropped", static_cast<qint64>(stats_.repliesDropped)},
        {"resets", static_cast<qint64>(stats_.resets)},
        {"inputs", static_cast<int>(inputs_)},
        {"relays", static_cast<int>(relays_)},
    };
}
