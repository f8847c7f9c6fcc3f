#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

// Slow maintenance work (a program package's checks and copy, parsing a long
// version listing) runs on a worker of the global thread pool, because the GUI
// thread that asked for it also runs the cycle controller and its interlocks.
// run() returns the work's result once the worker's queued report has reached
// the GUI thread; until then the GUI thread goes on serving its events (the
// controller's timers, the IO thread's edges, the screen). A caller shows a
// modal box meanwhile, so the operator's touches cannot start anything else.
//
// Called on the GUI thread. The work runs on the worker: it gets copies of what
// it needs, touches no widget and no database connection of another thread.
namespace offthread {

template <typename Result> Result run(std::function<Result()> work)
{
    struct Shared {
        Result result{};
        std::atomic<bool> done{false};
    };
    auto shared = std::make_shared<Shared>();
    QThreadPool::globalInstance()->start([shared, work = std::move(work)] {
        shared->result = work();
        shared->done = true;
        // Wakes the waiting thread; the result is read there once `done` is seen.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    // Not a QEventLoop: QCoreApplication::exit() would end that one early, and
    // the result must be waited for whatever happens meanwhile.
    while (!shared->done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return std::move(shared->result);
}

} // namespace offthread
