// How often the mould detection catches a part left in a cavity, and how often it
// stops a good cycle, on both sample moulds:
//   bench_DetectionQualityBench
// Each cavity gets the "Defect" region an operator draws over it, with the
// factory settings; five clean cycles are taught as templates; then clean and
// defect pictures (tools/mouldset) go through the same detection the cycle runs.
// Prints per shop-floor condition and per kind of left-behind part, and the
// smallest part caught every time.
// Environment:
//   MM_QUALITY_PICTURES  clean and defect pictures per mould (default 2000 each)
//   MM_QUALITY_SEED      the picture set (default 1; the README's figures)
//   MM_QUALITY_PARAMS    system parameters over the factory ones, "179=1,140=2"
//   MM_QUALITY_TEMPLATES good cycles taught as templates (default 5)
//   MM_QUALITY_SENSITIVITY the regions' "Sensitivity" (default 25, a new region's)
//   MM_QUALITY_STRUCTURE 1 (default, a new region's): the regions check structure too;
//                        0: the grey band alone, as regions of older installations
//   MM_QUALITY_LIMITS    the structure check's limits,
//   "newFactor,newFloor,missingFactor,missingFloor,leastSpan"
//   MM_QUALITY_MISSES    set: lists every defect picture that was not caught
//   MM_QUALITY_DUMP      "n" (clean picture n) or "dn" (defect picture n): judges it
//                        alone and writes each NG cavity's located picture, template
//                        0 and marks to /tmp/dump_<n>_<cavity>.png (MM_QUALITY_DUMP_ALL:
//                        every cavity)
// Every false alarm is listed with the cavity, its area and first alarm rectangle.
#include "app/Clock.h"
#include "app/SystemParams.h"
#include "tools/mouldset/MouldSet.h"
#include "vision/CameraDetectionState.h"
#include "vision/Circle.h"
#include "vision/ClustomRect.h"
#include "vision/DetectionEngine.h"
#include "vision/RegionParamSet.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kDetect = 1; // the mould detection: the empty cavities

