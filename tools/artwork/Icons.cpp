/*
 * Paints the button icons as vector drawings, one free function per picture, in design units that
 * are scaled to the requested size. All icons except warn begin with beginIcon, directly or
 * through chevron or snapshot, because their coordinates only make sense in its box. Shapes are
 * then painted back to front: the base glyph, a transparent cut where another part overlaps it,
 * then that part or a badge. The painter is the only shared state, and its changed scale, pen and
 * brush are not put back on return.
 */
#include "tools/artwork/Icons.h"

#include "tools/artwork/Draw.h"

#include <QPainterPath>
#include <QtMath>

namespace artwork::icons {

using namespace artwork::draw;

namespace {

constexpr qreal W = 4.5; // main stroke width in the 64 x 64 design box

// Both directions come from one path, with s mirroring it about x = 32. Left uses s = 1 and gives
// (40,14), (22,32), (40,50); right uses s = -1 and gives (24,14), (42,32), (24,50).
void chevron(QPainter& p, const QSizeF& size, bool left, const QColor& colour)
{
    beginIcon(p, size);
    p.setPen(stroke(7, colour));
    const qreal s = left ? 1 : -1;
    QPainterPath path;
    path.moveTo(32 + 8 * s, 14);
    path.lineTo(32 - 10 * s, 32);
    path.lineTo(32 + 8 * s, 50);
    p.drawPath(path);
}

// A camera taking a snapshot of the thing drawn in the badge.
void snapshot(QPainter& p, const QSizeF& size, void (*subject)(QPainter&, const QPointF&))
{
    beginIcon(p, size);
    camera(p, QRectF(4, 8, 46, 36), W);
    const QPointF c(46, 46);
    // Clear wipes the covered pixels to full transparency whatever the brush colour, which needs a
    // target with an alpha channel. The restore brings back normal composition; without it the
    // white disc below would erase too.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Radius 18 against the disc's 15 leaves a transparent ring 3 units wide. 46 + 18 = 64 just
    // reaches the edge of the design box.
    p.drawEllipse(c, 18, 18);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(colour::glyph);
    p.drawEllipse(c, 15, 15);
    subject(p, c);
}

void mouldSubject(QPainter& p, const QPointF& c)
{
    // The open mould: two halves facing each other, each with half the cavity.
    QPainterPath halves;
    halves.addRect(QRectF(c.x() - 11, c.y() - 8, 8, 16));
    halves.addRect(QRectF(c.x() + 3, c.y() - 8, 8, 16));
    // The ellipses are centred on the inner edges of the halves, at c.x - 3 and c.x + 3, so half
    // of each bites 4 units into its plate. Their other halves lie in the slit between the plates,
    // where subtracting them changes nothing.
    QPainterPath cavity;
    cavity.addEllipse(QPointF(c.x() - 3, c.y()), 4, 4.5);
    cavity.addEllipse(QPointF(c.x() + 3, c.y()), 4, 4.5);
    p.fillPath(halves.subtracted(cavity), colour::panelDark);
}

void productSubject(QPainter& p, const QPointF& c)
{
    // A moulded cup seen from the side.
    QPainterPath cup;
    cup.moveTo(c.x() - 9, c.y() - 7);
    cup.lineTo(c.x() + 9, c.y() - 7);
    cup.lineTo(c.x() + 6, c.y() + 8);
    cup.lineTo(c.x() - 6, c.y() + 8);
    cup.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour::panelDark);
    p.drawPath(cup);
    p.setBrush(colour::glyph);
    // The stripe is 18 wide although the cup has already begun to taper here; the ends that stick
    // out fall on the white disc and do not show.
    p.drawRect(QRectF(c.x() - 9, c.y() - 4, 18, 2));
}

} // namespace

void addTemplate(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    picture(p, QRectF(5, 9, 46, 36), W);
    // The badge comes last because it cuts its surroundings out of what is already painted. Its
    // default centre (48,48) and radius 14 cover the picture's lower right corner at (51,45).
    badge(p, colour::green, BadgeMark::Plus);
}

