#include "teach/RegionLabelLayout.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr double kGap_px = 2;
// Kept between a label and another region, so it is not read as that region's.
constexpr double kClearance_px = 6;

// The places a label of `size` may take beside `region`, best first.
std::array<QPointF, 7> candidates(const QRectF& region, const QSizeF& size)
{
    const double w = size.width();
    const double h = size.height();
    return {{
        {region.left(), region.top() - h - kGap_px}, // above
        {region.left(), region.bottom() + kGap_px}, // below
        {region.right() - w, region.top() - h - kGap_px},
        {region.right() - w, region.bottom() + kGap_px},
        {region.left() + kGap_px, region.top() + kGap_px}, // inside, over the picture
        {region.left() - w - kGap_px, region.top()}, // beside
        {region.right() + kGap_px, region.top()},
    }};
}

// The first place beside `region` inside the view that overlaps none of `obstacles`.
std::optional<QRectF> freePlace(
    const QRectF& region, const QSizeF& size, const QRectF& view, const std::vector<QRectF>& obstacles)
{
    if (size.width() > view.width() || size.height() > view.height())
        return std::nullopt;
    for (const QPointF& at : candidates(region, size)) {
        // Pushed back into the view where it would stick out.
        const QPointF inside(std::clamp(at.x(), view.left(), view.right() - size.width()),
            std::clamp(at.y(), view.top(), view.bottom() - size.height()));
        const QRectF box(inside, size);
        if (std::none_of(obstacles.begin(), obstacles.end(),
                [&](const QRectF& other) { return other.intersects(box); }))
            return box;
    }
    return std::nullopt;
}

} // namespace

std::vector<PlacedLabel> PlaceRegionLabels(
    const std::vector<RegionLabel>& labels, const QRectF& view, const TextMeasure& measure)
{
    std::vector<size_t> order(labels.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto rank = [&labels](size_t i) { return labels[i].selected ? 0 : labels[i].failed ? 1 : 2; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rank(a) < rank(b); });

    std::vector<PlacedLabel> placed(labels.size());
    std::vector<QRectF> taken;
    for (const size_t i : order) {
        const RegionLabel& label = labels[i];
        if (!label.region.intersects(view))
            continue;
        // Best kept clear of the other regions too (not of one that encloses
        // this one); where that leaves no room, clear of the other labels is enough.
        std::vector<QRectF> clearOfRegions = taken;
        for (size_t j = 0; j < labels.size(); ++j)
            if (j != i && !labels[j].region.contains(label.region))
                clearOfRegions.push_back(
                    labels[j].region.adjusted(-kClearance_px, -kClearance_px, kClearance_px, kClearance_px));
        const auto tryPlace = [&](const QString& text, const std::vector<QRectF>& obstacles) {
            const std::optional<QRectF> box = freePlace(label.region, measure(text), view, obstacles);
            if (box)
                placed[i] = {text, *box};
            return box.has_value();
        };
        // The figures of a selected or failed region matter more than keeping
        // its label off the neighbours; the selected one is never shortened.
        const bool fullFirst = label.selected || label.failed;
        const bool mayShorten = !label.selected;
        const bool done = fullFirst
            ? tryPlace(label.full, clearOfRegions) || tryPlace(label.full, taken)
                || (mayShorten && (tryPlace(label.number, clearOfRegions) || tryPlace(label.number, taken)))
            : tryPlace(label.full, clearOfRegions) || tryPlace(label.number, clearOfRegions)
                || tryPlace(label.full, taken) || tryPlace(label.number, taken);
        if (!done && label.selected) {
            // Wider than the view: shown from its left edge, cut off at the right.
            const QSizeF size = measure(label.full);
            placed[i] = {label.full, QRectF(QPointF(view.left(), view.top()), size)};
        }
        if (!placed[i].text.isEmpty())
            taken.push_back(placed[i].box);
    }
    return placed;
}
