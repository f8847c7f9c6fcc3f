#pragma once

#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cstdlib>

// Small helpers the shape classes share for hit tests, nudging and scaled drawing.
namespace shapegeometry {

// Hit tolerances stay within [3, 50] pixels whatever the shape's size.
inline int HitTolerance(int pixels)
{
    return std::clamp(pixels, 3, 50);
}

inline bool IsNear(const QPoint& a, const QPoint& b, int tolerance)
{
    return std::abs(a.x() - b.x()) < tolerance && std::abs(a.y() - b.y()) < tolerance;
}

// One pixel in a nudge direction: 0 up, 1 left, 2 down, 3 right.
inline QPoint DirectionStep(int direction)
{
    switch (direction) {
    case 0:
        return QPoint(0, -1);
    case 1:
        return QPoint(-1, 0);
    case 2:
        return QPoint(0, 1);
    case 3:
        return QPoint(1, 0);
    default:
        return QPoint(0, 0);
    }
}

inline QPoint ScalePoint(const QPoint& p, float sx, float sy)
{
    return QPoint(static_cast<int>(p.x() * sx), static_cast<int>(p.y() * sy));
}

inline QRect ScaleRect(const QRect& r, float sx, float sy)
{
    return QRect(static_cast<int>(r.x() * sx), static_cast<int>(r.y() * sy), static_cast<int>(r.width() * sx),
        static_cast<int>(r.height() * sy));
}

} // namespace shapegeometry
