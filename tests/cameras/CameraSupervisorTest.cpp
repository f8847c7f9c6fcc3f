#include "cameras/CameraSupervisor.h"
#include "app/SystemParams.h"
#include "tests/cameras/FakeCamera.h"
#include "tests/support/ManualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace {

// %1 takes the loss counter, which starts at 1, and %2 the serial number.
const QString kLossText = QStringLiteral("The %1th Camera Lost, %2");

// Camera index 1, with values that differ per parameter so a wrong index shows.
SystemParams paramsForSecondCamera()
{
    SystemParams params;
    // The first seven parameters are eight entries apart, so camera index 1 reads 1, 8 + 1 = 9, 16
    // + 1 = 17 and so on up to 48 + 1 = 49.
    params[1] = 31; // exposure
    params[9] = 12; // gain
    params[17] = 50; // sharpness
    params[25] = 100; // contrast
    params[33] = 70; // gamma
    params[41] = 1; // mirror horizontal
    params[49] = 0; // mirror vertical
    params[139] = 2; // frame-rate level
    params[194] = 1; // wide dynamic range
    return params;
}

// Lets queued results through until done() or the time is up.
bool spinUntil(const std::function<bool()>& done, int timeout_ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// The frame rate is set between StopGrab and StartGrab, and the mirror follows once the grab runs
// again. The comparison is exact, so a changed order of calls fails the tests.
const QStringList kParameterSequence{"SetFreeRunning", "SetExposure 31", "SetGain 12", "SetContrast 100",
    "SetSharpness 50", "SetGamma 70", "SetWdr 1", "StopGrab", "SetFrameRate 2", "StartGrab", "SetMirror 1 0"};

class Supervision : public testing::Test {
protected:
    Supervision()
        : prototype(world, QStringLiteral("fakecamera_IID"))
    {
        owned = prototype.Create(fakeDevice("SN12345678"));
        camera = static_cast<FakeCamera*>(owned.get());
        camera->Open();
        supervisor = std::make_unique<CameraSupervisor>(*camera, 1, params, record, clock, kLossText);
        world.clearCalls();
    }

    // Camera watches, one a second, each followed by the end of the job it
    // handed to the supervisor's worker (its outcome arriving queued).
    void watch(int seconds = 1)
    {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(CameraSupervisor::kWatchInterval_ms);
            ASSERT_TRUE(spinUntil([this] { return !supervisor->driverBusy(); }));
        }
    }

    // Declaration order matters: the supervisor comes last and is destroyed first, while the
    // camera, record and clock it was given still exist.
    FakeCameraWorld world;
    FakeCamera prototype;
    std::unique_ptr<CameraInterface> owned;
    FakeCamera* camera = nullptr;
    SystemParams params = paramsForSecondCamera();
    RecordedRows record;
    ManualClock clock;
    std::unique_ptr<CameraSupervisor> supervisor;
};

TEST_F(Supervision, AppliesStoredParametersInTheirOrderForItsCameraIndex)
{
    supervisor->applyParameters();
    EXPECT_EQ(kParameterSequence, world.calls);
    EXPECT_TRUE(supervisor->grabbing());
}

TEST_F(Supervision, AbsentCameraGetsNoParameters)
{
    supervisor->setCameraPresent(false);
    supervisor->applyParameters();
    supervisor->applyFrameRate();
    EXPECT_TRUE(world.calls.isEmpty());
}

