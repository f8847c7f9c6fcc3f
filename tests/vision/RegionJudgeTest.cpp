/*
 * Checks RegionJudge against values known beforehand from painted blobs, and against Measure and
 * ReferenceScore, which work out the same results with plain OpenCV calls or plain sums. A band or
 * defect test paints into a frame, builds a model for the region and hands the judge the region's
 * view of the frame together with the region's top left corner. Blobs are painted and alarms
 * expected in frame coordinates, while masks and overlay views count from that corner. One judge
 * serves several frames in a row, so what it keeps between calls must not change a later result.
 */
#include "vision/RegionJudge.h"
#include "vision/RegionParamSet.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

const cv::Size kFrame(80, 60);
// Covers x 10 to 69 and y 5 to 52, which leaves a margin on all sides, so frame pixel (0, 0) lies
// outside.
const cv::Rect kRegion(10, 5, 60, 48);

cv::Mat Full(cv::Size size)
{
    return cv::Mat(size, CV_8UC1, cv::Scalar(255));
}

// The rectangles stop at 99 as the judge's alarms do, while area and count take in every contour.
struct Reference {
    int area = 0;
    int count = 0;
    std::vector<cv::Rect> rects;
    cv::Mat opened;
};

// The region verdict's arithmetic in plain OpenCV calls on the whole region.
Reference Measure(const cv::Mat& marked, int kernelSize, bool closeFirst, cv::Point origin)
{
    Reference r;
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(kernelSize, kernelSize));
    cv::Mat work = marked.clone();
    if (closeFirst)
        cv::morphologyEx(work, work, cv::MORPH_CLOSE, kernel);
    // A blob the kernel does not fit into vanishes here. The opening must follow the closing, or
    // fragments that the closing would join could already be gone.
    cv::morphologyEx(work, r.opened, cv::MORPH_OPEN, kernel);
    std::vector<std::vector<cv::Point>> contours;
    // Only outer outlines are taken, so a hole neither lowers the area nor adds to the count. The
    // origin moves points into frame coordinates: (10, 5) in kRegion becomes (20, 10).
    cv::findContours(r.opened, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, origin);
    r.count = static_cast<int>(contours.size());
    for (const auto& c : contours) {
        // The sum is cut to a whole number after each contour, not once at the end: two contours
        // of 10.5 give 10 and then 20, not 21. The judge is compared for equality, so its rounding
        // has to agree with this.
        r.area = static_cast<int>(r.area + cv::contourArea(c));
        if (r.rects.size() < 99)
            r.rects.push_back(cv::boundingRect(c));
    }
    return r;
}

// Compares rectangles by index, so the judge has to report blobs in the order findContours gives
// them. The infinity norm is the largest single pixel difference, so 0 means identical masks. A
// wrong alarm count ends only this helper; the calling test goes on.
void ExpectSame(
    const Reference& expected, const RegionResult& result, const cv::Mat& overlay, const std::string& what)
{
    ASSERT_EQ(static_cast<int>(expected.rects.size()), result.alarmCount) << what;
    for (int i = 0; i < result.alarmCount; ++i)
        EXPECT_EQ(expected.rects[static_cast<size_t>(i)], result.alarms[static_cast<size_t>(i)])
            << what << " #" << i;
    EXPECT_EQ(0, cv::norm(expected.opened, overlay, cv::NORM_INF)) << what;
}

cv::Mat Background(int grey)
{
    return cv::Mat(kFrame, CV_8UC1, cv::Scalar(grey));
}

// The meaning of p1 to p3 depends on the function; minSpot is the size of the opening kernel.
// EXPECT is used because the ASSERT macros need a function returning void, so a refused model is
// still returned.
BandModel Band(int function, int p1, int p2, int p3, int minSpot = 3, const cv::Mat& validArea = cv::Mat())
{
    BandModel model;
    cv::Mat mask;
    BandModel::CombineMasks(Full(kRegion.size()), validArea, mask);
    EXPECT_TRUE(model.Prepare(function, p1, p2, p3, minSpot, mask));
    return model;
}

