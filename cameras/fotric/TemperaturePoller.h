#pragma once

#include "cameras/TemperatureReading.h"
#include "cameras/fotric/FotricLink.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

// Keeps the readings of a REST thermal camera's measurement objects fresh on a thread
// of its own, so a detection takes the newest reading without waiting for the
// network: a camera that stops answering costs the moulding cycle nothing, its
// readings just turn into "no reading".
//
// A reading counts only for an object confirmed on the camera (its PUT was taken)
// and only when it was taken after that confirmation; forgetAll() (the camera
// restarted, came back or got new regions) takes every confirmation and reading
// back until the objects are confirmed again. A round's good answers are kept only
// when the driver's check after the round says the camera has not restarted since
// they were asked: a camera that came up with objects of its own under our labels
// is never read as ours. The newest answer decides: a failed, malformed or
// implausible answer leaves no reading until a good one comes.
//
// Threads: reading() on the GUI thread, never waiting for the network; confirm()
// and forgetAll() on any thread; the poll loop, and the round work and check the
// driver gives it, on the poller's own thread. `lock_` guards the objects and
// their readings.
class TemperaturePoller {
public:
    using Clock = std::chrono::steady_clock;
    using Key = std::pair<int, int>; // (detection, region)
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

    explicit TemperaturePoller(QByteArray host, TemperatureRange range = TemperatureRange());
    ~TemperaturePoller();
    TemperaturePoller(const TemperaturePoller&) = delete;
    TemperaturePoller& operator=(const TemperaturePoller&) = delete;

    // Runs on the poller's thread at the start of every round, before the readings
    // (the driver's own camera work). Set before start().
    void setRoundWork(std::function<void()> work) { roundWork_ = std::move(work); }
    // Runs on the poller's thread after the readings of a round (and at least every
    // kIdleCheck_ms without any): true when the camera is still the one the
    // objects were confirmed on. Set before start().
    void setRoundCheck(std::function<bool()> check) { roundCheck_ = std::move(check); }
    static constexpr int kIdleCheck_ms = 1000;
    void start();
    void stop();
    // The next round starts now instead of after the interval.
    void wake();
    // True once stop() was called: round work ends early.
    bool stopping() const;

    // The object of (detect, region) is on the camera and read through `source`.
    void confirm(const Key& key, const Source& source);
    // No object counts any more until it is confirmed again.
    void forgetAll();
    bool confirmed(const Key& key) const;

    // The reading of (detect, region) when its object is confirmed and the newest
    // answer, taken after the confirmation and at most kStale_ms old, was a plausible
    // temperature.
    bool reading(const Key& key, double& value) const;

    // One request: true with a plausible temperature in `value`; otherwise false
    // and `why` says what was wrong with the answer.
    static bool readOnce(const FotricLink& link, const Source& source, int timeout_ms,
        const TemperatureRange& range, double& value, QByteArray& why);

private:
    struct Object {
        Source source;
        uint64_t confirmation = 0; // which confirm() put it on the camera
        uint64_t readFor = 0; // the confirmation the newest answer was asked under
        bool valid = false;
        double value = 0;
        Clock::time_point at;
        bool reportedFailing = false;
    };

    void run();
    // Takes one answer for `key` if its object is still the one it was asked for.
    void store(const Key& key, uint64_t askedFor, bool ok, double value, const QByteArray& why);

    FotricLink link_;
    TemperatureRange range_;
    std::function<void()> roundWork_;
    std::function<bool()> roundCheck_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::map<Key, Object> objects_;
    uint64_t confirmations_ = 0;
    bool stop_ = false;
    bool woken_ = false;
    std::thread thread_;
};
