/*
 * Checks a matcher that learns edge directions from a taught area of a frame, finds that area in
 * later frames and shifts or turns those frames back. Test frames are cut from one large synthetic
 * scene with a chosen shift and turn, so the right answer is known before the search runs. Most
 * tests train through TrainLocate, then hand a frame to CorrectFrame or the search window's part
 * of it to Find. Two slow references built here, a padded-canvas turn and an exhaustive scan, give
 * expected results to compare with. The last-pose tests must first train and complete one Find,
 * because the stored pose they start from comes from that search.
 */
#include "vision/LocateModel.h"

#include "app/SystemParams.h"
#include "tests/support/PropertySeeds.h"
#include "tests/vision/MouldTestImage.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>

namespace {

// Keys into SystemParams that these tests set; the remaining parameters keep whatever a
// default-constructed SystemParams holds.
constexpr int kMotionCorrection = 129;
constexpr int kOffset = 174;
constexpr int kColourCamera = 182;
constexpr int kAngle = 200;

const cv::Size kFrame(640, 480);

// Correction is switched on with 0; the PassesUnchanged cases use -1 to switch it off. The colour
// camera entry is left alone, so tests that need it set it afterwards.
SystemParams locateParams(int angle_deg, int offset_px)
{
    SystemParams params;
    params[kMotionCorrection] = 0;
    params[kAngle] = angle_deg;
    params[kOffset] = offset_px;
    return params;
}

// A large scene; frames are windows of it, so a moved frame has real content
// at its edges instead of a black border.
const cv::Mat& scene()
{
    // 400 extra pixels per axis leave a margin of 200 on each side of the template window, so
    // shifts up to 200 pixels either way stay inside the scene. The image is built once and
    // shared, which is why the helpers clone what they cut out.
    static const cv::Mat image = mouldTestImage(cv::Size(kFrame.width + 400, kFrame.height + 400), 11);
    return image;
}

const cv::Point kSceneOrigin(200, 200);

cv::Mat templateFrame()
{
    return scene()(cv::Rect(kSceneOrigin, kFrame)).clone();
}

// The template's content moved right by dx and down by dy.
cv::Mat shiftedFrame(int dx, int dy)
{
    // The window moves against the content. With dx = 7 it starts at scene column 193 instead of
    // 200, so what the template shows in column 0 appears here in column 7.
    return scene()(cv::Rect(kSceneOrigin - cv::Point(dx, dy), kFrame)).clone();
}

// The template's content turned by angle_deg (OpenCV's sense) about pivot and
// then moved by (dx, dy), frame coordinates.
cv::Mat turnedFrame(cv::Point pivot, double angle_deg, int dx = 0, int dy = 0)
{
    // The pivot comes in frame coordinates but the whole scene is turned, so the window's corner
    // has to be added first. Turning before cutting brings real content into the frame's corners.
    const cv::Point2f scenePivot(
        static_cast<float>(pivot.x + kSceneOrigin.x), static_cast<float>(pivot.y + kSceneOrigin.y));
    cv::Mat m = cv::getRotationMatrix2D(scenePivot, angle_deg, 1.0);
    cv::Mat turned;
    cv::warpAffine(scene(), turned, m, scene().size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    return turned(cv::Rect(kSceneOrigin - cv::Point(dx, dy), kFrame)).clone();
}

// Mean grey difference per pixel. The area must be non-empty and lie inside both images, which are
// single-channel here.
double meanAbsDiff(const cv::Mat& a, const cv::Mat& b, const cv::Rect& area)
{
    return cv::norm(a(area), b(area), cv::NORM_L1) / area.area();
}

// ---- Levels and training ----

struct LevelCase {
    cv::Size area;
    int levels;
};

void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << c.area.width << "x" << c.area.height;
}

class LevelCount : public testing::TestWithParam<LevelCase> { };

// The expected counts fit a rule that adds a level while the halved smaller side is still at least
// 15. A side of 29 would halve to 14 and stays at one level, 30 halves to 15 and gets two, and 60
// goes through 30 to 15 for three.
TEST_P(LevelCount, FollowsTheSmallerSideOfTheTaughtArea)
{
    const LevelCase c = GetParam();
    EXPECT_EQ(LocateModel::LevelCountFor(c.area), c.levels);
    LocateModel model;
    ASSERT_TRUE(model.Train(mouldTestImage(c.area, 3), 0));
    ASSERT_EQ(model.LevelCount(), c.levels);
    for (int level = 0; level < c.levels; ++level) {
        // Odd sizes lose their last row or column at each halving: the 59 x 400 area is 29 x 200
        // on level 1.
        EXPECT_EQ(model.LevelAt(level).width, c.area.width >> level);
        EXPECT_EQ(model.LevelAt(level).height, c.area.height >> level);
        EXPECT_GT(model.LevelAt(level).pointCount(), 0) << "level " << level;
    }
}

INSTANTIATE_TEST_SUITE_P(Areas, LevelCount,
    testing::Values(LevelCase{{100, 60}, 3}, LevelCase{{29, 200}, 1}, LevelCase{{30, 30}, 2},
        LevelCase{{59, 400}, 2}, LevelCase{{960, 768}, 6}, LevelCase{{1440, 810}, 6},
        LevelCase{{300, 200}, 4}));

TEST(LocateModelTrain, PointsCarryUnitGradientsAndStayInsideTheMask)
{
    const cv::Mat area = mouldTestImage(cv::Size(160, 120), 5);
    cv::Mat mask = cv::Mat::zeros(area.size(), CV_8UC1);
    mask(cv::Rect(0, 0, 80, 120)).setTo(255); // left half only
    LocateModel model;
    ASSERT_TRUE(model.Train(area, 0, mask));
    for (int level = 0; level < model.LevelCount(); ++level) {
        const LocateModel::Level& l = model.LevelAt(level);
        for (int i = 0; i < l.pointCount(); ++i) {
            // Point coordinates are measured from the model centre. The mask keeps columns 0 to 79
            // of 160, so the points have to lie left of the centre, on the halved levels as well.
            ASSERT_LT(l.x[i], 0.0f) << "level " << level;
            ASSERT_NEAR(std::hypot(l.gx[i], l.gy[i]), 1.0, 1e-5);
        }
    }
}

// One set of training inputs that must be turned down. An empty mask means that no mask is given,
// so the whole image may supply points.
struct RefusedTraining {
    const char* name;
    cv::Mat image;
    int range;
    cv::Mat mask;
};

void PrintTo(const RefusedTraining& c, std::ostream* os)
{
    *os << c.name;
}

class TrainRefuses : public testing::TestWithParam<RefusedTraining> { };

TEST_P(TrainRefuses, LeavesTheModelUntrained)
{
    const RefusedTraining c = GetParam();
    LocateModel model;
    ASSERT_TRUE(model.Train(mouldTestImage(cv::Size(120, 90)), 0)); // an earlier model is forgotten
    // The refused call must also clear the points of the earlier training. Otherwise Find would go
    // on matching the old part although the caller was told that training failed.
    EXPECT_FALSE(model.Train(c.image, c.range, c.mask));
    EXPECT_FALSE(model.IsTrained());
    LocateMatch match;
    EXPECT_FALSE(model.Find(mouldTestImage(cv::Size(120, 90)), &match));
}

// Each row spoils one condition and keeps the other arguments usable, so a failure points at a
// single check. The names become test names, so they may hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TrainRefuses,
    testing::Values(RefusedTraining{"NegativeRange", mouldTestImage(cv::Size(120, 90)), -1, cv::Mat()},
        RefusedTraining{"Empty", cv::Mat(), 0, cv::Mat()},
        RefusedTraining{"Colour", cv::Mat(90, 120, CV_8UC3, cv::Scalar(1, 2, 3)), 0, cv::Mat()},
        RefusedTraining{"NoEdges", cv::Mat(90, 120, CV_8UC1, cv::Scalar(128)), 0, cv::Mat()},
        RefusedTraining{"MaskOfOtherSize", mouldTestImage(cv::Size(120, 90)), 0,
            cv::Mat(50, 50, CV_8UC1, cv::Scalar(255))},
        RefusedTraining{"MaskHidesEverything", mouldTestImage(cv::Size(120, 90)), 0,
            cv::Mat(90, 120, CV_8UC1, cv::Scalar(0))}),
    [](const testing::TestParamInfo<RefusedTraining>& info) { return std::string(info.param.name); });

