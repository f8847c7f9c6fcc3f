#include "monitor/DetectionPool.h"

#include <QThread>

#include <memory>

DetectionPool::DetectionPool(int threads)
{
    pool_.setMaxThreadCount(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()));
    // Workers stay for the next cycle instead of being made again for every detection.
    pool_.setExpiryTimeout(-1);
}

DetectionPool::~DetectionPool()
{
    pool_.waitForDone();
}

std::shared_future<void> DetectionPool::start(
    std::function<void()> work, QObject* receiver, std::function<void()> done)
{
    auto ended = std::make_shared<std::promise<void>>();
    std::shared_future<void> future = ended->get_future().share();
    pool_.start([work = std::move(work), done = std::move(done), ended, receiver]() mutable {
        work();
        ended->set_value();
        // A receiver deleted before the event is delivered takes the event with it.
        if (receiver && done)
            QMetaObject::invokeMethod(receiver, std::move(done), Qt::QueuedConnection);
    });
    return future;
}

void DetectionPool::runAll(const std::vector<std::function<void()>>& works)
{
    std::vector<std::shared_future<void>> running;
    for (const std::function<void()>& work : works)
        running.push_back(start(work, nullptr, {}));
    for (const std::shared_future<void>& task : running)
        task.wait();
}