TEST_F(Supervision, LostCameraIsRecordedRetriedEverySecondAndReappliedOnReturn)
{
    supervisor->applyParameters();
    // The driver's own word alone here: the stream silence comes later.
    supervisor->setStreamSilence_ms(CameraSupervisor::kMaxStreamSilence_ms);
    supervisor->startWatch();
    int shownRate = -1;
    QObject::connect(
        supervisor.get(), &CameraSupervisor::sigFramesPerSecond, [&](int frames) { shownRate = frames; });
    int lostSignals = 0;
    QObject::connect(supervisor.get(), &CameraSupervisor::sigCameraLost, [&] { ++lostSignals; });

    // Frames arriving: nothing is asked.
    camera->pushFrame(QByteArray(10, 1));
    camera->pushFrame(QByteArray(10, 2));
    world.clearCalls();
    watch();
    EXPECT_EQ(2, shownRate);
    EXPECT_TRUE(world.calls.isEmpty());

    // No frames but the driver still believes in its device: not lost.
    watch();
    EXPECT_EQ(0, shownRate);
    EXPECT_EQ(QStringList{"IsAlive"}, world.calls);
    EXPECT_TRUE(record.rows.isEmpty());

    // The device goes away: declared lost, closed, recorded, retried in the same tick.
    camera->unplug();
    world.clearCalls();
    watch();
    EXPECT_EQ(QStringList({"IsAlive", "StopAndClose", "Reconnect"}), world.calls);
    EXPECT_EQ(QStringList{"The 1th Camera Lost, SN12345678"}, record.rows);
    EXPECT_FALSE(supervisor->connected());
    EXPECT_EQ(1, lostSignals);

    // Still away: only retried, once a second, without another record.
    world.clearCalls();
    watch(3);
    EXPECT_EQ(QStringList({"Reconnect", "Reconnect", "Reconnect"}), world.calls);
    EXPECT_EQ(1, record.rows.size());

    // Back: the stored parameters go on again.
    world.reconnectSucceeds = true;
    world.clearCalls();
    watch();
    EXPECT_EQ(QStringList{"Reconnect"} + kParameterSequence, world.calls);
    EXPECT_TRUE(supervisor->connected());

    // A second loss counts on; the counter is never reset.
    camera->unplug();
    world.reconnectSucceeds = false;
    watch();
    EXPECT_EQ(
        QStringList({"The 1th Camera Lost, SN12345678", "The 2th Camera Lost, SN12345678"}), record.rows);
    EXPECT_EQ(3, supervisor->lossCounter());
}

// A vanished camera's stop and its reconnects take seconds: they run on the
// supervisor's worker while the GUI thread goes on. Meanwhile the camera is not
// connected and nothing on the GUI thread touches the driver; what is asked of
// it waits and comes after the stored parameters.
TEST_F(Supervision, SlowStopAndReconnectRunOffTheGuiThreadWhileItGoesOn)
{
    supervisor->applyParameters();
    supervisor->startWatch();
    int timerTicks = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { ++timerTicks; });
    probe.start();
    const Qt::HANDLE gui = QThread::currentThreadId();

    world.stopGate.close();
    world.reconnectGate.close();
    camera->unplug();
    world.clearCalls();
    clock.advance(CameraSupervisor::kWatchInterval_ms);
    EXPECT_EQ(QStringList{"The 1th Camera Lost, SN12345678"}, record.rows) << "recorded at once";
    EXPECT_FALSE(supervisor->connected());
    ASSERT_TRUE(spinUntil([&] { return world.stopGate.holding(); }));

    // The driver is stuck in its stop: the GUI thread's timer runs, the watch
    // asks nothing, and a tuning change waits for the driver.
    const int ticksBefore = timerTicks;
    ASSERT_TRUE(spinUntil([&] { return timerTicks > ticksBefore + 20; }));
    EXPECT_TRUE(supervisor->driverBusy());
    clock.advance(3 * CameraSupervisor::kWatchInterval_ms);
    supervisor->applyTuning();
    bool used = false;
    supervisor->useDevice([&](CameraInterface&) { used = true; });
    EXPECT_FALSE(used);
    EXPECT_EQ(QStringList({"IsAlive", "StopAndClose"}), world.callsNow());

    // Let go of; now the discovery is stuck.
    world.stopGate.open();
    ASSERT_TRUE(spinUntil([&] { return world.reconnectGate.holding(); }));
    const int ticksThen = timerTicks;
    ASSERT_TRUE(spinUntil([&] { return timerTicks > ticksThen + 20; }));
    EXPECT_FALSE(supervisor->connected());

    // Found: the parameters go on from the worker, then what waited, here.
    world.reconnectSucceeds = true;
    world.reconnectGate.open();
    ASSERT_TRUE(spinUntil([&] { return !supervisor->driverBusy(); }));
    EXPECT_TRUE(supervisor->connected());
    EXPECT_TRUE(used);
    const QStringList tuning{"SetExposure 31", "SetGain 12", "SetContrast 100", "SetSharpness 50",
        "SetGamma 70", "SetWdr 1", "SetMirror 1 0"};
    EXPECT_EQ(
        QStringList({"IsAlive", "StopAndClose", "Reconnect"}) + kParameterSequence + tuning, world.calls);
    ASSERT_EQ(world.callThreads.size(), world.calls.size());
    for (int i = 0; i < world.calls.size(); ++i) {
        const bool onTheWorker = i >= 1 && i < 3 + kParameterSequence.size();
        EXPECT_EQ(world.callThreads[i] != gui, onTheWorker) << world.calls[i].toStdString();
    }
    EXPECT_EQ(1, record.rows.size());
}

