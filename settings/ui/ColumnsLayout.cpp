/*
 * Measures and places items in columns with one routine, plan(), so the height promised and the
 * places given come from the same arithmetic. heightForWidth() and columnsAt() run it without a
 * position and read its result; setGeometry() runs it with the origin of the inner rectangle, and
 * the items are moved. Nothing is cached between runs: each works from entries_ as it stands, and
 * the methods that change that list call invalidate() so that Qt asks for the sizes again.
 */
#include "settings/ui/ColumnsLayout.h"

#include <QWidget>

#include <algorithm>

namespace {

constexpr int kDefaultGap = 10;

} // namespace

ColumnsLayout::ColumnsLayout(QWidget* parent)
    : QLayout(parent)
{ }

ColumnsLayout::~ColumnsLayout()
{
    // The layout owns its items, and takeAt() returns null once the list is empty, which ends the
    // loop. Deleting a widget's item does not delete the widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void ColumnsLayout::addWidgetAt(QWidget* widget, int column)
{
    addChildWidget(widget);
    // A negative column becomes 0, because the number later serves as a vector index.
    entries_.push_back({new QWidgetItem(widget), std::max(0, column)});
    invalidate();
}

void ColumnsLayout::addLayoutAt(QLayout* layout, int column)
{
    addChildLayout(layout);
    entries_.push_back({layout, std::max(0, column)});
    invalidate();
}

void ColumnsLayout::addItem(QLayoutItem* item)
{
    entries_.push_back({item, 0});
    invalidate();
}

int ColumnsLayout::count() const
{
    return static_cast<int>(entries_.size());
}

QLayoutItem* ColumnsLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? entries_[static_cast<size_t>(index)].item : nullptr;
}

QLayoutItem* ColumnsLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = entries_[static_cast<size_t>(index)].item;
    entries_.erase(entries_.begin() + index);
    invalidate();
    return item;
}

// One more than the highest column with a visible item: items in 0 and 2 give 3, though column 1
// is empty. Zero means nothing is visible.
int ColumnsLayout::preferredColumns() const
{
    int columns = 0;
    for (const Entry& entry : entries_)
        if (!entry.item->isEmpty())
            columns = std::max(columns, entry.column + 1);
    return columns;
}

int ColumnsLayout::gap() const
{
    return spacing() >= 0 ? spacing() : kDefaultGap;
}

int ColumnsLayout::itemHeight(QLayoutItem* item, int width) const
{
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

std::vector<ColumnsLayout::Placed> ColumnsLayout::visibleItems(int columns, int preferred) const
{
    std::vector<Placed> placed;
    for (const Entry& entry : entries_) {
        if (entry.item->isEmpty())
            continue;
        const int index = static_cast<int>(placed.size());
        if (readingOrder_)
            placed.push_back({entry.item, index % columns, index / columns});
        else
            placed.push_back({entry.item, entry.column * columns / preferred, 0});
    }
    return placed;
}

ColumnsLayout::Plan ColumnsLayout::plan(int width, const QPoint* place) const
{
    Plan result;
    const int preferred = preferredColumns();
    // Leaving here keeps the division by preferred and the max_element() at the end away from
    // empty input.
    if (preferred == 0)
        return result;

    // The most columns whose narrowest widths fit side by side.
    int columns = preferred;
    std::vector<int> widths;
    std::vector<Placed> placed;
    for (; columns >= 1; --columns) {
        placed = visibleItems(columns, preferred);
        // Rows in reading order are all full (four buttons wrap 2 + 2, not 3 + 1).
        if (readingOrder_ && columns > 1 && placed.size() % static_cast<size_t>(columns) != 0)
            continue;
        widths.assign(static_cast<size_t>(columns), 0);
        for (const Placed& p : placed) {
            int& w = widths[static_cast<size_t>(p.column)];
            w = std::max(w, p.item->minimumSize().width());
        }
        int used = gap() * (columns - 1);
        for (const int w : widths)
            used += w;
        // One column is accepted even when it is too narrow, so the loop ends with a usable plan.
        if (used <= width || columns == 1) {
            // Spare width is shared equally. At width 500 with gap 10, minimums of 200 and 150 use
            // 360; each column gains 70 and becomes 270 and 220. A remainder of the division stays
            // free at the right.
            const int spare = width - used;
            if (spare > 0)
                for (int& w : widths)
                    w += spare / columns;
            break;
        }
    }

    std::vector<int> lefts(widths.size(), 0);
    for (size_t c = 1; c < widths.size(); ++c)
        lefts[c] = lefts[c - 1] + widths[c - 1] + gap();
    // In reading order the items of a row start level, below the row before.
    std::vector<int> heights(widths.size(), 0);
    int row = 0;
    int rowTop = 0;
    int rowBottom = 0;
    for (const Placed& p : placed) {
        const size_t c = static_cast<size_t>(p.column);
        // Without reading order the row stays 0, so this step is skipped and each column grows by
        // its own heights.
        if (p.row != row) {
            row = p.row;
            rowTop = rowBottom + gap();
        }
        const int h = itemHeight(p.item, widths[c]);
        const int top = readingOrder_ ? rowTop : heights[c] + (heights[c] > 0 ? gap() : 0);
        if (place)
            p.item->setGeometry(QRect(place->x() + lefts[c], place->y() + top, widths[c], h));
        heights[c] = top + h;
        rowBottom = std::max(rowBottom, top + h);
    }
    result.widths = widths;
    result.height = *std::max_element(heights.begin(), heights.end());
    return result;
}

int ColumnsLayout::columnsAt(int width) const
{
    const QMargins m = contentsMargins();
    return static_cast<int>(plan(width - m.left() - m.right(), nullptr).widths.size());
}

int ColumnsLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return plan(width - m.left() - m.right(), nullptr).height + m.top() + m.bottom();
}

QSize ColumnsLayout::sizeHint() const
{
    const int preferred = preferredColumns();
    // The width at which the preferred columns fit. The minimum widths count too, as plan()
    // measures by them, and the height is then taken at this same width.
    std::vector<int> widths(static_cast<size_t>(preferred), 0);
    for (const Entry& entry : entries_) {
        if (entry.item->isEmpty())
            continue;
        int& w = widths[static_cast<size_t>(entry.column)];
        w = std::max({w, entry.item->sizeHint().width(), entry.item->minimumSize().width()});
    }
    int width = preferred > 0 ? gap() * (preferred - 1) : 0;
    for (const int w : widths)
        width += w;
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), heightForWidth(width + m.left() + m.right()));
}

QSize ColumnsLayout::minimumSize() const
{
    // Columns can merge down to one, so the widest single item sets the limit.
    int width = 0;
    for (const Entry& entry : entries_)
        if (!entry.item->isEmpty())
            width = std::max(width, entry.item->minimumSize().width());
    // The height follows the width (heightForWidth); none is needed beyond it.
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), m.top() + m.bottom());
}

void ColumnsLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const QPoint origin = inner.topLeft();
    plan(inner.width(), &origin);
}
