#pragma once

#include <cstdint>
#include <functional>

// A standard injection-moulding machine as the monitor sees it through the IO
// board: it injects with the mould closed, opens (input 1 "mould opening
// finished" rises), ejects (input 3 "ejector back" rises), waits for the clamp
// interlock to be released and closes (both inputs drop), cycle after cycle.
// It obeys the interlocks: it does not eject while output 2 forbids it and does
// not close while output 1 forbids it, and it counts the time it waited on each.
//
// Driven by whoever owns it with explicit times (ms on any monotonic scale), so
// a test can run cycles in microseconds and the boardsim tool runs it on real time.
class MachineModel {
public:
    struct Options {
        int64_t inject_ms = 2000; // mould closed: injection, holding, cooling
        int64_t firstInject_ms = -1; // the first cycle's, e.g. while the monitor starts (-1: inject_ms)
        int64_t open_ms = 500; // mould opening stroke
        int64_t dwell_ms = 300; // open and still, before the ejector may move
        int64_t eject_ms = 600; // ejector forward and back
        int64_t close_ms = 500; // mould closing stroke
        int cycles = 0; // stop after this many (0: never)
        // Initial states of outputs 1..10 as relay bits (parameters 108..117): a
        // set bit means "close", so logical on is relay bit 0. Factory default: all close.
        uint32_t polarity = 0x3FF;
        // Every Nth cycle the ejector leaves a part in the mould (0: never); it
        // stays until the alarm output has been on for partRemoval_ms, the time
        // an operator takes to walk up and take it out.
        int partLeftEvery = 0;
        int64_t partRemoval_ms = 5000;
    };

    enum class Phase { Injecting, Opening, Dwell, EjectWait, Ejecting, ClampWait, Closing, Done };

    // Input index (0 = input 1), level and the time the machine got there.
    using SetInput = std::function<void(int input, bool level, int64_t at_ms)>;
    // A part was left in the mould (true) or taken out (false), at that time.
    using PartChange = std::function<void(bool left, int64_t at_ms)>;

    explicit MachineModel(const Options& options);

    void start(int64_t now_ms);
    // Moves the machine on to now with the board's relays as they are now.
    void advance(
        int64_t now_ms, uint32_t relays, const SetInput& setInput, const PartChange& partChange = {});

    bool clampForbidden(uint32_t relays) const { return logicalOn(relays, 0); }
    bool ejectorForbidden(uint32_t relays) const { return logicalOn(relays, 1); }
    bool alarmOn(uint32_t relays) const { return logicalOn(relays, 2); }
    bool partLeft() const { return partLeft_; }

    Phase phase() const { return phase_; }
    bool done() const { return phase_ == Phase::Done; }
    int cycles() const { return cycles_; }
    // Time spent waiting on each interlock, including a wait still going on.
    int64_t clampWait_ms(int64_t now_ms) const;
    int64_t ejectorWait_ms(int64_t now_ms) const;

private:
    bool logicalOn(uint32_t relays, int output) const;
    int64_t duration(Phase phase) const; // -1: the phase waits on an interlock
    void enter(Phase phase, int64_t at_ms, const SetInput& setInput);

    Options options_;
    Phase phase_ = Phase::Injecting;
    int64_t phaseStart_ms_ = 0;
    int cycles_ = 0;
    int64_t clampWait_ms_ = 0;
    int64_t ejectorWait_ms_ = 0;
    bool partLeft_ = false;
    int64_t alarmSince_ms_ = -1; // the alarm output is on since then, while a part is left
};