// What the station says may still be calling the driver elsewhere (a
// temperature read on the pool) ends before the job touches the driver.
TEST_F(Supervision, JobWaitsForTheDriverUseHandedOutBeforeIt)
{
    supervisor->applyParameters();
    supervisor->startWatch();
    std::promise<void> readEnds;
    std::shared_future<void> read = readEnds.get_future().share();
    supervisor->setOtherDriverUse([&] { return read; });
    camera->unplug();
    world.clearCalls();
    clock.advance(CameraSupervisor::kWatchInterval_ms);
    ASSERT_TRUE(supervisor->driverBusy());
    QThread::msleep(50);
    EXPECT_EQ(QStringList{"IsAlive"}, world.callsNow()) << "the job went ahead of the read";
    readEnds.set_value();
    ASSERT_TRUE(spinUntil([&] { return !supervisor->driverBusy(); }));
    EXPECT_EQ(QStringList({"IsAlive", "StopAndClose", "Reconnect"}), world.calls);
}

TEST_F(Supervision, CameraNotYetGrabbingIsNeverDeclaredLost)
{
    camera->unplug();
    supervisor->startWatch();
    watch(3);
    EXPECT_TRUE(world.calls.isEmpty());
    EXPECT_TRUE(supervisor->connected());
    EXPECT_TRUE(record.rows.isEmpty());
}

