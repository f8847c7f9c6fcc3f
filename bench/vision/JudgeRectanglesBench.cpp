// The verdict's own work for one 1920 x 1080 grey frame of an eight-cavity
// mould (a "Position" region and eight defect regions of 380 x 300), before
// and after judging on the regions' rectangles alone:
//   taskset -c 6,7 bench_JudgeRectanglesBench --benchmark_counters_tabular=true
// Verdict/pose:P/way:W with P 0 a frame shifted (4, -3), 1 the same turned by
// 1 degree ("Angle" 3), 2 turned and aligned; W 0 the old path (whole-frame
// alignment and correction, the display copy, then the regions on the located
// frame), W 1 JudgeFrame (pose, then each region's rectangle). compose_ms is
// what W 1 leaves for after the verdict (ComposePicture: the located frame and
// the display picture, off the verdict's path). Both ways must give the same
// verdict: the label says OK when every region of the clean frame passed.
#include "bench/vision/EngineTeach.h"

#include "app/Clock.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock_t = std::chrono::steady_clock;

double Ms(Clock_t::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kDetect = 1;

enum Pose { kShift = 0, kTurn = 1, kTurnAligned = 2 };

struct Camera {
    explicit Camera(Pose pose)
    {
        QDir::setCurrent(dir.path());
        engineteach::Parameters(params);
        params[200] = pose == kShift ? 0 : 3; // "Angle": the search turns up to 3 degrees
        params[180] = pose == kTurnAligned ? 1 : 0;
        const cv::Mat clean = engineteach::CleanMould();
        engineteach::AddRect(regions, kDetect, {820, 420, 280, 240}, kFunctionPosition, 10, 10, 10);
        for (int i = 0; i < 8; ++i)
            engineteach::AddRect(regions, kDetect, {90 + (i % 4) * 450, 150 + (i / 4) * 450, 380, 300},
                kFunctionDefect, 3, 25, 100);
        state = std::make_unique<CameraDetectionState>(0, clean.cols, clean.rows, false, params[135]);
        for (int t = 0; t < 5; ++t)
            state->SetTemplate(kDetect, t, engineteach::Photograph(clean, 1 + t));
        engine = std::make_unique<DetectionEngine>(*state, regions, params, clock);
        engine->TrainDetection(kDetect);
        const cv::Mat shot = engineteach::Photograph(clean, 99);
        const double angle_deg = pose == kShift ? 0.0 : 1.0;
        cv::Mat move = cv::getRotationMatrix2D(cv::Point2f(960, 540), angle_deg, 1.0);
        move.at<double>(0, 2) += 4;
        move.at<double>(1, 2) -= 3;
        cv::warpAffine(shot, frame, move, shot.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }

    QTemporaryDir dir;
    SystemParams params;
    SystemClock clock;
    RegionParamSet regions{0};
    std::unique_ptr<CameraDetectionState> state;
    std::unique_ptr<DetectionEngine> engine;
    cv::Mat frame;
};

std::string Label(const CameraDetectionState& s)
{
    std::string ng;
    for (size_t i = 0; i < s.Outcomes(kDetect).size(); ++i)
        if (!s.Outcomes(kDetect)[i].ok)
            ng += std::to_string(i) + ":" + std::to_string(s.Outcomes(kDetect)[i].value) + " ";
    return ng.empty() ? "OK" : "NG regions " + ng;
}

void Verdict(benchmark::State& st)
{
    Camera camera(static_cast<Pose>(st.range(0)));
    const bool rectangles = st.range(1) != 0;
    CameraDetectionState& s = *camera.state;
    double verdict = 0;
    double compose = 0;
    for (auto _ : st) {
        camera.frame.copyTo(s.Raw());
        const auto t0 = Clock_t::now();
        if (rectangles) {
            camera.engine->JudgeFrame(kDetect, QDateTime());
            camera.engine->CommitVerdict();
        } else {
            camera.engine->Align(kDetect, s.Raw(), s.Aligned());
            camera.engine->CorrectFrame(kDetect, s.Aligned(), s.Located());
            s.Located().copyTo(s.Display());
            camera.engine->Judge(kDetect);
        }
        const auto t1 = Clock_t::now();
        if (rectangles) {
            camera.engine->ComposePicture(true);
            camera.engine->CommitPicture();
        }
        const auto t2 = Clock_t::now();
        verdict += Ms(t1 - t0);
        compose += Ms(t2 - t1);
        benchmark::DoNotOptimize(s.cameraOk);
    }
    const double n = static_cast<double>(st.iterations());
    st.counters["verdict_ms"] = verdict / n;
    st.counters["compose_ms"] = compose / n;
    st.SetLabel(Label(s));
}
BENCHMARK(Verdict)
    ->ArgNames({"pose", "way"})
    ->ArgsProduct({{kShift, kTurn, kTurnAligned}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The correction alone, for the same eight rectangles: the whole frame
// (way 0) against the rectangles (way 1), at a found pose.
void Correction(benchmark::State& st)
{
    Camera camera(static_cast<Pose>(st.range(0)));
    const bool rectangles = st.range(1) != 0;
    LocateModel::Correction pose;
    camera.engine->Locate(kDetect)->FindPose(camera.params, camera.frame, &pose);
    std::vector<cv::Rect> rects;
    for (int i = 0; i < camera.regions.RegionCount(kDetect); ++i)
        if (camera.regions.function[kDetect][i] == kFunctionDefect)
            rects.push_back(ToCvRect(*camera.regions.Shape(kDetect, i)));
    cv::Mat whole;
    std::vector<cv::Mat> parts(rects.size());
    for (auto _ : st) {
        if (rectangles) {
            for (size_t i = 0; i < rects.size(); ++i)
                LocateModel::CorrectRect(pose, camera.frame, rects[i], parts[i]);
        } else {
            LocateModel::ApplyCorrection(pose, camera.frame, whole);
        }
        benchmark::ClobberMemory();
    }
    st.SetLabel(pose.moved ? (pose.PureShift() ? "shift" : "turn") : "not found");
}
BENCHMARK(Correction)
    ->ArgNames({"pose", "way"})
    ->ArgsProduct({{kShift, kTurn}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
