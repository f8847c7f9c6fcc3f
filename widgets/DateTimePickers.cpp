/*
 * Builds the touch pickers with which the operator chooses a date, a time of day or a span between
 * two moments. A press on the range field runs a modal picker and copies its result back into the
 * field; a press on a time field opens a roller of three drums that answers by signal. The open
 * picker and the open roller are each kept in one shared record that empties itself on
 * destruction, so either can be found or closed from elsewhere. Calendars report clicks to their
 * dialog, which keeps the chosen dates itself and combines them with the times on confirm.
 */
#include "widgets/DateTimePickers.h"

#include <QCoreApplication>

#include "app/TextTable.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TouchStyle.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {

// In pixels. It sizes the range picker's close button and is also the height of the time roller's
// two buttons, so a change here alters both.
constexpr int kCloseButton = 44;

// Returned by reference so that callers can assign the record as well as read it.
QPointer<DateTimeWidget>& rangePickerRecord()
{
    // A QPointer turns null when the dialog is destroyed, for instance along with its parent, so
    // the record never dangles.
    static QPointer<DateTimeWidget> record;
    return record;
}

QPointer<_RollingTime>& timeRollerRecord()
{
    static QPointer<_RollingTime> record;
    return record;
}

// Keeps a pop-up whose top left corner should be at `wanted` wholly on the screen.
QPoint onScreen(const QWidget* anchor, QPoint wanted, const QSize& size)
{
    // The anchor's own screen comes first, so on a multi-screen desktop the pop-up stays beside
    // its field.
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    const QRect area = screen->geometry();
    // QRect::right() is left + width - 1, hence the + 1. On a screen 1024 wide starting at 0, a
    // picker 860 wide may start at 1024 - 860 = 164 at most, so a wanted x of 300 becomes 164. The
    // qMax keeps the upper bound from falling below the lower one when the pop-up is larger than
    // the screen; its top left corner then stays visible.
    wanted.setX(qBound(area.left(), wanted.x(), qMax(area.left(), area.right() + 1 - size.width())));
    wanted.setY(qBound(area.top(), wanted.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
    return wanted;
}

QPushButton* textButton(const QString& text, const QString& color, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{border: none;background: transparent;color: %1;"
                                         "font-family: SimHei;font-size: 20px;}"
                                         "QPushButton:pressed{background-color: #FFC107;}")
                              .arg(color));
    return button;
}

// The pickers are white whatever dark style sheet their owner's dialog has.
const QString kLightPicker = QStringLiteral("QWidget{background-color: white;color: black;}");

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// Without an AM/PM marker hh runs from 00 to 23, the same range as the hour drum.
const QString kTimeFormat = QStringLiteral("hh:mm:ss");

// The bottom bar of the pickers: "清空" and "确定" at its right.
QWidget* clearConfirmBar(QPushButton*& clear, QPushButton*& confirm)
{
    // The bar has no parent yet. The caller must add it to a layout, which gives it an owner; the
    // two buttons belong to the bar and are handed back through the reference parameters. The
    // object name is what the dialogs' style sheets select.
    auto* bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("bottombar"));
    bottom->setAttribute(Qt::WA_StyledBackground);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(10, 0, 10, 0);
    bottomLayout->setSpacing(20);
    clear = textButton(
        QCoreApplication::translate("DateTimePickers", "清空"), QStringLiteral("#2687F2"), bottom);
    confirm
        = textButton(QCoreApplication::translate("DateTimePickers", "确定"), QStringLiteral("black"), bottom);
    for (QPushButton* button : {clear, confirm})
        button->setFixedSize(90, 44);
    bottomLayout->addStretch();
    bottomLayout->addWidget(clear);
    bottomLayout->addWidget(confirm);
    return bottom;
}

} // namespace

DateTimeWidget* openRangePicker()
{
    return rangePickerRecord();
}

_RollingTime* openTimeRoller()
{
    return timeRollerRecord();
}

