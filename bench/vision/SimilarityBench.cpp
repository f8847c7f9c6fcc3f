// "Similarity" regions of 800 x 600 in a 1920 x 1080 frame, full and with a round
// mask: training from 1, 5 and 20 templates and scoring a frame, each beside its
// baseline of plain OpenCV calls (masked sums and Mat::dot per template).
#include "bench/vision/RegionScene.h"
#include "vision/RegionJudge.h"
#include "vision/SimilarityModel.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>

using namespace regionscene;

namespace {

struct Data {
    cv::Mat mould;
    std::vector<cv::Mat> templates;
    cv::Mat frame;
    cv::Mat masks[2];
};

// Built on the first call and then shared; each benchmark calls it before its timing loop, so
// making the pictures is not timed.
const Data& Scene()
{
    static Data data;
    if (data.mould.empty()) {
        data.mould = Mould();
        // Twenty is the largest count Args asks for; Train and TrainBaseline index this list
        // unchecked, so a larger count needs more templates here.
        data.templates = Templates(data.mould, 20);
        data.frame = NgShot(data.mould, 3);
        data.masks[0] = cv::Mat(kRegion.size(), CV_8UC1, cv::Scalar(255));
        data.masks[1] = cv::Mat(kRegion.size(), CV_8UC1, cv::Scalar(0));
        // Half axes 390 and 290 about (400, 300) span x 10 to 790 and y 10 to 590, inside the 800
        // x 600 region.
        cv::ellipse(
            data.masks[1], cv::Point(400, 300), cv::Size(390, 290), 0, 0, 360, cv::Scalar(255), cv::FILLED);
    }
    return data;
}

void Train(SimilarityModel& model, int count, const cv::Mat& mask)
{
    model.Reset();
    model.Init(kRegion.width, kRegion.height, mask);
    for (int j = 0; j < count; ++j)
        model.AddSample(Scene().templates[static_cast<size_t>(j)](kRegion));
    model.Finish();
}

void BM_SimilarityTrain(benchmark::State& state)
{
    const cv::Mat& mask = Scene().masks[state.range(1)];
    SimilarityModel model;
    for (auto _ : state)
        Train(model, static_cast<int>(state.range(0)), mask);
}

// What correlation needs per template: the region with pixels outside the mask zeroed, its sum and
// its sum of squares; n is the pixel count inside the mask.
struct Baseline {
    std::vector<cv::Mat> vectors;
    std::vector<double> sums, squares;
    double n = 0;
};

void TrainBaseline(Baseline& b, int count, const cv::Mat& mask)
{
    b.vectors.resize(static_cast<size_t>(count));
    b.sums.resize(static_cast<size_t>(count));
    b.squares.resize(static_cast<size_t>(count));
    b.n = cv::countNonZero(mask);
    for (int j = 0; j < count; ++j) {
        cv::Mat& y = b.vectors[static_cast<size_t>(j)];
        // The masked copy writes only inside the mask, so the rest must already be zero for sum
        // and dot to count masked pixels alone. On the first pass y is empty and copyTo allocates
        // it zeroed.
        y.setTo(0);
        Scene().templates[static_cast<size_t>(j)](kRegion).copyTo(y, mask);
        b.sums[static_cast<size_t>(j)] = cv::sum(y)[0];
        b.squares[static_cast<size_t>(j)] = y.dot(y);
    }
}

void BM_SimilarityTrainBaseline(benchmark::State& state)
{
    const cv::Mat& mask = Scene().masks[state.range(1)];
    Baseline b;
    for (auto _ : state)
        TrainBaseline(b, static_cast<int>(state.range(0)), mask);
}

void BM_SimilarityScore(benchmark::State& state)
{
    SimilarityModel model;
    Train(model, static_cast<int>(state.range(0)), Scene().masks[state.range(1)]);
    const cv::Mat region = Scene().frame(kRegion);
    cv::Mat overlay(kFrame, CV_8UC1, cv::Scalar(0));
    RegionJudge judge;
    RegionResult result;
    for (auto _ : state)
        judge.JudgeSimilarity(model, region, 80, overlay(kRegion), result);
    state.counters["score"] = result.value;
}

void BM_SimilarityScoreBaseline(benchmark::State& state)
{
    const cv::Mat& mask = Scene().masks[state.range(1)];
    const bool full = state.range(1) == 0;
    Baseline b;
    TrainBaseline(b, static_cast<int>(state.range(0)), mask);
    const cv::Mat region = Scene().frame(kRegion);
    cv::Mat overlay(kFrame, CV_8UC1, cv::Scalar(0));
    cv::Mat x;
    double best = 0;
    for (auto _ : state) {
        if (full) {
            x = region;
        } else {
            x.create(kRegion.size(), CV_8UC1);
            x.setTo(0);
            region.copyTo(x, mask);
        }
        const double sx = cv::sum(x)[0];
        // This is n times the variance: pixels 10, 20, 30 have sum 60 and squares 1400, giving
        // 1400 - 3600 / 3 = 200.
        const double vx = x.dot(x) - sx * sx / b.n;
        best = 0;
        for (size_t j = 0; j < b.vectors.size(); ++j) {
            const double vy = b.squares[j] - b.sums[j] * b.sums[j] / b.n;
            const double product = vx * vy;
            double r;
            // A flat picture makes the product zero, which must not reach the division: two flat
            // ones score 1, a flat one against a textured one 0. Otherwise r is the correlation:
            // 10, 20, 30 against 20, 40, 60 gives (2800 - 60 * 120 / 3) / sqrt(200 * 800) = 1.
            if (std::fabs(product) <= DBL_EPSILON)
                r = (vx < DBL_EPSILON && vy < DBL_EPSILON) ? 1 : 0;
            else
                r = (x.dot(b.vectors[j]) - sx * b.sums[j] / b.n) / std::sqrt(product);
            best = std::max(best, r);
        }
        overlay(kRegion).setTo(0);
    }
    // The cast truncates, so 0.876 gives 87; best starts at 0, so a negative correlation counts as
    // 0.
    state.counters["score"] = static_cast<int>(100 * best);
}

// The first argument is the template count, the second the index into Data::masks: 0 full, 1
// elliptical.
void Args(benchmark::internal::Benchmark* b)
{
    for (int masked : {0, 1})
        for (int count : {1, 5, 20})
            b->Args({count, masked});
}

} // namespace

BENCHMARK(BM_SimilarityTrain)->Apply(Args)->ArgNames({"templates", "masked"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimilarityTrainBaseline)
    ->Apply(Args)
    ->ArgNames({"templates", "masked"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimilarityScore)->Apply(Args)->ArgNames({"templates", "masked"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimilarityScoreBaseline)
    ->Apply(Args)
    ->ArgNames({"templates", "masked"})
    ->Unit(benchmark::kMicrosecond);
