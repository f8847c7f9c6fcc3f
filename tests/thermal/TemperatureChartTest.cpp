/*
 * Checks the temperature chart against a store filled by hand and a clock that stands still until
 * a test moves it. Readings go into the store either as history or as fresh ones; opening the
 * chart draws what is there, and later refreshes append the fresh ones. Tests normally fill the
 * store first, open the chart, and then press its buttons or call the refresh slot directly
 * instead of waiting for a timer. Searches and the export run in the background, so those tests
 * wait for a finished signal. Operator questions, saving, the recording interval and the folder
 * choice go through fakes in the fixture.
 */
#include "thermal/ui/TemperatureChartWidget.h"

#include "app/AppState.h"
#include "app/TextTable.h"
#include "results/DataThread.h"
#include "results/ExportLauncher.h"
#include "results/TemperatureChartData.h"
#include "results/ui/ExportProgressBox.h"
#include "tests/results/DayFiles.h"
#include "tests/support/ManualClock.h"
#include "tests/support/OperatorFakes.h"
#include "tests/support/TestSupport.h"
#include "thermal/TemperatureStore.h"
#include "thermal/ui/mCustomPlot.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"
#include "widgets/DateTimePickers.h"
#include "widgets/Edit.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QDate kToday(2026, 1, 5);
const QDateTime kNow(kToday, QTime(12, 0));

// The time axis counts seconds since the epoch as a double, so milliseconds survive as the
// fraction.
double seconds(const QDateTime& time)
{
    return time.toMSecsSinceEpoch() / 1000.0;
}

// Indexes count from 0, while curve names count from 1: camera 1, region 4 here shows as camera 2,
// region 5. A larger `secondsBeforeNow` is an older reading.
TemperaturePoint point(int camera, int detect, int region, int secondsBeforeNow, double temperature)
{
    return TemperaturePoint{
        temperatureKey(camera, detect, region), seconds(kNow.addSecs(-secondsBeforeNow)), temperature};
}

class Chart : public testing::Test {
protected:
    void SetUp() override
    {
        textTable().loadBuiltIn();
        textTable().setCurrentLanguage(TextTable::English);
        clock.setNow(kNow);
        state.cameraCount = 2;
        state.detectCount = 2;
        state.params[TemperatureChartWidget::kRegularRecording] = 5;
        context.state = &state;
        context.store = &store;
        context.worker = &worker;
        context.exporter = &exporter;
        context.clock = &clock;
        context.prompt = &prompt;
        context.record = &record;
        // Counts the saves and reports success; the interval test swaps it for one that fails.
        context.saveParameters = [this] {
            ++saves;
            return true;
        };
        context.setRegularInterval = [this](int minutes) { intervals << minutes; };
        // The member is read when the chart asks, so a test can choose the folder after opening.
        // Left empty, it stands for no folder chosen.
        context.chooseDirectory = [this](QWidget*) { return chosenDirectory; };
    }
    // Separate from SetUp so that a test can fill the store before the chart draws its first
    // curves.
    void open()
    {
        chart = std::make_unique<TemperatureChartWidget>(context);
        chart->openLive();
    }
    mCustomPlot& plot() { return *chart->plot(); }
    QStringList graphNames()
    {
        QStringList names;
        for (int i = 0; i < plot().graphCount(); ++i)
            names << plot().graph(i)->name();
        return names;
    }

    // Declaration order matters: the results object takes the clock, and the store reference is
    // obtained from the results.
    ManualClock clock;
    TemperatureChartData results{clock};
    TemperatureStore& store = TemperatureStore::attachTo(results);
    dataThread worker;
    ExportLauncher exporter;
    AppState state;
    fakes::ScriptedPrompt prompt;
    fakes::RecordingRecord record;
    TemperatureChartContext context;
    int saves = 0;
    QList<int> intervals;
    QString chosenDirectory;
    // Declared last and so destroyed first, while the store, worker and context it was built with
    // still exist.
    std::unique_ptr<TemperatureChartWidget> chart;
};

