// Screenshots of the installed monitor on a virtual display, in every language
// and on the two panel sizes we ship: the camera grid with two simulated
// cameras, a shown result, the alarm layout. Not part of the test run (the
// tests are disabled); scripts/screenshots runs them and names the folder the
// pictures go to in MM_SCREENSHOT_DIR.
#include "app/ParamStore.h"
#include "app/SystemParams.h"
#include "tests/system/MachineRig.h"

#include <QThread>

#include <algorithm>

namespace {

using namespace machine;

struct Tour {
    QSize screen;
    int language;
};

class ScreenTour : public MachineRig, public testing::WithParamInterface<Tour> {
protected:
    QPoint menuButton(int index) const
    {
        return QPoint(GetParam().screen.width() - 50, 61 + index * 101 + 50);
    }

    bool setLanguage(int language)
    {
        ParamStore store(QStringLiteral("tour"));
        SystemParams params;
        if (!store.open())
            return false;
        store.load(params);
        return store.save(params, language);
    }

    void shoot(const QString& name)
    {
        const Tour tour = GetParam();
        const QString dir = qEnvironmentVariable("MM_SCREENSHOT_DIR");
        QDir().mkpath(dir);
        const QString file = QStringLiteral("%1/%2x%3-lang%4-%5.png")
                                 .arg(dir)
                                 .arg(tour.screen.width())
                                 .arg(tour.screen.height())
                                 .arg(tour.language)
                                 .arg(name);
        QProcess import;
        import.start(QStringLiteral("import"), {"-display", panel.display(), "-window", "root", file});
        ASSERT_TRUE(import.waitForFinished(20000) && import.exitCode() == 0) << file.toStdString();
    }
};

TEST_P(ScreenTour, DISABLED_GridResultAndAlarm)
{
    ASSERT_FALSE(qEnvironmentVariable("MM_SCREENSHOT_DIR").isEmpty());
    ASSERT_TRUE(textTable().loadBuiltIn());
    ASSERT_TRUE(MonitorProcess::installHere());
    ASSERT_TRUE(teachTheCavities());
    ASSERT_TRUE(setLanguage(GetParam().language));
    ASSERT_TRUE(panel.start(GetParam().screen));
    ASSERT_TRUE(startBoard(8000, 500));
    ASSERT_TRUE(startMonitor());
    ASSERT_TRUE(waitUntilReady()) << monitor.readAll().toStdString();
    QThread::msleep(1500);
    shoot(QStringLiteral("0-startup-question"));
    ASSERT_TRUE(panel.tap(questionNo(GetParam().screen)));
    QThread::msleep(500); // the box closes before the next touch
    ASSERT_TRUE(panel.tap(menuButton(4))); // the cavity snapshot: pictures in both tiles
    QThread::msleep(1000);
    shoot(QStringLiteral("1-grid"));

    // The first good cycle: its result is shown until the display time ends.
    ASSERT_TRUE(waitFor(
        [] {
            const std::vector<Cycle> cycles = cyclesOf(readEvents());
            return !cycles.empty() && cycles.front().clampReleased_ms >= 0;
        },
        60000));
    QThread::msleep(300);
    shoot(QStringLiteral("2-result"));

    // A part stuck in a cavity: the alarm layout.
    ASSERT_TRUE(panel.tap(menuButton(5)));
    ASSERT_TRUE(waitFor([] { return alarmOn(stateAfter(readEvents()).relays); }, 30000));
    QThread::msleep(1500);
    shoot(QStringLiteral("3-alarm"));

    // "Don't Detect" for every camera lets the mould pass; then the region settings.
    ASSERT_TRUE(panel.tap(QPoint(GetParam().screen.width() - 50, 2 * 41 + 37)));
    QThread::msleep(1000);
    ASSERT_TRUE(panel.tap(questionYes(GetParam().screen)));
    ASSERT_TRUE(waitFor([] { return !alarmOn(stateAfter(readEvents()).relays); }, 20000));
    ASSERT_TRUE(panel.tap(menuButton(1)));
    QThread::msleep(1500);
    shoot(QStringLiteral("4-region-settings"));

    // The areas page ("Change Area", the fifth control of the editor's column
    // after "End Set" and three choices), then a tap on the first lid cavity of
    // camera 1, shown alone beside the image picker (420 pixels), selects it for tuning.
    // The view shows the 1920 x 1080 picture with its proportions, centred.
    ASSERT_TRUE(panel.tap(QPoint(GetParam().screen.width() - 50, 75 + 3 * 41 + 37)));
    QThread::msleep(800);
    const QSize view(GetParam().screen.width() - 100 - 420, GetParam().screen.height() - 60);
    const double fit = std::min(view.width() / 1920.0, view.height() / 1080.0);
    const QPointF picture((view.width() - 1920 * fit) / 2, 60 + (view.height() - 1080 * fit) / 2);
    ASSERT_TRUE(panel.tap((picture + QPointF(715, 370) * fit).toPoint()));
    QThread::msleep(1000);
    shoot(QStringLiteral("5-region-tuning"));
}

INSTANTIATE_TEST_SUITE_P(Panels, ScreenTour,
    testing::Values(Tour{QSize(1920, 1080), 0}, Tour{QSize(1920, 1080), 1}, Tour{QSize(1920, 1080), 2},
        Tour{QSize(1920, 1080), 3}, Tour{QSize(1280, 800), 0}, Tour{QSize(1280, 800), 1},
        Tour{QSize(1280, 800), 2}, Tour{QSize(1280, 800), 3}));

} // namespace
