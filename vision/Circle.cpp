/*
 * Models a ring by its centre and two radii, and keeps a bounding rectangle beside them.
 * NormalizeRadii limits the radii and rebuilds the rectangle from the fields, while Normalize
 * derives the fields from the rectangle, so the two sides agree after either call. Painting and
 * hit testing draw on both sides, whereas the mask needs the radii alone. The JSON and text forms
 * store the fields, and loading ends in NormalizeRadii to restore the rectangle.
 */
#include "vision/Circle.h"

#include "vision/ShapeGeometry.h"

#include <QPainter>
#include <QTextStream>

#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace shapegeometry;

namespace {

// A stored radius is shrunk until the circle fits the image, tested in this order.
int FitRadius(int radius, int centerX, int centerY, int width, int height)
{
    // In an image 100 wide, a centre at 90 cuts radius 20 to 9; a centre at 10 cuts it to 7. A
    // centre closer than 3 to the left or top edge can give a negative result, which
    // NormalizeRadii later raises to 0.
    if (width < radius + centerX)
        radius = width - centerX - 1;
    if (centerX - radius < 0)
        radius = centerX - 3;
    if (height < radius + centerY)
        radius = height - centerY - 1;
    if (centerY - radius < 0)
        radius = centerY - 3;
    return radius;
}

} // namespace

Circle::Circle()
{
    Normalize();
}

void Circle::SetGeometry(int centerX, int centerY, int outerRadius, int innerRadius)
{
    centerX_ = centerX;
    centerY_ = centerY;
    outerRadius_ = outerRadius;
    innerRadius_ = innerRadius;
    NormalizeRadii();
}

void Circle::NormalizeRadii()
{
    // A negative outer radius would give a negative mask size; it collapses to an empty circle.
    if (outerRadius_ < 0)
        outerRadius_ = 0;
    // The outer radius is settled first because it is the upper bound for the inner one.
    if (innerRadius_ > outerRadius_)
        innerRadius_ = outerRadius_;
    else if (innerRadius_ < 0)
        innerRadius_ = 0;
    setRect(centerX_ - outerRadius_, centerY_ - outerRadius_, 2 * outerRadius_, 2 * outerRadius_);
}

void Circle::Normalize()
{
    // The largest circle that fits is anchored at the top left corner. A 100 x 60 rectangle at
    // (10, 20) gives radius 30 and centre (40, 50), and NormalizeRadii then shrinks the rectangle
    // to 60 x 60.
    outerRadius_ = std::min(width() / 2, height() / 2);
    centerX_ = x() + outerRadius_;
    centerY_ = y() + outerRadius_;
    NormalizeRadii();
}

// A missing key reads as 0, so without "r" the circle is empty. Unlike ReadText, nothing here is
// fitted to an image size.
void Circle::FromJson(const QJsonObject& json)
{
    centerX_ = json.value(QStringLiteral("xc")).toInt();
    centerY_ = json.value(QStringLiteral("yc")).toInt();
    outerRadius_ = json.value(QStringLiteral("r")).toInt();
    innerRadius_ = json.value(QStringLiteral("rn")).toInt();
    NormalizeRadii();
}

// Reads the three numbers that follow the leading 0 written by ToText, so that 0 must already have
// been consumed.
bool Circle::ReadText(QTextStream& stream, const QJsonObject& context)
{
    const int width = context.value(QStringLiteral("width")).toInt();
    const int height = context.value(QStringLiteral("height")).toInt();
    int x = 0, y = 0, packed = 0;
    stream >> x >> y >> packed;
    centerX_ = ClampCoordinate(x, width);
    centerY_ = ClampCoordinate(y, height);
    // The centre is clamped before this because the radii are fitted around it. A packed value of
    // 1310770 is 20 * 65536 + 50: outer radius 50, inner radius 20.
    outerRadius_ = FitRadius(packed & 0xFFFF, centerX_, centerY_, width, height);
    innerRadius_ = FitRadius(packed / 65536, centerX_, centerY_, width, height);
    NormalizeRadii();
    return true;
}

void Circle::ToJson(QJsonObject& json) const
{
    json.insert(QStringLiteral("xc"), centerX_);
    json.insert(QStringLiteral("yc"), centerY_);
    json.insert(QStringLiteral("r"), outerRadius_);
    json.insert(QStringLiteral("rn"), innerRadius_);
}

QString Circle::ToText() const
{
    // Inner radius in the high half, outer in the low half; wider radii wrap, as 32 bits do.
    const auto packed = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<int64_t>(innerRadius_) * 65536 + outerRadius_));
    return QStringLiteral("%1 %2 %3 %4").arg(0).arg(centerX_).arg(centerY_).arg(packed);
}

