// The camera health check on the simulated cameras' mould pictures:
//   bench_CameraHealthBench --benchmark_counters_tabular=true
//
// Degradations/<mould> prints, per kind and strength, after how many moulding
// cycles the warning comes (with the default [health] settings) and what the
// check read; CleanCycles/<mould> runs 5,000 clean cycles per mould (sensor
// noise, vignetting changing by up to +-10 %, a part left in the mould in a
// quarter of the cycles) and counts false warnings and single deviant checks,
// printing the range of every measure (what the defaults were chosen from).
// Cost/<grey|colour> is the check per 1920 x 1080 frame; RunDetection/<health>
// is the detection of the engine benchmark's teach with and without it.
// MM_HEALTH_SEED replays a clean run (default fresh, printed).
#include "bench/vision/EngineTeach.h"

#include "app/Clock.h"
#include "vision/CameraHealth.h"
#include "vision/CameraHealthWatch.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Feeds simulated camera pictures to the health check, to see when it warns, how often it does so
// on clean cycles and what it costs. LoadMould supplies a clean and a stuck scene, a degradation
// may alter the scene, Sensor turns it into a frame, CameraHealthCheck reads the frame and
// CameraHealthWatch turns readings into warnings. The check needs its reference before the first
// frame. Time is computed from the cycle number, so thousands of cycles run without waiting.
constexpr int kDetect = 1;
constexpr int kMaxCycles = 20;

struct Mould {
    cv::Mat clean;
    cv::Mat stuck;
};

// The simulated camera's clean mould and the same mould with a part left in it;
// the engine benchmark's stand-in (with a bright block as the part) without the build tree's pictures.
Mould LoadMould(int which)
{
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    Mould mould;
    if (!error) {
        // Mould 1 reads from cammer15 and mould 2 from cammer25, relative to the executable and
        // not to the current directory.
        const auto dir = exe.parent_path() / ("../../samples/cammer" + std::to_string(which) + "5");
        mould.clean = cv::imread((dir / "template0.bmp").string(), cv::IMREAD_GRAYSCALE);
        mould.stuck = cv::imread((dir / "template1.bmp").string(), cv::IMREAD_GRAYSCALE);
    }
    // imread returns an empty matrix for a missing file, so this catches absent pictures as well
    // as those of another size. One bad picture replaces both, which keeps clean and stuck a
    // matching pair.
    if (mould.clean.size() != engineteach::kFrame || mould.stuck.size() != engineteach::kFrame) {
        mould.clean = engineteach::CleanMould();
        // Cloned so that the block is drawn on the stuck picture alone. It starts at x = 800 for
        // mould 1 and 900 for mould 2.
        mould.stuck = mould.clean.clone();
        cv::rectangle(mould.stuck, cv::Rect(700 + which * 100, 400, 180, 120), cv::Scalar(230), cv::FILLED);
    }
    return mould;
}

// A camera taking pictures of a scene: vignetting, then sensor noise (sigma 2.5)
// cut from a larger field at a random place, so that no two frames agree.
class Sensor {
public:
    // Prepares what is the same for all frames: the noise field and each pixel's squared distance
    // from the centre, scaled to 0 in the centre and 1 in the corner. The field is signed because
    // half of the noise is negative, and 64 pixels larger each way, so that any offset from 0 to
    // 63 leaves a whole frame.
    explicit Sensor(uint32_t seed)
        : rng_(seed)
    {
        field_.create(engineteach::kFrame.height + 64, engineteach::kFrame.width + 64, CV_16SC1);
        cv::RNG fill(seed);
        fill.fill(field_, cv::RNG::NORMAL, 0, 2.5);
        const cv::Size size = engineteach::kFrame;
        radius_.create(size, CV_32FC1);
        const double cx = size.width / 2.0;
        const double cy = size.height / 2.0;
        const double max = cx * cx + cy * cy;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                radius_.at<float>(y, x)
                    = static_cast<float>(((x - cx) * (x - cx) + (y - cy) * (y - cy)) / max);
    }