void deleteTemplate(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    picture(p, QRectF(5, 9, 46, 36), W);
    badge(p, colour::red, BadgeMark::Cross);
}

void viewTemplate(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    picture(p, QRectF(5, 7, 46, 36), W);
    // The lens area is emptied first so that the picture's lines do not run through the magnifier.
    // The hole has radius 14 for a lens of radius 9, which leaves room for the lens stroke and a
    // clear rim.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(42, 40), 14, 14);
    p.restore();
    magnifier(p, QPointF(42, 40), 9, W);
}

// The plain and hovered arrows share chevron and differ only in colour, so swapping them does not
// move the shape.
void arrowLeft(QPainter& p, const QSizeF& size)
{
    chevron(p, size, true, colour::ink);
}
void arrowLeftHovered(QPainter& p, const QSizeF& size)
{
    chevron(p, size, true, colour::blue);
}
void arrowRight(QPainter& p, const QSizeF& size)
{
    chevron(p, size, false, colour::ink);
}
void arrowRightHovered(QPainter& p, const QSizeF& size)
{
    chevron(p, size, false, colour::blue);
}

void arrowLeftBold(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(stroke(7.5));
    for (qreal x : {30.0, 48.0}) {
        QPainterPath path;
        path.moveTo(x, 14);
        // The tip lies 16 units left of the open ends: x = 30 puts it at 14, x = 48 at 32.
        path.lineTo(x - 16, 32);
        path.lineTo(x, 50);
        p.drawPath(path);
    }
}

void backup(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    cylinder(p, QRectF(8, 8, 38, 46), W);
    badge(p, colour::green, BadgeMark::ArrowDown);
}

void restore(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    cylinder(p, QRectF(8, 8, 38, 46), W);
    badge(p, colour::amber.darker(110), BadgeMark::Turn);
}

void deleteData(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    trashCan(p, QRectF(12, 6, 40, 52), W);
}

void calibrate(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(stroke(W));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(32, 32), 15, 15);
    p.drawLine(QPointF(32, 6), QPointF(32, 22));
    p.drawLine(QPointF(32, 42), QPointF(32, 58));
    p.drawLine(QPointF(6, 32), QPointF(22, 32));
    p.drawLine(QPointF(42, 32), QPointF(58, 32));
    p.setPen(Qt::NoPen);
    p.setBrush(colour::red);
    p.drawEllipse(QPointF(32, 32), 4.5, 4.5);
    // Corner marks: the calibration points of a touch screen.
    p.setPen(stroke(3.5));
    const qreal m = 4, l = 9;
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            // sx and sy choose the corner and also point the arms back inwards. For sx = sy = -1
            // the corner is (4,4) and the arms end at (13,4) and (4,13).
            const QPointF c(32 + sx * (32 - m), 32 + sy * (32 - m));
            p.drawLine(c, c - QPointF(sx * l, 0));
            p.drawLine(c, c - QPointF(0, sy * l));
        }
}

void cameraSwitch(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    camera(p, QRectF(4, 8, 56, 46), W, false);
    // Two opposed arrows in place of the lens.
    arrow(p, QPointF(19, 31), QPointF(45, 31), 3.5, 8);
    arrow(p, QPointF(45, 43), QPointF(19, 43), 3.5, 8);
}

void retrain(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    camera(p, QRectF(4, 8, 56, 46), W, false);
    // The negative span turns clockwise, from 100 degrees, just left of the top, to -200, which is
    // 160. The remaining 60 degrees stay open at the upper left.
    circularArrow(p, QPointF(32, 36), 10, 100, -300, 4, 8);
}

void cavityManual(QPainter& p, const QSizeF& size)
{
    snapshot(p, size, mouldSubject);
}

void productManual(QPainter& p, const QSizeF& size)
{
    snapshot(p, size, productSubject);
}

void checked(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(Qt::NoPen);
    p.setBrush(colour::blue);
    p.drawRoundedRect(QRectF(3, 3, 58, 58), 10, 10);
    p.setPen(stroke(9));
    QPainterPath tick;
    tick.moveTo(15, 33);
    tick.lineTo(27, 45);
    tick.lineTo(49, 19);
    // drawPath also fills the open tick with the current blue brush. On the blue box that cannot
    // be seen, but a brush of another colour would show as a wedge inside the tick.
    p.drawPath(tick);
}

