// What one repaint of a camera view costs the GUI thread, which also runs the
// cycle controller: the task manager repaints every visible view ten times a
// second, so eight cameras at 10 Hz must leave the controller its time.
// A 1920 x 1080 simulated camera with eight taught regions drawn, at the tile
// sizes of a 1280 x 800 panel with two cameras and of one camera alone on a
// 1920 x 1080 panel.
#include "app/AppState.h"
#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "cameras/simulate/SimulateCamera.h"
#include "monitor/LiveCameraStation.h"
#include "monitor/ViewTransform.h"
#include "teach/EditorState.h"
#include "teach/ui/CammerWidget.h"
#include "tests/support/ManualClock.h"
#include "vision/ClustomRect.h"
#include "vision/RegionParamSet.h"

#include <QApplication>
#include <QImage>
#include <QSqlDatabase>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_CameraViewPaintBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

class NoRecord : public OperationRecord {
public:
    void insertRecord(const QString&) override { }
};

class NoQuestions : public OperatorPrompt {
public:
    bool confirm(const QString&) override { return false; }
    void notify(const QString&) override { }
    bool askPassword(QString&) override { return false; }
};

struct ViewRig {
    AppState app;
    ManualClock clock;
    NoRecord record;
    NoQuestions prompt;
    SimulateCamera camera;
    EditorState editor;
    ViewTransform view;
    std::unique_ptr<LiveCameraStation> station;
    std::unique_ptr<CammerWidget> widget;

    explicit ViewRig(QSize size)
    {
        ensureApplication();
        app.params[176] = 1; // regions drawn while monitoring
        camera.Open();
        LiveCameraStation::Services services;
        services.params = &app.params;
        services.clock = &clock;
        services.record = &record;
        station = std::make_unique<LiveCameraStation>(0, camera, QSqlDatabase(), 2, 5, services);
        RegionParamSet& regions = station->activeRegions();
        for (int y : {380, 720})
            for (int x : {420, 780, 1140, 1500}) {
                auto shape = std::make_unique<ClustomRect>();
                shape->setRect(x - 100, y - 100, 200, 200);
                regions.AppendRegion(0, std::move(shape), 3, 25, 100, kFunctionDefect);
            }
        CammerWidgetContext context;
        context.editor = &editor;
        context.view = &view;
        context.app = &app;
        context.prompt = &prompt;
        context.text = [](int row) { return QString::number(row); };
        widget = std::make_unique<CammerWidget>(*station, context);
        widget->resize(size);
    }
};

void BM_CameraViewRepaint(benchmark::State& state)
{
    ViewRig rig(QSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    QImage target(rig.widget->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        rig.widget->render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
    state.SetLabel("view " + std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}
BENCHMARK(BM_CameraViewRepaint)
    ->Args({588, 740})
    ->Args({1300, 1020})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
