#pragma once

// Stands in for the detection pool in random runs that must replay exactly:
// no worker threads. A work handed out with start() runs when whoever holds
// its future waits for it (the controller settling) or when the test calls
// deliverOne(), which runs one waiting work of its choice and then brings its
// verdict back, as a worker's queued signal would. runAll() runs at once.

#include "monitor/DetectionPool.h"

#include <future>
#include <vector>

class SteppedPool : public DetectionPool {
public:
    SteppedPool()
        : DetectionPool(1)
    { }

    std::shared_future<void> start(
        std::function<void()> work, QObject* /*receiver*/, std::function<void()> done) override
    {
        std::shared_future<void> future = std::async(std::launch::deferred, std::move(work)).share();
        waiting_.push_back({future, std::move(done)});
        return future;
    }
    void runAll(const std::vector<std::function<void()>>& works) override
    {
        for (const std::function<void()>& work : works)
            work();
    }

    int waiting() const { return static_cast<int>(waiting_.size()); }
    // Runs waiting work `index` (if nobody has yet) and hands its verdict back.
    void deliverOne(int index)
    {
        if (index < 0 || index >= waiting())
            return;
        Waiting item = std::move(waiting_[static_cast<size_t>(index)]);
        waiting_.erase(waiting_.begin() + index);
        item.future.wait();
        if (item.done)
            item.done();
    }
    // The controller that was to take them is gone (a restart): their signals go with it.
    void forget() { waiting_.clear(); }
    // Works whose futures the controller already waited for still owe their signal.
    void deliverAll()
    {
        while (!waiting_.empty())
            deliverOne(0);
    }

private:
    struct Waiting {
        std::shared_future<void> future;
        std::function<void()> done;
    };
    std::vector<Waiting> waiting_;
};
