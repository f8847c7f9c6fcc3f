/*
 * Steps a moulding machine through its phases as a function of the time and relay word given to
 * advance(). Timed phases end at a computed deadline, while the two wait phases end when their
 * interlock is seen released. Every change of phase after start() goes through enter(), which
 * raises or drops the inputs belonging to the new phase through the caller's callback. The owner
 * calls start() once and then advance() with times that do not go back.
 */
#include "tools/boardsim/MachineModel.h"

namespace {

constexpr int kMouldOpened = 0; // input 1
constexpr int kEjectorBack = 2; // input 3

} // namespace

MachineModel::MachineModel(const Options& options)
    : options_(options)
{ }

void MachineModel::start(int64_t now_ms)
{
    phase_ = Phase::Injecting;
    phaseStart_ms_ = now_ms;
}

// On means the relay differs from its polarity bit. With polarity 0x3FF, relay word 0 turns every
// output on, so both interlocks forbid; setting bit 1 (word 0x002) frees the ejector only.
bool MachineModel::logicalOn(uint32_t relays, int output) const
{
    const bool relay = (relays >> output) & 1u;
    const bool close = (options_.polarity >> output) & 1u;
    return relay != close;
}

int64_t MachineModel::duration(Phase phase) const
{
    switch (phase) {
    case Phase::Injecting:
        // Any value from 0 up replaces the first injection time; 0 ends that phase at once.
        return cycles_ == 0 && options_.firstInject_ms >= 0 ? options_.firstInject_ms : options_.inject_ms;
    case Phase::Opening:
        return options_.open_ms;
    case Phase::Dwell:
        return options_.dwell_ms;
    case Phase::Ejecting:
        return options_.eject_ms;
    case Phase::Closing:
        return options_.close_ms;
    case Phase::EjectWait:
    case Phase::ClampWait:
    case Phase::Done:
        break;
    }
    return -1;
}

// The callback gets at_ms, which can be earlier than the current call's time when a deadline has
// already passed.
void MachineModel::enter(Phase phase, int64_t at_ms, const SetInput& setInput)
{
    phase_ = phase;
    phaseStart_ms_ = at_ms;
    switch (phase) {
    case Phase::Dwell:
        setInput(kMouldOpened, true, at_ms);
        break;
    case Phase::ClampWait:
        setInput(kEjectorBack, true, at_ms);
        break;
    case Phase::Closing:
        setInput(kMouldOpened, false, at_ms);
        setInput(kEjectorBack, false, at_ms);
        break;
    default:
        break;
    }
}

void MachineModel::advance(
    int64_t now_ms, uint32_t relays, const SetInput& setInput, const PartChange& partChange)
{
    // The operator takes a left part out once the alarm has called them long enough.
    if (partLeft_) {
        // The alarm must stay on without a break as seen at the calls; one call that finds it off
        // restarts the count. First seen on at 1000 with partRemoval_ms = 5000, the part goes at
        // the first call from 6000 on.
        if (!alarmOn(relays)) {
            alarmSince_ms_ = -1;
        } else if (alarmSince_ms_ < 0) {
            alarmSince_ms_ = now_ms;
        } else if (now_ms - alarmSince_ms_ >= options_.partRemoval_ms) {
            partLeft_ = false;
            alarmSince_ms_ = -1;
            if (partChange)
                partChange(false, now_ms);
        }
    }
    // Timed phases end at their own deadline, however late this call comes, so
    // the cycle times do not depend on how often the owner calls.
    bool enteredInThisCall = false;
    // Runs through as many phases as fit before now. From start(0) with the default times,
    // advance(3000) passes 2000, 2500 and 2800 and reaches the ejector wait; if that is free,
    // ejecting starts at 2800 and would end at 3400, so the loop stops.
    for (;;) {
        const int64_t length = duration(phase_);
        if (length >= 0) {
            const int64_t end_ms = phaseStart_ms_ + length;
            if (end_ms > now_ms)
                break;
            switch (phase_) {
            case Phase::Injecting:
                enter(Phase::Opening, end_ms, setInput);
                break;
            case Phase::Opening:
                enter(Phase::Dwell, end_ms, setInput);
                break;
            case Phase::Dwell:
                enter(Phase::EjectWait, end_ms, setInput);
                break;
            case Phase::Ejecting:
                enter(Phase::ClampWait, end_ms, setInput);
                // cycles_ grows only when closing ends, hence the + 1: with partLeftEvery = 3 the
                // part stays when cycles_ is 2. A part still lying there is not reported again.
                if (options_.partLeftEvery > 0 && (cycles_ + 1) % options_.partLeftEvery == 0 && !partLeft_) {
                    partLeft_ = true;
                    if (partChange)
                        partChange(true, end_ms);
                }
                break;
            case Phase::Closing:
                ++cycles_;
                enter(options_.cycles > 0 && cycles_ >= options_.cycles ? Phase::Done : Phase::Injecting,
                    end_ms, setInput);
                break;
            default:
                break;
            }
            enteredInThisCall = true;
            continue;
        }
        if (phase_ != Phase::EjectWait && phase_ != Phase::ClampWait)
            break; // done
        const bool forbidden = phase_ == Phase::EjectWait ? ejectorForbidden(relays) : clampForbidden(relays);
        if (forbidden)
            break;
        // Released: entered during this call means no wait at all; otherwise the
        // release came since the last call, seen now.
        const int64_t leave_ms = enteredInThisCall ? phaseStart_ms_ : now_ms;
        // If the wait began at 2800 and a call at 3100 first finds the interlock free, 300 ms are
        // added and the next phase starts at 3100.
        if (phase_ == Phase::EjectWait) {
            ejectorWait_ms_ += leave_ms - phaseStart_ms_;
            enter(Phase::Ejecting, leave_ms, setInput);
        } else {
            clampWait_ms_ += leave_ms - phaseStart_ms_;
            enter(Phase::Closing, leave_ms, setInput);
        }
        enteredInThisCall = true;
    }
}

// The stored total grows only when a wait ends, so the running one is added here without being
// counted twice.
int64_t MachineModel::clampWait_ms(int64_t now_ms) const
{
    return clampWait_ms_ + (phase_ == Phase::ClampWait ? now_ms - phaseStart_ms_ : 0);
}

int64_t MachineModel::ejectorWait_ms(int64_t now_ms) const
{
    return ejectorWait_ms_ + (phase_ == Phase::EjectWait ? now_ms - phaseStart_ms_ : 0);
}
