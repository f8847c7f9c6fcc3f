/*
 * Simulated time is kept as one millisecond counter, and wall time is computed as an offset from
 * it. Timers enter themselves in the clock's list when built and leave it when destroyed, while
 * the caller of createTimer() owns them. advance() asks nextDue() again after each callback, so
 * timers that a callback starts, stops or destroys count at once.
 */
#include "tests/support/ManualClock.h"

#include <algorithm>

class ManualClock::Timer : public ClockTimer {
public:
    explicit Timer(ManualClock* clock) : clock_(clock) { clock_->timers_.push_back(this); }
    ~Timer() override
    {
        if (clock_)
            clock_->timers_.erase(std::remove(clock_->timers_.begin(), clock_->timers_.end(), this),
                                  clock_->timers_.end());
    }
    void setCallback(std::function<void()> onTimeout) override { callback_ = std::move(onTimeout); }
    void start(int interval_ms) override
    {
        interval_ms_ = std::max(0, interval_ms);
        active_ = true;
        deadline_ = clock_->monotonic_ms_ + interval_ms_;
        sequence_ = ++clock_sequence;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    void setSingleShot(bool singleShot) override { singleShot_ = singleShot; }
    int remainingTime_ms() const override
    {
        return active_ ? static_cast<int>(std::max<qint64>(0, deadline_ - clock_->monotonic_ms_)) : -1;
    }

    void fire()
    {
        // State changes come before the callback, so a start() or stop() made inside it has the
        // last word. The step of at least 1 ms lets advance() end: a repeating 0 ms timer due at
        // 100 fires at 100, 101, 102 and 103 during advance(3), not endlessly at 100.
        if (singleShot_)
            active_ = false;
        else
            deadline_ += std::max(1, interval_ms_);
        if (callback_)
            callback_();
    }

    ManualClock* clock_;
    std::function<void()> callback_;
    int interval_ms_ = 0;
    qint64 deadline_ = 0;
    quint64 sequence_ = 0;
    bool active_ = false;
    bool singleShot_ = false;
    static inline quint64 clock_sequence = 0;
};

ManualClock::ManualClock(const QDateTime& start) : wallAtZero_(start) {}

ManualClock::~ManualClock()
{
    // A timer may outlive the clock; the null pointer keeps its destructor off the vanished list.
    for (Timer* timer : timers_)
        timer->clock_ = nullptr;
}

QDateTime ManualClock::now() const
{
    return wallAtZero_.addMSecs(monotonic_ms_);
}

std::unique_ptr<ClockTimer> ManualClock::createTimer()
{
    return std::make_unique<Timer>(this);
}

ManualClock::Timer* ManualClock::nextDue(qint64 until) const
{
    Timer* best = nullptr;
    for (Timer* timer : timers_) {
        if (!timer->active_ || timer->deadline_ > until)
            continue;
        // Equal deadlines go to the timer whose start() came first.
        if (!best || timer->deadline_ < best->deadline_
            || (timer->deadline_ == best->deadline_ && timer->sequence_ < best->sequence_))
            best = timer;
    }
    return best;
}

void ManualClock::advance(qint64 ms)
{
    const qint64 until = monotonic_ms_ + ms;
    while (Timer* timer = nextDue(until)) {
        monotonic_ms_ = std::max(monotonic_ms_, timer->deadline_);
        timer->fire();
    }
    monotonic_ms_ = until;
}

void ManualClock::setNow(const QDateTime& wallClock)
{
    // With the counter at 5000, setting 12:00:00 stores 11:59:55, so now() gives 12:00:00 and no
    // deadline moves.
    wallAtZero_ = wallClock.addMSecs(-monotonic_ms_);
}
