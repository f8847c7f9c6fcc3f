/*
 * Shows a frameless, fixed-size message box whose size, button places and fonts follow one test of
 * the primary screen, made in the constructor. The kind chooses the buttons there, and a click
 * ends the dialog through done(). paintEvent() draws the picture, the frame and the text anew each
 * time, so setText() has just to store the string and ask for a repaint.
 */
#include "settings/ui/v_SelectBox.h"

#include "app/TextTable.h"
#include "settings/MaintenanceText.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

namespace {

bool largeScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A width of exactly 1024 counts as small, and so does a missing screen.
    return screen && screen->geometry().width() > 1024;
}

} // namespace

v_SelectBox::v_SelectBox(int x, int y, QWidget* parent, int kind)
    : QDialog(parent)
    , kind_(kind)
    , large_(largeScreen())
{
    setObjectName(QStringLiteral("vSelectBox"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(large_ ? QSize(750, 370) : QSize(420, 180));
    // A dialog is a window of its own, so move() wants screen coordinates.
    move(parent ? parent->mapToGlobal(QPoint(x, y)) : QPoint(x, y));

    const QSize buttonSize = large_ ? QSize(220, 100) : QSize(140, 60);
    const int buttonY = large_ ? height() - 150 : 105;
    auto button = [&](const QString& text, int buttonX) {
        auto* b = new QPushButton(text, this);
        b->setGeometry(QRect(QPoint(buttonX, buttonY), buttonSize));
        QFont font(QStringLiteral("SimHei"), large_ ? 24 : 14);
        b->setFont(font);
        return b;
    };
    if (kind_ == 2) {
        first_ = button(textEntry(MaintenanceText::Yes), large_ ? 100 : 30);
        second_ = button(textEntry(MaintenanceText::No), large_ ? width() - 320 : 240);
    } else if (kind_ == 1) {
        first_ = button(textEntry(MaintenanceText::Confirm), (width() - buttonSize.width()) / 2);
    }
    if (first_)
        connect(first_, &QPushButton::clicked, this, [this] { done(1); });
    if (second_)
        connect(second_, &QPushButton::clicked, this, [this] { done(0); });
}

void v_SelectBox::setText(const QString& text)
{
    text_ = text;
    update();
}

void v_SelectBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), QPixmap(QStringLiteral("./images/background.png")));
    painter.setPen(QPen(Qt::white, 5));
    // The 5-pixel pen is centred on the rectangle's edge; on a box 750 wide it covers x 0 to 4 and
    // 745 to 749.
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
    painter.setPen(Qt::red);
    painter.setFont(QFont(QStringLiteral("SimHei"), large_ ? 40 : 20));
    const QRect area = kind_ == 0 ? rect() : QRect(0, 0, width(), height() / 2);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text_);
}
