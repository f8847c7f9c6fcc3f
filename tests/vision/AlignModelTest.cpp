/*
 * Registers frames made by warping a template with a known homography and checks that the model
 * finds the way back. The known matrix takes template points into the frame and LastHomography
 * takes frame points to the template, so applying one after the other should return each point to
 * where it began; the warped picture is also compared with the template. SetReference or Teach has
 * to come before registration, and each estimate replaces the frame features and homography that
 * the accessors return. Other tests pin down the failures: the call returns false, Align still
 * hands on the source picture, and no old homography survives.
 */
#include "vision/AlignModel.h"

#include "app/SystemParams.h"
#include "tests/vision/MouldTestImage.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>

namespace {

// Indexes into SystemParams. Registration needs the first switched on, and the second switched on
// stops it even then.
constexpr int kAngleCorrection = 180;
constexpr int kColourCamera = 182;

// Sets only the angle correction and relies on a default SystemParams leaving the colour camera
// switch off.
SystemParams alignParams()
{
    SystemParams params;
    params[kAngleCorrection] = 1;
    return params;
}

// With 307200 pixels this frame is small enough for a feature scale of 1.0. Keypoint positions are
// therefore template pixels, and the tests below may look them up in the mask or compare them with
// pixel bounds directly.
const cv::Size kFrame(640, 480);

// Built once and shared by the tests. Copying a cv::Mat shares its pixels, so a test that wants to
// change the picture has to warp it into a Mat of its own first.
const cv::Mat& templ()
{
    static const cv::Mat image = mouldTestImage(kFrame, 23);
    return image;
}

// Projects p by a homography.
cv::Point2d project(const cv::Mat& h, cv::Point2d p)
{
    // The third homogeneous coordinate: 1 for a shift or a rotation, but varying across the
    // picture for a perspective warp, hence the division. Elements are read as double, so both the
    // true and the estimated matrix must be CV_64F.
    const double w = h.at<double>(2, 0) * p.x + h.at<double>(2, 1) * p.y + h.at<double>(2, 2);
    return {(h.at<double>(0, 0) * p.x + h.at<double>(0, 1) * p.y + h.at<double>(0, 2)) / w,
        (h.at<double>(1, 0) * p.x + h.at<double>(1, 1) * p.y + h.at<double>(1, 2)) / w};
}

// Mean and largest distance between p and estimated(truth(p)) over a grid of
// the area; truth takes template points into the frame.
std::pair<double, double> reprojectionError(
    const cv::Mat& truth, const cv::Mat& estimated, const cv::Rect& area, cv::Size frame)
{
    double sum = 0.0;
    double worst = 0.0;
    int count = 0;
    for (int y = area.y; y < area.y + area.height; y += 20)
        for (int x = area.x; x < area.x + area.width; x += 20) {
            // A template point that the warp pushes out of the frame was never visible there, so
            // it says nothing about the estimate and is left out.
            const cv::Point2d inFrame = project(truth, {double(x), double(y)});
            if (inFrame.x < 0 || inFrame.y < 0 || inFrame.x >= frame.width || inFrame.y >= frame.height)
                continue;
            const cv::Point2d back = project(estimated, inFrame);
            const double e = std::hypot(back.x - x, back.y - y);
            sum += e;
            worst = std::max(worst, e);
            ++count;
        }
    // If no grid point landed in the frame the mean is 1e9, so an area that was not measured at
    // all fails the limits instead of passing with an error of 0.
    return {count ? sum / count : 1e9, worst};
}

struct ScaleCase {
    cv::Size frame;
    double scale;
};

// GoogleTest finds PrintTo by argument lookup and uses it to show the parameter in listings and
// failure messages, in place of a dump of its bytes.
void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.frame.width << "x" << c.frame.height;
}

class FeatureScale : public testing::TestWithParam<ScaleCase> { };

// Checks the static calculation and the scale a taught model keeps. Teach's result is ignored,
// since a black picture has no features and only its size matters here.
TEST_P(FeatureScale, ReducesLargeFramesToAboutHalfAMegapixel)
{
    const ScaleCase c = GetParam();
    EXPECT_NEAR(AlignModel::ScaleFor(c.frame), c.scale, 1e-3);
    AlignModel model;
    model.Teach(cv::Mat(c.frame, CV_8UC1, cv::Scalar(0)), cv::Mat(), 0);
    EXPECT_NEAR(model.Scale(), c.scale, 1e-3);
}

