/*
 * Tests camera health in three stages: comparing a frame with a reference picture, turning the
 * readings of many cycles into one warning, and reading the settings. The picture tests draw a
 * random scene, degrade it and add sensor noise, then pass it to a CameraHealthCheck whose
 * reference was set beforehand. The warning tests need no pictures: they feed handmade readings
 * with made-up times to a CameraHealthWatch and follow its counts from call to call, so the order
 * of the observe calls matters. The settings test writes an ini file with good and bad values and
 * compares the result with the defaults.
 */
#include "vision/CameraHealth.h"
#include "tests/support/PropertySeeds.h"
#include "vision/CameraHealthWatch.h"

#include <QSettings>
#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

constexpr int kDetect = 1;
const cv::Size kFrame(960, 540);

// An open mould of sorts: blurred texture with hard-edged blocks.
cv::Mat Scene()
{
    cv::Mat scene(kFrame, CV_8UC1);
    // The fixed seed draws the same scene on each call, so tests can build it anew and still
    // compare like with like.
    cv::RNG rng(11);
    rng.fill(scene, cv::RNG::UNIFORM, 40, 200);
    cv::GaussianBlur(scene, scene, cv::Size(), 2.5);
    for (int i = 0; i < 40; ++i)
        cv::rectangle(scene,
            cv::Rect(rng.uniform(0, 900), rng.uniform(0, 500), rng.uniform(10, 80), rng.uniform(10, 60)),
            cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
    return scene;
}

// The scene as a sensor sees it: vignetting (corners darker or brighter by that
// fraction) and noise of sigma 2.5.
cv::Mat Shoot(const cv::Mat& scene, std::mt19937& rng, double vignetting = 0)
{
    cv::Mat lit;
    scene.convertTo(lit, CV_32FC1);
    const double cx = scene.cols / 2.0;
    const double cy = scene.rows / 2.0;
    // The factor grows with the squared distance from the centre: 1 in the middle and 1 +
    // vignetting in the corner. At the middle of the left edge of a 960 x 540 frame it is 1 +
    // vignetting x 480² / (480² + 270²), so 0.1 gives about 1.076 there.
    for (int y = 0; y < lit.rows; ++y)
        for (int x = 0; x < lit.cols; ++x)
            lit.at<float>(y, x) *= static_cast<float>(
                1 + vignetting * ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (cx * cx + cy * cy));
    cv::Mat noise(scene.size(), CV_32FC1);
    // The seed is drawn from the caller's generator, so two shots of one scene get different
    // noise, as two frames of a live camera do. The noise is added in floating point and rounded
    // once at the end, where values outside 0..255 saturate.
    cv::RNG(rng()).fill(noise, cv::RNG::NORMAL, 0, 2.5);
    lit += noise;
    cv::Mat shot;
    lit.convertTo(shot, CV_8UC1);
    return shot;
}

// The last matrix column is the translation, so dx and dy are added after the rotation about the
// centre. Positive dx moves the picture right and positive dy moves it down: 24 and -18 is 30
// pixels to the upper right. The border is replicated because black strips along the edges would
// change brightness and contrast as well.
cv::Mat Moved(const cv::Mat& scene, double dx, double dy, double turn_deg)
{
    cv::Mat move = cv::getRotationMatrix2D(cv::Point2f(scene.cols / 2.0f, scene.rows / 2.0f), turn_deg, 1.0);
    move.at<double>(0, 2) += dx;
    move.at<double>(1, 2) += dy;
    cv::Mat out;
    cv::warpAffine(scene, out, move, scene.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

struct Degradation {
    const char* name;
    std::function<cv::Mat(const cv::Mat&)> apply;
    unsigned expected; // bits that must be found
    unsigned forbidden; // bits that must not be
};

// Found by GoogleTest through argument lookup; it makes failure messages show the name instead of
// the raw bytes of the struct.
void PrintTo(const Degradation& degradation, std::ostream* out)
{
    *out << degradation.name;
}

class CameraHealthFindings : public testing::TestWithParam<Degradation> { };

TEST_P(CameraHealthFindings, NamesWhatHappenedToTheView)
{
    const Degradation& degradation = GetParam();
    std::mt19937 rng(3);
    const cv::Mat scene = Scene();
    CameraHealthCheck check;
    check.SetReference(kDetect, Shoot(scene, rng));
    // The degradation is applied before Shoot, so the frame carries fresh sensor noise of full
    // strength even when the scene is blurred. Blurring the finished shot would smooth the noise
    // away too, which a defocused lens does not do.
    const HealthReading reading
        = check.Check(kDetect, Shoot(degradation.apply(scene), rng), HealthLimits(), true);
    ASSERT_TRUE(reading.checked);
    // Each expected bit must be present, whereas extra bits are left to the forbidden mask. A bit
    // in neither mask may come out either way.
    EXPECT_EQ(reading.findings & degradation.expected, degradation.expected)
        << "sharpness " << reading.sharpness << " tile " << reading.worstTileSharpness << " brightness "
        << reading.brightness << " contrast " << reading.contrast << " shift " << reading.shift_px << " turn "
        << reading.turn_deg;
    EXPECT_EQ(reading.findings & degradation.forbidden, 0u)
        << "sharpness " << reading.sharpness << " tile " << reading.worstTileSharpness << " brightness "
        << reading.brightness << " contrast " << reading.contrast << " shift " << reading.shift_px << " turn "
        << reading.turn_deg;
}

cv::Mat Blurred(const cv::Mat& s)
{
    cv::Mat out;
    cv::GaussianBlur(s, out, cv::Size(), 4);
    return out;
}

cv::Mat Dimmed(const cv::Mat& s)
{
    cv::Mat out;
    s.convertTo(out, CV_8UC1, 0.3);
    return out;
}

// Grey values from 135 up end at 255, so bright texture is flattened. That is why the glare case
// leaves the blurred and low-contrast findings open.
cv::Mat Glare(const cv::Mat& s)
{
    cv::Mat out;
    s.convertTo(out, CV_8UC1, 1.0, 120);
    return out;
}

// A constant picture: after Shoot only noise around 5 remains. It holds no structure that could be
// located or judged for sharpness, so the covered case demands nothing about place or blur.
cv::Mat Covered(const cv::Mat& s)
{
    return cv::Mat(s.size(), CV_8UC1, cv::Scalar(5));
}

constexpr unsigned kPlace = kHealthShifted | kHealthTurned;
constexpr unsigned kPicture = kHealthBlurred | kHealthDark | kHealthBright | kHealthLowContrast;

// The masks allow for side effects. Turning by 3 degrees moves a corner, 551 pixels from the
// centre, by about 29 pixels and resamples the picture, so a shift or blur finding is tolerated
// there. The clean case expects nothing and forbids every bit.
INSTANTIATE_TEST_SUITE_P(Degradations, CameraHealthFindings,
    testing::Values(Degradation{"blurred", Blurred, kHealthBlurred, kPlace | kHealthDark | kHealthBright},
        Degradation{"dimmed", Dimmed, kHealthDark, kPlace | kHealthBlurred | kHealthBright},
        Degradation{"glare", Glare, kHealthBright, kPlace | kHealthDark},
        Degradation{"covered", Covered, kHealthDark | kHealthLowContrast, kHealthBright},
        Degradation{"shifted", [](const cv::Mat& s) { return Moved(s, 24, -18, 0); }, kHealthShifted,
            kPicture | kHealthTurned},
        Degradation{"turned", [](const cv::Mat& s) { return Moved(s, 0, 0, 3); }, kHealthTurned,
            kHealthDark | kHealthBright | kHealthLowContrast},
        Degradation{"clean", [](const cv::Mat& s) { return s; }, 0, ~0u}),
    [](const testing::TestParamInfo<Degradation>& info) { return std::string(info.param.name); });

// Sensor noise, vignetting changes of up to 10 %, a part left in the mould now
// and then, a camera jolt of a pixel: none of it is a finding.
TEST(CameraHealth, CleanFramesOfALiveCameraShowNothing)
{
    const testsupport::SeedBatch batch = testsupport::seedBatch(1);
    std::printf("seed %u (MM_PROPERTY_SEED replays)\n", batch.base);
    std::mt19937 rng(batch.seed(0));
    const cv::Mat scene = Scene();
    cv::Mat withPart = scene.clone();
    cv::rectangle(withPart, cv::Rect(400, 200, 90, 60), cv::Scalar(235), cv::FILLED);
    CameraHealthCheck check;
    check.SetReference(kDetect, Shoot(scene, rng));
    std::uniform_real_distribution<double> vignetting(-0.1, 0.1);
    std::uniform_int_distribution<int> jolt(-1, 1);
    for (int i = 0; i < 30; ++i) {
        // Frames 3, 7, 11 and so on up to 27 show the part, seven out of thirty. The reference
        // stays the empty scene, so the part is a real local difference that must not be taken for
        // a camera fault.
        const cv::Mat& seen = i % 4 == 3 ? withPart : scene;
        const cv::Mat frame = Shoot(Moved(seen, jolt(rng), jolt(rng), 0), rng, vignetting(rng));
        const HealthReading reading = check.Check(kDetect, frame, HealthLimits(), true);
        ASSERT_EQ(reading.findings, 0u)
            << "frame " << i << " sharpness " << reading.sharpness << " tile " << reading.worstTileSharpness
            << " brightness " << reading.brightness << " contrast " << reading.contrast << " shift "
            << reading.shift_px << " turn " << reading.turn_deg;
    }
}

// The last argument of Check acts as the time of the frame, and the calls build on each other. The
// same frame at 300 is still no finding, at 20000 it is frozen, and at 40000 it is none because
// the fourth argument says that repeats are normal for this camera. New noise ends the matter.
TEST(CameraHealth, TheSameFrameAgainIsFrozenOnlyWhereFramesCarryNoiseAndOnceItHasStayed)
{
    std::mt19937 rng(5);
    const cv::Mat scene = Scene();
    CameraHealthCheck check;
    check.SetReference(kDetect, Shoot(scene, rng));
    const cv::Mat frame = Shoot(scene, rng);
    const HealthLimits limits;
    EXPECT_EQ(check.Check(kDetect, frame, limits, true, 0).findings, 0u) << "nothing to compare with yet";
    EXPECT_EQ(check.Check(kDetect, frame, limits, true, 300).findings, 0u) << "a quick re-detection";
    // Being identical is reported separately from the finding, so the repeat is visible here
    // although no frozen finding is demanded yet.
    EXPECT_TRUE(check.Check(kDetect, frame, limits, true, 600).sameAsPrevious);
    EXPECT_EQ(check.Check(kDetect, frame, limits, true, 20000).findings, unsigned(kHealthFrozen))
        << "next cycle";
    EXPECT_EQ(check.Check(kDetect, frame, limits, false, 40000).findings, 0u) << "a replaying camera";
    EXPECT_EQ(check.Check(kDetect, Shoot(scene, rng), limits, true, 60000).findings, 0u) << "a new frame";
    EXPECT_EQ(check.Check(kDetect, Shoot(scene, rng), limits, true, 80000).findings, 0u);
}

TEST(CameraHealth, ColourFramesAreCheckedOnTheirGreyPicture)
{
    std::mt19937 rng(6);
    const cv::Mat scene = Scene();
    // Equal blue, green and red values turn back into the same grey, so this test can expect the
    // findings of the grey pictures.
    auto colour = [](const cv::Mat& grey) {
        cv::Mat bgra;
        cv::cvtColor(grey, bgra, cv::COLOR_GRAY2BGRA);
        return bgra;
    };
    CameraHealthCheck check;
    check.SetReference(kDetect, colour(Shoot(scene, rng)));
    EXPECT_EQ(check.Check(kDetect, colour(Shoot(scene, rng)), HealthLimits(), true).findings, 0u);
    EXPECT_EQ(check.Check(kDetect, colour(Shoot(Blurred(scene), rng)), HealthLimits(), true).findings
            & kHealthBlurred,
        unsigned(kHealthBlurred));
}

TEST(CameraHealth, NothingIsCheckedWithoutAFittingReference)
{
    std::mt19937 rng(7);
    const cv::Mat scene = Scene();
    CameraHealthCheck check;
    EXPECT_FALSE(check.Check(kDetect, scene, HealthLimits(), true).checked) << "no reference";
    // From here on a reference exists, so each refusal below has a reason of its own: size,
    // detection number, or the reference having been removed by setting an empty picture.
    check.SetReference(kDetect, scene);
    cv::Mat smaller;
    cv::resize(scene, smaller, cv::Size(480, 270));
    EXPECT_FALSE(check.Check(kDetect, smaller, HealthLimits(), true).checked) << "another size";
    EXPECT_FALSE(check.Check(0, scene, HealthLimits(), true).checked) << "another detection";
    EXPECT_FALSE(check.Check(-1, scene, HealthLimits(), true).checked);
    check.SetReference(kDetect, cv::Mat());
    EXPECT_FALSE(check.Check(kDetect, scene, HealthLimits(), true).checked) << "forgotten";
}

// --- the warning rule --------------------------------------------------------

HealthReading Deviant(unsigned findings = kHealthBlurred)
{
    HealthReading reading;
    // Has to be set by hand, because a default reading counts as unchecked and would leave the
    // streaks of the watch untouched.
    reading.checked = true;
    reading.findings = findings;
    return reading;
}

// A checked reading without findings. It differs from a default HealthReading, which says nothing
// about the view and so cannot end a streak.
HealthReading Clean()
{
    return Deviant(0);
}

// Cycles are 20 seconds apart from 08:00 on, so At(3) is 08:01:00.
QDateTime At(int cycle)
{
    return QDateTime(QDate(2026, 3, 2), QTime(8, 0)).addSecs(cycle * 20);
}

using Change = CameraHealthWatch::Change;

// Three deviant cycles are needed here. Cycle 1 is cancelled by the clean cycle 2; cycles 3, 5 and
// 6 then count to three with the unchecked cycle 4 skipped. The kind of finding may change within
// a streak.
TEST(CameraHealthWatch, WarnsAfterConsecutiveDeviantCyclesSinceTheFirstOfThem)
{
    CameraHealthWatch watch(3, 2);
    EXPECT_EQ(watch.observe(0, 1, Deviant(), At(1)), Change::None);
    EXPECT_EQ(watch.observe(0, 1, Clean(), At(2)), Change::None) << "a clean cycle breaks the streak";
    EXPECT_EQ(watch.observe(0, 1, Deviant(kHealthShifted), At(3)), Change::None);
    EXPECT_EQ(watch.observe(0, 1, HealthReading(), At(4)), Change::None)
        << "unchecked: neither counts nor breaks";
    EXPECT_EQ(watch.observe(0, 1, Deviant(kHealthTurned), At(5)), Change::None);
    EXPECT_FALSE(watch.status(0).warning);
    EXPECT_EQ(watch.observe(0, 1, Deviant(kHealthShifted), At(6)), Change::Onset);
    EXPECT_TRUE(watch.status(0).warning);
    EXPECT_EQ(watch.status(0).since, At(3));
    // The findings of the whole streak are merged, not just those of the last cycle. The blur of
    // cycle 1 is missing because its streak was broken.
    EXPECT_EQ(watch.status(0).findings, unsigned(kHealthShifted | kHealthTurned));
    EXPECT_FALSE(watch.status(1).warning) << "other cameras unaffected";
    EXPECT_EQ(watch.observe(0, 1, Deviant(kHealthDark), At(7)), Change::None) << "one onset per warning";
    EXPECT_EQ(watch.status(0).findings, unsigned(kHealthShifted | kHealthTurned | kHealthDark));
}

TEST(CameraHealthWatch, EndsWhenEveryDeviantDetectionIsCleanForTheRecoveryCycles)
{
    CameraHealthWatch watch(2, 2);
    // Product (0) and mould (1) detections alternate as in a moulding cycle.
    watch.observe(0, 0, Deviant(), At(1));
    watch.observe(0, 1, Deviant(), At(1));
    // The second deviant product detection in a row reaches the onset count of 2 and starts the
    // warning. The mould detection reaches 2 on the next call and joins this warning without a
    // second onset.
    watch.observe(0, 0, Deviant(), At(2));
    EXPECT_TRUE(watch.status(0).warning);
    EXPECT_EQ(watch.observe(0, 1, Deviant(), At(2)), Change::None);
    EXPECT_EQ(watch.observe(0, 0, Clean(), At(3)), Change::None);
    EXPECT_EQ(watch.observe(0, 1, Clean(), At(3)), Change::None);
    EXPECT_EQ(watch.observe(0, 0, Clean(), At(4)), Change::None) << "the mould detection is not through yet";
    EXPECT_EQ(watch.observe(0, 1, Deviant(), At(4)), Change::None) << "a relapse starts the count again";
    // The relapse put back only the mould detection's count. The product detection keeps its two
    // clean cycles from cycles 3 and 4, so two clean mould cycles, 5 and 6, are enough for the
    // recovery.
    EXPECT_EQ(watch.observe(0, 1, Clean(), At(5)), Change::None);
    EXPECT_EQ(watch.observe(0, 1, Clean(), At(6)), Change::Recovery);
    EXPECT_FALSE(watch.status(0).warning);
    EXPECT_EQ(watch.status(0).findings, 0u);
    EXPECT_FALSE(watch.anyWarning());
}

TEST(CameraHealthWatch, OneDetectionDeviatingEveryCycleIsEnoughWhileTheOtherIsClean)
{
    // A lamp that fails only for the mould picture still warns: cycles are counted per detection.
    CameraHealthWatch watch(3, 2);
    Change last = Change::None;
    for (int cycle = 1; cycle <= 3; ++cycle) {
        EXPECT_EQ(watch.observe(2, 0, Clean(), At(cycle)), Change::None);
        // With one count per camera, the clean product reading between two mould readings would
        // reset it each time and it would never pass 1.
        last = watch.observe(2, 1, Deviant(kHealthDark), At(cycle));
    }
    EXPECT_EQ(last, Change::Onset);
    EXPECT_TRUE(watch.anyWarning());
}

TEST(HealthSettings, ReadsTheHealthGroupAndKeepsDefaultsForWhatIsMissingOrBad)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("moldmonitor.ini"));
    // The file does not exist yet, so this reading yields the pure defaults that the bad values
    // are compared with later.
    const HealthSettings defaults = HealthSettings::read(file);
    EXPECT_TRUE(defaults.enabled);
    EXPECT_FALSE(defaults.stopMachine) << "a warning stops nothing unless the installation says so";
    {
        // The inner scope matters: QSettings writes its pending changes when it is destroyed, so
        // the file is complete before it is read again.
        QSettings ini(file, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("health"));
        ini.setValue(QStringLiteral("onsetCycles"), 5);
        // Text where a number belongs. Like the negative sharpness and the unclear truth value
        // below, it must leave the default in place without spoiling the good entries beside it.
        ini.setValue(QStringLiteral("recoveryCycles"), QStringLiteral("zero"));
        ini.setValue(QStringLiteral("stopMachine"), true);
        ini.setValue(QStringLiteral("maxShiftPx"), 20.5);
        ini.setValue(QStringLiteral("minSharpness"), -1);
        ini.setValue(QStringLiteral("enabled"), QStringLiteral("maybe"));
    }
    const HealthSettings read = HealthSettings::read(file);
    EXPECT_EQ(read.onsetCycles, 5);
    EXPECT_EQ(read.recoveryCycles, defaults.recoveryCycles);
    EXPECT_TRUE(read.stopMachine);
    EXPECT_DOUBLE_EQ(read.limits.maxShift_px, 20.5);
    EXPECT_DOUBLE_EQ(read.limits.minSharpness, defaults.limits.minSharpness);
    EXPECT_TRUE(read.enabled);
}

} // namespace
