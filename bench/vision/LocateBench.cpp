// Target location on full camera frames: training, the search over the whole
// window (without rotation, +-10 and +-180 degrees; the default area over the
// whole frame and a 300 x 200 "Position" region with a 100 px and a
// whole-frame window), the check of the last pose against that search on the
// same frames, the whole correction, and a baseline of OpenCV's normalised
// cross-correlation over an image pyramid on the same window for the
// shift-only case.
// The last argument is the number of threads OpenCV may use; "Time" is wall
// time, "CPU" the processor time of all threads.
//
// Find's counter vs_ncc is its wall time over that of the cross-correlation
// baseline on the same window and threads, both timed inside the same
// benchmark and both the fastest run (of the iterations; of a few baseline
// runs before and after them), so a machine busy with something else moves
// neither much. The baseline only shifts: for a search with
// rotation the ratio still says how the search compares with the cheapest
// search OpenCV offers, not how it compares with an earlier version of itself.
#include "vision/LocateModel.h"

#include "app/SystemParams.h"
#include "tests/vision/MouldTestImage.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace {

constexpr int kMotionCorrection = 129;
constexpr int kOffset = 174;
constexpr int kAngle = 200;

struct Scene {
    cv::Mat templ;
    cv::Mat shifted; // the template's content moved by (-9, -6)
    cv::Mat turned; // and also turned by 2.5 degrees about the frame centre
    const cv::Mat& frame(int angle_deg) const { return angle_deg ? turned : shifted; }
};

