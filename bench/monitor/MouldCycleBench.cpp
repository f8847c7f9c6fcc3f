// What the monitor adds to a moulding cycle, measured at the IO board: from the
// mould-open input rising to the clamp interlock's release, minus the debounce
// and the detection delays the parameters ask for. Everything but the screen is
// real: the factory parameters, the cycle controller, one camera station per
// simulated camera (the clean mould before it, a defect region over every
// cavity), the result store and hourly counters, the image saving thread, the
// IO polling thread, and the board simulator with its moulding machine on a
// pseudo-terminal. Reports the median, the quartiles and the worst of 200
// cycles (MM_BENCH_CYCLES to change), so a figure comes with its spread.
//
// Repeatable figures need the two cores to themselves: run it pinned, e.g.
//   taskset -c 8,9 build/bench/bench/monitor/bench_MouldCycleBench
//     --benchmark_filter='threads:2'
// (the pool is sized to its two threads, the GUI and IO threads share them).
//
// The second argument switches the fleet link: 0 off, 1 on with a Mosquitto
// broker running, 2 on with the broker away (every message waits in the disk
// queue). ratio_to_off compares the median with the link off.
//
// The third switches alignment on for every camera (with a mould
// delay long enough for the product detection to end before it): align_ms is
// one camera's alignment on one core, measured in the same run, and allowed_ms what the
// aligned figure may reach: the unaligned median of the same camera count
// plus align_ms x ceil(cameras / pool threads) x 1.3.
//
// The fourth is the detection pool's thread count; 0 judges every camera on
// the GUI thread in turn, as before the pool (ratio_to_no_pool compares).
//
// Every run also measures the floor the design imposes: the board's poll
// period (poll_ms), the main loop's mean period between passes (loop_ms; a
// change of the outputs brings a pass within 1 ms, so it is not waited for in
// a cycle), the time a poll and its answer take on the wire at 115200 baud
// (wire_ms). The input is seen at the next poll (half a period on average, a
// whole one at worst); a changed output goes out at once: floor_ms =
// poll_ms / 2 + 2 x wire_ms is what a cycle costs with no monitor at all,
// floor_worst_ms = poll_ms + 2 x wire_ms. gui_stall_ms is the GUI thread's
// longest stall during the measured cycles (a 1 ms timer that came late).
#include "app/AppState.h"
#include "app/Clock.h"
#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "app/ParamStore.h"
#include "cameras/simulate/SimulateCamera.h"
#include "fleet/FleetLink.h"
#include "fleet/FleetReporter.h"
#include "io/BoardCodec.h"
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "io/SerialTransport.h"
#include "monitor/AlarmImageStore.h"
#include "monitor/CycleController.h"
#include "monitor/CycleObserver.h"
#include "monitor/DetectionPool.h"
#include "monitor/LiveCameraStation.h"
#include "monitor/MonitorScreen.h"
#include "monitor/ResultCycleRecorder.h"
#include "monitor/SaveFialImageThread.h"
#include "results/HourlyCounterStore.h"
#include "results/TemperatureChartData.h"
#include "tools/boardsim/PtyBoardServer.h"
#include "vision/ClustomRect.h"
#include "vision/DetectionEngine.h"
#include "vision/RegionParamSet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <opencv2/core/utility.hpp>

#include "bench/monitor/SampleMouldRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using benchrig::cavities;
using benchrig::NoOperator;
using benchrig::NoScreen;
using benchrig::rectangle;

constexpr int kMould = 1;
constexpr int kAngleCorrection = 180;
constexpr int kWarmUpCycles = 3; // first detections make their buffers
constexpr int kMeasuredCycles = 200;
// Short waits, so that 200 cycles take a few minutes; they are taken off the result.
constexpr int kDebounce = 1; // tenths of a second
constexpr int kProductDelay = 1;
constexpr int kMouldDelay = 1; // counted from the product detection
// Aligned: the product detection of 8 cameras must end before the mould's delay does.
constexpr int kAlignedMouldDelay = 20;
constexpr int kBaud = 115200;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_MouldCycleBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv); // result images are drawn with fonts
}

