#pragma once

#include "tools/boardsim/BoardSimulator.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// Serves a BoardSimulator on a pseudo-terminal in real time: the monitor (or a
// test) opens the link "COM<n>" made in a directory of choice, exactly as it
// would open the board's serial port.
//
// Threads: run() or the background thread started by start() is the only
// reader and writer of the terminal. Every use of the simulator, from that loop
// or from a test through with(), holds one mutex.
class PtyBoardServer {
public:
    explicit PtyBoardServer(const BoardSimulator::Options& options, BoardSimulator::EventSink sink = {});
    ~PtyBoardServer(); // stops, closes the terminal and removes the link

    // Opens the terminal (raw mode) and links dir/COM<comNumber> to it. An
    // existing link of that name to an earlier simulator's terminal (/dev/pts/)
    // is replaced; a link to anything else (a real board's port) and any other
    // file are left alone, and the open fails.
    bool open(const QString& dir, int comNumber, QString* error);
    QString linkPath() const { return linkPath_; }
    QString terminalPath() const { return terminalPath_; }

    // The simulator on a thread of its own, until stop().
    void start();
    void stop();
    // The simulator in the calling thread, until stopRequested or the machine has run its cycles.
    void run(const std::atomic<bool>& stopRequested);

    // ms since the server was made: the simulator's time scale.
    int64_t now_ms() const;

    // Calls f(simulator, now_ms) under the simulator's lock.
    template <typename F> auto with(F&& f)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return f(simulator_, now_ms());
    }

private:
    // One round: wait up to wait_ms for host bytes, answer them, move the machine on.
    void serviceOnce(int wait_ms);
    void closeTerminal();

    BoardSimulator simulator_;
    std::mutex mutex_;
    const std::chrono::steady_clock::time_point epoch_;

    int master_ = -1;
    int slave_ = -1; // held open so the line survives the host closing and reopening it
    QString linkPath_;
    QString terminalPath_;

    std::thread thread_;
    std::atomic<bool> stopThread_{false};
};
