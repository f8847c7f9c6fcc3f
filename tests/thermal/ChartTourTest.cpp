// Pictures of the temperature chart (live, and after a search) and of the
// production statistics dialog as an operator sees them, in every language on
// the two panel sizes we ship. Not part of the test run (disabled);
// scripts/screenshots runs it and names the folder in MM_SCREENSHOT_DIR. Each
// picture is the panel with the dialog standing on it, rendered by the widgets
// themselves, so it needs no display.
#include "app/AppState.h"
#include "app/DisplayLanguage.h"
#include "app/TextTable.h"
#include "resources/Resources.h"
#include "results/DataThread.h"
#include "results/ExportLauncher.h"
#include "results/ProductionStatistics.h"
#include "results/TemperatureChartData.h"
#include "results/ui/StatisticsWidget.h"
#include "tests/results/DayFiles.h"
#include "tests/support/ManualClock.h"
#include "tests/support/OperatorFakes.h"
#include "thermal/TemperatureStore.h"
#include "thermal/ui/TemperatureChartWidget.h"
#include "widgets/DateTimePickers.h"

#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One run of the test: a panel size and a language, read through GetParam.
struct Tour {
    QSize panel;
    int language;
};

const QDate kToday(2026, 1, 5);
// A fixed time, given to the manual clock and used for the data, keeps the pictures comparable
// from one run to the next.
const QDateTime kNow(kToday, QTime(15, 30));

class ChartTour : public testing::TestWithParam<Tour> {
protected:
    void SetUp() override
    {
        textTable().loadBuiltIn();
        // Texts and language are set before a test builds its widgets, so captions are created in
        // the language of the run.
        setDisplayLanguage(GetParam().language);
        initResources();
        clock.setNow(kNow);
        state.cameraCount = 2;
        state.detectCount = 2;
        state.params[TemperatureChartWidget::kRegularRecording] = 5;
        panel.setStyleSheet(QStringLiteral("background-color: #262E34;"));
        panel.resize(GetParam().panel);
        panel.show();
    }

    // The panel with `window` on it.
    void shoot(const QString& name, QWidget* window)
    {
        // Pending layout and paint events are handled first, so that the grab shows the finished
        // window.
        QCoreApplication::processEvents();
        // A new QImage has undefined pixels; the panel's picture, of the same size, covers them
        // before the dialog is drawn on top.
        QImage picture(GetParam().panel, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, panel.grab());
        // The difference turns the dialog's screen position into one on the panel: a panel at
        // (100, 50) and a dialog at (300, 150) give (200, 100).
        painter.drawPixmap(window->geometry().topLeft() - panel.geometry().topLeft(), window->grab());
        // The painter has to let go of the image before it is saved.
        painter.end();
        const QString dir = qEnvironmentVariable("MM_SCREENSHOT_DIR");
        QDir().mkpath(dir);
        // Size and language are part of the name, so that the parameter runs do not overwrite each
        // other's pictures.
        const QString file = QStringLiteral("%1/%2x%3-lang%4-%5.png")
                                 .arg(dir)
                                 .arg(GetParam().panel.width())
                                 .arg(GetParam().panel.height())
                                 .arg(GetParam().language)
                                 .arg(name);
        EXPECT_TRUE(picture.save(file)) << file.toStdString();
    }

    // Three temperature regions read every 10 s over the last 15 minutes.
    void feedToday(TemperatureStore& store)
    {
        QVector<TemperaturePoint> points;
        for (int i = 0; i < 90; ++i) {
            // Readings run from 15:15:00 for i = 0 to 15:29:50 for i = 89, as seconds since the
            // epoch with a fraction.
            const double t = kNow.addSecs(-900 + i * 10).toMSecsSinceEpoch() / 1000.0;
            // The shapes differ so the curves can be told apart: a slow wave around 92, a slower
            // one around 105, and a sawtooth that climbs from 78 to about 81.7 and drops back
            // every 2 minutes.
            points << TemperaturePoint{temperatureKey(0, 0, 0), t, 92 + 6 * std::sin(i / 9.0)}
                   << TemperaturePoint{temperatureKey(0, 1, 1), t, 105 + 4 * std::cos(i / 13.0)}
                   << TemperaturePoint{temperatureKey(1, 0, 0), t, 78 + (i % 12) / 3.0};
        }
        store.addPoints(points, false);
    }

    // Yesterday's production of both cameras, a cycle every minute, a few NG ones.
    void writeYesterday()
    {
        const QDate day = kToday.addDays(-1);
        QVector<dayfiles::Row> rows;
        // Minutes of the day from 6:00 to 21:59, which is 960 cycles for each camera.
        for (int minute = 6 * 60; minute < 22 * 60; ++minute) {
            const QDateTime cycle(day, QTime(minute / 60, minute % 60));
            for (int camera = 0; camera < 2; ++camera) {
                // A formula instead of random numbers, so the same cycles are NG each time. Camera
                // 0 first fails at minute 371, 06:11, since 371 is 7 x 53; the added camera index
                // moves camera 1 to 06:26.
                const bool ng = (minute * 7 + camera) % 53 == 0;
                const int temperature = 90 + static_cast<int>(8 * std::sin(minute / 40.0 + camera));
                rows.append(
                    {cycle, cycle.addSecs(2), camera, 0, {{9, temperature, 60, 120, 90}, {1, 3, 10, 500}},
                        {1, ng ? 0 : 1}, ng ? 0 : 1, QString()});
            }
        }
        // A failure here leaves only this helper, and the test would go on to search without the
        // file.
        ASSERT_TRUE(dayfiles::write(dayfiles::archive(day), rows));
    }

