/*
 * Builds the temperature chart dialog and ties its controls to the store, the plot, the search
 * worker and the exporter. In live use a combo change goes straight to the plot as a display
 * filter. A search hands the filter and range to the store, which reads on the worker and reports
 * back through searchFinished; until live mode resumes, combo changes are held back. Closing hides
 * the dialog and resets the combos, and openLive puts the store, plot and fields back to the live
 * state before showing it again.
 */
#include "thermal/ui/TemperatureChartWidget.h"

#include <QCoreApplication>

#include "app/AppState.h"
#include "app/Clock.h"
#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "app/TextTable.h"
#include "results/ExportLauncher.h"
#include "results/ui/ExportProgressBox.h"
#include "thermal/TemperatureStore.h"
#include "thermal/ui/mCustomPlot.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"
#include "widgets/DateTimePickers.h"
#include "widgets/Edit.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PanelArea.h"
#include "widgets/ResultDialogParts.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 1800;
constexpr int kHeight = 950;
constexpr int kNarrow = 1600; // below this the filters take two rows
constexpr int kRegions = 10;
// Bounds both the field's range and the check in intervalEdited; 0 is accepted as well.
constexpr int kMaxInterval_min = 100;

constexpr int kTextModifySystemParams = 235;
constexpr int kTextParameterChanged = 1029; // %1 parameter, %2 old, %3 new
constexpr int kTextParamsNotSaved = 1030;
constexpr int kTextIncomplete = 1105; // %1 the file
constexpr int kTextSearchBusy = 1107;

// Search and export refuse an incomplete range with the same words. A function, so the translation
// is looked up at each call.
QString emptyRangeText()
{
    return QCoreApplication::translate("TemperatureChartWidget", "时间检索不能为空");
}

} // namespace

TemperatureChartWidget::TemperatureChartWidget(const TemperatureChartContext& context, QWidget* parent)
    : QDialog(parent)
    , context_(context)
{
    const resultdialog::Frame frame = resultdialog::frame(*this, QStringLiteral("TemperatureChartWidget"),
        QSize(kWidth, kHeight), parent, QStringLiteral(":/TemperatureChart.png"),
        QCoreApplication::translate("TemperatureChartWidget", "温度波形图"),
        QStringLiteral("QLineEdit{font-size:20px; background:white; color:black;}"
                       "QCheckBox{color:white; font-size:20px;}"));
    close_ = frame.close;
    QVBoxLayout* column = frame.column;
    // The frame's resulting width decides, not the kWidth asked for: at 1599 the filters take two
    // rows, at 1600 one.
    column->addWidget(buildFilterRow(frame.size.width() < kNarrow));
    column->addWidget(buildRecordingRow());
    plot_ = new mCustomPlot(*context_.store, *context_.clock, this);
    auto* plotMargins = new QHBoxLayout;
    plotMargins->setContentsMargins(10, 0, 10, 10);
    plotMargins->addWidget(plot_);
    column->addLayout(plotMargins, 1);

    loading_ = new tipbox(1, this, 600, 420);
    loading_->setObjectName(QStringLiteral("loadingBox"));
    loading_->setText(QCoreApplication::translate("TemperatureChartWidget", "数据加载中"));
    // Not modal, so the chart's other controls stay usable while a search runs.
    loading_->setModal(false);
    exportProgress_ = new ExportProgressBox(
        *context_.exporter, *context_.prompt, context_.record, context_.chooseDirectory, this);

    // Connected only now because comboxChange uses plot_ and all three combos, which must exist
    // before the first index change reaches it.
    for (ComboBox* combo : combos_)
        connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TemperatureChartWidget::comboxChange);
    connect(search_, &QPushButton::clicked, this, &TemperatureChartWidget::searchPressed);
    connect(export_, &QPushButton::clicked, this, &TemperatureChartWidget::exportPressed);
    connect(close_, &QPushButton::clicked, this, &TemperatureChartWidget::closeChart);
    // Both signals may report the same edit; the second call finds the number already stored and
    // returns. QLineEdit withholds editingFinished while a validator finds the text unacceptable,
    // so focusOut is the way such text gets replaced.
    connect(interval_, &QLineEdit::editingFinished, this, &TemperatureChartWidget::intervalEdited);
    connect(interval_, &Edit::focusOut, this, &TemperatureChartWidget::intervalEdited);
    connect(context_.store, &TemperatureStore::searchFinished, this, &TemperatureChartWidget::finishSearch);
    connect(plot_, &mCustomPlot::liveResumed, this, [this] {
        // A search dropped by the return to live does not get as far as hiding this box, since
        // finishSearch leaves early outside search mode.
        loading_->hide();
        // Combos changed during the search were waiting for live mode.
        comboxChange(0);
    });
    connect(exportProgress_, &ExportProgressBox::finished, this, &TemperatureChartWidget::finishExport);
}

