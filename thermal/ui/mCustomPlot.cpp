/*
 * Plots temperature curves against time, taking them from a TemperatureStore whose mode decides
 * the source. drawCurves rebuilds the graphs from the store; between rebuilds the timer slot
 * slides the time window and appends fresh readings. Graphs are addressed by number, so keyMap_
 * and shown_ are emptied whenever the graphs are cleared. The time window has to be applied before
 * the value axis is fitted, because only readings inside it count.
 */
#include "thermal/ui/mCustomPlot.h"

#include "app/Clock.h"
#include "thermal/TemperatureStore.h"
#include "widgets/TouchStyle.h"

#include <QDebug>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

const QColor kGold(255, 215, 0);
const QColor kAxisGrey(112, 112, 112);
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 40;
// The buttons stand left of the plot area, so they never hide a curve.
constexpr int kLeftMargin = 280;

// The pressed rule comes last: it is as specific as the checked rule, and the later of two such
// rules wins, so a checked button still changes colour under the finger.
const QString kButtonStyle = QStringLiteral(
    "QPushButton{background-color:#353D45; color:white; border:1px solid #707070; border-radius:4px;"
    " font-size:18px;} QPushButton:checked{background-color:#2687F2;}"
    " QPushButton:pressed{background-color:#FFC107; color:#262E34;}");

// QCPGraph takes keys and values as two vectors, so a curve is split by one call for x and one for
// y. Both walk the points in the same order, which keeps the pairs matched.
QVector<double> column(const QVector<QPointF>& points, bool x)
{
    QVector<double> values;
    values.reserve(points.size());
    for (const QPointF& p : points)
        values.append(x ? p.x() : p.y());
    return values;
}

} // namespace

// Leaves the chart idle: the timer is configured but showLive starts it. Buttons, timer and chart
// items belong to the plot, which deletes them.
mCustomPlot::mCustomPlot(TemperatureStore& store, Clock& clock, QWidget* parent)
    : QCustomPlot(parent)
    , store_(store)
    , clock_(clock)
    , refresh_(new QTimer(this))
    , live_(new QPushButton(tr("实时"), this))
    , restore_(new QPushButton(tr("还原"), this))
    , dragZoom_(new QPushButton(tr("区域移动"), this))
    , label_(new QPushButton(tr("隐藏标签"), this))
    , tracer_(new QCPItemTracer(this))
    , tracerText_(new QCPItemText(this))
{
    setObjectName(QStringLiteral("mCustomPlot"));
    setupLook();
    for (QPushButton* button : {live_, restore_, dragZoom_, label_}) {
        button->setFixedSize(kButtonWidth, kButtonHeight);
        button->setStyleSheet(kButtonStyle);
        button->setFocusPolicy(Qt::NoFocus);
    }
    for (QPushButton* button : {live_, dragZoom_, label_})
        button->setCheckable(true);
    live_->setChecked(true);
    dragZoom_->setChecked(true);
    // The label starts off and its button says so; the first press shows it.
    label_->setChecked(false);
    placeButtons();

    refresh_->setInterval(kRefresh_ms);
    connect(refresh_, &QTimer::timeout, this, &mCustomPlot::realTimeDataSlot);
    connect(live_, &QPushButton::clicked, this, &mCustomPlot::liveClicked);
    connect(restore_, &QPushButton::clicked, this, &mCustomPlot::restoreClicked);
    connect(dragZoom_, &QPushButton::clicked, this, &mCustomPlot::dragZoomClicked);
    connect(label_, &QPushButton::clicked, this, &mCustomPlot::labelClicked);
    // This signal comes from user clicks only, so the selections selectedShow makes in code do not
    // call it again.
    connect(this, &QCustomPlot::selectionChangedByUser, this, &mCustomPlot::selectedShow);

    const QDateTime now = clock_.now();
    setTimeWindow(now.addSecs(-kLiveBefore_s), now.addSecs(kLiveAfter_s));
    applyTimeWindow();
}

