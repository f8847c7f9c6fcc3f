/*
 * Turns the filter combos and the time range into requests to one ProductionStatistics and shows
 * its answers on the page. A combo change asks for a live count and the search button for a range
 * search; both answer later by signal, and the finish slots read figures and buckets from that
 * same object. Both paths share the loading box, which the histogram hides once its bars are
 * drawn. Exports are handed to ExportProgressBox, which calls back for the range and filters.
 * Closing and reopening both reset the live state, since the dialog is reused.
 */
#include "results/ui/StatisticsWidget.h"

#include <QCoreApplication>

#include "app/OperatorPrompt.h"
#include "app/TextTable.h"
#include "results/DataThread.h"
#include "results/ExportLauncher.h"
#include "results/ProductionStatistics.h"
#include "results/ui/CameraStatisticsWidget.h"
#include "results/ui/ExportProgressBox.h"
#include "results/ui/Histogram.h"
#include "widgets/ComboBox.h"
#include "widgets/DateTimePickers.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PanelArea.h"
#include "widgets/ResultDialogParts.h"
#include "widgets/TouchStyle.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 1800;
constexpr int kHeight = 950;
constexpr int kNarrow = 1600; // below this the filters take two rows
constexpr int kRegions = 10;

// A live count shorter than this shows no box: it would only flicker.
constexpr int kLiveBusyDelay_ms = 150;

constexpr int kTextIncomplete = 1105; // %1 the file
constexpr int kTextSearchBusy = 1107;

} // namespace

QString StatisticsWidget::emptyRangeText()
{
    return tr("时间检索不能为空");
}

QString StatisticsWidget::loadingText()
{
    return tr("数据加载中");
}

// The context's live, worker, clock, exporter and prompt are dereferenced without a test, so they
// must be set; record and chooseDirectory may stay empty.
StatisticsWidget::StatisticsWidget(const StatisticsWidgetContext& context, QWidget* parent)
    : QDialog(parent)
    , context_(context)
    , statistics_(new ProductionStatistics(*context.live, *context.worker, *context.clock, this))
{
    const resultdialog::Frame frame = resultdialog::frame(*this, QStringLiteral("StatisticsWidget"),
        QSize(kWidth, kHeight), parent, QStringLiteral(":/Statistics.png"), tr("生产统计"),
        QStringLiteral("QWidget#pageArea{background-color:#262E34; border:1px solid #707070;}"));
    close_ = frame.close;
    QVBoxLayout* column = frame.column;
    // Builds the combos, picker and buttons that the connections below need. A width of exactly
    // 1600 still counts as wide.
    column->addWidget(buildFilterBar(frame.size.width() < kNarrow));

    auto* pageArea = new QWidget(this);
    pageArea->setObjectName(QStringLiteral("pageArea"));
    pageArea->setAttribute(Qt::WA_StyledBackground);
    auto* pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(1, 1, 1, 1);
    page_ = new CameraStatisticsWidget(pageArea);
    pageLayout->addWidget(page_);
    auto* margins = new QHBoxLayout;
    margins->setContentsMargins(20, 0, 20, 20);
    margins->addWidget(pageArea);
    column->addLayout(margins, 1);

    loading_ = new tipbox(1, this, 600, 420);
    loading_->setObjectName(QStringLiteral("loadingBox"));
    loading_->setText(loadingText());
    loading_->setModal(false);
    liveBusy_ = new QTimer(this);
    liveBusy_->setSingleShot(true);
    liveBusy_->setInterval(kLiveBusyDelay_ms);
    connect(liveBusy_, &QTimer::timeout, this, [this] {
        // By the time the timer fires the count may be over or the dialog closed. The visibility
        // test also matters at construction, where resetForOpening() starts the timer before the
        // dialog is on screen.
        if (statistics_->counting() && isVisible()) {
            loading_->show();
            loading_->raise();
        }
    });
    exportProgress_ = new ExportProgressBox(
        *context_.exporter, *context_.prompt, context_.record, context_.chooseDirectory, this);

    for (ComboBox* combo : combos_)
        connect(
            combo, qOverload<int>(&QComboBox::currentIndexChanged), this, &StatisticsWidget::comboxChange);
    connect(search_, &QPushButton::clicked, this, &StatisticsWidget::searchPressed);
    connect(export_, &QPushButton::clicked, this, &StatisticsWidget::exportPressed);
    connect(close_, &QPushButton::clicked, this, &StatisticsWidget::closeDialog);
    connect(statistics_, &ProductionStatistics::searchFinished, this, &StatisticsWidget::finishSearch);
    connect(statistics_, &ProductionStatistics::liveFinished, this, &StatisticsWidget::finishLive);
    // The box stays up until the new bars are painted, not just until the figures have arrived.
    connect(page_->histogram(), &Histogram::finishDraw, loading_, &QWidget::hide);
    connect(exportProgress_, &ExportProgressBox::finished, this,
        [this](bool ok) { ExportProgressBox::showOutcome(this, ok); });
    // Comes last because it uses the page, the loading box, the timer and the combos made above.
    resetForOpening();
}

