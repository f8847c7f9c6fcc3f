/*
 * Drives the date and time pickers as an operator would, by clicks, drags and typed text, and
 * compares what they emit or display with exact values. Pickers closes a leftover time roller
 * before the shared fixture cleans up, and confirm() presses a picker's confirm button while
 * answering the question box that may open. The weekday cases run once per display language and
 * put the language back afterwards. The last case shows the dialogs and measures their buttons.
 */
#include "TouchFixture.h"

#include "widgets/DateTimePickers.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ResultDialogParts.h"

#include <QAbstractItemView>

#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include <string>

namespace {

class Pickers : public TouchFixture {
protected:
    void TearDown() override
    {
        // Closed first because the base TearDown ends by running deferred deletions, so a
        // deleteLater posted by this call is still carried out within the same case.
        closeOpenTimeRoller();
        TouchFixture::TearDown();
    }
};

// The picker's answer when the operator presses confirm; the question box, if
// one opens, is answered with `again` (OK: choose again).
struct Confirmed {
    bool accepted = false;
    bool asked = false;
    dayTime range;
};

// The answer is queued before the click: a modal question runs its own event loop inside the
// click, and mouseClick returns only once the box is closed. The zero timer fires in that loop,
// finds the box as the active modal widget and ends it.
Confirmed confirm(DateTimeWidget& picker, bool again)
{
    Confirmed out;
    QSignalSpy sent(&picker, &DateTimeWidget::sendDateTime);
    QTimer::singleShot(0, [&out, again] {
        if (auto* box = qobject_cast<tipbox*>(QApplication::activeModalWidget())) {
            out.asked = true;
            box->done(again ? QDialog::Accepted : QDialog::Rejected);
        }
    });
    QTest::mouseClick(picker.confirmButton(), Qt::LeftButton);
    // Both conditions count: the result code alone does not tell that the dialog has left the
    // screen.
    out.accepted = picker.result() == QDialog::Accepted && !picker.isVisible();
    // Without a signal the range keeps its default, so callers assert `accepted` before they
    // compare it.
    if (!sent.isEmpty())
        out.range = sent.last().at(0).value<dayTime>();
    return out;
}

TEST_F(Pickers, EqualStartAndEndAreRefusedLikeAReversedRange)
{
    // 0 gives 08:00:00 to 08:00:00, -60 gives 08:00:00 to 07:59:00; both must raise the question.
    for (const int secondsToEnd : {0, -60}) {
        DateTimeWidget picker;
        const QDateTime start(QDate(2026, 3, 1), QTime(8, 0, 0));
        picker.preset(start, start.addSecs(secondsToEnd));
        showActive(&picker);

        const Confirmed again = confirm(picker, true);
        EXPECT_TRUE(again.asked) << secondsToEnd;
        EXPECT_FALSE(again.accepted) << "OK on the question leaves the picker open for a new choice";

        // The fallback range ends at the moment of the answer, which cannot be known exactly, so
        // two clock readings bracket it. Its start can be checked exactly, one calendar day before
        // that end.
        const QDateTime before = QDateTime::currentDateTime();
        const Confirmed fallBack = confirm(picker, false);
        EXPECT_TRUE(fallBack.asked);
        ASSERT_TRUE(fallBack.accepted);
        EXPECT_GE(fallBack.range.to, before);
        EXPECT_LE(fallBack.range.to, QDateTime::currentDateTime());
        EXPECT_EQ(fallBack.range.from, fallBack.range.to.addDays(-1))
            << "declining falls back to the last day";
    }
}

TEST_F(Pickers, ChosenDatesWithoutTimesStartAtMidnightAndClearKeepsThem)
{
    DateTimeWidget picker;
    showActive(&picker);
    picker.addFromDate(QDate(2026, 2, 1));
    picker.addToDate(QDate(2026, 2, 3));
    // Field 3 takes the end time; the start time is left unset, which is why the range must begin
    // at 00:00:00.
    picker.field(3)->addTime(QTime(17, 30, 0));
    // Clearing empties the four texts only: the confirm below must still deliver both dates and
    // the 17:30:00.
    QTest::mouseClick(picker.clearButton(), Qt::LeftButton);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(picker.field(i)->text().isEmpty());
    const Confirmed done = confirm(picker, false);
    EXPECT_FALSE(done.asked);
    ASSERT_TRUE(done.accepted);
    EXPECT_EQ(done.range.from, QDateTime(QDate(2026, 2, 1), QTime(0, 0, 0)));
    EXPECT_EQ(done.range.to, QDateTime(QDate(2026, 2, 3), QTime(17, 30, 0)));
}

TEST_F(Pickers, CalendarTurningThePageKeepsTheDayCutToTheMonth)
{
    CalendarWidget calendar;
    calendar.presetDate(QDate(2026, 1, 31));
    showActive(&calendar);
    // February 2026 has 28 days, so the 31st becomes the 28th. Paging back then starts from the
    // 28th, not from the 31st first preset.
    QTest::mouseClick(calendar.nextButton(), Qt::LeftButton);
    EXPECT_EQ(calendar.rememberedDate(), QDate(2026, 2, 28));
    EXPECT_EQ(calendar.selectedDate(), QDate(2026, 2, 28));
    EXPECT_EQ(calendar.dateLabel()->text(), QStringLiteral("2026年02月28日"));
    QTest::mouseClick(calendar.previousButton(), Qt::LeftButton);
    EXPECT_EQ(calendar.rememberedDate(), QDate(2026, 1, 28)) << "the day was cut, it stays cut";
}

TEST_F(Pickers, TouchingATimeFieldOpensOneRollerWhoseConfirmFillsTheField)
{
    QWidget window;
    window.resize(600, 400);
    auto* field = new _EditDateTime(&window, _EditDateTime::TimeField);
    field->setGeometry(20, 20, 150, 30);
    field->addTime(QTime(9, 30, 15));
    showActive(&window);
    touch(field);
    // A QPointer, because the second touch may delete this roller; it then reads as null instead
    // of dangling.
    QPointer<_RollingTime> first = openTimeRoller();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->time(), QTime(9, 30, 15));
    touch(field);
    // No event loop runs here to carry out a deleteLater, so it is forced before the check, which
    // accepts a deleted or a merely hidden roller.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull() || !first->isVisible()) << "a second touch replaces the roller";
    _RollingTime* roller = openTimeRoller();
    ASSERT_NE(roller, nullptr);