void closeOpenRangePicker()
{
    // Rejecting ends the nested exec() in FromTimeToTime::mousePressEvent, and it is that function
    // which deletes the picker, so nothing is deleted here.
    if (DateTimeWidget* picker = rangePickerRecord())
        picker->reject();
    rangePickerRecord() = nullptr;
}

void closeOpenTimeRoller()
{
    if (_RollingTime* roller = timeRollerRecord())
        roller->close();
    // The roller is deleted later, from the event loop, so the record would still point at it for
    // a while. Clearing it by hand makes openTimeRoller() return null at once.
    timeRollerRecord() = nullptr;
}

QLocale displayLocale()
{
    switch (textTable().currentLanguage()) {
    case TextTable::English:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    case TextTable::TraditionalChinese:
        return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    case TextTable::Japanese:
        return QLocale(QLocale::Japanese, QLocale::Japan);
    // Any language without a case of its own gets Simplified Chinese.
    default:
        return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    }
}

// --- CalendarWidget -----------------------------------------------------------

CalendarWidget::CalendarWidget(QWidget* parent)
    : QCalendarWidget(parent)
    , dateLabel_(new QLabel)
    , previous_(new QPushButton)
    , next_(new QPushButton)
{
    setFont(touchstyle::font(12));
    setStyleSheet(QStringLiteral("QCalendarWidget QWidget{background-color: white;color: black;}"
                                 "QCalendarWidget QAbstractItemView{background-color: white;color: black;"
                                 "selection-background-color: #2687F2;selection-color: white;%1}")
                      .arg(touchstyle::fontRule(font())));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The weekday names in the operator's language, not the system's.
    setLocale(displayLocale());
    // Has to follow setLocale(), since a locale change makes QCalendarWidget take its first
    // weekday from the new locale.
    setFirstDayOfWeek(Qt::Sunday);
    setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    QTextCharFormat header;
    header.setForeground(QColor(51, 51, 51));
    header.setBackground(Qt::white);
    header.setFontWeight(QFont::Medium);
    setHeaderTextFormat(header);
    // Qt::Monday is 1 and Qt::Sunday is 7, so all seven days get the same format. This also
    // replaces the red that QCalendarWidget gives weekends by default.
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(day), header);
    // Hides Qt's own month and year bar, as the bar built below takes its place.
    setNavigationBarVisible(false);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("CalendarTopWidget"));
    top->setAttribute(Qt::WA_StyledBackground);
    previous_->setObjectName(QStringLiteral("prevBtn"));
    next_->setObjectName(QStringLiteral("nextBtn"));
    dateLabel_->setObjectName(QStringLiteral("dateLabel"));
    for (QPushButton* button : {previous_, next_}) {
        button->setFixedSize(44, 44);
        // The arrows never take keyboard focus, so pressing one leaves it where it was.
        button->setFocusPolicy(Qt::NoFocus);
    }
    top->setStyleSheet(QStringLiteral(
        "QWidget#CalendarTopWidget{background-color: white;}"
        "QLabel#dateLabel{color: black;font-family: SimHei;font-size: 18px;background: transparent;}"
        "QPushButton#prevBtn{border: none;border-image: url(:/Arrow2Left.png);}"
        "QPushButton#prevBtn:hover{border-image: url(:/Arrow2Left_hovered.png);}"
        "QPushButton#nextBtn{border: none;border-image: url(:/Arrow2Right.png);}"
        "QPushButton#nextBtn:hover{border-image: url(:/Arrow2Right_hovered.png);}"));
    auto* bar = new QHBoxLayout(top);
    bar->setContentsMargins(4, 4, 4, 4);
    bar->setSpacing(40);
    bar->addStretch();
    // The label and both arrows were created without a parent; adding them to this layout makes
    // them children of the bar.
    bar->addWidget(previous_);
    bar->addWidget(dateLabel_);
    bar->addWidget(next_);
    bar->addStretch();
    // Relies on QCalendarWidget laying out its own parts in a QVBoxLayout; index 0 puts the bar
    // above the day grid. With another layout type the bar would stay a child of the calendar but
    // be placed by no layout.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout()))
        box->insertWidget(0, top);

    connect(previous_, &QPushButton::clicked, this, &QCalendarWidget::showPreviousMonth);
    connect(next_, &QPushButton::clicked, this, &QCalendarWidget::showNextMonth);
    connect(this, &QCalendarWidget::clicked, this, &CalendarWidget::setDate);
    // Fires for the arrows and equally when code turns the page, so presetDate() also passes
    // through setNextDate().
    connect(this, &QCalendarWidget::currentPageChanged, this, &CalendarWidget::setNextDate);
    remembered_ = selectedDate();
    showRemembered();
}