// ---- Per-detection training ----

TEST(TrainLocate, WithoutPositionRegionLearnsTheLowerRightThreeQuarters)
{
    // An empty position region selects the default area, which starts a quarter of the way into
    // the frame: 640 / 4 = 160 and 480 / 4 = 120.
    LocateModel model;
    ASSERT_TRUE(model.TrainLocate(locateParams(0, 60), templateFrame(), cv::Rect()));
    // Area (160, 120) to the right and bottom edges.
    EXPECT_EQ(model.ModelCentre(), cv::Point(160 + 240, 120 + 180));
    // The window is the taught area grown by the offset and cut at the frame. Left and top move
    // out by 60 to 100 and 60; right and bottom are already at the frame's edge, so the width is
    // 480 + 60 = 540 and not 600.
    EXPECT_EQ(model.SearchWindow(), cv::Rect(100, 60, 540, 420));
    EXPECT_EQ(model.LevelAt(0).width, 480);
    EXPECT_EQ(model.LevelAt(0).height, 360);
    EXPECT_FALSE(model.RotationOn());
    // The value that applies when the caller passes no least match.
    EXPECT_EQ(model.LeastMatch(), 5);
}

TEST(TrainLocate, PositionRegionSetsCentreWindowAndRange)
{
    LocateModel model;
    ASSERT_TRUE(model.TrainLocate(
        locateParams(15, 30), templateFrame(), cv::Rect(200, 150, 161, 101), cv::Mat(), 42));
    // The odd region sizes pin down the rounding: 161 / 2 gives 80 and 101 / 2 gives 50, so the
    // centre is a whole pixel.
    EXPECT_EQ(model.ModelCentre(), cv::Point(200 + 80, 150 + 50));
    // Here the offset of 30 fits on all four sides: 200 - 30 = 170 and 161 + 60 = 221 across, 150
    // - 30 = 120 and 101 + 60 = 161 down.
    EXPECT_EQ(model.SearchWindow(), cv::Rect(170, 120, 221, 161));
    EXPECT_TRUE(model.RotationOn());
    EXPECT_EQ(model.AngleRange(), 15);
    EXPECT_EQ(model.LeastMatch(), 42);
}

TEST(TrainLocate, RegionReachingPastTheFrameLearnsItsVisiblePart)
{
    LocateModel model;
    // The mask has the size of the full 200 x 200 region, although only 80 x 80 pixels of that
    // region lie in the frame. The huge offset checks that the window is cut to the frame as well.
    ASSERT_TRUE(model.TrainLocate(locateParams(0, 8000), templateFrame(), cv::Rect(560, 400, 200, 200),
        cv::Mat(200, 200, CV_8UC1, cv::Scalar(255))));
    EXPECT_EQ(model.LevelAt(0).width, 80);
    EXPECT_EQ(model.LevelAt(0).height, 80);
    // The centre is that of the visible part, 560 + 40 and 400 + 40, not that of the region as it
    // was given.
    EXPECT_EQ(model.ModelCentre(), cv::Point(600, 440));
    EXPECT_EQ(model.SearchWindow(), cv::Rect(cv::Point(0, 0), kFrame));
}

TEST(TrainLocate, AngleAbove180MeansNoRotation)
{
    LocateModel model;
    // 181 is the first whole degree past the limit; the turn cases below still search with a range
    // of 180.
    ASSERT_TRUE(model.TrainLocate(locateParams(181, 30), templateFrame(), cv::Rect(200, 150, 160, 120)));
    EXPECT_FALSE(model.RotationOn());
}

// ---- Correction by a shift ----

struct ShiftCase {
    int dx;
    int dy;
    cv::Rect position; // empty: the default area
};

void PrintTo(const ShiftCase& c, std::ostream* os)
{
    *os << "shift " << c.dx << "," << c.dy << (c.position.empty() ? " default area" : " position region");
}

class ShiftCorrection : public testing::TestWithParam<ShiftCase> { };

