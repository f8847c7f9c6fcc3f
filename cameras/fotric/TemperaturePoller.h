#pragma once

#include "cameras/fotric/FotricLink.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

// Keeps the readings of a REST thermal camera's measurement objects fresh on a thread
// of its own, so a detection takes the newest reading without waiting for the
// network: a camera that stops answering costs the moulding cycle nothing, its
// readings just turn stale and read as failed.
//
// Threads: want(), reading() and forget() on the GUI thread; the poll loop on the
// poller's own thread. `lock_` guards the wanted objects and the readings.
class TemperaturePoller {
public:
    using Clock = std::chrono::steady_clock;
    // A reading older than this is not used: the camera is taken as not answering.
    static constexpr int kStale_ms = 2000;
    static constexpr int kInterval_ms = 100;
    static constexpr int kRequestTimeout_ms = 500;

    // The object a reading comes from: its value path and the key holding "t".
    struct Source {
        QByteArray path; // ".../points/P0?value"
        QByteArray key; // empty: "t" at the top; else "avg", "max" or "min"
        bool operator==(const Source& other) const { return path == other.path && key == other.key; }
    };

    explicit TemperaturePoller(QByteArray host);
    ~TemperaturePoller();
    TemperaturePoller(const TemperaturePoller&) = delete;
    TemperaturePoller& operator=(const TemperaturePoller&) = delete;

    void start();
    void stop();

    // Keep reading `source` for (detect, region) from now on.
    void want(int detect, int region, const Source& source);
    // The newest reading of (detect, region) if it is fresh; false otherwise. A region
    // asked for the first time is read here once, within `firstRead_ms`.
    bool reading(int detect, int region, const Source& source, double& value, int firstRead_ms);

    // One request, for the poll loop and the first read.
    static bool readOnce(const FotricLink& link, const Source& source, int timeout_ms, double& value);

private:
    struct Reading {
        Source source;
        bool valid = false;
        double value = 0;
        Clock::time_point at;
        bool reportedFailing = false;
    };
    using Key = std::pair<int, int>;

    void run();

    FotricLink link_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::map<Key, Reading> readings_;
    bool stop_ = false;
    std::thread thread_;
};
