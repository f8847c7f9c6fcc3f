// What the structure check costs: an 8-cavity region set on a 1920 x 1080 frame of
// the cap mould (tools/mouldset), a "Defect" region over each cavity taught from
// five good cycles, judged with the grey band alone (structure:0, as a region of
// an older installation) and with the structure check (structure:1, a new
// region's factory settings), side by side in one run:
//   bench_CavityJudgeBench --benchmark_counters_tabular=true
// Regions/* times the regions only (the frame located once); Frame/* the whole
// frame as the cycle judges it, with target location at the factory's 1° turn.
#include "app/Clock.h"
#include "app/SystemParams.h"
#include "tools/mouldset/MouldSet.h"
#include "vision/CameraDetectionState.h"
#include "vision/Circle.h"
#include "vision/DetectionEngine.h"
#include "vision/RegionParamSet.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kDetect = 1;

const mouldset::MouldSet& CapSet()
{
    static const mouldset::MouldSet set(samplegen::capMouldScene(), 1, 0);
    return set;
}

struct Camera {
    explicit Camera(bool structure)
    {
        QDir::setCurrent(dir.path());
        const std::pair<int, int> factory[] = {{119, 1}, {120, 1}, {129, 0}, {135, 10}, {140, 0}, {149, 3},
            {150, 100}, {165, 1}, {169, 0}, {174, 100}, {175, 0}, {179, 0}, {180, 0}, {185, 3}, {200, 1}};
        for (const auto& [number, value] : factory)
            params[number] = value;
        const mouldset::MouldSet& set = CapSet();
        for (const samplegen::Cavity& cavity : set.mould().cavities) {
            auto circle = std::make_unique<Circle>();
            circle->SetGeometry(
                cvRound(cavity.centre.x), cvRound(cavity.centre.y), cvCeil(cavity.outline.radius), 0);
            regions.AppendRegion(kDetect, std::move(circle), 3, structure ? 25 | kDefectStructureBit : 25,
                100, kFunctionDefect);
        }
        const cv::Size frame = set.mould().scene.size();
        state = std::make_unique<CameraDetectionState>(0, frame.width, frame.height, false, params[135]);
        for (int t = 0; t < 5; ++t)
            state->SetTemplate(kDetect, t, set.teaching(t).image);
        engine = std::make_unique<DetectionEngine>(*state, regions, params, clock);
        engine->TrainDetection(kDetect);
        // A good cycle on the shop floor: lamp gradient, vignetting, haze, defocus, vibration.
        int n = 0;
        while (set.clean(n).condition != mouldset::Condition::ShopFloor)
            ++n;
        picture = set.clean(n).image;
    }

    QTemporaryDir dir;
    SystemParams params;
    SystemClock clock;
    RegionParamSet regions{0};
    std::unique_ptr<CameraDetectionState> state;
    std::unique_ptr<DetectionEngine> engine;
    cv::Mat picture;
};

void Regions(benchmark::State& st)
{
    Camera camera(st.range(0) != 0);
    camera.picture.copyTo(camera.state->Raw());
    camera.engine->CorrectFrame(kDetect, camera.state->Raw(), camera.state->Located());
    for (auto _ : st) {
        camera.engine->Judge(kDetect);
        benchmark::DoNotOptimize(camera.state->cameraOk);
    }
    st.SetLabel(camera.state->cameraOk ? "OK" : "NG");
}
BENCHMARK(Regions)->ArgName("structure")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void Frame(benchmark::State& st)
{
    Camera camera(st.range(0) != 0);
    for (auto _ : st) {
        camera.picture.copyTo(camera.state->Raw());
        camera.engine->RunDetection(kDetect, true);
        benchmark::DoNotOptimize(camera.state->cameraOk);
    }
    st.SetLabel(camera.state->cameraOk ? "OK" : "NG");
}
BENCHMARK(Frame)->ArgName("structure")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
