/*
 * Tests how DefectModel learns from template pictures which grey values are allowed at each pixel
 * and marks the rest. Training goes through Reset, Init with size and mask, AddSample for each
 * template and Finish, which the Train helper bundles; Detect then writes 255 for a defect and 0
 * elsewhere. With an amplify of 0 to 3, or a negative one, the model judges by a lower and an
 * upper limit per pixel; with 4 it compares the frame with the template closest to it. The tests
 * use small made pictures whose limits can be worked out by hand, and finally repeat the
 * arithmetic on random ones.
 */
#include "vision/DefectModel.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace {

// 37 columns: whole vectors and a remainder.
const cv::Size kSize(37, 23);

cv::Mat Full(cv::Size size = kSize)
{
    return cv::Mat(size, CV_8UC1, cv::Scalar(255));
}

// Returns nothing because the ASSERT macros need a void function. A failed one leaves only this
// helper, before Finish, and the calling test goes on.
void Train(DefectModel& model, const std::vector<cv::Mat>& templates, int sensitivity, int amplify,
    const cv::Mat& mask = cv::Mat())
{
    const cv::Size size = templates.front().size();
    // Lets a model be trained repeatedly: templates, size and mask of an earlier training must not
    // mix with the new ones.
    model.Reset();
    ASSERT_TRUE(model.Init(size.width, size.height, mask.empty() ? Full(size) : mask));
    for (const cv::Mat& t : templates)
        ASSERT_TRUE(model.AddSample(t));
    model.Finish(sensitivity, amplify);
}

cv::Mat Defects(const DefectModel& model, const cv::Mat& frame)
{
    cv::Mat out;
    EXPECT_TRUE(model.Detect(frame, out));
    return out;
}

cv::Mat Uniform(int grey, cv::Size size = kSize)
{
    return cv::Mat(size, CV_8UC1, cv::Scalar(grey));
}

// Random grey images as views into a wider buffer, so rows are not contiguous.
cv::Mat RandomView(cv::RNG& rng, cv::Size size, int low, int high)
{
    cv::Mat buffer(size.height + 2, size.width + 9, CV_8UC1);
    // The upper bound of a uniform fill is exclusive for integers, hence the 1 added to include
    // high.
    rng.fill(buffer, cv::RNG::UNIFORM, low, high + 1);
    // The view starts at column 5 of row 1, and a row step is 9 bytes longer than the row. Code
    // that walks on from one row into the next without using the step would read wrong pixels.
    return buffer(cv::Rect(cv::Point(5, 1), size));
}

} // namespace

TEST(DefectModel, BandFromSeveralTemplates)
{
    const struct {
        std::vector<int> templates;
        int amplify;
        int sensitivity;
        int frame;
        bool defect;
    } cases[] = {
        // Amplify 0: smallest and largest template value widened by the sensitivity, ends included.
        {{100, 120}, 0, 10, 89, true},
        {{100, 120}, 0, 10, 90, false},
        {{100, 120}, 0, 10, 130, false},
        {{100, 120}, 0, 10, 131, true},
        {{250, 240}, 0, 10, 255, false},
        {{5, 9}, 0, 10, 0, false},
        // Otherwise the mean -/+ max(amplify x deviation, sensitivity): deviation 3 x 2 < 25.
        {{97, 103}, 2, 25, 74, true},
        {{97, 103}, 2, 25, 75, false},
        {{97, 103}, 2, 25, 125, false},
        {{97, 103}, 2, 25, 126, true},
        // Deviation 10 x 3 > 5.
        {{90, 110}, 3, 5, 69, true},
        {{90, 110}, 3, 5, 70, false},
        {{90, 110}, 3, 5, 130, false},
        {{90, 110}, 3, 5, 131, true},
        // A negative amplify counts as 2.
        {{90, 110}, -1, 0, 79, true},
        {{90, 110}, -1, 0, 80, false},
        // Identical templates and no sensitivity accept only their own value.
        {{100, 100, 100}, 1, 0, 100, false},
        {{100, 100, 100}, 1, 0, 101, true},
        // One flat template has no edges: the sensitivity alone.
        {{100}, 0, 25, 125, false},
        {{100}, 0, 25, 126, true},
        {{100}, 0, 25, 74, true},
    };
    for (const auto& c : cases) {
        std::vector<cv::Mat> templates;
        for (int grey : c.templates)
            templates.push_back(Uniform(grey));
        DefectModel model;
        Train(model, templates, c.sensitivity, c.amplify);
        ASSERT_TRUE(model.IsTrained());
        // The amplify values in this table, the negative one included, all stay in band mode; 4
        // would select the comparison with the closest template.
        EXPECT_EQ(DefectModel::kBandMode, model.Mode());
        const cv::Mat out = Defects(model, Uniform(c.frame));
        // Template and frame are uniform, so either all 37 x 23 = 851 pixels are defects or none
        // is. A mistake in the last columns, which do not fill a whole vector, changes the count.
        const int expected = c.defect ? static_cast<int>(out.total()) : 0;
        EXPECT_EQ(expected, cv::countNonZero(out))
            << c.templates.front() << " amplify " << c.amplify << " sensitivity " << c.sensitivity
            << " frame " << c.frame;
    }
}