// A 10 x 10 blob opened by the 3 x 3 ellipse (a cross) loses its four corner pixels;
// its outline through the pixel centres then encloses 9 x 9 - 4 x 0.5.
constexpr int kBlobArea = 79;

} // namespace

// For spots p1 packs the grey band, p2 is the least area and p3 the greatest. For black and white
// areas p2 is the grey limit, itself included, and p3 the greatest area allowed. (60 << 8) | 30
// gives the band 30 to 60, so the blobs of grey 30 and 60 count and 61 does not: 2 x 79 = 158,
// which lies within 70 to 500.
TEST(RegionJudge, GreyBandFunctions)
{
    cv::Mat ignoreBlob = Full(kRegion.size());
    // These are region coordinates: frame x 10 to 39 is ignored. The blob at frame x 20 falls into
    // that half, the one at frame x 50 does not.
    ignoreBlob(cv::Rect(0, 0, 30, 48)).setTo(0);
    const struct {
        const char* name;
        int function, p1, p2, p3, minSpot;
        std::vector<std::pair<cv::Rect, int>> blobs; // frame rectangles and their grey
        cv::Mat validArea;
        int value;
        bool ok;
    } cases[] = {
        {"spot band from bits 0-7 = 50, 8-15 = 0", kFunctionSpot, 50, 70, 500, 3, {{{20, 10, 10, 10}, 50}},
            {}, kBlobArea, true},
        {"spot band ends included", kFunctionSpot, (60 << 8) | 30, 70, 500, 3,
            {{{20, 10, 10, 10}, 30}, {{40, 10, 10, 10}, 60}, {{20, 30, 10, 10}, 61}}, {}, 2 * kBlobArea,
            true},
        {"spot area above the maximum", kFunctionSpot, 50, 80, 100, 3,
            {{{20, 10, 10, 10}, 0}, {{40, 10, 10, 10}, 0}}, {}, 2 * kBlobArea, false},
        {"spot outside the valid area: area 0 below the minimum", kFunctionSpot, 50, 80, 500, 3,
            {{{20, 10, 10, 10}, 10}}, ignoreBlob, 0, false},
        {"black area counts grey 50, not 51", kFunctionBlackArea, 0, 50, kBlobArea - 1, 3,
            {{{20, 10, 10, 10}, 50}, {{40, 10, 10, 10}, 51}}, {}, kBlobArea, false},
        {"black area at its limit", kFunctionBlackArea, 0, 50, kBlobArea, 3, {{{20, 10, 10, 10}, 0}}, {},
            kBlobArea, true},
        {"blob smaller than the opening does not count", kFunctionBlackArea, 0, 50, 0, 5,
            {{{20, 10, 3, 3}, 0}}, {}, 0, true},
        {"white area", kFunctionWhiteArea, 0, 200, 100, 3,
            {{{20, 10, 10, 10}, 200}, {{40, 10, 10, 10}, 199}, {{20, 30, 10, 10}, 255}}, {}, 2 * kBlobArea,
            false},
        {"ignored pixels never count", kFunctionWhiteArea, 0, 200, 100, 3,
            {{{15, 10, 10, 10}, 255}, {{50, 10, 10, 10}, 255}}, ignoreBlob, kBlobArea, true},
    };
    RegionJudge judge;
    for (const auto& c : cases) {
        // Grey 128 falls in none of the bands tested, so only the painted blobs can add to the
        // area.
        cv::Mat frame = Background(128);
        for (const auto& [rect, grey] : c.blobs)
            frame(rect).setTo(grey);
        const BandModel model = Band(c.function, c.p1, c.p2, c.p3, c.minSpot, c.validArea);
        RegionResult result;
        cv::Mat overlay = Background(7);
        ASSERT_TRUE(judge.JudgeBand(model, frame(kRegion), kRegion.tl(), overlay(kRegion), result)) << c.name;
        EXPECT_EQ(c.value, result.value) << c.name;
        EXPECT_EQ(c.ok, result.ok) << c.name;
        EXPECT_EQ(7, overlay.at<uchar>(0, 0)) << c.name; // only the region's part is written
    }
}

