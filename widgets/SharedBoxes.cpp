/*
 * Builds the small frameless modal boxes the panel uses for messages, yes/no questions, a date and
 * time entry and a choice of point count. Constructors fix the size, place the buttons and wire
 * their clicks to accept() or reject(), so the answer comes back as the dialog result. The message
 * and question boxes centre themselves when shown and paint their own panel; the point chooser
 * leaves its look to a style sheet and its placing to a layout. Callers check the result first and
 * then read the value kept in the box.
 */
#include "widgets/SharedBoxes.h"

#include "app/TextTable.h"
#include "widgets/ColorButton.h"
#include "widgets/TouchStyle.h"
#include "widgets/WidgetTexts.h"

#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int kButtonWidth = 220;
constexpr int kButtonHeight = 100;
constexpr int kFrame_px = 5;
constexpr int kYes = 122;
constexpr int kNo = 123;

// Works in global coordinates, so it also holds on a second screen. On a 1920 x 1080 screen at the
// origin the centre is (959, 539), and a 750 x 370 box goes to (584, 354). The dialog must have
// its final size by then.
void centreOnScreen(QDialog& dialog)
{
    const QScreen* screen
        = dialog.parentWidget() ? dialog.parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        dialog.move(screen->geometry().center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

// The painter lives just for this call. A caller that paints more on the widget opens its own
// painter afterwards, since a widget takes one active painter at a time.
void paintPanel(QWidget& widget)
{
    QPainter painter(&widget);
    const QPixmap background(QStringLiteral("./images/background.png"));
    if (background.isNull())
        painter.fillRect(widget.rect(), touchstyle::kBody);
    else
        painter.drawPixmap(widget.rect(), background);
    painter.setPen(QPen(touchstyle::kBlue, kFrame_px));
    // A pen is centred on its line, so the rectangle moves inwards to keep the 5-pixel frame
    // whole: 2 pixels at the left and top, 3 at the right and bottom, because drawRect puts those
    // lines one pixel past the QRect.
    painter.drawRect(
        widget.rect().adjusted(kFrame_px / 2, kFrame_px / 2, -kFrame_px / 2 - 1, -kFrame_px / 2 - 1));
}

ColorButton* boxButton(const QString& text, QWidget* parent)
{
    auto* button = new ColorButton(text, parent);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    return button;
}

} // namespace

WarnBox::WarnBox(const QString& message, QWidget* parent)
    : QDialog(parent)
    , message_(message)
    , confirm_(boxButton(textTable().cell(WidgetText::Confirm, TextTable::English), this))
{
    setObjectName(QStringLiteral("WarnBox"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    setFixedSize(kWidth, kHeight);
    // Gives x = 265 and y = 250, which leaves 20 pixels below the button.
    confirm_->move((kWidth - kButtonWidth) / 2, kHeight - kButtonHeight - 20);
    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
}

void WarnBox::showEvent(QShowEvent* event)
{
    centreOnScreen(*this);
    QDialog::showEvent(event);
}

void WarnBox::paintEvent(QPaintEvent*)
{
    paintPanel(*this);
    QPainter painter(this);
    painter.setPen(Qt::white);
    // The upper two thirds; a long message shrinks rather than running under the button.
    const QRect box(20, 20, kWidth - 40, kHeight * 2 / 3 - 20);
    // The text box ends at y = 246, just above the button's top at 250, so a change of either size
    // has to keep that order.
    touchstyle::drawFittedText(
        painter, box, Qt::AlignCenter | Qt::TextWordWrap, message_, touchstyle::font(40));
}

ChooseBox::ChooseBox(QSize size, QWidget* parent)
    : QDialog(parent)
    , yes_(boxButton(textEntry(kYes), this))
    , no_(boxButton(textEntry(kNo), this))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    setFixedSize(size);
    // The buttons stand 50 pixels either side of the middle. At 750 x 370 they cover x 105 to 325
    // and 425 to 645 from y = 235, so subclass content has to end above that.
    yes_->move(size.width() / 2 - 270, size.height() / 2 + 50);
    no_->move(size.width() / 2 + 50, size.height() / 2 + 50);
    connect(yes_, &QPushButton::clicked, this, &QDialog::accept);
    connect(no_, &QPushButton::clicked, this, &QDialog::reject);
}

void ChooseBox::showEvent(QShowEvent* event)
{
    centreOnScreen(*this);
    QDialog::showEvent(event);
}

void ChooseBox::paintEvent(QPaintEvent*)
{
    paintPanel(*this);
}

ModifyTimeWidget::ModifyTimeWidget(const QDateTime& initial, QWidget* parent)
    : ChooseBox(QSize(750, 370), parent)
    , editor_(new QDateTimeEdit(initial, this))
{
    setObjectName(QStringLiteral("ModifyTimeWidget"));
    editor_->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    editor_->setCalendarPopup(true);
    editor_->setAlignment(Qt::AlignCenter);
    editor_->setStyleSheet(QStringLiteral("QDateTimeEdit{") + touchstyle::fontRule(touchstyle::pixelFont(40))
        + QStringLiteral("color:white;background:#262E34;border:1px solid #707070;}"
                         "QDateTimeEdit::drop-down{width:60px;}"));
    editor_->setGeometry(75, 60, 600, 90);
}

// Returns what the editor holds whether or not the box was accepted, so the dialog result decides
// if it counts.
QDateTime ModifyTimeWidget::dateTime() const
{
    return editor_->dateTime();
}

ChooseCaliNumWidget::ChooseCaliNumWidget(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ChooseCaliNumWidget"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    // The id selector must match the object name set above; it also keeps the border off the child
    // buttons.
    setStyleSheet(
        QStringLiteral("QDialog#ChooseCaliNumWidget{background:#262E34;border:5px solid #2687F2;}"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(30, 30, 30, 30);
    row->setSpacing(30);
    for (int points : {4, 9, 25}) {
        ColorButton* choice = boxButton(QStringLiteral(" %1 ").arg(points), this);
        choice->setObjectName(QStringLiteral("points%1").arg(points));
        // `points` is captured by value because the loop variable is gone when the click comes. It
        // is stored before accept(), so it is already set when the dialog reports its result.
        connect(choice, &QPushButton::clicked, this, [this, points] {
            points_ = points;
            accept();
        });
        row->addWidget(choice);
    }
}

// Finds the button by the object name given in the constructor; a number other than 4, 9 or 25
// gives null.
QPushButton* ChooseCaliNumWidget::button(int points) const
{
    return findChild<QPushButton*>(QStringLiteral("points%1").arg(points));
}