// A camera whose stream died while its control channel still answers (IsAlive
// stays true) is lost as soon as it has been silent for the limit: the frame
// counter is looked at between the watches, so neither the loss nor its record
// waits for the next watch. Reconnects that bring no frame are the same loss
// going on, not new ones.
TEST_F(Supervision, StreamSilentCameraIsLostAtTheLimitWhileItStillAnswers)
{
    supervisor->applyParameters();
    supervisor->startWatch();
    ASSERT_EQ(CameraSupervisor::kDefaultStreamSilence_ms, supervisor->streamSilence_ms());
    // Long enough for a watch that sees no frame to fall inside it.
    const int silence_ms = 2500;
    supervisor->setStreamSilence_ms(silence_ms);
    auto advance = [&](qint64 ms) {
        clock.advance(ms);
        ASSERT_TRUE(spinUntil([this] { return !supervisor->driverBusy(); }));
    };
    // A stream of a frame a look, so its interval is known.
    for (int frame = 0; frame < 3; ++frame) {
        camera->pushFrame(QByteArray(10, 1));
        advance(CameraSupervisor::kSilenceCheck_ms);
    }
    ASSERT_EQ(silence_ms, supervisor->silenceLimit_ms());
    advance(CameraSupervisor::kSilenceCheck_ms); // a look that sees nothing
    camera->pushFrame(QByteArray(10, 1));
    // The next look sees it: it arrived after the look before, and its silence
    // counts from there, never from when it was seen.
    advance(CameraSupervisor::kSilenceCheck_ms);
    world.clearCalls();

    // Silent to just short of the limit: the watch asks the driver and believes it.
    advance(silence_ms - 2 * CameraSupervisor::kSilenceCheck_ms);
    EXPECT_TRUE(supervisor->connected());
    EXPECT_TRUE(record.rows.isEmpty());
    EXPECT_EQ(QStringList{"IsAlive"}, world.calls);

    // At the limit: lost and recorded at once, although IsAlive still says yes:
    // by the limit and one look after the frame arrived, however late in its
    // look it came.
    world.clearCalls();
    advance(CameraSupervisor::kSilenceCheck_ms);
    EXPECT_FALSE(supervisor->connected());
    EXPECT_EQ(QStringList{"The 1th Camera Lost, SN12345678"}, record.rows);
    EXPECT_EQ(QStringList({"StopAndClose", "Reconnect"}), world.calls);

    // It answers a reconnect, but its stream stays dead: lost again after the
    // limit, without a second record.
    world.reconnectSucceeds = true;
    watch();
    ASSERT_TRUE(supervisor->connected());
    world.reconnectSucceeds = false; // the next retry fails, so the loss shows
    advance(silence_ms - CameraSupervisor::kSilenceCheck_ms);
    EXPECT_TRUE(supervisor->connected()) << "not yet silent for the limit since the reconnect";
    advance(2 * CameraSupervisor::kSilenceCheck_ms);
    EXPECT_FALSE(supervisor->connected());
    EXPECT_EQ(1, record.rows.size());
    EXPECT_EQ(2, supervisor->lossCounter());

    // Back with frames: when they stop again, that is a new loss.
    world.reconnectSucceeds = true;
    watch();
    ASSERT_TRUE(supervisor->connected());
    world.reconnectSucceeds = false;
    camera->pushFrame(QByteArray(10, 2));
    advance(CameraSupervisor::kSilenceCheck_ms);
    advance(silence_ms);
    EXPECT_FALSE(supervisor->connected());
    EXPECT_EQ(
        QStringList({"The 1th Camera Lost, SN12345678", "The 2th Camera Lost, SN12345678"}), record.rows);
}

// A driver that replays pictures reports frames on every tick without a count:
// it is never silent, also when its counter moved once (a new picture loaded,
// as the simulated camera does when the mould changes).
TEST_F(Supervision, CameraThatReportsFramesWithoutCountingIsNeverSilent)
{
    class Replaying : public FakeCamera {
    public:
        using FakeCamera::FakeCamera;
        bool FrameDelta(int&) override { return true; }
    };
    Replaying replaying(world, QStringLiteral("fakecamera_IID"));
    replaying.Open();
    CameraSupervisor watch(replaying, 0, params, record, clock, kLossText);
    watch.startGrab();
    watch.startWatch();
    clock.advance(500);
    replaying.pushFrame(QByteArray(10, 3));
    clock.advance(10000);
    EXPECT_TRUE(watch.connected());
    EXPECT_TRUE(record.rows.isEmpty());
}