void CalendarWidget::presetDate(const QDate& date)
{
    if (!date.isValid())
        return;
    // Must come before the selection changes. Selecting a day in another month turns the page,
    // which runs setNextDate(), and that works from remembered_; with the old value still there it
    // would select the old day of the month instead.
    remembered_ = date;
    setSelectedDate(date);
    setCurrentPage(date.year(), date.month());
    showRemembered();
}

void CalendarWidget::setDate()
{
    remembered_ = selectedDate();
    showRemembered();
}

void CalendarWidget::setNextDate()
{
    // Turning from 31 January to February of a common year gives the 28th. As that day is then
    // remembered, going on to March gives 28 March and not the 31st.
    const QDate day = sameDayInMonth(remembered_, yearShown(), monthShown());
    if (!day.isValid())
        return;
    remembered_ = day;
    // Selecting by code does not emit clicked(), so turning pages updates this calendar's label
    // while the owning dialog keeps the date of the last click or preset.
    setSelectedDate(day);
    showRemembered();
}

void CalendarWidget::showRemembered()
{
    // The date pattern itself is translated, so each language can order year, month and day in its
    // own way.
    dateLabel_->setText(
        remembered_.toString(QCoreApplication::translate("DateTimePickers", "yyyy年MM月dd日")));
}

// --- _EditDateTime ------------------------------------------------------------

_EditDateTime::_EditDateTime(QWidget* parent, int kind)
    : QLineEdit(parent)
    , kind_(kind)
{
    setPickerFont(touchstyle::font(10));
    if (kind_ == DateField)
        setReadOnly(true);
}

void _EditDateTime::setPickerFont(const QFont& font)
{
    setFont(font);
    // A range field has no frame of its own because FromTimeToTime paints the white rounded box
    // around the pair.
    const QString border
        = kind_ == RangeField ? QStringLiteral("none") : QStringLiteral("1px solid rgba(0, 0, 0, 0.5)");
    setStyleSheet(
        QStringLiteral("QLineEdit{background-color: white;border-radius: 4px;border: %1;color: black;}")
            .arg(border)
        + QStringLiteral("QLineEdit{%1}").arg(touchstyle::fontRule(font)));
}

void _EditDateTime::addTime(QTime time)
{
    // The value and the text are both needed: DateTimeWidget reads rememberedTime(), while
    // modifyTimeWidget parses the text.
    time_ = time;
    setText(time.toString(kTimeFormat));
}

void _EditDateTime::mousePressEvent(QMouseEvent* event)
{
    // The line edit handles the press first, so the cursor and focus behave as usual for every
    // kind of field.
    QLineEdit::mousePressEvent(event);
    if (kind_ != TimeField)
        return;
    // Keeps at most one roller open, even when the earlier one belongs to another field.
    closeOpenTimeRoller();
    auto* roller = new _RollingTime(this);
    roller->setAttribute(Qt::WA_DeleteOnClose);
    // Covers closing through accept() or reject() too. Asking twice for deferred deletion does no
    // harm, as Qt deletes the object once.
    connect(roller, &QDialog::finished, roller, &QObject::deleteLater);
    // A field that never had a time starts the drums at 00:00:00, because an invalid QTime would
    // give them -1 for each part.
    roller->setTime(time_.isValid() ? time_ : QTime(0, 0, 0));
    // Ten pixels below the field. The roller's size can be used before it is shown because its
    // constructor fixes it at 150 x 260.
    roller->move(onScreen(this, mapToGlobal(QPoint(0, height() + 10)), roller->size()));
    // Modality takes effect when a window is shown, so it is set before show().
    roller->setWindowModality(Qt::WindowModal);
    connect(roller, &_RollingTime::confirmOnClicked, this, &_EditDateTime::addTime);
    timeRollerRecord() = roller;
    // Returns at once, unlike exec(); the chosen time arrives later through confirmOnClicked, and
    // cancelling leaves the field untouched.
    roller->show();
}