    RollingBoxY* hours = roller->box(0);
    QSignalSpy changed(hours, &RollingBoxY::currentValueChanged);
    QTest::mousePress(hours, Qt::LeftButton, Qt::NoModifier, QPoint(25, 100));
    // A move is caused by no button, hence NoButton, but the left one must be listed as held for
    // this to be a drag. From y 100 to y 70 is 30 px up, expected to be one step: 9 to 10.
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 70), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(hours, &move);
    QTest::mouseRelease(hours, Qt::LeftButton, Qt::NoModifier, QPoint(25, 70));
    // An assertion, since the next line reads the first emission and would fail on an empty spy.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 10) << "dragged up: the next hour";
    QTest::mouseClick(roller->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(field->rememberedTime(), QTime(10, 30, 15));
    EXPECT_EQ(field->text(), QStringLiteral("10:30:15"));
}

TEST_F(Pickers, ModifyTimeResultIsTheChosenDateWithTheTypedTime)
{
    modifyTimeWidget dialog;
    showActive(&dialog);
    QSignalSpy sent(&dialog, &modifyTimeWidget::sendModifyTime);
    dialog.addDate(QDate(2026, 5, 6));
    dialog.timeField()->setText(QStringLiteral("07:08:09"));
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toDateTime(), QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)));

    // A fresh dialog with no date chosen, to pin down both defaults at once.
    modifyTimeWidget cleared;
    showActive(&cleared);
    QSignalSpy clearedSent(&cleared, &modifyTimeWidget::sendModifyTime);
    QTest::mouseClick(cleared.clearButton(), Qt::LeftButton);
    QTest::mouseClick(cleared.confirmButton(), Qt::LeftButton);
    ASSERT_EQ(clearedSent.count(), 1);
    EXPECT_EQ(clearedSent.at(0).at(0).toDateTime(), QDateTime(QDate::currentDate(), QTime(0, 0, 0)))
        << "today, and an emptied time counts as midnight";
}

} // namespace

