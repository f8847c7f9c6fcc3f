#pragma once

#include "io/BoardCodec.h"
#include "tools/boardsim/MachineModel.h"

#include <QByteArray>
#include <QJsonObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

// Stands in for the IO board and the moulding machine wired to it.
//
// The board answers as the real one does: command 1 sets the relays, command 2
// returns the inputs and the relays, commands 3 and 4 return a value; host
// frames are found with the same scanner the monitor uses. Behind it a
// MachineModel plays moulding cycles that obey the interlocks, and a script can
// set inputs at given times. Faults: noise bytes and frames with a bad checksum
// or a bad end byte in front of replies, dropped replies, a board reset that
// drops the relays, a stall in which the board neither reads nor answers.
//
// How to drive it: call start(t0), then receive(hostBytes, now) for what the
// host sent (send back what it returns) and advance(now) as time passes; all
// times are ms on the caller's monotonic scale, nothing here reads a clock.
// Tests do this in-process; PtyBoardServer does it on a pseudo-terminal in real
// time. Every input or relay change (and every injected fault) is reported to
// the event sink as one JSON object with t_ms counted from start(). Not thread-safe:
// one owner, or a lock around every call.
class BoardSimulator {
public:
    struct ScriptStep {
        int64_t at_ms = 0; // from start()
        int input = 0; // 0 = input 1
        bool level = false;
    };
    struct Stall {
        int64_t at_ms = 0;
        int64_t duration_ms = 0;
    };
    struct Faults {
        int noiseEvery = 0; // noise bytes before every Nth reply
        int badChecksumEvery = 0; // a frame with a wrong checksum before every Nth reply
        int badEndEvery = 0; // a frame ending in F4 instead of F5 before every Nth reply
        int dropEvery = 0; // every Nth request goes unanswered
        uint32_t seed = 1; // noise content
    };
    struct Options {
        MachineModel::Options machine;
        bool machineEnabled = true;
        uint32_t initialInputs = 0;
        uint32_t value3 = 0x00010000; // answers to commands 3 and 4
        uint32_t value4 = 0;
        std::vector<ScriptStep> script;
        std::vector<int64_t> resetsAt_ms;
        std::vector<Stall> stalls;
        Faults faults;
    };
    struct Stats {
        uint64_t polls = 0; // command 2
        uint64_t dataRequests = 0; // commands 3 and 4
        uint64_t relayFrames = 0; // command 1
        uint64_t otherFrames = 0;
        uint64_t repliesDropped = 0;
        uint64_t resets = 0;
    };
    using EventSink = std::function<void(const QJsonObject&)>;

    explicit BoardSimulator(const Options& options, EventSink sink = {});

    void start(int64_t now_ms);
    // Bytes from the host; returns the bytes the board sends back.
    QByteArray receive(const QByteArray& hostBytes, int64_t now_ms);
    // Runs scripts, scheduled faults and the machine up to now.
    void advance(int64_t now_ms);

    // Stalled boards read nothing: the server leaves bytes in the line.
    bool stalled(int64_t now_ms) const { return now_ms < stalledUntil_ms_; }
    void stallFor(int64_t now_ms, int64_t duration_ms);
    // Power glitch: every relay drops (relay word 0) and half-received bytes are lost.
    void resetBoard(int64_t now_ms);

    void setInput(int input, bool level, int64_t now_ms);
    void setFaults(const Faults& faults);

    uint32_t inputs() const { return inputs_; }
    uint32_t relays() const { return relays_; }
    const Stats& stats() const { return stats_; }
    const MachineModel& machine() const { return machine_; }
    bool finished() const { return options_.machineEnabled && machine_.done(); }

    // Cycles run, time waited on each interlock and the link counters.
    QJsonObject summary(int64_t now_ms) const;

private:
    void handle(const BoardCodec::HostFrame& frame, QByteArray& replies);
    void reply(const QByteArray& frame, QByteArray& replies);
    void setRelays(uint32_t relays);
    void setInputWord(uint32_t inputs, int64_t at_ms);
    void report(const char* type, QJsonObject event, int64_t at_ms) const;
    bool every(int n) const { return n > 0 && replyCount_ % static_cast<uint64_t>(n) == 0; }

    Options options_;
    EventSink sink_;
    MachineModel machine_;
    std::mt19937 noise_;
    BoardCodec::ReceiveBuffer buffer_;
    QByteArray heldDuringStall_; // what a stalled board has not read yet

    int64_t start_ms_ = 0;
    int64_t now_ms_ = 0;
    int64_t stalledUntil_ms_ = 0;
    size_t nextScriptStep_ = 0;
    size_t nextReset_ = 0;
    size_t nextStall_ = 0;
    uint32_t inputs_ = 0;
    uint32_t relays_ = 0; // power-on state: every contact open
    uint64_t replyCount_ = 0;
    Stats stats_;
};