// The value is the number of blobs and p3 the most allowed, so eight blobs fail a limit of 7 and
// pass a limit of 8.
TEST(RegionJudge, WhiteNumberCountsBlobs)
{
    cv::Mat frame = Background(20);
    for (int i = 0; i < 8; ++i)
        frame(cv::Rect(12 + 7 * i, 10, 5, 5)).setTo(200);
    const struct {
        int number;
        bool ok;
    } cases[] = {{7, false}, {8, true}};
    RegionJudge judge;
    for (const auto& c : cases) {
        RegionResult result;
        ASSERT_TRUE(judge.JudgeBand(
            Band(kFunctionWhiteNumber, 0, 128, c.number), frame(kRegion), kRegion.tl(), cv::Mat(), result));
        EXPECT_EQ(8, result.value);
        EXPECT_EQ(c.ok, result.ok) << c.number;
        ASSERT_EQ(8, result.alarmCount);
    }
    // Closing first joins blobs one pixel apart into one.
    cv::Mat joined = Background(20);
    joined(cv::Rect(20, 10, 5, 5)).setTo(200);
    joined(cv::Rect(26, 10, 5, 5)).setTo(200);
    RegionResult result;
    // For this function p1 is the size of the closing kernel. Only column 25 separates the two
    // blobs and a kernel of 3 bridges it; the cases above pass 0 and keep their blobs apart.
    ASSERT_TRUE(judge.JudgeBand(
        Band(kFunctionWhiteNumber, 3, 128, 8), joined(kRegion), kRegion.tl(), cv::Mat(), result));
    EXPECT_EQ(1, result.value);
}

TEST(RegionJudge, AlarmRectanglesAreInFrameCoordinatesAndCappedAt99)
{
    cv::Mat frame(cv::Size(400, 300), CV_8UC1, cv::Scalar(0));
    for (int i = 0; i < 120; ++i)
        frame(cv::Rect(10 + (i % 12) * 30, 10 + (i / 12) * 28, 4, 4)).setTo(255);
    const cv::Rect region(5, 5, 390, 290);
    BandModel model;
    ASSERT_TRUE(model.Prepare(kFunctionWhiteNumber, 1, 128, 100, 3, Full(region.size())));
    RegionJudge judge;
    RegionResult result;
    // The 120 blobs stand in 12 columns and 10 rows. Alarms and value both stop at 99, which is
    // within the limit of 100, so the verdict is ok.
    ASSERT_TRUE(judge.JudgeBand(model, frame(region), region.tl(), cv::Mat(), result));
    EXPECT_EQ(99, result.alarmCount);
    EXPECT_EQ(99, result.value);
    EXPECT_TRUE(result.ok);
    for (int i = 0; i < result.alarmCount; ++i) {
        const cv::Rect& r = result.alarms[static_cast<size_t>(i)];
        // The opening takes the corner pixels of a 4 x 4 blob but leaves pixels on all four sides,
        // so the bounding box keeps its size. The next check reads the corner from the unopened
        // frame, where it is still 255.
        EXPECT_EQ(cv::Size(4, 4), r.size());
        EXPECT_EQ(255, frame.at<uchar>(r.y, r.x)) << i;
    }
    // The tuning preview counts every blob.
    EXPECT_EQ(120, judge.PreviewBand(model, frame(region), cv::Mat()));
}

