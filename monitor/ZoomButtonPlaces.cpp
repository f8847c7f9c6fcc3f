#include "monitor/ZoomButtonPlaces.h"

#include <algorithm>

namespace {

constexpr int kFirstX = 300;
constexpr int kY = 80;
constexpr int kSize = 70;
constexpr int kPitch = 75;
constexpr int kMargin = 5;
constexpr int kTitle = 60; // a tile's title bar above its view

} // namespace

std::vector<QRect> zoomButtonPlaces(const QRect& view, int count)
{
    std::vector<QRect> places;
    const int rowWidth = count * kPitch - (kPitch - kSize);
    const int first = view.left() + kMargin;
    const int last = view.right() + 1 - kMargin; // one past the last usable column
    const bool oneRow = last - first >= rowWidth;
    // One row: at its fixed place, moved left just enough to end inside the view.
    const int left = oneRow ? std::clamp(kFirstX, first, last - rowWidth) : first;
    const int perRow = oneRow ? count : std::max(1, (last - first + kPitch - kSize) / kPitch);
    // 20 px into the view under its 60 px title; lower when something (the
    // alarm banner) stands above the grid.
    const int top = std::max(kY, view.top() + kY - kTitle);
    for (int i = 0; i < count; ++i)
        places.emplace_back(left + (i % perRow) * kPitch, top + (i / perRow) * kPitch, kSize, kSize);
    return places;
}
