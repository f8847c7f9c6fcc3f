/*
 * Implements the polygon region: reading and writing its vertices, drawing them, hit tests,
 * editing and the pixel mask. The vertex list is the actual data and the inherited rectangle is
 * derived from it by Normalize. Loading, SetVertices and Translate refresh the rectangle
 * themselves, whereas DragHandle and Nudge only move a vertex, so Normalize has to follow before
 * ToMask, ContainsPoint or Translate use the rectangle again. A handle or element number is the
 * index of a vertex.
 */
#include "vision/RePolygon.h"

#include "vision/ShapeGeometry.h"

#include <QJsonArray>
#include <QPainter>
#include <QTextStream>
#include <QtDebug>

#include <opencv2/imgproc.hpp>

#include <vector>

using namespace shapegeometry;

void RePolygon::SetVertices(const QVector<QPoint>& points)
{
    vertices_ = points.mid(0, kMaxVertices);
    Normalize();
}

void RePolygon::FromJson(const QJsonObject& json)
{
    const QJsonArray points = json.value(QStringLiteral("points")).toArray();
    if (points.size() > kMaxVertices)
        qWarning() << "polygon with" << points.size() << "points cut to" << kMaxVertices;
    vertices_.clear();
    const int count = std::min(static_cast<int>(points.size()), kMaxVertices);
    vertices_.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QJsonObject p = points.at(i).toObject();
        vertices_.append(QPoint(p.value(QStringLiteral("x")).toInt(), p.value(QStringLiteral("y")).toInt()));
    }
    Normalize();
}

bool RePolygon::ReadText(QTextStream& stream, const QJsonObject& context)
{
    const int width = context.value(QStringLiteral("width")).toInt();
    const int height = context.value(QStringLiteral("height")).toInt();
    const int count = context.value(QStringLiteral("pointCount")).toInt();
    // Checked before the resize, so a refused row leaves the present vertices untouched. A missing
    // pointCount reads as 0 and gives an empty polygon.
    if (count < 0 || count > kMaxVertices) {
        qWarning() << "polygon row with" << count << "points, more than the" << kMaxVertices << "it can hold";
        return false;
    }
    vertices_.resize(count);
    for (QPoint& p : vertices_) {
        int x = 0, y = 0;
        stream >> x >> y;
        p = QPoint(ClampCoordinate(x, width), ClampCoordinate(y, height));
    }
    Normalize();
    return true;
}

void RePolygon::ToJson(QJsonObject& json) const
{
    QJsonArray points;
    for (const QPoint& p : vertices_)
        points.append(QJsonObject{{QStringLiteral("x"), p.x()}, {QStringLiteral("y"), p.y()}});
    json.insert(QStringLiteral("points"), points);
}

QString RePolygon::ToText() const
{
    // A triangle becomes "3 10 10 50 10 30 40 ": the count, then x and y per vertex, each followed
    // by a space. ReadText expects the stream to stand just after the count.
    QString text = QStringLiteral("%1 ").arg(vertices_.size());
    text.reserve(text.size() + vertices_.size() * 10);
    for (const QPoint& p : vertices_)
        text += QStringLiteral("%1 %2 ").arg(p.x()).arg(p.y());
    return text;
}

void RePolygon::Paint(QPainter& painter) const
{
    const QPen callerPen = painter.pen();
    painter.setPen(OutlinePen(callerPen));
    painter.drawPolygon(QPolygon(vertices_));
    painter.setPen(callerPen);
}

void RePolygon::PaintScaled(QPainter& painter, float sx, float sy) const
{
    QPolygon scaled;
    scaled.reserve(vertices_.size());
    // Scales the points rather than the painter, so the outline keeps its pen width of 3 at any
    // zoom.
    for (const QPoint& p : vertices_)
        scaled.append(ScalePoint(p, sx, sy));
    const QPen callerPen = painter.pen();
    painter.setPen(OutlinePen(callerPen));
    painter.drawPolygon(scaled);
    painter.setPen(callerPen);
}