void mCustomPlot::setupLook()
{
    QLinearGradient background(0, 0, 0, 600);
    background.setColorAt(0, QColor(38, 46, 52));
    background.setColorAt(1, QColor(22, 27, 31));
    setBackground(background);
    axisRect()->setMinimumMargins(QMargins(kLeftMargin, 15, 30, 15));

    // Both time axes share one ticker, so the tick count resizeEvent sets through xAxis holds for
    // the upper axis too.
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    ticker->setTickStepStrategy(QCPAxisTicker::tssMeetTickCount);
    ticker->setTickCount(6);
    xAxis->setTicker(ticker);
    xAxis2->setTicker(ticker);
    xAxis2->setVisible(true);
    xAxis2->setTickLabels(false);
    yAxis->setLabel(tr("温度°C"));
    for (QCPAxis* axis : {xAxis, yAxis, xAxis2}) {
        axis->setBasePen(QPen(kAxisGrey, 1));
        axis->setTickPen(QPen(kAxisGrey, 1));
        axis->setSubTicks(false);
        axis->setTickLabelColor(Qt::white);
        axis->setLabelColor(Qt::white);
    }
    // The upper time axis follows the lower one.
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), xAxis2,
        qOverload<const QCPRange&>(&QCPAxis::setRange));
    yAxis->setRange(0, 100);

    legend->setBrush(Qt::NoBrush);
    legend->setBorderPen(Qt::NoPen);
    legend->setTextColor(Qt::white);
    legend->setSelectableParts(QCPLegend::spItems);
    legend->setSelectedTextColor(kGold);
    legend->setVisible(false);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables | QCP::iSelectLegend);
    // Wide pens (the selected curve) drawn as one polyline cost the GUI thread
    // most of a second for a month of readings; segments cost milliseconds.
    setPlottingHint(QCP::phFastPolylines, true);
    selectionRect()->setPen(QPen(Qt::black, 1, Qt::DashLine));
    selectionRect()->setBrush(QColor(0, 0, 100, 50));

    tracer_->setStyle(QCPItemTracer::tsCircle);
    tracer_->setSize(5);
    tracer_->setPen(QPen(kGold));
    tracer_->setBrush(kGold);
    // The marker may sit between readings: with 20 at second 0 and 22 at second 2, a press at
    // second 1 shows 21.
    tracer_->setInterpolating(true);
    tracer_->setVisible(false);
    tracerText_->setLayer(QStringLiteral("overlay"));
    tracerText_->setFont(touchstyle::font(10));
    tracerText_->setColor(Qt::white);
    tracerText_->setBrush(QColor(112, 112, 112, 112));
    tracerText_->setPadding(QMargins(5, 5, 5, 5));
    tracerText_->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // The text has no offset of its own and moves with the tracer, growing up and to the right
    // from it.
    tracerText_->position->setParentAnchor(tracer_->position);
    tracerText_->setVisible(false);
}

// At a width of 1920 the tick count is (1920 - 280) / 260 = 6; a narrow widget, even one below the
// margin, still gets 2.
void mCustomPlot::resizeEvent(QResizeEvent* event)
{
    // As many time labels as fit side by side: each is about 220 px wide.
    xAxis->ticker()->setTickCount(std::max(2, (event->size().width() - kLeftMargin) / 260));
    QCustomPlot::resizeEvent(event);
    placeButtons();
}

void mCustomPlot::placeButtons()
{
    // Two rows at the lower left, as far up from the bottom as on the tallest panel.
    const int lower = height() - 60;
    // At a height of 1080 the rows start at 1020 and 970, which leaves 10 pixels between the
    // 40-pixel buttons. The right column ends at 220, inside the left margin.
    const int upper = lower - 50;
    live_->move(10, upper);
    restore_->move(120, upper);
    dragZoom_->move(10, lower);
    label_->move(120, lower);
}

bool mCustomPlot::refreshing() const
{
    return refresh_->isActive();
}

void mCustomPlot::stopRefresh()
{
    refresh_->stop();
    store_.setFollowing(false);
}

// Only stores the window. Being separate from the axis range, it survives dragging and zooming, so
// restoreClicked can return to it.
void mCustomPlot::setTimeWindow(const QDateTime& from, const QDateTime& to)
{
    windowFrom_ = from;
    windowTo_ = to;
}

// The date ticker counts seconds since the epoch; dividing by 1000.0 keeps the fraction, so 1500
// ms becomes 1.5.
void mCustomPlot::applyTimeWindow()
{
    xAxis->setRange(windowFrom_.toMSecsSinceEpoch() / 1000.0, windowTo_.toMSecsSinceEpoch() / 1000.0);
}

// The text names the present state, not what a press would do. The check state is set explicitly
// because a click has already toggled the button, and some callers come here without a click.
void mCustomPlot::setLiveLook(bool live)
{
    live_->setText(live ? tr("实时") : tr("暂停"));
    live_->setChecked(live);
}

// drawCurves reads the store's mode and fits the values to the time window, so both are set before
// it. The timer starts once the day's curves are there to be extended.
void mCustomPlot::showLive()
{
    store_.setMode(TemperatureStore::Live);
    setLiveLook(true);
    const QDateTime now = clock_.now();
    setTimeWindow(now.addSecs(-kLiveBefore_s), now.addSecs(kLiveAfter_s));
    applyTimeWindow();
    store_.setFollowing(true);
    drawCurves();
    refresh_->start();
}