TemperatureChartWidget::~TemperatureChartWidget() = default;

QWidget* TemperatureChartWidget::buildFilterRow(bool narrow)
{
    const AppState& state = *context_.state;
    // The counts are read once, here; a later change of them does not alter the combos.
    const resultdialog::FilterBar bar = resultdialog::filterBar(this, narrow, narrow ? 120 : 70,
        {state.cameraCount, state.detectCount, kRegions},
        QCoreApplication::translate("TemperatureChartWidget", "确认"));
    // std::copy checks no bounds: the bar may hold at most the three combos that combos_ has room
    // for.
    std::copy(bar.combos.begin(), bar.combos.end(), combos_);
    picker_ = bar.picker;
    search_ = bar.search;
    return bar.widget;
}

QWidget* TemperatureChartWidget::buildRecordingRow()
{
    auto* bar = new QWidget(this);
    bar->setFixedHeight(60);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 5, 20, 5);
    row->setSpacing(10);
    // Only read when an export is requested; the interval beside it applies whether or not this is
    // ticked.
    regular_ = new CheckBox(bar, QCoreApplication::translate("TemperatureChartWidget", "定时记录"));
    row->addWidget(regular_);
    interval_ = new Edit(Edit::IntegerValidator, bar);
    interval_->setObjectName(QStringLiteral("regularInterval"));
    interval_->setRange(0, kMaxInterval_min);
    interval_->setFixedSize(100, 40);
    interval_->setAlignment(Qt::AlignCenter);
    interval_->setText(QString::number(context_.state->params[kRegularRecording]));
    row->addWidget(interval_);
    row->addWidget(new QLabel(QCoreApplication::translate("TemperatureChartWidget", "分钟"), bar));
    row->addStretch(1);
    export_ = resultdialog::blueButton(
        QCoreApplication::translate("TemperatureChartWidget", "导出数据"), QSize(200, 50), bar);
    row->addWidget(export_);
    return bar;
}

void TemperatureChartWidget::openLive()
{
    loading_->hide();
    // Must precede comboxChange, which ignores the combos while the store is still in search mode.
    context_.store->setMode(TemperatureStore::Live);
    // The curves follow the combos, which closing set back to all.
    comboxChange(0);
    plot_->showLive();
    // The parameter may have changed since the dialog was built, as the dialog is kept between
    // openings.
    interval_->setText(QString::number(context_.state->params[kRegularRecording]));
    centreOnPanel(this);
    show();
    raise();
    activateWindow();
}

void TemperatureChartWidget::showEvent(QShowEvent* event)
{
    // Each showing sets the range to the last day, so shown on 5 March at 10:00 it runs from 4
    // March 10:00. A range chosen earlier is replaced.
    const QDateTime now = context_.clock->now();
    picker_->setRange(now.addDays(-1), now);
    QDialog::showEvent(event);
}

void TemperatureChartWidget::mousePressEvent(QMouseEvent* event)
{
    // Presses that a child widget accepts do not arrive here; one beside the controls puts away an
    // open roller.
    closeOpenTimeRoller();
    QDialog::mousePressEvent(event);
}

void TemperatureChartWidget::comboxChange(int)
{
    // The curves on display then belong to the search's own filter; the combos are applied once
    // the plot reports that live mode has resumed.
    if (context_.store->mode() == TemperatureStore::Search)
        return;
    TemperatureFilter filter;
    // Entry 0 stands for all and becomes -1, the filter's wildcard; entry 3 becomes index 2.
    filter.camera = combos_[0]->currentIndex() - 1;
    filter.detect = combos_[1]->currentIndex() - 1;
    filter.region = combos_[2]->currentIndex() - 1;
    plot_->setDisplayFilter(filter);
}