int EnvInt(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

// The factory parameter block of a new machine, where detection is concerned.
void FactoryParameters(SystemParams& params)
{
    const std::pair<int, int> factory[]
        = {{119, 1}, {120, 1}, {129, 0}, {135, 10}, {140, 0}, {149, 3}, {150, 100}, {165, 1}, {167, 1},
            {169, 0}, {174, 100}, {175, 0}, {179, 0}, {180, 0}, {185, 3}, {200, 1}};
    for (const auto& [number, value] : factory)
        params[number] = value;
    if (const char* text = std::getenv("MM_QUALITY_PARAMS")) {
        std::stringstream list(text);
        std::string item;
        while (std::getline(list, item, ',')) {
            const auto eq = item.find('=');
            if (eq != std::string::npos)
                params[std::stoi(item.substr(0, eq))] = std::stoi(item.substr(eq + 1));
        }
    }
}

StructureModel::Limits LimitsFromEnvironment()
{
    StructureModel::Limits limits;
    if (const char* text = std::getenv("MM_QUALITY_LIMITS"))
        std::sscanf(text, "%f,%f,%f,%f,%d", &limits.newFactor, &limits.newFloor, &limits.missingFactor,
            &limits.missingFloor, &limits.leastSpan);
    return limits;
}

// One camera taught on a mould as an operator would: a "Defect" region over each
// cavity with the defaults a new region gets, and five good cycles as templates.
struct TaughtCamera {
    TaughtCamera(const mouldset::MouldSet& set, const SystemParams& factory)
        : params(factory)
    {
        const cv::Size frame = set.mould().scene.size();
        for (const samplegen::Cavity& cavity : set.mould().cavities) {
            std::unique_ptr<ROIInterface> shape;
            if (cavity.outline.kind == samplegen::Shape::Kind::Circle) {
                auto circle = std::make_unique<Circle>();
                circle->SetGeometry(
                    cvRound(cavity.centre.x), cvRound(cavity.centre.y), cvCeil(cavity.outline.radius), 0);
                shape = std::move(circle);
            } else {
                const cv::Rect box = cavity.outline.bounds();
                auto rect = std::make_unique<ClustomRect>();
                rect->setRect(box.x, box.y, box.width, box.height);
                shape = std::move(rect);
            }
            const int sensitivity = EnvInt("MM_QUALITY_SENSITIVITY", 25);
            const int p2
                = EnvInt("MM_QUALITY_STRUCTURE", 1) ? sensitivity | kDefectStructureBit : sensitivity;
            regions.AppendRegion(kDetect, std::move(shape), params[149], p2, params[150], kFunctionDefect);
        }
        state = std::make_unique<CameraDetectionState>(0, frame.width, frame.height, false, params[135]);
        const int templates = std::clamp(EnvInt("MM_QUALITY_TEMPLATES", 5), 1, params[135]);
        for (int t = 0; t < templates; ++t)
            state->SetTemplate(kDetect, t, set.teaching(t).image);
        engine = std::make_unique<DetectionEngine>(*state, regions, params, clock);
        engine->SetStructureLimits(LimitsFromEnvironment());
        engine->TrainDetection(kDetect);
    }

    // why, when given, receives the NG regions with their areas and first alarm rectangles.
    bool JudgedNg(const cv::Mat1b& picture, std::string* why = nullptr)
    {
        picture.copyTo(state->Raw());
        engine->RunDetection(kDetect, true);
        if (why && !state->cameraOk) {
            const auto& outcomes = state->Outcomes(kDetect);
            for (size_t i = 0; i < outcomes.size(); ++i) {
                if (outcomes[i].ok)
                    continue;
                const cv::Rect r = outcomes[i].alarmCount ? outcomes[i].alarms[0] : cv::Rect();
                char text[96];
                std::snprintf(text, sizeof text, " cavity %zu: %d px, %d blobs, first at %d,%d %dx%d", i + 1,
                    outcomes[i].value, outcomes[i].alarmCount, r.x, r.y, r.width, r.height);
                *why += text;
            }
        }
        return !state->cameraOk;
    }

    // Development aid: the located frame and template 0 of every NG cavity, side by side.
    void Dump(const cv::Mat1b& picture, int n)
    {
        JudgedNg(picture);
        const auto& outcomes = state->Outcomes(kDetect);
        for (size_t i = 0; i < outcomes.size(); ++i) {
            const cv::Rect r = ToCvRect(*regions.Shape(kDetect, static_cast<int>(i)));
            const cv::Mat now = state->Located()(r), then = state->Template(kDetect, 0)(r);
            std::printf("picture %d cavity %zu: %s mean now %.1f then %.1f raw %.1f\n", n, i + 1,
                outcomes[i].ok ? "OK" : "NG", cv::mean(now)[0], cv::mean(then)[0], cv::mean(picture(r))[0]);
            if (outcomes[i].ok && !std::getenv("MM_QUALITY_DUMP_ALL"))
                continue;
            cv::Mat both;
            cv::hconcat(std::vector<cv::Mat>{now, then, state->Overlay()(r)}, both);
            cv::imwrite("/tmp/dump_" + std::to_string(n) + "_" + std::to_string(i + 1) + ".png", both);
        }
    }

    SystemParams params;
    SystemClock clock;
    RegionParamSet regions{0};
    std::unique_ptr<CameraDetectionState> state;
    std::unique_ptr<DetectionEngine> engine;
};

struct Tally {
    int pictures = 0;
    int ng = 0;
    double Rate() const { return pictures ? 100.0 * ng / pictures : 0; }
};

std::string Percent(const Tally& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%6.2f %%", t.Rate());
    return text;
}

void Quality(benchmark::State& st, samplegen::Mould (*makeMould)())
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const int count = std::max(1, EnvInt("MM_QUALITY_PICTURES", 2000));
    const auto seed = static_cast<std::uint64_t>(EnvInt("MM_QUALITY_SEED", 1));
    SystemParams factory;
    FactoryParameters(factory);

    if (const char* dump = std::getenv("MM_QUALITY_DUMP")) {
        // "123" a clean picture, "d123" a defect one.
        const bool isDefect = dump[0] == 'd';
        const int n = std::atoi(dump + (isDefect ? 1 : 0));
        const mouldset::MouldSet set(makeMould(), seed, isDefect ? -1 : 0);
        TaughtCamera camera(set, factory);
        camera.Dump(isDefect ? set.defect(n).image : set.clean(n).image, n);
        for (auto _ : st) { }
        return;
    }
    for (auto _ : st) {
        const mouldset::MouldSet set(makeMould(), seed);
        const int workers = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::unique_ptr<TaughtCamera>> cameras;
        for (int w = 0; w < workers; ++w)
            cameras.push_back(std::make_unique<TaughtCamera>(set, factory));

        // Judged in parallel, one taught camera per thread; tallied afterwards.
        struct Judged {
            mouldset::Condition condition;
            int part;
            bool ng;
            std::string why;
        };
        std::vector<Judged> clean(static_cast<size_t>(count)), defect(static_cast<size_t>(count));
        std::atomic<int> next{0};
        auto work = [&](TaughtCamera& camera) {
            for (int i; (i = next++) < 2 * count;) {
                const bool isClean = i < count;
                const int n = isClean ? i : i - count;
                const mouldset::Picture picture = isClean ? set.clean(n) : set.defect(n);
                Judged& judged = (isClean ? clean : defect)[static_cast<size_t>(n)];
                judged.condition = picture.condition;
                judged.part = picture.part;
                judged.ng = camera.JudgedNg(picture.image, isClean ? &judged.why : nullptr);
            }
        };
        std::vector<std::thread> threads;
        for (auto& camera : cameras)
            threads.emplace_back(work, std::ref(*camera));
        for (auto& thread : threads)
            thread.join();

        const int conditions = static_cast<int>(mouldset::Condition::Count);
        std::vector<Tally> cleanBy(static_cast<size_t>(conditions)),
            defectBy(static_cast<size_t>(conditions));
        std::map<std::string, Tally> byPart;
        std::map<std::string, double> shareOf, areaOf, leastAreaOf, leastLevelOf, mostLevelOf;
        Tally cleanAll, defectAll;
        for (const Judged& j : clean) {
            Tally& t = cleanBy[static_cast<size_t>(j.condition)];
            t.pictures++;
            t.ng += j.ng;
            cleanAll.pictures++;
            cleanAll.ng += j.ng;
        }
        for (const Judged& j : defect) {
            const auto& part = set.parts()[static_cast<size_t>(j.part)];
            const bool caught = j.ng;
            Tally& t = defectBy[static_cast<size_t>(j.condition)];
            t.pictures++;
            t.ng += caught;
            defectAll.pictures++;
            defectAll.ng += caught;
            byPart[part.label].pictures++;
            byPart[part.label].ng += caught;
            shareOf[part.label] = std::max(shareOf[part.label], part.share);
            areaOf[part.label] = std::max(areaOf[part.label], double(part.area_px));
            const double level = std::abs(part.level);
            const bool firstOfLabel = leastLevelOf.find(part.label) == leastLevelOf.end();
            leastLevelOf[part.label] = firstOfLabel ? level : std::min(leastLevelOf[part.label], level);
            mostLevelOf[part.label] = std::max(mostLevelOf[part.label], level);
            const auto least = leastAreaOf.find(part.label);
            leastAreaOf[part.label]
                = least == leastAreaOf.end() ? part.area_px : std::min(least->second, double(part.area_px));
        }

        std::printf("\n%s mould, %zu cavities, seed %llu: %d clean and %d defect pictures\n",
            set.mould().name.c_str(), set.mould().cavities.size(), static_cast<unsigned long long>(seed),
            count, count);
        std::printf("  %-20s %9s %12s %9s %10s\n", "condition", "clean", "false alarm", "defect", "caught");
        for (int c = 0; c < conditions; ++c)
            std::printf("  %-20s %9d %12s %9d %10s\n",
                mouldset::conditionName(static_cast<mouldset::Condition>(c)),
                cleanBy[static_cast<size_t>(c)].pictures, Percent(cleanBy[static_cast<size_t>(c)]).c_str(),
                defectBy[static_cast<size_t>(c)].pictures, Percent(defectBy[static_cast<size_t>(c)]).c_str());
        std::printf("  %-20s %9d %12s %9d %10s\n", "all", cleanAll.pictures, Percent(cleanAll).c_str(),
            defectAll.pictures, Percent(defectAll).c_str());

        // Largest first, so that for each plastic the smallest part caught every
        // time is the last one before its first miss.
        std::vector<std::string> labels;
        for (const auto& entry : byPart)
            labels.push_back(entry.first);
        std::stable_sort(labels.begin(), labels.end(),
            [&](const std::string& a, const std::string& b) { return shareOf[a] > shareOf[b]; });
        std::printf("  %-34s %13s %10s %8s %9s %10s\n", "left in a cavity", "px", "of cavity", "grey",
            "pictures", "caught");
        for (const std::string& label : labels) {
            const Tally& t = byPart[label];
            char px[32];
            std::snprintf(px, sizeof px, "%.0f-%.0f", leastAreaOf[label], areaOf[label]);
            char grey[32];
            std::snprintf(grey, sizeof grey, "%.0f-%.0f", leastLevelOf[label], mostLevelOf[label]);
            std::printf("  %-34s %13s %9.2f%% %8s %9d %10s\n", label.c_str(), px, 100 * shareOf[label], grey,
                t.pictures, Percent(t).c_str());
        }
        for (const char* plastic : {"light", "dark", "clear", "low-contrast", "rimmed"}) {
            std::string smallest = "nothing";
            for (const std::string& label : labels) {
                if (label.size() < std::strlen(plastic)
                    || label.compare(label.size() - std::strlen(plastic), std::string::npos, plastic) != 0)
                    continue;
                const Tally& t = byPart[label];
                if (t.ng < t.pictures)
                    break;
                char text[96];
                std::snprintf(text, sizeof text, "%s, %.0f px and more, %.2f %% of a cavity", label.c_str(),
                    leastAreaOf[label], 100 * shareOf[label]);
                smallest = text;
            }
            std::printf("  smallest %-12s part caught every time, with all larger ones: %s\n", plastic,
                smallest.c_str());
        }
        if (std::getenv("MM_QUALITY_MISSES"))
            for (int n = 0; n < count; ++n)
                if (!defect[static_cast<size_t>(n)].ng)
                    std::printf("  missed: defect picture %d (%s): %s in cavity %d\n", n,
                        mouldset::conditionName(defect[static_cast<size_t>(n)].condition),
                        set.parts()[static_cast<size_t>(defect[static_cast<size_t>(n)].part)].label.c_str(),
                        set.parts()[static_cast<size_t>(defect[static_cast<size_t>(n)].part)].cavity + 1);
        for (int n = 0; n < count; ++n)
            if (clean[static_cast<size_t>(n)].ng)
                std::printf("  false alarm: clean picture %d (%s):%s\n", n,
                    mouldset::conditionName(clean[static_cast<size_t>(n)].condition),
                    clean[static_cast<size_t>(n)].why.c_str());
        std::printf("\n");
        std::fflush(stdout);

        st.counters["false_alarm_pct"] = cleanAll.Rate();
        st.counters["caught_pct"] = defectAll.Rate();
    }
}

} // namespace

BENCHMARK_CAPTURE(Quality, lid, &samplegen::lidMouldScene)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Quality, cap, &samplegen::capMouldScene)->Iterations(1)->Unit(benchmark::kSecond);
