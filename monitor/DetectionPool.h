#pragma once

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <future>
#include <vector>

// A few worker threads, one per core, for the frame-bound work of the cameras:
// one camera's judging (alignment, location, regions) or teaching per task, so
// the cameras of a detection are judged side by side and alignment never runs
// on the GUI thread. The controller combines the verdicts on the GUI thread.
//
// A task touches only its own camera's detection state; whoever hands it over
// keeps every other user away from that camera until it has ended (see
// CycleController and LiveCameraStation).
class DetectionPool {
public:
    // threads 0: one per core.
    explicit DetectionPool(int threads = 0);
    // Waits for the tasks still running.
    virtual ~DetectionPool();
    DetectionPool(const DetectionPool&) = delete;
    DetectionPool& operator=(const DetectionPool&) = delete;

    int threadCount() const { return pool_.maxThreadCount(); }

    // Runs work on a worker; then done runs in the receiver's thread, queued
    // (not at all when the receiver is gone by then; it must outlive the work).
    // The future is ready as soon as work has ended, so a caller may wait for
    // it without the event loop.
    // (Virtual so that a test can hand the verdicts back in an order it chooses.)
    virtual std::shared_future<void> start(
        std::function<void()> work, QObject* receiver, std::function<void()> done);
    // Runs every work side by side on the workers (none on the calling thread,
    // which may be the GUI thread) and returns when all have ended.
    virtual void runAll(const std::vector<std::function<void()>>& works);

private:
    QThreadPool pool_;
};
