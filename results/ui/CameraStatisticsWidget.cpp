/*
 * Sets a column of captioned figures beside a histogram and passes finished statistics on to both.
 * Nothing is counted here: showFigures() turns the totals into label text, and showBuckets() hands
 * the bucket labels and counts to the chart. The two calls are independent, so a caller whose
 * filter changed has to make both to keep numbers and bars in step.
 */
#include "results/ui/CameraStatisticsWidget.h"

#include "app/TextTable.h"
#include "results/ProductionStatistics.h"
#include "results/ui/Histogram.h"
#include "widgets/TouchStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kTextTotal = 547;
constexpr int kTextProductionTotal = 1100;
constexpr int kTextNgTotal = 1101;
constexpr int kTextNgRate = 588;
constexpr int kHistogramHeight = 760;
constexpr int kColumnWidth = 160;

// The size is fixed, so a longer table text cannot widen the column.
QLabel* caption(int row, QWidget* parent)
{
    auto* label = new FitLabel(textEntry(row), parent);
    label->setBaseFont(touchstyle::pixelFont(20));
    label->setFixedSize(kColumnWidth, 30);
    return label;
}

// The figure reads 0 until the first showFigures(). Colour and font share one style sheet because
// a second setStyleSheet() call would replace the first.
QLabel* value(const char* name, const QString& colour, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedSize(120, 25);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(
        QStringLiteral("color: %1; %2").arg(colour, touchstyle::fontRule(touchstyle::font(10))));
    return label;
}

} // namespace

CameraStatisticsWidget::CameraStatisticsWidget(QWidget* parent)
    : QWidget(parent)
    , histogram_(new Histogram(this))
    , totalCount_(value("totalCount", QStringLiteral("#F2803F"), this))
    , totalNgCount_(value("totalNGCount", QStringLiteral("red"), this))
    , totalNgRate_(value("totalNGRate", QStringLiteral("red"), this))
{
    setObjectName(QStringLiteral("CameraStatisticsWidget"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(20);

    auto* column = new QVBoxLayout;
    column->setSpacing(20);
    column->addWidget(caption(kTextTotal, this));
    column->addWidget(caption(kTextProductionTotal, this));
    column->addWidget(totalCount_);
    column->addWidget(caption(kTextNgTotal, this));
    column->addWidget(totalNgCount_);
    column->addWidget(caption(kTextNgRate, this));
    column->addWidget(totalNgRate_);
    // The trailing stretch takes the spare height and keeps the figures packed at the top.
    column->addStretch(1);
    row->addLayout(column);

    // A 1280 x 800 panel has less than the full height: the chart takes what is there.
    histogram_->setMaximumHeight(kHistogramHeight);
    histogram_->setMinimumHeight(300);
    row->addWidget(histogram_, 1);
}

void CameraStatisticsWidget::showFigures(const StatisticsFigures& figures)
{
    totalCount_->setText(QString::number(figures.cycles));
    totalNgCount_->setText(QString::number(figures.ngCycles));
    totalNgRate_->setText(ngRateText(figures));
}

void CameraStatisticsWidget::showBuckets(const StatisticsBuckets& buckets, const StatisticsFigures& figures)
{
    // Labels go first because setData() emits finishDraw(): whoever listens then finds labels and
    // counts of the same buckets.
    histogram_->setLabels(buckets.startLabels, buckets.endLabels);
    histogram_->setData(figures.pass, figures.ng);
}