// Without rotation the correction moves whole pixels and does not interpolate, so the result can
// be compared for exact equality.
TEST_P(ShiftCorrection, MovesTheFrameBackExactly)
{
    const ShiftCase c = GetParam();
    const SystemParams params = locateParams(0, 60);
    const cv::Mat templ = templateFrame();
    LocateModel model;
    ASSERT_TRUE(model.TrainLocate(params, templ, c.position));

    const cv::Mat frame = shiftedFrame(c.dx, c.dy);
    cv::Mat corrected;
    LocateMatch found;
    ASSERT_TRUE(model.CorrectFrame(params, frame, corrected, &found));
    // CorrectFrame reports the match in frame coordinates. Find, given a cut-out window, reports
    // it from that window's corner.
    EXPECT_EQ(found.x, model.ModelCentre().x + c.dx);
    EXPECT_EQ(found.y, model.ModelCentre().y + c.dy);
    EXPECT_DOUBLE_EQ(found.angle_deg, 0.0);
    EXPECT_GT(found.score, 0.5);

    // What stayed in view is the template pixel for pixel; what was uncovered is 0.
    const cv::Rect whole(cv::Point(0, 0), kFrame);
    // Moving the frame back by (dx, dy) leaves a strip without source pixels. For a shift of 7, 3
    // the covered part is columns 0 to 632 and rows 0 to 476; the last 7 columns and 3 rows must
    // be 0.
    const cv::Rect covered = whole & cv::Rect(-c.dx, -c.dy, kFrame.width, kFrame.height);
    EXPECT_EQ(cv::norm(corrected(covered), templ(covered), cv::NORM_INF), 0.0);
    cv::Mat uncovered = corrected.clone();
    // Blanking the covered part leaves just the strip, so a non-zero pixel that remains is
    // leftover content.
    uncovered(covered).setTo(0);
    EXPECT_EQ(cv::countNonZero(uncovered), 0);
}

// The default area touches the frame's right and bottom edges, so a positive shift pushes taught
// content out of view; those shifts are small, while the negative ones go to -40. All shifts stay
// within the offset of 60.
INSTANTIATE_TEST_SUITE_P(Shifts, ShiftCorrection,
    testing::Values(ShiftCase{7, 3, {}}, ShiftCase{0, 0, {}}, ShiftCase{-12, -5, {}}, ShiftCase{-25, -18, {}},
        ShiftCase{-40, -31, {}}, ShiftCase{7, 3, {200, 150, 160, 120}},
        ShiftCase{-33, 21, {200, 150, 160, 120}}, ShiftCase{55, 44, {60, 300, 300, 140}}));

TEST(CorrectFrame, CorrectsInPlace)
{
    const SystemParams params = locateParams(0, 60);
    const cv::Mat templ = templateFrame();
    LocateModel model;
    ASSERT_TRUE(model.TrainLocate(params, templ, cv::Rect()));
    cv::Mat frame = shiftedFrame(9, -4);
    // Source and destination are the same image, so the correction must not overwrite pixels it
    // has yet to read.
    ASSERT_TRUE(model.CorrectFrame(params, frame, frame));
    // The content was 9 pixels too far right and 4 too high. After the move back, the top 4 rows
    // and the last 9 columns have no source.
    const cv::Rect covered(0, 4, kFrame.width - 9, kFrame.height - 4);
    EXPECT_EQ(cv::norm(frame(covered), templ(covered), cv::NORM_INF), 0.0);
}

// ---- Correction with rotation ----

struct TurnCase {
    int range_deg;
    double angle_deg; // the frame's turn, OpenCV's sense
    int dx;
    int dy;
    cv::Rect position;
};

void PrintTo(const TurnCase& c, std::ostream* os)
{
    *os << "range " << c.range_deg << " turn " << c.angle_deg << " shift " << c.dx << "," << c.dy
        << (c.position.empty() ? " default area" : " position region");
}

class TurnCorrection : public testing::TestWithParam<TurnCase> { };

TEST_P(TurnCorrection, FindsTheAngleWithinOneStepAndTurnsTheFrameBack)
{
    const TurnCase c = GetParam();
    const SystemParams params = locateParams(c.range_deg, 60);
    const cv::Mat templ = templateFrame();
    LocateModel model;
    ASSERT_TRUE(model.TrainLocate(params, templ, c.position));
    const cv::Point centre = model.ModelCentre();

    // Turning about the model centre leaves that point in place, so the expected position is the
    // centre plus the shift whatever the angle is.
    const cv::Mat frame = turnedFrame(centre, c.angle_deg, c.dx, c.dy);
    cv::Mat corrected;
    LocateMatch found;
    ASSERT_TRUE(model.CorrectFrame(params, frame, corrected, &found));
    // The model turned by -angle fits a frame turned by angle in OpenCV's sense.
    EXPECT_NEAR(found.angle_deg, -c.angle_deg, 0.1 + 1e-9);
    EXPECT_NEAR(found.x, centre.x + c.dx, 1);
    EXPECT_NEAR(found.y, centre.y + c.dy, 1);

    // Around the model centre the corrected frame is the template again, up to
    // the blur of two interpolations; one pixel off would be far worse.
    const cv::Rect inner
        = cv::Rect(centre.x - 100, centre.y - 80, 200, 160) & cv::Rect(cv::Point(0, 0), kFrame);
    cv::Mat onePixelOff;
    // The matrix moves the template one pixel to the right. Its difference from the template gives
    // a yardstick that follows the image's own contrast, where a fixed grey limit would not.
    cv::warpAffine(templ, onePixelOff, cv::Mat_<double>({2, 3}, {1, 0, 1, 0, 1, 0}), kFrame);
    const double aligned = meanAbsDiff(corrected, templ, inner);
    const double reference = meanAbsDiff(onePixelOff, templ, inner);
    EXPECT_LT(aligned, 0.4 * reference) << "aligned " << aligned << ", one pixel off " << reference;
}

// The angles cover both signs, points between two steps and values close to the end of a half-turn
// range. The rows with a region check that the turn is taken about that region's centre.
INSTANTIATE_TEST_SUITE_P(Angles, TurnCorrection,
    testing::Values(TurnCase{10, -7.3, 0, 0, {}}, TurnCase{10, -2.0, -6, -4, {}}, TurnCase{10, 0.0, 0, 0, {}},
        TurnCase{10, 3.55, -9, -2, {}}, TurnCase{10, 9.0, -3, -3, {}}, TurnCase{180, 45.25, 0, 0, {}},
        TurnCase{180, -150.0, -5, -5, {}}, TurnCase{180, 178.0, 0, 0, {}},
        TurnCase{30, 21.7, -6, 8, {220, 160, 200, 150}}, TurnCase{180, -95.4, 4, 4, {220, 160, 200, 150}}));

