#pragma once

#include "app/Clock.h"

#include <vector>

// Stands in for the system clock and QTimer in tests. Nothing moves until the
// test calls advance(ms): time then steps from timer deadline to deadline and
// fires each due timer's callback in deadline order, exactly as the event loop
// would. setNow() jumps the wall clock (midnight, clock set back) without
// touching the monotonic time.
class ManualClock : public Clock {
public:
    explicit ManualClock(const QDateTime& start = QDateTime(QDate(2026, 1, 5), QTime(12, 0)));
    ~ManualClock() override;

    QDateTime now() const override;
    qint64 monotonic_ms() const override { return monotonic_ms_; }
    std::unique_ptr<ClockTimer> createTimer() override;

    void advance(qint64 ms);
    void setNow(const QDateTime& wallClock);

private:
    class Timer;
    friend class Timer;
    Timer* nextDue(qint64 until) const;

    qint64 monotonic_ms_ = 0;
    QDateTime wallAtZero_;
    std::vector<Timer*> timers_;
};