    // vignetting: the corners darker (< 0) or brighter (> 0) by this fraction.
    cv::Mat Shoot(const cv::Mat& scene, double vignetting)
    {
        // At -0.1 the centre keeps its grey value and the corner gets 0.9 of it, 200 becoming 180.
        // The gain has the frame's size and one channel, so the scene needs the same.
        cv::Mat gain = radius_ * vignetting + 1.0;
        cv::Mat lit;
        // Light and noise are added in float; rounding and clipping to 0..255 happen once, at the
        // end, as in a real exposure.
        scene.convertTo(lit, CV_32FC1);
        cv::multiply(lit, gain, lit);
        std::uniform_int_distribution<int> offset(0, 63);
        const cv::Mat noise = field_(cv::Rect(offset(rng_), offset(rng_), scene.cols, scene.rows));
        cv::Mat noisy;
        noise.convertTo(noisy, CV_32FC1);
        lit += noisy;
        cv::Mat shot;
        lit.convertTo(shot, CV_8UC1);
        return shot;
    }

    // Callers draw their own chances from the same generator, so one seed drives both the scenes
    // and the noise.
    std::mt19937& Rng() { return rng_; }

private:
    std::mt19937 rng_;
    cv::Mat field_;
    cv::Mat radius_;
};

cv::Mat Blur(const cv::Mat& scene, double sigma)
{
    cv::Mat out;
    cv::GaussianBlur(scene, out, cv::Size(), sigma);
    return out;
}

// Grease on the lens: a soft-edged patch, smeared and hazed, covering `fraction` of the picture.
cv::Mat Grease(const cv::Mat& scene, double fraction)
{
    // Smearing takes the detail; the 0.8 and 40 then pull greys towards 200: 0 becomes 40, 200
    // stays, 255 becomes 244.
    cv::Mat smeared;
    cv::GaussianBlur(scene, smeared, cv::Size(), 12);
    smeared = smeared * 0.8 + 40;
    cv::Mat mask(scene.size(), CV_32FC1, cv::Scalar(0));
    const double area = fraction * scene.cols * scene.rows;
    // Half axes with a / b = 1.6 and pi * a * b equal to the wanted area. For 5 % of 1920 x 1080
    // that is 103,680 pixels, a about 230 and b about 144. At 40 % the tilted ellipse still fits
    // the picture.
    const double a = std::sqrt(area / 3.14159 * 1.6);
    const double b = area / 3.14159 / a;
    cv::ellipse(mask, cv::Point(scene.cols * 2 / 3, scene.rows / 2),
        cv::Size(static_cast<int>(a), static_cast<int>(b)), 20, 0, 360, cv::Scalar(1), cv::FILLED);
    // The blurred mask is a weight between 0 and 1, so the patch fades into the sharp picture
    // without an edge the check could take for detail.
    cv::GaussianBlur(mask, mask, cv::Size(), 40);
    cv::Mat s;
    cv::Mat m;
    scene.convertTo(s, CV_32FC1);
    smeared.convertTo(m, CV_32FC1);
    cv::Mat out = s.mul(1 - mask) + m.mul(mask);
    out.convertTo(out, CV_8UC1);
    return out;
}

cv::Mat Scale(const cv::Mat& scene, double factor)
{
    cv::Mat out;
    scene.convertTo(out, CV_8UC1, factor);
    return out;
}

