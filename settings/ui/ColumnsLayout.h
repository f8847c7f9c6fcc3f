#pragma once

#include <QLayout>

#include <vector>

// Stacks its items in columns, each item in the column it was added to. When
// the width does not hold every column side by side, neighbouring columns merge
// (down to one), so the same page reads well on a 1920 and a 1280 panel; the
// height follows the width, which lets a scroll area scroll what no longer fits.
// Hidden items take no room. GUI thread only.
class ColumnsLayout : public QLayout {
public:
    explicit ColumnsLayout(QWidget* parent = nullptr);
    ~ColumnsLayout() override;

    void addWidgetAt(QWidget* widget, int column);
    void addLayoutAt(QLayout* layout, int column);

    // Items placed by the order they were added, filling each row before the
    // next (a bar of buttons), instead of by their columns; only as many columns
    // as fill every row.
    void setReadingOrder(bool on) { readingOrder_ = on; }

    // How many columns side by side at this width of the layout's rectangle.
    int columnsAt(int width) const;

    void addItem(QLayoutItem* item) override; // column 0
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        int column;
    };
    struct Placed {
        QLayoutItem* item;
        int column;
        int row; // reading order only
    };
    struct Plan {
        std::vector<int> widths; // of the columns used
        int height = 0;
    };

    int preferredColumns() const;
    int gap() const;
    int itemHeight(QLayoutItem* item, int width) const;
    std::vector<Placed> visibleItems(int columns, int preferred) const;
    // The columns for a content width (without margins); with `place`, the items are set.
    Plan plan(int width, const QPoint* place) const;

    std::vector<Entry> entries_;
    bool readingOrder_ = false;
};
