/*
 * Drives the statistics dialog over two sources: the fixture's map of today's live results, and a
 * day file of yesterday that is reached by a search. Figures are counted away from the GUI thread,
 * so a test waits with settled(), or for searchFinished, before it reads labels or bars. Choosing
 * in a combo recounts live figures at once, while in search mode it waits for the next search. The
 * fakes for prompt and folder choice stand in for the operator.
 */
#include "results/ui/StatisticsWidget.h"

#include "results/DataThread.h"
#include "results/ExportLauncher.h"
#include "results/ProductionStatistics.h"
#include "results/ui/CameraStatisticsWidget.h"
#include "results/ui/ExportProgressBox.h"
#include "results/ui/Histogram.h"
#include "tests/results/DayFiles.h"
#include "tests/support/ManualClock.h"
#include "tests/support/OperatorFakes.h"
#include "tests/support/ThreadProbes.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "widgets/ComboBox.h"
#include "widgets/DateTimePickers.h"
#include "widgets/MessageBoxes.h"

#include <gtest/gtest.h>

namespace {

const QDate kToday(2026, 1, 5);

QDateTime at(const QDate& day, int h, int m, int s = 0)
{
    return QDateTime(day, QTime(h, m, s));
}

// Two cameras; at 10:00 camera 1 fails, at 11:00 both pass.
void addCycle(ResultMap& map, const QDateTime& cycle, int ngCamera)
{
    // Each camera gets one entry, keyed by a detection time one second after the cycle. An
    // ngCamera of -1 matches no camera, so the whole cycle passes.
    for (int camera = 0; camera < 2; ++camera)
        map.insert(resultKey(cycle.addSecs(1), camera, 0, 0),
            ResultEntry{camera == ngCamera ? 0 : 1, cycle.addSecs(1), cycle});
}

class StatisticsDialog : public testing::Test {
protected:
    void SetUp() override
    {
        textTable().loadBuiltIn();
        // Set before a dialog is built, because the tests compare texts such as "Camera 2".
        textTable().setCurrentLanguage(TextTable::English);
        clock.setNow(at(kToday, 12, 0));
        addCycle(live, at(kToday, 10, 0), 1);
        addCycle(live, at(kToday, 11, 0), -1);
        context.live = &live;
        context.worker = &worker;
        context.exporter = &exporter;
        context.clock = &clock;
        context.prompt = &prompt;
        context.cameraCount = 2;
        context.detectCount = 2;
        // An empty path acts as an operator who cancels the folder choice.
        context.chooseDirectory = [](QWidget*) { return QString(); };
    }
    // Yesterday: three cycles whose mould detection failed and product detection passed.
    static void writeYesterday()
    {
        QVector<dayfiles::Row> rows;
        // Each cycle has two rows, detection 0 after 1 s and detection 1 after 5 s, so the figures
        // depend on which detection is selected.
        for (int hour : {9, 10, 11}) {
            const QDateTime cycle = at(kToday.addDays(-1), hour, 0);
            rows.append({cycle, cycle.addSecs(1), 0, 0, {{}}, {1}, 1, QString()});
            rows.append({cycle, cycle.addSecs(5), 0, 1, {{}}, {0}, 0, QString()});
        }
        ASSERT_TRUE(dayfiles::write(dayfiles::archive(kToday.addDays(-1)), rows));
    }
    // The label is used without a check, so the dialog must exist and the name must match a label
    // in it.
    QString figure(const char* name) const { return dialog->findChild<QLabel*>(QLatin1String(name))->text(); }
    // The live figures asked for last are on the page.
    bool settled() const
    {
        // Runs the event loop until no count is outstanding. Call it after a change and before
        // reading figures, or the old ones may still be shown.
        return QTest::qWaitFor([this] { return !dialog->statistics().counting(); }, 10000);
    }