void unchecked(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(stroke(5, QColor(0xBD, 0xBD, 0xBD)));
    p.setBrush(colour::panelDeep);
    // The outline is centred on the rectangle, so it spans 2.5 to 61.5, close to the 3 to 61 of
    // checked, and the box hardly changes size between the two states.
    p.drawRoundedRect(QRectF(5, 5, 54, 54), 9, 9);
}

void circle(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(stroke(W));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(32, 32), 22, 22);
    for (const QPointF& c : {QPointF(32, 10), QPointF(54, 32), QPointF(32, 54), QPointF(10, 32)})
        handle(p, c, 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(colour::glyph);
    p.drawEllipse(QPointF(32, 32), 3, 3);
}

void rectangle(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(stroke(W));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(10, 14, 44, 36));
    for (const QPointF& c : {QPointF(10, 14), QPointF(54, 14), QPointF(10, 50), QPointF(54, 50)})
        handle(p, c, 4.5);
}

void polygon(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    const QPointF pts[] = {{30, 8}, {56, 26}, {46, 55}, {14, 52}, {8, 24}};
    QPainterPath path;
    path.moveTo(pts[0]);
    // moveTo has used the first point, so the loop starts at 1. Its bound is the number of entries
    // in pts and must change with them; the handle loop below adapts by itself.
    for (int i = 1; i < 5; ++i)
        path.lineTo(pts[i]);
    path.closeSubpath();
    p.strokePath(path, stroke(W));
    for (const QPointF& c : pts)
        handle(p, c, 4.5);
}

void drawGesture(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    QPainterPath loop;
    loop.moveTo(36, 46);
    loop.cubicTo(20, 52, 4, 44, 8, 28);
    loop.cubicTo(12, 12, 34, 4, 46, 12);
    loop.cubicTo(56, 18, 52, 28, 44, 30);
    loop.cubicTo(34, 32, 30, 24, 24, 28);
    p.strokePath(loop, stroke(W));
    // A pen finishing the stroke.
    QPainterPath pen;
    pen.moveTo(38, 44);
    pen.lineTo(55, 27);
    pen.lineTo(61, 33);
    pen.lineTo(44, 50);
    pen.lineTo(36, 52);
    pen.closeSubpath();
    // Drawn after the loop so that the gap is cut out of the line already there. The nib at
    // (36,52) sits beside the loop's start at (36,46).
    fillWithGap(p, pen, 2.5, colour::glyph);
}

void editArea(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    dashedRect(p, QRectF(6, 6, 40, 40), 4);
    QPainterPath pencil;
    pencil.moveTo(30, 50);
    pencil.lineTo(50, 30);
    pencil.lineTo(58, 38);
    pencil.lineTo(38, 58);
    pencil.lineTo(27, 60);
    pencil.closeSubpath();
    fillWithGap(p, pencil, 3, colour::glyph);
    p.setPen(stroke(2.4, colour::blue));
    // The blue band crosses the shaft from edge to edge: (46,34) lies on the side where x + y = 80
    // and (54,42) on the side where x + y = 96.
    p.drawLine(QPointF(46, 34), QPointF(54, 42));
}

void setRegion(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    // Viewfinder corners around a selected region.
    p.setPen(stroke(W));
    const qreal l = 12;
    for (int sx : {0, 1})
        for (int sy : {0, 1}) {
            const QPointF c(sx ? 58 : 6, sy ? 58 : 6);
            // The arms must run inwards, so their sign flips with the side: from 6 they reach 18,
            // from 58 they reach 46.
            const qreal dx = sx ? -l : l, dy = sy ? -l : l;
            p.drawLine(c, c + QPointF(dx, 0));
            p.drawLine(c, c + QPointF(0, dy));
        }
    dashedRect(p, QRectF(18, 20, 28, 24), 3.5);
    handle(p, QPointF(18, 20), 4);
    handle(p, QPointF(46, 44), 4);
}