// A region normally passes while its defect area is at most the limit. With ngImage set the
// verdict turns round: an area of 79 passes a limit of 50 and fails one of 100. The case of area
// equal to limit is covered only without ngImage.
TEST(RegionJudge, DefectVerdict)
{
    cv::Mat templ = Background(100);
    DefectModel model;
    model.Reset();
    ASSERT_TRUE(model.Init(kRegion.width, kRegion.height, Full(kRegion.size())));
    ASSERT_TRUE(model.AddSample(templ(kRegion)));
    model.Finish(25, 0);

    cv::Mat frame = templ.clone();
    frame(cv::Rect(30, 20, 10, 10)).setTo(200);
    frame.at<uchar>(40, 50) = 0; // a speck the opening removes
    const struct {
        int limit;
        bool ngImage;
        bool ok;
    } cases[]
        = {{kBlobArea - 1, false, false}, {kBlobArea, false, true}, {100, true, false}, {50, true, true}};
    RegionJudge judge;
    for (const auto& c : cases) {
        RegionResult result;
        ASSERT_TRUE(judge.JudgeDefect(
            model, frame(kRegion), {3, c.limit, c.ngImage}, kRegion.tl(), cv::Mat(), result));
        EXPECT_EQ(kBlobArea, result.value);
        EXPECT_EQ(c.ok, result.ok) << c.limit << " " << c.ngImage;
        ASSERT_EQ(1, result.alarmCount);
        EXPECT_EQ(cv::Rect(30, 20, 10, 10), result.alarms[0]);
    }

    DefectModel untrained;
    RegionResult result;
    ASSERT_TRUE(
        judge.JudgeDefect(untrained, frame(kRegion), {3, 100, false}, kRegion.tl(), cv::Mat(), result));
    EXPECT_EQ(0, result.value);
    EXPECT_TRUE(result.ok);

    // A frame that does not fit the model is NG, not a crash.
    cv::Mat overlay = Background(9);
    // The result still holds the pass from the untrained model, so this also shows that a refused
    // call overwrites the old verdict and clears the overlay from 9 to 0.
    EXPECT_FALSE(judge.JudgeDefect(model, frame(cv::Rect(0, 0, 10, 10)), {3, 100, false}, {0, 0},
        overlay(cv::Rect(0, 0, 10, 10)), result));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(0, overlay.at<uchar>(0, 0));
}