    ManualClock clock;
    ResultMap live;
    dataThread worker;
    ExportLauncher exporter;
    fakes::ScriptedPrompt prompt;
    StatisticsWidgetContext context;
    // Declared last so that it is destroyed first: the context it was built from points to the
    // members above.
    std::unique_ptr<StatisticsWidget> dialog;
};

TEST_F(StatisticsDialog, OpensOnTodayAndFollowsTheCombos)
{
    dialog = std::make_unique<StatisticsWidget>(context);
    // One entry for all cameras and one for each of the two, so index 2 is the camera numbered 1
    // in the data.
    EXPECT_EQ(dialog->cameraCombo()->count(), 3);
    EXPECT_EQ(dialog->cameraCombo()->itemText(2), QStringLiteral("Camera 2"));
    EXPECT_EQ(dialog->regionCombo()->count(), 11);
    ASSERT_TRUE(settled());
    // Cycles are counted, not entries: the map holds four entries but two cycles. One of them has
    // a failing camera, which makes 1 of 2, or 50%.
    EXPECT_EQ(figure("totalCount"), QStringLiteral("2"));
    EXPECT_EQ(figure("totalNGCount"), QStringLiteral("1"));
    EXPECT_EQ(figure("totalNGRate"), QStringLiteral("50%"));
    const HistogramLayout bars = dialog->page()->histogram()->layoutNow();
    // One bar for each hour of the day, so the bucket index is the hour.
    ASSERT_EQ(bars.buckets.size(), 24);
    EXPECT_EQ(bars.buckets[10].ng, 1);
    EXPECT_EQ(bars.buckets[11].pass, 1);

    dialog->cameraCombo()->setCurrentIndex(1); // camera 1 passed both cycles
    ASSERT_TRUE(settled());
    EXPECT_EQ(figure("totalNGCount"), QStringLiteral("0"));
    EXPECT_EQ(figure("totalNGRate"), QStringLiteral("0%"));

    // Reopening returns to all cameras and an empty range, and the failed cycle counts again.
    dialog->resetForOpening();
    EXPECT_EQ(dialog->cameraCombo()->currentIndex(), 0);
    ASSERT_TRUE(settled());
    EXPECT_EQ(figure("totalNGCount"), QStringLiteral("1"));
    EXPECT_FALSE(dialog->rangePicker()->start().isValid());
}

// The GUI thread does not count: a count that has to wait for a worker shows
// the loading box, and the figures follow when the worker is done.
TEST_F(StatisticsDialog, ASlowLiveCountShowsLoadingUntilItsFiguresAreDrawn)
{
    dialog = std::make_unique<StatisticsWidget>(context);
    dialog->show();
    ASSERT_TRUE(settled());
    {
        PoolGate gate;
        // Both choices are made while the count is held up. The figures that finally appear must
        // belong to the second: 0 failures, where camera 2 would give 1.
        dialog->cameraCombo()->setCurrentIndex(2); // camera 2 failed at 10:00
        dialog->cameraCombo()->setCurrentIndex(1); // camera 1 passed both cycles
        // Lets events run while the worker is held, so the loading box can appear and a premature
        // redraw would show.
        QTest::qWait(300);
        EXPECT_TRUE(dialog->loadingBox()->isVisible());
        EXPECT_EQ(figure("totalNGCount"), QStringLiteral("1")) << "still the opening's figures";
    }
    ASSERT_TRUE(settled());
    EXPECT_FALSE(dialog->loadingBox()->isVisible());
    EXPECT_EQ(figure("totalNGCount"), QStringLiteral("0"));
    EXPECT_EQ(dialog->page()->histogram()->layoutNow().buckets[10].pass, 1);
}

TEST_F(StatisticsDialog, SearchNeedsARangeAndShowsLoadingUntilTheBarsAreDrawn)
{
    writeYesterday();
    dialog = std::make_unique<StatisticsWidget>(context);
    dialog->show();
    dialog->searchButton()->click();
    // Without a range the click only leaves a note, and the dialog stays in live mode.
    EXPECT_EQ(prompt.notes, QStringList{StatisticsWidget::emptyRangeText()});
    EXPECT_EQ(dialog->statistics().mode(), ProductionStatistics::Live);

    dialog->rangePicker()->setRange(at(kToday.addDays(-1), 0, 0), at(kToday.addDays(-1), 23, 59, 59));
    dialog->detectCombo()->setCurrentIndex(2); // the mould detection
    // Connected before the click, so the end of the search cannot be missed.
    QSignalSpy finished(&dialog->statistics(), &ProductionStatistics::searchFinished);
    dialog->searchButton()->click();
    // Read before the event loop runs again, so the click itself must have shown the box.
    EXPECT_TRUE(dialog->loadingBox()->isVisible());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(dialog->loadingBox()->isVisible());
    // Detection 1 failed in all three cycles, so the total and the failures are both 3.
    EXPECT_EQ(figure("totalCount"), QStringLiteral("3"));
    EXPECT_EQ(figure("totalNGCount"), QStringLiteral("3"));
    EXPECT_EQ(dialog->page()->histogram()->layoutNow().buckets.size(), 24);

    // A combo change in search mode waits for the next search.
    dialog->cameraCombo()->setCurrentIndex(1);
    EXPECT_EQ(figure("totalNGCount"), QStringLiteral("3"));

    // Closing leaves search mode, so the dialog does not come back with an old search.
    dialog->closeButton()->click();
    EXPECT_EQ(dialog->statistics().mode(), ProductionStatistics::Live);
}

TEST_F(StatisticsDialog, ExportNeedsARangeAndAFolder)
{
    dialog = std::make_unique<StatisticsWidget>(context);
    // The range is checked before a folder is asked for, so the first click gives the range note.
    dialog->exportButton()->click();
    EXPECT_EQ(prompt.notes, QStringList{StatisticsWidget::emptyRangeText()});
    dialog->rangePicker()->setRange(at(kToday, 0, 0), at(kToday, 12, 0));
    dialog->exportButton()->click();
    // With a range set, the empty folder ends the attempt with a second note, and no export is
    // started.
    EXPECT_EQ(prompt.notes.last(), ExportProgressBox::noFolderText());
    EXPECT_FALSE(exporter.busy());
}

} // namespace