class NoRecord : public OperationRecord {
public:
    void insertRecord(const QString&) override { }
};

enum FleetMode { kFleetOff = 0, kBrokerUp = 1, kBrokerDown = 2 };

// Collects, per mould detection, what the GUI thread did after its last
// verdict (part by part) and the monitor's own latency figure; hands every
// event on to the fleet reporter when there is one.
class CostObserver : public CycleObserver {
public:
    CycleObserver* next = nullptr;
    bool collecting = false;
    std::vector<GuiThreadCosts> costs;
    std::vector<double> latency_ms;

    void cycleStarted(const QDateTime& now) override
    {
        if (next)
            next->cycleStarted(now);
    }
    void detectionCombined(
        int detect, const std::vector<CameraVerdict>& cameras, bool final, int cycleTime_tenths) override
    {
        if (next)
            next->detectionCombined(detect, cameras, final, cycleTime_tenths);
    }
    void verdictOut(const CycleLatency& latency, const GuiThreadCosts& c) override
    {
        if (collecting && latency.detect == kMouldDetection) {
            costs.push_back(c);
            if (latency.measured())
                latency_ms.push_back(static_cast<double>(latency.latency_ms));
        }
        if (next)
            next->verdictOut(latency, c);
    }
    void alarmRaised(int detect, const std::vector<int>& ngCameras, bool restored) override
    {
        if (next)
            next->alarmRaised(detect, ngCameras, restored);
    }
    void alarmCleared(int detect, ClearedBy how) override
    {
        if (next)
            next->alarmCleared(detect, how);
    }

private:
    static constexpr int kMouldDetection = 1;
};

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double worstOf(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

int freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// A Mosquitto broker on a free loopback port, for as long as the object lives.
struct Broker {
    explicit Broker(int port)
    {
        QFile config("mosquitto.conf");
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(
            "listener " + QByteArray::number(port) + " 127.0.0.1\nallow_anonymous true\nuser root\n");
        config.close();
        process.start("/usr/sbin/mosquitto", {"-c", QFileInfo(config).absoluteFilePath()});
        process.waitForStarted(5000);
        QThread::msleep(300);
    }
    ~Broker()
    {
        process.kill();
        process.waitForFinished(5000);
    }
    QProcess process;
};

// The monitor without its screen on a machine, in a temporary working directory.
struct Rig {
    Rig(int cameraCount, int fleetMode, bool aligned, int poolThreads)
        : configured_ms((kDebounce + kProductDelay + (aligned ? kAlignedMouldDelay : kMouldDelay)) * 100)
    {
        ensureApplication();
        QDir::setCurrent(dir.path());
        const QString build = QStringLiteral(MM_BUILD_DIR);
        for (const char* sample : {"cammer15", "cammer25"}) {
            QDir().mkpath(sample);
            for (const char* file : {"/template0.bmp", "/template1.bmp"})
                QFile::copy(build + "/samples/" + sample + file, QString(sample) + file);
        }
        ok = QFile::copy(build + "/paraGroup/default/PARAM.db", "PARAM.db")
            && QFile::setPermissions("PARAM.db", QFile::ReadOwner | QFile::WriteOwner) && params.open();
        if (!ok)
            return;
        state.detectCount = params.load(state.params).detectCount;
        state.params[147] = kDebounce;
        state.params[72] = kProductDelay;
        state.params[73] = aligned ? kAlignedMouldDelay : kMouldDelay;
        state.params[kAngleCorrection] = aligned ? 1 : 0;
        state.startup = StartupValues::from(state.params);
        state.cameraCount = cameraCount;
        QSqlDatabase db = QSqlDatabase::database(params.connectionName());

        // Teach and cameras: camera c looks at mould c % 2, taught on its clean picture.
        for (int c = 0; c < cameraCount; ++c) {
            const int mould = c % 2;
            const QString templateDir = QStringLiteral("cammer%1%2").arg(c + 1).arg(kMould + 1);
            QDir().mkpath(templateDir);
            QFile::copy(QStringLiteral("cammer%1/template0.bmp").arg(mould * 10 + 15),
                templateDir + "/template0.bmp");
            RegionParamSet teach(c);
            for (const QRect& cavity : cavities(mould))
                teach.AppendRegion(kMould, rectangle(cavity), 3, 25, 100, kFunctionDefect);
            ok = ok && teach.SaveRegionTable(db);

            CameraDescriptor descriptor;
            descriptor.index = mould;
            descriptor.typeId = SimulateCamera::kTypeId;
            cameras.push_back(SimulateCamera().Create(descriptor));
            ok = ok && cameras.back()->Open();
            cameras.back()->NextSimulatedImage(); // the clean mould
        }

        counters = std::make_unique<HourlyCounterStore>(clock, cameraCount, state.detectCount);
        ok = ok && counters->open();
        results.startupInit();
        recorder = std::make_unique<ResultCycleRecorder>(results, *counters);
        results.joinCounters(counters.get()); // as the monitor does
        LiveCameraStation::Services services;
        services.params = &state.params;
        services.clock = &clock;
        services.record = &record;
        services.results = &results;
        services.images = &images;
        if (poolThreads > 0)
            pool = std::make_unique<DetectionPool>(poolThreads);
        services.pool = pool.get();
        for (int c = 0; c < cameraCount; ++c)
            stations.push_back(std::make_unique<LiveCameraStation>(
                c, *cameras[static_cast<size_t>(c)], db, state.detectCount, 10, services));
        if (aligned)
            align_ms = alignmentTime(*stations.front());

        SaveFialImageThread::Config config;
        config.cameraCount = cameraCount;
        config.detectCount = state.detectCount;
        config.maxNgImages = state.startup.maxNgImages;
        config.maxOkImages = state.startup.maxOkImages;
        config.countFile = QStringLiteral("count.txt");
        for (int c = 1; c <= cameraCount; ++c)
            for (int d = 1; d <= state.detectCount; ++d)
                for (const char* kind : {"NG", "OK"})
                    QDir().mkpath(QStringLiteral("alarmimage/camera%1/detect%2/%3").arg(c).arg(d).arg(kind));
        saver = std::make_unique<SaveFialImageThread>(images, state.counters, clock, config);
        saver->start();

        // The machine: quick strokes; the mould rests open long enough for the interlocks.
        BoardSimulator::Options machine;
        machine.machine.inject_ms = 100;
        machine.machine.open_ms = 50;
        machine.machine.dwell_ms = 400;
        machine.machine.eject_ms = 100;
        machine.machine.close_ms = 50;
        machine.initialInputs = 0x002;
        server = std::make_unique<PtyBoardServer>(
            machine, [this](const QJsonObject& event) { onBoardEvent(event); });
        QString error;
        ok = ok && server->open(dir.path(), 1, &error);
        auto transport = std::make_unique<SerialTransport>();
        ok = ok && transport->open(SerialTransport::resolvePortPath(1, dir.path()));
        port = std::make_unique<ControlPort>(state, std::move(transport));

        CycleController::Services controls;
        controls.state = &state;
        controls.clock = &clock;
        controls.port = port.get();
        for (const auto& station : stations)
            controls.cameras.push_back(station.get());
        controls.images = &images;
        controls.screen = &screen;
        controls.prompt = &noOperator;
        controls.record = &record;
        controls.recorder = recorder.get();
        controls.pool = pool.get();
        // count.txt: written by the image saving thread, as in the monitor.
        if (fleetMode != kFleetOff) {
            FleetSettings settings;
            settings.enabled = true;
            settings.host = QStringLiteral("127.0.0.1");
            settings.port = freePort();
            settings.clientId = QStringLiteral("bench");
            if (fleetMode == kBrokerUp)
                broker = std::make_unique<Broker>(settings.port);
            fleet = std::make_unique<FleetLink>(settings);
            ok = ok && fleet->start();
            FleetReporter::Sources sources;
            sources.version = QStringLiteral("bench");
            sources.cameraCount = cameraCount;
            sources.counters = counters.get();
            reporter = std::make_unique<FleetReporter>(*fleet, clock, sources);
            reporter->start();
            costObserver.next = reporter.get();
        }
        controls.observer = &costObserver;
        controller = std::make_unique<CycleController>(controls);

        io = std::make_unique<IOThread>(state, *port);
        QObject::connect(
            io.get(), &IOThread::sigIOChange, controller.get(), &CycleController::Run, Qt::QueuedConnection);
        controller->start();
        io->start();
        server->start();

        sinceStart.start();
        stallProbe.start();
    }

    // One camera's alignment of its taught picture on one core (as on a busy
    // pool, where the other workers keep the other cores), median of a few.
    static double alignmentTime(LiveCameraStation& station)
    {
        const int threads = cv::getNumThreads();
        cv::setNumThreads(1);
        DetectionEngine& engine = station.engine();
        const cv::Mat& picture = station.state().Template(kMould, 0);
        cv::Mat aligned;
        std::vector<double> times_ms;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            engine.Align(kMould, picture, aligned);
            times_ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        cv::setNumThreads(threads);
        std::sort(times_ms.begin(), times_ms.end());
        return times_ms[times_ms.size() / 2];
    }

    // From here on, the poll and loop periods and the stalls count.
    void startMeasuring()
    {
        costObserver.collecting = true;
        stallProbe.measure();
        measureStart_ms = sinceStart.elapsed();
        pollsAtStart = io->pollCount();
        passesAtStart = controller->passesRun();
    }
    double pollPeriod_ms() const
    {
        const uint64_t polls = io->pollCount() - pollsAtStart;
        return polls ? static_cast<double>(sinceStart.elapsed() - measureStart_ms) / polls : 0;
    }
    double loopPeriod_ms() const
    {
        const quint64 passes = controller->passesRun() - passesAtStart;
        return passes ? static_cast<double>(sinceStart.elapsed() - measureStart_ms) / passes : 0;
    }

    ~Rig()
    {
        server.reset(); // the machine stops first
        io.reset();
        controller.reset();
        reporter.reset();
        fleet.reset();
        broker.reset();
        saver.reset();
        stations.clear();
        results.joinCounters(nullptr);
        counters.reset();
        params.close();
        QDir::setCurrent(QDir::tempPath());
    }

    // Board thread, under the simulator's lock: the mould opened, or the clamp was released.
    void onBoardEvent(const QJsonObject& event)
    {
        const bool rising = event["level"].toInt() == 1;
        const int index = event["index"].toInt();
        const qint64 t_ms = static_cast<qint64>(event["t_ms"].toDouble());
        std::lock_guard<std::mutex> lock(mutex);
        if (event["type"] == "input" && index == 1 && rising) {
            opened_ms = t_ms;
        } else if (event["type"] == "relay" && index == 1 && rising && opened_ms >= 0) {
            added_ms.push_back(t_ms - opened_ms - configured_ms);
            opened_ms = -1;
        }
    }

    // Runs the event loop until `cycles` more releases were seen; false on a stall.
    bool runCycles(int cycles)
    {
        const size_t target = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return added_ms.size() + static_cast<size_t>(cycles);
        }();
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (added_ms.size() >= target)
                    return true;
            }
            if (timer.elapsed() > cycles * 20000LL)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
    }

    std::vector<qint64> measured()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::vector<qint64>(
            added_ms.begin() + std::min<size_t>(kWarmUpCycles, added_ms.size()), added_ms.end());
    }

    const qint64 configured_ms; // debounce and delays, taken off the measured time
    QTemporaryDir dir;
    bool ok = false;
    double align_ms = 0;
    QElapsedTimer sinceStart;
    benchrig::GuiStallProbe stallProbe;
    qint64 measureStart_ms = 0;
    uint64_t pollsAtStart = 0;
    quint64 passesAtStart = 0;
    AppState state;
    SystemClock clock;
    ParamStore params{QStringLiteral("benchIn")};
    NoRecord record;
    NoScreen screen;
    NoOperator noOperator;
    AlarmImageStore images{state.imageSlotLock};
    TemperatureChartData results{clock};
    std::unique_ptr<HourlyCounterStore> counters;
    std::unique_ptr<ResultCycleRecorder> recorder;
    std::vector<std::unique_ptr<CameraInterface>> cameras;
    std::unique_ptr<DetectionPool> pool; // before the stations: they wait for their work on the way out
    std::vector<std::unique_ptr<LiveCameraStation>> stations;
    std::unique_ptr<SaveFialImageThread> saver;
    std::unique_ptr<PtyBoardServer> server;
    std::unique_ptr<ControlPort> port;
    std::unique_ptr<Broker> broker;
    std::unique_ptr<FleetLink> fleet;
    std::unique_ptr<FleetReporter> reporter;
    CostObserver costObserver;
    std::unique_ptr<CycleController> controller;
    std::unique_ptr<IOThread> io;

    std::mutex mutex;
    qint64 opened_ms = -1;
    std::vector<qint64> added_ms; // per cycle, in order
};

