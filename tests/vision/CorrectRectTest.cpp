// A judged region's rectangle of the corrected frame, made alone, against the
// whole-frame correction the frame got before: the same bytes, for shifts,
// turns, turns with shifts beyond the turning canvas' padding and rectangles
// that reach outside the frame.
#include "vision/LocateModel.h"

#include "app/SystemParams.h"
#include "tests/support/PropertySeeds.h"
#include "tests/vision/MouldTestImage.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace {

using Correction = LocateModel::Correction;

constexpr int kMotionCorrection = 129;
constexpr int kOffset = 174;
constexpr int kAngle = 200;

Correction correction(cv::Size frame, cv::Point centre, int dx, int dy, bool turn, double angle_deg)
{
    Correction c;
    c.moved = true;
    c.turn = turn;
    c.dx = dx;
    c.dy = dy;
    c.angle_deg = angle_deg;
    c.centre = centre;
    c.frame = frame;
    return c;
}

// Differences between the rectangle made alone and the same rectangle of the
// whole corrected frame (0 outside the frame).
int differences(const Correction& c, const cv::Mat& source, const cv::Mat& whole, const cv::Rect& rect)
{
    cv::Mat alone;
    LocateModel::CorrectRect(c, source, rect, alone);
    EXPECT_EQ(alone.size(), rect.size());
    cv::Mat expected(rect.size(), CV_8UC1, cv::Scalar(0));
    const cv::Rect inside = rect & cv::Rect(0, 0, whole.cols, whole.rows);
    if (!inside.empty())
        whole(inside).copyTo(expected(inside - rect.tl()));
    cv::Mat diff;
    cv::compare(alone, expected, diff, cv::CMP_NE);
    return cv::countNonZero(diff);
}

struct Case {
    const char* name;
    int dx;
    int dy;
    bool turn;
    double angle_deg;
};

// 1920 x 1080: the canvas pads by 397 columns and 223 rows.
const Case kCases[] = {
    {"shift right down", 7, 3, false, 0},
    {"shift left up", -40, -25, false, 0},
    {"turn on, angle 0 (a shift)", 12, -9, true, 0},
    {"turn 1 degree", 5, -3, true, 1.0},
    {"turn -3.2 degrees", -31, 17, true, -3.2},
    {"turn 0.1 degree, no shift", 0, 0, true, 0.1},
    {"turn 2.5 degrees, shift beyond the padding", 450, -240, true, 2.5},
};

TEST(CorrectRect, EqualsWholeFrameCorrectionInsideEveryRectangle)
{
    const cv::Size frame(1920, 1080);
    const cv::Mat source = mouldTestImage(frame, 5);
    const cv::Point centre(900, 560);
    // Rectangles inside, at the edges (where the zero fill shows), and partly outside.
    const cv::Rect rects[] = {{300, 200, 240, 180}, {0, 0, 200, 150}, {1700, 900, 220, 180},
        {1850, 40, 100, 90}, {-20, 1000, 120, 120}, {960, 540, 1, 1}, {0, 0, 1920, 1080}};
    for (const Case& k : kCases) {
        const Correction c = correction(frame, centre, k.dx, k.dy, k.turn, k.angle_deg);
        cv::Mat whole;
        LocateModel::ApplyCorrection(c, source, whole);
        for (const cv::Rect& rect : rects)
            EXPECT_EQ(differences(c, source, whole, rect), 0)
                << k.name << " rect " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    }
}

TEST(CorrectRect, ZeroFillAtTheBordersIsKept)
{
    // A bright frame moved 7 left and 3 up: the uncovered right and bottom strips are 0.
    const cv::Mat source(480, 640, CV_8UC1, cv::Scalar(200));
    const Correction c = correction(source.size(), cv::Point(320, 240), -7, -3, false, 0);
    cv::Mat corner;
    LocateModel::CorrectRect(c, source, cv::Rect(620, 460, 20, 20), corner);
    EXPECT_EQ(cv::countNonZero(corner.colRange(0, 13).rowRange(0, 17) != 200), 0);
    EXPECT_EQ(cv::countNonZero(corner.colRange(13, 20)), 0);
    EXPECT_EQ(cv::countNonZero(corner.rowRange(17, 20)), 0);
    // Turned, the corners of the frame turn out of it and 0 comes in.
    const Correction turned = correction(source.size(), cv::Point(320, 240), 0, 0, true, 3.0);
    cv::Mat topLeft;
    LocateModel::CorrectRect(turned, source, cv::Rect(0, 0, 8, 8), topLeft);
    EXPECT_EQ(topLeft.at<uchar>(0, 0), 0);
}