// --- RollingBoxY --------------------------------------------------------------

RollingBoxY::RollingBoxY(int kind, int minimum, int maximum, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
    , rolling_(minimum, maximum, minimum, 200)
    , animation_(new QPropertyAnimation(this, "deviation", this))
{
    // The animation finds its target by the property name "deviation", so it calls setDeviation()
    // on each frame, which repaints the drum.
    animation_->setDuration(300);
    animation_->setEasingCurve(QEasingCurve::OutQuad);
    setFont(touchstyle::font(12));
}

void RollingBoxY::setValue(int value)
{
    // A settling animation still running would go on shifting the new value away from the middle.
    animation_->stop();
    rolling_.setValue(value);
    update();
}

void RollingBoxY::setDeviation(int deviation)
{
    rolling_.setDeviation(deviation);
    update();
}

void RollingBoxY::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rolling_.setHeight(height());
}

void RollingBoxY::paintEvent(QPaintEvent*)
{
    const QString suffixes[] = {QCoreApplication::translate("DateTimePickers", "时"),
        QCoreApplication::translate("DateTimePickers", "分"),
        QCoreApplication::translate("DateTimePickers", "秒")};
    // The clamp keeps the array access in range whatever kind was passed in.
    const QString& suffix = suffixes[qBound(0, kind_, 2)];
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(touchstyle::font(12));
    const int h = height();
    const int middle = h / 2;
    const int step = rolling_.step();
    // Five rows are drawn, two of them neighbours on each side. Values do not wrap round: at 0 the
    // two rows above stay blank, as do the two below at the maximum.
    for (int offset = -2; offset <= 2; ++offset) {
        const int shown = rolling_.value() + offset;
        if (shown < rolling_.minimum() || shown > rolling_.maximum())
            continue;
        // The deviation moves all rows together, so during a drag the whole column follows the
        // finger.
        const int centre = middle + offset * step + rolling_.deviation();
        // Rows fade with their distance from the middle. In a drum 200 high, a row 40 pixels away
        // gets 255 - 40 * 510 / 199 = 153, and one 100 pixels away gets -1, which is clamped to 0,
        // fully transparent. The qMax avoids dividing by zero in a drum one pixel high.
        const int alpha = qBound(0, 255 - qAbs(centre - middle) * 510 / qMax(1, h - 1), 255);
        painter.setPen(QColor(0, 0, 0, alpha));
        painter.drawText(
            QRect(0, centre - step / 2, width(), step), Qt::AlignCenter, QString::number(shown) + suffix);
    }
    painter.setPen(QPen(QColor(70, 144, 249), 2));
    // The two lines frame the middle quarter of the drum: at height 200 they lie at 75 and 125.
    painter.drawLine(0, h * 3 / 8, width(), h * 3 / 8);
    painter.drawLine(0, h * 5 / 8, width(), h * 5 / 8);
}

void RollingBoxY::mousePressEvent(QMouseEvent* event)
{
    // Touching a drum that is still settling stops it, so the animation and the finger do not both
    // write the deviation.
    animation_->stop();
    rolling_.press(event->pos().y());
}

void RollingBoxY::mouseMoveEvent(QMouseEvent* event)
{
    if (!rolling_.move(event->pos().y()))
        return;
    // Reports the shift as a fraction of one fifth of the drum's height rather than in pixels. At
    // height 200 a fifth is 39.8, so a deviation of 20 is sent as about 0.5.
    emit deviationChange(static_cast<float>(rolling_.deviation()) / ((height() - 1) / 5.0f));
    update();
}

void RollingBoxY::mouseReleaseEvent(QMouseEvent*)
{
    // A release without a drag in progress changes nothing.
    if (rolling_.dragging())
        settle(rolling_.release());
}

