// Alignment on full camera frames (features at about 500000 pixels): teaching
// the reference, registering a frame under a small perspective change (on
// the whole frame, and on the judged regions' area only), and for
// comparison SIFT alone on the reduced, masked live frame (the floor Register
// cannot go below) and the stitching module's matcher on the same features
// (which builds the template's k-d trees again for every frame).
// The last argument is the number of threads OpenCV may use; "Time" is wall
// time, "CPU" the processor time of all threads.
//
// Register's counter vs_sift is its wall time over that of SIFT alone on the
// reduced, masked live frame with the same threads, both timed inside the
// same benchmark and both the fastest run (of the iterations; of a few SIFT
// runs before and after them), so a machine busy with something else moves
// neither much.
#include "vision/AlignModel.h"

#include "app/SystemParams.h"
#include "tests/vision/MouldTestImage.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace {

constexpr int kAngleCorrection = 180;

struct Scene {
    cv::Mat templ;
    cv::Mat frame;
};

const Scene& sceneFor(cv::Size size)
{
    static std::map<int, Scene> scenes;
    Scene& s = scenes[size.width];
    if (s.templ.empty()) {
        s.templ = mouldTestImage(size, 41);
        const float w = static_cast<float>(size.width);
        const float h = static_cast<float>(size.height);
        const std::vector<cv::Point2f> from{{0, 0}, {w, 0}, {w, h}, {0, h}};
        const std::vector<cv::Point2f> to{{6, 4}, {w - 9, 7}, {w + 5, h - 6}, {-4, h + 3}};
        cv::warpPerspective(s.templ, s.frame, cv::getPerspectiveTransform(from, to), size, cv::INTER_LINEAR,
            cv::BORDER_REFLECT);
    }
    return s;
}

SystemParams params()
{
    SystemParams p;
    p[kAngleCorrection] = 1;
    return p;
}

cv::Size frameSize(const benchmark::State& state)
{
    return state.range(0) == 1280 ? cv::Size(1280, 1024) : cv::Size(1920, 1080);
}