// Cameras slower than the limit: a frame every 2.5 s or 3.3 s against the
// factory 1.7 s. Never lost while its frames come,
// also across its first frames; lost once they stop, after one and a half of its
// own interval. A fast camera's limit stays the installation's.
TEST_F(Supervision, CameraSlowerThanTheLimitIsJudgedOnItsOwnFrameInterval)
{
    const struct {
        int interval_ms;
        int frames;
        int limit_ms; // once its frames were seen
    } cases[] = {
        {40, 100, CameraSupervisor::kDefaultStreamSilence_ms},
        {1000, 12, CameraSupervisor::kDefaultStreamSilence_ms},
        {2500, 12, 2500 + 1250 + CameraSupervisor::kSilenceCheck_ms},
        {3300, 8, 3300 + 1650 + CameraSupervisor::kSilenceCheck_ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval_ms);
        FakeCamera slow(world, QStringLiteral("fakecamera_IID"));
        slow.Open();
        RecordedRows rows;
        CameraSupervisor watching(slow, 0, params, rows, clock, kLossText);
        watching.startGrab();
        watching.startWatch();
        // Frames on the 1 ms grid; the clock steps by 10 ms.
        qint64 next_ms = clock.monotonic_ms() + c.interval_ms;
        const qint64 end_ms = next_ms + qint64(c.interval_ms) * c.frames;
        while (clock.monotonic_ms() < end_ms) {
            clock.advance(10);
            if (clock.monotonic_ms() >= next_ms) {
                slow.pushFrame(QByteArray(10, 4));
                next_ms += c.interval_ms;
            }
        }
        EXPECT_TRUE(watching.connected());
        EXPECT_TRUE(rows.rows.isEmpty()) << rows.rows.join('\n').toStdString();
        EXPECT_EQ(c.limit_ms, watching.silenceLimit_ms());

        // It stops: lost within the limit and one look of its last frame.
        const qint64 last_ms = next_ms - c.interval_ms;
        while (watching.connected() && clock.monotonic_ms() < last_ms + 60000)
            clock.advance(10);
        EXPECT_FALSE(watching.connected());
        EXPECT_LE(clock.monotonic_ms() - last_ms, c.limit_ms + CameraSupervisor::kSilenceCheck_ms);
        EXPECT_GE(clock.monotonic_ms() - last_ms, c.limit_ms - CameraSupervisor::kSilenceCheck_ms);
        EXPECT_EQ(1, rows.rows.size());
        watching.waitForDriver();
    }
}

TEST(StreamSilenceSetting, ComesFromTheInstallationWithASaneDefaultAndBounds)
{
    const struct {
        const char* line; // of the [cameras] group; nullptr: no key
        int silence_ms;
    } cases[] = {
        {nullptr, CameraSupervisor::kDefaultStreamSilence_ms},
        {"streamSilenceMs=5000", 5000},
        {"streamSilenceMs=two seconds", CameraSupervisor::kDefaultStreamSilence_ms},
        {"streamSilenceMs=10", CameraSupervisor::kMinStreamSilence_ms},
        {"streamSilenceMs=-3000", CameraSupervisor::kMinStreamSilence_ms},
        {"streamSilenceMs=999999", CameraSupervisor::kMaxStreamSilence_ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "no key");
        QFile file(QStringLiteral("moldmonitor.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[cameras]\n");
        if (c.line)
            file.write(QByteArray(c.line) + "\n");
        file.close();
        EXPECT_EQ(c.silence_ms, CameraSupervisor::readStreamSilence_ms());
    }
    QFile::remove(QStringLiteral("moldmonitor.ini"));
    EXPECT_EQ(CameraSupervisor::kDefaultStreamSilence_ms, CameraSupervisor::readStreamSilence_ms());
}

TEST_F(Supervision, SerialWithPlaceholderTextIsRecordedAsItIs)
{
    // QString::arg also scans text put in by an earlier arg call, so a serial with its own %1 and
    // %2 shows whether it is inserted untouched.
    owned = prototype.Create(fakeDevice("SN%1%2XYZ"));
    camera = static_cast<FakeCamera*>(owned.get());
    camera->Open();
    CameraSupervisor watch(*camera, 0, params, record, clock, kLossText);
    watch.startGrab();
    camera->unplug();
    watch.tick();
    EXPECT_EQ(QStringList{"The 1th Camera Lost, SN%1%2XYZ"}, record.rows);
}

} // namespace