void RollingBoxY::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // Only the direction counts, not how far the wheel turned. A purely horizontal scroll has a
    // vertical delta of 0 and is ignored.
    if (delta != 0)
        settle(rolling_.wheel(delta > 0));
    // Accepted even when nothing moved, so the scroll does not pass on to the parent widget.
    event->accept();
}

// Shared end of a drag and of a wheel step. When the value moved, the remaining shift is animated
// down to 0; otherwise one repaint is enough and no signal is sent.
void RollingBoxY::settle(const RollingValue::Settle& settle)
{
    if (!settle.moved) {
        update();
        return;
    }
    animation_->stop();
    animation_->setStartValue(settle.deviationFrom);
    animation_->setEndValue(0);
    animation_->start();
    // Sent as the animation starts, so listeners do not wait the 300 ms for the drum to come to
    // rest.
    emit currentValueChanged(settle.value);
}

// --- _RollingTime -------------------------------------------------------------

_RollingTime::_RollingTime(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("rollingbox"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(kLightPicker
        + QStringLiteral("QDialog#rollingbox{background-color: white;border: 1px solid #959595;}"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* drums = new QHBoxLayout;
    drums->setSpacing(0);
    // Indexed by kind, in the order hours, minutes, seconds; setTime() and time() depend on the
    // same order.
    static const int maxima[] = {23, 59, 59};
    for (int kind = 0; kind < 3; ++kind) {
        boxes_[kind] = new RollingBoxY(kind, 0, maxima[kind], this);
        boxes_[kind]->setFixedSize(50, 200);
        drums->addWidget(boxes_[kind]);
    }
    layout->addLayout(drums);

    auto* bar = new QWidget(this);
    bar->setFixedSize(150, 60);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(0, 0, 10, 0);
    buttons->setSpacing(10);
    confirm_
        = textButton(QCoreApplication::translate("DateTimePickers", "确定"), QStringLiteral("#2687F2"), bar);
    cancel_
        = textButton(QCoreApplication::translate("DateTimePickers", "取消"), QStringLiteral("black"), bar);
    for (QPushButton* button : {confirm_, cancel_})
        button->setFixedSize(55, kCloseButton); // a finger wide and high
    buttons->addStretch();
    buttons->addWidget(confirm_);
    buttons->addWidget(cancel_);
    layout->addWidget(bar);
    // Three drums of 50 make the width of 150, and drums of 200 plus the bar of 60 make the height
    // of 260. Change these sizes together.
    setFixedSize(150, 260);

    connect(confirm_, &QPushButton::clicked, this, &_RollingTime::addDayTime);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Expects a valid time.
void _RollingTime::setTime(const QTime& time)
{
    boxes_[0]->setValue(time.hour());
    boxes_[1]->setValue(time.minute());
    boxes_[2]->setValue(time.second());
}

QTime _RollingTime::time() const
{
    return QTime(boxes_[0]->value(), boxes_[1]->value(), boxes_[2]->value());
}

void _RollingTime::addDayTime()
{
    // The time is sent before the dialog closes, while the roller and its drums certainly still
    // exist.
    emit confirmOnClicked(time());
    accept();
}

// --- DateTimeWidget -----------------------------------------------------------

DateTimeWidget::DateTimeWidget(QWidget* parent)
    : QDialog(parent)
    , fromCalendar_(new CalendarWidget)
    , toCalendar_(new CalendarWidget)
{
    // Lets dayTime travel through queued connections by name. Registering it again for every new
    // picker is harmless.
    qRegisterMetaType<dayTime>("dayTime");
    setObjectName(QStringLiteral("dateTimeWidget"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_StyledBackground);
    // The parts inside add up to this size: 10 + 840 + 10 across, and 15 + 60 + 400 + 50 + 15 =
    // 540 down.
    setFixedSize(860, 540);
    setStyleSheet(kLightPicker
        + QStringLiteral(
            "QWidget#dateTimeWidget{background-color: white;}QWidget#topbar{border-bottom: 1px solid "
            "rgba(0,0,0,0.5);}QWidget#bottombar{border-top: 1px solid rgba(0,0,0,0.5);}QPushButton#cancelbtn{"
            "background-color: red;border-radius: 10px;border-image: url(:/Close.png)}"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 15, 10, 15);
    layout->setSpacing(0);

    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("topbar"));
    top->setAttribute(Qt::WA_StyledBackground);
    top->setFixedSize(840, 60);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(10, 15, 10, 15);
    topLayout->setSpacing(10);
    // QT_TRANSLATE_NOOP only marks the texts for the translation tools; the real lookup is the
    // translate() call in the loop, which must name the same context.
    static const char* const placeholders[] = {QT_TRANSLATE_NOOP("DateTimePickers", "开始日期"),
        QT_TRANSLATE_NOOP("DateTimePickers", "开始时间"), QT_TRANSLATE_NOOP("DateTimePickers", "结束日期"),
        QT_TRANSLATE_NOOP("DateTimePickers", "结束时间")};
    for (int i = 0; i < 4; ++i) {
        // Even indexes are dates and odd ones times: 0 and 1 are the start, 2 and 3 the end. The
        // other methods address the fields by these numbers.
        fields_[i] = new _EditDateTime(top, i % 2 == 0 ? _EditDateTime::DateField : _EditDateTime::TimeField);
        fields_[i]->setFixedSize(150, 30);
        fields_[i]->setPickerFont(touchstyle::font(13));
        fields_[i]->setPlaceholderText(QCoreApplication::translate("DateTimePickers", placeholders[i]));
        topLayout->addWidget(fields_[i]);
        if (i == 1) {
            auto* arrow = new QLabel(QStringLiteral(">"), top);
            arrow->setStyleSheet(
                QStringLiteral("QLabel{color: black;%1}").arg(touchstyle::fontRule(touchstyle::font(13))));
            topLayout->addWidget(arrow);
        }
    }
    topLayout->addStretch();
    layout->addWidget(top);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("dateWgt"));
    body->setFixedSize(840, 400);
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Two calendars of 400, the line of 1 and two gaps of 19 take 839 of the 840 pixels.
    bodyLayout->setSpacing(19);
    auto* line = new QFrame(body);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("QFrame{background-color: rgba(0,0,0,0.5);}"));
    for (CalendarWidget* calendar : {fromCalendar_, toCalendar_})
        calendar->setFixedSize(400, 400);
    bodyLayout->addWidget(fromCalendar_);
    bodyLayout->addWidget(line);
    bodyLayout->addWidget(toCalendar_);
    layout->addWidget(body);

    QWidget* bottom = clearConfirmBar(clear_, confirm_);
    bottom->setFixedSize(840, 50);
    layout->addWidget(bottom);

    close_ = new QPushButton(this);
    close_->setObjectName(QStringLiteral("cancelbtn"));
    // A finger's width, inside the picker's corner.
    close_->setGeometry(width() - kCloseButton - 5, 8, kCloseButton, kCloseButton);
    // It overlaps the top bar and has to lie above it to be seen and pressed.
    close_->raise();

    connect(fromCalendar_, &QCalendarWidget::clicked, this, &DateTimeWidget::addFromDate);
    connect(toCalendar_, &QCalendarWidget::clicked, this, &DateTimeWidget::addToDate);
    connect(clear_, &QPushButton::clicked, this, &DateTimeWidget::clearAll);
    connect(confirm_, &QPushButton::clicked, this, &DateTimeWidget::setDateTime);
    connect(close_, &QPushButton::clicked, this, &DateTimeWidget::rejectDialog);
}

void DateTimeWidget::preset(const QDateTime& from, const QDateTime& to)
{
    if (from.isValid()) {
        fromCalendar_->presetDate(from.date());
        // Presetting a calendar emits no clicked(), so the date is also stored and shown here
        // directly. Each end is handled on its own, so a range with one valid end still fills that
        // half.
        addFromDate(from.date());
        fields_[1]->addTime(from.time());
    }
    if (to.isValid()) {
        toCalendar_->presetDate(to.date());
        addToDate(to.date());
        fields_[3]->addTime(to.time());
    }
}

void DateTimeWidget::addFromDate(QDate date)
{
    fromDate_ = date;
    fields_[0]->setText(date.toString(kDateFormat));
}

void DateTimeWidget::addToDate(QDate date)
{
    toDate_ = date;
    fields_[2]->setText(date.toString(kDateFormat));
}

void DateTimeWidget::clearAll()
{
    for (_EditDateTime* field : fields_)
        field->clear();
}

void DateTimeWidget::setDateTime()
{
    // Read once, so that resolving the range and the fallback below use the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    dayTime range
        = resolveRange(fromDate_, fields_[1]->rememberedTime(), toDate_, fields_[3]->rememberedTime(), now);
    // Catches an empty range as well: equal ends are not less than each other.
    if (!(range.from < range.to)) {
        tipbox question(2, this, 600, 420);
        question.setText(QCoreApplication::translate("DateTimePickers", "日期检索错误!\n是否重新检索"));
        // Accepting the question leaves the picker open for another try; any other answer goes on
        // with the range from lastDay().
        if (question.exec() == QDialog::Accepted)
            return;
        range = lastDay(now);
    }
    // Stored before accept(), because FromTimeToTime reads chosenRange() once exec() has returned.
    result_ = range;
    emit sendDateTime(range);
    closeOpenTimeRoller();
    // The record is cleared only if it still names this picker, so another one's entry is left
    // alone.
    if (rangePickerRecord() == this)
        rangePickerRecord() = nullptr;
    accept();
}

void DateTimeWidget::rejectDialog()
{
    if (rangePickerRecord() == this)
        rangePickerRecord() = nullptr;
    reject();
}

void DateTimeWidget::mousePressEvent(QMouseEvent* event)
{
    closeOpenTimeRoller();
    QDialog::mousePressEvent(event);
}

// --- FromTimeToTime -----------------------------------------------------------

FromTimeToTime::FromTimeToTime(QWidget* parent)
    : QWidget(parent)
    , startField_(new _EditDateTime(this, _EditDateTime::RangeField))
    , endField_(new _EditDateTime(this, _EditDateTime::RangeField))
{
    setObjectName(QStringLiteral("fromtimetotime"));
    setAttribute(Qt::WA_StyledBackground);
    // The width is the sum of its parts: 20 + 180 + 5 + 10 + 5 + 180 + 20 = 420.
    setFixedSize(420, 40);
    setStyleSheet(kLightPicker
        + QStringLiteral(
            "QWidget#fromtimetotime{background-color: white;border-radius: 4px;}QLabel{background-color: "
            "white;color: black;}"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(5);
    auto* dash = new QLabel(QStringLiteral("-"), this);
    dash->setFixedWidth(10);
    dash->setAlignment(Qt::AlignCenter);
    startField_->setPlaceholderText(QCoreApplication::translate("DateTimePickers", "开始日期"));
    endField_->setPlaceholderText(QCoreApplication::translate("DateTimePickers", "结束日期"));
    for (_EditDateTime* field : {startField_, endField_}) {
        field->setFixedSize(180, 40);
        field->setAlignment(Qt::AlignCenter);
        field->setEnabled(false);
        // Presses pass through the fields to this widget, whose own handler opens the picker, so
        // the whole box acts as one button.
        field->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    layout->addWidget(startField_);
    layout->addWidget(dash);
    layout->addWidget(endField_);
}

void FromTimeToTime::setRange(const QDateTime& start, const QDateTime& end)
{
    const QString format = kDateFormat + QLatin1Char(' ') + kTimeFormat;
    start_ = start;
    end_ = end;
    // An invalid end empties its field, which brings the placeholder back.
    startField_->setText(start.isValid() ? start.toString(format) : QString());
    endField_->setText(end.isValid() ? end.toString(format) : QString());
}

void FromTimeToTime::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // A second press while any range picker is open does nothing.
    if (rangePickerRecord())
        return;
    // The picker is a child of this field, so it can be destroyed with it while exec() is still
    // running its event loop. The QPointer makes that visible afterwards.
    QPointer<DateTimeWidget> picker = new DateTimeWidget(this);
    picker->preset(start_, end_);
    picker->move(onScreen(this, mapToGlobal(QPoint(0, height())), picker->size()));
    rangePickerRecord() = picker;
    const int answer = picker->exec();
    // If the picker is gone, its parent, this widget, may be gone as well, so no member may be
    // touched from here on.
    if (!picker)
        return;
    if (answer == QDialog::Accepted)
        setRange(picker->chosenRange().from, picker->chosenRange().to);
    // The picker's own confirm and close paths clear the record already; this covers others, such
    // as the Escape key, which reaches reject() directly.
    if (rangePickerRecord() == picker)
        rangePickerRecord() = nullptr;
    // The picker does not delete itself on closing, so without this each opening would leave one
    // more hidden child.
    delete picker;
}

// --- modifyTimeWidget ---------------------------------------------------------

modifyTimeWidget::modifyTimeWidget(QWidget* parent)
    : QDialog(parent)
    , calendar_(new CalendarWidget)
    , date_(QDate::currentDate())
{
    setObjectName(QStringLiteral("modifyDateTimeWidget"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(420, 480);
    setStyleSheet(kLightPicker
        + QStringLiteral(
            "QDialog#modifyDateTimeWidget{background-color: white;}QWidget#topbar{background-color: "
            "white;}QWidget#bottombar{background-color: white;}QWidget#dateWgt{background-color: "
            "white;border-top: "
            "1px solid black;border-bottom: 1px solid black;}"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QWidget;
    top->setObjectName(QStringLiteral("topbar"));
    top->setAttribute(Qt::WA_StyledBackground);
    top->setFixedHeight(60);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setSpacing(40);
    dateField_ = new _EditDateTime(top, _EditDateTime::DateField);
    timeField_ = new _EditDateTime(top, _EditDateTime::TimeField);
    dateField_->setPlaceholderText(QCoreApplication::translate("DateTimePickers", "修改日期"));
    timeField_->setPlaceholderText(QCoreApplication::translate("DateTimePickers", "修改时间"));
    for (_EditDateTime* field : {dateField_, timeField_}) {
        field->setFixedSize(135, 30);
        field->setAlignment(Qt::AlignCenter);
    }
    dateField_->setText(date_.toString(kDateFormat));
    // The time at which the dialog was built; it does not tick on while the dialog is open.
    timeField_->addTime(QTime::currentTime());
    topLayout->addStretch();
    topLayout->addWidget(dateField_);
    topLayout->addWidget(timeField_);
    topLayout->addStretch();
    layout->addWidget(top);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("dateWgt"));
    body->setAttribute(Qt::WA_StyledBackground);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(10, 1, 10, 1);
    bodyLayout->addWidget(calendar_);
    // The stretch gives the calendar what the two bars of 60 leave of the 480 pixels, that is 360.
    layout->addWidget(body, 1);

    QWidget* bottom = clearConfirmBar(clear_, confirm_);
    bottom->setFixedHeight(60);
    layout->addWidget(bottom);

    connect(calendar_, &QCalendarWidget::clicked, this, &modifyTimeWidget::addDate);
    connect(clear_, &QPushButton::clicked, this, &modifyTimeWidget::clearAll);
    connect(confirm_, &QPushButton::clicked, this, &modifyTimeWidget::acceptDialog);
}

void modifyTimeWidget::addDate(QDate date)
{
    // The date is kept beside its text because acceptDialog() takes date_ and does not parse the
    // date field.
    date_ = date;
    dateField_->setText(date.toString(kDateFormat));
}

void modifyTimeWidget::clearAll()
{
    dateField_->clear();
    timeField_->clear();
}

void modifyTimeWidget::acceptDialog()
{
    // A roller still open is closed without its time being taken; only a confirmed time has
    // reached the field's text.
    closeOpenTimeRoller();
    const QDateTime result(date_, timeFromText(timeField_->text()));
    emit sendModifyTime(result);
    accept();
}