TEST_F(Chart, DrawsOneCurvePerKeyNamedAndColouredInKeyOrder)
{
    // Added out of order on purpose. Four readings share three keys, so three curves are expected,
    // and the first holds two points.
    store.addPoints(
        {point(1, 1, 0, 300, 70), point(0, 0, 2, 300, 90), point(0, 0, 0, 300, 80), point(0, 0, 0, 200, 82)},
        false);
    open();
    EXPECT_EQ(graphNames(),
        QStringList({"相机:1_成品检测_区域:1", "相机:1_成品检测_区域:3", "相机:2_模腔检测_区域:1"}));
    // Colours follow the position in key order, not the order in which readings arrived: red,
    // green, blue.
    EXPECT_EQ(plot().graph(0)->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(plot().graph(1)->pen().color(), QColor(0, 255, 0));
    EXPECT_EQ(plot().graph(2)->pen().color(), QColor(0, 0, 255));
    EXPECT_EQ(plot().graph(0)->data()->size(), 2);
    EXPECT_TRUE(plot().hasCurves());
    EXPECT_TRUE(plot().legend->visible());
    EXPECT_EQ(plot().shownGraphs(), (QVector<int>{0, 1, 2}));
    EXPECT_TRUE(plot().refreshing());
    // The live window is 900 s wide and ends 10 s after the clock, which leaves a small gap to the
    // right of the newest reading.
    EXPECT_DOUBLE_EQ(plot().xAxis->range().lower, seconds(kNow) - 890);
    EXPECT_DOUBLE_EQ(plot().xAxis->range().upper, seconds(kNow) + 10);
    EXPECT_EQ(plot().liveButton()->text(), QStringLiteral("实时"));
    EXPECT_TRUE(plot().liveButton()->isChecked());
    // The search range is preset to the last 24 hours by the manual clock.
    EXPECT_EQ(chart->rangePicker()->start(), kNow.addDays(-1));
    EXPECT_EQ(chart->rangePicker()->end(), kNow);
}

TEST_F(Chart, EmptyDayShowsThePlaceholderUntilTheFirstReading)
{
    open();
    // The placeholder is a real graph in the plot, so the graph count alone cannot tell an empty
    // day; hasCurves does.
    EXPECT_EQ(graphNames(), QStringList({"相机:0_没有检测_区域:0"}));
    EXPECT_FALSE(plot().hasCurves());
    EXPECT_FALSE(plot().legend->visible());

    store.addPoints({point(1, 0, 0, 0, 75)}, true);
    clock.setNow(kNow.addSecs(1));
    // Calling the slot stands in for the timer. The first reading has to replace the placeholder,
    // not join it.
    plot().realTimeDataSlot();
    EXPECT_EQ(graphNames(), QStringList({"相机:2_成品检测_区域:1"}));
    EXPECT_TRUE(plot().hasCurves());
    EXPECT_TRUE(plot().legend->visible());
    // The clock moved by 1 s and the margin is 10 s, hence 11.
    EXPECT_DOUBLE_EQ(plot().xAxis->range().upper, seconds(kNow) + 11) << "the window moves with the clock";
}

TEST_F(Chart, LiveRefreshAppendsFreshReadingsAndAddsNewCurves)
{
    store.addPoints({point(0, 0, 0, 300, 80)}, false);
    // This reading is in the store and also still marked fresh when the chart opens. It must be
    // drawn at opening and not again by the next refresh, which is why the count below goes to 3
    // and not 4.
    store.addPoints({point(0, 0, 0, 100, 81)}, true); // recorded before the chart opened
    open();
    EXPECT_EQ(plot().graph(0)->data()->size(), 2) << "a reading is drawn once";

    // One reading extends a known curve, the other has a new key and needs a curve of its own,
    // with the next colour.
    store.addPoints({point(0, 0, 0, 0, 83), point(1, 1, 4, 0, 66)}, true);
    plot().realTimeDataSlot();
    ASSERT_EQ(plot().graphCount(), 2);
    EXPECT_EQ(plot().graph(0)->data()->size(), 3);
    EXPECT_EQ(plot().graph(1)->name(), QStringLiteral("相机:2_模腔检测_区域:5"));
    EXPECT_EQ(plot().graph(1)->pen().color(), QColor(0, 255, 0));
    // The map leads from a key to the index of its graph.
    EXPECT_EQ(plot().keyMap().value(temperatureKey(1, 1, 4)), 1);
    // The value axis follows the curves in view.
    EXPECT_LE(plot().yAxis->range().lower, 66);
    EXPECT_GE(plot().yAxis->range().upper, 83);
    // A second refresh with nothing new in the store must leave the curve as it is.
    plot().realTimeDataSlot();
    EXPECT_EQ(plot().graph(0)->data()->size(), 3) << "fresh readings are taken once";
}

TEST_F(Chart, ElevenCurvesAndPositionsOfTenAndMore)
{
    QVector<TemperaturePoint> points;
    // Twelve regions give positions 0 to 11; each has its own temperature.
    for (int region = 0; region < 12; ++region)
        points << point(0, 0, region, 60, 50 + region);
    store.addPoints(points, false);
    open();
    ASSERT_EQ(plot().graphCount(), 12);
    // Key order: positions 10 and 11 sort after 1, each keeps its own curve.
    EXPECT_EQ(plot().graph(2)->name(), QStringLiteral("相机:1_成品检测_区域:11"));
    EXPECT_EQ(plot().graph(3)->name(), QStringLiteral("相机:1_成品检测_区域:12"));
    // The filter has to match the whole position: key text starting with 1 or 0 is not enough, so
    // only the first region stays.
    chart->regionCombo()->setCurrentIndex(1); // No.1 ROI
    EXPECT_EQ(plot().shownGraphs(), (QVector<int>{0}));
}

TEST_F(Chart, FilterHidesOtherCurvesAndTheTracer)
{
    store.addPoints({point(0, 0, 0, 60, 80), point(1, 0, 0, 60, 81), point(1, 1, 0, 60, 82)}, false);
    open();
    // Entry 0 sets no restriction, so entry 2 is the camera with index 1. Graphs 1 and 2 belong to
    // it.
    chart->cameraCombo()->setCurrentIndex(2); // camera 2
    EXPECT_FALSE(plot().graph(0)->visible());
    EXPECT_TRUE(plot().graph(1)->visible());
    EXPECT_TRUE(plot().graph(2)->visible());
    EXPECT_EQ(plot().shownGraphs(), (QVector<int>{1, 2}));
    // The combos work together: camera 2 has two curves, and only one of them is from this
    // detection.
    chart->detectCombo()->setCurrentIndex(2); // the mould detection
    EXPECT_EQ(plot().shownGraphs(), (QVector<int>{2}));
    EXPECT_FALSE(plot().tracer()->visible());
    // Closing resets the filter and stops the refresh.
    chart->closeButton()->click();
    EXPECT_FALSE(chart->isVisible());
    EXPECT_EQ(chart->cameraCombo()->currentIndex(), 0);
    EXPECT_FALSE(plot().refreshing());
}

TEST_F(Chart, SearchShowsTheSearchedCurvesAndLiveReturnsToToday)
{
    // Yesterday gets one row for camera 1's mould detection at 95 and one for camera 2's product
    // detection at 55, so the detection filter can be seen to drop the second.
    const QDate yesterday = kToday.addDays(-1);
    ASSERT_TRUE(dayfiles::write(dayfiles::archive(yesterday),
        {{QDateTime(yesterday, QTime(9, 0)), QDateTime(yesterday, QTime(9, 0, 1)), 0, 1, {{9, 95}}, {1}, 1,
             QString()},
            {QDateTime(yesterday, QTime(9, 0)), QDateTime(yesterday, QTime(9, 0, 2)), 1, 0, {{9, 55}}, {1}, 1,
                QString()}}));
    store.addPoints({point(0, 0, 0, 60, 80)}, false);
    open();

    // An empty range is answered with a note; the search below then shows that the chart is still
    // usable.
    chart->rangePicker()->setRange(QDateTime(), QDateTime());
    chart->searchButton()->click();
    EXPECT_EQ(prompt.notes, QStringList{"时间检索不能为空"});

    const QDateTime from(yesterday, QTime(0, 0));
    const QDateTime to(yesterday, QTime(23, 0));
    chart->rangePicker()->setRange(from, to);
    // Set before the click, because the search uses the filter as it stands when it starts.
    chart->detectCombo()->setCurrentIndex(2); // the mould detection
    QSignalSpy finished(&store, &TemperatureStore::searchFinished);
    chart->searchButton()->click();
    // Mode, loading box and button change at the click, before any result has arrived.
    EXPECT_EQ(store.mode(), TemperatureStore::Search);
    EXPECT_TRUE(chart->loadingBox()->isVisible());
    EXPECT_FALSE(plot().refreshing());
    EXPECT_EQ(plot().liveButton()->text(), QStringLiteral("暂停"));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(chart->loadingBox()->isVisible());
    EXPECT_EQ(graphNames(), QStringList({"相机:1_模腔检测_区域:1"}));
    // The axis spans the range that was asked for, not just the time of the single reading found.
    EXPECT_DOUBLE_EQ(plot().xAxis->range().lower, seconds(from));
    EXPECT_DOUBLE_EQ(plot().xAxis->range().upper, seconds(to));
    chart->cameraCombo()->setCurrentIndex(2);
    EXPECT_TRUE(plot().graph(0)->visible()) << "a combo change waits for the next search";

    // Going live drops yesterday's curves and draws today's from the store. The combo filter takes
    // effect again at once, including the camera change that had no effect on the search result.
    plot().liveButton()->click();
    EXPECT_EQ(store.mode(), TemperatureStore::Live);
    EXPECT_TRUE(plot().refreshing());
    EXPECT_EQ(plot().liveButton()->text(), QStringLiteral("实时"));
    EXPECT_EQ(plot().keyMap().keys(), QStringList({temperatureKey(0, 0, 0)}));
    // Today's curve is of camera 1's product detection; the combos now name camera 2.
    EXPECT_TRUE(plot().shownGraphs().isEmpty());
    // With both combos back at entry 0 the one curve of today is shown again.
    chart->cameraCombo()->setCurrentIndex(0);
    chart->detectCombo()->setCurrentIndex(0);
    EXPECT_EQ(plot().shownGraphs(), (QVector<int>{0}));
}

TEST_F(Chart, PauseHoldsTheCurvesUntilLiveAgain)
{
    store.addPoints({point(0, 0, 0, 60, 80)}, false);
    open();
    // The same button pauses when live and goes live when paused or showing a search.
    plot().liveButton()->click();
    EXPECT_EQ(store.mode(), TemperatureStore::Paused);
    EXPECT_FALSE(plot().refreshing());
    EXPECT_EQ(plot().liveButton()->text(), QStringLiteral("暂停"));
    EXPECT_FALSE(plot().liveButton()->isChecked());
    // The store goes on collecting during a pause; only the drawing stops.
    store.addPoints({point(0, 0, 0, 0, 90)}, true);
    EXPECT_EQ(plot().graph(0)->data()->size(), 1);
    // Resuming draws the reading that was held back, and the refresh after it must not add it a
    // second time.
    plot().liveButton()->click();
    EXPECT_EQ(plot().graph(0)->data()->size(), 2);
    plot().realTimeDataSlot();
    EXPECT_EQ(plot().graph(0)->data()->size(), 2);
}

TEST_F(Chart, TracerFollowsAPressOnTheChosenCurveWhileTheLabelIsOn)
{
    store.addPoints({point(0, 0, 0, 400, 80), point(0, 0, 0, 200, 90)}, false);
    open();
    // Pixel positions depend on the size of the plot, so it is resized, shown and redrawn before a
    // time is converted to a pixel.
    chart->resize(1800, 950);
    chart->show();
    plot().replot();
    // The press lies 110 s after the first reading and 90 s before the second. That is 110 / 200 =
    // 0.55 of the way from 80 to 90, so 85.5 is expected; the tolerance covers rounding to a whole
    // pixel.
    const int x = qRound(plot().xAxis->coordToPixel(seconds(kNow.addSecs(-290))));
    const QPoint press(x, plot().height() / 2);

    QTest::mouseClick(&plot(), Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_FALSE(plot().tracer()->visible()) << "the label starts off";
    EXPECT_EQ(plot().labelButton()->text(), QStringLiteral("隐藏标签"));

    // The button text names the present state, so it changes from hidden to shown with the click.
    plot().labelButton()->click();
    EXPECT_TRUE(plot().labelOn());
    EXPECT_EQ(plot().labelButton()->text(), QStringLiteral("显示标签"));
    QTest::mouseClick(&plot(), Qt::LeftButton, Qt::NoModifier, press);
    ASSERT_TRUE(plot().tracer()->visible());
    EXPECT_NEAR(plot().tracer()->position->value(), 85.5, 0.2) << "interpolated between the readings";
    // Compared only to the minute, since the pixel rounding can shift the seconds.
    EXPECT_TRUE(plot().tracerText()->text().startsWith(
        QStringLiteral("日期:") + kNow.addSecs(-290).toString(QStringLiteral("yyyy-MM-dd hh:mm"))));
    EXPECT_TRUE(plot().tracerText()->text().contains(QStringLiteral("\n温度:85.")));

    // Switching the label off also removes a tracer that is already on the plot.
    plot().labelButton()->click();
    EXPECT_FALSE(plot().tracer()->visible());
}

TEST_F(Chart, IntervalFieldStoresSavesAndRestartsRegularRecording)
{
    open();
    EXPECT_EQ(chart->intervalField()->text(), QStringLiteral("5"));
    // Setting the text from code does not emit editingFinished, so the test emits it in place of
    // the operator leaving the field.
    chart->intervalField()->setText(QStringLiteral("12"));
    emit chart->intervalField()->editingFinished();
    // One edit has to reach four places: the parameter, the save, the running interval and the
    // record.
    EXPECT_EQ(state.params[TemperatureChartWidget::kRegularRecording], 12);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(intervals, QList<int>{12});
    ASSERT_EQ(record.rows.size(), 1);
    EXPECT_TRUE(record.rows[0].contains(QStringLiteral("307")));

    // The same value again, or nothing typed, changes nothing.
    emit chart->intervalField()->editingFinished();
    chart->intervalField()->setText(QString());
    emit chart->intervalField()->editingFinished();
    // An empty field is filled again with the value in force.
    EXPECT_EQ(chart->intervalField()->text(), QStringLiteral("12"));
    EXPECT_EQ(saves, 1);

    // A failed save is told, the interval holds for this run.
    context.saveParameters = [] { return false; };
    // Built anew so that this chart gets the callback that fails. The field works without the
    // chart being opened live.
    chart = std::make_unique<TemperatureChartWidget>(context);
    chart->intervalField()->setText(QStringLiteral("20"));
    emit chart->intervalField()->editingFinished();
    EXPECT_EQ(intervals.last(), 20);
    // This is the first note of the whole test, so the successful save and the ignored edits above
    // were silent.
    EXPECT_EQ(prompt.notes.size(), 1);
}

TEST_F(Chart, ExportAsksForAFolderAndRefusesASecondOneWhileRunning)
{
    open();
    // No folder has been chosen yet, so the export ends with a note and without a question.
    chart->exportButton()->click();
    EXPECT_EQ(prompt.notes.last(), ExportProgressBox::noFolderText());

    ASSERT_TRUE(QDir().mkpath(QStringLiteral("cnt_net/export_temperature")));
    // The export is a program of its own, linked from the build folder to the place where the
    // launcher looks for it.
    ASSERT_TRUE(QFile::link(testsupport::binaryDir() + "/cnt_net/export_temperature/temperature_export.exe",
        ExportLauncher::kProgram));
    // The exporter runs on the real date, to which the chart's day is an earlier one.
    const QString dayFile = kToday == QDate::currentDate() ? resreport::kFileName : dayfiles::archive(kToday);
    // Two rows that differ in their last field: only the first carries the regular-recording text
    // that the check box selects by.
    ASSERT_TRUE(dayfiles::write(dayFile,
        {{kNow.addSecs(-60), kNow.addSecs(-59), 0, 0, {{9, 80}}, {1}, 1, QStringLiteral("Regular recording")},
            {kNow.addSecs(-30), kNow.addSecs(-29), 0, 0, {{9, 81}}, {1}, 1, QString()}}));
    chosenDirectory = QDir::currentPath() + QStringLiteral("/usb");
    chart->regularCheck()->setChecked(true);
    // The answers are used in order: no for the next click, yes for the one after it.
    prompt.answers = {false, true};
    chart->exportButton()->click(); // "no" to the question
    EXPECT_FALSE(exporter.busy());
    EXPECT_EQ(prompt.questions.last(), ExportProgressBox::confirmText());

    // Connected before the export starts, so that its end cannot be missed.
    QSignalSpy done(chart->exportProgress(), &ExportProgressBox::finished);
    chart->exportButton()->click();
    ASSERT_TRUE(exporter.busy());
    EXPECT_TRUE(chart->exportProgress()->isVisible());
    ASSERT_EQ(record.rows.size(), 1);
    EXPECT_TRUE(record.rows[0].endsWith(exporter.resultFolder())) << record.rows[0].toStdString();
    // The answers are used up, so the refusal has to come from the running export and not from a
    // question.
    chart->exportButton()->click();
    EXPECT_EQ(prompt.notes.last(), ExportProgressBox::busyText());
    // A separate process is started here, hence the longer limit than for a search.
    ASSERT_TRUE(done.wait(30000));
    EXPECT_TRUE(done.first().first().toBool());
    EXPECT_FALSE(chart->exportProgress()->isVisible());
    // Only the regular-recording row went out.
    const QString csv = QString::fromUtf8(testsupport::readFile(exporter.resultFolder() + "/result.csv"));
    // One line end belongs to the heading and one to the single row.
    EXPECT_EQ(csv.count(QStringLiteral("\r\n")), 2) << csv.toStdString();
    // The outcome box is not reachable through the chart's own methods here, so it is looked up by
    // object name.
    auto* outcome = chart->findChild<tipbox*>(QStringLiteral("exportOutcome"));
    ASSERT_NE(outcome, nullptr);
    EXPECT_EQ(outcome->text(), ExportProgressBox::doneText());
}

} // namespace
