#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// The rules of the date-time pickers, without widgets. GUI thread only.

// A chosen time range.
struct dayTime {
    QDateTime from;
    QDateTime to;
};

// The range a picker confirms: each end is its date with its time (a missing
// time counts as 00:00:00, a missing date leaves the end unset); an unset end
// becomes now, an unset start now minus one day.
dayTime resolveRange(const QDate& fromDate, const QTime& fromTime, const QDate& toDate, const QTime& toTime,
    const QDateTime& now);
// The last 24 hours up to now: what a refused range falls back to.
dayTime lastDay(const QDateTime& now);

// The calendar's day when the shown month changes: the remembered day of month,
// cut to the last day of the new month.
QDate sameDayInMonth(const QDate& remembered, int year, int month);

// A time typed as "hh:mm:ss"; an empty or unreadable text gives 00:00:00.
QTime timeFromText(const QString& text);

// The value of a rolling selector (hours, minutes or seconds) dragged with a
// finger. Values are drawn a quarter of the height apart; the deviation is how
// far the drawing is pulled from the value's rest position (down is positive,
// bringing the smaller neighbour towards the middle).
class RollingValue {
public:
    RollingValue(int minimum, int maximum, int value, int height);

    int value() const { return value_; }
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int deviation() const { return deviation_; }
    bool dragging() const { return dragging_; }
    int step() const { return height_ / 4; }

    void setHeight(int height) { height_ = height; }
    void setValue(int value);
    void setDeviation(int deviation) { deviation_ = deviation; }

    void press(int y);
    // A long drag moves the value one step per quarter height and the reference
    // point with it; nothing moves past the limits. False when ignored.
    bool move(int y);

    struct Settle {
        bool moved = false; // false: a value outside the limits was put back
        int value = 0;
        int deviationFrom = 0; // where the settle animation starts, relative to value
    };
    // The finger lifted: more than an eighth of the height down gives the previous
    // value, up the next, anything less snaps back.
    Settle release();
    // The wheel acts as a drag of a quarter height: up gives the previous value.
    Settle wheel(bool up);

private:
    Settle settleAt(int target, int pulled);

    int minimum_;
    int maximum_;
    int value_;
    int height_;
    int deviation_ = 0;
    int pressY_ = 0;
    bool dragging_ = false;
};
