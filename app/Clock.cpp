/*
 * Backs the clock interface with Qt's real time sources; the timers it hands out wrap a QTimer, so
 * they fire only while the event loop of the thread that made them is running.
 */
#include "app/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

class QtClockTimer : public ClockTimer {
public:
    QtClockTimer()
    {
        // Debounce, delays and pulses are machine time: a coarse timer may
        // fire 5% of its interval late, 5 ms on a 100 ms debounce.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (callback_)
                callback_();
        });
    }
    void setCallback(std::function<void()> onTimeout) override { callback_ = std::move(onTimeout); }
    void start(int interval_ms) override { timer_.start(interval_ms); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }
    void setSingleShot(bool singleShot) override { timer_.setSingleShot(singleShot); }
    int remainingTime_ms() const override { return timer_.remainingTime(); }

private:
    QTimer timer_;
    std::function<void()> callback_;
};

} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::monotonic_ms() const
{
    // Started by the first call and shared by every SystemClock, so that call returns about 0;
    // only the difference between two readings means anything, not a reading alone.
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

std::unique_ptr<ClockTimer> SystemClock::createTimer()
{
    return std::make_unique<QtClockTimer>();
}
