#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

class QPainter;

// Fonts and colours the touch widgets share. GUI thread only.
namespace touchstyle {

// SimHei (a fontconfig alias maps it to an installed CJK font).
QFont font(int pointSize, int weight = QFont::Normal);
QFont pixelFont(int pixelSize, int weight = QFont::Normal);

// The largest font of `base`'s family, not above `base`'s size and not below
// `minimumPixels`, in which `text` fits `box` with `flags` (add Qt::TextWordWrap
// to let it wrap).
QFont fittingFont(
    const QFont& base, const QRect& box, int flags, const QString& text, int minimumPixels = 12);
// Draws `text` in `box`, shrinking the font until it fits.
void drawFittedText(QPainter& painter, const QRect& box, int flags, const QString& text, const QFont& base);

// A style sheet declaration block for `font` in pixels. Fonts set this way hold
// even under a parent's style sheet that sets font sizes (a plain setFont does not).
QString fontRule(const QFont& font);

// Colours of the message boxes.
inline const QColor kHeader{0x35, 0x3D, 0x45};
inline const QColor kBody{0x26, 0x2E, 0x34};
inline const QColor kBlue{0x26, 0x87, 0xF2};
inline const QColor kRed{0xF2, 0x4C, 0x3F};

// Colours of the pads: dark keys, light glyphs, a yellow flash while pressed.
QString keypadStyleSheet();

} // namespace touchstyle

// A label that shrinks its font (down to a floor) until its text fits, wrapping
// at word boundaries, so texts of every language stay whole in a fixed box.
class FitLabel : public QLabel {
    Q_OBJECT
public:
    explicit FitLabel(const QString& text = QString(), QWidget* parent = nullptr);

    void setBaseFont(const QFont& font);
    void setText(const QString& text);
    void setTextColor(const QColor& color);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QFont base_;
    QColor color_{Qt::white};
};
