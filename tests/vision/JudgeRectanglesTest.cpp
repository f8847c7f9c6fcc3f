// The verdict judged on the regions' rectangles of the corrected frame alone,
// against judging the whole corrected frame as the driver did before: the
// same verdicts, values, alarms and marked pixels, for shifted and turned
// frames, with and without brightness matching; and the picture made after
// the verdict is that corrected frame.
#include "tests/vision/EngineRig.h"

#include <QDir>
#include <QFileInfo>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace {

using namespace enginerig;

constexpr int kProduct = 0;
constexpr int kCavity = 1;
constexpr int kMotionCorrection = 129;
constexpr int kOffset = 174;
constexpr int kMatchBrightness = 179;
constexpr int kAngleCorrection = 180;
constexpr int kAngle = 200;

bool WriteTemplate(const QString& path, const cv::Mat& image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return cv::imwrite(path.toStdString(), image);
}

// The frame turned by angle_deg about pivot and moved by (dx, dy); 0 comes in at the edges.
cv::Mat Moved(const cv::Mat& frame, cv::Point2f pivot, double angle_deg, int dx, int dy)
{
    cv::Mat m = cv::getRotationMatrix2D(pivot, angle_deg, 1.0);
    m.at<double>(0, 2) += dx;
    m.at<double>(1, 2) += dy;
    cv::Mat moved;
    cv::warpAffine(frame, moved, m, frame.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    return moved;
}

struct Judged {
    std::vector<RegionResult> outcomes;
    cv::Mat overlay;
    bool cameraOk = false;
};

Judged Taken(const CameraDetectionState& state, int detect)
{
    return Judged{state.Outcomes(detect), state.Overlay().clone(), state.cameraOk};
}

class JudgeRectangles : public testing::Test {
protected:
    void SetUp() override
    {
        clean = SamplePicture("template0.bmp");
        stuck = SamplePicture("template1.bmp");
        ASSERT_FALSE(clean.empty()) << "sample pictures missing: build the sample_images target";
        ASSERT_TRUE(WriteTemplate("cammer12/template0.bmp", clean));
        // Eight cavities' worth of regions: a defect region and a grey-band region per cavity.
        for (const QRect& cavity : Cavities()) {
            rig.Add(kCavity, cavity, kFunctionDefect, 3, 25, 100);
            rig.Add(kCavity, cavity.adjusted(40, 40, -40, -40), kFunctionWhiteArea, 3, 230, 255);
        }
        rig.Add(kCavity, QRect(480, 200, 960, 680), kFunctionPosition, 10, 10, 10);
        rig.params[kMotionCorrection] = 0;
        rig.params[kOffset] = 50;
    }

    // The driver's old way: the whole frame corrected, then every region judged on it.
    Judged WholeFrame(const cv::Mat& frame)
    {
        frame.copyTo(rig.state->Raw());
        rig.engine->CorrectFrame(kCavity, rig.state->Raw(), rig.state->Located());
        rig.engine->Judge(kCavity);
        return Taken(*rig.state, kCavity);
    }

    Judged Rectangles(const cv::Mat& frame)
    {
        frame.copyTo(rig.state->Raw());
        rig.engine->JudgeFrame(kCavity, rig.clock.now());
        rig.engine->CommitVerdict();
        return Taken(*rig.state, kCavity);
    }

    Rig rig;
    cv::Mat clean;
    cv::Mat stuck;
};

struct Case {
    const char* name;
    int angleRange_deg; // 0: shift only
    double turn_deg;
    int dx;
    int dy;
    bool brightness;
    bool part; // the lid left in a cavity
};

const Case kCases[] = {
    {"shift", 0, 0, 7, 3, false, true},
    {"shift, clean", 0, 0, -12, 9, false, false},
    {"shift, brightness matched", 0, 0, 7, 3, true, true},
    {"turn", 5, 1.0, 4, -2, false, true},
    {"turn, clean", 5, -2.3, -6, 5, false, false},
    {"turn, brightness matched", 5, 1.0, 4, -2, true, true},
};

TEST_F(JudgeRectangles, SameVerdictsAsJudgingTheWholeCorrectedFrame)
{
    for (const Case& k : kCases) {
        rig.params[kAngle] = k.angleRange_deg;
        rig.params[kMatchBrightness] = k.brightness ? 1 : 0;
        rig.Build(clean.cols, clean.rows);
        cv::Mat frame = Moved(k.part ? stuck : clean, cv::Point2f(960, 540), k.turn_deg, k.dx, k.dy);
        if (k.brightness)
            frame.convertTo(frame, CV_8UC1, 0.85);

        const Judged before = WholeFrame(frame);
        cv::Mat wholeLocated = rig.state->Located().clone();
        const Judged after = Rectangles(frame);

        EXPECT_EQ(after.cameraOk, before.cameraOk) << k.name;
        EXPECT_EQ(after.cameraOk, !k.part) << k.name << ": the part is found, the clean mould passes";
        ASSERT_EQ(after.outcomes.size(), before.outcomes.size()) << k.name;
        for (size_t i = 0; i < after.outcomes.size(); ++i) {
            EXPECT_EQ(after.outcomes[i].ok, before.outcomes[i].ok) << k.name << " region " << i + 1;
            EXPECT_EQ(after.outcomes[i].value, before.outcomes[i].value) << k.name << " region " << i + 1;
            ASSERT_EQ(after.outcomes[i].alarmCount, before.outcomes[i].alarmCount) << k.name;
            for (int a = 0; a < after.outcomes[i].alarmCount; ++a)
                EXPECT_EQ(after.outcomes[i].alarms[static_cast<size_t>(a)],
                    before.outcomes[i].alarms[static_cast<size_t>(a)])
                    << k.name;
        }
        EXPECT_EQ(cv::countNonZero(after.overlay != before.overlay), 0) << k.name;

        // The picture made after the verdict is the whole corrected frame.
        rig.engine->ComposePicture(true);
        rig.engine->CommitPicture();
        EXPECT_EQ(cv::countNonZero(rig.state->Located() != wholeLocated), 0) << k.name;
        EXPECT_EQ(cv::countNonZero(rig.state->Display() != wholeLocated), 0) << k.name;
    }
}

TEST_F(JudgeRectangles, BrightnessOfAShiftedFrameIsScaledAsTheWholeFrameWas)
{
    // The shifted frame's norm comes from the raw pixels that stay in it:
    // exactly the whole corrected frame's.
    rig.params[kAngle] = 0;
    rig.params[kMatchBrightness] = 1;
    rig.Build(clean.cols, clean.rows);
    cv::Mat frame = Moved(stuck, cv::Point2f(0, 0), 0, 30, -20);
    frame.convertTo(frame, CV_8UC1, 1.2);
    const Judged before = WholeFrame(frame);
    const Judged after = Rectangles(frame);
    for (size_t i = 0; i < after.outcomes.size(); ++i)
        EXPECT_EQ(after.outcomes[i].value, before.outcomes[i].value) << "region " << i + 1;
    EXPECT_FALSE(after.cameraOk);
}

TEST_F(JudgeRectangles, VerdictLeavesThePictureForLater)
{
    rig.params[kAngle] = 5;
    rig.Build(clean.cols, clean.rows);
    rig.state->Display().setTo(77);
    const cv::Mat frame = Moved(stuck, cv::Point2f(960, 540), 1.5, 5, 5);
    Rectangles(frame);
    EXPECT_TRUE(rig.engine->PictureDue());
    EXPECT_EQ(cv::countNonZero(rig.state->Display() != 77), 0) << "the verdict does not touch the display";
    rig.engine->ComposePicture(false);
    EXPECT_FALSE(rig.engine->PictureDue());
    EXPECT_EQ(cv::countNonZero(rig.state->Display() != 77), 0) << "the display waits for the commit";
    rig.engine->CommitPicture();
    EXPECT_EQ(cv::countNonZero(rig.state->Display() != frame), 0) << "the raw frame, as asked";
}

// Aligned, the homography (from the judged area's features) and the location
// are one warp per rectangle instead of two warps of the frame: the pixels
// may differ a little, but not the verdicts.
TEST_F(JudgeRectangles, AlignedFramesGiveTheVerdictsOfTheTwoWarps)
{
    rig.params[kAngle] = 3;
    rig.params[kAngleCorrection] = 1;
    rig.Build(clean.cols, clean.rows);
    for (const bool part : {true, false}) {
        const cv::Mat frame = Moved(part ? stuck : clean, cv::Point2f(700, 400), 0.7, 5, -4);
        frame.copyTo(rig.state->Raw());
        rig.engine->Align(kCavity, rig.state->Raw(), rig.state->Aligned());
        rig.engine->CorrectFrame(kCavity, rig.state->Aligned(), rig.state->Located());
        rig.engine->Judge(kCavity);
        const Judged before = Taken(*rig.state, kCavity);
        const cv::Mat twoWarps = rig.state->Located().clone();
        const cv::Mat wholeFrame = rig.engine->Alignment(kCavity)->LastHomography().clone();
        const Judged after = Rectangles(frame);
        ASSERT_FALSE(rig.engine->Alignment(kCavity)->LastHomography().empty()) << "the frame was aligned";
        EXPECT_EQ(after.cameraOk, !part);
        EXPECT_EQ(after.cameraOk, before.cameraOk);
        ASSERT_EQ(after.outcomes.size(), before.outcomes.size());
        for (size_t i = 0; i < after.outcomes.size(); ++i)
            EXPECT_EQ(after.outcomes[i].ok, before.outcomes[i].ok) << "region " << i + 1;
        // The homography comes from the judged cavities' features alone: it
        // must put every cavity where it truly is (the frame was moved by a
        // known turn and shift), as closely as the whole frame's does.
        const cv::Mat live = rig.engine->Alignment(kCavity)->LastHomography();
        cv::Mat moved = cv::getRotationMatrix2D(cv::Point2f(700, 400), 0.7, 1.0);
        moved.at<double>(0, 2) += 5;
        moved.at<double>(1, 2) += -4;
        for (const QRect& cavity : Cavities()) {
            const std::vector<cv::Point2f> taught{cv::Point2f(cavity.left(), cavity.top()),
                cv::Point2f(cavity.right(), cavity.top()), cv::Point2f(cavity.left(), cavity.bottom()),
                cv::Point2f(cavity.right(), cavity.bottom())};
            std::vector<cv::Point2f> seen, byWhole, byLive;
            cv::transform(taught, seen, moved);
            cv::perspectiveTransform(seen, byWhole, wholeFrame);
            cv::perspectiveTransform(seen, byLive, live);
            for (size_t k = 0; k < taught.size(); ++k) {
                const double wholeError = cv::norm(byWhole[k] - taught[k]);
                const double liveError = cv::norm(byLive[k] - taught[k]);
                EXPECT_LT(liveError, 0.5) << "cavity corner " << k << " (whole frame: " << wholeError << " px)";
            }
        }
        rig.engine->ComposePicture(true);
        const cv::Rect inner(40, 40, clean.cols - 80, clean.rows - 80);
        cv::Mat diff;
        cv::absdiff(rig.state->Located()(inner), twoWarps(inner), diff);
        // Interpolated once instead of twice, and with the better homography
        // (the whole frame's strays up to a pixel or so at the cavities).
        EXPECT_LT(cv::mean(diff)[0], 3.0) << "the same picture";
    }
}

// A detection with no region that has a verdict: nothing to judge.
class NothingTaught : public testing::Test {
protected:
    void SetUp() override
    {
        clean = SamplePicture("template0.bmp");
        ASSERT_FALSE(clean.empty()) << "sample pictures missing: build the sample_images target";
        // The product detection has no template file (a stand-in one) and,
        // as on the sample moulds, no verdict region; location and alignment on.
        rig.params[kMotionCorrection] = 0;
        rig.params[kOffset] = 200;
        rig.params[kAngle] = 5;
        rig.params[kAngleCorrection] = 1;
    }

    Rig rig;
    cv::Mat clean;
};

TEST_F(NothingTaught, JudgesNothingAndShowsTheFrameUnmoved)
{
    struct Setup {
        const char* name;
        bool positionAndIgnore; // else no regions at all
    };
    for (const Setup& s : {Setup{"no regions", false}, Setup{"position and ignore area only", true}}) {
        rig.regions.ClearDetection(kProduct);
        if (s.positionAndIgnore) {
            rig.Add(kProduct, QRect(480, 200, 960, 680), kFunctionPosition, 10, 10, 10);
            rig.Add(kProduct, QRect(100, 100, 50, 50), kFunctionIgnoreArea);
        }
        rig.Build(clean.cols, clean.rows);
        rig.results.rows.clear();
        rig.state->Aligned().release();
        // Whatever the stand-in template would make of it, the frame is not moved.
        const cv::Mat frame = Moved(clean, cv::Point2f(960, 540), 3.0, 160, 40);
        for (int cycle = 0; cycle < 2; ++cycle) {
            rig.Detect(kProduct, frame);
            EXPECT_TRUE(rig.state->cameraOk) << s.name;
            EXPECT_TRUE(rig.state->temperatureOk) << s.name;
            EXPECT_TRUE(rig.state->nothingTaught) << s.name;
            EXPECT_TRUE(rig.results.rows.empty()) << s.name << ": no record handed over";
            EXPECT_EQ(cv::countNonZero(rig.state->Display() != frame), 0) << s.name << ": shown unmoved";
            EXPECT_EQ(cv::countNonZero(rig.state->Located() != frame), 0) << s.name;
            EXPECT_EQ(cv::countNonZero(rig.state->Overlay()), 0) << s.name << ": nothing drawn";
            EXPECT_TRUE(rig.state->Aligned().empty()) << s.name << ": no alignment ran";
        }
    }
}

TEST_F(NothingTaught, ADetectionThatJudgesSomethingIsTaught)
{
    rig.Add(kProduct, QRect(510, 230, 410, 280), kFunctionSpot, 3, 200, 255);
    rig.Build(clean.cols, clean.rows);
    rig.Detect(kProduct, clean);
    EXPECT_FALSE(rig.state->nothingTaught);
    EXPECT_EQ(rig.results.rows.size(), 1u);
}

} // namespace
