#pragma once

#include "widgets/DateTimeRules.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMetaType>

class QLabel;
class QPropertyAnimation;
class QPushButton;

// The date and time pickers of the statistics and chart dialogs. At most one
// range picker and one time roller are open at a time. GUI thread only.

// A month calendar with its own bar: previous month, the chosen date, next month.
// Turning the page keeps the chosen day of month (cut to the month's length).
class CalendarWidget : public QCalendarWidget {
    Q_OBJECT
public:
    explicit CalendarWidget(QWidget* parent = nullptr);

    QDate rememberedDate() const { return remembered_; }
    // Shows and remembers `date` (turning to its month).
    void presetDate(const QDate& date);
    QLabel* dateLabel() const { return dateLabel_; }
    QPushButton* previousButton() const { return previous_; }
    QPushButton* nextButton() const { return next_; }

public slots:
    void setDate();
    void setNextDate();

private:
    void showRemembered();

    QDate remembered_;
    QLabel* dateLabel_;
    QPushButton* previous_;
    QPushButton* next_;
};

// A date (kind 0, read-only), time (kind 1, opens the time roller when touched)
// or range (kind 2) field.
class _EditDateTime : public QLineEdit {
    Q_OBJECT
public:
    enum Kind { DateField = 0, TimeField = 1, RangeField = 2 };

    _EditDateTime(QWidget* parent, int kind);

    int kind() const { return kind_; }
    // The font, through the field's own style sheet (a dialog's sheet cannot change it).
    void setPickerFont(const QFont& font);
    // Invalid until a time was set.
    QTime rememberedTime() const { return time_; }

public slots:
    void addTime(QTime time);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int kind_;
    QTime time_;
};

// One drum of the time roller (kind 0 hours, 1 minutes, 2 seconds): the value
// in the middle band and two neighbours each side, dragged with a finger.
class RollingBoxY : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int deviation READ deviation WRITE setDeviation)
public:
    RollingBoxY(int kind, int minimum, int maximum, QWidget* parent = nullptr);

    int value() const { return rolling_.value(); }
    void setValue(int value);
    int deviation() const { return rolling_.deviation(); }
    void setDeviation(int deviation);

signals:
    void currentValueChanged(int value);
    void deviationChange(float deviation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void settle(const RollingValue::Settle& settle);

    int kind_;
    RollingValue rolling_;
    QPropertyAnimation* animation_;
};

// The time roller: hours, minutes and seconds, with confirm and cancel.
class _RollingTime : public QDialog {
    Q_OBJECT
public:
    explicit _RollingTime(QWidget* parent = nullptr);

    void setTime(const QTime& time);
    QTime time() const;
    RollingBoxY* box(int kind) const { return boxes_[kind]; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void confirmOnClicked(QTime time);

public slots:
    void addDayTime();

private:
    RollingBoxY* boxes_[3];
    QPushButton* confirm_;
    QPushButton* cancel_;
};

// The range picker: two calendars with a date and a time field each.
class DateTimeWidget : public QDialog {
    Q_OBJECT
public:
    explicit DateTimeWidget(QWidget* parent = nullptr);

    // Shows the range a range field holds (invalid ends are left empty).
    void preset(const QDateTime& from, const QDateTime& to);
    // The range the last confirm gave.
    dayTime chosenRange() const { return result_; }

    CalendarWidget* fromCalendar() const { return fromCalendar_; }
    CalendarWidget* toCalendar() const { return toCalendar_; }
    _EditDateTime* field(int index) const { return fields_[index]; } // from date, from time, to date, to time
    QPushButton* clearButton() const { return clear_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* closeButton() const { return close_; }

signals:
    void sendDateTime(dayTime range);

public slots:
    void addFromDate(QDate date);
    void addToDate(QDate date);
    void clearAll();
    void setDateTime();
    void rejectDialog();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    CalendarWidget* fromCalendar_;
    CalendarWidget* toCalendar_;
    _EditDateTime* fields_[4];
    QPushButton* clear_;
    QPushButton* confirm_;
    QPushButton* close_;
    QDate fromDate_;
    QDate toDate_;
    dayTime result_;
};

// The range field of the statistics and chart dialogs; touching it opens the
// range picker. start() and end() are invalid until a range was chosen.
class FromTimeToTime : public QWidget {
    Q_OBJECT
public:
    explicit FromTimeToTime(QWidget* parent = nullptr);

    QDateTime start() const { return start_; }
    QDateTime end() const { return end_; }
    void setRange(const QDateTime& start, const QDateTime& end);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    _EditDateTime* startField_;
    _EditDateTime* endField_;
    QDateTime start_;
    QDateTime end_;
};

// The clock setting dialog: a date from the calendar and a time from the roller.
class modifyTimeWidget : public QDialog {
    Q_OBJECT
public:
    explicit modifyTimeWidget(QWidget* parent = nullptr);

    _EditDateTime* dateField() const { return dateField_; }
    _EditDateTime* timeField() const { return timeField_; }
    CalendarWidget* calendar() const { return calendar_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* confirmButton() const { return confirm_; }

signals:
    void sendModifyTime(QDateTime time);

public slots:
    void addDate(QDate date);
    void clearAll();
    void acceptDialog();

private:
    _EditDateTime* dateField_;
    _EditDateTime* timeField_;
    CalendarWidget* calendar_;
    QPushButton* clear_;
    QPushButton* confirm_;
    QDate date_;
};

// The open range picker and time roller, if any. The owners of range fields
// close both when their own dialog closes.
DateTimeWidget* openRangePicker();
_RollingTime* openTimeRoller();
void closeOpenRangePicker();
// The locale of the operator's display language: the pickers' weekday names.
QLocale displayLocale();
void closeOpenTimeRoller();

Q_DECLARE_METATYPE(dayTime)