TEST(CorrectRect, RandomPosesAndRectanglesMatchTheWholeFrame)
{
    const testsupport::SeedBatch batch = testsupport::seedBatch(40);
    std::printf("CorrectRect seed base %u (MM_PROPERTY_SEED=%u MM_PROPERTY_RUNS=1 replays one)\n", batch.base,
        batch.base);
    const cv::Size frame(800, 600);
    const cv::Mat source = mouldTestImage(frame, 9);
    for (int run = 0; run < batch.runs; ++run) {
        std::mt19937 random(batch.seed(run));
        auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        const bool turn = uniform(0, 3) != 0;
        // Angles on the search's 0.1 degree grid and off it; shifts up to beyond the padding (165, 123).
        const double angle = turn ? std::uniform_real_distribution<double>(-10.0, 10.0)(random) : 0.0;
        const int reach = uniform(0, 4) == 0 ? 220 : 60;
        const Correction c = correction(frame, cv::Point(uniform(0, 799), uniform(0, 599)),
            uniform(-reach, reach), uniform(-reach, reach), turn, angle);
        cv::Mat whole;
        LocateModel::ApplyCorrection(c, source, whole);
        for (int r = 0; r < 6; ++r) {
            const cv::Rect rect(uniform(-40, 780), uniform(-40, 580), uniform(1, 260), uniform(1, 200));
            ASSERT_EQ(differences(c, source, whole, rect), 0)
                << "seed " << batch.seed(run) << " dx " << c.dx << " dy " << c.dy << " angle " << angle;
        }
    }
}

TEST(CorrectRect, FindPoseGivesCorrectFramesPose)
{
    // The pose found alone, applied, is CorrectFrame's frame; on a turned and shifted frame.
    SystemParams params;
    params[kMotionCorrection] = 0;
    params[kAngle] = 5;
    params[kOffset] = 60;
    const cv::Size frame(640, 480);
    const cv::Mat scene = mouldTestImage(cv::Size(1040, 880), 11);
    const cv::Mat templ = scene(cv::Rect(200, 200, 640, 480)).clone();
    LocateModel model;
    ASSERT_TRUE(model.TrainLocate(params, templ, cv::Rect(200, 150, 240, 180)));
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(520, 370), 1.5, 1.0);
    m.at<double>(0, 2) += 9;
    m.at<double>(1, 2) -= 4;
    cv::Mat turnedScene;
    cv::warpAffine(scene, turnedScene, m, scene.size());
    const cv::Mat live = turnedScene(cv::Rect(200, 200, 640, 480)).clone();

    Correction pose;
    ASSERT_TRUE(model.FindPose(params, live, &pose));
    EXPECT_TRUE(pose.turn);
    EXPECT_NE(pose.angle_deg, 0.0);
    cv::Mat corrected;
    ASSERT_TRUE(model.CorrectFrame(params, live, corrected));
    cv::Mat applied;
    LocateModel::ApplyCorrection(pose, live, applied);
    EXPECT_EQ(cv::countNonZero(applied != corrected), 0);
    cv::Mat rect;
    LocateModel::CorrectRect(pose, live, cv::Rect(100, 80, 300, 200), rect);
    EXPECT_EQ(cv::countNonZero(rect != corrected(cv::Rect(100, 80, 300, 200))), 0);

    // Off: no pose, the frame unchanged.
    params[kMotionCorrection] = -1;
    EXPECT_FALSE(model.FindPose(params, live, &pose));
    EXPECT_FALSE(pose.moved);
}

} // namespace