// Judging a run of frames with one judge gives what the plain OpenCV calls give on
// each frame alone, whatever the earlier frames left in the judge's buffers.
TEST(RegionJudge, SequencesMatchPlainOpenCv)
{
    cv::RNG rng(77);
    std::vector<cv::Mat> frames;
    cv::Mat noisy(kFrame, CV_8UC1);
    rng.fill(noisy, cv::RNG::UNIFORM, 0, 256);
    frames.push_back(noisy);
    cv::Mat bottom = Background(0);
    bottom(cv::Rect(30, 45, 9, 7)).setTo(255);
    frames.push_back(bottom);
    // Two blobs touch the first and the last row of the region, with a single pixel alone between
    // them.
    cv::Mat both = Background(0);
    both(cv::Rect(12, 5, 6, 6)).setTo(255);
    both(cv::Rect(60, 48, 8, 5)).setTo(255);
    both(cv::Rect(40, 25, 1, 1)).setTo(255);
    frames.push_back(both);
    frames.push_back(Background(0));
    cv::Mat stripes = Background(0);
    for (int y = 6; y < 50; y += 9)
        stripes.row(y).setTo(255);
    frames.push_back(stripes);
    // The busy first frame returns after sparse and empty ones, so leftovers of either kind would
    // show.
    frames.push_back(noisy);

    cv::Mat mask = Full(kRegion.size());
    cv::circle(mask, cv::Point(20, 20), 8, cv::Scalar(0), cv::FILLED);
    for (int kernel : {1, 2, 3, 5, 8}) {
        for (bool close : {false, true}) {
            BandModel model;
            // Only the number function closes before it opens. Both kernels get the same size
            // because Measure uses one kernel for both steps.
            ASSERT_TRUE(model.Prepare(
                close ? kFunctionWhiteNumber : kFunctionWhiteArea, kernel, 128, 100, kernel, mask));
            RegionJudge judge;
            for (size_t f = 0; f < frames.size(); ++f) {
                const cv::Mat region = frames[f](kRegion);
                cv::Mat marked;
                cv::inRange(region, 128, 255, marked);
                marked &= mask;
                const Reference expected = Measure(marked, kernel, close, kRegion.tl());
                RegionResult result;
                // A mask holds only 0 and 255, so a pixel left at 33 was never written.
                cv::Mat overlay(kFrame, CV_8UC1, cv::Scalar(33));
                ASSERT_TRUE(judge.JudgeBand(model, region, kRegion.tl(), overlay(kRegion), result));
                const std::string what = "kernel " + std::to_string(kernel) + (close ? " closing" : "")
                    + " frame " + std::to_string(f);
                EXPECT_EQ(close ? std::min(expected.count, 99) : expected.area, result.value) << what;
                ExpectSame(expected, result, overlay(kRegion), what);
            }
        }
    }

    // The same for defect regions.
    DefectModel defects;
    ASSERT_TRUE(defects.Init(kRegion.width, kRegion.height, mask));
    ASSERT_TRUE(defects.AddSample(Background(0)(kRegion)));
    defects.Finish(100, 0);
    for (int kernel : {1, 3, 4, 7}) {
        RegionJudge judge;
        for (size_t f = 0; f < frames.size(); ++f) {
            cv::Mat inside;
            // A defect lies outside the limits, so this mask is inverted below. The region mask
            // went into Init and is not applied again: the expected result rests on the limits
            // alone.
            cv::inRange(frames[f](kRegion), defects.Lower(), defects.Upper(), inside);
            const Reference expected = Measure(~inside, kernel, false, kRegion.tl());
            RegionResult result;
            cv::Mat overlay(kRegion.size(), CV_8UC1, cv::Scalar(33));
            ASSERT_TRUE(judge.JudgeDefect(
                defects, frames[f](kRegion), {kernel, 100, false}, kRegion.tl(), overlay, result));
            const std::string what
                = "defect kernel " + std::to_string(kernel) + " frame " + std::to_string(f);
            EXPECT_EQ(expected.area, result.value) << what;
            ExpectSame(expected, result, overlay, what);
        }
    }
}

namespace {

// The correlation score as documented, on plain float vectors of the masked pixels.
double ReferenceScore(const cv::Mat& image, const std::vector<cv::Mat>& templates, const cv::Mat& mask)
{
    // Collects the masked pixels row by row, so index i stands for the same pixel in the image and
    // in each template.
    auto vectorOf = [&](const cv::Mat& m) {
        std::vector<float> v;
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x)
                if (mask.at<uchar>(y, x))
                    v.push_back(m.at<uchar>(y, x));
        return v;
    };
    const std::vector<float> x = vectorOf(image);
    const double n = static_cast<double>(x.size());
    // Starting at 0 turns negative correlations, and an empty template list, into a score of 0.
    double best = 0;
    for (const auto& t : templates) {
        const std::vector<float> y = vectorOf(t);
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (size_t i = 0; i < x.size(); ++i) {
            sx += x[i];
            sy += y[i];
            sxx += double(x[i]) * x[i];
            syy += double(y[i]) * y[i];
            sxy += double(x[i]) * y[i];
        }
        // Sums of squared deviations from the mean. Pixels 1, 2, 3 against 2, 4, 6 give vx = 14 -
        // 36 / 3 = 2 and vy = 56 - 144 / 3 = 8; the numerator is 28 - 72 / 3 = 4, so r = 4 /
        // sqrt(16) = 1.
        const double vx = sxx - sx * sx / n, vy = syy - sy * sy / n;
        double r;
        // Without variation the quotient has no meaning. Two flat areas count as equal whatever
        // their greys, and a flat one against a textured one as unrelated.
        if (std::fabs(vx * vy) <= DBL_EPSILON)
            r = (vx < DBL_EPSILON && vy < DBL_EPSILON) ? 1 : 0;
        else
            r = (sxy - sx * sy / n) / std::sqrt(vx * vy);
        best = std::max(best, r);
    }
    return 100 * best;
}