// The expected scales agree with the square root of 500000 over the pixel count, capped at 1. For
// 1280x1024 that is sqrt(500000 / 1310720), about 0.618; 640x480 would give 1.28 and so stays at
// 1.0.
INSTANTIATE_TEST_SUITE_P(Frames, FeatureScale,
    testing::Values(ScaleCase{{1280, 1024}, 0.618}, ScaleCase{{640, 480}, 1.0},
        ScaleCase{{1920, 1080}, 0.491}, ScaleCase{{800, 640}, 0.988}));

TEST(AlignModelTeach, RefusesAMaskThatDoesNotFit)
{
    AlignModel model;
    EXPECT_FALSE(model.Teach(templ(), cv::Mat(100, 100, CV_8UC1, cv::Scalar(255)), 0));
    EXPECT_FALSE(model.Teach(cv::Mat(), cv::Mat(), 0));
    cv::Mat out;
    // After two refused attempts the model holds no reference, so even the template itself must
    // not register.
    EXPECT_FALSE(model.Register(templ(), out, AlignModel::kMatchConfidence));
}

// One plain rectangle yields some features at its corners but fewer than the minimum. Teach then
// returns false, yet entry 1, the template's side of the feature pair, stays filled; entry 0
// belongs to the frame.
TEST(AlignModelTeach, ReportsTooFewReferenceFeaturesButKeepsThem)
{
    cv::Mat sparse(kFrame, CV_8UC1, cv::Scalar(100));
    cv::rectangle(sparse, cv::Rect(200, 150, 120, 90), cv::Scalar(220), cv::FILLED);
    AlignModel model;
    EXPECT_FALSE(model.Teach(sparse, cv::Mat(), AlignModel::kMinimumReferenceFeatures));
    EXPECT_GT(model.Features()[1].keypoints.size(), 0u);
    EXPECT_EQ(model.Features()[1].img_idx, 1);
    EXPECT_TRUE(model.Teach(templ(), cv::Mat(), AlignModel::kMinimumReferenceFeatures));
}

TEST(SetReference, WithoutAreasUsesTheLowerRightThreeQuarters)
{
    AlignModel model;
    ASSERT_TRUE(model.SetReference(alignParams(), templ(), {}));
    const cv::Mat& mask = model.Mask();
    ASSERT_EQ(mask.size(), kFrame);
    // A quarter is cut off at the left and at the top: 640 - 160 = 480 wide and 480 - 120 = 360
    // high. The same count over the whole mask and over that rectangle means that nothing is set
    // outside it.
    EXPECT_EQ(cv::countNonZero(mask), 480 * 360);
    EXPECT_EQ(cv::countNonZero(mask(cv::Rect(160, 120, 480, 360))), 480 * 360);
    for (const cv::KeyPoint& k : model.Features()[1].keypoints) {
        ASSERT_GE(k.pt.x, 159.0f);
        ASSERT_GE(k.pt.y, 119.0f);
    }
}

TEST(SetReference, AreaIsTheUnionOfTheRegions)
{
    // A rectangle, then a circle whose bounding square overlaps it: the
    // square's corners must not cut into the rectangle.
    cv::Mat disc = cv::Mat::zeros(100, 100, CV_8UC1);
    cv::circle(disc, cv::Point(50, 50), 50, cv::Scalar(255), cv::FILLED);
    // The rectangles overlap in columns 250 to 299 and rows 200 to 249. The disc mask has the size
    // of its own rectangle and its origin at that rectangle's corner.
    const std::vector<AlignArea> areas{
        {cv::Rect(100, 100, 200, 150), cv::Mat()}, {cv::Rect(250, 200, 100, 100), disc}};
    AlignModel model;
    model.SetReference(alignParams(), templ(), areas);
    const cv::Mat& mask = model.Mask();
    // Mat::at takes the row first. Row 210, column 260 is (10, 10) in the disc mask, about 57
    // pixels from its centre and so outside the radius of 50; only the first rectangle can have
    // set it.
    EXPECT_EQ(mask.at<uchar>(210, 260), 255); // rectangle under the circle's corner
    EXPECT_EQ(mask.at<uchar>(290, 260), 0); // circle's corner outside the rectangle
    EXPECT_EQ(mask.at<uchar>(250, 300), 255); // circle
    // This point lies inside the lower right three quarters, so a zero shows that given areas
    // replace the default instead of adding to it.
    EXPECT_EQ(mask.at<uchar>(400, 500), 0); // no default area
}

