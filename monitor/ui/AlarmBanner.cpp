#include "monitor/ui/AlarmBanner.h"

#include "monitor/AlarmNotice.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

AlarmFrame::AlarmFrame(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("alarmFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

void AlarmFrame::setLit(bool lit)
{
    if (lit == lit_)
        return;
    lit_ = lit;
    setVisible(lit);
    if (lit)
        raise();
}

bool AlarmFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void AlarmFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor red(0xF4, 0x43, 0x36);
    const int w = kWidth_px;
    painter.fillRect(0, 0, width(), w, red);
    painter.fillRect(0, height() - w, width(), w, red);
    painter.fillRect(0, 0, w, height(), red);
    painter.fillRect(width() - w, 0, w, height(), red);
}

AlarmBanner::AlarmBanner(QWidget* frameParent, QWidget* parent)
    : QWidget(parent)
    , frame_(new AlarmFrame(frameParent))
{
    setObjectName(QStringLiteral("alarmBanner"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#alarmBanner{background:#B71C1C;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 10);
    column->setSpacing(4);
    what_ = new QLabel(this);
    what_->setObjectName(QStringLiteral("alarmWhat"));
    what_->setStyleSheet(
        QStringLiteral("QLabel{color:white;font:bold 44px 'SimHei';background:transparent;}"));
    todo_ = new QLabel(this);
    todo_->setObjectName(QStringLiteral("alarmTodo"));
    todo_->setStyleSheet(
        QStringLiteral("QLabel{color:#FFEB3B;font:bold 36px 'SimHei';background:transparent;}"));
    for (QLabel* label : {what_, todo_}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // never widens the window
        column->addWidget(label);
    }
    hide();
}

void AlarmBanner::showNotice(const AlarmNotice& notice, qint64 now_ms)
{
    if (what_->text() != notice.what())
        what_->setText(notice.what());
    if (todo_->text() != notice.todo())
        todo_->setText(notice.todo());
    what_->setVisible(!notice.what().isEmpty());
    setVisible(notice.shown());
    frame_->setLit(notice.frameLit(now_ms));
}
