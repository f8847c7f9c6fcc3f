/*
 * Loads, saves, draws, hit-tests and moves a rectangular region whose whole geometry is the
 * inherited rectangle. The JSON and text forms both store the four edges rather than a size. A
 * mouse edit runs through HitHandle, which turns a point into a handle code, and DragHandle, which
 * moves the edges that code names; Nudge and Translate serve single steps and whole moves.
 */
#include "vision/ClustomRect.h"

#include "vision/ShapeGeometry.h"

#include <QPainter>
#include <QTextStream>

using namespace shapegeometry;

// Edges are taken as stored, without the clamping ReadText applies, and a missing key reads as 0.
void ClustomRect::FromJson(const QJsonObject& json)
{
    setLeft(json.value(QStringLiteral("x")).toInt());
    setTop(json.value(QStringLiteral("y")).toInt());
    setRight(json.value(QStringLiteral("right")).toInt());
    setBottom(json.value(QStringLiteral("bottom")).toInt());
}

bool ClustomRect::ReadText(QTextStream& stream, const QJsonObject& context)
{
    const int width = context.value(QStringLiteral("width")).toInt();
    const int height = context.value(QStringLiteral("height")).toInt();
    int x = 0, y = 0, right = 0, bottom = 0;
    stream >> x >> y;
    // setTopLeft leaves the bottom-right corner where it is, so the corners can be set one after
    // the other as they are read.
    setTopLeft(QPoint(ClampCoordinate(x, width), ClampCoordinate(y, height)));
    stream >> right >> bottom;
    setBottomRight(QPoint(ClampCoordinate(right, width), ClampCoordinate(bottom, height)));
    return true;
}

void ClustomRect::ToJson(QJsonObject& json) const
{
    json.insert(QStringLiteral("x"), left());
    json.insert(QStringLiteral("y"), top());
    json.insert(QStringLiteral("right"), right());
    json.insert(QStringLiteral("bottom"), bottom());
}

// Writes a leading 0 and then the edges; ReadText reads only the four edges, so the stream must
// already be past that first number.
QString ClustomRect::ToText() const
{
    return QStringLiteral("%1 %2 %3 %4 %5").arg(0).arg(left()).arg(top()).arg(right()).arg(bottom());
}

void ClustomRect::Paint(QPainter& painter) const
{
    PaintScaled(painter, 1.0f, 1.0f);
}

void ClustomRect::PaintScaled(QPainter& painter, float sx, float sy) const
{
    const QPen callerPen = painter.pen();
    painter.setPen(OutlinePen(callerPen));
    painter.drawRect(ScaleRect(*this, sx, sy));
    // The painter belongs to the caller, so its pen is put back.
    painter.setPen(callerPen);
}

bool ClustomRect::HitHandle(const QPoint& point, int& handle) const
{
    handle = -1;
    if (!selected_)
        return false;
    const int corner = HitTolerance(20);
    const struct {
        QPoint at;
        int code;
    } corners[] = {{topLeft(), kTopLeft}, {topRight(), kTopRight}, {bottomLeft(), kBottomLeft},
        {bottomRight(), kBottomRight}};
    // Corners go first: a point near a corner is near two sides as well, and would otherwise
    // resize in one direction only.
    for (const auto& c : corners) {
        if (IsNear(point, c.at, corner)) {
            handle = c.code;
            return true;
        }
    }
    const int sideX = HitTolerance(width() / 4);
    const int sideY = HitTolerance(height() / 4);
    const bool withinRows = point.y() >= top() && point.y() <= bottom();
    const bool withinColumns = point.x() >= left() && point.x() <= right();
    if (withinRows && std::abs(point.x() - left()) < sideX)
        handle = kLeft;
    else if (withinRows && std::abs(point.x() - right()) < sideX)
        handle = kRight;
    else if (withinColumns && std::abs(point.y() - top()) < sideY)
        handle = kTop;
    else if (withinColumns && std::abs(point.y() - bottom()) < sideY)
        handle = kBottom;
    return handle >= 0;
}

bool ClustomRect::ContainsPoint(const QPoint& point) const
{
    // Accepts a rim of 20 pixels: with edges at 100 and 200, x from 80 to 220 hits.
    return adjusted(-20, -20, 20, 20).contains(point);
}

cv::Mat ClustomRect::ToMask() const
{
    if (width() <= 0 || height() <= 0)
        return cv::Mat();
    // Qt's width counts both edge columns: left 10 and right 19 give a mask 10 wide.
    return cv::Mat(height(), width(), CV_8UC1, cv::Scalar(255));
}

void ClustomRect::DragHandle(int handle, const QPoint& from, const QPoint& to)
{
    // Only the named edges move by the drag distance; the opposite ones stay. An unknown code,
    // such as the -1 of a missed hit, changes nothing.
    const QPoint d = to - from;
    switch (handle) {
    case kTopLeft:
        setTopLeft(topLeft() + d);
        break;
    case kTop:
        setTop(top() + d.y());
        break;
    case kTopRight:
        setTop(top() + d.y());
        setRight(right() + d.x());
        break;
    case kLeft:
        setLeft(left() + d.x());
        break;
    case kRight:
        setRight(right() + d.x());
        break;
    case kBottomLeft:
        setLeft(left() + d.x());
        setBottom(bottom() + d.y());
        break;
    case kBottom:
        setBottom(bottom() + d.y());
        break;
    case kBottomRight:
        setBottomRight(bottomRight() + d);
        break;
    default:
        break;
    }
}

void ClustomRect::Nudge(int element, int direction, int width, int height)
{
    const QPoint step = DirectionStep(direction);
    if (element == 0)
        setTopLeft(topLeft() + step);
    else
        setBottomRight(bottomRight() + step);
    ClampRect(*this, width, height, false);
}

void ClustomRect::Translate(int dx, int dy, int, int)
{
    translate(dx, dy);
}

QString ClustomRect::ShapeName(int language) const
{
    return language == kLanguageEnglish ? QStringLiteral("rectangular ") : QStringLiteral("矩形");
}

QString ClustomRect::ElementName(int element) const
{
    return element == 0 ? QStringLiteral("T-L Point") : QStringLiteral("R-B Point");
}