TEST(SetReference, SkippedWhenOffOrOnAColourCamera)
{
    AlignModel model;
    SystemParams off;
    EXPECT_FALSE(model.SetReference(off, templ(), {}));
    EXPECT_TRUE(model.Features()[1].keypoints.empty());
    SystemParams colour = alignParams();
    colour[kColourCamera] = 1;
    EXPECT_FALSE(model.SetReference(colour, templ(), {}));
    EXPECT_TRUE(model.Features()[1].keypoints.empty());
}

// The order runs clockwise from the top left and must match the corner lists in the tests, since
// getPerspectiveTransform pairs points by position.
struct WarpCase {
    // Where the four template corners land in the frame, as offsets in pixels.
    cv::Point2f topLeft, topRight, bottomRight, bottomLeft;
};

void PrintTo(const WarpCase& c, std::ostream* os)
{
    *os << "corners moved by " << c.topLeft << c.topRight << c.bottomRight << c.bottomLeft;
}

class PerspectiveRegistration : public testing::TestWithParam<WarpCase> { };

TEST_P(PerspectiveRegistration, WarpsTheFrameBackOntoTheTemplate)
{
    const WarpCase c = GetParam();
    const float w = static_cast<float>(kFrame.width);
    const float h = static_cast<float>(kFrame.height);
    const std::vector<cv::Point2f> corners{{0, 0}, {w, 0}, {w, h}, {0, h}};
    const std::vector<cv::Point2f> moved{corners[0] + c.topLeft, corners[1] + c.topRight,
        corners[2] + c.bottomRight, corners[3] + c.bottomLeft};
    const cv::Mat truth = cv::getPerspectiveTransform(corners, moved);
    cv::Mat frame;
    // Reflecting at the border fills the uncovered strips with mirrored picture; a constant fill
    // would draw a strong artificial edge into the frame for the feature finder to pick up.
    cv::warpPerspective(templ(), frame, truth, kFrame, cv::INTER_LINEAR, cv::BORDER_REFLECT);

    AlignModel model;
    ASSERT_TRUE(model.SetReference(alignParams(), templ(), {}));
    cv::Mat aligned;
    ASSERT_TRUE(model.Align(alignParams(), frame, aligned));

    const cv::Rect area(160, 120, 480, 360);
    const auto [mean, worst] = reprojectionError(truth, model.LastHomography(), area, kFrame);
    EXPECT_LT(mean, 0.3);
    EXPECT_LT(worst, 1.0);

    // Inside the alignment area the result is the template again, up to interpolation.
    const cv::Rect inner(180, 140, 440, 320);
    // The inner rectangle keeps 20 pixels away from the edge of the alignment area. Both figures
    // are mean grey differences per pixel, so the ratio shows that the warp helped and the fixed
    // limit that the result is close in itself.
    const double before = cv::norm(frame(inner), templ()(inner), cv::NORM_L1) / inner.area();
    const double after = cv::norm(aligned(inner), templ()(inner), cv::NORM_L1) / inner.area();
    EXPECT_LT(after, 0.25 * before) << "before " << before << ", after " << after;
    EXPECT_LT(after, 6.0);
}

// Two general tilts, a pure shift by (15, 10), and a frame whose right edge moves in by 20 pixels
// and shrinks from 480 to 468, which no affine warp could reproduce.
INSTANTIATE_TEST_SUITE_P(Warps, PerspectiveRegistration,
    testing::Values(WarpCase{{4, 3}, {-6, 5}, {8, -4}, {-3, -7}},
        WarpCase{{-10, 0}, {0, 12}, {12, 0}, {0, -9}}, WarpCase{{15, 10}, {15, 10}, {15, 10}, {15, 10}},
        WarpCase{{0, 0}, {-20, 6}, {-20, -6}, {0, 0}}));

TEST(Register, FrameFeaturesComeOnlyFromTheAlignmentArea)
{
    AlignModel model;
    ASSERT_TRUE(model.SetReference(alignParams(), templ(), {}));
    cv::Mat aligned;
    ASSERT_TRUE(model.Align(alignParams(), templ(), aligned));
    ASSERT_GT(model.Features()[0].keypoints.size(), 0u);
    EXPECT_EQ(model.Features()[0].img_idx, 0);
    for (const cv::KeyPoint& k : model.Features()[0].keypoints)
        ASSERT_NE(model.Mask().at<uchar>(cvRound(k.pt.y), cvRound(k.pt.x)), 0) << k.pt;
}

