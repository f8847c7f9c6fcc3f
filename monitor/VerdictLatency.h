#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class ControlPort;

// What the monitor adds to a detection, measured on the machine's side: from
// the end of the detection's delay (the moment its cameras are asked to judge)
// to the output word that carries its verdict on the wire (the polling thread
// wrote it to the serial port). When that word does not go out, the figure
// says so and what it measures instead.
struct CycleLatency {
    enum class WordOut {
        kNone = 0, // nothing measured: no polling thread, a closed port, or no answer in time
        kWritten, // to the write of the verdict's word
        kUnchanged, // the board had that word already, nothing was written: to the moment
                    // the polling thread took it
        kHeld, // the polling thread drives closing forbidden instead (stalled GUI thread,
               // lost link, not yet allowed after a loss) or forced reflex outputs: to the
               // moment it took the word and held it
    };
    int detect = -1;
    WordOut out = WordOut::kNone;
    qint64 latency_ms = -1; // -1 unless measured
    bool measured() const { return out != WordOut::kNone; }
};

// Where the GUI thread's time goes between a detection's last verdict coming
// back and the end of what follows it (steady clock, milliseconds): the last
// camera's commit, the combination up to the verdict's word, the camera
// health check, the result pictures, the hourly counts and count.txt, the
// report forms, and (written when the word has gone out) the result rows.
struct GuiThreadCosts {
    int detect = -1;
    int cameras = 0;
    double commit_ms = 0; // the last verdict taken into its station and the outputs
    double word_ms = 0; // from the last verdict back to its word published
    double health_ms = 0;
    double pictures_ms = 0;
    double counters_ms = 0;
    double reports_ms = 0;
    double rows_ms = 0;
    double total_ms() const
    {
        return commit_ms + word_ms + health_ms + pictures_ms + counters_ms + reports_ms + rows_ms;
    }
};

// Measures CycleLatency for the cycle controller: started when a detection's
// cameras are asked to judge, it asks the port to report when the verdict's
// word goes out and runs what waits for that moment (the result rows, the
// observer) with the figure. An answer that does not come within
// kAnswerWait_ms, a port nobody polls, or a new judging first, runs it at once,
// not measured.
//
// Threads: GUI thread. The port's answer (ControlPort::sigWordOut, from the
// polling thread) reaches wordOut queued.
class VerdictLatency {
public:
    static constexpr int kAnswerWait_ms = 500;
    using Then = std::function<void(const CycleLatency&)>;

    VerdictLatency(ControlPort& port, Clock& clock);
    ~VerdictLatency();

    // The cameras of `detect` are asked to judge now (the first ask since the
    // last verdict counts). What still waits for an earlier word runs first.
    void judgingStarted(int detect);
    bool judging() const { return started_ms_ >= 0; }
    // The verdict has been combined and its word published, the first of its
    // publishes being `firstSeq` (ControlPort::publishedSeq): `then` runs when
    // the first word taken from then on is on the wire (or at once, not
    // measured, when nothing was judged or nobody polls).
    void verdictPublished(int detect, quint64 firstSeq, Then then);
    // Nothing was combined from this judging (the editor took over): no figure.
    void abandon() { started_ms_ = -1; }
    // The port has answered (ControlPort::sigWordOut).
    void wordOut();
    // What waits runs now, not measured (a new judging, the end).
    void flush();
    bool waiting() const { return static_cast<bool>(then_); }
    const CycleLatency& last() const { return last_; }

private:
    void complete(CycleLatency latency);

    ControlPort& port_;
    Clock& clock_;
    std::unique_ptr<ClockTimer> answerTimer_;
    qint64 started_ms_ = -1;
    quint64 seq_ = 0; // the verdict's publish
    qint64 pendingStarted_ms_ = 0; // when the judging of the waiting verdict began
    CycleLatency pending_;
    Then then_;
    CycleLatency last_;
};

// A stopwatch on the steady clock for GuiThreadCosts.
class CostWatch {
public:
    CostWatch()
        : start_(std::chrono::steady_clock::now())
    { }
    // Milliseconds since the start or the last lap.
    double lap_ms()
    {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - start_).count();
        start_ = now;
        return ms;
    }

private:
    std::chrono::steady_clock::time_point start_;
};
