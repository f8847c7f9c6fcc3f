/*
 * Paints the larger control surfaces: backdrops, slider parts, push buttons, lamps, the round
 * buttons that float over an image, and the logo. Surfaces that must stretch work in target pixels
 * after smooth, so their borders and corner radii keep their thickness at any size, while the
 * round pieces scale a fixed box of 64 or 40 units. Shapes are layered from shadow to body to
 * highlight, so the order of the drawing calls is part of the look. Painter state is left changed
 * on return, which is why logoBanner wraps its call to logoMark.
 */
#include "tools/artwork/Panels.h"

#include "tools/artwork/Draw.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace artwork::panels {

using namespace artwork::draw;

namespace {

// Takes the colour by value, so the shared constants keep their own alpha. The alpha runs from 0
// to 255.
QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

void smooth(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
}

// The dark translucent disc behind the buttons that float over camera images,
// so they stay readable on a bright mould as on a dark one.
void floatingDisc(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::black, 70));
    // The shadow sits 1.5 units lower than the disc. It ends at y = 63.5 while the disc with half
    // its pen ends at 62.1, so a thin crescent shows below.
    p.drawEllipse(QPointF(32, 33.5), 30, 30);
    QRadialGradient fill(QPointF(32, 22), 34);
    fill.setColorAt(0, withAlpha(colour::panelLight, 235));
    fill.setColorAt(1, withAlpha(colour::panelDark, 225));
    p.setBrush(fill);
    p.setPen(stroke(2.2, withAlpha(colour::glyph, 200)));
    p.drawEllipse(QPointF(32, 32), 29, 29);
}

void moveArrow(QPainter& p, const QSizeF& size, qreal angle_deg)
{
    // floatingDisc leaves the painter scaled to the 64 x 64 box, and the coordinates below rely on
    // that.
    floatingDisc(p, size);
    p.translate(32, 32);
    // QPainter turns clockwise for positive angles, so the sign is flipped to make angle_deg
    // counter-clockwise. With 90 the tip at (19,0) ends up 19 units above the centre. The
    // translation must come first so that the turn is about the middle of the disc.
    p.rotate(-angle_deg);
    QPainterPath arrowPath;
    arrowPath.moveTo(19, 0);
    arrowPath.lineTo(3, -14);
    arrowPath.lineTo(3, -6);
    arrowPath.lineTo(-17, -6);
    arrowPath.lineTo(-17, 6);
    arrowPath.lineTo(3, 6);
    arrowPath.lineTo(3, 14);
    arrowPath.closeSubpath();
    p.setPen(stroke(2.5));
    p.setBrush(colour::glyph);
    p.drawPath(arrowPath);
}

void zoom(QPainter& p, const QSizeF& size, bool plus)
{
    floatingDisc(p, size);
    p.setPen(stroke(4.5));
    p.setBrush(Qt::NoBrush);
    const QPointF c(28, 28);
    p.drawEllipse(c, 13, 13);
    p.setPen(stroke(7));
    p.drawLine(QPointF(38, 38), QPointF(47, 47));
    p.setPen(stroke(4));
    p.drawLine(QPointF(21, 28), QPointF(35, 28));
    if (plus)
        p.drawLine(QPointF(28, 21), QPointF(28, 35));
}

void lamp(QPainter& p, const QSizeF& size, const QColor& bright, const QColor& dark, bool glowing)
{
    smooth(p);
    p.scale(size.width() / 40.0, size.height() / 40.0);
    const QPointF c(20, 20);
    if (glowing) {
        QRadialGradient glow(c, 20);
        // Within 0.6 of the radius, 12 units, the glow is constant, and it fades to nothing at 20.
        // The bezel of radius 16.5 hides the inner part, so what shows starts at an alpha of about
        // 70.
        glow.setColorAt(0.6, withAlpha(bright, 160));
        glow.setColorAt(1.0, withAlpha(bright, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 20, 20);
    }
    // Metal bezel.
    QLinearGradient bezel(QPointF(0, 3), QPointF(0, 37));
    bezel.setColorAt(0, QColor(0xB0, 0xBB, 0xC5));
    bezel.setColorAt(1, QColor(0x3A, 0x43, 0x4B));
    p.setPen(Qt::NoPen);
    p.setBrush(bezel);
    p.drawEllipse(c, 16.5, 16.5);
    QRadialGradient lens(QPointF(17, 16), 16);
    lens.setColorAt(0, bright);
    lens.setColorAt(1, dark);
    p.setBrush(lens);
    p.drawEllipse(c, 13.5, 13.5);
    QLinearGradient shine(QPointF(0, 8), QPointF(0, 20));
    shine.setColorAt(0, withAlpha(Qt::white, glowing ? 190 : 120));
    shine.setColorAt(1, withAlpha(Qt::white, 0));
    p.setBrush(shine);
    p.drawEllipse(QRectF(12, 8.5, 16, 10));
}

void slab(QPainter& p, const QSizeF& size, qreal radius, const QColor& top, const QColor& bottom,
    const QColor& border)
{
    smooth(p);
    // Inset by one pixel so that the outer half of the 1.5 pixel border, 0.75, is not clipped at
    // the edge.
    QRectF r(1, 1, size.width() - 2, size.height() - 2);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(border, 1.5));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
}

} // namespace