// Matching keeps the template's k-d trees from one frame to the next; the
// pairs it finds are the ones the stitching module's best-of-two-nearest
// matcher finds on the same features (both search randomised trees, so a few
// borderline pairs may differ).
TEST(Register, FindsThePairsOfTheStitchingMatcher)
{
    AlignModel model;
    ASSERT_TRUE(model.SetReference(alignParams(), templ(), {}));
    cv::Mat frame;
    // A turn of about 2.9 degrees with a shift of (4, 9), so that the pairs do not simply join
    // equal positions.
    cv::warpAffine(templ(), frame, cv::Mat_<double>({2, 3}, {0.995, 0.05, 4, -0.05, 0.995, 9}), kFrame,
        cv::INTER_LINEAR, cv::BORDER_REFLECT);
    cv::Mat aligned;
    ASSERT_TRUE(model.Register(frame, aligned, AlignModel::kMatchConfidence));

    cv::detail::BestOf2NearestMatcher stitching(false, AlignModel::kMatchConfidence, 6, 6);
    cv::detail::MatchesInfo expected;
    // Frame first and template second, as in the model's own matches; with the order swapped,
    // query and train indexes would change places and no comparison of pairs would make sense.
    stitching(model.Features()[0], model.Features()[1], expected);
    std::set<std::pair<int, int>> ours;
    for (const cv::DMatch& m : model.LastMatches())
        ours.emplace(m.queryIdx, m.trainIdx);
    ASSERT_EQ(ours.size(), model.LastMatches().size()) << "a pair found twice";
    std::set<std::pair<int, int>> theirs;
    for (const cv::DMatch& m : expected.matches)
        theirs.emplace(m.queryIdx, m.trainIdx);
    size_t common = 0;
    for (const auto& pair : ours)
        common += theirs.count(pair);
    // The shares below need enough pairs to mean anything. They are checked against both totals,
    // so neither missing pairs nor many extra ones can pass: with 200 pairs on each side, more
    // than 190 must be common.
    ASSERT_GT(theirs.size(), 100u);
    EXPECT_GT(common, 0.95 * theirs.size()) << common << " of " << theirs.size();
    EXPECT_GT(common, 0.95 * ours.size()) << common << " of " << ours.size();
}

TEST(Register, RegistersInPlace)
{
    AlignModel model;
    ASSERT_TRUE(model.SetReference(alignParams(), templ(), {}));
    cv::Mat frame;
    cv::warpAffine(templ(), frame, cv::Mat_<double>({2, 3}, {1, 0, 6, 0, 1, -4}), kFrame, cv::INTER_LINEAR,
        cv::BORDER_REFLECT);
    // Source and destination are the same Mat, so the warp must not read pixels it has already
    // overwritten.
    ASSERT_TRUE(model.Align(alignParams(), frame, frame));
    const cv::Rect inner(180, 140, 400, 300);
    EXPECT_LT(cv::norm(frame(inner), templ()(inner), cv::NORM_L1) / inner.area(), 6.0);
}

struct UnalignedCase {
    const char* name;
    int angleCorrection;
    int colourCamera;
    bool textureless;
};

void PrintTo(const UnalignedCase& c, std::ostream* os)
{
    *os << c.name;
}

class PassesUnaligned : public testing::TestWithParam<UnalignedCase> { };

TEST_P(PassesUnaligned, CopiesTheSource)
{
    const UnalignedCase c = GetParam();
    AlignModel model;
    // Taught with working parameters, so a refusal below comes from the parameters or the frame
    // given to Align and not from a missing reference.
    ASSERT_TRUE(model.SetReference(alignParams(), templ(), {}));
    SystemParams params = alignParams();
    params[kAngleCorrection] = c.angleCorrection;
    params[kColourCamera] = c.colourCamera;

    cv::Mat frame;
    cv::warpAffine(templ(), frame, cv::Mat_<double>({2, 3}, {1, 0, 5, 0, 1, 3}), kFrame, cv::INTER_LINEAR,
        cv::BORDER_REFLECT);
    if (c.textureless) {
        frame.setTo(128);
        cv::Mat noise(frame.size(), CV_8UC1);
        // The upper bound of randu is exclusive, so the noise is 0 or 1 and the frame holds only
        // the levels 128 and 129.
        cv::randu(noise, 0, 2);
        frame += noise;
    }
    // Filled with a level of its own beforehand, so an output that Align left untouched would not
    // match the frame.
    cv::Mat out(kFrame, CV_8UC1, cv::Scalar(9));
    EXPECT_FALSE(model.Align(params, frame, out));
    EXPECT_EQ(cv::norm(out, frame, cv::NORM_INF), 0.0);
}

