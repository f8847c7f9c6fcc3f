// A month of production as the searches meet it: 30 daily result files of eight
// cameras, a moulding cycle every 10 s around the clock, two detections per
// cycle, three evaluated regions per detection (one of them a temperature
// region): 138,240 rows a day, 4.1 million in all.
//
// Measured: the statistics search and the temperature search over the 30 days
// on the search worker (wall time, the process's peak memory while searching),
// the live statistics of one full day (the GUI thread's cost per combo change),
// both dialogs searching the month while the GUI thread paints them (the
// longest gap between two paints is what the operator, and the interlock loop
// that shares the thread, would feel), and drawing a month of curves.
// Peak memory needs one benchmark per process: --benchmark_filter=<name>.
// MM_BENCH_MONTH_DIR keeps the written month for later runs.
#include "app/AppState.h"
#include "app/Clock.h"
#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "app/TextTable.h"
#include "results/DataThread.h"
#include "results/ExportLauncher.h"
#include "results/ProductionStatistics.h"
#include "results/ResReport.h"
#include "results/TemperatureChartData.h"
#include "results/ui/StatisticsWidget.h"
#include "thermal/TemperatureSearch.h"
#include "thermal/TemperatureStore.h"
#include "thermal/ui/TemperatureChartWidget.h"
#include "thermal/ui/mCustomPlot.h"
#include "widgets/DateTimePickers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Times the month's searches, the dialogs around them and the curve drawing, all in one process.
// month() writes the shared daily files on its first call, and the benchmarks that search them
// take range, date and folder from it. The plain searches bracket their loop with resetPeak and
// reportMemory; the dialog runs start a search by a button click and let paintWhile measure the
// gaps. The live statistics and the two drawing runs build their data in memory and need no files.
constexpr int kDays = 30;
constexpr int kCameras = 8;
constexpr int kCycle_s = 10;

// Creates the one QApplication on the first call, so benchmarks can run in any order or alone
// under a filter. QApplication keeps references to argc and argv, hence the statics. The platform
// variable must be set before the constructor reads it; a value from the caller wins over
// offscreen.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_RangeSearchBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static const bool texts = textTable().loadBuiltIn();
    (void)texts;
}

// kB of /proc/self/status: "VmRSS" now, "VmHWM" the peak since the last reset.
long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The field is passed with its colon. For "VmRSS:", a tab and "204800 kB", the cut drops the
    // name and the tab, and the part before the next blank gives 204800.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts a new peak (Linux: writing 5 to clear_refs resets VmHWM to the current size).