void background(QPainter& p, const QSizeF& size)
{
    smooth(p);
    const qreal w = size.width(), h = size.height();
    // The radius follows the width only. At 1000 x 600 it is 750 around (500,210), and the
    // farthest corner lies about 634 away, so the darkest stop is not quite reached.
    QRadialGradient base(QPointF(w * 0.5, h * 0.35), w * 0.75);
    base.setColorAt(0, QColor(0x34, 0x3F, 0x4A));
    base.setColorAt(0.55, QColor(0x23, 0x2B, 0x33));
    base.setColorAt(1, QColor(0x12, 0x16, 0x1A));
    p.fillRect(QRectF(0, 0, w, h), base);
    // A broad soft sheen across the top, like light on a painted steel panel.
    QLinearGradient sheen(QPointF(0, 0), QPointF(w * 0.35, h));
    sheen.setColorAt(0, withAlpha(Qt::white, 16));
    sheen.setColorAt(0.5, withAlpha(Qt::white, 0));
    p.fillRect(QRectF(0, 0, w, h), sheen);
}

void title(QPainter& p, const QSizeF& size)
{
    smooth(p);
    const qreal w = size.width(), h = size.height();
    QLinearGradient g(QPointF(0, 0), QPointF(0, h));
    g.setColorAt(0, QColor(0x45, 0x51, 0x5C));
    g.setColorAt(0.5, QColor(0x33, 0x3C, 0x45));
    g.setColorAt(1, QColor(0x26, 0x2E, 0x34));
    p.fillRect(QRectF(0, 0, w, h), g);
    p.fillRect(QRectF(0, 0, w, 1), withAlpha(Qt::white, 50));
    QLinearGradient glow(QPointF(0, h - 10), QPointF(0, h));
    glow.setColorAt(0, withAlpha(colour::blue, 0));
    glow.setColorAt(1, withAlpha(colour::blue, 90));
    p.fillRect(QRectF(0, h - 10, w, 10), glow);
    // Painted over the glow, of which only the upper 7 of 10 pixels stay visible. Both heights are
    // fixed and do not grow with h.
    p.fillRect(QRectF(0, h - 3, w, 3), colour::blue);
}