TEST(DefectModel, SingleTemplateToleratesItsEdgesWidenedByAmplify)
{
    // Dark left half, bright right half: one vertical edge.
    cv::Mat templ = Uniform(60, cv::Size(40, 30));
    templ.colRange(20, 40).setTo(180);
    cv::Mat edges;
    cv::Canny(templ, edges, 100, 150, 3);
    // The step lies between columns 19 and 20, and the edge detector marks just one side of it.
    // The test looks up which one instead of assuming it.
    const int edgeColumn = edges.at<uchar>(15, 19) ? 19 : 20;
    ASSERT_NE(0, edges.at<uchar>(15, edgeColumn));
    const int beside = edgeColumn == 19 ? 18 : 21; // next to the edge, on the same side
    ASSERT_EQ(0, edges.at<uchar>(15, beside));

    const struct {
        int amplify;
        int column;
        bool defect;
    } cases[] = {
        {0, 5, true}, // far from the edge: 30 levels off is a defect
        {0, edgeColumn, false}, // on the edge: any value passes
        {0, beside, true}, // amplify 0 does not widen the edge
        {3, beside, false}, // amplify 3 widens it by a 3 x 3 square
        {3, 5, true},
    };
    for (const auto& c : cases) {
        DefectModel model;
        Train(model, {templ}, 25, c.amplify);
        cv::Mat frame = templ.clone();
        // One pixel is raised by 30, beyond the sensitivity of 25: 60 becomes 90 where 85 is the
        // limit, or 180 becomes 210 where 205 is. The rest equals the template, so the count of
        // defects must be exactly 1 or 0.
        frame.at<uchar>(15, c.column) = cv::saturate_cast<uchar>(frame.at<uchar>(15, c.column) + 30);
        const cv::Mat out = Defects(model, frame);
        EXPECT_EQ(c.defect ? 255 : 0, out.at<uchar>(15, c.column))
            << "amplify " << c.amplify << " column " << c.column;
        EXPECT_EQ(c.defect ? 1 : 0, cv::countNonZero(out))
            << "amplify " << c.amplify << " column " << c.column;
    }
}

