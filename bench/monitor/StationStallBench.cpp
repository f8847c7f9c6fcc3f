// The GUI thread's longest stall while the monitor runs moulding cycles on the
// board simulator, in three situations that once stopped it for a long time:
//
//   pictures   eight simulated cameras, every verdict's annotated pictures
//              drawn (the factory's OK-Rec keeps the OK pictures);
//   lost GigE  a GigE Vision camera pulled off the network for 10 s in the
//              middle of the run, the simulated camera beside it going on;
//   thermal    a Hikvision thermal camera with four temperature regions on the
//              product and the mould detection, beside a simulated camera.
//
// The stall is the largest gap of a 1 ms timer on the GUI thread, less its
// period (gui_stall_ms), over the measured cycles and, for the lost camera,
// the loss and its reconnect. Everything but the screen is real (factory
// parameters, controller, stations, detection pool of two, image store and
// saving thread, IO thread, board simulator on a pseudo-terminal), except two
// drivers that cost what the real ones cost there:
//   - the lost GigE camera is VanishingGigeCamera below: the frames of a
//     sample picture from its own thread; off line, its control channel answers
//     3 s more, StopAndClose takes 12 s and every Reconnect 1 s (a discovery),
//     as the generic GigE driver on Aravis was measured to take;
//   - the thermal camera is the real HikIRCamera on the SDK stand-in, each
//     temperature read taking kSdkRead_ms more, a configuration round trip to
//     the camera over the network (the stand-in answers at once).
// Other figures: cycles released in the measured window, and for the lost
// camera whether it was declared lost and came back (lost, back) and how long
// from its return to the network until it was live again (back_after_ms).
#include "app/AppState.h"
#include "app/Clock.h"
#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "app/ParamStore.h"
#include "cameras/CameraInterface.h"
#include "cameras/fotric/CameraFotric.h"
#include "cameras/fotric/FotricSettings.h"
#include "cameras/hikir/HikIRCamera.h"
#include "cameras/simulate/SimulateCamera.h"
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "io/SerialTransport.h"
#include "monitor/AlarmImageStore.h"
#include "monitor/CycleController.h"
#include "monitor/DetectionPool.h"
#include "monitor/LiveCameraStation.h"
#include "monitor/MonitorScreen.h"
#include "monitor/ResultCycleRecorder.h"
#include "monitor/SaveFialImageThread.h"
#include "results/HourlyCounterStore.h"
#include "results/TemperatureChartData.h"
#include "sdk/hcnetsdk/hcnetsim.h"
#include "tools/boardsim/PtyBoardServer.h"
#include "tools/thermalsim/ThermalSimulator.h"
#include "vision/ClustomRect.h"
#include "vision/RegionParamSet.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>

#include "bench/monitor/SampleMouldRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using benchrig::cavities;
using benchrig::NoOperator;
using benchrig::NoScreen;
using benchrig::rectangle;

constexpr int kProduct = 0;
constexpr int kMould = 1;
constexpr int kWarmUpCycles = 3;
constexpr int kMeasuredCycles = 20;
constexpr int kDebounce = 1; // tenths of a second
constexpr int kProductDelay = 1;
constexpr int kMouldDelay = 1;
constexpr int kOffLine_ms = 10000;
constexpr int kSdkRead_ms = 40;
constexpr int kThermalRegions = 4;
const char kThermalAddress[] = "10.20.30.64";
const char kThermalPassword[] = "Bench4u2";

enum Scenario { kPictures = 0, kLostGige = 1, kThermal = 2, kRestThermalReconnect = 3 };
// The REST thermal camera's own address (inside scripts/loopback-netns) and how
// slowly it answers while it comes back.
const char kRestThermalHost[] = "127.0.0.2";
constexpr int kSlowAnswer_ms = 900;

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_StationStallBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv); // result pictures are drawn with fonts
}