void BM_Teach(benchmark::State& state)
{
    cv::setNumThreads(static_cast<int>(state.range(1)));
    const Scene& s = sceneFor(frameSize(state));
    AlignModel model;
    model.SetReference(params(), s.templ, {}); // the first SIFT of a process pays OpenCV's set-up
    for (auto _ : state)
        benchmark::DoNotOptimize(model.SetReference(params(), s.templ, {}));
    state.counters["keypoints"] = static_cast<double>(model.Features()[1].keypoints.size());
}
BENCHMARK(BM_Teach)
    ->ArgsProduct({{1280, 1920}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ArgNames({"w", "threads"});

// Wall time of SIFT alone on the live frame as Register sees it (reduced,
// masked), in milliseconds: the fastest of a few runs.
double siftFastest_ms(const AlignModel& model, const cv::Mat& frame, int runs = 3)
{
    cv::Mat reduced;
    cv::resize(frame, reduced, cv::Size(), model.Scale(), model.Scale(), cv::INTER_LINEAR_EXACT);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        cv::SIFT::create()->detectAndCompute(reduced, model.Mask(), keypoints, descriptors);
        benchmark::DoNotOptimize(descriptors.data);
        best = std::min(
            best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_Register(benchmark::State& state)
{
    cv::setNumThreads(static_cast<int>(state.range(1)));
    const Scene& s = sceneFor(frameSize(state));
    AlignModel model;
    model.SetReference(params(), s.templ, {});
    double sift_ms = siftFastest_ms(model, s.frame);
    cv::Mat out;
    bool ok = false;
    double register_ms = 1e300; // the fastest registration, to set against the fastest SIFT
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ok = model.Register(s.frame, out, AlignModel::kMatchConfidence);
        benchmark::DoNotOptimize(out.data);
        register_ms = std::min(register_ms,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    sift_ms = std::min(sift_ms, siftFastest_ms(model, s.frame));
    state.counters["vs_sift"] = register_ms / sift_ms;
    state.counters["registered"] = ok;
    state.counters["keypoints"] = static_cast<double>(model.Features()[0].keypoints.size());
}
BENCHMARK(BM_Register)
    ->ArgsProduct({{1280, 1920}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ArgNames({"w", "threads"});

// The judged regions' area: a region of a third of the frame's width and
// height in its middle (kind 1) or one of a tenth (kind 2), grown by the
// live-area margin.
cv::Rect liveArea(cv::Size size, int kind)
{
    const int w = size.width;
    const int h = size.height;
    const cv::Rect region = kind == 1 ? cv::Rect(w / 3, h / 3, w / 3, h / 3)
                                      : cv::Rect(w / 2 - w / 20, h / 2 - h / 20, w / 10, h / 10);
    return AlignModel::LiveAreaFor({region}, size);
}

// SIFT alone on the area as Estimate sees it: the reduced frame's part around
// the area, masked to the area and the alignment mask; the fastest of a few.
double siftAreaFastest_ms(const AlignModel& model, const cv::Mat& frame, const cv::Rect& area, int runs = 3)
{
    const double s = model.Scale();
    cv::Mat reduced;
    cv::resize(frame, reduced, cv::Size(), s, s, cv::INTER_LINEAR_EXACT);
    const cv::Rect cut
        = cv::Rect(cvFloor(area.x * s), cvFloor(area.y * s), cvCeil(area.width * s), cvCeil(area.height * s))
        & cv::Rect(0, 0, reduced.cols, reduced.rows);
    const cv::Mat image = reduced(cut).clone();
    const cv::Mat mask = model.Mask()(cut).clone();
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        cv::SIFT::create()->detectAndCompute(image, mask, keypoints, descriptors);
        benchmark::DoNotOptimize(descriptors.data);
        best = std::min(
            best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Register on the judged regions' area only. Counters: vs_sift_frame its
// wall time over SIFT alone on the whole reduced, masked frame (what Register
// without an area cannot go below), vs_sift_area over SIFT alone on the same
// area, estimate_ms Estimate on the area without the warp (what the engine
// pays when it warps only the judged rectangles), all fastest runs.
// Args: frame width, area kind (see liveArea), threads.
void BM_RegisterArea(benchmark::State& state)
{
    cv::setNumThreads(static_cast<int>(state.range(2)));
    const Scene& s = sceneFor(frameSize(state));
    const cv::Rect area = liveArea(s.frame.size(), static_cast<int>(state.range(1)));
    AlignModel model;
    model.SetReference(params(), s.templ, {});
    double siftFrame_ms = siftFastest_ms(model, s.frame);
    double siftArea_ms = siftAreaFastest_ms(model, s.frame, area);
    cv::Mat out;
    bool ok = false;
    double register_ms = 1e300;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ok = model.Register(s.frame, out, AlignModel::kMatchConfidence, area);
        benchmark::DoNotOptimize(out.data);
        register_ms = std::min(register_ms,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    double estimate_ms = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        model.Estimate(s.frame, AlignModel::kMatchConfidence, area);
        estimate_ms = std::min(estimate_ms,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    siftFrame_ms = std::min(siftFrame_ms, siftFastest_ms(model, s.frame));
    siftArea_ms = std::min(siftArea_ms, siftAreaFastest_ms(model, s.frame, area));
    state.counters["vs_sift_frame"] = register_ms / siftFrame_ms;
    state.counters["vs_sift_area"] = register_ms / siftArea_ms;
    state.counters["estimate_ms"] = estimate_ms;
    state.counters["sift_area_ms"] = siftArea_ms;
    state.counters["registered"] = ok;
    state.counters["keypoints"] = static_cast<double>(model.Features()[0].keypoints.size());
    state.counters["area_share"] = static_cast<double>(area.area()) / s.frame.total();
}
BENCHMARK(BM_RegisterArea)
    ->ArgsProduct({{1280, 1920}, {1, 2}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ArgNames({"w", "area", "threads"});

// SIFT on the live frame alone, reduced and masked as Register does.
void BM_SiftLiveFrameOnly(benchmark::State& state)
{
    cv::setNumThreads(static_cast<int>(state.range(1)));
    const Scene& s = sceneFor(frameSize(state));
    AlignModel model;
    model.SetReference(params(), s.templ, {});
    cv::Mat reduced;
    cv::resize(s.frame, reduced, cv::Size(), model.Scale(), model.Scale(), cv::INTER_LINEAR_EXACT);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    for (auto _ : state) {
        cv::SIFT::create()->detectAndCompute(reduced, model.Mask(), keypoints, descriptors);
        benchmark::DoNotOptimize(descriptors.data);
    }
    state.counters["keypoints"] = static_cast<double>(keypoints.size());
}
BENCHMARK(BM_SiftLiveFrameOnly)
    ->ArgsProduct({{1280, 1920}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ArgNames({"w", "threads"});

// The stitching module's best-of-two-nearest matcher on the features Register
// matched: both k-d trees built for every frame, one direction after the other.
void BM_StitchingMatcherOnly(benchmark::State& state)
{
    cv::setNumThreads(static_cast<int>(state.range(1)));
    const Scene& s = sceneFor(frameSize(state));
    AlignModel model;
    model.SetReference(params(), s.templ, {});
    cv::Mat out;
    model.Register(s.frame, out, AlignModel::kMatchConfidence);
    cv::detail::MatchesInfo matches;
    for (auto _ : state) {
        cv::detail::BestOf2NearestMatcher matcher(false, AlignModel::kMatchConfidence, 6, 6);
        matcher(model.Features()[0], model.Features()[1], matches);
        benchmark::DoNotOptimize(matches.matches.data());
    }
    state.counters["matches"] = static_cast<double>(matches.matches.size());
}
BENCHMARK(BM_StitchingMatcherOnly)
    ->ArgsProduct({{1280, 1920}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ArgNames({"w", "threads"});

} // namespace