void Circle::Paint(QPainter& painter) const
{
    PaintScaled(painter, 1.0f, 1.0f);
}

void Circle::PaintScaled(QPainter& painter, float sx, float sy) const
{
    // The caller's pen is kept and put back at the end, so the yellow of the inner circle does not
    // leak into later drawing.
    const QPen callerPen = painter.pen();
    QPen pen = OutlinePen(callerPen);
    painter.setPen(pen);
    painter.drawEllipse(ScaleRect(*this, sx, sy));
    pen.setColor(Qt::yellow);
    painter.setPen(pen);
    const QRect inner(centerX_ - innerRadius_, centerY_ - innerRadius_, 2 * innerRadius_, 2 * innerRadius_);
    painter.drawEllipse(ScaleRect(inner, sx, sy));
    painter.setPen(callerPen);
}

bool Circle::HitHandle(const QPoint& point, int& handle) const
{
    handle = -1;
    if (!selected_)
        return false;
    // Squared distances in 64 bits avoid both a square root and an overflow. For radius 100 the
    // ring accepts values from 6400 to 14400, 20 pixels either side of the outline.
    const int64_t dx = point.x() - centerX_;
    const int64_t dy = point.y() - centerY_;
    const int64_t d2 = dx * dx + dy * dy;
    const int64_t inner = outerRadius_ - 20;
    const int64_t outer = outerRadius_ + 20;
    if (d2 < inner * inner || d2 > outer * outer)
        return false;
    const bool below = point.y() > centerY_;
    const bool right = point.x() >= centerX_;
    // Handles run left to right, 0 to 2 below the centre, 3 and 4 beside it, 5 to 7 above. Being
    // within 20 pixels of an axis wins over the diagonals: with the centre at (200, 200), point
    // (210, 300) is handle 1 and (270, 270) is handle 2.
    if (std::abs(centerX_ - point.x()) < 20)
        handle = below ? 1 : 6;
    else if (std::abs(centerY_ - point.y()) < 20)
        handle = right ? 4 : 3;
    else if (below)
        handle = right ? 2 : 0;
    else
        handle = right ? 7 : 5;
    return true;
}

bool Circle::ContainsPoint(const QPoint& point) const
{
    // This tests the bounding square with a 20 pixel margin, so its corners count although they
    // lie outside the circle.
    return adjusted(-20, -20, 20, 20).contains(point);
}

cv::Mat Circle::ToMask() const
{
    if (outerRadius_ <= 0)
        return cv::Mat();
    // The mask has the size of the bounding rectangle. The inner disc is drawn second, as it has
    // to erase the middle of the outer one.
    const int side = 2 * outerRadius_;
    cv::Mat mask(side, side, CV_8UC1, cv::Scalar(0));
    const cv::Point center(outerRadius_, outerRadius_);
    cv::circle(mask, center, outerRadius_, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    cv::circle(mask, center, innerRadius_, cv::Scalar(0), cv::FILLED, cv::LINE_8);
    return mask;
}

// Whichever handle is dragged, the outer radius becomes the pointer's distance from the fixed
// centre: an offset of (30, 40) gives 50. Dragging inside the inner radius shrinks that too, and
// it does not grow back.
void Circle::DragHandle(int, const QPoint&, const QPoint& to)
{
    const double dx = to.x() - centerX_;
    const double dy = to.y() - centerY_;
    outerRadius_ = static_cast<int>(std::sqrt(dx * dx + dy * dy));
    NormalizeRadii();
}

void Circle::Nudge(int element, int direction, int width, int height)
{
    // Directions 0 to 3 change a radius by these steps; for the centre, DirectionStep turns them
    // into a move.
    static const int radiusSteps[4] = {10, 1, -1, -10};
    if (direction < 0 || direction > 3)
        return;
    if (element == 0) {
        innerRadius_ += radiusSteps[direction];
    } else if (element == 1) {
        outerRadius_ += radiusSteps[direction];
    } else if (element == 2) {
        const QPoint step = DirectionStep(direction);
        centerX_ += step.x();
        centerY_ += step.y();
    }
    NormalizeRadii();
    // Clamping has to follow NormalizeRadii, which would otherwise overwrite the clamped
    // rectangle.
    ClampRect(*this, width, height, false);
}

void Circle::Translate(int dx, int dy, int, int)
{
    // Only the rectangle moves here; the centre fields take over the new position when Normalize
    // runs.
    translate(dx, dy);
}

QString Circle::ShapeName(int language) const
{
    return language == kLanguageEnglish ? QStringLiteral("circle") : QStringLiteral("圆形");
}

QString Circle::ElementName(int element) const
{
    switch (element) {
    case 0:
        return QStringLiteral("Inner R");
    case 1:
        return QStringLiteral("Outer R");
    default:
        return QStringLiteral("Center");
    }
}
