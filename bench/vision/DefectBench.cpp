// "Defect" regions of 800 x 600 in a 1920 x 1080 frame: training from 1, 5 and 20
// templates and judging a frame, in band mode (amplify 0 and 2) and best-template
// mode (amplify 4). Each has a baseline beside it: the plain OpenCV calls that do
// the same arithmetic (the Baseline variants), so the ratio shows what the model's
// own loops cost or save. Judging runs on a clean shot and on an NG shot.
#include "bench/vision/RegionScene.h"
#include "vision/DefectModel.h"
#include "vision/RegionJudge.h"

#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <array>
#include <map>

using namespace regionscene;

namespace {

// Serves twice: it widens the band in training, and in best-template mode it is the grey
// difference a pixel must exceed to be marked.
constexpr int kSensitivity = 25;
constexpr int kFilterSize = 3;
constexpr int kAreaLimit = 100;

struct Data {
    cv::Mat mould;
    std::vector<cv::Mat> templates;
    cv::Mat clean;
    cv::Mat ng;
    cv::Mat fullMask;
};

// Fills the pictures on the first call and returns the same object afterwards; an empty mould
// means they are not built yet.
const Data& Scene()
{
    static Data data;
    if (data.mould.empty()) {
        data.mould = Mould();
        // Twenty matches the largest count in TrainArgs and JudgeArgs. Train and TrainBaseline
        // index this vector without a bounds check, so a larger count needs more templates here.
        data.templates = Templates(data.mould, 20);
        data.clean = Shot(data.mould, 7);
        data.ng = NgShot(data.mould, 8);
        data.fullMask = cv::Mat(kRegion.size(), CV_8UC1, cv::Scalar(255));
    }
    return data;
}

// Starts with Reset, so the timed loop can train the same model again and again without samples
// from the previous round counting.
void Train(DefectModel& model, int count, int amplify)
{
    const Data& d = Scene();
    model.Reset();
    model.Init(kRegion.width, kRegion.height, d.fullMask);
    for (int j = 0; j < count; ++j)
        model.AddSample(d.templates[static_cast<size_t>(j)](kRegion));
    model.Finish(kSensitivity, amplify);
}

void BM_DefectTrain(benchmark::State& state)
{
    // Builds the shared pictures before timing starts; otherwise the first iteration would pay for
    // them.
    Scene();
    DefectModel model;
    for (auto _ : state)
        Train(model, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

// The same learning as plain OpenCV calls on whole images.
struct BaselineBand {
    cv::Mat lower, upper;
    cv::Mat sum, mean, squares, difference, deviation;
    std::vector<cv::Mat> samples;
};

// With amplify 4 only the samples are kept, since judging compares against each one. Otherwise the
// band is the single sample plus and minus the sensitivity, the minimum and maximum of all samples
// widened by it, or the mean plus and minus the amplified deviation.
void TrainBaseline(BaselineBand& b, int count, int amplify)
{
    const Data& d = Scene();
    b.samples.resize(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j)
        d.templates[static_cast<size_t>(j)](kRegion).copyTo(b.samples[static_cast<size_t>(j)]);
    if (amplify == 4)
        return;
    if (count == 1) {
        cv::Mat edges;
        cv::Canny(b.samples[0], edges, 100, 150, 3);
        if (amplify > 1)
            cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(amplify, amplify)));
        // 8-bit arithmetic saturates: a pixel of 10 gets the lower limit 0 and one of 240 the
        // upper limit 255, with no wrap-around.
        cv::subtract(b.samples[0], cv::Scalar(kSensitivity), b.lower);
        cv::add(b.samples[0], cv::Scalar(kSensitivity), b.upper);
        // Pixels on edges get the full range 0 to 255, so no grey value there can fall outside the
        // band.
        b.lower.setTo(0, edges);
        b.upper.setTo(255, edges);
    } else if (amplify == 0) {
        b.samples[0].copyTo(b.lower);
        b.samples[0].copyTo(b.upper);
        for (int j = 1; j < count; ++j) {
            cv::min(b.lower, b.samples[static_cast<size_t>(j)], b.lower);
            cv::max(b.upper, b.samples[static_cast<size_t>(j)], b.upper);
        }
        // Samples of 90, 100 and 120 at one pixel give the band 65 to 145.
        cv::subtract(b.lower, cv::Scalar(kSensitivity), b.lower);
        cv::add(b.upper, cv::Scalar(kSensitivity), b.upper);
    } else {
        // Float, because twenty samples of 255 add up to 5100, far beyond 8 bits. The buffer
        // survives between calls and accumulate adds to it, so it must be zeroed each time.
        b.sum.create(kRegion.size(), CV_32FC1);
        b.sum.setTo(0);
        for (const cv::Mat& s : b.samples)
            cv::accumulate(s, b.sum);
        cv::multiply(b.sum, cv::Scalar(1.0 / count), b.mean);
        b.squares.create(kRegion.size(), CV_32FC1);
        b.squares.setTo(0);
        // A second pass, because the deviation needs the finished mean.
        for (const cv::Mat& s : b.samples) {
            s.convertTo(b.difference, CV_32F);
            cv::subtract(b.difference, b.mean, b.difference);
            cv::accumulateSquare(b.difference, b.squares);
        }
        cv::multiply(b.squares, cv::Scalar(1.0 / count), b.squares);
        cv::sqrt(b.squares, b.deviation);
        cv::multiply(b.deviation, cv::Scalar(amplify), b.deviation);
        // The sensitivity is the least half-width: with amplify 2, a deviation of 5 gives 10 and
        // is raised to 25, while a deviation of 20 gives 40 and stays.
        cv::max(b.deviation, kSensitivity, b.deviation);
        cv::add(b.mean, b.deviation, b.difference);
        b.difference.convertTo(b.upper, CV_8U); // converting saturates at 0 and 255
        cv::subtract(b.mean, b.deviation, b.difference);
        b.difference.convertTo(b.lower, CV_8U);
    }
}

void BM_DefectTrainBaseline(benchmark::State& state)
{
    Scene();
    BaselineBand b;
    for (auto _ : state)
        TrainBaseline(b, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

// Reads the third argument, so only benchmarks registered with JudgeArgs may call it.
const cv::Mat& Frame(const benchmark::State& state)
{
    return state.range(2) ? Scene().ng : Scene().clean;
}

void BM_DefectJudge(benchmark::State& state)
{
    DefectModel model;
    Train(model, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const cv::Mat region = Frame(state)(kRegion);
    cv::Mat overlay(kFrame, CV_8UC1, cv::Scalar(0));
    RegionJudge judge;
    RegionResult result;
    for (auto _ : state)
        judge.JudgeDefect(
            model, region, {kFilterSize, kAreaLimit, false}, kRegion.tl(), overlay(kRegion), result);
    state.counters["area"] = result.value;
    state.counters["blobs"] = result.alarmCount;
}

// Band mode takes its limits from the trained model, so both benchmarks judge against the same
// band; best-template mode uses the samples TrainBaseline copied.
void BM_DefectJudgeBaseline(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int amplify = static_cast<int>(state.range(1));
    DefectModel model;
    Train(model, count, amplify);
    BaselineBand b;
    TrainBaseline(b, count, amplify);
    const cv::Mat region = Frame(state)(kRegion);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(kFilterSize, kFilterSize));
    cv::Mat overlay(kFrame, CV_8UC1, cv::Scalar(0));
    cv::Mat inside, marked, opened, difference;
    std::vector<std::vector<cv::Point>> contours;
    int area = 0;
    for (auto _ : state) {
        if (amplify == 4) {
            // Negative means no template compared yet, so the first is always taken. On a tie the
            // earlier template stays.
            int fewest = -1;
            for (const cv::Mat& s : b.samples) {
                cv::absdiff(region, s, difference);
                // The comparison is strict: a difference of 25 stays unmarked, 26 is marked.
                cv::threshold(difference, difference, kSensitivity, 255, cv::THRESH_BINARY);
                const int n = cv::countNonZero(difference);
                if (fewest < 0 || n < fewest) {
                    fewest = n;
                    difference.copyTo(marked);
                }
            }
        } else {
            // Both limits count as inside; inverting leaves 255 on the pixels outside the band.
            cv::inRange(region, model.Lower(), model.Upper(), inside);
            cv::bitwise_not(inside, marked);
        }
        cv::morphologyEx(marked, opened, cv::MORPH_OPEN, kernel);
        opened.copyTo(overlay(kRegion));
        // The offset moves the contour points from region to frame coordinates.
        cv::findContours(opened, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, kRegion.tl());
        // Restarted each iteration, so the counter reports one judging and not the sum of all.
        area = 0;
        std::array<cv::Rect, RegionResult::kMaxAlarms> alarms;
        for (size_t i = 0; i < contours.size(); ++i) {
            // The outline runs through pixel centres, so a filled 10 x 10 block counts 81, not
            // 100. Fractions are dropped after each addition.
            area = static_cast<int>(area + cv::contourArea(contours[i]));
            // Boxes stop at kMaxAlarms, while the area and the blob count still cover every
            // contour.
            if (i < alarms.size())
                alarms[i] = cv::boundingRect(contours[i]);
        }
        // Keeps the compiler from dropping the boxes, which nothing else reads.
        benchmark::DoNotOptimize(alarms);
    }
    state.counters["area"] = area;
    state.counters["blobs"] = static_cast<double>(contours.size());
}

void TrainArgs(benchmark::internal::Benchmark* b)
{
    for (int amplify : {0, 2, 4})
        for (int count : {1, 5, 20})
            b->Args({count, amplify});
}

// Eighteen runs. The order of the arguments must match the range indices read in the benchmarks
// and the names given at registration.
void JudgeArgs(benchmark::internal::Benchmark* b)
{
    for (int ng : {0, 1})
        for (int amplify : {0, 2, 4})
            for (int count : {1, 5, 20})
                b->Args({count, amplify, ng});
}

} // namespace

BENCHMARK(BM_DefectTrain)
    ->Apply(TrainArgs)
    ->ArgNames({"templates", "amplify"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefectTrainBaseline)
    ->Apply(TrainArgs)
    ->ArgNames({"templates", "amplify"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefectJudge)
    ->Apply(JudgeArgs)
    ->ArgNames({"templates", "amplify", "ng"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DefectJudgeBaseline)
    ->Apply(JudgeArgs)
    ->ArgNames({"templates", "amplify", "ng"})
    ->Unit(benchmark::kMicrosecond);