// The chart stays empty until a later drawCurves, which needs the store to be in its search mode
// by then; the mode is not changed here.
void mCustomPlot::showSearchStarted(const TemperatureFilter& filter)
{
    stopRefresh();
    setLiveLook(false);
    clearCurves();
    display_ = filter;
    setTimeWindow(filter.from, filter.to);
    applyTimeWindow();
    setLegendVisibility();
    replot();
}

// The tracer keeps a plain pointer to its graph, which clearGraphs deletes, so it must let go
// before the next replot.
void mCustomPlot::clearCurves()
{
    clearGraphs();
    keyMap_.clear();
    shown_.clear();
    tracer_->setGraph(nullptr);
    tracer_->setVisible(false);
    tracerText_->setVisible(false);
}

// A new graph goes to the end, so the third curve gets number 2. Removing a single graph would
// shift the numbers after it and break keyMap_.
QCPGraph* mCustomPlot::addCurve(const QString& key)
{
    QCPGraph* graph = addGraph();
    const int number = graphCount() - 1;
    // One pixel wide, the cheapest line: a month's search puts sixteen curves of
    // 20,000 readings on the GUI thread, which also runs the interlock loop.
    graph->setPen(QPen(curveColour(number), 1));
    graph->setName(curveName(key));
    keyMap_.insert(key, number);
    return graph;
}

// A hidden graph keeps its data and still receives readings, so showing it again needs no reload.
// addToLegend does nothing for a graph already listed.
void mCustomPlot::applyFilterTo(QCPGraph* graph, const QString& key)
{
    const bool shows = display_.shows(key);
    graph->setVisible(shows);
    if (shows)
        graph->addToLegend();
    else
        graph->removeFromLegend();
}

void mCustomPlot::drawCurves()
{
    const TemperatureStore::Mode mode = store_.mode();
    // Returning before clearCurves keeps the paused picture on the chart.
    if (mode == TemperatureStore::Paused)
        return;
    TemperatureCurves curves;
    if (mode == TemperatureStore::Live) {
        curves = store_.dayCurves();
        // The day's curves hold every reading so far: the fresh ones would come twice.
        store_.takeFresh();
    } else {
        curves = store_.searchCurves();
    }
    clearCurves();
    for (auto it = curves.cbegin(); it != curves.cend(); ++it) {
        if (it->isEmpty())
            continue;
        QCPGraph* graph = addCurve(it.key());
        graph->setData(column(*it, true), column(*it, false));
        applyFilterTo(graph, it.key());
        if (graph->visible())
            shown_.append(keyMap_.value(it.key()));
    }
    // The placeholder graph is not in keyMap_, so the legend stays hidden; hasCurves_ tells
    // realTimeDataSlot to drop it.
    hasCurves_ = graphCount() > 0;
    if (!hasCurves_)
        addGraph()->setName(emptyCurveName());
    setLegendVisibility();
    rescaleValues();
    replot();
}

// Works on the graphs already drawn, without asking the store. keyMap_ is walked in key order
// while numbers follow creation, hence the sort. The tracer hides because its curve may have been
// filtered out.
void mCustomPlot::setDisplayFilter(const TemperatureFilter& filter)
{
    display_ = filter;
    shown_.clear();
    for (auto it = keyMap_.cbegin(); it != keyMap_.cend(); ++it) {
        QCPGraph* graph = this->graph(it.value());
        if (!graph)
            continue;
        applyFilterTo(graph, it.key());
        if (graph->visible())
            shown_.append(it.value());
    }
    std::sort(shown_.begin(), shown_.end());
    tracer_->setVisible(false);
    tracerText_->setVisible(false);
    replot();
}

void mCustomPlot::setLegendVisibility()
{
    legend->setVisible(!keyMap_.isEmpty());
}

// Readings from 20 to 60 give a margin of 4 and an axis from 16 to 64; a flat 25 gives 24 to 26.
// With no visible reading in the time range the axis stays as it was.
void mCustomPlot::rescaleValues()
{
    bool any = false;
    QCPRange total;
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph* g = graph(i);
        if (!g->visible())
            continue;
        bool found = false;
        const QCPRange range = g->getValueRange(found, QCP::sdBoth, xAxis->range());
        if (!found)
            continue;
        // The first range replaces total, since a default QCPRange is 0 to 0 and would pull zero
        // into the result.
        if (any)
            total.expand(range);
        else
            total = range;
        any = true;
    }
    if (!any)
        return;
    // A flat curve still gets a visible band.
    const double margin = std::max(1.0, total.size() * 0.1);
    yAxis->setRange(total.lower - margin, total.upper + margin);
}