const Scene& sceneFor(cv::Size size)
{
    static std::map<int, Scene> scenes;
    Scene& s = scenes[size.width];
    if (s.templ.empty()) {
        const cv::Mat big = mouldTestImage(size + cv::Size(200, 200), 31);
        s.templ = big(cv::Rect(cv::Point(100, 100), size)).clone();
        cv::Mat m
            = cv::getRotationMatrix2D(cv::Point2f(size.width * 0.5f + 100, size.height * 0.5f + 100), 2.5, 1);
        cv::Mat turned;
        cv::warpAffine(big, turned, m, big.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
        s.shifted = big(cv::Rect(cv::Point(109, 106), size)).clone();
        s.turned = turned(cv::Rect(cv::Point(109, 106), size)).clone();
    }
    return s;
}

SystemParams params(int angle_deg, int offset_px)
{
    SystemParams p;
    p[kMotionCorrection] = 0;
    p[kAngle] = angle_deg;
    p[kOffset] = offset_px;
    return p;
}

// A 300 x 200 region a little left of and above the frame centre.
cv::Rect positionRegion(cv::Size size)
{
    return cv::Rect(size.width / 2 - 200, size.height / 2 - 150, 300, 200);
}

cv::Size frameSize(const benchmark::State& state)
{
    return state.range(0) == 1280 ? cv::Size(1280, 1024) : cv::Size(1920, 1080);
}

// Baseline: normalised cross-correlation (TM_CCOEFF_NORMED) of the taught area
// over the same window, coarse to fine with as many levels as the shape model:
// the full window at the coarsest level, the 5 x 5 neighbourhood of the
// doubled best position below it. Shift only.
struct NccBaseline {
    std::vector<cv::Mat> patch; // the taught area, one per level
    std::vector<cv::Mat> image; // scratch: the window's pyramid
    cv::Mat result;

    NccBaseline(const cv::Mat& templ, const cv::Rect& area, int levels)
        : patch(static_cast<size_t>(levels))
        , image(static_cast<size_t>(levels))
    {
        patch[0] = templ(area).clone();
        for (size_t l = 1; l < patch.size(); ++l)
            cv::pyrDown(patch[l - 1], patch[l]);
    }

    cv::Point search(const cv::Mat& window)
    {
        const int levels = static_cast<int>(patch.size());
        image[0] = window;
        for (int l = 1; l < levels; ++l)
            cv::pyrDown(image[l - 1], image[l]);
        cv::Point best;
        cv::matchTemplate(image[levels - 1], patch[levels - 1], result, cv::TM_CCOEFF_NORMED);
        cv::minMaxLoc(result, nullptr, nullptr, nullptr, &best);
        for (int l = levels - 2; l >= 0; --l) {
            const cv::Rect around = cv::Rect(2 * best.x - 2, 2 * best.y - 2, patch[l].cols + 4, patch[l].rows + 4)
                & cv::Rect(0, 0, image[l].cols, image[l].rows);
            cv::matchTemplate(image[l](around), patch[l], result, cv::TM_CCOEFF_NORMED);
            cv::Point local;
            cv::minMaxLoc(result, nullptr, nullptr, nullptr, &local);
            best = local + around.tl();
        }
        return best;
    }

    // Wall time of one search in milliseconds, the fastest of a few.
    double fastest_ms(const cv::Mat& window, int runs = 3)
    {
        double best = 1e300;
        for (int i = 0; i < runs; ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(search(window));
            best = std::min(best,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }
};

// The area the search learns: the "Position" region, or the default lower-right three quarters.
cv::Rect taughtArea(cv::Size size, bool position)
{
    return position ? positionRegion(size)
                    : cv::Rect(size.width / 4, size.height / 4, 3 * size.width / 4, 3 * size.height / 4);
}

// Args: frame width, angle range, region (0 default area, 1 position), offset, threads.
void BM_Find(benchmark::State& state)
{
    cv::setNumThreads(static_cast<int>(state.range(4)));
    const cv::Size size = frameSize(state);
    const Scene& s = sceneFor(size);
    const int angle = static_cast<int>(state.range(1));
    const bool position = state.range(2) != 0;
    const SystemParams p = params(angle, static_cast<int>(state.range(3)));
    LocateModel model;
    if (!model.TrainLocate(p, s.templ, position ? positionRegion(size) : cv::Rect())) {
        state.SkipWithError("training failed");
        return;
    }
    const cv::Mat window = s.frame(angle)(model.SearchWindow());
    NccBaseline baseline(s.templ, taughtArea(size, position), model.LevelCount());
    double baseline_ms = baseline.fastest_ms(window);
    LocateMatch match;
    bool found = false;
    double find_ms = 1e300; // the fastest search, to set against the fastest baseline
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        found = model.FindEverywhere(window, &match);
        benchmark::DoNotOptimize(match);
        find_ms = std::min(
            find_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    baseline_ms = std::min(baseline_ms, baseline.fastest_ms(window));
    state.counters["vs_ncc"] = find_ms / baseline_ms;
    state.counters["found"] = found;
    state.counters["score"] = match.score;
    state.counters["angle"] = match.angle_deg;
    state.counters["levels"] = model.LevelCount();
    state.counters["points0"] = model.LevelAt(0).pointCount();
}

void FindArgs(benchmark::internal::Benchmark* b)
{
    for (int threads : {1, 2}) {
        for (int width : {1280, 1920})
            for (int angle : {0, 10, 180}) {
                b->Args({width, angle, 0, 8000, threads});
                b->Args({width, angle, 1, 100, threads});
                b->Args({width, angle, 1, 8000, threads});
            }
    }
}
BENCHMARK(BM_Find)
    ->Apply(FindArgs)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ArgNames({"w", "angle", "pos", "offset", "threads"});

// The whole per-frame step: search, then shift (or shift and turn) the frame.
// The same frame every time, so after the first the search is the check of
// the last pose on a frame that has not moved.
void BM_CorrectFrame(benchmark::State& state)
{
    cv::setNumThreads(static_cast<int>(state.range(2)));
    const cv::Size size = frameSize(state);
    const Scene& s = sceneFor(size);
    const SystemParams p = params(static_cast<int>(state.range(1)), 8000);
    LocateModel model;
    if (!model.TrainLocate(p, s.templ, cv::Rect())) {
        state.SkipWithError("training failed");
        return;
    }
    cv::Mat out;
    for (auto _ : state) {
        model.CorrectFrame(p, s.frame(static_cast<int>(state.range(1))), out);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_CorrectFrame)
    ->ArgsProduct({{1280, 1920}, {0, 1, 180}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ArgNames({"w", "angle", "threads"});

// The frames a camera shows after the taught one: the same again, drifted by
// a pixel, moved beyond the last pose's neighbourhood (three coarse pixels
// right, two down), and turned by 2.5 degrees.
enum LastPoseCase { kSame, kDrifted, kMovedFar, kTurned };

cv::Mat lastPoseFrame(const cv::Mat& big, cv::Size size, int levels, LastPoseCase c)
{
    const cv::Point origin(100, 100);
    switch (c) {
    case kSame:
        break;
    case kDrifted:
        return big(cv::Rect(origin - cv::Point(1, 0), size)).clone();
    case kMovedFar: {
        const int coarse = 1 << (levels - 1);
        return big(cv::Rect(origin - cv::Point(3 * coarse, 2 * coarse), size)).clone();
    }
    case kTurned: {
        cv::Mat m = cv::getRotationMatrix2D(
            cv::Point2f(size.width * 0.5f + origin.x, size.height * 0.5f + origin.y), 2.5, 1);
        cv::Mat turned;
        cv::warpAffine(big, turned, m, big.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
        return turned(cv::Rect(origin, size)).clone();
    }
    }
    return big(cv::Rect(origin, size)).clone();
}

double elapsed_ms(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Find as a camera runs it, the last pose first, on a frame that follows the
// taught one, against the search over the whole window on the same frame.
// The benchmark's time is Find's; counters: full_ms the full search's mean,
// vs_full Find over the full search, accepted whether the last pose held,
// same whether Find's match is the full search's.
// Args: frame width, angle range, region (0 default area, 1 position), case, threads.
void BM_LastPose(benchmark::State& state)
{
    cv::setNumThreads(static_cast<int>(state.range(4)));
    const cv::Size size = frameSize(state);
    const int angle = static_cast<int>(state.range(1));
    const bool position = state.range(2) != 0;
    const auto c = static_cast<LastPoseCase>(state.range(3));
    const SystemParams p = params(angle, position ? 100 : 8000);
    const cv::Mat big = mouldTestImage(size + cv::Size(200, 200), 31);
    const cv::Mat templ = big(cv::Rect(cv::Point(100, 100), size)).clone();
    LocateModel model;
    if (!model.TrainLocate(p, templ, position ? positionRegion(size) : cv::Rect())) {
        state.SkipWithError("training failed");
        return;
    }
    const cv::Rect window = model.SearchWindow();
    const cv::Mat taught = templ(window);
    const cv::Mat frame = lastPoseFrame(big, size, model.LevelCount(), c)(window).clone();

    LocateMatch match;
    LocateMatch everywhere;
    model.Find(taught, &match);
    model.Find(taught, &match); // the check of a camera that keeps still
    const bool accepted = model.FindAtLastPose(frame, &match);
    bool same = true;
    double find_ms = 0.0;
    double full_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // Back to the taught pose by a full search, which leaves the check's
        // scratch as a camera that kept still would have it.
        model.ForgetLastPose();
        model.Find(taught, &match);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        const bool found = model.Find(frame, &match);
        find_ms += elapsed_ms(start);
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        const bool foundEverywhere = model.FindEverywhere(frame, &everywhere);
        full_ms += elapsed_ms(start);
        same = same && found == foundEverywhere
            && (!found
                || (match.x == everywhere.x && match.y == everywhere.y && match.angle_deg == everywhere.angle_deg));
        state.ResumeTiming();
    }
    state.counters["full_ms"] = benchmark::Counter(full_ms, benchmark::Counter::kAvgIterations);
    state.counters["vs_full"] = full_ms > 0.0 ? find_ms / full_ms : 0.0;
    state.counters["accepted"] = accepted;
    state.counters["same"] = same;
    state.counters["levels"] = model.LevelCount();
}

void LastPoseArgs(benchmark::internal::Benchmark* b)
{
    for (int threads : {1, 2})
        for (int width : {1280, 1920})
            for (int angle : {0, 1, 10})
                for (int position : {0, 1})
                    for (int c : {kSame, kDrifted, kMovedFar, kTurned})
                        b->Args({width, angle, position, c, threads});
}
BENCHMARK(BM_LastPose)
    ->Apply(LastPoseArgs)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ArgNames({"w", "angle", "pos", "case", "threads"});

// Args: frame width, angle range, region (0 default area, 1 position).
void BM_Train(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Size size = frameSize(state);
    const Scene& s = sceneFor(size);
    const SystemParams p = params(static_cast<int>(state.range(1)), 100);
    const cv::Rect region = state.range(2) ? positionRegion(size) : cv::Rect();
    LocateModel model;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.TrainLocate(p, s.templ, region));
}
BENCHMARK(BM_Train)
    ->Args({1280, 0, 0})
    ->Args({1280, 0, 1})
    ->Args({1920, 0, 0})
    ->Args({1920, 180, 0})
    ->Args({1920, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ArgNames({"w", "angle", "pos"});

void BM_MatchTemplateBaseline(benchmark::State& state)
{
    cv::setNumThreads(static_cast<int>(state.range(3)));
    const cv::Size size = frameSize(state);
    const Scene& s = sceneFor(size);
    const bool position = state.range(1) != 0;
    const SystemParams p = params(0, static_cast<int>(state.range(2)));
    LocateModel model;
    model.TrainLocate(p, s.templ, position ? positionRegion(size) : cv::Rect());
    NccBaseline baseline(s.templ, taughtArea(size, position), model.LevelCount());
    const cv::Mat window = s.shifted(model.SearchWindow());
    cv::Point best;
    for (auto _ : state) {
        best = baseline.search(window);
        benchmark::DoNotOptimize(best);
    }
    state.counters["x"] = best.x;
    state.counters["y"] = best.y;
}
void BaselineArgs(benchmark::internal::Benchmark* b)
{
    for (int threads : {1, 2})
        for (int width : {1280, 1920}) {
            b->Args({width, 0, 8000, threads});
            b->Args({width, 1, 100, threads});
            b->Args({width, 1, 8000, threads});
        }
}
BENCHMARK(BM_MatchTemplateBaseline)
    ->Apply(BaselineArgs)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->ArgNames({"w", "pos", "offset", "threads"});

} // namespace