class Records : public OperationRecord {
public:
    void insertRecord(const QString& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        rows.append(text);
    }
    int countStartingWith(const QString& text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count_if(
            rows.begin(), rows.end(), [&](const QString& row) { return row.startsWith(text); }));
    }
    std::mutex mutex;
    QStringList rows;
};

// Stands in for a GigE Vision camera on the generic driver, as the monitor sees
// one that is pulled off the network: see the file's comment. The bench takes
// it off line and back with setOnline.
class VanishingGigeCamera : public CameraInterface {
public:
    static constexpr int kFrameInterval_ms = 40;
    static constexpr int kControlAnswers_ms = 3000;
    static constexpr int kStopWhenGone_ms = 12000;
    static constexpr int kDiscovery_ms = 1000;

    explicit VanishingGigeCamera(cv::Mat picture)
        : picture_(std::move(picture))
    {
        descriptor_.typeId = QStringLiteral("genicamcamera_IID");
        descriptor_.setSerial("GIGE-BENCH-1");
        serial_ = QStringLiteral("GIGE-BENCH-1");
        sender_ = std::thread([this] { send(); });
    }
    ~VanishingGigeCamera() override
    {
        stop_ = true;
        sender_.join();
    }

    bool Open() override
    {
        allocateFrameBuffer(picture_.cols, picture_.rows);
        connected_ = true;
        return true;
    }
    bool StartGrab() override
    {
        grabbing_ = true;
        return true;
    }
    void StopGrab() override { grabbing_ = false; }
    void StopAndClose() override
    {
        // The stream and the control channel wait out their timeouts on a device that is gone.
        if (!online_)
            QThread::msleep(kStopWhenGone_ms);
        grabbing_ = false;
        connected_ = false;
    }
    bool Reconnect() override
    {
        QThread::msleep(kDiscovery_ms);
        if (!online_) {
            connected_ = false;
            return false;
        }
        Open();
        StartGrab();
        return true;
    }
    bool IsAlive() override { return online_ || offLineFor_ms() < kControlAnswers_ms; }
    QString TypeId() const override { return descriptor_.typeId; }
    QList<CameraDescriptor> Enumerate() override { return {}; }
    std::unique_ptr<CameraInterface> Create(const CameraDescriptor&) override { return nullptr; }
    int Kind() const override { return CAMERA_VISIBLE; }

    void setOnline(bool online)
    {
        offLineSince_.store(QDateTime::currentMSecsSinceEpoch());
        online_ = online;
    }

private:
    qint64 offLineFor_ms() const { return QDateTime::currentMSecsSinceEpoch() - offLineSince_.load(); }
    void send()
    {
        while (!stop_) {
            if (online_ && grabbing_)
                deliverFrame(picture_.data, static_cast<int>(picture_.total()));
            QThread::msleep(kFrameInterval_ms);
        }
    }

    cv::Mat picture_;
    std::atomic<bool> online_{true};
    std::atomic<bool> grabbing_{false};
    std::atomic<bool> stop_{false};
    std::atomic<qint64> offLineSince_{0};
    std::thread sender_;
};

// The Hikvision thermal driver with each temperature read taking a network round trip.
class RemoteHikIRCamera : public HikIRCamera {
public:
    RemoteHikIRCamera(const HikIRSettings& settings, const CameraDescriptor& descriptor)
        : HikIRCamera(settings)
    {
        initFrom(descriptor);
    }
    void ReadTemperature(const QVariant& request, QVariant& result) override
    {
        QThread::msleep(kSdkRead_ms);
        HikIRCamera::ReadTemperature(request, result);
    }
};

struct Rig {
    explicit Rig(Scenario scenario)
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
        state.params[73] = kMouldDelay;
        state.params[180] = 0; // no alignment
        if (scenario != kPictures) {
            // Only what the scenario is about is on the GUI thread's way.
            state.params[136] = 0;
            state.params[137] = 0;
        }
        state.startup = StartupValues::from(state.params);
        const int cameraCount = scenario == kPictures ? 8 : 2;
        state.cameraCount = cameraCount;
        QSqlDatabase db = QSqlDatabase::database(params.connectionName());

