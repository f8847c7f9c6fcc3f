/*
 * Places the warning by trying the window's centre, then above and below the open boxes.
 */
#include "monitor/WarningPlace.h"

namespace {

constexpr int kGap_px = 10;

bool coversAny(const QRect& place, const std::vector<QRect>& boxes)
{
    for (const QRect& box : boxes)
        if (place.intersects(box))
            return true;
    return false;
}

} // namespace

QRect warningPlace(const QRect& window, const QSize& warning, const std::vector<QRect>& openBoxes)
{
    QRect place(QPoint(0, 0), warning);
    place.moveCenter(window.center());
    if (!coversAny(place, openBoxes))
        return place;
    // The boxes count as one bounding rectangle, so gaps between them are not used.
    QRect boxes;
    for (const QRect& box : openBoxes)
        boxes |= box;
    QRect above = place;
    // QRect's bottom is its last row: boxes from 300 put it at 289, leaving rows 290 to 299 free.
    above.moveBottom(boxes.top() - 1 - kGap_px);
    if (above.top() >= window.top())
        return above;
    QRect below = place;
    below.moveTop(boxes.bottom() + 1 + kGap_px);
    if (below.bottom() <= window.bottom())
        return below;
    // No room: the boxes are raised over it, so at least their questions stay whole.
    place.moveTop(window.top());
    return place;
}