void line(QPainter& p, const QSizeF& size)
{
    smooth(p);
    const qreal w = size.width(), h = size.height();
    const QColor core(0x4F, 0xC3, 0xF7);
    QLinearGradient across(QPointF(0, 0), QPointF(0, h));
    across.setColorAt(0, withAlpha(core, 0));
    across.setColorAt(0.35, withAlpha(core, 70));
    across.setColorAt(0.5, withAlpha(Qt::white, 255));
    across.setColorAt(0.65, withAlpha(core, 70));
    across.setColorAt(1, withAlpha(core, 0));
    // Built in a separate image because the DestinationIn pass below scales the alpha of whatever
    // it covers; done on p, it would also fade what was already painted there. A new QImage has
    // undefined content, hence the fill.
    QImage band(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    band.fill(Qt::transparent);
    {
        // The inner block ends bp, and with it the painting on band, before band is drawn.
        QPainter bp(&band);
        bp.fillRect(QRectF(0, 0, w, h), across);
        // Fade out at both ends.
        QLinearGradient ends(QPointF(0, 0), QPointF(w, 0));
        ends.setColorAt(0, withAlpha(Qt::black, 0));
        ends.setColorAt(0.08, withAlpha(Qt::black, 255));
        ends.setColorAt(0.92, withAlpha(Qt::black, 255));
        ends.setColorAt(1, withAlpha(Qt::black, 0));
        // DestinationIn keeps the band and multiplies it by the alpha of ends, so the black itself
        // does not show. At a width of 1000 the fade takes 80 pixels at each end.
        bp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        bp.fillRect(QRectF(0, 0, w, h), ends);
    }
    p.drawImage(0, 0, band);
}

void edit(QPainter& p, const QSizeF& size)
{
    smooth(p);
    const QRectF r(1, 1, size.width() - 2, size.height() - 2);
    p.setPen(QPen(colour::frame, 2));
    p.setBrush(colour::panelDeep);
    p.drawRoundedRect(r, 5, 5);
    QLinearGradient inner(r.topLeft(), r.topLeft() + QPointF(0, 10));
    inner.setColorAt(0, withAlpha(Qt::black, 120));
    inner.setColorAt(1, withAlpha(Qt::black, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(inner);
    // Starts two pixels inside r, while the frame's pen reaches only one pixel inwards, so the
    // shadow does not darken the frame.
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 4, 4);
    p.setPen(QPen(withAlpha(Qt::white, 45), 1));
    p.drawLine(QPointF(r.left() + 5, r.bottom() - 1.5), QPointF(r.right() - 5, r.bottom() - 1.5));
}

// The slider: groove (the part the handle has not passed), filled part and handle.
void sliderGroove(QPainter& p, const QSizeF& size)
{
    smooth(p);
    const qreal h = size.height();
    const QRectF r(1, 1, size.width() - 2, h - 2);
    p.setPen(QPen(colour::frame, 1.5));
    p.setBrush(colour::panelDeep);
    // The radius is half the height of r, which gives fully round ends: h = 20 makes r 18 high
    // with radius 9. The inset shadow below follows suit, 15 high with radius 7.5.
    p.drawRoundedRect(r, h / 2 - 1, h / 2 - 1);
    QLinearGradient inner(QPointF(0, 2), QPointF(0, h / 2));
    inner.setColorAt(0, withAlpha(Qt::black, 140));
    inner.setColorAt(1, withAlpha(Qt::black, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(inner);
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), h / 2 - 2.5, h / 2 - 2.5);
}

void sliderFilled(QPainter& p, const QSizeF& size)
{
    smooth(p);
    const qreal h = size.height();
    const QRectF r(1, 1, size.width() - 2, h - 2);
    QLinearGradient g(QPointF(0, 1), QPointF(0, h - 1));
    g.setColorAt(0, QColor(0x6F, 0xB4, 0xFF));
    g.setColorAt(0.5, colour::blue);
    g.setColorAt(1, QColor(0x17, 0x5D, 0xB0));
    p.setPen(QPen(QColor(0x14, 0x4E, 0x94), 1.5));
    p.setBrush(g);
    // Same rectangle, radius and pen width as sliderGroove, so at equal size it covers the
    // groove's outline.
    p.drawRoundedRect(r, h / 2 - 1, h / 2 - 1);
    p.setPen(QPen(withAlpha(Qt::white, 110), 1.2));
    p.drawLine(QPointF(h / 2, 3.5), QPointF(size.width() - h / 2, 3.5));
}

void sliderHandle(QPainter& p, const QSizeF& size)
{
    smooth(p);
    p.scale(size.width() / 40.0, size.height() / 40.0);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::black, 90));
    p.drawEllipse(QPointF(20, 21.5), 18, 18);
    QLinearGradient body(QPointF(0, 3), QPointF(0, 37));
    body.setColorAt(0, QColor(0xF2, 0xF5, 0xF7));
    body.setColorAt(1, QColor(0x8F, 0x9A, 0xA4));
    p.setPen(QPen(colour::blue, 2.5));
    p.setBrush(body);
    p.drawEllipse(QPointF(20, 20), 16.5, 16.5);
    p.setPen(QPen(QColor(0x5A, 0x65, 0x70), 2, Qt::SolidLine, Qt::RoundCap));
    for (qreal x : {14.0, 20.0, 26.0})
        p.drawLine(QPointF(x, 13), QPointF(x, 27));
}

void buttonUp(QPainter& p, const QSizeF& size)
{
    slab(p, size, 6, QColor(0x5E, 0x6A, 0x75), QColor(0x40, 0x49, 0x52), colour::frame);
    p.setPen(QPen(withAlpha(Qt::white, 70), 1.2));
    p.drawLine(QPointF(6, 2.8), QPointF(size.width() - 6, 2.8));
}

