/*
 * Teaches a structure model on noisy pictures of a synthetic steel floor, then checks what it
 * marks and what it must leave alone. A test changes a copy of the floor, photographs it and
 * counts the marks inside and outside the changed place. Teaching goes through Init, AddSample and
 * Finish in that order before Detect is asked for marks. The floor, the taught shots and the
 * judged shots draw on one random generator per cavity, so adding or moving a shot changes the
 * noise of those after it. The last test hands the model to the defect judge together with the
 * grey band.
 */
#include "vision/StructureModel.h"

#include "tests/support/PropertySeeds.h"
#include "vision/DefectModel.h"
#include "vision/RegionJudge.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 160;
// Even grown by 4 pixels it ends at y = 87, above the rib around y = 125, and it is clear of the
// pin at (60, 60). It also lies wholly in the right half, which the mask test needs.
const cv::Rect kPart(118, 44, 40, 40); // where the test parts lie

// A cavity floor: spark-eroded steel (fine texture), an ejector pin's fitting gap
// and a rib; photographed with sensor noise, in any light and shifted a little.
struct Cavity {
    explicit Cavity(uint32_t seed)
        : rng(seed)
    {
        cv::Mat1f grain(kHeight, kWidth);
        rng.fill(grain, cv::RNG::NORMAL, 0, 6);
        cv::GaussianBlur(grain, grain, cv::Size(0, 0), 1.2);
        floor = 110 + grain;
        cv::circle(floor, cv::Point(60, 60), 12, cv::Scalar(80), 2, cv::LINE_AA); // pin gap
        cv::line(floor, cv::Point(20, 125), cv::Point(180, 125), cv::Scalar(145), 6, cv::LINE_AA); // rib
        cv::GaussianBlur(floor, floor, cv::Size(0, 0), 0.7);
    }