// Turns about the centre, then shifts. The rotation matrix holds doubles with the shift in its
// third column. The border repeats the outermost pixels, so no black wedge appears that would
// change brightness or contrast.
cv::Mat Move(const cv::Mat& scene, double dx, double dy, double turn_deg)
{
    const cv::Point2f centre(scene.cols / 2.0f, scene.rows / 2.0f);
    cv::Mat move = cv::getRotationMatrix2D(centre, turn_deg, 1.0);
    move.at<double>(0, 2) += dx;
    move.at<double>(1, 2) += dy;
    cv::Mat out;
    cv::warpAffine(scene, out, move, scene.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

// A hand or a cap over the lens: almost black, a little light at one edge.
cv::Mat Covered(const cv::Mat& scene)
{
    // The scene gives nothing but the size; vignetting and noise still come on top in Shoot.
    cv::Mat out(scene.size(), CV_8UC1, cv::Scalar(6));
    cv::rectangle(out, cv::Rect(0, 0, 60, scene.rows), cv::Scalar(20), cv::FILLED);
    return out;
}

// Names the set bits, bit 0 being the first name: 5 gives "blur,bright". The table has to follow
// the order of the finding bits and grow with kHealthFindingCount.
QString Findings(unsigned findings)
{
    static const char* const names[] = {"blur", "dark", "bright", "contrast", "shift", "turn", "frozen"};
    QStringList list;
    for (int i = 0; i < kHealthFindingCount; ++i)
        if (findings & (1u << i))
            list << QLatin1String(names[i]);
    return list.isEmpty() ? QStringLiteral("-") : list.join(QLatin1Char(','));
}

struct Degradation {
    std::string kind;
    std::string strength;
    std::function<cv::Mat(const cv::Mat&)> apply; // null: the frame repeats
};

// The lambdas capture by value because they are called long after their loop variables are gone.
std::vector<Degradation> Degradations()
{
    std::vector<Degradation> list;
    // to_string gives "0.500000" and the first three characters make "0.5"; that suits strengths
    // below 10.
    for (double sigma : {0.5, 1.0, 1.5, 2.0, 3.0, 5.0, 8.0})
        list.push_back({"blur", "sigma " + std::to_string(sigma).substr(0, 3),
            [sigma](const cv::Mat& s) { return Blur(s, sigma); }});
    for (double fraction : {0.05, 0.1, 0.2, 0.4})
        list.push_back({"grease", std::to_string(static_cast<int>(fraction * 100)) + " % of view",
            [fraction](const cv::Mat& s) { return Grease(s, fraction); }});
    for (double factor : {0.8, 0.6, 0.5, 0.3})
        list.push_back({"brightness", std::to_string(static_cast<int>(factor * 100)) + " %",
            [factor](const cv::Mat& s) { return Scale(s, factor); }});
    // 0.8 and 0.6 split the shift over both axes without changing its length: 10 px become 8 and
    // 6.
    for (int shift : {5, 10, 15, 20, 30, 40})
        list.push_back({"shift", std::to_string(shift) + " px",
            [shift](const cv::Mat& s) { return Move(s, shift * 0.8, shift * 0.6, 0); }});
    for (int turn : {1, 2, 3, 4, 5})
        list.push_back({"turn", std::to_string(turn) + " deg",
            [turn](const cv::Mat& s) { return Move(s, 0, 0, turn); }});
    list.push_back({"covered", "lens", Covered});
    list.push_back({"frozen", "frame", nullptr});
    return list;
}

// Prints one row per degradation, with the cycle of the warning and the last reading, which is
// that of the warning cycle or of the last one tried.
void DegradationTable(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const Mould mould = LoadMould(which);
    const HealthSettings settings;
    for (auto _ : state) {
        std::printf("\nMould %d: cycles to the warning (onset after %d, at most %d tried)\n", which,
            settings.onsetCycles, kMaxCycles);
        std::printf("%-11s %-14s %6s  %-22s %6s %6s %6s %6s %7s %6s %6s\n", "kind", "strength", "cycles",
            "findings", "sharp", "tile", "bright", "contr", "shift", "turn", "match");
        for (const Degradation& degradation : Degradations()) {
            // Sensor, check and watch start afresh with the same seed for every row, so no row
            // inherits a warning and the differences come from the degradation.
            Sensor sensor(7);
            CameraHealthCheck check;
            check.SetReference(kDetect, sensor.Shoot(mould.clean, 0));
            CameraHealthWatch watch(settings.onsetCycles, settings.recoveryCycles);
            std::bernoulli_distribution partLeft(0.25);
            std::uniform_real_distribution<double> vignetting(-0.1, 0.1);
            int warnedAt = 0;
            HealthReading last;
            cv::Mat frame;
            for (int cycle = 1; cycle <= kMaxCycles && !warnedAt; ++cycle) {
                const cv::Mat& scene = partLeft(sensor.Rng()) ? mould.stuck : mould.clean;
                // The frozen case takes one normal picture in cycle 1 and then passes the same
                // matrix again, noise included.
                if (!degradation.apply && !frame.empty()) {
                    // the camera hands over its last frame again
                } else if (degradation.apply) {
                    // The scene is degraded before the sensor adds its noise, so even a strongly
                    // blurred picture carries fresh, sharp noise, as behind a real lens.
                    frame = sensor.Shoot(degradation.apply(scene), vignetting(sensor.Rng()));
                } else {
                    frame = sensor.Shoot(scene, vignetting(sensor.Rng()));
                }
                // 20,000 per cycle here and 20 s for the watch below are the same pace, so check
                // and watch see one timeline.
                last = check.Check(kDetect, frame, settings.limits, true, cycle * 20000);
                const QDateTime now = QDateTime::fromSecsSinceEpoch(cycle * 20);
                if (watch.observe(0, kDetect, last, now) == CameraHealthWatch::Change::Onset)
                    warnedAt = cycle;
            }
            std::printf("%-11s %-14s %6s  %-22s %6.2f %6.2f %6.2f %6.2f %7.1f %6.2f %6.2f\n",
                degradation.kind.c_str(), degradation.strength.c_str(),
                warnedAt ? std::to_string(warnedAt).c_str() : "none", qPrintable(Findings(last.findings)),
                last.sharpness, last.worstTileSharpness, last.brightness, last.contrast, last.shift_px,
                last.turn_deg, last.match);
        }
        std::fflush(stdout);
    }
}

// Starts inverted, so the first value sets both ends. lowest() is needed because min() of a double
// is the smallest positive number, which would hide negative values.
struct Range {
    double low = std::numeric_limits<double>::max();
    double high = std::numeric_limits<double>::lowest();
    void Add(double v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

// Runs the cycle of DegradationTable with nothing degraded, so every finding is a false one. It
// does not stop at a warning but goes on to the last cycle.
void CleanCycles(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    const Mould mould = LoadMould(which);
    const HealthSettings settings;
    bool given = false;
    const uint32_t seed = static_cast<uint32_t>(qEnvironmentVariableIntValue("MM_HEALTH_SEED", &given));
    const uint32_t used = given ? seed : std::random_device()();
    std::printf("\nMould %d: clean cycles, seed %u (MM_HEALTH_SEED replays)\n", which, used);
    int cycles = 0;
    int deviant = 0;
    int warnings = 0;
    Range sharp, tile, bright, contrast, shift, turn, match;
    for (auto _ : state) {
        Sensor sensor(used);
        CameraHealthCheck check;
        check.SetReference(kDetect, sensor.Shoot(mould.clean, 0));
        CameraHealthWatch watch(settings.onsetCycles, settings.recoveryCycles);
        std::bernoulli_distribution partLeft(0.25);
        std::uniform_real_distribution<double> vignetting(-0.1, 0.1);
        for (int cycle = 1; cycle <= 5000; ++cycle, ++cycles) {
            const cv::Mat& scene = partLeft(sensor.Rng()) ? mould.stuck : mould.clean;
            const HealthReading reading = check.Check(
                kDetect, sensor.Shoot(scene, vignetting(sensor.Rng())), settings.limits, true, cycle * 20000);
            deviant += reading.findings ? 1 : 0;
            // The count is raised first, so the 20th deviant check is still listed and later ones
            // are only counted.
            if (reading.findings && deviant <= 20)
                std::printf("  cycle %d deviant: %s\n", cycle, qPrintable(Findings(reading.findings)));
            sharp.Add(reading.sharpness);
            tile.Add(reading.worstTileSharpness);
            bright.Add(reading.brightness);
            contrast.Add(reading.contrast);
            shift.Add(reading.shift_px);
            // The size of the turn matters, not its direction, so the range starts near 0.
            turn.Add(std::abs(reading.turn_deg));
            match.Add(reading.match);
            const QDateTime now = QDateTime::fromSecsSinceEpoch(cycle * 20);
            // Counts the change to a warning, not the cycles a warning lasts.
            if (watch.observe(0, kDetect, reading, now) == CameraHealthWatch::Change::Onset)
                ++warnings;
        }
    }
    std::printf("  %d cycles: %d false warnings, %d deviant checks\n", cycles, warnings, deviant);
    std::printf("  sharpness %.2f..%.2f, worst tile %.2f..%.2f, brightness %.3f..%.3f, contrast %.3f..%.3f,"
                " shift %.2f..%.2f px, turn %.3f..%.3f deg, match %.2f..%.2f\n",
        sharp.low, sharp.high, tile.low, tile.high, bright.low, bright.high, contrast.low, contrast.high,
        shift.low, shift.high, turn.low, turn.high, match.low, match.high);
    std::fflush(stdout);
    state.counters["cycles"] = cycles;
    state.counters["falseWarnings"] = warnings;
    state.counters["deviantChecks"] = deviant;
}

void Cost(benchmark::State& state)
{
    const bool colour = state.range(0) != 0;
    const Mould mould = LoadMould(1);
    // Two shots from one sensor differ in noise and a little in vignetting, so the check compares
    // a real pair and not a picture with itself.
    Sensor sensor(3);
    cv::Mat reference = sensor.Shoot(mould.clean, 0);
    cv::Mat frame = sensor.Shoot(mould.clean, 0.05);
    // Converted after the shots, because Shoot works on one channel.
    if (colour) {
        reference = engineteach::Colour(reference);
        frame = engineteach::Colour(frame);
    }
    CameraHealthCheck check;
    check.SetReference(kDetect, reference);
    const HealthLimits limits;
    for (auto _ : state)
        benchmark::DoNotOptimize(check.Check(kDetect, frame, limits, true));
}

// The engine benchmark's taught camera, judging one frame with and without the check.
void RunDetection(benchmark::State& state)
{
    // The current directory becomes a temporary folder, so files the engine may write by relative
    // path do not land among the real ones.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    SystemParams params;
    engineteach::Parameters(params);
    RegionParamSet regions;
    engineteach::Teach(regions, kDetect);
    const cv::Mat clean = engineteach::CleanMould();
    CameraDetectionState camera(0, clean.cols, clean.rows, false, params[135]);
    // Five photographs numbered 1 to 5 serve as templates; the judged frame is number 99 and
    // displaced by (4, -3), so it equals none of them.
    for (int t = 0; t < 5; ++t)
        camera.SetTemplate(kDetect, t, engineteach::Photograph(clean, 1 + t));
    SystemClock clock;
    DetectionEngine engine(camera, regions, params, clock);
    // Set before training, so the engine already knows about the check when it learns the
    // templates.
    engine.SetHealthCheck(state.range(0) != 0, HealthLimits(), true);
    engine.TrainDetection(kDetect);
    const cv::Mat frame = engineteach::Photograph(clean, 99, cv::Point(4, -3));
    for (auto _ : state) {
        // The raw picture is filled anew in each pass, so every detection starts from the same
        // pixels. Both variants pay for this copy, and the difference between them is the check.
        frame.copyTo(camera.Raw());
        engine.RunDetection(kDetect, false);
        engine.CheckHealth(kDetect);
    }
}

} // namespace

// One iteration, because otherwise the library would call the function again to settle its timing
// and print the whole table each time.
BENCHMARK(DegradationTable)->ArgName("mould")->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CleanCycles)->ArgName("mould")->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Cost)->ArgName("colour")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RunDetection)->ArgName("health")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
