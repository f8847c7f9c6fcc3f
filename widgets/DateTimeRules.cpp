/*
 * Holds the date arithmetic and drum logic behind the pickers, free of widgets. A drum goes
 * through press, move and release, or a single wheel step; its deviation is the pixel distance
 * between the current value and the middle. The last two return a Settle that tells the widget
 * where to start its slide.
 */
#include "widgets/DateTimeRules.h"

#include <QtGlobal>

#include <algorithm>

// A date without a time means midnight. Missing ends count from now, not from each other, so an
// end date last week without a start gives a reversed range; the caller has to check the order.
dayTime resolveRange(const QDate& fromDate, const QTime& fromTime, const QDate& toDate, const QTime& toTime,
    const QDateTime& now)
{
    const QTime midnight(0, 0, 0);
    dayTime range;
    if (fromDate.isValid())
        range.from = QDateTime(fromDate, fromTime.isValid() ? fromTime : midnight);
    if (toDate.isValid())
        range.to = QDateTime(toDate, toTime.isValid() ? toTime : midnight);
    if (!range.to.isValid())
        range.to = now;
    if (!range.from.isValid())
        range.from = now.addDays(-1);
    return range;
}

dayTime lastDay(const QDateTime& now)
{
    return dayTime{now.addDays(-1), now};
}

QDate sameDayInMonth(const QDate& remembered, int year, int month)
{
    const QDate first(year, month, 1);
    if (!first.isValid())
        return QDate();
    const int day = remembered.isValid() ? remembered.day() : 1;
    return QDate(year, month, std::min(day, first.daysInMonth()));
}

QTime timeFromText(const QString& text)
{
    const QTime time = QTime::fromString(text.trimmed(), QStringLiteral("hh:mm:ss"));
    return time.isValid() ? time : QTime(0, 0, 0);
}

RollingValue::RollingValue(int minimum, int maximum, int value, int height)
    : minimum_(minimum)
    , maximum_(maximum)
    , value_(qBound(minimum, value, maximum))
    , height_(height)
{ }

void RollingValue::setValue(int value)
{
    value_ = qBound(minimum_, value, maximum_);
    deviation_ = 0;
}

void RollingValue::press(int y)
{
    dragging_ = true;
    pressY_ = y;
}

bool RollingValue::move(int y)
{
    if (!dragging_)
        return false;
    int pulled = y - pressY_;
    if ((value_ == minimum_ && pulled > 0) || (value_ == maximum_ && pulled < 0))
        return false;
    // At least 1, since a step of 0 would run the value straight to its limit.
    const int quarter = std::max(1, step());
    // Moving pressY_ along leaves only the remaining pull: with a step of 50, 120 pixels down from
    // 10 gives 8 and a deviation of 20.
    while (pulled >= quarter && value_ > minimum_) {
        --value_;
        pressY_ += quarter;
        pulled -= quarter;
    }
    while (pulled <= -quarter && value_ < maximum_) {
        ++value_;
        pressY_ -= quarter;
        pulled += quarter;
    }
    const int limit = (height_ - 1) / 4;
    deviation_ = qBound(-limit, pulled, limit);
    return true;
}

RollingValue::Settle RollingValue::settleAt(int target, int pulled)
{
    Settle settle;
    if (target < minimum_ || target > maximum_) {
        deviation_ = 0;
        settle.value = value_;
        return settle;
    }
    // The drawing stays where the finger left it: relative to the new value the
    // pull is one step less.
    settle.moved = true;
    // Computed before value_ changes. With a step of 50, a pull of 30 from 10 to 9 starts at 30 -
    // 50 = -20.
    settle.deviationFrom = pulled + (target - value_) * step();
    value_ = target;
    settle.value = value_;
    deviation_ = settle.deviationFrom;
    return settle;
}

RollingValue::Settle RollingValue::release()
{
    dragging_ = false;
    int target = value_;
    // Past an eighth of the height the neighbour wins: at 200 pixels, 26 moves on and 25 falls
    // back.
    if (deviation_ > height_ / 8)
        target = value_ - 1;
    else if (deviation_ < -height_ / 8)
        target = value_ + 1;
    return settleAt(target, deviation_);
}

RollingValue::Settle RollingValue::wheel(bool up)
{
    const int pulled = up ? step() : -step();
    return settleAt(up ? value_ - 1 : value_ + 1, pulled);
}