// The correction turns the frame inside a canvas padded to 1.414 times its
// longer side: shift, turn about the model centre, cut back. Built here step by
// step to check the one-warp shortcut and the fallback for shifts beyond the padding.
cv::Mat paddedTurn(const cv::Mat& source, cv::Point centre, int dx, int dy, double angle_deg)
{
    // For a 640 x 480 frame, 1.414 * 640 = 904.96 is cut to 904, which leaves (904 - 640) / 2 =
    // 132 columns and (904 - 480) / 2 = 212 rows of padding per side.
    const int side = static_cast<int>(std::floor(1.414 * std::max(source.cols, source.rows)));
    const int padX = (side - source.cols) / 2;
    const int padY = (side - source.rows) / 2;
    cv::Mat padded;
    cv::copyMakeBorder(source, padded, padY, padY, padX, padX, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat shifted = cv::Mat::zeros(padded.size(), CV_8UC1);
    for (int y = 0; y < padded.rows; ++y)
        for (int x = 0; x < padded.cols; ++x)
            if (y - dy >= 0 && y - dy < padded.rows && x - dx >= 0 && x - dx < padded.cols)
                shifted.at<uchar>(y, x) = padded.at<uchar>(y - dy, x - dx);
    cv::Mat turned;
    cv::warpAffine(shifted, turned,
        cv::getRotationMatrix2D(
            cv::Point2f(static_cast<float>(centre.x + padX), static_cast<float>(centre.y + padY)), angle_deg,
            1.0),
        shifted.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    return turned(cv::Rect(padX, padY, source.cols, source.rows)).clone();
}

struct PaddedCase {
    int dx;
    int dy;
    double angle_deg;
};

void PrintTo(const PaddedCase& c, std::ostream* os)
{
    *os << "shift " << c.dx << "," << c.dy << " turn " << c.angle_deg;
}

class PaddedTurn : public testing::TestWithParam<PaddedCase> { };

TEST_P(PaddedTurn, MatchesShiftTurnAndCutOnThePaddedCanvas)
{
    const PaddedCase c = GetParam();
    // The offset of 300 makes the window large enough for shifts that are wider than the padding.
    const SystemParams params = locateParams(10, 300);
    // A small region far from the centre, so that large shifts stay in the frame.
    const cv::Rect position(40, 40, 100, 80);
    LocateModel model;
    ASSERT_TRUE(model.TrainLocate(params, templateFrame(), position));
    const cv::Mat frame = turnedFrame(model.ModelCentre(), c.angle_deg, c.dx, c.dy);
    cv::Mat corrected;
    LocateMatch found;
    ASSERT_TRUE(model.CorrectFrame(params, frame, corrected, &found));
    // A match in the wrong place would make the comparison below meaningless, so the test stops
    // here.
    ASSERT_NEAR(found.x, model.ModelCentre().x + c.dx, 1);
    // The shift is the way back, centre minus match. It uses the pose that was found and not the
    // true one, so a search result one step off does not count against the warp being checked.
    const cv::Mat expected = paddedTurn(frame, model.ModelCentre(), model.ModelCentre().x - found.x,
        model.ModelCentre().y - found.y, found.angle_deg);
    // warpAffine quantises source positions to 1/32 pixel from terms that
    // depend on the canvas, so a sharp edge may differ by a few grey levels.
    cv::Mat diff;
    cv::absdiff(corrected, expected, diff);
    // One limit caps the worst single pixel, the other the average. A slightly misplaced image
    // would break the average even if its edges stayed within 8 grey levels.
    EXPECT_LE(cv::norm(diff, cv::NORM_INF), 8.0);
    EXPECT_LT(cv::norm(diff, cv::NORM_L1) / diff.total(), 0.05);
}

// The 640 x 480 frame is padded by 132 columns and 212 rows on each side.
INSTANTIATE_TEST_SUITE_P(Shifts, PaddedTurn,
    testing::Values(PaddedCase{20, 10, 4.0}, PaddedCase{-3, 30, -6.5}, PaddedCase{150, 20, 3.0},
        PaddedCase{160, 150, -2.5}));

// ---- Frames that pass unchanged ----

struct UnchangedCase {
    const char* name;
    int motionCorrection;
    int colourCamera;
    bool textureless;
};

void PrintTo(const UnchangedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PassesUnchanged : public testing::TestWithParam<UnchangedCase> { };

TEST_P(PassesUnchanged, CopiesTheSource)
{
    const UnchangedCase c = GetParam();
    SystemParams params = locateParams(10, 60);
    LocateModel model;
    // Training runs with correction switched on and the parameters change afterwards, so
    // CorrectFrame itself has to look at them on this call.
    ASSERT_TRUE(model.TrainLocate(params, templateFrame(), cv::Rect()));
    params[kMotionCorrection] = c.motionCorrection;
    params[kColourCamera] = c.colourCamera;

    cv::Mat frame = shiftedFrame(12, 7);
    if (c.textureless) {
        frame.setTo(128);
        cv::Mat noise(frame.size(), CV_8UC1);
        // The upper bound is exclusive, so the noise is 0 or 1 and the frame holds greys 128 and
        // 129. Its tiny gradients must not add up to a match.
        cv::randu(noise, 0, 2); // sensor noise of one grey level
        frame += noise;
    }
    // Filled with a different grey beforehand, so the comparison fails if the output is left
    // untouched.
    cv::Mat corrected(frame.size(), CV_8UC1, cv::Scalar(77));
    // False means that nothing was corrected, yet the output still has to be a full copy that the
    // caller can use.
    EXPECT_FALSE(model.CorrectFrame(params, frame, corrected));
    EXPECT_EQ(cv::norm(corrected, frame, cv::NORM_INF), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassesUnchanged,
    testing::Values(UnchangedCase{"MotionCorrectionOff", -1, 0, false},
        UnchangedCase{"ColourCamera", 0, 1, false}, UnchangedCase{"TexturelessFrame", 0, 0, true}),
    [](const testing::TestParamInfo<UnchangedCase>& info) { return std::string(info.param.name); });

TEST(CorrectFrame, ColourCameraNeverTrainsNorMoves)
{
    SystemParams params = locateParams(10, 60);
    params[kColourCamera] = 1;
    LocateModel model;
    EXPECT_FALSE(model.TrainLocate(params, templateFrame(), cv::Rect()));
    EXPECT_FALSE(model.IsTrained());
    const cv::Mat frame = shiftedFrame(12, 7);
    cv::Mat corrected;
    // The model was not trained and the output starts empty, and the source must still be copied
    // into it.
    EXPECT_FALSE(model.CorrectFrame(params, frame, corrected));
    EXPECT_EQ(cv::norm(corrected, frame, cv::NORM_INF), 0.0);
}

TEST(CorrectFrame, PassesUnchangedWhenTheWindowHasNoTexture)
{
    const SystemParams params = locateParams(0, 20);
    LocateModel model;
    ASSERT_TRUE(model.TrainLocate(params, templateFrame(), cv::Rect(200, 150, 160, 120)));
    cv::Mat frame = templateFrame();
    // The feature's surroundings outside the window keep their texture, so the test also fails if
    // the search looks beyond the window.
    frame(model.SearchWindow()).setTo(90);
    cv::Mat corrected;
    EXPECT_FALSE(model.CorrectFrame(params, frame, corrected));
    EXPECT_EQ(cv::norm(corrected, frame, cv::NORM_INF), 0.0);
}

// ---- The search against a plain scan ----

// The search written as plainly as possible: every candidate and every angle
// scored in full, in double precision, gradients from OpenCV's Sobel. The fast
// search (early stopping, chunks, threads) must land on the same place.
struct PlainResult {
    int x = 0;
    int y = 0;
    double angle = 0.0;
    double score = 0.0;
};

// Works from coarse to fine: all positions and angles on the smallest level, then a small
// neighbourhood of the doubled position on each finer one. The image must be halved exactly as the
// model was, or positions would not line up between levels.
PlainResult plainSearch(const LocateModel& model, const cv::Mat& image)
{
    const int n = model.LevelCount();
    std::vector<cv::Mat> pyramid{image};
    for (int level = 1; level < n; ++level) {
        const cv::Mat& in = pyramid.back();
        cv::Mat out(in.rows / 2, in.cols / 2, CV_8UC1);
        for (int y = 0; y < out.rows; ++y)
            for (int x = 0; x < out.cols; ++x)
                out.at<uchar>(y, x) = static_cast<uchar>(
                    (in.at<uchar>(2 * y, 2 * x) + in.at<uchar>(2 * y, 2 * x + 1)
                        + in.at<uchar>(2 * y + 1, 2 * x) + in.at<uchar>(2 * y + 1, 2 * x + 1))
                    / 4);
        // Must come last in the loop, because growing the vector may move its elements and leave
        // the reference called in dangling.
        pyramid.push_back(out);
    }
    auto unit = [](const cv::Mat& img, cv::Mat& ux, cv::Mat& uy) {
        cv::Mat gx, gy;
        cv::Sobel(img, gx, CV_64F, 1, 0, 3);
        cv::Sobel(img, gy, CV_64F, 0, 1, 3);
        ux = cv::Mat::zeros(img.size(), CV_64F);
        uy = cv::Mat::zeros(img.size(), CV_64F);
        for (int y = 0; y < img.rows; ++y)
            for (int x = 0; x < img.cols; ++x) {
                const double m = std::hypot(gx.at<double>(y, x), gy.at<double>(y, x));
                // Dividing by the length keeps the direction and drops the contrast, so brighter
                // or dimmer light does not change the score. Flat pixels have no direction and
                // stay 0, which also avoids a division by zero.
                if (m > 0) {
                    ux.at<double>(y, x) = gx.at<double>(y, x) / m;
                    uy.at<double>(y, x) = gy.at<double>(y, x) / m;
                }
            }
    };
    const bool rotate = model.RotationOn();
    // Mean dot product of the turned model gradients and the image's unit gradients: 1 where all
    // directions agree, about 0 where they are unrelated.
    auto score = [&](const LocateModel::Level& l, const cv::Mat& ux, const cv::Mat& uy, int cx, int cy,
                     double angle) {
        const double c = std::cos(angle * CV_PI / 180.0);
        const double s = std::sin(angle * CV_PI / 180.0);
        double sum = 0.0;
        for (int i = 0; i < l.pointCount(); ++i) {
            int px, py;
            double mgx = l.gx[i], mgy = l.gy[i];
            if (rotate) {
                // With y pointing down, a positive angle turns the x axis towards the bottom of
                // the image. That is opposite to OpenCV's sense, hence the negated angles in the
                // expectations.
                px = cx + static_cast<int>(std::round(l.x[i] * c - l.y[i] * s));
                py = cy + static_cast<int>(std::round(l.x[i] * s + l.y[i] * c));
                mgx = l.gx[i] * c - l.gy[i] * s;
                mgy = l.gx[i] * s + l.gy[i] * c;
            } else {
                // Here the sum is rounded, while the turning branch rounds the offset first, and
                // halves make the difference. With cx = 10 and an offset of -0.5 this gives 9.5
                // rounded to 10; the other branch gives 10 - 1 = 9.
                px = static_cast<int>(std::round(cx + static_cast<double>(l.x[i])));
                py = static_cast<int>(std::round(cy + static_cast<double>(l.y[i])));
            }
            if (px < 0 || py < 0 || px >= ux.cols || py >= ux.rows)
                continue;
            sum += mgx * ux.at<double>(py, px) + mgy * uy.at<double>(py, px);
        }
        return sum / l.pointCount();
    };

    PlainResult best;
    const int top = n - 1;
    {
        const LocateModel::Level& l = model.LevelAt(top);
        cv::Mat ux, uy;
        unit(pyramid[top], ux, uy);
        const double step = 0.1 * (1 << top);
        // The step doubles with each level. A range of 10 on three levels has step 0.4 at the top,
        // so 20 / 0.4 + 1 = 51 angles run from -10 to 10. The 1e-9 keeps a quotient just under a
        // whole number from losing the last angle.
        const int angles = rotate ? static_cast<int>(2 * model.AngleRange() / step + 1e-9) + 1 : 1;
        for (int k = 0; k < angles; ++k) {
            const double angle = rotate ? -model.AngleRange() + k * step : 0.0;
            // The centre stays far enough from the edges for the unturned model to fit, since the
            // bounds keep half its size free on each side.
            for (int y = l.height / 2; y <= pyramid[top].rows - l.height / 2; ++y)
                for (int x = l.width / 2; x <= pyramid[top].cols - l.width / 2; ++x) {
                    const double s = score(l, ux, uy, x, y, angle);
                    // The strict comparison keeps the first of equal scores, so the order of the
                    // loops decides ties.
                    if (s > best.score)
                        best = {x, y, angle, s};
                }
        }
    }
    for (int level = top - 1; level >= 0; --level) {
        const LocateModel::Level& l = model.LevelAt(level);
        cv::Mat ux, uy;
        unit(pyramid[level], ux, uy);
        const double step = 0.1 * (1 << level);
        // If nothing nearby scores above 0, the doubled position and the old angle carry over with
        // score 0.
        PlainResult next{2 * best.x, 2 * best.y, best.angle, 0.0};
        // Nine angles reach four steps of this level to either side, which is two steps of the
        // level above. Together with two pixels each way this makes up for the coarser grid.
        for (int m = 0; m < (rotate ? 9 : 1); ++m) {
            const double angle = rotate ? best.angle + (m - 4) * step : 0.0;
            for (int y = 2 * best.y - 2; y <= 2 * best.y + 2; ++y)
                for (int x = 2 * best.x - 2; x <= 2 * best.x + 2; ++x) {
                    const double s = score(l, ux, uy, x, y, angle);
                    if (s > next.score)
                        next = {x, y, angle, s};
                }
        }
        best = next;
    }
    return best;
}

struct PlainCase {
    int range_deg;
    cv::Size area;
    double angle_deg;
    int dx;
    int dy;
};

void PrintTo(const PlainCase& c, std::ostream* os)
{
    *os << "range " << c.range_deg << " area " << c.area.width << "x" << c.area.height << " turn "
        << c.angle_deg << " shift " << c.dx << "," << c.dy;
}

class SearchAgreesWithPlainScan : public testing::TestWithParam<PlainCase> { };

TEST_P(SearchAgreesWithPlainScan, OnPositionAngleAndScore)
{
    const PlainCase c = GetParam();
    const cv::Mat templ = mouldTestImage(cv::Size(200, 160), 21);
    // Whatever its size, the area's centre pixel falls on (100, 80). For 121 x 91 the corner is
    // (40, 35), and 40 + 60 = 100 and 35 + 45 = 80. The frame is turned about the same point.
    const cv::Rect taught(cv::Point(100 - c.area.width / 2, 80 - c.area.height / 2), c.area);
    LocateModel model;
    ASSERT_TRUE(model.Train(templ(taught).clone(), c.range_deg));

    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(100, 80), c.angle_deg, 1.0);
    // Adding to the last column moves the image after it has been turned, so the shift is not
    // rotated with it.
    m.at<double>(0, 2) += c.dx;
    m.at<double>(1, 2) += c.dy;
    cv::Mat frame;
    cv::warpAffine(templ, frame, m, templ.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);

    LocateMatch found;
    // A freshly trained model has no last pose, so this call has to search the whole image.
    const bool ok = model.Find(frame, &found);
    const PlainResult plain = plainSearch(model, frame);
    ASSERT_EQ(ok, plain.score >= LocateModel::kMinScore);
    EXPECT_EQ(found.x, plain.x);
    EXPECT_EQ(found.y, plain.y);
    EXPECT_NEAR(found.angle_deg, plain.angle, 1e-9);
    EXPECT_NEAR(found.score, plain.score, 1e-4);
}

// Odd and even model sizes, since halves round away from zero; a part moved
// against the frame's corner, so the finer levels read past its edges.
INSTANTIATE_TEST_SUITE_P(Cases, SearchAgreesWithPlainScan,
    testing::Values(PlainCase{0, {120, 90}, 0.0, 5, -3}, PlainCase{0, {121, 91}, 0.0, -7, 4},
        PlainCase{0, {61, 45}, 0.0, 30, 20}, PlainCase{0, {121, 91}, 0.0, 40, 35},
        PlainCase{10, {120, 90}, 4.0, 2, 1},
        PlainCase{10, {121, 91}, -7.5, -3, 2}, PlainCase{45, {100, 70}, 30.0, 0, 0}));

} // namespace

// ---- The last pose first ----

struct LastPoseModel {
    const char* name;
    int range_deg;
    cv::Rect position; // empty: the default area
};

// Teaches the model on the template frame and finds the feature once there,
// so the next search starts from the taught pose. Returns the search window.
cv::Rect teachAndFindOnce(LocateModel& model, const LastPoseModel& m)
{
    // EXPECT is used throughout because the ASSERT macros return without a value and this function
    // has to return the window.
    EXPECT_TRUE(model.TrainLocate(locateParams(m.range_deg, 60), templateFrame(), m.position));
    const cv::Rect window = model.SearchWindow();
    LocateMatch first;
    // The image passed is just the window's part, so positions count from the window's top left
    // corner. Later searches must pass the same window for the stored pose to apply.
    EXPECT_TRUE(model.Find(templateFrame()(window), &first));
    EXPECT_TRUE(model.HasLastPose());
    return window;
}

struct Truth {
    cv::Point centre; // in the search window
    double angle_deg; // the model's turn that fits
};

// Within one pixel and, with rotation, steps finest angle steps of the truth.
bool isRight(const LocateModel& model, const LocateMatch& match, const Truth& truth, int steps = 1)
{
    return std::abs(match.x - truth.centre.x) <= 1 && std::abs(match.y - truth.centre.y) <= 1
        && (!model.RotationOn() || std::abs(match.angle_deg - truth.angle_deg) <= 0.1 * steps + 1e-9);
}

struct DriftCase {
    LastPoseModel model;
    int dx;
    int dy;
    double turn_deg;
};

void PrintTo(const DriftCase& c, std::ostream* os)
{
    *os << c.model.name << " drift " << c.dx << "," << c.dy << " turn " << c.turn_deg;
}

class LastPoseAccepts : public testing::TestWithParam<DriftCase> { };

// A frame that drifted a little is found at the last pose, at exactly the
// place, angle and score of the search over the whole window.
TEST_P(LastPoseAccepts, ADriftedFrameWhereTheFullSearchFindsIt)
{
    const DriftCase c = GetParam();
    LocateModel model;
    const cv::Rect window = teachAndFindOnce(model, c.model);
    const cv::Mat frame = turnedFrame(model.ModelCentre(), c.turn_deg, c.dx, c.dy)(window);

    LocateMatch atLast;
    // Runs before the full search, so it starts from the pose stored while teaching.
    ASSERT_TRUE(model.FindAtLastPose(frame, &atLast));
    LocateMatch everywhere;
    ASSERT_TRUE(model.FindEverywhere(frame, &everywhere));
    EXPECT_EQ(atLast.x, everywhere.x);
    EXPECT_EQ(atLast.y, everywhere.y);
    EXPECT_DOUBLE_EQ(atLast.angle_deg, everywhere.angle_deg);
    EXPECT_DOUBLE_EQ(atLast.score, everywhere.score);
    // The true place is moved into window coordinates. For the small region the centre is (280,
    // 210) and the window starts at (140, 90), so a drift of 1, -1 is expected at (141, 119).
    EXPECT_TRUE(isRight(model, atLast,
        {model.ModelCentre() + cv::Point(c.dx, c.dy) - window.tl(), -c.turn_deg}))
        << atLast.x << "," << atLast.y << " " << atLast.angle_deg;
}

const LastPoseModel kDefaultArea{"DefaultArea", 0, {}};
const LastPoseModel kDefaultAreaTurning{"DefaultAreaTurning", 10, {}};
const LastPoseModel kRegionTurning{"RegionTurning", 30, {220, 160, 200, 150}};
const LastPoseModel kSmallRegion{"SmallRegion", 0, {200, 150, 160, 120}};

// Drifts stay within one pixel per axis and 0.2 degree of turn, small enough for the check around
// the stored pose to succeed.
INSTANTIATE_TEST_SUITE_P(Drifts, LastPoseAccepts,
    testing::Values(DriftCase{kDefaultArea, 0, 0, 0.0}, DriftCase{kDefaultArea, 1, 0, 0.0},
        DriftCase{kDefaultArea, -1, 1, 0.0}, DriftCase{kDefaultAreaTurning, 1, 1, 0.0},
        DriftCase{kDefaultAreaTurning, 0, -1, 0.1}, DriftCase{kRegionTurning, 1, 0, 0.0},
        DriftCase{kRegionTurning, -1, -1, 0.2}, DriftCase{kSmallRegion, 1, -1, 0.0},
        DriftCase{kSmallRegion, 0, 1, 0.0}));

struct FallbackCase {
    const char* name;
    LastPoseModel model;
    int dx;
    int dy;
    double turn_deg;
    bool featureGone; // the window shows another mould
};

void PrintTo(const FallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class LastPoseRejects : public testing::TestWithParam<FallbackCase> { };

// A frame that moved or turned beyond the neighbourhood of the last pose, or
// that no longer shows the feature, is not taken at the last pose: Find
// searches the whole window and finds what that search finds.
TEST_P(LastPoseRejects, AndFindFallsBackToTheFullSearch)
{
    const FallbackCase c = GetParam();
    LocateModel model;
    const cv::Rect window = teachAndFindOnce(model, c.model);
    // Another seed draws another mould, so the window has plenty of edges but not the taught ones.
    // That is harder to turn down than a blank image.
    const cv::Mat frame = c.featureGone ? mouldTestImage(kFrame, 99)(window)
                                        : turnedFrame(model.ModelCentre(), c.turn_deg, c.dx, c.dy)(window);

    LocateMatch atLast;
    EXPECT_FALSE(model.FindAtLastPose(frame, &atLast));
    EXPECT_TRUE(model.HasLastPose()) << "a failed check keeps the pose it started from";

    LocateMatch found;
    // Called on the same model right after the failed check, so it starts from the kept pose and
    // has to get past it.
    const bool ok = model.Find(frame, &found);
    // The expected result comes from a second model that was taught the same way, so nothing the
    // first one did with this frame can colour it.
    LocateModel fresh;
    teachAndFindOnce(fresh, c.model);
    LocateMatch everywhere;
    ASSERT_EQ(ok, fresh.FindEverywhere(frame, &everywhere));
    // When neither search finds a match there is no pose to compare.
    if (!ok)
        return;
    EXPECT_EQ(found.x, everywhere.x);
    EXPECT_EQ(found.y, everywhere.y);
    EXPECT_DOUBLE_EQ(found.angle_deg, everywhere.angle_deg);
    // With the feature gone there is no true place; the two searches merely have to agree.
    if (!c.featureGone) {
        EXPECT_TRUE(
            isRight(model, found, {model.ModelCentre() + cv::Point(c.dx, c.dy) - window.tl(), -c.turn_deg}))
            << found.x << "," << found.y << " " << found.angle_deg;
    }
}

// The check holds a pixel of drift and 0.1 degree of turn from one frame to
// the next; more is searched in full.
INSTANTIATE_TEST_SUITE_P(Cases, LastPoseRejects,
    testing::Values(FallbackCase{"MovedTwoPixels", kSmallRegion, 2, 1, 0.0, false},
        FallbackCase{"MovedFar", kSmallRegion, 40, 30, 0.0, false},
        FallbackCase{"MovedFarTheOtherWay", kSmallRegion, -35, 22, 0.0, false},
        FallbackCase{"TurnedHalfADegree", kDefaultAreaTurning, 0, -1, 0.5, false},
        FallbackCase{"TurnedAndMoved", kRegionTurning, -1, -1, -0.8, false},
        FallbackCase{"TurnedFar", kDefaultAreaTurning, -3, -3, 9.0, false},
        FallbackCase{"TurnedUnderAModelThatDoesNotTurn", kDefaultArea, 0, 0, 1.0, false},
        FallbackCase{"FeatureGone", kDefaultArea, 0, 0, 0.0, true},
        FallbackCase{"FeatureGoneTurning", kRegionTurning, 0, 0, 0.0, true}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

TEST(LastPose, TrainingAndResetForgetIt)
{
    LocateModel model;
    const cv::Rect window = teachAndFindOnce(model, kDefaultArea);
    // This is the very area the default training learned, so the pose has to go because training
    // ran, not because the content changed.
    ASSERT_TRUE(model.Train(templateFrame()(cv::Rect(160, 120, 480, 360)).clone(), 0));
    EXPECT_FALSE(model.HasLastPose());
    LocateMatch match;
    EXPECT_FALSE(model.FindAtLastPose(templateFrame()(window), &match));

    // The previous step dropped the pose, so the model is taught again before each further way of
    // forgetting is tried.
    teachAndFindOnce(model, kDefaultArea);
    model.Reset();
    EXPECT_FALSE(model.HasLastPose());

    teachAndFindOnce(model, kDefaultArea);
    ASSERT_TRUE(model.TrainLocate(locateParams(0, 60), templateFrame(), cv::Rect()));
    EXPECT_FALSE(model.HasLastPose());

    teachAndFindOnce(model, kDefaultArea);
    model.ForgetLastPose();
    EXPECT_FALSE(model.FindAtLastPose(templateFrame()(window), &match));
}

TEST(LastPose, IsNotCheckedOnAnImageOfAnotherSize)
{
    LocateModel model;
    const cv::Rect window = teachAndFindOnce(model, kDefaultArea);
    LocateMatch match;
    const cv::Rect narrower(window.x, window.y, window.width - 2, window.height);
    // Two columns fewer are enough to turn the check down. The success on the next line shows that
    // the mismatch did not cost the stored pose.
    EXPECT_FALSE(model.FindAtLastPose(templateFrame()(narrower), &match));
    EXPECT_TRUE(model.FindAtLastPose(templateFrame()(window), &match));
}

TEST(LastPose, TeachScoresAreWhatTheTemplateScoresOnEveryLevel)
{
    LocateModel model;
    ASSERT_TRUE(model.Train(mouldTestImage(cv::Size(300, 200), 4), 10));
    ASSERT_EQ(model.LevelCount(), 4);
    for (int level = 0; level < model.LevelCount(); ++level) {
        EXPECT_GT(model.TeachScore(level), 0.9) << "level " << level;
        // Averaging unit vectors in floating point can land a hair above 1, hence the small
        // allowance.
        EXPECT_LE(model.TeachScore(level), 1.0 + 1e-6) << "level " << level;
    }
    // A level past the last one gives 0, and so does a model that has been reset.
    EXPECT_EQ(model.TeachScore(model.LevelCount()), 0.0);
    model.Reset();
    EXPECT_EQ(model.TeachScore(0), 0.0);
}

void checkAgainstTheFullSearch(uint32_t seed);

// A camera's frames one after another, as a moulding shop sees them: mostly
// a pixel of drift or a slight turn from the frame before, now and then a jolt
// far off, a turn beyond the neighbourhood, or a frame without the feature.
// Wherever the search over the whole window finds the truth, Find (last pose
// first) finds it too.
TEST(LastPose, NeverLosesWhatTheFullSearchFinds)
{
    const testsupport::SeedBatch batch = testsupport::seedBatch(1);
    for (int run = 0; run < batch.runs; ++run) {
        // Printed before the run, so the output names the seed even when an assertion then ends
        // that run early.
        std::printf("seed %u (MM_PROPERTY_SEED replays)\n", batch.seed(run));
        checkAgainstTheFullSearch(batch.seed(run));
    }
}

void checkAgainstTheFullSearch(uint32_t seed)
{
    // All random choices draw from this one generator in a fixed order, so the same seed gives the
    // same frames again. Adding or moving a draw changes what old seeds produce.
    std::mt19937 rng(seed);
    const LastPoseModel models[] = {kDefaultAreaTurning, kRegionTurning, kSmallRegion};
    const LastPoseModel& m = models[std::uniform_int_distribution<int>(0, 2)(rng)];
    SCOPED_TRACE(m.name);
    LocateModel model;
    const cv::Rect window = teachAndFindOnce(model, m);
    // The feature's place may wander this far from its taught place and stay inside the window.
    const int roam = m.position.empty() ? 25 : 45;
    int dx = 0;
    int dy = 0;
    double turn = 0.0;
    int checked = 0;
    for (int frameIndex = 0; frameIndex < 24; ++frameIndex) {
        // Of ten values, 0 to 5 drift and 6 and 7 jump. 8 matches no branch and repeats the
        // previous place and turn, and 9 shows another mould.
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        if (kind < 6) { // drift
            dx = std::clamp(dx + std::uniform_int_distribution<int>(-1, 1)(rng), -roam, roam);
            dy = std::clamp(dy + std::uniform_int_distribution<int>(-1, 1)(rng), -roam, roam);
            // The small region's model does not turn, so its angle stays 0 and its frames are
            // merely shifted.
            if (model.RotationOn())
                turn = std::clamp(turn + std::uniform_real_distribution<double>(-0.4, 0.4)(rng), -8.0, 8.0);
        } else if (kind < 8) { // jolt
            dx = std::uniform_int_distribution<int>(-roam, roam)(rng);
            dy = std::uniform_int_distribution<int>(-roam, roam)(rng);
            if (model.RotationOn())
                turn = std::uniform_real_distribution<double>(-8.0, 8.0)(rng);
        }
        // The place and turn are kept through such a frame, so the next drift continues from where
        // the feature was before it vanished.
        const bool gone = kind == 9;
        const cv::Mat frame = gone ? mouldTestImage(kFrame, 1000 + frameIndex)(window)
                                   : turnedFrame(model.ModelCentre(), turn, dx, dy)(window);
        const Truth truth{model.ModelCentre() + cv::Point(dx, dy) - window.tl(), -turn};
        SCOPED_TRACE(testing::Message() << "frame " << frameIndex << (gone ? " without the feature" : "")
                                        << " drift " << dx << "," << dy << " turn " << turn);

        // Taught anew for each frame, so the reference does not depend on the frames that came
        // before.
        LocateModel fresh;
        teachAndFindOnce(fresh, m);
        LocateMatch everywhere;
        const bool fullOk = fresh.FindEverywhere(frame, &everywhere);
        // Angles a step or two apart score within a few thousandths of each
        // other, so either search may end a step beside the other; what must
        // never happen is a match off by more than that where the full
        // search is right.
        const bool fullRight = !gone && fullOk && isRight(fresh, everywhere, truth);

        // Counted before Find, because that call may change the stored pose.
        checked += model.HasLastPose();
        LocateMatch found;
        const bool ok = model.Find(frame, &found);
        // Frames where the full search itself misses, or where the feature is gone, demand nothing
        // from Find.
        if (fullRight) {
            ASSERT_TRUE(ok);
            // Two steps are allowed here: the full search may be one step from the truth and Find
            // one step beyond it, so with a true angle of 3.0 a result of 3.2 still passes.
            EXPECT_TRUE(isRight(model, found, truth, 2))
                << "found " << found.x << "," << found.y << " " << found.angle_deg << " score " << found.score
                << "; the full search " << everywhere.x << "," << everywhere.y << " " << everywhere.angle_deg
                << " score " << everywhere.score;
        }
    }
    // Guards against a run in which no frame had a stored pose to start from; Find would then have
    // been compared with nothing but the same full search.
    EXPECT_GT(checked, 0);
}
