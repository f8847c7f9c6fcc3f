/*
 * Supplies the fonts and style sheets of the touch widgets and shrinks text to fit a given box.
 * The fitting measures a text at falling pixel sizes; painted text uses the resulting font
 * directly, while FitLabel turns it into a style rule and repeats the fit when its text, base
 * font, colour or size changes.
 */
#include "widgets/TouchStyle.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace touchstyle {

QFont font(int pointSize, int weight)
{
    QFont f(QStringLiteral("SimHei"), pointSize, weight);
    return f;
}

QFont pixelFont(int pixelSize, int weight)
{
    QFont f(QStringLiteral("SimHei"));
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QFont fittingFont(const QFont& base, const QRect& box, int flags, const QString& text, int minimumPixels)
{
    QFont f = base;
    // QFontInfo gives pixels even for a font set in points, where QFont::pixelSize() returns -1.
    const int start = QFontInfo(base).pixelSize();
    for (int pixels = start; pixels >= minimumPixels; --pixels) {
        f.setPixelSize(pixels);
        const QRect needed = QFontMetrics(f).boundingRect(box, flags, text);
        if (needed.width() <= box.width() && needed.height() <= box.height())
            return f;
    }
    // Nothing fitted, so the text gets the floor size and may still overflow the box.
    f.setPixelSize(minimumPixels);
    return f;
}

void drawFittedText(QPainter& painter, const QRect& box, int flags, const QString& text, const QFont& base)
{
    // Measuring and drawing need the same flags, or the line breaks would differ from those that
    // were fitted.
    painter.setFont(fittingFont(base, box, flags | Qt::TextWordWrap, text));
    painter.drawText(box, flags | Qt::TextWordWrap, text);
}

QString fontRule(const QFont& font)
{
    return QStringLiteral("font-family: SimHei;font-size: %1px;font-weight: %2;")
        .arg(QFontInfo(font).pixelSize())
        .arg(font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"));
}

QString keypadStyleSheet()
{
    return QStringLiteral(
        "QWidget#keypad{background-color: #353D45;border: 1px solid #707070;}"
        "QPushButton{background-color: #4A545E;color: #FFFFFF;border: 1px solid #707070;border-radius: 4px;"
        "font-family: SimHei;font-size: 30px;}"
        "QPushButton:pressed{background-color: #FFC107;color: #262E34;}"
        "QPushButton:checked{background-color: #2687F2;}"
        "QPushButton[role=\"function\"]{background-color: #2687F2;font-size: 22px;}"
        "QPushButton[role=\"function\"]:pressed{background-color: #FFC107;color: #262E34;}");
}

} // namespace touchstyle

FitLabel::FitLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
    , base_(font())
{
    setWordWrap(true);
}

void FitLabel::setBaseFont(const QFont& font)
{
    base_ = font;
    fit();
}

// QLabel::setText() is not virtual, so a call through a QLabel pointer skips the fit.
void FitLabel::setText(const QString& text)
{
    QLabel::setText(text);
    fit();
}

void FitLabel::setTextColor(const QColor& color)
{
    color_ = color;
    fit();
}

void FitLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

// Starts from base_ rather than the current font, so the text can grow again when the label does.
// The lower bound of 1 covers a label smaller than its margins.
void FitLabel::fit()
{
    const int inset = 2 * margin() + 2 * frameWidth();
    const QRect box(0, 0, qMax(1, width() - inset), qMax(1, height() - inset));
    const QFont fitted
        = touchstyle::fittingFont(base_, box, static_cast<int>(alignment()) | Qt::TextWordWrap, text());
    // Replaces the label's whole style sheet, so colour and font must be written together, and a
    // sheet set from outside is lost at the next fit.
    setStyleSheet(QStringLiteral("QLabel{color: %1;background: transparent;%2}")
                      .arg(color_.name(), touchstyle::fontRule(fitted)));
}