    // Today's verdicts for the live statistics.
    ResultMap todaysVerdicts() const
    {
        ResultMap live;
        // Every second minute from 6:00 to 15:28, just before the clock's 15:30, gives 285 cycles
        // per camera.
        for (int minute = 6 * 60; minute < 15 * 60 + 30; minute += 2) {
            const QDateTime cycle(kToday, QTime(minute / 60, minute % 60));
            // The camera is part of the key, so two verdicts with the same end time both stay in
            // the map.
            for (int camera = 0; camera < 2; ++camera)
                live.insert(resultKey(cycle.addSecs(2), camera, 0, 0),
                    ResultEntry{(minute * 5 + camera) % 41 == 0 ? 0 : 1, cycle.addSecs(2), cycle});
        }
        return live;
    }

    ManualClock clock;
    AppState state;
    fakes::ScriptedPrompt prompt;
    fakes::RecordingRecord record;
    QWidget panel; // the main window behind the dialogs
};

TEST_P(ChartTour, DISABLED_ChartAndStatistics)
{
    // Checked before any work, as an empty folder name would make the file path start at the root.
    ASSERT_FALSE(qEnvironmentVariable("MM_SCREENSHOT_DIR").isEmpty());
    // Both searches below read this day, so it has to be on disk before either starts.
    writeYesterday();
    TemperatureChartData results(clock);
    // The store is only referenced here and is attached to the results object, which therefore has
    // to outlive the chart.
    TemperatureStore& store = TemperatureStore::attachTo(results);
    dataThread worker;
    ExportLauncher exporter;
    {
        // The block destroys the chart before the statistics dialog is built; worker and exporter
        // are declared outside because both windows use them.
        feedToday(store);
        TemperatureChartContext context;
        context.state = &state;
        context.store = &store;
        context.worker = &worker;
        context.exporter = &exporter;
        context.clock = &clock;
        context.prompt = &prompt;
        context.record = &record;
        TemperatureChartWidget chart(context, &panel);
        chart.openLive();
        shoot(QStringLiteral("chart-1-live"), &chart);

        // The range matches the hours for which yesterday's rows were written.
        chart.rangePicker()->setRange(
            QDateTime(kToday.addDays(-1), QTime(6, 0)), QDateTime(kToday.addDays(-1), QTime(22, 0)));
        // The spy is connected before the click, so a quick search cannot finish unnoticed.
        QSignalSpy finished(&store, &TemperatureStore::searchFinished);
        chart.searchButton()->click();
        ASSERT_TRUE(finished.wait(10000));
        shoot(QStringLiteral("chart-2-searched"), &chart);
        chart.closeChart();
    }
    {
        // The dialog is given only the address of the map, so the map is declared first and
        // destroyed last.
        const ResultMap live = todaysVerdicts();
        StatisticsWidgetContext context;
        context.live = &live;
        context.worker = &worker;
        context.exporter = &exporter;
        context.clock = &clock;
        context.prompt = &prompt;
        context.cameraCount = 2;
        context.detectCount = 2;
        StatisticsWidget dialog(context, &panel);
        dialog.resetForOpening();
        dialog.show();
        shoot(QStringLiteral("statistics-1-today"), &dialog);

        dialog.rangePicker()->setRange(
            QDateTime(kToday.addDays(-1), QTime(6, 0)), QDateTime(kToday.addDays(-1), QTime(22, 0)));
        QSignalSpy finished(&dialog.statistics(), &ProductionStatistics::searchFinished);
        dialog.searchButton()->click();
        ASSERT_TRUE(finished.wait(10000));
        shoot(QStringLiteral("statistics-2-searched"), &dialog);
        dialog.closeDialog();
    }
}

// Each of the two panel sizes is combined with each of four languages, eight runs in all; another
// language needs an entry for both sizes.
INSTANTIATE_TEST_SUITE_P(Panels, ChartTour,
    testing::Values(Tour{QSize(1920, 1080), TextTable::SimplifiedChinese},
        Tour{QSize(1920, 1080), TextTable::English}, Tour{QSize(1920, 1080), TextTable::TraditionalChinese},
        Tour{QSize(1920, 1080), TextTable::Japanese}, Tour{QSize(1280, 800), TextTable::SimplifiedChinese},
        Tour{QSize(1280, 800), TextTable::English}, Tour{QSize(1280, 800), TextTable::TraditionalChinese},
        Tour{QSize(1280, 800), TextTable::Japanese}));

} // namespace
