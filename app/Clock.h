#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>

// One timer of the clock: single-shot or periodic, firing its callback on the
// thread that owns the clock (the GUI thread).
class ClockTimer {
public:
    virtual ~ClockTimer() = default;
    virtual void setCallback(std::function<void()> onTimeout) = 0;
    virtual void start(int interval_ms) = 0; // restarts when active
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;
    virtual int remainingTime_ms() const = 0; // -1 when inactive
};

// Every "now" and every timer of the monitoring logic comes from here, so tests
// can run whole moulding cycles and midnight rotations in simulated time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds on a monotonic scale (never jumps with the wall clock).
    virtual qint64 monotonic_ms() const = 0;
    virtual std::unique_ptr<ClockTimer> createTimer() = 0;
};

// Production clock: the system clock and QTimer.
class SystemClock : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonic_ms() const override;
    std::unique_ptr<ClockTimer> createTimer() override;
};
