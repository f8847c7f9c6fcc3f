/*
 * Supplies the shapes that pictures are composed of: pens, arrows, gears, badges and small
 * symbols. beginIcon comes first and maps a 64 x 64 grid onto the picture, so later coordinates
 * and widths can be given in grid units. The gap functions and badge erase a margin to
 * transparency before drawing, so the order of calls matters: a later shape cuts into what lies
 * beneath it. The larger symbols take a box and derive their proportions from it, and they restore
 * the painter's state when done.
 */
#include "tools/artwork/Draw.h"

#include <QtMath>

namespace artwork::draw {

QPen stroke(qreal width, const QColor& colour)
{
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void beginIcon(QPainter& painter, const QSizeF& size)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.scale(size.width() / 64.0, size.height() / 64.0);
}

// The clearing stroke is wider by one gap on each side: width 4 and gap 2.5 clear 9 units. Clear
// mode ignores the colour, so black is only a filler. The restore brings back normal blending
// before the visible stroke.
void strokeWithGap(QPainter& painter, const QPainterPath& path, qreal width, qreal gap, const QColor& colour)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.strokePath(path, stroke(width + 2 * gap, Qt::black));
    painter.restore();
    painter.strokePath(path, stroke(width, colour));
}

// A stroke is centred on the outline, so a width of 2 * gap reaches one gap outwards. The fill
// then clears the inside, which the stroke alone would leave in a large shape.
void fillWithGap(QPainter& painter, const QPainterPath& path, qreal gap, const QColor& colour)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.strokePath(path, stroke(2 * gap, Qt::black));
    painter.fillPath(path, Qt::black);
    painter.restore();
    painter.fillPath(path, colour);
}

// Angles run counter-clockwise from the right while y grows downwards, hence the minus before the
// sine. With a tip at (32, 10), angle 90, length 12 and half width 6 the head points up and its
// base runs from (38, 22) to (26, 22).
QPainterPath arrowHead(const QPointF& tip, qreal angle_deg, qreal length, qreal half_width)
{
    const qreal a = qDegreesToRadians(angle_deg);
    const QPointF dir(qCos(a), -qSin(a));
    const QPointF normal(-dir.y(), dir.x());
    const QPointF base = tip - dir * length;
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(base + normal * half_width);
    head.lineTo(base - normal * half_width);
    head.closeSubpath();
    return head;
}

// Changes the painter's pen and brush without restoring them, so set your own again afterwards.
void arrow(QPainter& painter, const QPointF& from, const QPointF& to, qreal width, qreal head)
{
    const QLineF line(from, to);
    const qreal angle = line.angle();
    const qreal a = qDegreesToRadians(angle);
    const QPointF dir(qCos(a), -qSin(a));
    painter.setPen(stroke(width));
    // The shaft stops short of the tip so that its round cap stays under the head. With a head of
    // 10 it ends 8 before the tip, 2 inside the head's base.
    painter.drawLine(from, to - dir * head * 0.8);
    QPainterPath tip = arrowHead(to, angle, head, head * 0.75);
    painter.setPen(stroke(width * 0.5));
    painter.setBrush(colour::glyph);
    painter.drawPath(tip);
    painter.setBrush(Qt::NoBrush);
}

// Positive spans run counter-clockwise, negative ones clockwise. The radius must not be zero, as
// the room for the head is divided by it: radius 20 and head 10 give 0.3 radians, so the arc ends
// about 17 degrees early.
void circularArrow(QPainter& painter, const QPointF& centre, qreal radius, qreal start_deg, qreal span_deg,
    qreal width, qreal head, const QColor& colour)
{
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Leave room for the head so the stroke does not poke through its tip.
    const qreal head_deg = qRadiansToDegrees(head * 0.6 / radius) * (span_deg < 0 ? -1 : 1);
    QPainterPath arc;
    arc.arcMoveTo(box, start_deg);
    arc.arcTo(box, start_deg, span_deg - head_deg);
    painter.strokePath(arc, stroke(width, colour));

    // The tip uses the full span, not the shortened arc. From 0 over 90 degrees it lies at the top
    // of the circle and the head points along 180 degrees, to the left.
    const qreal end = qDegreesToRadians(start_deg + span_deg);
    const QPointF tip(centre.x() + radius * qCos(end), centre.y() - radius * qSin(end));
    // Tangent direction of travel: counter-clockwise for positive spans.
    const qreal tangent = start_deg + span_deg + (span_deg > 0 ? 90 : -90);
    QPainterPath headPath = arrowHead(tip, tangent, head, head * 0.75);
    painter.save();
    painter.setPen(stroke(width * 0.4, colour));
    painter.setBrush(colour);
    painter.drawPath(headPath);
    painter.restore();
}