// What a poll and its answer take on the wire: 10 bits a byte.
double wireTime_ms()
{
    const int bytes
        = BoardCodec::encodeHostFrame(BoardCodec::kPoll, 0).size() + BoardCodec::encodePollReply(0, 0).size();
    return bytes * 10 * 1000.0 / kBaud;
}

void BM_MonitorAddsToMouldingCycle(benchmark::State& state)
{
    const int cameraCount = static_cast<int>(state.range(0));
    const int fleetMode = static_cast<int>(state.range(1));
    const bool aligned = state.range(2) != 0;
    const int poolThreads = static_cast<int>(state.range(3));
    Rig rig(cameraCount, fleetMode, aligned, poolThreads);
    if (!rig.ok) {
        state.SkipWithError("the monitor could not be set up");
        return;
    }
    const int measuredCycles = qEnvironmentVariableIsSet("MM_BENCH_CYCLES")
        ? std::max(10, qEnvironmentVariableIntValue("MM_BENCH_CYCLES"))
        : kMeasuredCycles;
    for (auto _ : state) {
        if (!rig.runCycles(kWarmUpCycles)) {
            state.SkipWithError("the machine stopped: a cycle was not released");
            return;
        }
        rig.startMeasuring();
        if (!rig.runCycles(measuredCycles)) {
            state.SkipWithError("the machine stopped: a cycle was not released");
            return;
        }
    }
    std::vector<qint64> added = rig.measured();
    std::sort(added.begin(), added.end());
    const auto quantile = [&added](double q) {
        return static_cast<double>(added[static_cast<size_t>(q * static_cast<double>(added.size() - 1) + 0.5)]);
    };
    const double median_ms = quantile(0.5);
    state.counters["cycles"] = static_cast<double>(added.size());
    state.counters["median_ms"] = median_ms;
    state.counters["q1_ms"] = quantile(0.25);
    state.counters["q3_ms"] = quantile(0.75);
    state.counters["iqr_ms"] = quantile(0.75) - quantile(0.25);
    state.counters["p95_ms"] = quantile(0.95);
    state.counters["worst_ms"] = static_cast<double>(added.back());
    state.counters["best_ms"] = static_cast<double>(added.front());
    state.counters["gui_stall_ms"] = static_cast<double>(rig.stallProbe.longest_ms());
    const double poll_ms = rig.pollPeriod_ms();
    state.counters["poll_ms"] = poll_ms;
    state.counters["loop_ms"] = rig.loopPeriod_ms();
    state.counters["wire_ms"] = wireTime_ms();
    state.counters["floor_ms"] = poll_ms / 2 + 2 * wireTime_ms();
    state.counters["floor_worst_ms"] = poll_ms + 2 * wireTime_ms();

    // Each figure against the one it is compared with, measured earlier in this run.
    static std::map<std::pair<int, int>, double> unaligned_ms; // (cameras, threads)
    static std::map<int, double> medianOff_ms;
    static std::map<std::pair<int, int>, double> noPool_ms; // (cameras, aligned)
    if (fleetMode == kFleetOff && !aligned)
        unaligned_ms[{cameraCount, poolThreads}] = median_ms;
    if (fleetMode == kFleetOff && poolThreads == 0)
        noPool_ms[{cameraCount, aligned ? 1 : 0}] = median_ms;
    if (fleetMode == kFleetOff && !aligned && poolThreads > 0)
        medianOff_ms[cameraCount] = median_ms;
    else if (fleetMode != kFleetOff && medianOff_ms.count(cameraCount) && medianOff_ms[cameraCount] > 0)
        state.counters["ratio_to_off"] = median_ms / medianOff_ms[cameraCount];
    if (fleetMode == kFleetOff && poolThreads > 0 && noPool_ms.count({cameraCount, aligned ? 1 : 0}))
        state.counters["ratio_to_no_pool"] = median_ms / noPool_ms[{cameraCount, aligned ? 1 : 0}];
    if (aligned) {
        state.counters["align_ms"] = rig.align_ms;
        const int threads = std::max(1, poolThreads);
        if (unaligned_ms.count({cameraCount, poolThreads}))
            state.counters["allowed_ms"] = unaligned_ms[{cameraCount, poolThreads}]
                + rig.align_ms * ((cameraCount + threads - 1) / threads) * 1.3;
    }
    // The GUI thread after the mould's last verdict, part by part (median; the total's worst too).
    const auto part = [&rig](double (*of)(const GuiThreadCosts&)) {
        std::vector<double> values;
        for (const GuiThreadCosts& c : rig.costObserver.costs)
            values.push_back(of(c));
        return values;
    };
    state.counters["gui_commit_ms"] = medianOf(part([](const GuiThreadCosts& c) { return c.commit_ms; }));
    state.counters["gui_word_ms"] = medianOf(part([](const GuiThreadCosts& c) { return c.word_ms; }));
    state.counters["gui_health_ms"] = medianOf(part([](const GuiThreadCosts& c) { return c.health_ms; }));
    state.counters["gui_pictures_ms"] = medianOf(part([](const GuiThreadCosts& c) { return c.pictures_ms; }));
    state.counters["gui_counters_ms"] = medianOf(part([](const GuiThreadCosts& c) { return c.counters_ms; }));
    state.counters["gui_reports_ms"] = medianOf(part([](const GuiThreadCosts& c) { return c.reports_ms; }));
    state.counters["gui_rows_ms"] = medianOf(part([](const GuiThreadCosts& c) { return c.rows_ms; }));
    const std::vector<double> totals = part([](const GuiThreadCosts& c) { return c.total_ms(); });
    state.counters["gui_after_ms"] = medianOf(totals);
    state.counters["gui_after_worst_ms"] = worstOf(totals);
    // The monitor's own figure (delay end to the mould verdict's word written), beside the board's.
    state.counters["own_latency_ms"] = medianOf(rig.costObserver.latency_ms);
    if (rig.fleet) {
        state.counters["fleet_queued"] = rig.fleet->queued();
        state.counters["fleet_connected"] = rig.fleet->connected() ? 1 : 0;
    }
}
// Without the pool first, so that the figures with it have theirs to compare with.
BENCHMARK(BM_MonitorAddsToMouldingCycle)
    ->ArgNames({"cameras", "fleet", "aligned", "threads"})
    ->Args({2, kFleetOff, 0, 0})
    ->Args({8, kFleetOff, 0, 0})
    ->Args({2, kFleetOff, 0, 2})
    ->Args({8, kFleetOff, 0, 2})
    ->Args({2, kBrokerUp, 0, 2})
    ->Args({2, kBrokerDown, 0, 2})
    ->Args({8, kFleetOff, 1, 0})
    ->Args({2, kFleetOff, 1, 2})
    ->Args({8, kFleetOff, 1, 2})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
