#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

// What a test needs to see that slow work left the GUI thread.
//
// PoolGate stands in for a busy machine: it holds every thread of the global
// thread pool until opened, so work handed to the pool waits while the GUI
// thread goes on. A test opens it from a GUI-thread timer (openAfter): work
// that was done on the GUI thread would have finished before, and work waited
// for without serving the GUI thread's events would never finish at all.
class PoolGate {
public:
    PoolGate()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            pool->start([this] {
                std::unique_lock<std::mutex> lock(mutex_);
                ++held_;
                opened_.wait(lock, [this] { return open_; });
                --held_;
            });
        while (held_ < threads)
            QThread::msleep(1);
    }
    ~PoolGate()
    {
        open();
        while (held_ > 0)
            QThread::msleep(1);
    }
    PoolGate(const PoolGate&) = delete;
    PoolGate& operator=(const PoolGate&) = delete;

    void open()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // Opens from the GUI thread's event loop after `ms`.
    void openAfter(int ms)
    {
        QTimer::singleShot(ms, [this] { open(); });
    }
    bool isOpen()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return open_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::atomic<int> held_{0};
};

// Keeps the messages logged on any thread while it lives (and passes none on).
class LogCapture {
public:
    LogCapture()
    {
        QMutexLocker lock(&mutex());
        collected().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return collected();
    }
    bool contains(const QString& part) const
    {
        for (const QString& line : lines())
            if (line.contains(part))
                return true;
        return false;
    }

private:
    static QMutex& mutex()
    {
        static QMutex lock;
        return lock;
    }
    static QStringList& collected()
    {
        static QStringList all;
        return all;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker lock(&mutex());
        collected() << message;
    }

    QtMessageHandler previous_ = nullptr;
};