TEST(DefectModel, BestTemplateModeComparesWithTheClosestTemplate)
{
    cv::Mat a = Uniform(100);
    cv::Mat b = Uniform(100);
    b(cv::Rect(5, 5, 10, 10)).setTo(200);
    cv::Mat c = Uniform(100);
    c(cv::Rect(20, 5, 3, 3)).setTo(200);
    DefectModel model;
    Train(model, {a, b, c}, 20, 4);
    ASSERT_EQ(DefectModel::kBestTemplateMode, model.Mode());
    EXPECT_EQ(3, model.SampleCount()); // templates stay for judging

    // A frame equal to any template shows nothing.
    for (const cv::Mat& t : {a, b, c})
        EXPECT_EQ(0, cv::countNonZero(Defects(model, t)));

    // Closest to c: only the patch c does not have is a defect; 19 levels off is within the tolerance.
    cv::Mat frame = c.clone() + 19;
    // Against c the frame differs by 19 except in these 2 x 2 pixels, where 100 has become 0,
    // which gives 4 defects. Against a the 3 x 3 patch would count too, 219 instead of 100, making
    // 13, and against b 113. The number 4 therefore proves that c was chosen.
    frame(cv::Rect(30, 15, 2, 2)).setTo(0);
    cv::Mat out = Defects(model, frame);
    EXPECT_EQ(4, cv::countNonZero(out));
    EXPECT_EQ(255, out.at<uchar>(15, 30));

    // On a tie the first template wins.
    cv::Mat first = Uniform(100), second = Uniform(100);
    first.at<uchar>(5, 5) = 0;
    second.at<uchar>(6, 6) = 0;
    DefectModel twins;
    Train(twins, {first, second}, 5, 4);
    // The plain frame differs from each twin in a single pixel, so both score 1. The marked
    // position, row 5 and column 5, tells which one was used.
    out = Defects(twins, Uniform(100));
    EXPECT_EQ(1, cv::countNonZero(out));
    EXPECT_EQ(255, out.at<uchar>(5, 5));

    // Retraining reuses the model.
    Train(model, {b}, 20, 4);
    EXPECT_EQ(1, model.SampleCount());
}

TEST(DefectModel, PixelsOutsideTheMaskAreNeverDefects)
{
    cv::Mat mask = Full();
    mask.at<uchar>(10, 30) = 0;
    mask.row(20).setTo(0);
    cv::Mat frame = Uniform(100);
    frame.at<uchar>(10, 30) = 255;
    frame.row(20).setTo(0);
    frame.at<uchar>(3, 3) = 0; // inside the mask: still found
    // Covers three ways of judging: limits from the extremes, limits from mean and deviation, and
    // the closest template. The masked spot and row are far off in the frame, so a way that forgot
    // the mask would mark more than one pixel.
    for (int amplify : {0, 2, 4}) {
        DefectModel model;
        Train(model, {Uniform(100), Uniform(102)}, 10, amplify, mask);
        const cv::Mat out = Defects(model, frame);
        EXPECT_EQ(1, cv::countNonZero(out)) << amplify;
        EXPECT_EQ(255, out.at<uchar>(3, 3)) << amplify;
    }
}

TEST(DefectModel, UntrainedOrMismatchedInputMarksNothing)
{
    DefectModel model;
    cv::Mat out;
    // An untrained model accepts the frame and returns an all-zero result of the frame's size.
    // False is kept for input that does not fit, such as another size or more than one channel.
    EXPECT_TRUE(model.Detect(Uniform(7), out));
    EXPECT_EQ(0, cv::countNonZero(out));
    EXPECT_EQ(kSize, out.size());

    EXPECT_FALSE(model.Init(10, 10, Full(cv::Size(10, 11))));
    // The failed Init leaves nothing that a sample could be added to, so the caller has to heed
    // its result.
    EXPECT_FALSE(model.AddSample(Uniform(5)));

    Train(model, {Uniform(100)}, 10, 0);
    EXPECT_FALSE(model.Detect(Uniform(100, cv::Size(36, 23)), out));
    cv::Mat colour(kSize, CV_8UC3, cv::Scalar::all(100));
    EXPECT_FALSE(model.Detect(colour, out));
    EXPECT_FALSE(model.AddSample(colour));
}

