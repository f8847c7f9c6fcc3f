// A camera station on the generic GigE Vision driver, against a simulated
// camera pulled off the network just before a detection: its last picture
// stays in the station, and must not pass for this detection; the camera is
// declared lost once its stream has been silent, before the driver's control
// link gives up on it.
#include "app/OperationRecord.h"
#include "app/SystemParams.h"
#include "cameras/CameraDrivers.h"
#include "cameras/CameraSupervisor.h"
#include "cameras/genicam/GenicamCamera.h"
#include "monitor/LiveCameraStation.h"
#include "tests/cameras/gige/GigeLoopback.h"
#include "tests/support/ManualClock.h"
#include "vision/ClustomRect.h"
#include "vision/RegionParamSet.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace gigetest;

namespace {

constexpr int kMould = 1;
const QString kConnection = QStringLiteral("staleStationTest");

class Records : public OperationRecord {
public:
    void insertRecord(const QString& text) override { rows.append(text); }
    QStringList rows;
};

class StaleCamera : public Loopback {
protected:
    void SetUp() override
    {
        Loopback::SetUp();
        params[119] = 1;
        params[120] = 1;
        params[129] = -1; // no motion correction
        params[135] = 10;
        params[149] = 3;
        params[150] = 100;
        params[169] = 1;

        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        ASSERT_TRUE(db.open());
        // One defect region over the middle, where a part would show.
        RegionParamSet teach(0);
        auto shape = std::make_unique<ClustomRect>();
        shape->setRect(kWidth / 2 - 100, kHeight / 2 - 100, 200, 200);
        teach.AppendRegion(kMould, std::move(shape), 3, 25, 100, kFunctionDefect);
        ASSERT_TRUE(teach.SaveRegionTable(db));
    }

    void TearDown() override
    {
        station.reset();
        camera.reset();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnection);
    }

    // The judging takes the newest frame itself: wait until the driver has one
    // that came after the arming.
    void judgeAfterAFreshFrame()
    {
        const unsigned before = camera->frameCounter();
        ASSERT_TRUE(waitFor([&] { return camera->frameCounter() > before + 1; }));
        station->runDetection(kMould);
    }

    LiveCameraStation::Services services()
    {
        LiveCameraStation::Services s;
        s.params = &params;
        s.clock = &clock;
        s.record = &record;
        s.text = [](int row) { return QStringLiteral("[%1]").arg(row); };
        return s;
    }

    SystemParams params;
    ManualClock clock;
    Records record;
    QSqlDatabase db;
    std::unique_ptr<CameraInterface> prototype = makeCameraDriver<GenicamCamera>();
    std::unique_ptr<CameraInterface> camera;
    std::unique_ptr<LiveCameraStation> station;
};

TEST_F(StaleCamera, PulledOffTheNetworkIsNotJudgedOnItsLastPictureAndIsLost)
{
    gigesim::GigeCameraSim& sim = addCamera(cameraOptions("SIMT00001", 2, false));
    camera = openCamera(*prototype, "SIMT00001", false);
    ASSERT_TRUE(camera);
    station = std::make_unique<LiveCameraStation>(0, *camera, db, 2, 10, services());
    ASSERT_EQ(station->width(), kWidth);

    // Taught on the camera's own clean mould.
    ASSERT_TRUE(waitFor([&] { return station->grabFrame(); }));
    ASSERT_TRUE(station->saveReTrainImage(kMould));
    station->trainDetection(kMould);

    station->armDetection(kMould, clock.monotonic_ms());
    judgeAfterAFreshFrame();
    ASSERT_EQ(station->evidence(), CameraStation::Evidence::kJudged);
    ASSERT_TRUE(station->cameraOk());
    // The watch has seen the stream's frames come look after look, so it knows
    // their interval (until then it waits twice the silence).
    for (int look = 0; look < 3; ++look) {
        const unsigned before = camera->frameCounter();
        ASSERT_TRUE(waitFor([&] { return camera->frameCounter() > before; }));
        clock.advance(CameraSupervisor::kSilenceCheck_ms);
    }

    // Off the network; whatever was on its way has arrived and been taken.
    sim.stop();
    unsigned settled = camera->frameCounter();
    ASSERT_TRUE(waitFor([&] {
        QThread::msleep(300);
        const unsigned now = camera->frameCounter();
        const bool still = now == settled;
        settled = now;
        return still;
    }));
    station->grabFrame();

    // The mould opens, the detection delay runs down: nothing new came.
    clock.advance(100);
    station->armDetection(kMould, clock.monotonic_ms());
    clock.advance(200);
    station->runDetection(kMould);
    EXPECT_EQ(station->evidence(), CameraStation::Evidence::kNoNewPicture);
    EXPECT_FALSE(station->cameraOk()) << "judged OK on the picture from before the trigger";

    // Two silent seconds of the camera watch: lost, recorded, being reconnected.
    EXPECT_TRUE(station->isLive());
    clock.advance(3 * CameraSupervisor::kWatchInterval_ms);
    EXPECT_FALSE(station->isLive());
    EXPECT_TRUE(record.rows.contains(QStringLiteral("[332]"))) << record.rows.join(" | ").toStdString();
}

// Letting go of the vanished camera and the discoveries that look for it take
// seconds on this driver: they run on the supervisor's worker, so the GUI
// thread goes on (a timer on it keeps firing) while the camera is not live.
// Back on the network, it is found again and has its stored exposure.
TEST_F(StaleCamera, PulledOffTheNetworkIsLetGoAndFoundAgainOffTheGuiThread)
{
    params[0] = 12; // camera 1's exposure, ms
    gigesim::GigeCameraSim& gone = addCamera(cameraOptions("SIMT00002", 3, false));
    camera = openCamera(*prototype, "SIMT00002", false);
    ASSERT_TRUE(camera);
    station = std::make_unique<LiveCameraStation>(0, *camera, db, 2, 10, services());
    ASSERT_NEAR(gone.exposureUs(), 12000, 1);
    ASSERT_TRUE(waitFor([&] { return station->grabFrame(); }));
    clock.advance(CameraSupervisor::kWatchInterval_ms);
    ASSERT_TRUE(station->isLive());

    gone.stop();
    clock.advance(3 * CameraSupervisor::kWatchInterval_ms); // silent: lost
    ASSERT_FALSE(station->isLive());
    EXPECT_TRUE(record.rows.contains(QStringLiteral("[332]")));
    ASSERT_TRUE(station->supervisor().driverBusy()) << "the driver's stop went by at once";

    int ticks = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start();
    ASSERT_TRUE(waitFor([&] { return ticks >= 100; })) << "the GUI thread stood still";
    EXPECT_TRUE(station->supervisor().driverBusy()) << "the driver is still letting go";
    EXPECT_FALSE(station->isLive());
    EXPECT_FALSE(station->grabFrame());

    // Back: the once-a-second watch finds it again.
    gigesim::GigeCameraSim& back = addCamera(cameraOptions("SIMT00002", 3, false));
    ASSERT_TRUE(waitFor([&] {
        clock.advance(CameraSupervisor::kWatchInterval_ms);
        return station->isLive();
    }));
    EXPECT_NEAR(back.exposureUs(), 12000, 1);
    EXPECT_TRUE(waitFor([&] { return station->grabFrame(); })) << "frames come again";
}

} // namespace
