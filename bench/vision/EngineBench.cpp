// Time to judge one 1920 x 1080 grey frame with a realistic teach, and how it
// splits between alignment, target location and the regions.
//   bench_EngineBench --benchmark_counters_tabular=true
// JudgeFrame/align:0|1 runs the driver's steps one by one and reports each as
// milliseconds per frame, of wall time (*_ms) and of the process's CPU time over
// all its threads (*_cpu_ms, which a busy machine does not inflate); RunDetection is the same frame through
// the one call the controller makes; Regions/<kind> judges only the defect, spot or similarity regions of the
// teach.
#include "bench/vision/EngineTeach.h"

#include "app/Clock.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

using Clock_t = std::chrono::steady_clock;

double Ms(Clock_t::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// CPU time of every thread of the process (OpenCV spreads some work over the cores).
double CpuMs()
{
    return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

constexpr int kDetect = 1;

// One taught camera in a temporary working directory.
struct Camera {
    explicit Camera(bool align, int onlyFunction = -1)
    {
        QDir::setCurrent(dir.path());
        engineteach::Parameters(params);
        params[180] = align ? 1 : 0;
        const cv::Mat clean = engineteach::CleanMould();
        engineteach::Teach(taught, kDetect);
        for (int i = 0; i < taught.RegionCount(kDetect); ++i) {
            const int f = taught.function[kDetect][i];
            if (onlyFunction < 0 || f == onlyFunction || f == kFunctionPosition)
                engineteach::AddRect(regions, kDetect, ToCvRect(*taught.Shape(kDetect, i)), f,
                    taught.p1[kDetect][i], taught.p2[kDetect][i], taught.p3[kDetect][i]);
        }
        state = std::make_unique<CameraDetectionState>(0, clean.cols, clean.rows, false, params[135]);
        for (int t = 0; t < 5; ++t)
            state->SetTemplate(kDetect, t, engineteach::Photograph(clean, 1 + t));
        engine = std::make_unique<DetectionEngine>(*state, regions, params, clock);
        engine->TrainDetection(kDetect);
        frame = engineteach::Photograph(clean, 99, cv::Point(4, -3));
    }

    QTemporaryDir dir;
    SystemParams params;
    SystemClock clock;
    RegionParamSet taught{0};
    RegionParamSet regions{0};
    std::unique_ptr<CameraDetectionState> state;
    std::unique_ptr<DetectionEngine> engine;
    cv::Mat frame;
};

void JudgeFrame(benchmark::State& st)
{
    Camera camera(st.range(0) != 0);
    CameraDetectionState& s = *camera.state;
    double align = 0, locate = 0, display = 0, regions = 0;
    double alignCpu = 0, locateCpu = 0, regionsCpu = 0;
    for (auto _ : st) {
        camera.frame.copyTo(s.Raw());
        const double c0 = CpuMs();
        const auto t0 = Clock_t::now();
        camera.engine->Align(kDetect, s.Raw(), s.Aligned());
        const auto t1 = Clock_t::now();
        const double c1 = CpuMs();
        camera.engine->CorrectFrame(kDetect, s.Aligned(), s.Located());
        const auto t2 = Clock_t::now();
        const double c2 = CpuMs();
        s.Located().copyTo(s.Display());
        const auto t3 = Clock_t::now();
        const double c3 = CpuMs();
        camera.engine->Judge(kDetect);
        const auto t4 = Clock_t::now();
        const double c4 = CpuMs();
        align += Ms(t1 - t0);
        locate += Ms(t2 - t1);
        display += Ms(t3 - t2);
        regions += Ms(t4 - t3);
        alignCpu += c1 - c0;
        locateCpu += c2 - c1;
        regionsCpu += c4 - c3;
        benchmark::DoNotOptimize(s.cameraOk);
    }
    const double n = static_cast<double>(st.iterations());
    st.counters["align_ms"] = align / n;
    st.counters["locate_ms"] = locate / n;
    st.counters["display_ms"] = display / n;
    st.counters["regions_ms"] = regions / n;
    st.counters["align_cpu_ms"] = alignCpu / n;
    st.counters["locate_cpu_ms"] = locateCpu / n;
    st.counters["regions_cpu_ms"] = regionsCpu / n;
    // The frame is a good part: every region should pass.
    std::string ng;
    for (size_t i = 0; i < s.Outcomes(kDetect).size(); ++i)
        if (!s.Outcomes(kDetect)[i].ok)
            ng += std::to_string(i) + ":" + std::to_string(s.Outcomes(kDetect)[i].value) + " ";
    st.SetLabel(ng.empty() ? "OK" : "NG regions " + ng);
}
BENCHMARK(JudgeFrame)->ArgName("align")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunDetection(benchmark::State& st)
{
    Camera camera(st.range(0) != 0);
    for (auto _ : st) {
        camera.frame.copyTo(camera.state->Raw());
        camera.engine->RunDetection(kDetect, true);
        benchmark::DoNotOptimize(camera.state->cameraOk);
    }
}
BENCHMARK(RunDetection)->ArgName("align")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void Regions(benchmark::State& st)
{
    Camera camera(false, static_cast<int>(st.range(0)));
    // Located once: only the regions are timed.
    camera.frame.copyTo(camera.state->Raw());
    camera.engine->CorrectFrame(kDetect, camera.state->Raw(), camera.state->Located());
    for (auto _ : st) {
        camera.engine->Judge(kDetect);
        benchmark::DoNotOptimize(camera.state->cameraOk);
    }
}
BENCHMARK(Regions)
    ->ArgName("function")
    ->Arg(kFunctionDefect)
    ->Arg(kFunctionSpot)
    ->Arg(kFunctionSimilarity)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void Train(benchmark::State& st)
{
    Camera camera(st.range(0) != 0);
    for (auto _ : st)
        camera.engine->TrainDetection(kDetect);
}
BENCHMARK(Train)->ArgName("align")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
