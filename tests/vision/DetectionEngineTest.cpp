/*
 * Drives the detection engine through whole runs on a test rig and checks what comes out: verdicts
 * and overlay in the camera state, rows handed to the results, and texts in the record. A test
 * adds regions, lets Build set up state and engine for one frame size, then hands frames to
 * Detect. Template files must be on disk before Build to be loaded. After changing regions the
 * tests call ActiveSetChanged and usually train again; changed ignore points need the training
 * alone. Some tests use sample mould pictures, others small synthetic frames worked out by hand.
 */
#include "tests/vision/EngineRig.h"

#include "vision/FrameChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <limits>
#include <optional>

namespace {

using enginerig::Cavities;
using enginerig::Rig;
using enginerig::SamplePicture;

constexpr int kCavity = 1; // the mould detection

// The clean mould as a second photograph would show it: the same scene with sensor noise.
cv::Mat NoisyCopy(const cv::Mat& image, double sigma = 3.0)
{
    // Noise goes below zero as well as above, so it is made and added in signed 16 bits; bytes
    // would lose the negative half.
    cv::Mat noise(image.size(), CV_16SC1);
    // The fixed seed gives the same noise on each run, so a verdict cannot change from one run to
    // the next.
    cv::RNG rng(11);
    rng.fill(noise, cv::RNG::NORMAL, 0, sigma);
    cv::Mat out;
    cv::Mat wide;
    image.convertTo(wide, CV_16SC1);
    cv::add(wide, noise, wide);
    // The conversion saturates: 254 plus a noise of 3 becomes 255 instead of wrapping round to 1.
    wide.convertTo(out, CV_8UC1);
    return out;
}

// Where the lid lies: the largest patch that differs between the two pictures.
cv::Rect PartArea(const cv::Mat& clean, const cv::Mat& stuck)
{
    cv::Mat diff;
    cv::absdiff(clean, stuck, diff);
    // Strictly above 40 counts: a difference of 40 becomes 0, one of 41 becomes 255. Smaller
    // differences between the two photographs drop out here.
    cv::threshold(diff, diff, 40, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(diff, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    cv::Rect best;
    // Patches are compared by the area of their bounding box, not of their outline. With no
    // difference at all the result stays an empty rectangle.
    for (const auto& c : contours)
        if (cv::boundingRect(c).area() > best.area())
            best = cv::boundingRect(c);
    return best;
}

// Makes the folder first, since imwrite does not. The result must be checked by the caller: a
// failed write would leave the detection without its taught picture.
bool WriteTemplate(const QString& path, const cv::Mat& image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return cv::imwrite(path.toStdString(), image);
}

// One grey camera on the sample mould, with a defect region on each of the four cavities and the
// clean picture as template 0. The tests start from a built rig and change what they need.
class SampleMould : public testing::Test {
protected:
    void SetUp() override
    {
        clean = SamplePicture("template0.bmp");
        stuck = SamplePicture("template1.bmp");
        ASSERT_FALSE(clean.empty()) << "sample pictures missing: build the sample_images target";
        ASSERT_FALSE(stuck.empty());
        // Must come before Build, which loads it. Folder cammer12 belongs to camera 0 and
        // detection index 1, each digit being one above its index.
        ASSERT_TRUE(WriteTemplate("cammer12/template0.bmp", clean));
        for (const QRect& cavity : Cavities())
            rig.Add(kCavity, cavity, kFunctionDefect, 3, 25, 100);
        // The frame takes the size of the picture, because a template of another size would leave
        // the detection not judged.
        rig.Build(clean.cols, clean.rows);
    }

    // Verdicts in the order the regions were added, so that index 1 is the second cavity.
    std::vector<bool> RegionVerdicts() const
    {
        std::vector<bool> verdicts;
        for (const RegionResult& outcome : rig.state->Outcomes(kCavity))
            verdicts.push_back(outcome.ok);
        return verdicts;
    }

    cv::Mat clean;
    cv::Mat stuck;
    Rig rig;
};

TEST_F(SampleMould, CleanCavityPasses)
{
    rig.Detect(kCavity, NoisyCopy(clean));

    EXPECT_TRUE(rig.state->cameraOk);
    EXPECT_EQ(RegionVerdicts(), std::vector<bool>({true, true, true, true}));
    // One run of a detection hands over one row, with a result for the whole and one for each
    // judged region.
    ASSERT_EQ(rig.results.rows.size(), 1u);
    EXPECT_EQ(rig.results.rows[0].result, 1);
    EXPECT_EQ(rig.results.rows[0].regionResults, QVector<int>({1, 1, 1, 1}));
    EXPECT_TRUE(rig.record.texts.isEmpty());
}

TEST_F(SampleMould, PartLeftInACavityFailsWithItsAlarmsOnThePart)
{
    rig.Detect(kCavity, stuck);

    EXPECT_FALSE(rig.state->cameraOk);
    EXPECT_EQ(RegionVerdicts(), std::vector<bool>({true, false, true, true}));
    // The part lies in the second cavity, region index 1; the other three must stay good on the
    // same frame.
    const RegionResult& ng = rig.state->Outcomes(kCavity)[1];
    ASSERT_GT(ng.alarmCount, 0);
    const cv::Rect part = PartArea(clean, stuck);
    // The part's box grown by 10 pixels on each side, hence 20 more in width and height.
    const cv::Rect near(part.x - 10, part.y - 10, part.width + 20, part.height + 20);
    cv::Rect largest;
    // The entries in use are the first alarmCount ones, so the loop stops there and not at the end
    // of the array.
    for (int i = 0; i < ng.alarmCount; ++i) {
        const cv::Rect& alarm = ng.alarms[static_cast<size_t>(i)];
        // The intersection equals the alarm exactly when the alarm lies wholly inside the grown
        // box; mere overlap would not pass.
        EXPECT_EQ(alarm & near, alarm) << "alarm " << i << " lies off the part";
        if (alarm.area() > largest.area())
            largest = alarm;
    }
    // One alarm must cover more than half of the part's box, so a few scattered specks on it would
    // not do.
    EXPECT_GT(largest.area(), part.area() / 2);
    EXPECT_GT(ng.value, 100);
    // The overlay marks the part and nothing far from it.
    EXPECT_GT(cv::countNonZero(rig.state->Overlay()(part)), 0);
    // A copy, since blanking the part below would otherwise change the state's own overlay.
    cv::Mat outside = rig.state->Overlay().clone();
    outside(near).setTo(0);
    EXPECT_EQ(cv::countNonZero(outside), 0);

    ASSERT_EQ(rig.results.rows.size(), 1u);
    const ResultRecord& row = rig.results.rows[0];
    EXPECT_EQ(row.detect, kCavity);
    EXPECT_EQ(row.result, 0);
    EXPECT_EQ(row.regionResults, QVector<int>({1, 0, 1, 1}));
    // The leading 0 stands for the defect function, as spot rows lead with 1 and temperature rows
    // with 9. The measured value follows, then the parameters with the first moved to the end: 3,
    // 25, 100 are written as 25, 100, 3.
    EXPECT_EQ(row.regionDetails[1], QVector<int>({0, ng.value, 25, 100, 3}));
}

TEST_F(SampleMould, IgnoreAreaOverThePartMakesItPass)
{
    const cv::Rect part = PartArea(clean, stuck);
    // Twelve pixels of margin on each side, so that the edge of the part is covered too.
    rig.Add(kCavity, QRect(part.x - 12, part.y - 12, part.width + 24, part.height + 24), kFunctionIgnoreArea);
    // The region was added after Build. The engine has to learn of the changed set first and is
    // then trained with the new ignore area.
    rig.engine->ActiveSetChanged();
    rig.engine->TrainDetection(kCavity);

    rig.Detect(kCavity, stuck);

    EXPECT_TRUE(rig.state->cameraOk);
    // The ignore area itself has no verdict and no entry in the row.
    EXPECT_EQ(rig.results.rows.back().regionResults, QVector<int>({1, 1, 1, 1}));
}

TEST_F(SampleMould, IgnorePointsOverThePartMakeItPass)
{
    const cv::Rect part = PartArea(clean, stuck);
    cv::Mat points(clean.size(), CV_8UC1, cv::Scalar(0));
    // Nonzero means ignored: 1 works here just as 255 does in the tests on small frames.
    points(cv::Rect(part.x - 12, part.y - 12, part.width + 24, part.height + 24)).setTo(1);
    ASSERT_TRUE(rig.state->SetIgnorePoints(kCavity, points));
    rig.engine->TrainDetection(kCavity);

    rig.Detect(kCavity, stuck);

    EXPECT_TRUE(rig.state->cameraOk);
}

TEST_F(SampleMould, TwoTemplatesOfTheCleanMouldStillCatchThePart)
{
    // Slot 0 already holds the clean picture, so the added one must get index 1 or higher.
    ASSERT_GE(rig.state->AddTemplate(kCavity, NoisyCopy(clean, 2.0)), 1);
    rig.engine->TrainRegions(kCavity);

    rig.Detect(kCavity, NoisyCopy(clean));
    EXPECT_TRUE(rig.state->cameraOk);
    // The second template widens what counts as normal by a noisy clean mould; it must not widen
    // it so far that the part passes.
    rig.Detect(kCavity, stuck);
    EXPECT_FALSE(rig.state->cameraOk);
}

TEST_F(SampleMould, BrightnessMatchingForgivesADimmerFrame)
{
    cv::Mat dim;
    clean.convertTo(dim, CV_8UC1, 0.8);
    rig.Detect(kCavity, dim);
    EXPECT_FALSE(rig.state->cameraOk);

    // Switched on without a new training: the next run already uses it.
    rig.params[179] = 1;
    rig.Detect(kCavity, dim);
    EXPECT_TRUE(rig.state->cameraOk);
    // The reference is the length of the template taken as one vector of grey values. A frame at
    // 0.8 of the brightness has about 0.8 of that length, and the ratio of 1.25 between them
    // undoes the dimming.
    EXPECT_DOUBLE_EQ(rig.engine->ReferenceNorm(kCavity), cv::norm(clean, cv::NORM_L2));
}

TEST_F(SampleMould, MotionCorrectionFindsAShiftedMould)
{
    // The whole mould moved 7 pixels right and 3 down.
    cv::Mat shifted(clean.size(), CV_8UC1, cv::Scalar(0));
    // The last 7 columns and 3 rows move out of the picture, and the first 7 columns and 3 rows
    // stay at 0.
    clean(cv::Rect(0, 0, clean.cols - 7, clean.rows - 3))
        .copyTo(shifted(cv::Rect(7, 3, clean.cols - 7, clean.rows - 3)));
    // Run once without correction, to show that the shift alone is enough to fail the mould.
    rig.Detect(kCavity, shifted);
    EXPECT_FALSE(rig.state->cameraOk);

    // Here 0 switches the correction on; -1 is the value for off.
    rig.params[129] = 0;
    rig.params[174] = 50; // search 50 pixels around the taught place
    rig.Add(kCavity, QRect(480, 200, 960, 680), kFunctionPosition, 10, 10, 10);
    rig.engine->ActiveSetChanged();
    // The position region has to be taught on the unshifted template before a frame can be
    // searched for it.
    rig.engine->TrainDetection(kCavity);
    rig.Detect(kCavity, shifted);

    EXPECT_TRUE(rig.state->cameraOk);
    // The located frame is the clean mould again, up to the uncovered border.
    const cv::Rect inner(20, 20, clean.cols - 40, clean.rows - 40);
    // A largest difference of 0 means each pixel is restored: a shift by whole pixels needs no
    // interpolation.
    EXPECT_EQ(cv::norm(rig.state->Located()(inner), clean(inner), cv::NORM_INF), 0);
}

TEST_F(SampleMould, ResamplingReplacesTheFirstTemplate)
{
    rig.state->Raw().setTo(0);
    // The picture is put into the raw buffer and no detection is run, since SaveReTrainImage takes
    // its picture from there.
    stuck.copyTo(rig.state->Raw());
    rig.engine->SaveReTrainImage(kCavity);
    rig.engine->TrainDetection(kCavity);

    EXPECT_EQ(cv::norm(rig.state->Template(kCavity, 0), stuck, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(rig.state->Display(), stuck, cv::NORM_INF), 0);
    // IMREAD_UNCHANGED keeps the file's own channels. The default would turn grey into three
    // channels and fail the type check.
    const cv::Mat onDisk = cv::imread("cammer12/template0.bmp", cv::IMREAD_UNCHANGED);
    ASSERT_EQ(onDisk.type(), CV_8UC1);
    EXPECT_EQ(cv::norm(onDisk, stuck, cv::NORM_INF), 0);
    // The part is now what the cavity looks like.
    rig.Detect(kCavity, stuck);
    EXPECT_TRUE(rig.state->cameraOk);
}

// Small synthetic frames for the driver's own rules.
class SmallFrame : public testing::Test {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    cv::Mat Plain(int grey = 100) const { return cv::Mat(kHeight, kWidth, CV_8UC1, cv::Scalar(grey)); }

    Rig rig;
};

TEST_F(SmallFrame, CameraWithoutTemplatesStartsWithTheSyntheticOneAndCanBeJudged)
{
    rig.Add(kCavity, QRect(20, 20, 120, 80), kFunctionDefect);
    rig.Build(kWidth, kHeight);

    ASSERT_EQ(rig.state->ValidTemplateCount(kCavity), 1);
    const cv::Mat& synthetic = rig.state->Template(kCavity, 0);
    // A white box on black: with 160 x 120 the quarters are 40 and 30, so it covers columns 40 to
    // 120 and rows 30 to 90. The extra 1 includes the far edge.
    const int w4 = kWidth / 4;
    const int h4 = kHeight / 4;
    cv::Mat expected(kHeight, kWidth, CV_8UC1, cv::Scalar(0));
    expected(cv::Rect(w4, h4, 2 * w4 + 1, 2 * h4 + 1)).setTo(255);
    EXPECT_EQ(cv::norm(synthetic, expected, cv::NORM_INF), 0);

    // The template itself passes, and a black frame fails as the white box, which lies wholly
    // inside the region, is gone.
    rig.Detect(kCavity, expected);
    EXPECT_TRUE(rig.state->cameraOk);
    rig.Detect(kCavity, Plain(0));
    EXPECT_FALSE(rig.state->cameraOk);
}

// None of these three region kinds has a verdict. The detection then counts as good, but no row is
// written, so it leaves no result that was never judged.
TEST_F(SmallFrame, OnlyPositionAndIgnoreAreaJudgeNothingAndHandNothingOver)
{
    rig.Add(kCavity, QRect(20, 20, 60, 40), kFunctionPosition, 10, 10, 10);
    rig.Add(kCavity, QRect(90, 20, 40, 40), kFunctionIgnoreArea);
    rig.Add(kCavity, QRect(10, 70, 40, 40), kFunctionAngleCorrection, 1, 1, 1);
    rig.Build(kWidth, kHeight);

    rig.Detect(kCavity, Plain());

    EXPECT_TRUE(rig.state->cameraOk);
    EXPECT_TRUE(rig.state->temperatureOk);
    EXPECT_TRUE(rig.results.rows.empty());
    EXPECT_TRUE(rig.record.texts.isEmpty());
}

TEST_F(SmallFrame, IgnoreAreaOverIgnorePointsKeepsThePointsIgnored)
{
    rig.Add(kCavity, QRect(40, 40, 30, 20), kFunctionIgnoreArea);
    rig.Build(kWidth, kHeight);
    cv::Mat points(kHeight, kWidth, CV_8UC1, cv::Scalar(0));
    // at() takes row before column: this is x 50, y 45, inside the ignore area, which spans x 40
    // to 69 and y 40 to 59.
    points.at<uchar>(45, 50) = 255; // under the ignore area
    points.at<uchar>(10, 10) = 1; // alone
    ASSERT_TRUE(rig.state->SetIgnorePoints(kCavity, points));
    rig.engine->TrainRegions(kCavity);

    // In the valid area 255 is judged and 0 is ignored. The point under the ignore area must stay
    // 0, which would fail if the two were combined so that they cancel out.
    cv::Mat expected(kHeight, kWidth, CV_8UC1, cv::Scalar(255));
    expected(cv::Rect(40, 40, 30, 20)).setTo(0);
    expected.at<uchar>(10, 10) = 0;
    EXPECT_EQ(cv::norm(rig.engine->ValidArea(kCavity), expected, cv::NORM_INF), 0);

    // Nothing ignored: the valid area needs no buffer.
    rig.regions.ClearDetection(kCavity);
    rig.state->ClearIgnorePoints(kCavity);
    rig.engine->ActiveSetChanged();
    rig.engine->TrainRegions(kCavity);
    // Checked together with the empty area below, because an untrained detection has no valid area
    // either; empty means "judge everything" only once trained.
    EXPECT_TRUE(rig.engine->IsTrained(kCavity));
    EXPECT_TRUE(rig.engine->ValidArea(kCavity).empty());
}

TEST_F(SmallFrame, IgnorePointsAreNotLearntNorJudged)
{
    // A spot region that would see the dark pixels, and ignore points on them.
    rig.Add(kCavity, QRect(20, 20, 100, 80), kFunctionSpot, 50 << 8, 1, 99999);
    rig.Build(kWidth, kHeight);
    cv::Mat frame = Plain(200);
    // 10 x 10 = 100 dark pixels, so the value must exceed 50 before the points are set. The 0
    // expected afterwards is then known to come from them.
    frame(cv::Rect(40, 40, 10, 10)).setTo(0);
    rig.Detect(kCavity, frame);
    ASSERT_GT(rig.state->Outcomes(kCavity)[0].value, 50);

    cv::Mat points(kHeight, kWidth, CV_8UC1, cv::Scalar(0));
    points(cv::Rect(40, 40, 10, 10)).setTo(255);
    ASSERT_TRUE(rig.state->SetIgnorePoints(kCavity, points));
    rig.engine->TrainRegions(kCavity);
    rig.Detect(kCavity, frame);

    EXPECT_EQ(rig.state->Outcomes(kCavity)[0].value, 0);
    EXPECT_FALSE(rig.state->cameraOk); // below "Min Area" 1
    // The first parameter, 50 << 8, is written split into its low byte 0 and the next byte 50,
    // after the value and the limits 1 and 99999.
    EXPECT_EQ(rig.results.rows.back().regionDetails[0], QVector<int>({1, 0, 1, 99999, 0, 50}));
}

struct RunErrorCase {
    const char* name;
    int code;
};

// SmallFrame is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class RegionRunError : public SmallFrame, public testing::WithParamInterface<RunErrorCase> { };

TEST_P(RegionRunError, IsRecordedAndMakesTheCameraNg)
{
    const RunErrorCase& c = GetParam();
    // A 40 x 40 region has 1600 pixels, so limits of 0 and 99999 cannot fail. An NG camera must
    // therefore come from the run error.
    rig.Add(kCavity, QRect(20, 20, 40, 40), kFunctionSpot, 50 << 8, 0, 99999);
    rig.Add(kCavity, QRect(80, 20, 40, 40), kFunctionSpot, 50 << 8, 0, 99999);
    rig.params[120] = c.code == 254 ? 0 : 1; // an untrained detection has no valid area yet
    rig.Build(kWidth, kHeight);
    if (c.code == 255) {
        // A region added after the masks were made has none.
        rig.Add(kCavity, QRect(30, 70, 40, 40), kFunctionSpot, 50 << 8, 0, 99999);
    } else if (c.code == 253) {
        // Emptied after Build, so its mask was already made and the rectangle is what stops the
        // region.
        rig.regions.Shape(kCavity, 1)->setWidth(0);
    }

    rig.Detect(kCavity, Plain());

    EXPECT_FALSE(rig.state->cameraOk);
    // The 1 is the detection, not the region: the text is the same for code 255, where the failing
    // region has index 2.
    const QString text = QStringLiteral("REG RUN ERROR = 0, 1, %1").arg(c.code);
    EXPECT_TRUE(rig.record.texts.contains(text)) << rig.record.texts.join(" | ").toStdString();
    // The other regions are still judged and written.
    if (c.code != 254) {
        ASSERT_EQ(rig.results.rows.size(), 1u);
        // The failing region gets no entry. Code 255 leaves two of three regions, code 253 one of
        // two, and the row is NG although those left have passed.
        EXPECT_EQ(rig.results.rows[0].regionResults.size(), c.code == 255 ? 2 : 1);
        EXPECT_EQ(rig.results.rows[0].result, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, RegionRunError,
    testing::Values(RunErrorCase{"RegionMaskMissing", 255}, RunErrorCase{"DetectionNotTrained", 254},
        RunErrorCase{"RectangleEmpty", 253}),
    [](const testing::TestParamInfo<RunErrorCase>& info) { return std::string(info.param.name); });

using Finding = CameraDetectionState::Finding;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct TemperatureCase {
    const char* name;
    int low;
    int high;
    std::optional<double> reading; // empty: the camera has no reading
    bool separate; // parameter 160
    bool cameraOk;
    bool temperatureOk;
    // A whole number of degrees, after rounding; it is also what the row carries.
    int value; // the region's value when it was judged
};

class TemperatureRegion : public SmallFrame, public testing::WithParamInterface<TemperatureCase> { };

// Puts two 16-bit numbers into one parameter. The mask matters for negative limits: -40 is
// 0xFFFFFFD8, and unmasked its upper bits would overwrite the high half. Packed(1, -40) gives
// 0x0001FFD8.
int Packed(int high, int low)
{
    return (high << 16) | (low & 0xFFFF);
}

TEST_P(TemperatureRegion, JudgesTheReadingAgainstItsLimits)
{
    const TemperatureCase& c = GetParam();
    // With 1 a temperature out of its band clears temperatureOk but leaves cameraOk as it is; with
    // 0 it clears both.
    rig.params[160] = c.separate;
    rig.Add(kCavity, QRect(20, 20, 40, 40), kFunctionTemperature, Packed(5, 90), Packed(1, c.low),
        Packed(20, c.high));
    rig.Build(kWidth, kHeight);
    rig.temperature = c.reading;

    rig.Detect(kCavity, Plain());

    // The whole list is compared, so a second read during the same run would fail as well.
    EXPECT_EQ(rig.reads, (std::vector<std::pair<int, int>>{{kCavity, 0}}));
    EXPECT_EQ(rig.state->finding, Finding::kJudged);
    EXPECT_TRUE(rig.state->RegionJudged(kCavity, 0));
    EXPECT_EQ(rig.state->cameraOk, c.cameraOk);
    EXPECT_EQ(rig.state->temperatureOk, c.temperatureOk);
    EXPECT_EQ(rig.state->Outcomes(kCavity)[0].value, c.value);
    ASSERT_EQ(rig.results.rows.size(), 1u);
    // The low halves are written, the upper ones 5, 1 and 20 are not. The limits appear as
    // entered, so swapped ones stay swapped in the row.
    EXPECT_EQ(rig.results.rows[0].regionDetails[0], QVector<int>({9, c.value, c.low, c.high, 90}));
    // The region's entry follows the temperature even with a separate alarm: at 130 degrees it is
    // 0 while the row's result is 1.
    EXPECT_EQ(rig.results.rows[0].regionResults[0], c.temperatureOk ? 1 : 0);
    EXPECT_EQ(rig.results.rows[0].result, c.cameraOk ? 1 : 0);
    EXPECT_TRUE(rig.results.rows[0].description.isEmpty());
}

// The limits belong to the band and are compared after rounding: 120.4 becomes 120 and passes,
// 120.5 becomes 121 and fails. Limits of 120 and 80 accept 100, so their order does not matter.
// 2000 is still a reading and is judged NG, not dropped.
INSTANTIATE_TEST_SUITE_P(Readings, TemperatureRegion,
    testing::Values(TemperatureCase{"AtTheHighLimit", 80, 120, 120.0, false, true, true, 120},
        TemperatureCase{"AboveTheHighLimit", 80, 120, 121.0, false, false, false, 121},
        TemperatureCase{"BelowTheLowLimit", 80, 120, 79.0, false, false, false, 79},
        TemperatureCase{"SwappedLimits", 120, 80, 100.0, false, true, true, 100},
        TemperatureCase{"NegativeLimit", -40, 600, -40.0, false, true, true, -40},
        TemperatureCase{"RoundsToWholeDegrees", 80, 120, 120.4, false, true, true, 120},
        TemperatureCase{"RoundsUpOutOfTheBand", 80, 120, 120.5, false, false, false, 121},
        TemperatureCase{"HighestPlausibleIsAReading", -40, 600, 2000.0, false, false, false, 2000},
        TemperatureCase{"SeparateAlarmKeepsTheCameraOk", 80, 120, 130.0, true, true, false, 130}),
    [](const testing::TestParamInfo<TemperatureCase>& info) { return std::string(info.param.name); });

// A reading the camera does not have, or one no mould can have, is no
// reading: the region is not judged (no number anywhere), the camera is not
// judged, whatever the band, and the temperature is not known to be good.
struct NoReadingCase {
    const char* name;
    std::optional<double> reading;
    bool separate;
};

class TemperatureWithoutReading : public SmallFrame, public testing::WithParamInterface<NoReadingCase> { };

TEST_P(TemperatureWithoutReading, LeavesTheCameraNotJudged)
{
    const NoReadingCase& c = GetParam();
    rig.params[160] = c.separate;
    // The widest band: a failed read taken as 0 °C would pass it.
    rig.Add(
        kCavity, QRect(20, 20, 40, 40), kFunctionTemperature, Packed(0, 90), Packed(1, -40), Packed(20, 600));
    // A second region that cannot fail, to show that one missing reading does not stop the rest.
    rig.Add(kCavity, QRect(80, 20, 40, 40), kFunctionSpot, 50 << 8, 0, 99999);
    rig.Build(kWidth, kHeight);
    rig.temperature = c.reading;

    rig.Detect(kCavity, Plain());

    EXPECT_EQ(rig.state->finding, Finding::kNoTemperature);
    // This holds with the separate alarm too. A reading out of its band would then leave the
    // camera OK, but a missing one does not.
    EXPECT_FALSE(rig.state->cameraOk);
    EXPECT_FALSE(rig.state->temperatureOk);
    EXPECT_FALSE(rig.state->RegionJudged(kCavity, 0));
    EXPECT_FALSE(rig.state->Outcomes(kCavity)[0].ok);
    EXPECT_TRUE(rig.state->RegionJudged(kCavity, 1)) << "the other regions are still judged";
    EXPECT_TRUE(rig.state->Outcomes(kCavity)[1].ok);
    EXPECT_TRUE(rig.engine->NgRegions(kCavity).empty()) << "an unjudged region was not found NG";
    ASSERT_EQ(rig.results.rows.size(), 1u);
    const ResultRecord& row = rig.results.rows[0];
    EXPECT_EQ(row.result, 0);
    // Only the function number is left; a 0 in place of the value would look like a measured 0
    // degrees.
    EXPECT_EQ(row.regionDetails[0], QVector<int>({9})) << "no temperature for the curves";
    // An unjudged region keeps its place with a 0, so the entries still line up with the regions.
    EXPECT_EQ(row.regionResults, QVector<int>({0, 1}));
    EXPECT_EQ(row.description, QStringLiteral("Not judged: no temperature reading"));
}

// NaN compares false with any limit, so a check for "too low or too high" alone would let it
// through. 4294967396 is 2^32 + 100: cut to 32 bits it would be 100 and pass the band. -41 and
// 2000.5 lie just outside -40 to 2000.
INSTANTIATE_TEST_SUITE_P(Readings, TemperatureWithoutReading,
    testing::Values(NoReadingCase{"NoReading", std::nullopt, false},
        NoReadingCase{"NoReadingWithSeparateAlarm", std::nullopt, true},
        NoReadingCase{"NotANumber", kNaN, false}, NoReadingCase{"Infinite", kInfinity, false},
        NoReadingCase{"MinusInfinite", -kInfinity, false},
        NoReadingCase{"BelowWhatCamerasMeasure", -41.0, false},
        NoReadingCase{"AboveWhatCamerasMeasure", 2000.5, false},
        NoReadingCase{"UnsignedWrapAround", 4294967396.0, true}),
    [](const testing::TestParamInfo<NoReadingCase>& info) { return std::string(info.param.name); });

// Taught pictures or regions of another frame size are no evidence: the
// detection is not judged at all (before, it ran on the stand-in template and
// clipped regions and could pass).
struct MisfitCase {
    const char* name;
    cv::Size templateSize; // of template0.bmp on disk; empty: none
    int templateType;
    QRect region; // drawn after loading, as a copied set would bring it
};

class TemplatesOfAnotherFrame : public SmallFrame, public testing::WithParamInterface<MisfitCase> { };

TEST_P(TemplatesOfAnotherFrame, LeaveTheDetectionNotJudged)
{
    const MisfitCase& c = GetParam();
    const cv::Mat white = Plain(255);
    if (!c.templateSize.empty()) {
        ASSERT_TRUE(WriteTemplate(
            "cammer12/template0.bmp", cv::Mat(c.templateSize, c.templateType, cv::Scalar::all(255))));
    }
    // Inside the white centre of the stand-in template: judged on it, the
    // white frame would pass.
    rig.Add(kCavity, QRect(50, 40, 40, 30), kFunctionDefect);
    // Takes index 1, so a region drawn below becomes index 2; the later checks and RemoveRegion
    // rely on that.
    rig.Add(kCavity, QRect(5, 5, 10, 10), kFunctionPosition);
    rig.Build(kWidth, kHeight);
    if (!c.region.isEmpty()) {
        rig.Add(kCavity, c.region, kFunctionSpot, 50 << 8, 0, 99999);
        // The engine learns of the new region but is not trained again, so the misfit has to be
        // noticed by the run itself.
        rig.engine->ActiveSetChanged();
    }

    rig.Detect(kCavity, white);

    EXPECT_EQ(rig.state->finding, Finding::kTemplatesDoNotFit);
    EXPECT_FALSE(rig.state->cameraOk);
    EXPECT_TRUE(rig.engine->NgRegions(kCavity).empty());
    // Index 2 exists only in the case that draws a region after loading; the others skip it.
    for (int i : {0, 2}) {
        if (i >= rig.regions.RegionCount(kCavity))
            continue;
        EXPECT_FALSE(rig.state->RegionJudged(kCavity, i));
        EXPECT_FALSE(rig.state->Outcomes(kCavity)[static_cast<size_t>(i)].ok);
    }
    EXPECT_TRUE(rig.state->RegionJudged(kCavity, 1)) << "a position region has no verdict to miss";
    EXPECT_EQ(cv::norm(rig.state->Located(), white, cv::NORM_INF), 0) << "the frame as it came";
    ASSERT_EQ(rig.results.rows.size(), 1u);
    EXPECT_EQ(rig.results.rows[0].result, 0);
    // Nothing was judged, so there is not even a 0 for each region, unlike a row with a missing
    // temperature.
    EXPECT_TRUE(rig.results.rows[0].regionResults.isEmpty());
    EXPECT_EQ(rig.results.rows[0].description, QStringLiteral("Not judged: templates do not fit the frame"));

    // Taught again on this camera's own frames (and the region redrawn inside
    // them): judged, and OK.
    ASSERT_TRUE(rig.state->SetTemplate(kCavity, 0, white));
    if (!c.region.isEmpty()) {
        rig.regions.RemoveRegion(kCavity, 2);
        rig.engine->ActiveSetChanged();
    }
    rig.engine->TrainDetection(kCavity);
    rig.Detect(kCavity, white);
    EXPECT_EQ(rig.state->finding, Finding::kJudged);
    EXPECT_TRUE(rig.state->cameraOk);
    EXPECT_EQ(rig.results.rows.back().result, 1);
}

// The colour template has the right size but the wrong channels. In the last case the template
// fits and the region does not: it reaches x 200 and y 180 on a 160 x 120 frame, and the finding
// is the same.
INSTANTIATE_TEST_SUITE_P(Misfits, TemplatesOfAnotherFrame,
    testing::Values(MisfitCase{"TemplateOfALargerCamera", {1920, 1080}, CV_8UC1, QRect()},
        MisfitCase{"TemplateOfASmallerCamera", {80, 60}, CV_8UC1, QRect()},
        MisfitCase{"ColourTemplateOnAGreyCamera", {160, 120}, CV_8UC3, QRect()},
        MisfitCase{"RegionReachingOutOfTheFrame", {160, 120}, CV_8UC1, QRect(100, 80, 100, 100)}),
    [](const testing::TestParamInfo<MisfitCase>& info) { return std::string(info.param.name); });

// The caller's finding about the frame (nothing new since the trigger) leaves
// the detection unjudged the same way; nothing of the stale frame is judged.
TEST_F(SmallFrame, StaleFrameIsNotJudgedAndItsRowSaysWhy)
{
    rig.Add(
        kCavity, QRect(20, 20, 40, 40), kFunctionTemperature, Packed(0, 90), Packed(1, -40), Packed(20, 600));
    rig.Add(kCavity, QRect(80, 20, 40, 40), kFunctionSpot, 50 << 8, 0, 99999);
    rig.Build(kWidth, kHeight);
    // The raw buffer is filled by hand and the engine called directly, so that the caller's
    // finding can be passed along with the frame.
    Plain(100).copyTo(rig.state->Raw());

    rig.engine->RunDetection(kCavity, true, Finding::kNoNewFrame);

    EXPECT_TRUE(rig.reads.empty()) << "nothing is measured for a stale frame";
    EXPECT_EQ(rig.state->finding, Finding::kNoNewFrame);
    EXPECT_FALSE(rig.state->cameraOk);
    EXPECT_FALSE(rig.state->temperatureOk) << "its temperature region was not read";
    EXPECT_FALSE(rig.state->RegionJudged(kCavity, 0));
    EXPECT_FALSE(rig.state->RegionJudged(kCavity, 1));
    ASSERT_EQ(rig.results.rows.size(), 1u);
    EXPECT_EQ(rig.results.rows[0].result, 0);
    EXPECT_TRUE(rig.results.rows[0].regionDetails.isEmpty());
    EXPECT_EQ(rig.results.rows[0].description, QStringLiteral("Not judged: no new picture"));

    // The next fresh frame is judged again, and its row carries no reason.
    rig.Detect(kCavity, Plain(100));
    // The finding belongs to one run and does not stick: the next one starts afresh.
    EXPECT_EQ(rig.state->finding, Finding::kJudged);
    EXPECT_TRUE(rig.state->cameraOk);
    EXPECT_TRUE(rig.state->RegionJudged(kCavity, 0));
    EXPECT_TRUE(rig.results.rows.back().description.isEmpty());
}

TEST_F(SmallFrame, ResultRecordKeepsCycleStartAndCameraAndStampsTheDetection)
{
    rig.Add(kCavity, QRect(20, 20, 40, 40), kFunctionSimilarity, 0, 80, 0);
    rig.Add(kCavity, QRect(80, 20, 40, 40), kFunctionSimilarity, 0, 80, 0);
    rig.Build(kWidth, kHeight);
    // Values already in the held record must survive the run. The rig's own camera is 0, so a 3 in
    // the row can only come from here.
    rig.results.held.camera = 3;
    rig.results.held.cycleStart = QDateTime(QDate(2026, 1, 5), QTime(9, 59, 58));
    // The clock is in milliseconds and stands at 10:00:00, so the detection starts at 10:00:01.250
    // while the cycle start stays two seconds before the hour.
    rig.clock.advance(1250);

    rig.Detect(kCavity, rig.state->Template(kCavity, 0));

    ASSERT_EQ(rig.results.rows.size(), 1u);
    const ResultRecord& row = rig.results.rows[0];
    EXPECT_EQ(row.camera, 3);
    EXPECT_EQ(row.cycleStart, QDateTime(QDate(2026, 1, 5), QTime(9, 59, 58)));
    EXPECT_EQ(row.detectStart, QDateTime(QDate(2026, 1, 5), QTime(10, 0, 1, 250)));
    EXPECT_EQ(row.detect, kCavity);
    // Similarity regions write no details, but each still has its empty list, so positions match
    // the regions.
    EXPECT_EQ(row.regionDetails, QVector<QVector<int>>({{}, {}}));
    EXPECT_EQ(row.regionResults, QVector<int>({1, 1}));
}

TEST_F(SmallFrame, NgRegionOutputsNameTheOutputsOfTheFailedRegions)
{
    rig.Add(0, QRect(20, 20, 40, 40), kFunctionBlackArea, 0, 50, 10);
    rig.Add(0, QRect(80, 20, 40, 40), kFunctionBlackArea, 0, 50, 10);
    rig.Add(0, QRect(20, 70, 40, 40), kFunctionBlackArea, 0, 50, 10);
    // One output for each region in order: region 0 has 4, region 1 has 7, region 2 has 2.
    rig.regions.outputChoice = {4, 7, 2};
    rig.Build(kWidth, kHeight);
    cv::Mat frame = Plain(200);
    // The two dark squares lie in regions 0 and 2, with 400 pixels each, and region 1 stays light.
    // The answer is 4, 2: in region order, not sorted.
    frame(cv::Rect(25, 25, 20, 20)).setTo(0);
    frame(cv::Rect(25, 75, 20, 20)).setTo(0);

    rig.Detect(0, frame);

    EXPECT_EQ(rig.engine->NgRegionOutputs(0), std::vector<int>({4, 2}));
}

TEST_F(SmallFrame, BuffersAreMadeWhenFirstUsed)
{
    rig.params[135] = 10;
    rig.Add(kCavity, QRect(20, 20, 40, 40), kFunctionDefect);
    rig.Build(kWidth, kHeight, false, 2);
    // 160 x 120 grey pixels are 19200 bytes. After Build two templates and a 40 x 40 mask make
    // 40000 bytes; the first run adds four frames and brings it to 116800.
    const int64_t frame = kWidth * kHeight;
    // Two synthetic templates, one per detection of the cycle, and the region's mask.
    EXPECT_EQ(rig.state->ImageBytes(), 2 * frame + 40 * 40);

    rig.Detect(kCavity, Plain());
    // Raw, located, display and overlay; no aligned frame, no NG frames.
    EXPECT_EQ(rig.state->ImageBytes(), 6 * frame + 40 * 40);
    EXPECT_TRUE(rig.state->Aligned().empty());
}

// Template and ignore-point files: which load, which are replaced by zeros.
TEST(ColourCamera, JudgesTheChosenChannelAndFindsThePart)
{
    const cv::Mat clean = SamplePicture("template0.bmp");
    const cv::Mat stuck = SamplePicture("template1.bmp");
    ASSERT_FALSE(clean.empty());
    // A warm-tinted colour camera looking at the same mould.
    auto tint = [](const cv::Mat& grey) {
        // Blue and green are weakened to 0.6 and 0.8 of the grey and red is kept; the fourth
        // channel is 0.
        cv::Mat b = grey * 0.6, g = grey * 0.8, r = grey, zero(grey.size(), CV_8UC1, cv::Scalar(0));
        cv::Mat bgra;
        cv::merge(std::vector<cv::Mat>{b, g, r, zero}, bgra);
        return bgra;
    };
    Rig rig;
    rig.params[183] = 1; // luma
    for (const QRect& cavity : Cavities())
        rig.Add(kCavity, cavity, kFunctionDefect, 3, 25, 100);
    // A second state serves only to write the colour template to disk. It must do so before Build,
    // which then loads the file for the rig's own state.
    CameraDetectionState seed(0, clean.cols, clean.rows, true, 10);
    ASSERT_TRUE(seed.SetTemplate(kCavity, 0, tint(clean)));
    rig.Build(clean.cols, clean.rows, true);

    rig.Detect(kCavity, tint(clean));
    EXPECT_TRUE(rig.state->cameraOk);
    cv::Mat expectedLuma;
    // Worked out from the located frame, so the comparison shows both which channel was chosen and
    // which picture it was made from.
    framechannel::Luma(rig.state->Located(), expectedLuma);
    EXPECT_EQ(cv::norm(rig.state->SingleChannel(), expectedLuma, cv::NORM_INF), 0);

    rig.Detect(kCavity, tint(stuck));
    EXPECT_FALSE(rig.state->cameraOk);
    // The same second cavity as on the grey camera, so the tint does not move the finding.
    EXPECT_FALSE(rig.state->Outcomes(kCavity)[1].ok);
}

} // namespace