        for (int c = 0; c < cameraCount; ++c) {
            const int mould = c % 2;
            RegionParamSet teach(c);
            const bool thermal = scenario == kThermal && c == 0;
            if (thermal) {
                ok = ok && addThermalCamera(teach);
            } else if (scenario == kRestThermalReconnect && c == 0) {
                ok = ok && addRestThermalCamera(teach);
            } else {
                const QString templateDir = QStringLiteral("cammer%1%2").arg(c + 1).arg(kMould + 1);
                QDir().mkpath(templateDir);
                QFile::copy(QStringLiteral("cammer%1/template0.bmp").arg(mould * 10 + 15),
                    templateDir + "/template0.bmp");
                for (const QRect& cavity : cavities(mould))
                    teach.AppendRegion(kMould, rectangle(cavity), 3, 25, 100, kFunctionDefect);
                if (scenario == kLostGige && c == 0) {
                    auto gige = std::make_unique<VanishingGigeCamera>(
                        cv::imread("cammer15/template0.bmp", cv::IMREAD_GRAYSCALE));
                    lostCamera = gige.get();
                    cameras.push_back(std::move(gige));
                    ok = ok && cameras.back()->Open();
                } else {
                    CameraDescriptor descriptor;
                    descriptor.index = mould;
                    descriptor.typeId = SimulateCamera::kTypeId;
                    cameras.push_back(SimulateCamera().Create(descriptor));
                    ok = ok && cameras.back()->Open();
                    cameras.back()->NextSimulatedImage(); // the clean mould
                }
            }
            ok = ok && teach.SaveRegionTable(db);
        }
        if (!ok)
            return;

        counters = std::make_unique<HourlyCounterStore>(clock, cameraCount, state.detectCount);
        ok = ok && counters->open();
        results.startupInit();
        recorder = std::make_unique<ResultCycleRecorder>(results, *counters);
        LiveCameraStation::Services services;
        services.params = &state.params;
        services.clock = &clock;
        services.record = &record;
        services.results = &results;
        services.images = &images;
        // Room for the two values most texts take.
        services.text = [](int row) { return QStringLiteral("[%1] %2 %3").arg(row); };
        pool = std::make_unique<DetectionPool>(2);
        services.pool = pool.get();
        for (int c = 0; c < cameraCount; ++c)
            stations.push_back(std::make_unique<LiveCameraStation>(
                c, *cameras[static_cast<size_t>(c)], db, state.detectCount, 10, services));

        SaveFialImageThread::Config config;
        config.cameraCount = cameraCount;
        config.detectCount = state.detectCount;
        config.maxNgImages = state.startup.maxNgImages;
        config.maxOkImages = state.startup.maxOkImages;
        for (int c = 1; c <= cameraCount; ++c)
            for (int d = 1; d <= state.detectCount; ++d)
                for (const char* kind : {"NG", "OK"})
                    QDir().mkpath(QStringLiteral("alarmimage/camera%1/detect%2/%3").arg(c).arg(d).arg(kind));
        saver = std::make_unique<SaveFialImageThread>(images, state.counters, clock, config);
        saver->start();

        BoardSimulator::Options machine;
        machine.machine.inject_ms = 100;
        machine.machine.open_ms = 50;
        machine.machine.dwell_ms = 400;
        machine.machine.eject_ms = 100;
        machine.machine.close_ms = 50;
        machine.initialInputs = 0x002;
        server = std::make_unique<PtyBoardServer>(machine, [this](const QJsonObject& event) {
            if (event["type"] == "relay" && event["index"].toInt() == 1 && event["level"].toInt() == 1)
                ++releases;
        });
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
        controls.writeCounters = [this] { state.counters.write(); };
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

