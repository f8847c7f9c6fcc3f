// Grey-band regions: the band test over a whole 1920 x 1080 frame against one
// cv::inRange pass (with and without a judged-area mask), and judging an 800 x 600
// region of each band function ("Spot Det" 1, "black area" 4, "white area" 5,
// "white num" 7) on a clean and an NG shot, each beside its baseline of plain
// OpenCV calls (inRange, mask, morphologyEx, findContours).
#include "bench/vision/RegionScene.h"
#include "vision/BandModel.h"
#include "vision/PixelOps.h"
#include "vision/RegionJudge.h"
#include "vision/RegionParamSet.h"

#include <benchmark/benchmark.h>

#include <array>

using namespace regionscene;

namespace {

// Times the band test and the band judgement, each against the same work done with plain OpenCV
// calls. Scene() builds the pictures and masks on its first call, and all four benchmarks read
// them from there. The judging pair shares SettingOf, Frame and JudgeArgs, and the baseline takes
// its limits and kernel size from a BandModel prepared the same way, so a pair differs in the
// implementation and not in the input.
constexpr int kMinSpot = 3;

struct Data {
    cv::Mat mould;
    cv::Mat clean;
    cv::Mat ng;
    cv::Mat frameMask; // whole frame, a few ignored spots
    cv::Mat regionMasks[2]; // all judged / an ignored corner and ignore points
};

const Data& Scene()
{
    static Data data;
    if (data.mould.empty()) {
        data.mould = Mould();
        data.clean = Shot(data.mould, 21);
        data.ng = NgShot(data.mould, 22);
        data.frameMask = cv::Mat(kFrame, CV_8UC1, cv::Scalar(255));
        for (int i = 0; i < 50; ++i)
            data.frameMask.at<uchar>(37 * i + 5, 31 * i + 9) = 0;
        data.regionMasks[0] = cv::Mat(kRegion.size(), CV_8UC1, cv::Scalar(255));
        // Cloned, because a plain sub-matrix shares its pixels and clearing the corner would also
        // change frameMask.
        data.regionMasks[1] = data.frameMask(kRegion).clone();
        data.regionMasks[1](cv::Rect(0, 0, 200, 150)).setTo(0);
    }
    return data;
}

void BM_BandTestFrame(benchmark::State& state)
{
    const Data& d = Scene();
    // An empty matrix stands for no mask.
    const cv::Mat mask = state.range(0) ? d.frameMask : cv::Mat();
    cv::Mat out;
    for (auto _ : state)
        benchmark::DoNotOptimize(pixelops::MarkInsideBand(d.ng, 0, 50, mask, out));
    // One byte per pixel, 2,073,600 a frame, so the byte rate is also the pixel rate.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.ng.total()));
}

void BM_BandTestFrameBaseline(benchmark::State& state)
{
    const Data& d = Scene();
    cv::Mat out;
    for (auto _ : state) {
        cv::inRange(d.ng, 0, 50, out);
        // Marks and mask are both 0 or 255, so the bitwise AND keeps a mark or clears it whole.
        if (state.range(0))
            cv::bitwise_and(out, d.frameMask, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.ng.total()));
}

struct Setting {
    int function, p1, p2, p3;
};

// The meaning of p1 to p3 depends on the function, so a row is valid for its own function alone. A
// number without a case gets the white number row, function included.
Setting SettingOf(int function)
{
    switch (function) {
    case kFunctionSpot:
        return {function, 50 << 8, 80, 5000};
    case kFunctionBlackArea:
        return {function, 0, 50, 100};
    case kFunctionWhiteArea:
        return {function, 0, 200, 100};
    default:
        return {kFunctionWhiteNumber, 3, 200, 5};
    }
}

const cv::Mat& Frame(const benchmark::State& state)
{
    return state.range(1) ? Scene().ng : Scene().clean;
}

void BM_BandJudge(benchmark::State& state)
{
    const Setting s = SettingOf(static_cast<int>(state.range(0)));
    BandModel model;
    model.Prepare(s.function, s.p1, s.p2, s.p3, kMinSpot, Scene().regionMasks[state.range(2)]);
    // A view into the frame, not a copy: rows keep the frame's stride, as they would in a full
    // picture.
    const cv::Mat region = Frame(state)(kRegion);
    cv::Mat overlay(kFrame, CV_8UC1, cv::Scalar(0));
    RegionJudge judge;
    RegionResult result;
    for (auto _ : state)
        judge.JudgeBand(model, region, kRegion.tl(), overlay(kRegion), result);
    state.counters["value"] = result.value;
}

void BM_BandJudgeBaseline(benchmark::State& state)
{
    const Setting s = SettingOf(static_cast<int>(state.range(0)));
    BandModel model;
    model.Prepare(s.function, s.p1, s.p2, s.p3, kMinSpot, Scene().regionMasks[state.range(2)]);
    const cv::Mat& mask = Scene().regionMasks[state.range(2)];
    const cv::Mat region = Frame(state)(kRegion);
    const int size = model.KernelSize();
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size));
    cv::Mat overlay(kFrame, CV_8UC1, cv::Scalar(0));
    cv::Mat marked, opened;
    std::vector<std::vector<cv::Point>> contours;
    int value = 0;
    for (auto _ : state) {
        cv::inRange(region, model.Low(), model.High(), marked);
        // Without an ignored area the mask is 255 throughout and the AND would change nothing.
        if (state.range(2))
            cv::bitwise_and(marked, mask, marked);
        if (model.ClosesFirst())
            cv::morphologyEx(marked, marked, cv::MORPH_CLOSE, kernel);
        cv::morphologyEx(marked, opened, cv::MORPH_OPEN, kernel);
        // The overlay view already has the right size and type, so copyTo writes into the frame's
        // overlay instead of allocating a new matrix.
        opened.copyTo(overlay(kRegion));
        cv::findContours(opened, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, kRegion.tl());
        int area = 0;
        std::array<cv::Rect, RegionResult::kMaxAlarms> alarms;
        for (size_t i = 0; i < contours.size(); ++i) {
            // The sum is cut to an integer after every contour: two areas of 3.5 give 3, then 6,
            // not 7. Contours beyond the alarm array still count here.
            area = static_cast<int>(area + cv::contourArea(contours[i]));
            if (i < alarms.size())
                alarms[i] = cv::boundingRect(contours[i]);
        }
        benchmark::DoNotOptimize(alarms);
        // Functions that close first report a count capped at 99, so 120 contours give 99; the
        // others report the area.
        value = model.ClosesFirst() ? std::min<int>(static_cast<int>(contours.size()), 99) : area;
    }
    state.counters["value"] = value;
}

// Makes 2 x 2 x 4 = 16 runs. The order function, ng, masked has to match range(0), range(1) and
// range(2) and the ArgNames below.
void JudgeArgs(benchmark::internal::Benchmark* b)
{
    for (int masked : {0, 1})
        for (int ng : {0, 1})
            for (int function : {kFunctionSpot, kFunctionBlackArea, kFunctionWhiteArea, kFunctionWhiteNumber})
                b->Args({function, ng, masked});
}

} // namespace

BENCHMARK(BM_BandTestFrame)->Arg(0)->Arg(1)->ArgNames({"masked"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BandTestFrameBaseline)->Arg(0)->Arg(1)->ArgNames({"masked"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BandJudge)
    ->Apply(JudgeArgs)
    ->ArgNames({"function", "ng", "masked"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BandJudgeBaseline)
    ->Apply(JudgeArgs)
    ->ArgNames({"function", "ng", "masked"})
    ->Unit(benchmark::kMicrosecond);
