/*
 * Checks the bar chart in two stages, first the geometry that HistogramLayout::compute derives
 * from a size, two count lists and two label lists, then the pixels that a Histogram widget really
 * paints. The geometry tests need no widget, so they compare exact rectangles. The painting test
 * asks the widget for its current layout and samples colours at the bar centres it reports. The
 * tests share the constant lists below, whose zero counts also cover buckets with a missing bar.
 */
#include "results/ui/Histogram.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Four buckets on a 1000 x 600 widget: two per row, 320 px apart; the largest
// count (3) stands 180 px tall.
const QVector<int> kPass{3, 0, 1, 2};
const QVector<int> kNg{1, 2, 0, 0};
const QStringList kStarts{"01-05 08:00:00", "01-05 09:00:00", "01-05 10:00:00", "01-05 11:00:00"};
const QStringList kEnds{"01-05 09:00:00", "01-05 10:00:00", "01-05 11:00:00", "01-05 12:00:00"};

// Each count is worth 180 / 3 = 60 px here. Bucket 1 has no passes and 2 NG, so its pass bar is an
// empty QRect and its NG bar is 120 px tall, from y 140 down to the baseline at 260. Pass bars end
// at the bucket's x and NG bars begin there, and the label box is centred on the same x.
TEST(Histogram, BarsStandEitherSideOfTheirBucketOnTwoRows)
{
    const HistogramLayout layout = HistogramLayout::compute(QSize(1000, 600), kPass, kNg, kStarts, kEnds);
    EXPECT_EQ(layout.top.baseline, QLine(20, 260, 980, 260));
    EXPECT_EQ(layout.top.yAxis, QLine(20, 40, 20, 260));
    EXPECT_EQ(layout.bottom.baseline, QLine(20, 560, 980, 560));
    EXPECT_EQ(layout.bottom.yAxis, QLine(20, 340, 20, 560));
    const struct {
        int x;
        QRect pass;
        QRect ng;
        QRect label;
    } expected[] = {
        {320, QRect(280, 80, 40, 180), QRect(320, 200, 40, 60), QRect(160, 260, 320, 40)},
        {640, QRect(), QRect(640, 140, 40, 120), QRect(480, 260, 320, 40)},
        {320, QRect(280, 500, 40, 60), QRect(), QRect(160, 560, 320, 40)},
        {640, QRect(600, 440, 40, 120), QRect(), QRect(480, 560, 320, 40)},
    };
    ASSERT_EQ(layout.buckets.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const HistogramLayout::Bucket& bucket = layout.buckets[i];
        EXPECT_EQ(bucket.x, expected[i].x);
        EXPECT_EQ(bucket.passBar, expected[i].pass);
        EXPECT_EQ(bucket.ngBar, expected[i].ng);
        EXPECT_EQ(bucket.labelBox, expected[i].label);
        EXPECT_EQ(bucket.label, kStarts[i] + "\n-\n" + kEnds[i]);
        if (!bucket.passBar.isEmpty()) {
            // QRect::bottom() is top + height - 1, so the last pixel row of the count text lies
            // directly above the first row of the bar.
            EXPECT_EQ(bucket.passCount.bottom(), bucket.passBar.top() - 1) << "count sits on its bar";
        }
    }
}

TEST(Histogram, UnevenListsAndTinyCountsAreDrawnSafely)
{
    // Fewer end labels than buckets: only the buckets with both labels are drawn.
    HistogramLayout layout = HistogramLayout::compute(QSize(1000, 600), kPass, kNg, kStarts, kEnds.mid(0, 3));
    EXPECT_EQ(layout.buckets.size(), 3);
    // One cycle beside a thousand still shows.
    layout
        = HistogramLayout::compute(QSize(1000, 600), {1000, 1}, {0, 0}, kStarts.mid(0, 2), kEnds.mid(0, 2));
    ASSERT_EQ(layout.buckets.size(), 2);
    // 1 of 1000 scales to 180 / 1000 = 0.18 px, which would vanish when rounded, so a count above
    // zero keeps at least one pixel.
    EXPECT_EQ(layout.buckets[1].passBar.height(), 1);
    EXPECT_TRUE(layout.buckets[1].ngBar.isEmpty());
    // Nothing counted: no bars, no division by zero.
    layout = HistogramLayout::compute(QSize(1000, 600), {0, 0}, {0, 0}, kStarts.mid(0, 2), kEnds.mid(0, 2));
    for (const HistogramLayout::Bucket& bucket : layout.buckets)
        EXPECT_TRUE(bucket.passBar.isEmpty() && bucket.ngBar.isEmpty());
    EXPECT_TRUE(HistogramLayout::compute(QSize(1000, 600), {}, {}, {}, {}).buckets.isEmpty());
}

TEST(Histogram, PaintsGreenPassAndRedNgBars)
{
    QWidget panel;
    panel.setStyleSheet(QStringLiteral("background-color: black;"));
    panel.resize(1000, 600);
    Histogram histogram(&panel);
    histogram.resize(1000, 600);
    QSignalSpy drawn(&histogram, &Histogram::finishDraw);
    histogram.setLabels(kStarts, kEnds);
    histogram.setData(kPass, kNg);
    // Setting labels and data together must announce one finished drawing, and this happens before
    // the panel is shown.
    EXPECT_EQ(drawn.count(), 1);
    panel.show();
    const QImage picture = panel.grab().toImage();
    const auto colourAt = [&picture](const QRect& bar) { return QColor(picture.pixel(bar.center())); };
    const HistogramLayout layout = histogram.layoutNow();
    for (const HistogramLayout::Bucket& bucket : layout.buckets) {
        if (!bucket.passBar.isEmpty()) {
            EXPECT_GT(colourAt(bucket.passBar).green(), 150);
            EXPECT_LT(colourAt(bucket.passBar).red(), 60);
        }
        if (!bucket.ngBar.isEmpty()) {
            EXPECT_GT(colourAt(bucket.ngBar).red(), 150);
            EXPECT_LT(colourAt(bucket.ngBar).green(), 60);
        }
    }
    // Where bucket 1 has no passes, nothing green.
    const QRect empty(layout.buckets[1].x - 40, 200, 40, 50);
    // The sampled point is (619, 224), left of bucket 1's x of 640, where its pass bar would
    // stand.
    EXPECT_LT(colourAt(empty).green(), 60);
}

} // namespace