    // Camera 0: the thermal camera on the SDK stand-in, its template a plain
    // picture of its size, four temperature regions on each detection.
    // A REST thermal camera on the thermal simulator, with temperature regions
    // on both detections of camera 1.
    bool addRestThermalCamera(RegionParamSet& teach)
    {
        ThermalSimulator::Options options;
        options.host = kRestThermalHost;
        restSimulator = std::make_unique<ThermalSimulator>(options);
        if (!restSimulator->start())
            return false;
        FotricSettings settings;
        settings.addresses = QStringList{QString::fromLatin1(kRestThermalHost)};
        CameraFotric prototype(settings);
        const QList<CameraDescriptor> found = prototype.Enumerate();
        if (found.size() != 1)
            return false;
        cameras.push_back(prototype.Create(found.front()));
        return addTemperatureRegions(*cameras.back(), teach);
    }

    bool addThermalCamera(RegionParamSet& teach)
    {
        hcnetsim::reset();
        hcnetsim::Device device;
        device.address = kThermalAddress;
        device.serial = "DS-2TD-BENCH";
        device.password = kThermalPassword;
        hcnetsim::addDevice(device);
        HikIRSettings settings;
        settings.addressesGiven = true;
        settings.addresses = QStringList{QString::fromLatin1(kThermalAddress)};
        settings.password = QString::fromLatin1(kThermalPassword);
        HikIRCamera prototype(settings);
        const QList<CameraDescriptor> found = prototype.Enumerate();
        if (found.size() != 1)
            return false;
        cameras.push_back(std::make_unique<RemoteHikIRCamera>(settings, found.front()));
        return addTemperatureRegions(*cameras.back(), teach);
    }

    bool addTemperatureRegions(CameraInterface& camera, RegionParamSet& teach)
    {
        camera.SetColorOutput(false);
        if (!camera.Open())
            return false;
        int width = 0, height = 0;
        camera.ImageSize(width, height);
        const auto low = [](int value) { return value & 0xFFFF; };
        for (const int detect : {kProduct, kMould}) {
            const QString templateDir = QStringLiteral("cammer1%1").arg(detect + 1);
            QDir().mkpath(templateDir);
            cv::imwrite((templateDir + "/template0.bmp").toStdString(), cv::Mat(height, width, CV_8UC1, 60));
            for (int i = 0; i < kThermalRegions; ++i)
                teach.AppendRegion(detect, rectangle(QRect(20 + 70 * i, 40 + 100 * detect, 40, 40)), 95,
                    (1 << 16) | low(-40), (20 << 16) | low(600), kFunctionTemperature);
        }
        return true;
    }

    ~Rig()
    {
        server.reset();
        io.reset();
        controller.reset();
        saver.reset();
        stations.clear();
        cameras.clear();
        counters.reset();
        params.close();
        hcnetsim::reset();
        QDir::setCurrent(QDir::tempPath());
    }

    void startMeasuring()
    {
        stallProbe.measure();
    }

    // Runs the event loop until done() or the time is up; false on time up.
    static bool runUntil(const std::function<bool()>& done, qint64 timeout_ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeout_ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }

    bool runCycles(int cycles)
    {
        const int target = releases + cycles;
        return runUntil([&] { return releases >= target; }, cycles * 20000LL);
    }

    QTemporaryDir dir;
    bool ok = false;
    QElapsedTimer sinceStart;
    benchrig::GuiStallProbe stallProbe;
    std::atomic<int> releases{0};
    AppState state;
    SystemClock clock;
    ParamStore params{QStringLiteral("stallBenchIn")};
    Records record;
    NoScreen screen;
    NoOperator noOperator;
    AlarmImageStore images{state.imageSlotLock};
    TemperatureChartData results{clock};
    std::unique_ptr<HourlyCounterStore> counters;
    std::unique_ptr<ResultCycleRecorder> recorder;
    std::vector<std::unique_ptr<CameraInterface>> cameras;
    VanishingGigeCamera* lostCamera = nullptr;
    std::unique_ptr<ThermalSimulator> restSimulator;
    std::unique_ptr<DetectionPool> pool; // before the stations: they wait for their work on the way out
    std::vector<std::unique_ptr<LiveCameraStation>> stations;
    std::unique_ptr<SaveFialImageThread> saver;
    std::unique_ptr<PtyBoardServer> server;
    std::unique_ptr<ControlPort> port;
    std::unique_ptr<CycleController> controller;
    std::unique_ptr<IOThread> io;
};