void copyArea(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    dashedRect(p, QRectF(6, 6, 34, 30), 3.5);
    QPainterPath front;
    front.addRoundedRect(QRectF(22, 24, 36, 32), 3, 3);
    // Transparent adds no paint of its own; the call is made for the cut it leaves in the dashed
    // rectangle behind. The outline and plus follow, so they are not cut.
    fillWithGap(p, front, 3, Qt::transparent);
    p.strokePath(front, stroke(W));
    p.setPen(stroke(4));
    p.drawLine(QPointF(40, 32), QPointF(40, 48));
    p.drawLine(QPointF(32, 40), QPointF(48, 40));
}

void deleteSelect(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    dashedRect(p, QRectF(8, 10, 40, 34), 4);
    // Three corners get a handle; the fourth, at (48,44), lies under the badge centred on (48,48).
    handle(p, QPointF(8, 10), 4.5);
    handle(p, QPointF(48, 10), 4.5);
    handle(p, QPointF(8, 44), 4.5);
    badge(p, colour::red, BadgeMark::Cross);
}

void deleteAll(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            dashedRect(p, QRectF(6 + i * 24, 6 + j * 24, 18, 18), 3.5);
    badge(p, colour::red, BadgeMark::Cross);
}

void display(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(stroke(W));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(6, 8, 52, 36), 4, 4);
    p.drawLine(QPointF(32, 44), QPointF(32, 54));
    p.drawLine(QPointF(20, 56), QPointF(44, 56));
    p.setPen(Qt::NoPen);
    p.setBrush(colour::cyan);
    p.drawRect(QRectF(12, 14, 40, 24));
    p.setBrush(colour::glyph);
    QPainterPath hills;
    hills.moveTo(12, 38);
    hills.lineTo(24, 24);
    hills.lineTo(33, 33);
    hills.lineTo(40, 27);
    hills.lineTo(52, 38);
    hills.closeSubpath();
    p.drawPath(hills);
}

void doNotDetect(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    QPainterPath eye;
    eye.moveTo(4, 32);
    // A quadratic curve gets only halfway to its control point, so the lids peak at y = 19 and 45
    // rather than 6 and 58. The pupil, from 23 to 41, just fits between them.
    eye.quadTo(32, 6, 60, 32);
    eye.quadTo(32, 58, 4, 32);
    p.strokePath(eye, stroke(W));
    p.setPen(Qt::NoPen);
    p.setBrush(colour::glyph);
    p.drawEllipse(QPointF(32, 32), 9, 9);
    QPainterPath slash;
    slash.moveTo(12, 54);
    slash.lineTo(52, 10);
    strokeWithGap(p, slash, 6, 3, colour::red);
}

void exportData(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    // Open tray with an arrow leaving it: data going to the USB stick.
    p.setPen(stroke(W));
    // drawPath fills an open path as if it were closed, so a brush left set here would turn the
    // tray into a solid block.
    p.setBrush(Qt::NoBrush);
    QPainterPath tray;
    tray.moveTo(8, 34);
    tray.lineTo(8, 56);
    tray.lineTo(56, 56);
    tray.lineTo(56, 34);
    p.drawPath(tray);
    arrow(p, QPointF(32, 46), QPointF(32, 6), W, 14);
}

void exposure(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(stroke(W));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(32, 32), 13, 13);
    QPainterPath half;
    half.moveTo(32, 19);
    // Qt angles run counter-clockwise from three o'clock, so 90 to 270 degrees is the left half.
    // The arc starts at (32,19), where moveTo left off, and closing it adds the vertical diameter.
    half.arcTo(QRectF(19, 19, 26, 26), 90, 180);
    half.closeSubpath();
    p.fillPath(half, colour::glyph);
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(
            QPointF(32 + 20 * qCos(a), 32 + 20 * qSin(a)), QPointF(32 + 27 * qCos(a), 32 + 27 * qSin(a)));
    }
}

void lastPage(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(stroke(W));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(32, 32), 26, 26);
    arrow(p, QPointF(46, 32), QPointF(14, 32), 6, 16);
}