// The band learnt from random templates equals the documented arithmetic done plainly.
TEST(DefectModel, LearntBandMatchesPlainArithmetic)
{
    cv::RNG rng(1234);
    const struct {
        int samples;
        int amplify;
        int sensitivity;
    } cases[] = {{2, 0, 10}, {5, 0, 0}, {2, 1, 3}, {5, 2, 25}, {20, 3, 8}, {7, 2, 0}, {3, 3, 255}};
    // In the last case the sensitivity of 255 beats any deviation, so the limits run into 0 and
    // 255 whatever the mean is.
    for (const auto& c : cases) {
        std::vector<cv::Mat> templates;
        for (int j = 0; j < c.samples; ++j)
            templates.push_back(RandomView(rng, cv::Size(53, 7), 60, 200));
        cv::Mat mask = Full(cv::Size(53, 7));
        mask(cv::Rect(40, 2, 5, 3)).setTo(0);
        DefectModel model;
        Train(model, templates, c.sensitivity, c.amplify, mask);
        const int m = c.amplify > 0 ? c.amplify : 2;
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 53; ++x) {
                double lo, hi;
                bool nearBoundary = false;
                if (!mask.at<uchar>(y, x)) {
                    // Outside the mask the limits are opened completely, so detection needs no
                    // mask test of its own: no grey value can fall outside 0..255.
                    lo = 0;
                    hi = 255;
                } else if (c.amplify == 0) {
                    int mn = 255, mx = 0;
                    for (const auto& t : templates) {
                        mn = std::min<int>(mn, t.at<uchar>(y, x));
                        mx = std::max<int>(mx, t.at<uchar>(y, x));
                    }
                    lo = std::max(mn - c.sensitivity, 0);
                    hi = std::min(mx + c.sensitivity, 255);
                } else {
                    double sum = 0, squares = 0;
                    for (const auto& t : templates)
                        sum += t.at<uchar>(y, x);
                    const double mean = sum / c.samples;
                    for (const auto& t : templates)
                        squares += (t.at<uchar>(y, x) - mean) * (t.at<uchar>(y, x) - mean);
                    // The deviation divides by the number of samples, not by one less. For 97 and
                    // 103 that gives 3, where the other formula would give 4.24.
                    const double margin = std::max(m * std::sqrt(squares / c.samples), double(c.sensitivity));
                    const double up = std::min(mean + margin, 255.0);
                    const double down = std::max(mean - margin, 0.0);
                    auto close = [](double v) { return std::abs(v - std::round(v)) < 1e-3; };
                    // Rounding in the model may put an exact limit just below the whole number:
                    // 130 could come out as 129.9999 and be cut to 129. Only for such values is a
                    // difference of one level accepted.
                    nearBoundary = close(up) || close(down);
                    hi = std::floor(up);
                    // The lower limit is cut down as well, not rounded up. With a mean of 101.5
                    // and a margin of 10 it is 91.5 and becomes 91, so grey value 91 still passes.
                    lo = std::floor(down);
                }
                const double tolerance = nearBoundary ? 1.0 : 0.0;
                EXPECT_NEAR(lo, model.Lower().at<uchar>(y, x), tolerance)
                    << c.samples << "/" << c.amplify << " at " << x << "," << y;
                EXPECT_NEAR(hi, model.Upper().at<uchar>(y, x), tolerance)
                    << c.samples << "/" << c.amplify << " at " << x << "," << y;
            }
        }
        // Detection marks exactly the pixels outside the band.
        const cv::Mat frame = RandomView(rng, cv::Size(53, 7), 0, 255);
        const cv::Mat out = Defects(model, frame);
        cv::Mat inside;
        // Both ends count as inside, like in the model. Inverting the result gives 255 outside the
        // limits, so the comparison checks the values written by Detect as well as their places.
        cv::inRange(frame, model.Lower(), model.Upper(), inside);
        EXPECT_EQ(0, cv::norm(out, ~inside, cv::NORM_INF));
    }
}