namespace {

struct WeekdayCase {
    const char* name;
    int language;
    const char* monday; // the short name over Monday's column
};

class PickerWeekdays : public Pickers, public testing::WithParamInterface<WeekdayCase> {
protected:
    void TearDown() override
    {
        // The language belongs to the shared text table, not to the case, and the fixture sets it
        // only once per suite; without this, later cases would run in the last language tried.
        textTable().setCurrentLanguage(TextTable::SimplifiedChinese);
        Pickers::TearDown();
    }
};

// The header the calendar draws: row 0 of its view's model.
QString columnHeader(CalendarWidget& calendar, int column)
{
    // The view is internal to QCalendarWidget and reachable only by its object name. Should it not
    // be found, the empty string fails the comparison instead of crashing.
    auto* view = calendar.findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
    if (!view)
        return QString();
    return view->model()->data(view->model()->index(0, column), Qt::DisplayRole).toString();
}

TEST_P(PickerWeekdays, WeekdayNamesAreInTheDisplayLanguage)
{
    const WeekdayCase c = GetParam();
    // Set before the calendar is built, so a language change under an existing calendar is not
    // covered.
    textTable().setCurrentLanguage(c.language);
    CalendarWidget calendar;
    calendar.show();
    const QString monday = columnHeader(calendar, 1); // weeks start on Sunday
    EXPECT_EQ(monday, QString::fromUtf8(c.monday));
}

// The generator ends each case's name with the language, such as "/English", where googletest
// would otherwise put an index.
INSTANTIATE_TEST_SUITE_P(Table, PickerWeekdays,
    testing::Values(WeekdayCase{"SimplifiedChinese", TextTable::SimplifiedChinese, "周一"},
        WeekdayCase{"English", TextTable::English, "Mon"},
        WeekdayCase{"TraditionalChinese", TextTable::TraditionalChinese, "週一"},
        WeekdayCase{"Japanese", TextTable::Japanese, "月"}),
    [](const testing::TestParamInfo<WeekdayCase>& info) { return std::string(info.param.name); });

// Closing is a finger's press: at least 44 px square, and inside the box.
TEST_F(Pickers, CloseButtonsAreAFingerWide)
{
    DateTimeWidget picker;
    QDialog dialog;
    const resultdialog::Frame frame = resultdialog::frame(dialog, QStringLiteral("probe"), QSize(1000, 700),
        nullptr, QString(), QStringLiteral("统计"), QString());
    // Shown before measuring, because layouts settle the sizes of their children when the window
    // is shown.
    dialog.show();
    picker.show();
    for (QPushButton* close : {picker.closeButton(), frame.close}) {
        ASSERT_NE(close, nullptr);
        EXPECT_GE(close->width(), 44);
        EXPECT_GE(close->height(), 44);
        // The button's rectangle in window coordinates; containing it whole also catches a button
        // that is large enough but partly cut off.
        const QRect inWindow(close->mapTo(close->window(), QPoint(0, 0)), close->size());
        EXPECT_TRUE(close->window()->rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y();
    }
    // Every other button of the pickers too.
    _RollingTime roller;
    modifyTimeWidget clock;
    // The list type is spelled out because the three pointers differ in type and none could be
    // deduced. findChildren searches all levels, so nested buttons are measured too.
    for (QWidget* window : std::initializer_list<QWidget*>{&picker, &roller, &clock}) {
        window->show();
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            EXPECT_GE(button->width(), 44)
                << button->objectName().toStdString() << " " << button->text().toStdString();
            EXPECT_GE(button->height(), 44)
                << button->objectName().toStdString() << " " << button->text().toStdString();
        }
    }
}

} // namespace
