/*
 * Builds both button classes' colours from one style sheet template; only the background differs,
 * while a picture button bypasses the style and paints itself.
 */
#include "widgets/ColorButton.h"

#include <QPainter>

namespace {

QString buttonStyle(const QString& background)
{
    return QStringLiteral("QPushButton{background-color: %1;border-radius: 4px;opacity:1;font-size: 18px;"
                          "color: white}QPushButton:pressed{background-color: rgba(38, 135, 242, 0.5);"
                          "color: white;}")
        .arg(background);
}

} // namespace

ColorButton::ColorButton(const QString& text, QWidget* parent, bool warning)
    : QPushButton(text, parent)
{
    setStyleSheet(styleSheetFor(warning));
}

ColorButton::ColorButton(const QPixmap& picture, QWidget* parent)
    : QPushButton(parent)
    , picture_(picture)
{
    setFlat(true);
}

QString ColorButton::styleSheetFor(bool warning)
{
    return buttonStyle(warning ? QStringLiteral("#F24C3F") : QStringLiteral("#2687F2"));
}

void ColorButton::paintEvent(QPaintEvent* event)
{
    // A null picture marks the text form, which Qt draws from the style sheet.
    if (picture_.isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture form has no pressed style, so dimming shows the press.
    if (isDown())
        painter.setOpacity(0.6);
    // Stretches the picture to the button without keeping its proportions.
    painter.drawPixmap(rect(), picture_);
}

customButton::customButton(const QString& text, QWidget* parent, bool on)
    : QPushButton(text, parent)
{
    // Goes through setOn so that state and colour agree from the start.
    setOn(on);
}

void customButton::setOn(bool on)
{
    on_ = on;
    setStyleSheet(buttonStyle(on ? QStringLiteral("#2687F2") : QStringLiteral("#F24C3F")));
}