// Each tooth takes four points, two on the outer radius and two on the inner. With 8 teeth a step
// is 11.25 degrees and the shift 1.35, so a tooth top spans 8.55 degrees and a flank 13.95, which
// makes the sides slope.
QPainterPath gearPath(const QPointF& centre, qreal outer, qreal inner, qreal hole, int teeth)
{
    QPainterPath gear;
    const int steps = teeth * 4;
    for (int i = 0; i < steps; ++i) {
        // Tooth top, flank, root, flank: a trapezoid tooth profile.
        const qreal a0 = 2 * M_PI * i / steps;
        const qreal r = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const qreal a
            = a0 + ((i % 4 == 1 || i % 4 == 3) ? -0.12 * 2 * M_PI / steps : 0.12 * 2 * M_PI / steps);
        const QPointF p(centre.x() + r * qCos(a), centre.y() + r * qSin(a));
        // Without the moveTo the outline would start at the origin.
        if (i == 0)
            gear.moveTo(p);
        else
            gear.lineTo(p);
    }
    gear.closeSubpath();
    if (hole > 0)
        gear.addEllipse(centre, hole, hole);
    // With the odd-even rule the ellipse inside the gear is left empty when the path is filled.
    gear.setFillRule(Qt::OddEvenFill);
    return gear;
}

// Clears a ring 3 units wider than the disc, then draws the disc and its mark. Mark sizes follow
// the radius: 10 gives a half length of 5 and a line width of 3.
void badge(QPainter& painter, const QColor& fill, BadgeMark mark, const QPointF& centre, qreal radius)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(centre, radius + 3, radius + 3);
    painter.restore();

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, radius, radius);
    const qreal r = radius * 0.5;
    const qreal w = radius * 0.3;
    painter.setPen(stroke(w));
    painter.setBrush(Qt::NoBrush);
    const qreal x = centre.x();
    const qreal y = centre.y();
    switch (mark) {
    case BadgeMark::Plus:
        painter.drawLine(QPointF(x - r, y), QPointF(x + r, y));
        painter.drawLine(QPointF(x, y - r), QPointF(x, y + r));
        break;
    case BadgeMark::Cross:
        // Diagonals are longer than their offsets, so 0.8 brings each arm to about 1.13 r instead
        // of 1.41 r.
        painter.drawLine(QPointF(x - r * 0.8, y - r * 0.8), QPointF(x + r * 0.8, y + r * 0.8));
        painter.drawLine(QPointF(x + r * 0.8, y - r * 0.8), QPointF(x - r * 0.8, y + r * 0.8));
        break;
    case BadgeMark::Minus:
        painter.drawLine(QPointF(x - r, y), QPointF(x + r, y));
        break;
    case BadgeMark::ArrowDown:
    case BadgeMark::ArrowUp: {
        // y grows downwards, so s = 1 points the arrow down and -1 mirrors the same three lines.
        const qreal s = mark == BadgeMark::ArrowDown ? 1 : -1;
        painter.drawLine(QPointF(x, y - s * r), QPointF(x, y + s * r * 0.9));
        painter.drawLine(QPointF(x - r * 0.7, y + s * r * 0.2), QPointF(x, y + s * r * 0.9));
        painter.drawLine(QPointF(x + r * 0.7, y + s * r * 0.2), QPointF(x, y + s * r * 0.9));
        break;
    }
    case BadgeMark::Eye: {
        QPainterPath eye;
        eye.moveTo(x - r * 1.1, y);
        eye.quadTo(x, y - r * 1.2, x + r * 1.1, y);
        eye.quadTo(x, y + r * 1.2, x - r * 1.1, y);
        painter.setPen(stroke(w * 0.7));
        painter.drawPath(eye);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour::glyph);
        painter.drawEllipse(centre, r * 0.38, r * 0.38);
        break;
    }
    case BadgeMark::Turn:
        // The arrow is drawn with the caller's pen and brush, not the badge's. The new save gives
        // the restore after the switch its partner.
        painter.restore();
        painter.save();
        circularArrow(painter, centre, r * 0.95, 120, -280, w * 0.8, r * 0.8);
        break;
    }
    painter.restore();
}

void picture(QPainter& painter, const QRectF& box, qreal width)
{
    painter.save();
    painter.setPen(stroke(width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, width * 1.2, width * 1.2);
    // Mountains and sun: reads as "picture" at any size.
    const qreal l = box.left() + width;
    const qreal b = box.bottom() - width * 0.8;
    const qreal w = box.width() - 2 * width;
    const qreal h = box.height();
    QPainterPath hills;
    hills.moveTo(l, b);
    hills.lineTo(l + w * 0.30, box.top() + h * 0.45);
    hills.lineTo(l + w * 0.52, box.top() + h * 0.70);
    hills.lineTo(l + w * 0.70, box.top() + h * 0.52);
    hills.lineTo(l + w, b);
    hills.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour::glyph);
    painter.drawPath(hills);
    const qreal sun = h * 0.11;
    painter.drawEllipse(QPointF(box.right() - width - w * 0.22, box.top() + width + h * 0.2), sun, sun);
    painter.restore();
}