// The colour camera case keeps angle correction on, so that only the colour switch can cause the
// refusal. The names become test names and must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, PassesUnaligned,
    testing::Values(UnalignedCase{"AngleCorrectionOff", 0, 0, false},
        UnalignedCase{"ColourCamera", 1, 1, false}, UnalignedCase{"TexturelessFrame", 1, 0, true}),
    [](const testing::TestParamInfo<UnalignedCase>& info) { return std::string(info.param.name); });

TEST(Align, PassesUnalignedWhenNothingWasTaught)
{
    AlignModel model;
    cv::Mat out;
    EXPECT_FALSE(model.Align(alignParams(), templ(), out));
    EXPECT_EQ(cv::norm(out, templ(), cv::NORM_INF), 0.0);
}

// ---- Registering only the judged regions' part of the frame ----

struct LiveAreaCase {
    const char* name;
    WarpCase warp;
    cv::Rect area; // frame pixels
};

void PrintTo(const LiveAreaCase& c, std::ostream* os)
{
    *os << c.name;
}

class LiveAreaRegistration : public testing::TestWithParam<LiveAreaCase> { };

// Features of the frame come only from the live area inside the alignment
// mask, and the homography holds inside the area as well as a whole-frame
// registration holds inside the mask.
TEST_P(LiveAreaRegistration, HoldsInsideTheAreaFromItsFeaturesAlone)
{
    const LiveAreaCase c = GetParam();
    const float w = static_cast<float>(kFrame.width);
    const float h = static_cast<float>(kFrame.height);
    const std::vector<cv::Point2f> corners{{0, 0}, {w, 0}, {w, h}, {0, h}};
    const std::vector<cv::Point2f> moved{corners[0] + c.warp.topLeft, corners[1] + c.warp.topRight,
        corners[2] + c.warp.bottomRight, corners[3] + c.warp.bottomLeft};
    const cv::Mat truth = cv::getPerspectiveTransform(corners, moved);
    cv::Mat frame;
    cv::warpPerspective(templ(), frame, truth, kFrame, cv::INTER_LINEAR, cv::BORDER_REFLECT);

    AlignModel model;
    ASSERT_TRUE(model.SetReference(alignParams(), templ(), {}));
    ASSERT_TRUE(model.Estimate(frame, AlignModel::kMatchConfidence));
    // The count has to be taken now, because the next Estimate overwrites the frame's features.
    const size_t wholeFrameFeatures = model.Features()[0].keypoints.size();

    // Needs clone: a plain copy would share the frame's pixels and change along with them, hiding
    // any write.
    const cv::Mat untouched = frame.clone();
    ASSERT_TRUE(model.Estimate(frame, AlignModel::kMatchConfidence, c.area));
    EXPECT_EQ(cv::norm(frame, untouched, cv::NORM_INF), 0.0) << "Estimate does not warp";
    const std::vector<cv::KeyPoint>& live = model.Features()[0].keypoints;
    EXPECT_LT(live.size(), wholeFrameFeatures);
    for (const cv::KeyPoint& k : live) {
        // Keypoints are in feature scale while the area is in frame pixels, so they are divided by
        // the scale first. The bounds allow one pixel of slack for positions on the edge.
        const cv::Point2f p = k.pt / static_cast<float>(model.Scale());
        ASSERT_TRUE(p.x >= c.area.x - 1 && p.y >= c.area.y - 1 && p.x <= c.area.br().x + 1
            && p.y <= c.area.br().y + 1)
            << p;
        ASSERT_NE(model.Mask().at<uchar>(cvRound(k.pt.y), cvRound(k.pt.x)), 0) << k.pt;
    }
    // Only where the live area and the alignment mask overlap were there features to support the
    // estimate. For the area reaching past the mask, (60, 60) with 360x300 leaves (160, 120) with
    // 260x240.
    const cv::Rect judged = c.area & cv::Rect(160, 120, 480, 360);
    const auto [mean, worst] = reprojectionError(truth, model.LastHomography(), judged, kFrame);
    EXPECT_LT(mean, 0.3);
    EXPECT_LT(worst, 1.0);

    // Register with the area is Estimate and the warp.
    cv::Mat aligned;
    ASSERT_TRUE(model.Register(frame, aligned, AlignModel::kMatchConfidence, c.area));
    const cv::Rect inner(judged.x + 20, judged.y + 20, judged.width - 40, judged.height - 40);
    EXPECT_LT(cv::norm(aligned(inner), templ()(inner), cv::NORM_L1) / inner.area(), 6.0);
}

