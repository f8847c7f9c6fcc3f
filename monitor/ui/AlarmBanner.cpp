/*
 * Shows an alarm as a banner above the content and a flashing border round both. showNotice is the
 * entry: it takes the words from the notice, fits them to the width, and passes the alarm and
 * flash state to the frame. The frame makes room through its layout margins and paints the border
 * into them. It keeps no timer here, so the border flashes only as showNotice is called again with
 * a later time.
 */
#include "monitor/ui/AlarmBanner.h"

#include "monitor/AlarmNotice.h"
#include "widgets/TouchStyle.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

AlarmFrame::AlarmFrame(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("alarmFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    banner_ = new AlarmBanner(this);
    column->addWidget(banner_);
    content->setParent(this);
    // The stretch of 1 gives the content all the height the banner does not take.
    column->addWidget(content, 1);
}

void AlarmFrame::setAlarm(bool alarm)
{
    // showNotice calls this each time, so an unchanged state must not set off a new layout.
    if (alarm == alarm_)
        return;
    alarm_ = alarm;
    const int margin = alarm ? kWidth_px : 0;
    layout()->setContentsMargins(margin, margin, margin, margin);
    update();
}

void AlarmFrame::setLit(bool lit)
{
    if (lit == lit_)
        return;
    lit_ = lit;
    update();
}

void AlarmFrame::paintEvent(QPaintEvent*)
{
    if (!alarm_)
        return;
    QPainter painter(this);
    // The unlit half of the flash is painted dark rather than left out; the margin stays, so the
    // pictures do not move with the flashing.
    const QColor colour = lit_ ? QColor(0xF4, 0x43, 0x36) : QColor(0x26, 0x2E, 0x34);
    const int w = kWidth_px;
    painter.fillRect(0, 0, width(), w, colour);
    painter.fillRect(0, height() - w, width(), w, colour);
    painter.fillRect(0, 0, w, height(), colour);
    painter.fillRect(width() - w, 0, w, height(), colour);
}

AlarmBanner::AlarmBanner(AlarmFrame* frame)
    : QWidget(frame)
    , frame_(frame)
{
    setObjectName(QStringLiteral("alarmBanner"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#alarmBanner{background:#B71C1C;}"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); // as high as its words, never more
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 10);
    column->setSpacing(4);
    what_ = new QLabel(this);
    what_->setObjectName(QStringLiteral("alarmWhat"));
    todo_ = new QLabel(this);
    todo_->setObjectName(QStringLiteral("alarmTodo"));
    for (QLabel* label : {what_, todo_}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); // never widens the window
        column->addWidget(label);
    }
    // Both texts are still empty here, so this sets the labels to height 0.
    fitLabels();
    hide();
}

void AlarmBanner::fitLabels()
{
    // Full size for one or two cameras; many alarmed cameras share the lines
    // the banner has, in smaller type, so the pictures keep most of the screen.
    // The heights are set from the text: a wrapping label's own minimum is
    // worked out for a narrow width and would take the whole screen.
    // The banner's own width once laid out; before, what the frame leaves it.
    const int laidOut = isVisible() ? width() : 0;
    const int offered = frame_ ? frame_->width() - 2 * AlarmFrame::kWidth_px : width();
    // 48 is the banner's left and right content margins, 24 each. A frame 1000 wide that is not
    // laid out yet leaves 1000 - 28 - 48 = 924 for the text.
    const int available = std::max(200, (laidOut > 0 ? laidOut : offered) - 48);
    struct Fit {
        QLabel* label;
        int pixels, minimum, height;
        const char* colour;
    };
    for (const Fit& fit : {Fit{what_, kWhat_px, kWhatMinimum_px, kWhatHeight_px, "white"},
             Fit{todo_, kTodo_px, kTodoMinimum_px, kTodoHeight_px, "#FFEB3B"}}) {
        const int flags = Qt::AlignCenter | Qt::TextWordWrap;
        const QFont font = touchstyle::fittingFont(touchstyle::pixelFont(fit.pixels, QFont::Bold),
            QRect(0, 0, available, fit.height), flags, fit.label->text(), fit.minimum);
        const QString style = QStringLiteral("QLabel{color:%1;background:transparent;%2}")
                                  .arg(QLatin1String(fit.colour), touchstyle::fontRule(font));
        // Setting a style sheet makes Qt work out the label's style again even if it is the same,
        // so it is set only on a change.
        if (fit.label->styleSheet() != style)
            fit.label->setStyleSheet(style);
        // Measured in a rectangle far higher than needed, so the result is the full height of the
        // wrapped text.
        const int needed = QFontMetrics(font)
                               .boundingRect(QRect(0, 0, available, 10000), flags, fit.label->text())
                               .height();
        fit.label->setFixedHeight(fit.label->text().isEmpty() ? 0 : needed + 4);
    }
}

void AlarmBanner::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Another width wraps the words differently, and the fixed heights do not follow by
    // themselves. The new heights may resize the banner once more, but the same width gives the
    // same heights, so it settles.
    fitLabels();
}

void AlarmBanner::showNotice(const AlarmNotice& notice, qint64 now_ms)
{
    if (what_->text() != notice.what()) {
        what_->setText(notice.what());
        fitLabels();
    }
    if (todo_->text() != notice.todo()) {
        todo_->setText(notice.todo());
        fitLabels();
    }
    // A hidden label also drops the layout's spacing, which a label of height 0 would keep.
    what_->setVisible(!notice.what().isEmpty());
    setVisible(notice.shown());
    frame_->setAlarm(notice.shown());
    frame_->setLit(notice.frameLit(now_ms));
}