SimilarityModel TrainSimilarity(const std::vector<cv::Mat>& templates, const cv::Mat& mask)
{
    SimilarityModel model;
    model.Reset();
    EXPECT_TRUE(model.Init(mask.cols, mask.rows, mask));
    for (const auto& t : templates)
        EXPECT_TRUE(model.AddSample(t));
    model.Finish();
    return model;
}

} // namespace

// The best template decides, and 80 or more passes. In the third case the flat template gives 0,
// the inverted one a negative correlation and the matching one 100. Similarity reports no alarm
// rectangles and clears the overlay.
TEST(RegionJudge, SimilarityScores)
{
    const cv::Size size(45, 21);
    cv::Mat textured(size, CV_8UC1);
    cv::RNG rng(5);
    rng.fill(textured, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat grey(size, CV_8UC1, cv::Scalar(90));
    const struct {
        const char* name;
        cv::Mat frame;
        std::vector<cv::Mat> templates;
        int score;
    } cases[] = {
        {"uniform against uniform", cv::Mat(size, CV_8UC1, cv::Scalar(140)), {grey}, 100},
        {"uniform against textured", grey, {textured}, 0},
        {"textured against itself among others", textured, {grey, 255 - textured, textured}, 100},
        {"inverted texture never scores below 0", 255 - textured, {textured}, 0},
        {"no templates", textured, {}, 0},
    };
    RegionJudge judge;
    for (const auto& c : cases) {
        const SimilarityModel model = TrainSimilarity(c.templates, Full(size));
        RegionResult result;
        cv::Mat overlay(size, CV_8UC1, cv::Scalar(5));
        ASSERT_TRUE(judge.JudgeSimilarity(model, c.frame, 80, overlay, result)) << c.name;
        EXPECT_EQ(c.score, result.value) << c.name;
        EXPECT_EQ(c.score >= 80, result.ok) << c.name;
        EXPECT_EQ(0, result.alarmCount);
        EXPECT_EQ(0, cv::countNonZero(overlay)) << c.name;
    }
}

TEST(RegionJudge, SimilarityMatchesPlainArithmeticInsideTheMask)
{
    cv::RNG rng(11);
    const cv::Size size(67, 19);
    cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
    cv::ellipse(mask, cv::Point(33, 9), cv::Size(30, 8), 0, 0, 360, cv::Scalar(255), cv::FILLED);
    std::vector<cv::Mat> templates;
    cv::Mat base(size, CV_8UC1);
    rng.fill(base, cv::RNG::UNIFORM, 0, 256);
    for (int j = 0; j < 4; ++j) {
        cv::Mat noise(size, CV_8UC1);
        // Unsigned pixels clip the negative half of the noise to 0, so it only brightens, and base
        // + noise stops at 255. Each template strays further from base than the one before.
        rng.fill(noise, cv::RNG::NORMAL, 0, 20 * (j + 1));
        templates.push_back(base + noise);
    }
    const SimilarityModel model = TrainSimilarity(templates, mask);
    for (int k = 0; k < 5; ++k) {
        cv::Mat noise(size, CV_8UC1);
        rng.fill(noise, cv::RNG::NORMAL, 0, 30 * k + 1);
        cv::Mat frame = base + noise;
        // The templates keep their texture out there, so a score that read those pixels would
        // differ from the reference.
        frame.setTo(0, mask == 0); // pixels outside the mask play no part
        EXPECT_NEAR(ReferenceScore(frame, templates, mask), model.Score(frame), 1e-3) << k;
    }
}