void TemperatureChartWidget::searchPressed()
{
    TemperatureFilter filter;
    filter.camera = combos_[0]->currentIndex() - 1;
    filter.detect = combos_[1]->currentIndex() - 1;
    filter.region = combos_[2]->currentIndex() - 1;
    filter.from = picker_->start();
    filter.to = picker_->end();
    // One missing end is enough to refuse, before the store or the plot is touched.
    if (!filter.from.isValid() || !filter.to.isValid()) {
        context_.prompt->notify(emptyRangeText());
        return;
    }
    // On refusal the earlier search goes on, so its loading box and the plot are left as they are.
    if (!context_.store->startSearch(*context_.worker, filter, context_.clock->now().date())) {
        context_.prompt->notify(textEntry(kTextSearchBusy));
        return;
    }
    loading_->show();
    loading_->raise();
    plot_->showSearchStarted(filter);
}

void TemperatureChartWidget::finishSearch()
{
    // The operator may have gone back to live before the result came; the live curves must not be
    // redrawn as a search.
    if (context_.store->mode() != TemperatureStore::Search)
        return;
    plot_->applyTimeWindow();
    plot_->drawCurves();
    loading_->hide();
    // An unreadable file does not discard the rest: the curves are drawn first, then the warning
    // names the file.
    const QString unreadable = context_.store->searchReport().unreadableFile;
    if (!unreadable.isEmpty())
        context_.prompt->warnLater(textEntry(kTextIncomplete).arg(unreadable));
}

void TemperatureChartWidget::exportPressed()
{
    // The callback fills the request, or returns false after telling the operator that the range
    // is incomplete. The region combo is not passed on, so it does not narrow an export.
    exportProgress_->exportPressed([this](ExportRequest& request) {
        request.from = picker_->start();
        request.to = picker_->end();
        if (!request.from.isValid() || !request.to.isValid()) {
            context_.prompt->notify(emptyRangeText());
            return false;
        }
        request.camera = combos_[0]->currentIndex() - 1;
        request.detect = combos_[1]->currentIndex() - 1;
        request.regularOnly = regular_->isChecked();
        return true;
    });
}

void TemperatureChartWidget::finishExport(bool ok)
{
    ExportProgressBox::showOutcome(this, ok);
}

void TemperatureChartWidget::intervalEdited()
{
    // A reference into the live parameters: assigning to it changes the setting at once.
    int& stored = context_.state->params[kRegularRecording];
    bool ok = false;
    const int minutes = interval_->text().toInt(&ok);
    // Empty text fails the conversion, and 101 or -1 the range; in each case the stored number
    // returns to the field.
    if (!ok || minutes < 0 || minutes > kMaxInterval_min) {
        interval_->setText(QString::number(stored));
        return;
    }
    if (minutes == stored)
        return;
    // Copied before the assignment, as `stored` would otherwise give the record the new value
    // twice.
    const int before = stored;
    stored = minutes;
    qInfo() << "set regularTime" << minutes;
    // Changing 5 to 10 fills the entry's placeholders with 307, 5 and 10, in that order.
    if (context_.record)
        context_.record->insertRecord(textEntry(kTextModifySystemParams)
            + textEntry(kTextParameterChanged).arg(kRegularRecording).arg(before).arg(minutes));
    // A failed save only warns: the new interval stays in force and is still passed on below.
    // Without a save function nothing is reported.
    if (context_.saveParameters && !context_.saveParameters()) {
        qWarning() << "the regular-recording interval could not be saved";
        context_.prompt->warnLater(textEntry(kTextParamsNotSaved));
    }
    if (context_.setRegularInterval)
        context_.setRegularInterval(minutes);
}

void TemperatureChartWidget::closeChart()
{
    // Each reset may call comboxChange. In search mode that does nothing, which is why openLive
    // applies the combos again.
    for (ComboBox* combo : combos_)
        combo->setCurrentIndex(0);
    loading_->hide();
    plot_->stopRefresh();
    hide();
    // The range picker and the roller are closed explicitly, so neither depends on the dialog's
    // hiding to disappear.
    closeOpenRangePicker();
    closeOpenTimeRoller();
}