// The window moves even when no reading came, so the chart keeps pace with the clock. This also
// overrides a drag or zoom at the next tick.
void mCustomPlot::realTimeDataSlot()
{
    const QDateTime now = clock_.now();
    setTimeWindow(now.addSecs(-kLiveBefore_s), now.addSecs(kLiveAfter_s));
    applyTimeWindow();
    const TemperatureCurves fresh = store_.takeFresh();
    bool anyPoints = false;
    for (const QVector<QPointF>& points : fresh)
        anyPoints = anyPoints || !points.isEmpty();
    if (anyPoints && !hasCurves_) {
        // The placeholder of an empty chart goes with the first reading.
        clearCurves();
        hasCurves_ = true;
    }
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
        if (it->isEmpty())
            continue;
        // -1 marks a key without a graph, because 0 is a valid number.
        const int number = keyMap_.value(it.key(), -1);
        QCPGraph* graph = number >= 0 ? this->graph(number) : nullptr;
        if (!graph) {
            graph = addCurve(it.key());
            applyFilterTo(graph, it.key());
        }
        graph->addData(column(*it, true), column(*it, false));
    }
    rescaleValues();
    setLegendVisibility();
    // Queued, so requests made before the event loop runs again merge into one drawing.
    replot(QCustomPlot::rpQueuedReplot);
}

void mCustomPlot::liveClicked()
{
    if (store_.mode() == TemperatureStore::Live) {
        store_.setMode(TemperatureStore::Paused);
        setLiveLook(false);
        stopRefresh();
        return;
    }
    showLive();
    emit liveResumed();
}

// The time axis goes first, because the value axis is fitted to the range it shows.
void mCustomPlot::restoreClicked()
{
    applyTimeWindow();
    rescaleValues();
    replot();
}

// In srmZoom a press draws a rectangle instead of dragging the axes. Checked means dragging, so
// the first click unchecks the button.
void mCustomPlot::dragZoomClicked()
{
    const bool zoom = selectionRectMode() == QCP::srmNone;
    setSelectionRectMode(zoom ? QCP::srmZoom : QCP::srmNone);
    dragZoom_->setText(zoom ? tr("区域放大") : tr("区域移动"));
    dragZoom_->setChecked(!zoom);
}

// The unique connection keeps one press from running the handler twice.
void mCustomPlot::labelClicked()
{
    labelOn_ = !labelOn_;
    if (labelOn_) {
        connect(this, &QCustomPlot::mousePress, this, &mCustomPlot::mouseMove1, Qt::UniqueConnection);
        label_->setText(tr("显示标签"));
    } else {
        disconnect(this, &QCustomPlot::mousePress, this, &mCustomPlot::mouseMove1);
        tracer_->setVisible(false);
        tracerText_->setVisible(false);
        label_->setText(tr("隐藏标签"));
        replot();
    }
    label_->setChecked(labelOn_);
}

// A curve can be picked by its line or its legend entry; either way both are selected and the
// whole curve is highlighted. With nothing selected, tracerGraph_ keeps the last choice.
void mCustomPlot::selectedShow()
{
    for (int i = 0; i < graphCount(); ++i) {
        QCPGraph* g = graph(i);
        QCPPlottableLegendItem* item = legend->itemWithPlottable(g);
        if (!(item && item->selected()) && !g->selected())
            continue;
        g->selectionDecorator()->setPen(QPen(kGold, 3));
        g->setSelection(QCPDataSelection(g->data()->dataRange()));
        if (item) {
            item->setSelected(true);
            item->setSelectedTextColor(kGold);
        }
        tracerGraph_ = i;
    }
    replot();
}

// Connected to presses, not moves, and only the horizontal position counts.
void mCustomPlot::mouseMove1(QMouseEvent* event)
{
    // tracerGraph_ may hold a number from earlier graphs, so it is checked against shown_ before
    // use.
    QCPGraph* chosen = shown_.contains(tracerGraph_) ? graph(tracerGraph_) : nullptr;
    if (!chosen || chosen->data()->isEmpty()) {
        tracer_->setVisible(false);
        tracerText_->setVisible(false);
        replot();
        return;
    }
    tracer_->setGraph(chosen);
    tracer_->setGraphKey(xAxis->pixelToCoord(event->pos().x()));
    // setGraphKey only stores the key; without this call the text would show the previous
    // position. A press beyond the data lands on the first or last reading.
    tracer_->updatePosition();
    const double key = tracer_->position->key();
    const double value = tracer_->position->value();
    tracerText_->setText(tr("日期:%1\n温度:%2")
                             .arg(QDateTime::fromMSecsSinceEpoch(qRound64(key * 1000))
                                      .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                             .arg(value));
    tracer_->setVisible(true);
    tracerText_->setVisible(true);
    replot();
}