void BM_GuiStall(benchmark::State& state)
{
    const auto scenario = static_cast<Scenario>(state.range(0));
    const char* names[] = {"pictures, 8 cameras", "GigE camera lost 10 s", "thermal camera",
        "REST thermal camera back, 0.9 s answers"};
    state.SetLabel(names[scenario]);
    Rig rig(scenario);
    if (!rig.ok) {
        state.SkipWithError("the monitor could not be set up");
        return;
    }
    int measured = 0;
    for (auto _ : state) {
        if (!rig.runCycles(kWarmUpCycles)) {
            state.SkipWithError("the machine stopped: a cycle was not released");
            return;
        }
        rig.startMeasuring();
        const int before = rig.releases;
        if (scenario == kRestThermalReconnect) {
            // The camera restarts (a new boot id: its points are gone) and answers
            // every request 0.9 s late while the driver gives it its settings and
            // points again and the machine goes on cycling.
            // (The camera restarts on a thread of its own, not on the GUI thread.)
            std::thread camera([&] {
                rig.restSimulator->setFault(ThermalSimulator::Fault::Slow, kSlowAnswer_ms);
                rig.restSimulator->restart();
            });
            // Until it has them its readings are no readings: the detection that
            // needs them alarms, so this measures time, not cycles.
            Rig::runUntil([] { return false; }, kOffLine_ms);
            camera.join();
            measured = rig.releases - before;
            continue;
        }
        if (scenario != kLostGige) {
            if (!rig.runCycles(kMeasuredCycles)) {
                state.SkipWithError("the machine stopped: a cycle was not released");
                return;
            }
            measured = rig.releases - before;
            continue;
        }
        rig.runCycles(kMeasuredCycles / 2);
        LiveCameraStation& station = *rig.stations.front();
        // Off the network for 10 s, whatever the GUI thread is doing meanwhile.
        std::atomic<qint64> returned_ms{-1};
        rig.lostCamera->setOnline(false);
        std::thread network([&] {
            QThread::msleep(kOffLine_ms);
            rig.lostCamera->setOnline(true);
            returned_ms = rig.sinceStart.elapsed();
        });
        const QString lossRow = QStringLiteral("[332]");
        const bool live = Rig::runUntil(
            [&] { return returned_ms >= 0 && rig.record.countStartingWith(lossRow) > 0 && station.isLive(); },
            60000);
        network.join();
        state.counters["back_after_ms"] = static_cast<double>(rig.sinceStart.elapsed() - returned_ms);
        state.counters["lost"] = rig.record.countStartingWith(lossRow) > 0 ? 1 : 0;
        state.counters["back"] = live ? 1 : 0;
        // Cycles after the return, unless the loss left an alarm for the operator.
        const int returnedAt = rig.releases;
        Rig::runUntil([&] { return rig.releases >= returnedAt + kMeasuredCycles / 2; }, 15000);
        state.counters["cycles_after"] = rig.releases - returnedAt;
        measured = rig.releases - before;
    }
    state.counters["cycles"] = measured;
    state.counters["gui_stall_ms"] = static_cast<double>(rig.stallProbe.longest_ms());
}

BENCHMARK(BM_GuiStall)
    ->ArgName("scenario")
    ->Arg(kPictures)
    ->Arg(kLostGige)
    ->Arg(kThermal)
    ->Arg(kRestThermalReconnect)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
