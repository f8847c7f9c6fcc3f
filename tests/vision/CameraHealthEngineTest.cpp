/*
 * Runs each test frame through the detection engine twice, first with the camera health check off
 * and then on, and demands equal verdicts, region results, written results and overlay. The
 * fixture stores a noisy copy of the clean picture as template, adds one defect region per cavity
 * and only then builds the rig. Its Detect gathers what the engine left in the shared state, so
 * that two runs can be compared. The last test works with a rig and directory of its own to show
 * from when on a template serves as reference for the check.
 */
#include "tests/vision/EngineRig.h"

#include <QDir>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace {

using enginerig::Cavities;
using enginerig::Rig;
using enginerig::SamplePicture;

constexpr int kCavity = 1;

// The sum is formed in 16 bits because the noise is signed. The conversion back saturates, so 254
// plus 5 becomes 255 instead of wrapping to 3. A given seed repeats its noise; the tests use
// different seeds where frames must differ.
cv::Mat Noisy(const cv::Mat& image, uint64_t seed)
{
    cv::Mat noise(image.size(), CV_16SC1);
    cv::RNG(seed).fill(noise, cv::RNG::NORMAL, 0, 2.5);
    cv::Mat wide;
    image.convertTo(wide, CV_16SC1);
    cv::add(wide, noise, wide);
    cv::Mat out;
    wide.convertTo(out, CV_8UC1);
    return out;
}

struct Judged {
    bool cameraOk = true;
    std::vector<std::pair<bool, int>> regions;
    cv::Mat overlay;
    std::vector<int> rowResults;
};

// The engine with the check on judges what it judges with the check off.
class HealthBesideDetection : public testing::Test {
protected:
    void SetUp() override
    {
        clean = SamplePicture("template0.bmp");
        stuck = SamplePicture("template1.bmp");
        ASSERT_FALSE(clean.empty()) << "sample pictures missing: build the sample_images target";
        QDir().mkpath(QStringLiteral("cammer12"));
        ASSERT_TRUE(cv::imwrite("cammer12/template0.bmp", Noisy(clean, 1)));
        for (const QRect& cavity : Cavities())
            rig.Add(kCavity, cavity, kFunctionDefect, 3, 25, 100);
        rig.Build(clean.cols, clean.rows);
    }

    Judged Detect(const cv::Mat& frame)
    {
        rig.Detect(kCavity, frame);
        Judged judged;
        judged.cameraOk = rig.state->cameraOk;
        for (const RegionResult& outcome : rig.state->Outcomes(kCavity))
            judged.regions.push_back({outcome.ok, outcome.value});
        // Copying a cv::Mat shares its pixels, so without the clone both runs could hold the same
        // buffer and would compare equal whatever the engine drew.
        judged.overlay = rig.state->Overlay().clone();
        judged.rowResults.push_back(rig.results.rows.back().result);
        return judged;
    }

    cv::Mat clean;
    cv::Mat stuck;
    Rig rig;
};

TEST_F(HealthBesideDetection, ChangesNoVerdictRegionResultOrAlarmPixel)
{
    auto blurred = [](const cv::Mat& s) {
        cv::Mat out;
        cv::GaussianBlur(s, out, cv::Size(), 5);
        return out;
    };
    auto dimmed = [](const cv::Mat& s) {
        cv::Mat out;
        s.convertTo(out, CV_8UC1, 0.3);
        return out;
    };
    const std::vector<std::pair<const char*, cv::Mat>> frames{{"clean", Noisy(clean, 2)},
        {"part left", Noisy(stuck, 3)}, {"blurred", Noisy(blurred(clean), 4)},
        {"blurred with a part", Noisy(blurred(stuck), 5)}, {"dimmed", Noisy(dimmed(stuck), 6)}};
    unsigned foundAny = 0;
    for (const auto& [name, frame] : frames) {
        rig.engine->SetHealthCheck(false, HealthLimits(), true);
        const Judged without = Detect(frame);
        EXPECT_FALSE(rig.engine->LastHealth().checked);
        rig.engine->SetHealthCheck(true, HealthLimits(), true);
        const Judged with = Detect(frame);
        ASSERT_TRUE(rig.engine->LastHealth().checked) << name;
        // Collected over all frames, so that the two expectations after the loop can prove that
        // the runs were compared while the check was really reporting something.
        foundAny |= rig.engine->LastHealth().findings;

        EXPECT_EQ(with.cameraOk, without.cameraOk) << name;
        EXPECT_EQ(with.regions, without.regions) << name;
        EXPECT_EQ(with.rowResults, without.rowResults) << name;
        EXPECT_EQ(cv::norm(with.overlay, without.overlay, cv::NORM_INF), 0) << name;
    }
    EXPECT_TRUE(foundAny & kHealthBlurred) << "the check did run on the degraded frames";
    EXPECT_TRUE(foundAny & kHealthDark);
}

TEST_F(HealthBesideDetection, TheStandInTemplateIsNoReferenceButAResampledOneIs)
{
    Rig fresh;
    QDir().mkpath(QStringLiteral("fresh"));
    // Template paths are relative to the current directory. In a directory of its own this rig
    // does not meet the template that the fixture wrote, and starts from the synthetic one.
    QDir::setCurrent(QStringLiteral("fresh"));
    fresh.Add(kCavity, Cavities()[0], kFunctionDefect);
    fresh.Build(clean.cols, clean.rows);
    fresh.engine->SetHealthCheck(true, HealthLimits(), true);
    fresh.Detect(kCavity, Noisy(clean, 7));
    EXPECT_FALSE(fresh.engine->LastHealth().checked) << "only the synthetic template so far";

    ASSERT_TRUE(fresh.engine->SaveReTrainImage(kCavity));
    fresh.engine->TrainDetection(kCavity);
    fresh.Detect(kCavity, Noisy(clean, 8));
    EXPECT_TRUE(fresh.engine->LastHealth().checked);
    EXPECT_EQ(fresh.engine->LastHealth().findings, 0u);
    QDir::setCurrent(QStringLiteral(".."));
}

} // namespace