bool RePolygon::HitHandle(const QPoint& point, int& handle) const
{
    handle = -1;
    if (!selected_)
        return false;
    const int tolerance = HitTolerance(20);
    // Where handles overlap, the vertex that comes first in drawing order wins.
    for (int i = 0; i < vertices_.size(); ++i) {
        if (IsNear(point, vertices_[i], tolerance)) {
            handle = i;
            return true;
        }
    }
    return false;
}

void RePolygon::Normalize()
{
    if (vertices_.isEmpty()) {
        setRect(0, 0, 0, 0);
        return;
    }
    int minX = vertices_[0].x(), maxX = minX;
    int minY = vertices_[0].y(), maxY = minY;
    for (const QPoint& p : vertices_) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    // The width is the plain difference: vertices from x = 10 to x = 30 give width 20, and right()
    // is 29, not 30. ToMask and Translate build on this.
    setRect(minX, minY, maxX - minX, maxY - minY);
}

bool RePolygon::ContainsPoint(const QPoint& point) const
{
    const QRect grown(x() - 20, y() - 20, width() + 20, height() + 20);
    // Polygons less than 60 pixels wide or high are hit by rectangle, which makes small or flat
    // ones easier to pick: a width of 50 grows to 70 and stays under 80.
    if (grown.width() < 80 || grown.height() < 80 || vertices_.isEmpty())
        return grown.contains(point);
    std::vector<cv::Point> contour;
    contour.reserve(vertices_.size());
    for (const QPoint& p : vertices_)
        contour.emplace_back(p.x(), p.y());
    // The test returns 0 on an edge, so only points strictly inside count.
    return cv::pointPolygonTest(contour, cv::Point2f(point.x(), point.y()), false) > 0;
}

cv::Mat RePolygon::ToMask() const
{
    // A single vertex or a straight horizontal or vertical line has no extent in at least one
    // direction and gives an empty mask.
    if (width() <= 0 || height() <= 0)
        return cv::Mat();
    cv::Mat mask(height(), width(), CV_8UC1, cv::Scalar(0));
    std::vector<cv::Point> shifted;
    shifted.reserve(vertices_.size());
    // Moves the vertices so that the rectangle's corner becomes mask pixel (0, 0). With x from 10
    // to 30 the right-most vertex lands on column 20 of a mask whose last column is 19; fillPoly
    // clips it.
    for (const QPoint& p : vertices_)
        shifted.emplace_back(p.x() - x(), p.y() - y());
    const cv::Point* polygons[] = {shifted.data()};
    const int counts[] = {static_cast<int>(shifted.size())};
    cv::fillPoly(mask, polygons, counts, 1, cv::Scalar(255), cv::LINE_8);
    return mask;
}

void RePolygon::DragHandle(int handle, const QPoint& from, const QPoint& to)
{
    if (handle < 0 || handle >= vertices_.size())
        return;
    vertices_[handle] += to - from;
}

void RePolygon::Nudge(int element, int direction, int width, int height)
{
    if (element < 0 || element >= vertices_.size())
        return;
    QPoint& p = vertices_[element];
    p += DirectionStep(direction);
    p = QPoint(ClampCoordinate(p.x(), width), ClampCoordinate(p.y(), height));
}

void RePolygon::Translate(int dx, int dy, int width, int height)
{
    if (x() + dx < 0)
        dx = -x();
    if (y() + dy < 0)
        dy = -y();
    // Limits the step so that the rectangle stops at the last column or row: at width 640 with
    // right() at 630, a dx of 20 becomes 9. One step is applied to all vertices, which keeps the
    // shape unchanged.
    const int stepX = right() + dx < width ? dx : width - right() - 1;
    const int stepY = bottom() + dy < height ? dy : height - bottom() - 1;
    for (QPoint& p : vertices_)
        p += QPoint(stepX, stepY);
    Normalize();
}

QPoint RePolygon::AnchorPoint() const
{
    return vertices_.isEmpty() ? topLeft() : vertices_.first();
}

QString RePolygon::ShapeName(int language) const
{
    return language == kLanguageEnglish ? QStringLiteral("Polygon") : QStringLiteral("多边形");
}

QString RePolygon::ElementName(int element) const
{
    return QStringLiteral("Point %1 ").arg(element + 1);
}
