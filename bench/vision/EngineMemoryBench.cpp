// Resident memory of the detection engines of 2 and 8 cameras at 1920 x 1080,
// grey and colour, with "Temp number" 10 and 1 or 10 templates on disk for each
// of the two detections of a standard machine:
//   bench_EngineMemoryBench --benchmark_counters_tabular=true
// Each case runs in a child process that loads the templates from files, builds
// and trains every camera as the camera view does and judges one frame per
// detection; it reports how much its resident set grew (rss_MB), how much of that
// the image buffers account for (images_MB) and, for comparison, what allocating
// every buffer up front would take (up_front_MB: 8 detections of "Temp number"
// templates, three NG frames, ignore points and a valid area, plus the six frame
// buffers).
#include "bench/vision/EngineTeach.h"

#include "app/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kDetectCount = 2;
constexpr int kMaxTemplates = 10;

double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Template files of camera 1; the other cameras' folders point at them.
void WriteTemplates(int cameras, bool colour, int templates)
{
    const cv::Mat clean = engineteach::CleanMould();
    CameraDetectionState writer(0, clean.cols, clean.rows, colour, kMaxTemplates);
    for (int d = 0; d < kDetectCount; ++d)
        for (int t = 0; t < templates; ++t) {
            const cv::Mat shot = engineteach::Photograph(clean, 1 + t);
            writer.SetTemplate(d, t, colour ? engineteach::Colour(shot) : shot);
        }
    for (int c = 2; c <= cameras; ++c)
        for (int d = 1; d <= kDetectCount; ++d)
            QFile::link(QStringLiteral("cammer1%1").arg(d), QStringLiteral("cammer%1%2").arg(c).arg(d));
}

struct Figures {
    double rss_mb = 0;
    double images_mb = 0;
};

Figures BuildCameras(int cameras, bool colour)
{
    SystemParams params;
    engineteach::Parameters(params);
    params[182] = colour ? 1 : 0;
    SystemClock clock;
    const cv::Mat clean = engineteach::CleanMould();
    const cv::Mat frame = colour ? engineteach::Colour(engineteach::Photograph(clean, 77))
                                 : engineteach::Photograph(clean, 77);
    {
        // Thread pools and the first allocations of OpenCV and Qt are not the engine's.
        CameraDetectionState warm(9, 64, 48, colour, 1);
        warm.LoadTemplates(1);
    }
    const double before = ResidentMb();
    std::vector<std::unique_ptr<RegionParamSet>> regions;
    std::vector<std::unique_ptr<CameraDetectionState>> states;
    std::vector<std::unique_ptr<DetectionEngine>> engines;
    for (int c = 0; c < cameras; ++c) {
        states.push_back(
            std::make_unique<CameraDetectionState>(c, clean.cols, clean.rows, colour, kMaxTemplates));
        states.back()->LoadTemplates(kDetectCount);
        regions.push_back(std::make_unique<RegionParamSet>(c));
        for (int d = 0; d < kDetectCount; ++d)
            engineteach::Teach(*regions.back(), d);
        engines.push_back(std::make_unique<DetectionEngine>(*states.back(), *regions.back(), params, clock));
        engines.back()->TrainEnabled(kDetectCount);
        for (int d = 0; d < kDetectCount; ++d) {
            frame.copyTo(states.back()->Raw());
            engines.back()->RunDetection(d, true);
        }
    }
    Figures figures;
    figures.rss_mb = ResidentMb() - before;
    for (const auto& state : states)
        figures.images_mb += state->ImageBytes() / (1024.0 * 1024.0);
    return figures;
}

double UpFrontMb(int cameras, bool colour)
{
    const double frame = 1920.0 * 1080 * (colour ? 4 : 1);
    const double plane = 1920.0 * 1080;
    const double perDetection = (kMaxTemplates + 3) * frame + 2 * plane;
    const double buffers = 4 * frame + 2 * plane; // raw, aligned, located, display; single channel, overlay
    return cameras * (8 * perDetection + buffers) / (1024.0 * 1024.0);
}

void EngineMemory(benchmark::State& st)
{
    const int cameras = static_cast<int>(st.range(0));
    const bool colour = st.range(1) != 0;
    const int templates = static_cast<int>(st.range(2));
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    WriteTemplates(cameras, colour, templates);

    Figures figures;
    for (auto _ : st) {
        int channel[2];
        if (pipe(channel) != 0) {
            st.SkipWithError("pipe");
            break;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            const Figures measured = BuildCameras(cameras, colour);
            const ssize_t written = write(channel[1], &measured, sizeof measured);
            _exit(written == sizeof measured ? 0 : 1);
        }
        close(channel[1]);
        if (read(channel[0], &figures, sizeof figures) != sizeof figures)
            st.SkipWithError("the measuring child failed");
        close(channel[0]);
        waitpid(child, nullptr, 0);
    }
    st.counters["rss_MB"] = figures.rss_mb;
    st.counters["images_MB"] = figures.images_mb;
    st.counters["up_front_MB"] = UpFrontMb(cameras, colour);
}
BENCHMARK(EngineMemory)
    ->ArgNames({"cameras", "colour", "templates"})
    ->ArgsProduct({{2, 8}, {0, 1}, {1, 10}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