StatisticsWidget::~StatisticsWidget() = default;

QWidget* StatisticsWidget::buildFilterBar(bool narrow)
{
    const resultdialog::FilterBar bar = resultdialog::filterBar(
        this, narrow, narrow ? 130 : 80, {context_.cameraCount, context_.detectCount, kRegions}, tr("确定"));
    // combos_ has three places, in the order camera, detection, region; the index arithmetic in
    // the slots relies on that order.
    std::copy(bar.combos.begin(), bar.combos.end(), combos_);
    picker_ = bar.picker;
    search_ = bar.search;
    export_ = resultdialog::blueButton(tr("导出数据"), QSize(narrow ? 160 : 200, 50), bar.widget);
    bar.lastRow->addWidget(export_);
    return bar.widget;
}

void StatisticsWidget::resetForOpening()
{
    statistics_->resetLive();
    for (ComboBox* combo : combos_) {
        // Without the blocker each combo set back to 0 would call comboxChange() while the others
        // still held their old choice, asking for live counts with half-reset filters.
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(0);
    }
    // Null times are invalid, which is the state that searchPressed() and exportPressed() refuse.
    picker_->setRange(QDateTime(), QDateTime());
    loading_->hide();
    changeLeftInfo();
    page_->showBuckets(statistics_->buckets(), statistics_->figures());
    // The page is painted at once with what is there now; if the live count is still running when
    // the timer fires, the loading box appears.
    liveBusy_->start();
    centreOnPanel(this);
}

void StatisticsWidget::changeLeftInfo()
{
    page_->showFigures(statistics_->figures());
}

// The index passed in is ignored and all three combos are read anew. Entry 0 stands for everything
// and becomes -1, while entry 3 becomes the zero-based number 2. A further change within the delay
// restarts the timer, so the wait is measured from the latest choice.
void StatisticsWidget::comboxChange(int)
{
    if (statistics_->setLiveFilter(
            combos_[0]->currentIndex() - 1, combos_[1]->currentIndex() - 1, combos_[2]->currentIndex() - 1))
        liveBusy_->start();
}

void StatisticsWidget::finishLive()
{
    // A count that ends within the delay therefore never brings up the loading box.
    liveBusy_->stop();
    changeLeftInfo();
    // The bars' finishDraw closes the loading box.
    page_->showBuckets(statistics_->buckets(), statistics_->figures());
}

void StatisticsWidget::searchPressed()
{
    StatisticsFilter filter;
    filter.camera = combos_[0]->currentIndex() - 1;
    filter.detect = combos_[1]->currentIndex() - 1;
    filter.region = combos_[2]->currentIndex() - 1;
    filter.from = picker_->start();
    filter.to = picker_->end();
    // One missing end is enough to refuse the search, and the page keeps what it shows.
    if (!filter.from.isValid() || !filter.to.isValid()) {
        context_.prompt->notify(emptyRangeText());
        return;
    }
    // The loading box must not be shown on this path: no search of this press would follow to
    // redraw the bars and close it.
    if (!statistics_->startSearch(filter)) {
        context_.prompt->notify(textEntry(kTextSearchBusy));
        return;
    }
    // Unlike a live count, a search shows the box without delay; finishSearch() passes on the
    // buckets whose drawing hides it.
    loading_->show();
    loading_->raise();
}

void StatisticsWidget::finishSearch()
{
    // The results are shown even when a file could not be read; the warning below then names that
    // file, so the operator knows the figures are incomplete.
    changeLeftInfo();
    page_->showBuckets(statistics_->buckets(), statistics_->figures());
    const resultwalk::WalkReport& report = statistics_->searchReport();
    if (!report.unreadableFile.isEmpty())
        context_.prompt->warnLater(textEntry(kTextIncomplete).arg(report.unreadableFile));
}

void StatisticsWidget::exportPressed()
{
    // ExportProgressBox calls this before it asks for a folder. Returning false ends the press
    // without another message, so the reason has to be told here. The region combo is not passed
    // on, so an export covers more than a search narrowed to one region.
    exportProgress_->exportPressed([this](ExportRequest& request) {
        request.from = picker_->start();
        request.to = picker_->end();
        if (!request.from.isValid() || !request.to.isValid()) {
            context_.prompt->notify(emptyRangeText());
            return false;
        }
        request.camera = combos_[0]->currentIndex() - 1;
        request.detect = combos_[1]->currentIndex() - 1;
        request.regularOnly = false;
        return true;
    });
}

void StatisticsWidget::closeDialog()
{
    // Stopped first so that the loading box cannot come up after closing. The range picker and
    // time roller are closed explicitly, and a running export is left alone.
    liveBusy_->stop();
    loading_->hide();
    closeOpenRangePicker();
    closeOpenTimeRoller();
    statistics_->resetLive();
    reject();
}

void StatisticsWidget::mousePressEvent(QMouseEvent* event)
{
    // A press that no child widget accepted lands here, so touching the dialog's empty area closes
    // an open range picker.
    closeOpenRangePicker();
    QDialog::mousePressEvent(event);
}