void resetPeak()
{
    // The write is flushed when refs is destroyed, so the new peak counts from the return. If the
    // file cannot be opened, VmHWM goes on covering the whole life of the process.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The month of files, written once for the whole run. MM_BENCH_MONTH_DIR names
// a folder that keeps them for later runs (rewritten when the date has moved on).
struct Month {
    // Declared before root, whose initialiser may read its path: members are built in declaration
    // order.
    QTemporaryDir temporary;
    QString root;
    // Read once, so that file names, range and the date given to the searches still agree when a
    // run crosses midnight.
    QDate today = QDate::currentDate();
    qint64 rows = 0;

    // Today counts as one of the days: 29 days back at 00:00 up to today's last millisecond makes
    // 30 whole days.
    QDateTime from() const { return QDateTime(today.addDays(-(kDays - 1)), QTime(0, 0)); }
    QDateTime to() const { return QDateTime(today, QTime(23, 59, 59, 999)); }
    QString filePath(const QString& name) const { return QDir(root).filePath(name); }

    Month()
        : root(qEnvironmentVariableIsSet("MM_BENCH_MONTH_DIR") ? qEnvironmentVariable("MM_BENCH_MONTH_DIR")
                                                               : temporary.path())
    {
        const QString marker = filePath(QStringLiteral("written-for"));
        const QByteArray stamp = today.toString(Qt::ISODate).toLatin1();
        QFile done(marker);
        if (done.open(QIODevice::ReadOnly) && done.readAll() == stamp) {
            std::printf("fixture: kept in %s\n", qUtf8Printable(root));
            return;
        }
        // Closed because the same QFile is opened again for writing below, which fails on an open
        // file. The whole folder is emptied next, so MM_BENCH_MONTH_DIR has to name one that holds
        // nothing else.
        done.close();
        QDir(root).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        QDir().mkpath(filePath(resreport::kArchiveDir));
        for (int d = 0; d < kDays; ++d) {
            const QDate day = today.addDays(-d);
            // Today's rows go to the live file in the root, those of 1 to 29 days back to the
            // archive folder under their own date.
            const QString file = d == 0
                ? filePath(resreport::kFileName)
                : filePath(resreport::kArchiveDir + "/" + day.toString(QStringLiteral("yyyy-MM-dd")) + ".db");
            writeDay(file, day);
        }
        std::printf(
            "fixture: %d days, %lld rows, written in %.1f s\n", kDays, rows, timer.elapsed() / 1000.0);
        // The marker is written last: a run stopped half way leaves none, and the next one starts
        // from an empty folder.
        if (done.open(QIODevice::WriteOnly))
            done.write(stamp);
    }

    // Writes 8,640 cycles x 2 detections x 8 cameras = 138,240 rows. The inner block ends the life
    // of db and query before removeDatabase, which requires that nothing still uses the
    // connection.
    void writeDay(const QString& file, const QDate& day)
    {
        const QString name = QStringLiteral("benchFixture");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            db.open();
            QSqlQuery query(db);
            query.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
            query.exec(QStringLiteral("PRAGMA synchronous=OFF"));
            query.exec(resreport::createStatement());
            // One transaction for the day; otherwise SQLite would commit every insert on its own.
            db.transaction();
            query.prepare(resreport::kInsertStatement);
            const QDateTime midnight(day, QTime(0, 0));
            for (int cycle = 0; cycle < 24 * 3600 / kCycle_s; ++cycle) {
                const QDateTime start = midnight.addSecs(qint64(cycle) * kCycle_s);
                for (int detect = 0; detect < 2; ++detect) {
                    // Both detections carry the same cycle start and begin 1.5 s and 6 s into it,
                    // before the next cycle at 10 s.
                    const QDateTime detectStart = start.addMSecs(detect ? 6000 : 1500);
                    for (int camera = 0; camera < kCameras; ++camera) {
                        // A wave of about 2,513 cycles (seven hours), shifted by 37 cycles per
                        // camera, plus a sawtooth of -3 to +3. The cast cuts the wave to -14..14,
                        // so values stay within 73 to 107, inside the 60 and 120 stored beside
                        // them.
                        const int temperature = 90
                            + static_cast<int>(15 * std::sin((cycle + camera * 37) / 400.0)) + (cycle % 7)
                            - 3;
                        // Arithmetic instead of chance, so the counts repeat from run to run. Each
                        // camera fails in one cycle of 997, eight or nine times a day, and in both
                        // detections of that cycle; camera 0 fails in cycle 0.
                        const bool ng = (cycle * 31 + camera) % 997 == 0;
                        const QVariantList values = resreport::rowValues(start, detectStart, camera, detect,
                            {{9, temperature, 60, 120, 90}, {1, 40, 10, 500, 0, 50}, {6, 95, 80}},
                            {1, ng ? 0 : 1, 1}, ng ? 0 : 1, QString());
                        // Bound by position: rowValues has to return its values in the order of
                        // the placeholders in kInsertStatement.
                        for (int i = 0; i < values.size(); ++i)
                            query.bindValue(i, values[i]);
                        query.exec();
                        ++rows;
                    }
                }
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

// The application comes first because Qt loads the SQL driver plugin through it, and because
// statics are destroyed in reverse order, so it outlives the fixture.
Month& month()
{
    ensureApplication();
    static Month fixture;
    return fixture;
}

// Peak since resetPeak minus the resident size read before it: 204,800 kB before and a peak of
// 256,000 kB give 50. Call it straight after the loop, as later allocations can raise the peak
// too.
void reportMemory(benchmark::State& state, long before_kB)
{
    state.counters["peak_growth_MB"] = (statusKb("VmHWM:") - before_kB) / 1024.0;
}

// Calls the search directly on the benchmark's thread, with no dialog or worker between. The
// resident size is read after month(), so memory the fixture still holds is not counted as growth.
void BM_StatisticsSearchMonth(benchmark::State& state)
{
    Month& m = month();
    StatisticsFilter filter;
    filter.from = m.from();
    filter.to = m.to();
    const long before = statusKb("VmRSS:");
    resetPeak();
    StatisticsSearch search;
    // The new result is complete before it replaces the old one, so the second pass peaks with
    // both in memory.
    for (auto _ : state)
        search = searchStatistics(filter, m.today, m.root);
    reportMemory(state, before);
    state.counters["rows"] = search.report.rows;
    state.counters["cycles"] = search.figures.cycles;
    state.counters["ng_cycles"] = search.figures.ngCycles;
}
BENCHMARK(BM_StatisticsSearchMonth)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_TemperatureSearchMonth(benchmark::State& state)
{
    Month& m = month();
    TemperatureFilter filter;
    filter.from = m.from();
    filter.to = m.to();
    const long before = statusKb("VmRSS:");
    resetPeak();
    TemperatureSearchResult search;
    for (auto _ : state)
        search = searchTemperatures(filter, m.today, m.root);
    reportMemory(state, before);
    // The files hold one temperature per row, so points_kept beside rows shows how far the search
    // thins the month.
    qint64 points = 0;
    for (const QVector<QPointF>& curve : search.curves)
        points += curve.size();
    state.counters["rows"] = search.report.rows;
    state.counters["curves"] = search.curves.size();
    state.counters["points_kept"] = points;
}
BENCHMARK(BM_TemperatureSearchMonth)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Today's verdicts of a full day in the live map: what a combo change costs the GUI thread.
void BM_LiveStatisticsFullDay(benchmark::State& state)
{
    ensureApplication();
    // 8,640 x 2 x 8 x 3 = 414,720 inserts. They and todayBuckets stay outside the loop, which
    // times computeStatistics alone.
    ResultMap live;
    const QDate today = QDate::currentDate();
    const QDateTime midnight(today, QTime(0, 0));
    for (int cycle = 0; cycle < 24 * 3600 / kCycle_s; ++cycle) {
        const QDateTime start = midnight.addSecs(qint64(cycle) * kCycle_s);
        // The NG rule of writeDay, again with the 0 on region 1 alone, so the live day resembles a
        // day in the files.
        for (int detect = 0; detect < 2; ++detect)
            for (int camera = 0; camera < kCameras; ++camera)
                for (int region = 0; region < 3; ++region)
                    live.insert(resultKey(start.addMSecs(detect ? 6000 : 1500), camera, detect, region),
                        ResultEntry{(cycle * 31 + camera) % 997 == 0 && region == 1 ? 0 : 1,
                            start.addMSecs(detect ? 6000 : 1500), start});
    }
    const StatisticsBuckets buckets = todayBuckets(today);
    StatisticsFilter filter{1, -1, -1, midnight, QDateTime(today, QTime(23, 59, 59, 999))};
    StatisticsFigures figures;
    for (auto _ : state)
        figures = computeStatistics(live, filter, buckets);
    state.counters["entries"] = live.size();
    state.counters["cycles"] = figures.cycles;
}
BENCHMARK(BM_LiveStatisticsFullDay)->Unit(benchmark::kMillisecond)->UseRealTime();

// Answers no at once, so that no modal question can stop an unattended run.
class NoQuestions : public OperatorPrompt {
public:
    bool confirm(const QString&) override { return false; }
    void notify(const QString&) override { }
    bool askPassword(QString&) override { return false; }
};

class NoRecord : public OperationRecord {
public:
    void insertRecord(const QString&) override { }
};

// How the GUI thread fared while a search ran: the gaps between two paints of
// the dialog, painted as often as the thread can, and the last gap, in which the
// result is taken and drawn.
struct PaintGaps {
    int paints = 0;
    double longest_ms = 0;
    double p99_ms = 0;
    double finishing_ms = 0;
};

// busy() is asked between passes, so the pass in which the search ends is still measured and
// becomes the last gap. It has to be true on entry; otherwise the result stays all zero.
template <class Busy> PaintGaps paintWhile(QWidget& dialog, Busy busy)
{
    QElapsedTimer gap;
    gap.start();
    std::vector<double> gaps;
    PaintGaps result;
    while (busy()) {
        dialog.grab();
        QCoreApplication::processEvents();
        gaps.push_back(gap.nsecsElapsed() / 1e6);
        gap.restart();
    }
    if (gaps.empty())
        return result;
    result.paints = static_cast<int>(gaps.size());
    // Taken before the sort, while the last element is still the last in time.
    result.finishing_ms = gaps.back();
    std::sort(gaps.begin(), gaps.end());
    result.longest_ms = gaps.back();
    // For 200 gaps this is index 198, the second longest. With 100 gaps or fewer it is the last
    // index, so p99 equals the longest.
    result.p99_ms = gaps[gaps.size() * 99 / 100];
    return result;
}

void reportGaps(benchmark::State& state, const PaintGaps& gaps)
{
    state.counters["paints"] = gaps.paints;
    state.counters["gap_p99_ms"] = gaps.p99_ms;
    state.counters["gap_longest_ms"] = gaps.longest_ms;
    state.counters["gap_finishing_ms"] = gaps.finishing_ms;
}

void BM_StatisticsDialogSearchesAMonthWhilePainting(benchmark::State& state)
{
    Month& m = month();
    const QString previous = QDir::currentPath();
    // The context names no folder, so the month is offered through the current directory, which is
    // put back at the end for the benchmarks that follow.
    QDir::setCurrent(m.root);
    SystemClock clock;
    ResultMap live;
    dataThread worker;
    ExportLauncher exporter;
    NoQuestions prompt;
    StatisticsWidgetContext context;
    // The context holds bare pointers, so the objects behind them are declared before the dialog
    // and destroyed after it.
    context.live = &live;
    context.worker = &worker;
    context.exporter = &exporter;
    context.clock = &clock;
    context.prompt = &prompt;
    context.cameraCount = kCameras;
    StatisticsWidget dialog(context);
    dialog.resize(1800, 950);
    dialog.show();
    PaintGaps gaps;
    for (auto _ : state) {
        dialog.resetForOpening();
        // Set after resetForOpening, so that the reset cannot replace the month. The search has to
        // be marked as running by the time click() returns, or paintWhile measures nothing.
        dialog.rangePicker()->setRange(m.from(), m.to());
        dialog.searchButton()->click();
        gaps = paintWhile(dialog, [&] { return dialog.statistics().searching(); });
    }
    reportGaps(state, gaps);
    state.counters["cycles"] = dialog.statistics().figures().cycles;
    QDir::setCurrent(previous);
}
BENCHMARK(BM_StatisticsDialogSearchesAMonthWhilePainting)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Follows the statistics dialog's run, but asks the store whether the search is over. The chart is
// closed before the current directory is put back.
void BM_ChartSearchesAMonthWhilePainting(benchmark::State& state)
{
    Month& m = month();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m.root);
    SystemClock clock;
    TemperatureChartData results(clock);
    TemperatureStore& store = TemperatureStore::attachTo(results);
    dataThread worker;
    ExportLauncher exporter;
    NoQuestions prompt;
    NoRecord record;
    AppState app;
    app.cameraCount = kCameras;
    TemperatureChartContext context;
    context.state = &app;
    context.store = &store;
    context.worker = &worker;
    context.exporter = &exporter;
    context.clock = &clock;
    context.prompt = &prompt;
    context.record = &record;
    TemperatureChartWidget chart(context);
    chart.openLive();
    PaintGaps gaps;
    double draw_ms = 0;
    for (auto _ : state) {
        chart.rangePicker()->setRange(m.from(), m.to());
        chart.searchButton()->click();
        gaps = paintWhile(chart, [&] { return store.searching(); });
        // The curves are drawn inside the finishing paint pass; time one drawing on its own.
        QElapsedTimer draw;
        draw.start();
        chart.plot()->drawCurves();
        draw_ms = draw.nsecsElapsed() / 1e6;
    }
    qint64 points = 0;
    for (int i = 0; i < chart.plot()->graphCount(); ++i)
        points += chart.plot()->graph(i)->data()->size();
    reportGaps(state, gaps);
    state.counters["draw_curves_ms"] = draw_ms;
    state.counters["curves"] = chart.plot()->graphCount();
    state.counters["points_drawn"] = points;
    chart.closeChart();
    QDir::setCurrent(previous);
}
BENCHMARK(BM_ChartSearchesAMonthWhilePainting)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

namespace {

// Drawing the curves a month's search leaves: 16 curves at the point budget.
void BM_DrawMonthOfCurves(benchmark::State& state)
{
    ensureApplication();
    SystemClock clock;
    TemperatureStore store;
    QVector<TemperaturePoint> points;
    const double now_s = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    // Curve 11 gets temperatureKey(3, 1, 0), and the phase differs per curve so that they do not
    // cover each other. Steps of 129.6 s need 20,000 points to fill 30 days, so the step has to
    // follow kMaxSearchedPoints.
    for (int curve = 0; curve < 16; ++curve)
        for (int i = 0; i < kMaxSearchedPoints; ++i)
            points.append(TemperaturePoint{temperatureKey(curve % 8, curve / 8, 0),
                now_s - 30 * 86400.0 + i * 129.6, 90 + 10 * std::sin(i / 50.0 + curve)});
    store.addPoints(points, false);
    mCustomPlot plot(store, clock);
    plot.resize(1780, 780);
    plot.setTimeWindow(QDateTime::fromMSecsSinceEpoch(qint64(now_s - 30 * 86400.0) * 1000),
        QDateTime::fromMSecsSinceEpoch(qint64(now_s) * 1000));
    plot.applyTimeWindow();
    for (auto _ : state) {
        plot.drawCurves();
        plot.grab();
    }
}
BENCHMARK(BM_DrawMonthOfCurves)->Unit(benchmark::kMillisecond)->UseRealTime();

// One searched curve selected: the gold pen three pixels wide.
void BM_DrawSelectedCurve(benchmark::State& state)
{
    ensureApplication();
    SystemClock clock;
    TemperatureStore store;
    QVector<TemperaturePoint> points;
    const double now_s = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    for (int i = 0; i < kMaxSearchedPoints; ++i)
        points.append(TemperaturePoint{
            temperatureKey(0, 0, 0), now_s - 30 * 86400.0 + i * 129.6, 90 + 10 * std::sin(i / 50.0)});
    store.addPoints(points, false);
    mCustomPlot plot(store, clock);
    plot.resize(1780, 780);
    plot.setTimeWindow(QDateTime::fromMSecsSinceEpoch(qint64(now_s - 30 * 86400.0) * 1000),
        QDateTime::fromMSecsSinceEpoch(qint64(now_s) * 1000));
    plot.applyTimeWindow();
    // Once, outside the loop: graph(0) is fetched after it, and the loop is to time painting alone
    // with the selection below in place.
    plot.drawCurves();
    QCPGraph* graph = plot.graph(0);
    // The full data range is selected, so QCustomPlot paints the whole curve with the decorator's
    // pen.
    graph->setSelection(QCPDataSelection(graph->data()->dataRange()));
    graph->selectionDecorator()->setPen(QPen(QColor(255, 215, 0), 3));
    for (auto _ : state)
        plot.grab();
}
BENCHMARK(BM_DrawSelectedCurve)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