INSTANTIATE_TEST_SUITE_P(Areas, LiveAreaRegistration,
    testing::Values(LiveAreaCase{"ShiftedCentre", {{15, 10}, {15, 10}, {15, 10}, {15, 10}}, {240, 180, 260, 200}},
        LiveAreaCase{"TiltedCentre", {{4, 3}, {-6, 5}, {8, -4}, {-3, -7}}, {240, 180, 260, 200}},
        LiveAreaCase{"TiltedCorner", {{-10, 0}, {0, 12}, {12, 0}, {0, -9}}, {400, 280, 240, 200}},
        LiveAreaCase{"AreaReachingPastTheMask", {{4, 3}, {-6, 5}, {8, -4}, {-3, -7}}, {60, 60, 360, 300}}),
    [](const testing::TestParamInfo<LiveAreaCase>& info) { return std::string(info.param.name); });

TEST(Estimate, AFailureLeavesNoHomography)
{
    AlignModel model;
    ASSERT_TRUE(model.SetReference(alignParams(), templ(), {}));
    cv::Mat frame;
    cv::warpAffine(templ(), frame, cv::Mat_<double>({2, 3}, {1, 0, 6, 0, 1, -4}), kFrame, cv::INTER_LINEAR,
        cv::BORDER_REFLECT);
    ASSERT_TRUE(model.Estimate(frame, AlignModel::kMatchConfidence));
    ASSERT_FALSE(model.LastHomography().empty());

    const cv::Mat textureless(kFrame, CV_8UC1, cv::Scalar(128));
    cv::Mat out;
    EXPECT_FALSE(model.Register(textureless, out, AlignModel::kMatchConfidence));
    EXPECT_TRUE(model.LastHomography().empty()) << "a frame that did not register must not keep an old warp";

    // Puts a valid homography back first, so that finding none afterwards is the work of the
    // second failure and not left from the one before.
    ASSERT_TRUE(model.Estimate(frame, AlignModel::kMatchConfidence));
    EXPECT_FALSE(model.Estimate(frame, AlignModel::kMatchConfidence, cv::Rect(700, 500, 50, 50)))
        << "an area beside the frame";
    EXPECT_TRUE(model.LastHomography().empty());
}

struct AreaForCase {
    const char* name;
    std::vector<cv::Rect> regions;
    int margin;
    cv::Rect expected;
};

void PrintTo(const AreaForCase& c, std::ostream* os)
{
    *os << c.name;
}

class LiveAreaFor : public testing::TestWithParam<AreaForCase> { };

TEST_P(LiveAreaFor, IsTheRegionsBoxGrownAndClipped)
{
    const AreaForCase c = GetParam();
    EXPECT_EQ(AlignModel::LiveAreaFor(c.regions, kFrame, c.margin), c.expected);
}

// Clipping, worked through: the region at (10, 400) grown by 48 spans -38 to 158 across and 352 to
// 548 down, and the 640x480 frame cuts that to (0, 352) with 158x128. A region wholly outside must
// not stretch the box, and without regions the result is empty whatever the margin.
INSTANTIATE_TEST_SUITE_P(Cases, LiveAreaFor,
    testing::Values(AreaForCase{"OneRegion", {{100, 100, 50, 40}}, 10, {90, 90, 70, 60}},
        AreaForCase{"TwoRegions", {{100, 100, 50, 40}, {300, 200, 20, 20}}, 0, {100, 100, 220, 120}},
        AreaForCase{"ClippedAtTheFrame", {{10, 400, 100, 100}}, 48, {0, 352, 158, 128}},
        AreaForCase{"RegionOutsideIgnored", {{700, 10, 20, 20}, {100, 100, 10, 10}}, 0, {100, 100, 10, 10}},
        AreaForCase{"NoRegions", {}, 48, {}}),
    [](const testing::TestParamInfo<AreaForCase>& info) { return std::string(info.param.name); });