void nextPage(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(stroke(W));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(32, 32), 26, 26);
    // The mirror image of the arrow in lastPage about x = 32: 46 becomes 18 and 14 becomes 50.
    arrow(p, QPointF(18, 32), QPointF(50, 32), 6, 16);
}

void modifyTime(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(stroke(W));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(32, 32), 26, 26);
    p.setPen(stroke(3));
    for (int i = 0; i < 12; i += 3) {
        const qreal a = i * M_PI / 6;
        p.drawLine(
            QPointF(32 + 19 * qCos(a), 32 + 19 * qSin(a)), QPointF(32 + 22 * qCos(a), 32 + 22 * qSin(a)));
    }
    p.setPen(stroke(W));
    p.drawLine(QPointF(32, 32), QPointF(32, 15));
    p.drawLine(QPointF(32, 32), QPointF(44, 38));
    p.setPen(Qt::NoPen);
    p.setBrush(colour::glyph);
    p.drawEllipse(QPointF(32, 32), 3.5, 3.5);
}

void realTimeToTemplate(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    // Live image (a screen with a play mark) and a stored picture, swapped.
    p.setPen(stroke(3.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(4, 6, 28, 22), 3, 3);
    QPainterPath play;
    play.moveTo(14, 11);
    play.lineTo(23, 17);
    play.lineTo(14, 23);
    play.closeSubpath();
    p.fillPath(play, colour::red);
    picture(p, QRectF(32, 36, 28, 22), 3.5);
    // Both arcs turn clockwise: 75 to 20 degrees leads from the screen to the picture, 255 to 200
    // leads back. The starts differ by 180, which keeps the arrows opposite each other.
    circularArrow(p, QPointF(32, 32), 22, 75, -55, 3.5, 8);
    circularArrow(p, QPointF(32, 32), 22, 255, -55, 3.5, 8);
}

void factoryReset(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.fillPath(gearPath(QPointF(32, 32), 15, 11, 5, 8), colour::glyph);
    // Turns counter-clockwise from 110 to 410 degrees, which is 50, and leaves a 60 degree opening
    // at the top.
    circularArrow(p, QPointF(32, 32), 25, 110, 300, W, 12);
}

void resume(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    // Back to the saved setting: a U-turn arrow.
    QPainterPath path;
    path.moveTo(20, 22);
    path.lineTo(40, 22);
    path.cubicTo(54, 22, 56, 52, 40, 52);
    path.lineTo(14, 52);
    p.strokePath(path, stroke(W + 1));
    p.setPen(stroke(2));
    p.setBrush(colour::glyph);
    p.drawPath(arrowHead(QPointF(6, 22), 180, 15, 11));
}

void retest(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    // Two arcs of 150 degrees whose starts lie 180 apart leave two 30 degree openings, 250 to 280
    // and 70 to 100.
    circularArrow(p, QPointF(32, 32), 24, 100, 150, W, 12);
    circularArrow(p, QPointF(32, 32), 24, 280, 150, W, 12);
    QPainterPath tick;
    tick.moveTo(21, 33);
    tick.lineTo(29, 41);
    tick.lineTo(43, 24);
    p.strokePath(tick, stroke(6, colour::green));
}

void setSystem(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.fillPath(gearPath(QPointF(32, 32), 27, 20, 8, 9), colour::glyph);
}

void shutoff(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    QPainterPath arc;
    // arcMoveTo places the start on the circle; without it arcTo would first draw a line from the
    // origin. The arc ends at 415 degrees, which is 55, so 70 degrees stay open at the top for the
    // bar.
    arc.arcMoveTo(QRectF(9, 11, 46, 46), 125);
    arc.arcTo(QRectF(9, 11, 46, 46), 125, 290);
    p.strokePath(arc, stroke(6));
    p.setPen(stroke(6));
    p.drawLine(QPointF(32, 5), QPointF(32, 30));
}

void start(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    QPainterPath play;
    play.moveTo(18, 10);
    play.lineTo(52, 32);
    play.lineTo(18, 54);
    play.closeSubpath();
    p.setPen(stroke(5));
    p.setBrush(colour::glyph);
    p.drawPath(play);
}

void stop(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(Qt::NoPen);
    p.setBrush(colour::glyph);
    p.drawRoundedRect(QRectF(13, 13, 38, 38), 5, 5);
}

void statistics(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(stroke(W));
    QPainterPath axes;
    axes.moveTo(6, 6);
    axes.lineTo(6, 58);
    axes.lineTo(58, 58);
    p.drawPath(axes);
    p.setPen(Qt::NoPen);
    p.setBrush(colour::glyph);
    const qreal heights[] = {18, 30, 24, 42};
    // Bars stand on y = 52, so the top is 52 minus the height: 42 gives 10. The pitch of 11 with a
    // width of 7.5 leaves gaps of 3.5.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(14 + i * 11, 52 - heights[i], 7.5, heights[i]));
}

void temperatureChart(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    // Thermometer beside a curve.
    p.setPen(stroke(4));
    p.setBrush(Qt::NoBrush);
    QPainterPath tube;
    tube.moveTo(10, 40);
    tube.lineTo(10, 10);
    // The arc starts at (10,10), where the left wall ends, and turns clockwise over the top to
    // (20,10). The tube stays open below, where it meets the bulb's top at y = 40.
    tube.arcTo(QRectF(10, 5, 10, 10), 180, -180);
    tube.lineTo(20, 40);
    p.drawPath(tube);
    p.drawEllipse(QPointF(15, 49), 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(colour::red);
    p.drawEllipse(QPointF(15, 49), 5.5, 5.5);
    p.drawRect(QRectF(13, 20, 4, 28));
    QPainterPath curve;
    curve.moveTo(28, 44);
    curve.cubicTo(34, 20, 40, 20, 44, 34);
    // The control points (40,20) and (48,48) mirror each other about (44,34), which keeps the
    // curve free of a kink there.
    curve.cubicTo(48, 48, 54, 40, 60, 14);
    p.strokePath(curve, stroke(W, colour::cyan));
    p.setPen(stroke(3));
    p.drawLine(QPointF(28, 58), QPointF(60, 58));
}

void update(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    circularArrow(p, QPointF(32, 32), 25, 60, 150, W, 12);
    circularArrow(p, QPointF(32, 32), 25, 240, 150, W, 12);
    arrow(p, QPointF(32, 46), QPointF(32, 16), 6, 14);
}

void version(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    // Stacked layers: the library of software versions.
    auto layer = [&](qreal y, bool filled) {
        QPainterPath d;
        d.moveTo(32, y - 12);
        d.lineTo(58, y);
        d.lineTo(32, y + 12);
        d.lineTo(6, y);
        d.closeSubpath();
        if (filled)
            fillWithGap(p, d, 3, colour::glyph);
        else
            strokeWithGap(p, d, 4, 3);
    };
    // Painted from the bottom up, because the gap of a layer is cut out of those already there; in
    // another order the lower layers would cut into the upper ones.
    layer(46, false);
    layer(34, false);
    layer(20, true);
}

void close(QPainter& p, const QSizeF& size)
{
    beginIcon(p, size);
    p.setPen(stroke(7));
    p.drawLine(QPointF(18, 18), QPointF(46, 46));
    p.drawLine(QPointF(46, 18), QPointF(18, 46));
}

void warn(QPainter& p, const QSizeF& size)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    // The sign has its own 60 x 54 box, so beginIcon is not used and antialiasing is switched on
    // here. A size that is not in the ratio 10:9 stretches the triangle.
    p.scale(size.width() / 60.0, size.height() / 54.0);
    QPainterPath triangle;
    triangle.moveTo(30, 4);
    triangle.lineTo(57, 50);
    triangle.lineTo(3, 50);
    triangle.closeSubpath();
    QPen edge = stroke(5, colour::amber);
    p.setPen(edge);
    p.setBrush(colour::amber);
    p.drawPath(triangle);
    p.setPen(stroke(6.5, QColor(0x21, 0x21, 0x21)));
    p.drawLine(QPointF(30, 19), QPointF(30, 34));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x21, 0x21, 0x21));
    p.drawEllipse(QPointF(30, 43), 3.8, 3.8);
}

} // namespace artwork::icons