// The top fifth of the box is the hump and the rest the body: a height of 40 gives 8 and 32, and a
// lens radius of 9.6. The hump's outline stays open at the bottom, where the body's edge closes
// it.
void camera(QPainter& painter, const QRectF& box, qreal width, bool lens)
{
    painter.save();
    painter.setPen(stroke(width));
    painter.setBrush(Qt::NoBrush);
    const qreal hump = box.height() * 0.2;
    QPainterPath body;
    const QRectF main(box.left(), box.top() + hump, box.width(), box.height() - hump);
    body.addRoundedRect(main, width * 1.5, width * 1.5);
    QPainterPath top;
    const qreal tw = box.width() * 0.36;
    const qreal tx = box.center().x() - tw / 2;
    top.moveTo(tx - width * 0.8, main.top());
    top.lineTo(tx + width * 0.6, box.top());
    top.lineTo(tx + tw - width * 0.6, box.top());
    top.lineTo(tx + tw + width * 0.8, main.top());
    painter.drawPath(body);
    painter.drawPath(top);
    if (lens) {
        const qreal r = main.height() * 0.30;
        painter.drawEllipse(main.center(), r, r);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour::glyph);
    painter.drawEllipse(QPointF(main.left() + main.width() * 0.14, main.top() + main.height() * 0.22),
        width * 0.55, width * 0.55);
    painter.restore();
}

void magnifier(QPainter& painter, const QPointF& centre, qreal radius, qreal width)
{
    QPainterPath glass;
    glass.addEllipse(centre, radius, radius);
    // 0.7071 is the cosine of 45 degrees, so the handle starts on the rim at the lower right. With
    // radius 10 it runs from about 7.07 to 15.57 on both axes.
    const qreal d = radius * 0.7071;
    QPainterPath handlePath;
    handlePath.moveTo(centre + QPointF(d, d));
    handlePath.lineTo(centre + QPointF(d + radius * 0.85, d + radius * 0.85));
    strokeWithGap(painter, glass, width, 2.5);
    // The handle comes second, so its gap cuts the rim; in the other order the rim's gap would cut
    // the handle.
    strokeWithGap(painter, handlePath, width * 1.5, 2.5);
}

// Dash lengths count in pen widths: at width 3 a dash is 4.8 and a space 3. Round caps would add
// half a width at each end and close the spaces.
void dashedRect(QPainter& painter, const QRectF& box, qreal width)
{
    painter.save();
    QPen pen = stroke(width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setDashPattern({1.6, 1.0});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.restore();
}

void handle(QPainter& painter, const QPointF& centre, qreal half)
{
    painter.save();
    painter.setPen(stroke(half * 0.45, colour::glyph));
    painter.setBrush(colour::blue);
    painter.drawRect(QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half));
    painter.restore();
}

void trashCan(QPainter& painter, const QRectF& box, qreal width)
{
    painter.save();
    painter.setPen(stroke(width));
    painter.setBrush(Qt::NoBrush);
    const qreal lidY = box.top() + box.height() * 0.18;
    painter.drawLine(QPointF(box.left(), lidY), QPointF(box.right(), lidY));
    const qreal hw = box.width() * 0.17;
    QPainterPath knob;
    knob.moveTo(box.center().x() - hw, lidY);
    knob.lineTo(box.center().x() - hw, box.top());
    knob.lineTo(box.center().x() + hw, box.top());
    knob.lineTo(box.center().x() + hw, lidY);
    painter.drawPath(knob);
    QPainterPath bin;
    // The bin narrows from 10% inset at the top to 18% at the bottom: 4 and 7.2 in a box 40 wide.
    // Its path stays open under the lid.
    const qreal inset = box.width() * 0.1;
    bin.moveTo(box.left() + inset, lidY + width);
    bin.lineTo(box.left() + inset * 1.8, box.bottom());
    bin.lineTo(box.right() - inset * 1.8, box.bottom());
    bin.lineTo(box.right() - inset, lidY + width);
    painter.drawPath(bin);
    const qreal top = lidY + width * 2.2;
    const qreal bottom = box.bottom() - width * 1.6;
    for (qreal f : {-0.18, 0.0, 0.18}) {
        const qreal x = box.center().x() + f * box.width();
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    }
    painter.restore();
}

// In a box 50 high the ellipses are 14 high and start at 0, 18 and 36, so the last ends exactly at
// the bottom edge.
void cylinder(QPainter& painter, const QRectF& box, qreal width)
{
    painter.save();
    painter.setPen(stroke(width));
    painter.setBrush(Qt::NoBrush);
    const qreal eh = box.height() * 0.28;
    const QRectF topEllipse(box.left(), box.top(), box.width(), eh);
    painter.drawEllipse(topEllipse);
    for (int i = 1; i <= 2; ++i) {
        QPainterPath band;
        const QRectF e(box.left(), box.top() + i * (box.height() - eh) / 2.0, box.width(), eh);
        // From 180 degrees over another 180 the arc passes through the bottom, so only the front
        // half of each lower ring is drawn.
        band.arcMoveTo(e, 180);
        band.arcTo(e, 180, 180);
        painter.drawPath(band);
    }
    // The sides run between the middles of the first and last ellipse, where these touch the box
    // edges.
    painter.drawLine(QPointF(box.left(), box.top() + eh / 2), QPointF(box.left(), box.bottom() - eh / 2));
    painter.drawLine(QPointF(box.right(), box.top() + eh / 2), QPointF(box.right(), box.bottom() - eh / 2));
    painter.restore();
}

} // namespace artwork::draw