void buttonDown(QPainter& p, const QSizeF& size)
{
    // The gradient runs the other way from buttonUp, darker at the top, and the shadow below
    // deepens the upper edge, so the slab looks pressed in.
    slab(p, size, 6, QColor(0x17, 0x5D, 0xB0), colour::blue, QColor(0x6F, 0xB4, 0xFF));
    QLinearGradient inner(QPointF(0, 2), QPointF(0, 12));
    inner.setColorAt(0, withAlpha(Qt::black, 110));
    inner.setColorAt(1, withAlpha(Qt::black, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(inner);
    p.drawRoundedRect(QRectF(2.5, 2.5, size.width() - 5, size.height() - 5), 5, 5);
}

void outputOn(QPainter& p, const QSizeF& size)
{
    lamp(p, size, QColor(0xB9, 0xF6, 0xCA), QColor(0x1B, 0x8A, 0x2E), true);
}

void outputOff(QPainter& p, const QSizeF& size)
{
    lamp(p, size, QColor(0xE5, 0x73, 0x73), QColor(0x6A, 0x12, 0x12), false);
}

void origin(QPainter& p, const QSizeF& size)
{
    floatingDisc(p, size);
    // Corners pointing outwards around a full frame: back to the whole picture.
    p.setPen(stroke(4));
    const qreal a = 11, l = 8;
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            // a + 4 places the corners 15 units from the centre on both axes. For sx = sy = -1
            // that is (17,17), with arms ending at (25,17) and (17,25).
            const QPointF c(32 + sx * (a + 4), 32 + sy * (a + 4));
            p.drawLine(c, c - QPointF(sx * l, 0));
            p.drawLine(c, c - QPointF(0, sy * l));
        }
    p.setPen(Qt::NoPen);
    p.setBrush(colour::glyph);
    p.drawRoundedRect(QRectF(25, 25, 14, 14), 2, 2);
}

void moveUp(QPainter& p, const QSizeF& size)
{
    // Angles are counter-clockwise from the right, so 90 points up and 270 down.
    moveArrow(p, size, 90);
}
void moveDown(QPainter& p, const QSizeF& size)
{
    moveArrow(p, size, 270);
}
void moveLeft(QPainter& p, const QSizeF& size)
{
    moveArrow(p, size, 180);
}
void moveRight(QPainter& p, const QSizeF& size)
{
    moveArrow(p, size, 0);
}
void enlarge(QPainter& p, const QSizeF& size)
{
    zoom(p, size, true);
}
void reduce(QPainter& p, const QSizeF& size)
{
    zoom(p, size, false);
}

void logoMark(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    // A mould plate with its four guide pillars and a camera lens in the middle.
    QLinearGradient plate(QPointF(0, 4), QPointF(0, 60));
    plate.setColorAt(0, QColor(0x4F, 0xA3, 0xFF));
    plate.setColorAt(1, QColor(0x17, 0x5D, 0xB0));
    p.setPen(QPen(withAlpha(Qt::white, 200), 2));
    p.setBrush(plate);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(colour::glyph);
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            p.drawEllipse(QPointF(32 + sx * 19, 32 + sy * 19), 4.5, 4.5);
    // The lens is stacked from large to small: the dark disc of 15, a white ring from 8.75 to
    // 12.25, the cyan core of 5, then a glint set up and to the left. Another order would hide the
    // smaller parts.
    p.setBrush(colour::panelDeep);
    p.drawEllipse(QPointF(32, 32), 15, 15);
    p.setPen(stroke(3.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(32, 32), 10.5, 10.5);
    p.setPen(Qt::NoPen);
    p.setBrush(colour::cyan);
    p.drawEllipse(QPointF(32, 32), 5, 5);
    p.setBrush(withAlpha(Qt::white, 220));
    p.drawEllipse(QPointF(28.5, 28.5), 2.2, 2.2);
}

void logoBanner(QPainter& p, const QSizeF& size)
{
    smooth(p);
    const qreal w = size.width(), h = size.height();
    QLinearGradient g(QPointF(0, 0), QPointF(0, h));
    g.setColorAt(0, QColor(0x2E, 0x37, 0x40));
    g.setColorAt(1, colour::panelDark);
    p.fillRect(QRectF(0, 0, w, h), g);
    p.save();
    // Centres the 60 pixel mark vertically: h = 80 gives an offset of 10, while a height below 60
    // makes it negative and cuts the mark at top and bottom. The restore undoes this move and the
    // scale set by logoMark, so the text below is placed in pixels again.
    p.translate(10, (h - 60) / 2);
    logoMark(p, QSizeF(60, 60));
    p.restore();

    // Any installed sans serif will do; the mark carries the logo without text.
    const QStringList families = {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")};
    QFont heavy;
    heavy.setFamilies(families);
    heavy.setBold(true);
    // Type sizes and baselines follow the height, not the width: h = 100 gives fonts of 34 and 20
    // pixels on baselines at 52 and 80. A narrow banner therefore cuts the text off instead of
    // shrinking it.
    heavy.setPixelSize(qRound(h * 0.34));
    QFont light;
    light.setFamilies(families);
    light.setPixelSize(qRound(h * 0.2));
    light.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    QPainterPath text;
    text.addText(QPointF(82, h * 0.52), heavy, QStringLiteral("MOLD"));
    p.fillPath(text, colour::glyph);
    QPainterPath sub;
    sub.addText(QPointF(83, h * 0.80), light, QStringLiteral("MONITOR"));
    p.fillPath(sub, QColor(0x6F, 0xB4, 0xFF));
}

} // namespace artwork::panels