    // light(x, y): the lamp's factor at a pixel.
    cv::Mat1b Photograph(
        const cv::Mat1f& scene, cv::Point2f shift = {}, const std::function<float(int, int)>& light = nullptr)
    {
        // The lamp's factor goes on first, then the shift, and the noise last: interpolating a
        // shifted picture would smooth the noise, and the lamp must not scale it.
        cv::Mat1f lit = scene.clone();
        if (light)
            for (int y = 0; y < lit.rows; ++y)
                for (int x = 0; x < lit.cols; ++x)
                    lit(y, x) *= light(x, y);
        if (shift != cv::Point2f()) {
            // A positive shift moves the picture right and down. Repeating the border pixels fills
            // the uncovered strip; a black strip would be a strong edge that the cavity doesn't
            // have.
            const cv::Matx23f move(1, 0, shift.x, 0, 1, shift.y);
            cv::warpAffine(lit, lit, move, lit.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        }
        cv::Mat1f noise(lit.size());
        rng.fill(noise, cv::RNG::NORMAL, 0, 2);
        cv::Mat1b shot;
        cv::Mat(lit + noise).convertTo(shot, CV_8U);
        return shot;
    }

    cv::RNG rng;
    // The floor without sensor noise. Tests lay parts on a clone, since the same floor serves for
    // several scenes.
    cv::Mat1f floor;
};

cv::Mat1b FullMask()
{
    return cv::Mat1b(kHeight, kWidth, uchar(255));
}

// Five good cycles taught, as the factory's teach does.
void Teach(StructureModel& model, Cavity& cavity, const cv::Mat1b& mask = FullMask())
{
    // A failed ASSERT leaves only this helper and the calling test runs on, which is why a test
    // may check IsTrained() itself.
    ASSERT_TRUE(model.Init(kWidth, kHeight, mask));
    for (int t = 0; t < 5; ++t)
        ASSERT_TRUE(model.AddSample(cavity.Photograph(cavity.floor)));
    model.Finish();
}

// Starts from empty marks and a new scratch on each call, so the count holds nothing from an
// earlier picture.
int Marked(const StructureModel& model, const cv::Mat& image, cv::Mat1b& marks)
{
    marks = cv::Mat1b::zeros(kHeight, kWidth);
    pixelops::RowSpan span;
    StructureModel::Scratch scratch;
    EXPECT_TRUE(model.Detect(image, marks, span, scratch));
    return cv::countNonZero(marks);
}

int MarkedOutside(const cv::Mat1b& marks, cv::Rect where)
{
    // Works on a copy, so the caller's marks survive. The rectangle is cut to the picture first
    // because OpenCV rejects a view that reaches past the border.
    cv::Mat1b outside = marks.clone();
    outside(where & cv::Rect(0, 0, kWidth, kHeight)).setTo(0);
    return cv::countNonZero(outside);
}

// Adds the margin on each side: kPart grown by 4 becomes 48 x 48 at (114, 40).
cv::Rect Grown(cv::Rect r, int by)
{
    return cv::Rect(r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by);
}

struct PartCase {
    const char* name;
    std::function<void(cv::Mat1f&)> lay;
};

// Parts whose grey is close to the steel's: each differs from it only a little,
// or not at all, inside its outline.
const PartCase kParts[] = {
    {"low-contrast body 15 levels above the steel",
        [](cv::Mat1f& scene) {
            // This is a view into the scene, so drawing on it changes the scene itself.
            cv::Mat1f part = scene(kPart);
            cv::Mat1b body(kPart.size(), uchar(0));
            cv::circle(body, cv::Point(20, 20), 15, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
            cv::Mat1f smooth(kPart.size(), 125.0f);
            // The mask copies wherever it isn't zero, so the soft rim counts in full. The flat 125
            // replaces the grain as well, 15 above the steel's mean of 110.
            smooth.copyTo(part, body);
        }},
    {"low-contrast body 12 levels below the steel, with a shadow on one side",
        [](cv::Mat1f& scene) {
            cv::Mat1f part = scene(kPart);
            // The shadow is drawn first and a little down and to the right. The body then covers
            // most of it and leaves a dark line on that side.
            cv::ellipse(
                part, cv::Point(21, 22), cv::Size(14, 10), 30, 0, 360, cv::Scalar(85), 2, cv::LINE_AA);
            cv::ellipse(part, cv::Point(20, 20), cv::Size(14, 10), 30, 0, 360, cv::Scalar(98), cv::FILLED,
                cv::LINE_AA);
        }},
    {"clear body 6 levels above the steel with a bright rim",
        [](cv::Mat1f& scene) {
            cv::Mat1f part = scene(kPart);
            // Raising a copy of the steel by 6 keeps its grain visible through the part, so apart
            // from the rim only the level changes.
            cv::Mat1f body = part.clone();
            cv::Mat1b inside(kPart.size(), uchar(0));
            cv::circle(inside, cv::Point(20, 20), 14, cv::Scalar(255), cv::FILLED);
            body += 6;
            body.copyTo(part, inside);
            cv::circle(part, cv::Point(20, 20), 14, cv::Scalar(170), 2, cv::LINE_AA);
        }},
};

} // namespace

TEST(StructureModel, MarksPartsThatDifferLittleInGrey)
{
    const testsupport::SeedBatch seeds = testsupport::seedBatch(3);
    for (int run = 0; run < seeds.runs; ++run) {
        const uint32_t seed = seeds.seed(run);
        SCOPED_TRACE("seed " + std::to_string(seed) + " (MM_PROPERTY_SEED=" + std::to_string(seed)
            + " MM_PROPERTY_RUNS=1 replays it)");
        Cavity cavity(seed);
        StructureModel model;
        Teach(model, cavity);
        ASSERT_TRUE(model.IsTrained());
        for (const PartCase& part : kParts) {
            SCOPED_TRACE(part.name);
            cv::Mat1f scene = cavity.floor.clone();
            part.lay(scene);
            cv::Mat1b marks;
            EXPECT_GT(Marked(model, cavity.Photograph(scene), marks), 100);
            // The bodies end about 5 pixels inside kPart, so with the margin of 4 a mark may lie
            // some 9 pixels beyond an outline.
            EXPECT_EQ(0, MarkedOutside(marks, Grown(kPart, 4)));
        }
    }
}

TEST(StructureModel, MarksEdgesAPartHides)
{
    // A flat part exactly the steel's mean grey over the pin: no new edge of its
    // own worth the name, but the pin's gap is gone.
    Cavity cavity(testsupport::seedBatch(1).base);
    StructureModel model;
    Teach(model, cavity);
    cv::Mat1f scene = cavity.floor.clone();
    // Its centre is (60, 60), the pin's own. The disc of radius 19 therefore hides the whole gap
    // of radius 12.
    const cv::Rect cover(40, 40, 40, 40);
    cv::Mat1b round(cover.size(), uchar(0));
    cv::circle(round, cv::Point(20, 20), 19, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
    cv::Mat1f flat(cover.size(), 110.0f);
    cv::GaussianBlur(flat, flat, cv::Size(0, 0), 1);
    flat.copyTo(scene(cover), round);
    cv::Mat1b marks;
    EXPECT_GT(Marked(model, cavity.Photograph(scene), marks), 100);
    EXPECT_EQ(0, MarkedOutside(marks, Grown(cover, 4)));
}

TEST(StructureModel, IgnoresTheLampAndAShiftWithinItsTolerance)
{
    const testsupport::SeedBatch seeds = testsupport::seedBatch(3);
    for (int run = 0; run < seeds.runs; ++run) {
        const uint32_t seed = seeds.seed(run);
        SCOPED_TRACE("seed " + std::to_string(seed));
        Cavity cavity(seed);
        StructureModel model;
        Teach(model, cavity);
        const struct {
            const char* name;
            cv::Point2f shift;
            std::function<float(int, int)> light;
        } cases[] = {
            {"lamp at 75 %", {}, [](int, int) { return 0.75f; }},
            {"lamp at 130 %", {}, [](int, int) { return 1.3f; }},
            {"lamp brighter to the right", {}, [](int x, int) { return 0.85f + 0.3f * x / kWidth; }},
            {"vignetting", {},
                [](int x, int y) {
                    // Both distances are divided by the width, which keeps the falloff round. In a
                    // corner dx is 0.5 and dy 0.4, so the factor is 1 - 0.4 * 0.41, about 0.84.
                    const float dx = (x - kWidth / 2.0f) / kWidth, dy = (y - kHeight / 2.0f) / kWidth;
                    return 1.0f - 0.4f * (dx * dx + dy * dy); // 16 % darker in the corners
                }},
            {"shifted 1 px", {1, 0}, nullptr},
            {"shifted 2 px down", {0, 2}, nullptr},
            {"shifted 1.5 px diagonally, lamp at 85 %", {1.5f, -1.5f}, [](int, int) { return 0.85f; }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            cv::Mat1b marks;
            EXPECT_EQ(0, Marked(model, cavity.Photograph(cavity.floor, c.shift, c.light), marks));
        }
        // Beyond the tolerance the cavity's own edges are out of place.
        cv::Mat1b marks;
        // Six pixels, against about 2.1 for the longest shift above.
        EXPECT_GT(Marked(model, cavity.Photograph(cavity.floor, {6, 0}), marks), 0);
    }
}

TEST(StructureModel, ReadsOnlyItsRegionAndReportsOnlyInsideItsMask)
{
    Cavity cavity(testsupport::seedBatch(1).base);
    cv::Mat1b mask = FullMask();
    mask(cv::Rect(0, 0, kWidth / 2, kHeight)).setTo(0); // the left half is not judged
    StructureModel model;
    Teach(model, cavity, mask);

    cv::Mat1f scene = cavity.floor.clone();
    kParts[0].lay(scene); // on the right
    // Brighter against the steel than the part on the right, so it would hardly go unnoticed if
    // the mask were ignored.
    cv::circle(scene, cv::Point(40, 100), 15, cv::Scalar(130), cv::FILLED); // on the left
    const cv::Mat1b region = cavity.Photograph(scene);

    // The same region as a view into a larger frame whose other pixels are anything.
    cv::Mat1b frame(kHeight + 40, kWidth + 60);
    // Random surroundings make a read beyond the region show up as a difference between the two
    // results.
    cv::randu(frame, 0, 256);
    const cv::Rect at(30, 20, kWidth, kHeight);
    region.copyTo(frame(at));

    cv::Mat1b alone, inFrame;
    // Both calls get the one photograph, because a second one would carry other noise and the
    // marks could not be compared pixel by pixel.
    const int count = Marked(model, region, alone);
    EXPECT_GT(count, 100);
    EXPECT_EQ(count, Marked(model, frame(at), inFrame));
    EXPECT_EQ(0, cv::norm(alone, inFrame, cv::NORM_INF));
    EXPECT_EQ(0, cv::countNonZero(alone(cv::Rect(0, 0, kWidth / 2, kHeight))));
}

TEST(StructureModel, UntrainedOrMisfitModelsMarkNothing)
{
    StructureModel model;
    // Shared by the refused Detect calls below and checked once at the end, so a refusal has to
    // leave both the marks and the span untouched.
    cv::Mat1b marks = cv::Mat1b::zeros(kHeight, kWidth);
    pixelops::RowSpan span;
    StructureModel::Scratch scratch;
    EXPECT_FALSE(model.Detect(cv::Mat1b(kHeight, kWidth, uchar(9)), marks, span, scratch));
    EXPECT_FALSE(model.Init(kWidth, kHeight, cv::Mat1b(10, 10, uchar(255))));
    Cavity cavity(1);
    Teach(model, cavity);
    EXPECT_FALSE(model.AddSample(cv::Mat1b(10, 10, uchar(0))));
    // A single missing row is enough to be refused, even by a trained model.
    EXPECT_FALSE(model.Detect(cv::Mat1b(kHeight - 1, kWidth, uchar(9)), marks, span, scratch));
    EXPECT_EQ(0, cv::countNonZero(marks));
    EXPECT_TRUE(span.Empty());
}

// The judge adds the structure's marks to the grey band's and judges the band in
// the templates' light: a faint part is found, a dimmer lamp is not a defect.
TEST(StructureModel, JoinsTheGreyBandInTheDefectJudge)
{
    Cavity cavity(testsupport::seedBatch(1).base);
    DefectModel band;
    StructureModel structure;
    ASSERT_TRUE(band.Init(kWidth, kHeight, FullMask()));
    ASSERT_TRUE(structure.Init(kWidth, kHeight, FullMask()));
    for (int t = 0; t < 5; ++t) {
        // One shot feeds both models, so they learn from the same noise.
        const cv::Mat1b shot = cavity.Photograph(cavity.floor);
        band.AddSample(shot);
        structure.AddSample(shot);
    }
    band.Finish(25, 0);
    structure.Finish();

    RegionJudge judge;
    const DefectLimits limits; // filter size 3, area 100: a new region's
    cv::Mat1f scene = cavity.floor.clone();
    kParts[0].lay(scene);
    const cv::Mat1b faint = cavity.Photograph(scene);
    const cv::Mat1b dim = cavity.Photograph(cavity.floor, {}, [](int, int) { return 0.8f; });
    RegionResult result;
    cv::Mat1b overlay(kHeight, kWidth);

    judge.JudgeDefect(band, faint, limits, cv::Point(), overlay, result);
    EXPECT_TRUE(result.ok) << "the grey band alone misses it: " << result.value;
    // The offset stands for the region's place in a frame. Alarms come back shifted by it, while
    // the overlay keeps the region's own coordinates, as the next checks show.
    judge.JudgeDefect(band, faint, limits, cv::Point(500, 300), overlay, result, &structure);
    EXPECT_FALSE(result.ok);
    ASSERT_GT(result.alarmCount, 0);
    // Adding 2 to the corner lets the alarm begin up to 2 pixels left of or above kPart.
    EXPECT_TRUE((kPart + cv::Point(500, 300)).contains(result.alarms[0].tl() + cv::Point(2, 2)));
    EXPECT_GT(cv::countNonZero(overlay(kPart)), 100);

    // At 80 % the mean grey of 110 falls to 88, 22 levels lower with nothing on the steel.
    judge.JudgeDefect(band, dim, limits, cv::Point(), overlay, result);
    EXPECT_FALSE(result.ok) << "the lamp at 80 % leaves the band";
    judge.JudgeDefect(band, dim, limits, cv::Point(), overlay, result, &structure);
    EXPECT_TRUE(result.ok) << result.value;
    // The overlay is reused from the call before, so this also needs the judge to clear old marks.
    EXPECT_EQ(0, cv::countNonZero(overlay));
}
