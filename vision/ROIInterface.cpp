/*
 * Provides what the region shapes have in common: creation by kind, comparison, copying, the
 * outline pen and clamping to the image. Comparison and copying both go through ToJson, so a field
 * that a shape leaves out of its JSON is neither compared nor carried over. CloneShape depends on
 * CreateShape returning the type that belongs to the other shape's kind.
 */
#include "vision/ROIInterface.h"

#include "vision/Circle.h"
#include "vision/ClustomRect.h"
#include "vision/RePolygon.h"

#include <algorithm>

bool ROIInterface::IsSameAs(const ROIInterface& other) const
{
    if (other.ShapeKind() != ShapeKind())
        return false;
    QJsonObject mine;
    QJsonObject theirs;
    ToJson(mine);
    other.ToJson(theirs);
    return mine == theirs;
}

QPen ROIInterface::OutlinePen(const QPen& callerPen) const
{
    QPen pen = callerPen;
    pen.setWidth(3);
    if (selected_)
        pen.setColor(Qt::magenta);
    return pen;
}

std::unique_ptr<ROIInterface> CreateShape(int kind)
{
    switch (kind) {
    case ROIInterface::kPolygon:
        return std::make_unique<RePolygon>();
    case ROIInterface::kCircle:
        return std::make_unique<Circle>();
    default:
        return std::make_unique<ClustomRect>();
    }
}

std::unique_ptr<ROIInterface> CloneShape(const ROIInterface& other)
{
    std::unique_ptr<ROIInterface> copy = CreateShape(other.ShapeKind());
    QJsonObject json;
    other.ToJson(json);
    copy->FromJson(json);
    copy->Normalize();
    return copy;
}

int ClampCoordinate(int value, int size)
{
    if (value <= 2)
        return 3;
    if (value > size - 3)
        return size - 3;
    return value;
}

void ClampRect(QRect& rect, int width, int height, bool keepSize)
{
    rect = rect.normalized();
    const int maxX = width - 3;
    const int maxY = height - 3;
    // At width 640, a rectangle from 600 to 649 is shifted by -12 and then covers 588 to 637.
    if (keepSize) {
        if (rect.left() < 3)
            rect.translate(3 - rect.left(), 0);
        if (rect.top() < 3)
            rect.translate(0, 3 - rect.top());
        if (rect.right() > maxX)
            rect.translate(maxX - rect.right(), 0);
        if (rect.bottom() > maxY)
            rect.translate(0, maxY - rect.bottom());
        return;
    }
    // std::clamp requires a lower bound that is not above the upper one; std::max ensures this for
    // images narrower than 6 pixels, where maxX falls below 3.
    rect.setLeft(std::clamp(rect.left(), 3, std::max(3, maxX)));
    rect.setTop(std::clamp(rect.top(), 3, std::max(3, maxY)));
    if (rect.right() <= 2)
        rect.setRight(3);
    else if (rect.right() > maxX)
        rect.setRight(maxX);
    if (rect.bottom() <= 2)
        rect.setBottom(3);
    else if (rect.bottom() > maxY)
        rect.setBottom(maxY);
}
