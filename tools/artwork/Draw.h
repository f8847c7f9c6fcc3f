#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

// The house look shared by every picture: flat white glyphs with a few signal
// colours, drawn on the panel's dark blue-grey. Icons are designed in a 64 x 64
// box and scaled to their pixel size, so they stay crisp at any size.
namespace artwork::draw {

namespace colour {
const QColor glyph(255, 255, 255);
const QColor panel(0x35, 0x3D, 0x45);
const QColor panelDark(0x26, 0x2E, 0x34);
const QColor panelDeep(0x1A, 0x20, 0x25);
const QColor panelLight(0x4F, 0x59, 0x63);
const QColor frame(0x70, 0x70, 0x70);
const QColor blue(0x26, 0x87, 0xF2);
const QColor red(0xF2, 0x4C, 0x3F);
const QColor green(0x4C, 0xAF, 0x50);
const QColor amber(0xFF, 0xC1, 0x07);
const QColor cyan(0x00, 0xE5, 0xFF);
const QColor ink(0x33, 0x33, 0x33);
} // namespace colour

// The glyph stroke: round caps and joins read well from arm's length.
QPen stroke(qreal width, const QColor& colour = colour::glyph);

// Prepares a painter for an icon: antialiased, scaled to a 64 x 64 design box.
void beginIcon(QPainter& painter, const QSizeF& size);

// Strokes a path after cutting a transparent gap around it, so an overlapping
// glyph stays separate on any button colour.
void strokeWithGap(QPainter& painter, const QPainterPath& path, qreal width, qreal gap,
    const QColor& colour = colour::glyph);
void fillWithGap(QPainter& painter, const QPainterPath& path, qreal gap, const QColor& colour);

QPainterPath arrowHead(const QPointF& tip, qreal angle_deg, qreal length, qreal half_width);
// A straight arrow from `from` to `to` with a filled head at `to`.
void arrow(QPainter& painter, const QPointF& from, const QPointF& to, qreal width, qreal head);
// A circular arrow: arc from start_deg turning span_deg (Qt angles: counter-clockwise
// positive, 0 at three o'clock) with a filled head at its end.
void circularArrow(QPainter& painter, const QPointF& centre, qreal radius, qreal start_deg, qreal span_deg,
    qreal width, qreal head, const QColor& colour = colour::glyph);

QPainterPath gearPath(const QPointF& centre, qreal outer, qreal inner, qreal hole, int teeth);

// Small round status badge at the lower right of an icon, cut out of the glyph.
enum class BadgeMark { Plus, Cross, Minus, ArrowDown, ArrowUp, Eye, Turn };
void badge(QPainter& painter, const QColor& fill, BadgeMark mark, const QPointF& centre = {48, 48},
    qreal radius = 14);

// Common glyph parts.
void picture(QPainter& painter, const QRectF& box, qreal width);
void camera(QPainter& painter, const QRectF& box, qreal width, bool lens = true);
void magnifier(QPainter& painter, const QPointF& centre, qreal radius, qreal width);
void dashedRect(QPainter& painter, const QRectF& box, qreal width);
void handle(QPainter& painter, const QPointF& centre, qreal half);
void trashCan(QPainter& painter, const QRectF& box, qreal width);
void cylinder(QPainter& painter, const QRectF& box, qreal width);

} // namespace artwork::draw