// Real photographs with a measured homography: the graffiti wall of the
// affine-covariant region benchmark, shipped with Debian's opencv-doc.
const char* const kGrafDir = "/usr/share/doc/opencv-doc/examples/data/";

TEST(Register, RecoversTheViewpointChangeOfRealPhotographs)
{
    const std::string dir = kGrafDir;
    const cv::Mat first = cv::imread(dir + "graf1.png", cv::IMREAD_GRAYSCALE);
    const cv::Mat third = cv::imread(dir + "graf3.png", cv::IMREAD_GRAYSCALE);
    cv::FileStorage file(dir + "H1to3p.xml", cv::FileStorage::READ);
    if (first.empty() || third.empty() || !file.isOpened())
        GTEST_SKIP() << "opencv-doc's graf images are not installed";
    cv::Mat truth;
    file["H13"] >> truth;
    ASSERT_EQ(truth.size(), cv::Size(3, 3));

    AlignModel model;
    ASSERT_TRUE(model.SetReference(alignParams(), first, {}));
    EXPECT_NEAR(model.Scale(), 0.988, 1e-3);
    cv::Mat aligned;
    ASSERT_TRUE(model.Align(alignParams(), third, aligned));
    // The default alignment area again, since no areas were given. Features came only from there,
    // so the estimate is measured only there.
    const cv::Rect area(first.cols / 4, first.rows / 4, 3 * first.cols / 4, 3 * first.rows / 4);
    // The matcher's k-d trees are randomised, so the estimate varies from run
    // to run: typically 1 px on average and 4 px at the far corners, at worst
    // about 4 and 9.
    const auto [mean, worst] = reprojectionError(truth, model.LastHomography(), area, third.size());
    EXPECT_LT(mean, 5.0);
    EXPECT_LT(worst, 12.0);
}

// The same photographs registered on a box of the wall only, as for regions
// judged there: the homography holds inside the box as the whole frame's does.
TEST(Register, RecoversTheViewpointChangeOfRealPhotographsInsideALiveArea)
{
    const std::string dir = kGrafDir;
    const cv::Mat first = cv::imread(dir + "graf1.png", cv::IMREAD_GRAYSCALE);
    const cv::Mat third = cv::imread(dir + "graf3.png", cv::IMREAD_GRAYSCALE);
    cv::FileStorage file(dir + "H1to3p.xml", cv::FileStorage::READ);
    if (first.empty() || third.empty() || !file.isOpened())
        GTEST_SKIP() << "opencv-doc's graf images are not installed";
    cv::Mat truth;
    file["H13"] >> truth;

    AlignModel model;
    ASSERT_TRUE(model.SetReference(alignParams(), first, {}));
    // Regions over the middle of the wall, as the template shows it; the
    // third view sees that part of the wall shifted by up to 60 pixels, which
    // the margin around the regions must hold.
    const std::vector<cv::Rect> regions{{300, 260, 160, 120}, {480, 300, 120, 160}};
    // The two regions together span (300, 260) to (600, 460); the margin of 96 makes that (204,
    // 164) to (696, 556). The box is computed in template pixels but applied to the third view, so
    // the margin has to cover the shift between them.
    const cv::Rect box = AlignModel::LiveAreaFor(regions, first.size(), 96);
    ASSERT_TRUE(model.Estimate(third, AlignModel::kMatchConfidence));
    const size_t wholeFrameFeatures = model.Features()[0].keypoints.size();
    cv::Mat aligned;
    ASSERT_TRUE(model.Register(third, aligned, AlignModel::kMatchConfidence, box));
    // Shows that the box really limited the search; without this a registration that ignored it
    // would pass the accuracy checks as well.
    EXPECT_LT(model.Features()[0].keypoints.size(), 0.7 * wholeFrameFeatures);
    // Accuracy is measured over the regions alone, without the margin, because only there does the
    // result have to hold.
    const cv::Rect judged = regions[0] | regions[1];
    const auto [mean, worst] = reprojectionError(truth, model.LastHomography(), judged, third.size());
    EXPECT_LT(mean, 5.0);
    EXPECT_LT(worst, 12.0);
}

} // namespace
