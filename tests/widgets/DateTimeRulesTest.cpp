/*
 * Pins down the rules behind date and time entry: completing a half-filled range, keeping the day
 * when the month changes, reading a time from text and rolling a value by drag or wheel. The date
 * functions are called with plain values and a fixed present. RollingValue keeps state between
 * calls, so a drag is a press, then moves, then a release that reports how the drawing settles.
 */
#include "widgets/DateTimeRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A fixed present keeps the expected ranges independent of the clock.
const QDateTime kNow(QDate(2026, 3, 10), QTime(14, 30, 0));

TEST(DateRange, NothingChosenGivesTheLastDay)
{
    const dayTime range = resolveRange(QDate(), QTime(), QDate(), QTime(), kNow);
    EXPECT_EQ(range.from, kNow.addDays(-1));
    EXPECT_EQ(range.to, kNow);
}

TEST(DateRange, DateWithoutTimeStartsAtMidnight)
{
    const dayTime range = resolveRange(QDate(2026, 3, 1), QTime(), QDate(2026, 3, 2), QTime(8, 15, 0), kNow);
    EXPECT_EQ(range.from, QDateTime(QDate(2026, 3, 1), QTime(0, 0, 0)));
    EXPECT_EQ(range.to, QDateTime(QDate(2026, 3, 2), QTime(8, 15, 0)));
}

TEST(DateRange, TimeWithoutDateLeavesTheEndUnsetSoNowIsUsed)
{
    // Both times are dropped because they have no date; the result equals that of an entirely
    // empty choice.
    const dayTime range = resolveRange(QDate(), QTime(9, 0, 0), QDate(), QTime(10, 0, 0), kNow);
    EXPECT_EQ(range.from, kNow.addDays(-1));
    EXPECT_EQ(range.to, kNow);
}

struct MonthCase {
    const char* name;
    QDate remembered;
    int year, month;
    QDate shown;
};

class CalendarPage : public testing::TestWithParam<MonthCase> { };

// The remembered day is kept if the target month has it, else its last day is used: the 31st
// becomes 28 February in 2026 and 29 February in the leap year 2028.
TEST_P(CalendarPage, KeepsTheDayCutToTheMonth)
{
    const MonthCase c = GetParam();
    EXPECT_EQ(sameDayInMonth(c.remembered, c.year, c.month), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, CalendarPage,
    testing::Values(MonthCase{"SameDay", QDate(2026, 1, 15), 2026, 2, QDate(2026, 2, 15)},
        MonthCase{"ThirtyFirstIntoFebruary", QDate(2026, 1, 31), 2026, 2, QDate(2026, 2, 28)},
        MonthCase{"ThirtyFirstIntoLeapFebruary", QDate(2028, 1, 31), 2028, 2, QDate(2028, 2, 29)},
        MonthCase{"ThirtyFirstIntoApril", QDate(2026, 3, 31), 2026, 4, QDate(2026, 4, 30)},
        MonthCase{"BackOverTheYear", QDate(2026, 1, 31), 2025, 12, QDate(2025, 12, 31)}),
    [](const testing::TestParamInfo<MonthCase>& info) { return std::string(info.param.name); });

// Midnight doubles as the answer for empty, out of range and unreadable text, so a caller cannot
// tell these from a real 00:00:00.
TEST(TimeText, ReadsHoursMinutesSecondsElseMidnight)
{
    EXPECT_EQ(timeFromText(QStringLiteral("07:05:09")), QTime(7, 5, 9));
    EXPECT_EQ(timeFromText(QString()), QTime(0, 0, 0));
    EXPECT_EQ(timeFromText(QStringLiteral("25:00:00")), QTime(0, 0, 0));
    EXPECT_EQ(timeFromText(QStringLiteral("noon")), QTime(0, 0, 0));
}

// A drum 200 pixels high: values are 50 pixels apart.
struct DragCase {
    const char* name;
    int minimum, maximum, start;
    // y grows downwards, so a larger moveY is a pull down, which leads to smaller values.
    int pressY, moveY;
    // True even in rows where the value ends where it began, so it does not mean that the value
    // changed.
    bool moved;
    int value;
};

class RollerDrag : public testing::TestWithParam<DragCase> { };

TEST_P(RollerDrag, ReleaseSettlesOnTheValue)
{
    const DragCase c = GetParam();
    RollingValue roller(c.minimum, c.maximum, c.start, 200);
    roller.press(c.pressY);
    // Feeds the drag pixel by pixel, as a finger would, so that long drags pass through the values
    // in between. The loop stops short of moveY, which the call after it delivers.
    for (int y = c.pressY; y != c.moveY; y += c.moveY > c.pressY ? 1 : -1)
        roller.move(y);
    roller.move(c.moveY);
    const RollingValue::Settle settle = roller.release();
    EXPECT_EQ(settle.moved, c.moved);
    EXPECT_EQ(roller.value(), c.value);
    EXPECT_GE(roller.value(), c.minimum);
    EXPECT_LE(roller.value(), c.maximum);
}

// An eighth of the height is 25 pixels: a 20 pixel pull snaps back, 30 goes on to the neighbour. A
// pull of 180 makes three full steps of 50, and the 30 left over pass the eighth, so 30 becomes
// 26.
INSTANTIATE_TEST_SUITE_P(Table, RollerDrag,
    testing::Values(DragCase{"ShortDragSnapsBack", 0, 23, 10, 100, 120, true, 10},
        DragCase{"DownPastAnEighthGivesThePrevious", 0, 23, 10, 100, 130, true, 9},
        DragCase{"UpPastAnEighthGivesTheNext", 0, 23, 10, 100, 70, true, 11},
        DragCase{"LongDragScrollsSeveralValues", 0, 59, 30, 0, 180, true, 26},
        DragCase{"ZeroHoursDoesNotMoveDown", 0, 23, 0, 100, 190, true, 0},
        DragCase{"TwentyThreeDoesNotMoveUp", 0, 23, 23, 150, 10, true, 23},
        DragCase{"LongDragStopsAtTheLimit", 0, 23, 2, 0, 190, true, 0}),
    [](const testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST(RollerDrag, SettleStartsWhereTheFingerLeftTheDrawing)
{
    RollingValue roller(0, 59, 30, 200);
    roller.press(100);
    roller.move(140); // pulled 40 px down: the previous value is nearly in the middle
    const RollingValue::Settle settle = roller.release();
    EXPECT_EQ(settle.value, 29);
    // Value 29 rests 50 pixels above the middle and was pulled down 40, so it settles from -10.
    EXPECT_EQ(settle.deviationFrom, 40 - 50);
}

TEST(RollerWheel, UpGivesThePreviousValueWithinTheLimits)
{
    RollingValue roller(0, 23, 1, 200);
    EXPECT_TRUE(roller.wheel(true).moved);
    EXPECT_EQ(roller.value(), 0);
    // At the limit the wheel reports no movement, unlike a drag there.
    EXPECT_FALSE(roller.wheel(true).moved) << "0 hours has no previous value";
    EXPECT_EQ(roller.value(), 0);
    EXPECT_TRUE(roller.wheel(false).moved);
    EXPECT_EQ(roller.value(), 1);
}

} // namespace
