/*
 * Draws two rows of paired bars with counts, time labels and a legend. The geometry is worked out
 * apart from the painting: HistogramLayout::compute() turns a size and four lists into rectangles,
 * and paintEvent() draws what it returns. The widget stores just the lists and computes the layout
 * anew on each paint, so a resize needs no extra handling. setLabels() and setData() replace their
 * lists separately, and buckets missing from either are left out.
 */
#include "results/ui/Histogram.h"

#include "app/TextTable.h"
#include "widgets/TouchStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTextQualified = 589;
constexpr int kTextAnomaly = 590;
constexpr int kBarWidth = 40;
const QColor kAxis(0x70, 0x70, 0x70);
const QColor kPass(0, 255, 0, 200);
const QColor kNg(255, 0, 0, 200);

// A small count beside a very large one would round down to nothing, so a non-zero count gets at
// least one pixel. With a scale of 0.26 a count of 3 gives 0.78 and is drawn 1 high.
int barHeight(int count, double scale)
{
    if (count <= 0)
        return 0;
    return std::max(1, static_cast<int>(count * scale));
}

} // namespace

HistogramLayout HistogramLayout::compute(const QSize& size, const QVector<int>& pass, const QVector<int>& ng,
    const QStringList& starts, const QStringList& ends)
{
    const int w = size.width();
    const int h = size.height();
    HistogramLayout layout;
    // For a height of 760 the baselines lie at 340 and 720, and the vertical axes run from 40 to
    // 340 and from 420 to 720. The 40 pixels under each baseline hold the labels.
    const int topY = (h - 40) / 2 - 20;
    const int bottomY = h - 40;
    layout.top = {QLine(20, topY, w - 20, topY), QLine(20, 40, 20, topY)};
    layout.bottom = {QLine(20, bottomY, w - 20, bottomY), QLine(20, h / 2 + 40, 20, bottomY)};

    // The end labels too: a shorter list must not be read past its end.
    const int n = std::min({pass.size(), ng.size(), starts.size(), ends.size()});
    if (n <= 0)
        return layout;
    int largest = 0;
    for (int i = 0; i < n; ++i)
        largest = std::max({largest, pass[i], ng[i]});
    // Both rows and both kinds of bar share one scale, so heights compare across the chart. At a
    // height of 760 the largest count gets 260 pixels, which leaves room for its number under the
    // axis top. With no counts at all the scale is 0, avoiding a division by zero.
    const double scale = largest > 0 ? (h / 2 - 120) / double(largest) : 0.0;
    // An odd number puts the extra bucket below: 5 buckets split into 2 and 3. At a width of 1000
    // the steps are 320 and 240, so x is 320 and 640 on top and 240, 480 and 720 below.
    const int half = n / 2;
    const int topStep = (w - 40) / (half + 1);
    const int bottomStep = (w - 40) / (n - half + 1);
    for (int i = 0; i < n; ++i) {
        const bool onTop = i < half;
        const int step = onTop ? topStep : bottomStep;
        const int baseline = onTop ? topY : bottomY;
        Bucket bucket;
        bucket.x = onTop ? (i + 1) * step : (i - half + 1) * step;
        bucket.pass = pass[i];
        bucket.ng = ng[i];
        const int passHeight = barHeight(pass[i], scale);
        const int ngHeight = barHeight(ng[i], scale);
        if (passHeight > 0)
            bucket.passBar = QRect(bucket.x - kBarWidth, baseline - passHeight, kBarWidth, passHeight);
        if (ngHeight > 0)
            bucket.ngBar = QRect(bucket.x, baseline - ngHeight, kBarWidth, ngHeight);
        bucket.passCount = QRect(bucket.x - kBarWidth, baseline - passHeight - 20, kBarWidth, 20);
        bucket.ngCount = QRect(bucket.x, baseline - ngHeight - 20, kBarWidth, 20);
        // One step wide and centred on x, so neighbouring labels meet without overlapping.
        bucket.labelBox = QRect(bucket.x - step / 2, baseline, step, 40);
        // The two-argument arg() fills both places in one pass, so a percent sign in a start label
        // is not taken for a marker.
        bucket.label = QStringLiteral("%1\n-\n%2").arg(starts[i], ends[i]);
        layout.buckets.append(bucket);
    }
    return layout;
}

Histogram::Histogram(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Histogram"));
}

void Histogram::setData(const QVector<int>& pass, const QVector<int>& ng)
{
    pass_ = pass;
    ng_ = ng;
    // update() merely queues the repaint, so finishDraw() goes out with the new data stored and
    // the paint still to come.
    update();
    emit finishDraw();
}

void Histogram::setLabels(const QStringList& starts, const QStringList& ends)
{
    starts_ = starts;
    ends_ = ends;
    update();
}

HistogramLayout Histogram::layoutNow() const
{
    return HistogramLayout::compute(size(), pass_, ng_, starts_, ends_);
}

void Histogram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const HistogramLayout layout = layoutNow();
    painter.setPen(QPen(kAxis, 1));
    for (const HistogramLayout::Axis& axis : {layout.top, layout.bottom}) {
        painter.drawLine(axis.baseline);
        painter.drawLine(axis.yAxis);
    }

    const QFont labelFont = touchstyle::font(8);
    painter.setFont(labelFont);
    for (const HistogramLayout::Bucket& bucket : layout.buckets) {
        painter.setPen(Qt::white);
        // Twelve buckets to a row on a small panel: the time labels shrink to their box.
        painter.setFont(
            touchstyle::fittingFont(labelFont, bucket.labelBox, Qt::AlignCenter, bucket.label, 7));
        painter.drawText(bucket.labelBox, Qt::AlignCenter, bucket.label);
        // Back to the common font, since the label may have been shrunk and the counts must not
        // inherit that size.
        painter.setFont(labelFont);
        // A count of 0 has an empty bar and gets no number either, although the layout still holds
        // a rectangle for it.
        if (!bucket.passBar.isEmpty()) {
            painter.fillRect(bucket.passBar, kPass);
            painter.drawText(bucket.passCount, Qt::AlignCenter, QString::number(bucket.pass));
        }
        if (!bucket.ngBar.isEmpty()) {
            painter.fillRect(bucket.ngBar, kNg);
            painter.drawText(bucket.ngCount, Qt::AlignCenter, QString::number(bucket.ng));
        }
    }

    // The legend is placed from the right edge, so it stays in its corner at any width. At 1000
    // the pass swatch starts at 797 and its text at 860, with the NG pair to the left from 629.
    const int w = width();
    painter.setPen(Qt::white);
    painter.fillRect(QRect(w - 203, 0, 58, 30), kPass);
    touchstyle::drawFittedText(painter, QRect(w - 140, 0, 100, 30), Qt::AlignCenter,
        textEntry(kTextQualified), touchstyle::font(15));
    painter.fillRect(QRect(w - 371, 0, 58, 30), kNg);
    touchstyle::drawFittedText(
        painter, QRect(w - 308, 0, 100, 30), Qt::AlignCenter, textEntry(kTextAnomaly), touchstyle::font(15));
}
