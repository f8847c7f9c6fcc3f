#include "app/SystemParams.h"
#include "cameras/CameraFactory.h"
#include "cameras/CameraSupervisor.h"
#include "cameras/genicam/GenicamCamera.h"
#include "tests/cameras/FakeCamera.h"
#include "tests/cameras/gige/GigeLoopback.h"
#include "tests/support/ManualClock.h"

#include <QSet>

using namespace gigetest;

namespace {

QSet<QByteArray> serialsOf(const QList<CameraDescriptor>& descriptors)
{
    QSet<QByteArray> serials;
    for (const CameraDescriptor& descriptor : descriptors)
        serials.insert(descriptor.serialText());
    return serials;
}

std::unique_ptr<CameraInterface> openCamera(const QByteArray& serial, bool colourOutput)
{
    GenicamCamera prototype;
    for (const CameraDescriptor& descriptor : prototype.Enumerate()) {
        if (descriptor.serialText() != serial)
            continue;
        auto camera = prototype.Create(descriptor);
        camera->SetColorOutput(colourOutput);
        if (camera->Open())
            return camera;
    }
    return nullptr;
}

class GenicamLoopback : public Loopback { };

TEST_F(GenicamLoopback, EnumeratesEveryUnclaimedCameraWithItsSerial)
{
    addCamera(cameraOptions("SIMA0001", 2));
    addCamera(cameraOptions("SIMB0002", 3, false));
    GenicamCamera prototype;
    const QList<CameraDescriptor> found = prototype.Enumerate();
    EXPECT_EQ((QSet<QByteArray>{"SIMA0001", "SIMB0002"}), serialsOf(found));
    for (const CameraDescriptor& descriptor : found)
        EXPECT_EQ(GenicamCamera::kTypeId, descriptor.typeId);
}

TEST_F(GenicamLoopback, LeavesTheMakersCamerasToTheirOwnDrivers)
{
    const struct {
        const char* vendor;
        bool generic;
    } cases[] = {
        {"Aravis", true}, // the fake camera's own identity: no maker claims it
        {"MouldSim", true},
        {"Hikvision", false},
        {"GEV Vision", false},
        {"MindVision", false},
        {"Do3think", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vendor);
        gigesim::GigeCameraSim sim(cameraOptions("SIMV0001", 2, true, c.vendor));
        ASSERT_TRUE(sim.start()) << sim.error();
        GenicamCamera prototype;
        EXPECT_EQ(c.generic, serialsOf(prototype.Enumerate()).contains("SIMV0001"));
    }
}

TEST_F(GenicamLoopback, FactoryOrdersTheCamerasByTheStoredSerials)
{
    addCamera(cameraOptions("SIMA0001", 2));
    addCamera(cameraOptions("SIMB0002", 3));
    for (const QStringList& stored : {QStringList{"SIMB0002", "SIMA0001"}, QStringList{"SIMA0001", "SIMB0002"}}) {
        SCOPED_TRACE(stored.join(' ').toStdString());
        CameraFactory factory;
        factory.start(stored + QStringList{"0", "0", "0", "0", "0", "0"}, false);
        ASSERT_FALSE(factory.simulated());
        ASSERT_EQ(2, factory.cameraCount());
        EXPECT_EQ(stored[0], factory.camera(0)->SerialNumber());
        EXPECT_EQ(stored[1], factory.camera(1)->SerialNumber());
        EXPECT_EQ(GenicamCamera::kTypeId, factory.camera(0)->TypeId());
    }
}

TEST_F(GenicamLoopback, FramesReachGrabFrameInTheInstallationsFormat)
{
    const struct {
        const char* name;
        bool colourCamera;
        bool colourOutput;
    } cases[] = {
        {"colour camera, colour frames", true, true},
        {"colour camera, grey frames", true, false},
        {"grey camera, grey frames", false, false},
        {"grey camera in a colour installation", false, true},
    };
    const cv::Point left(kWidth / 4, kHeight / 4), right(3 * kWidth / 4, kHeight / 4), middle(kWidth / 2, kHeight / 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gigesim::GigeCameraSim sim(cameraOptions("SIMF0001", 2, c.colourCamera));
        ASSERT_TRUE(sim.start()) << sim.error();
        auto camera = openCamera("SIMF0001", c.colourOutput);
        ASSERT_TRUE(camera);
        int width = 0, height = 0;
        camera->ImageSize(width, height);
        ASSERT_EQ(kWidth, width);
        ASSERT_EQ(kHeight, height);
        ASSERT_TRUE(camera->StartGrab());

        const int channels = c.colourOutput ? 4 : 1;
        cv::Mat frame(kHeight, kWidth, channels == 4 ? CV_8UC4 : CV_8UC1, cv::Scalar::all(7));
        ASSERT_EQ(frame.total() * frame.elemSize(), static_cast<size_t>(camera->frameLength()));
        ASSERT_TRUE(waitFor([&] { return camera->GrabFrame(frame.data); }));

        auto expectPixel = [&](cv::Point at, cv::Vec3b bgr) {
            // A grey sensor sees the grey of the colour, also in a colour installation.
            const bool colour = c.colourCamera && c.colourOutput;
            const int grey = greyOf(bgr);
            if (channels == 1) {
                EXPECT_NEAR(grey, frame.at<uint8_t>(at), 3);
                return;
            }
            const cv::Vec4b pixel = frame.at<cv::Vec4b>(at);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(colour ? bgr[i] : grey, pixel[i], 3) << "channel " << i;
            EXPECT_EQ(0, pixel[3]);
        };
        expectPixel(left, kLeftBgr);
        expectPixel(right, kRightBgr);

        // The part in the mould shows on the next frames.
        sim.showPicture(1);
        ASSERT_TRUE(waitFor([&] {
            camera->GrabFrame(frame.data);
            return channels == 1 ? frame.at<uint8_t>(middle) > 240 : frame.at<cv::Vec4b>(middle)[1] > 240;
        }));
        camera->StopAndClose();
    }
}

TEST_F(GenicamLoopback, LevelsAreWrittenOnTheCamerasRangesAndReadBack)
{
    gigesim::GigeCameraSim& sim = addCamera(cameraOptions("SIMP0001", 2));
    auto camera = openCamera("SIMP0001", false);
    ASSERT_TRUE(camera);
    using Sim = gigesim::GigeCameraSim;

    camera->SetExposure(5);
    camera->SetGain(48);
    camera->SetGamma(100);
    camera->SetFrameRate(2);
    EXPECT_DOUBLE_EQ(5000, sim.exposureUs());
    EXPECT_NEAR(Sim::kGainMin + (Sim::kGainMax - Sim::kGainMin) / 64 * 48, sim.gain(), 1e-4);
    EXPECT_NEAR(Sim::kGammaMin + (Sim::kGammaMax - Sim::kGammaMin) / 250 * 100, sim.gamma(), 1e-4);
    EXPECT_NEAR(0.5 * 200, sim.frameRate(), 0.5);

    // Levels beyond the range stay on the camera's range.
    camera->SetGain(90);
    EXPECT_NEAR(Sim::kGainMax, sim.gain(), 1e-4);

    // The read-back gives the levels the camera holds, in the block at camera k.
    camera->SetGain(48);
    int block[350] = {};
    camera->RestoreDefaults(block, 3);
    EXPECT_EQ(5, block[3]);
    EXPECT_EQ(48, block[8 + 3]);
    EXPECT_EQ(100, block[32 + 3]);
    EXPECT_EQ(0, block[16 + 3]); // sharpness and contrast are no standard features
    EXPECT_EQ(0, block[24 + 3]);
}

TEST_F(GenicamLoopback, SecondExclusiveOpenIsRefusedAndLogged)
{
    addCamera(cameraOptions("SIMX0001", 2));
    LogCapture log;
    GenicamCamera prototype;
    const QList<CameraDescriptor> found = prototype.Enumerate();
    ASSERT_EQ(1, found.size());
    auto first = prototype.Create(found[0]);
    auto second = prototype.Create(found[0]);
    ASSERT_TRUE(first->Open());
    EXPECT_FALSE(second->Open());
    EXPECT_TRUE(LogCapture::lines().contains(QStringLiteral("camera open error : 80000203")))
        << LogCapture::lines().join('\n').toStdString();
}

TEST_F(GenicamLoopback, CameraOffTheNetworkIsLostThenReconnectedWithItsParameters)
{
    gigesim::GigeCameraSim& sim = addCamera(cameraOptions("SIMR0001", 2));
    auto camera = openCamera("SIMR0001", false);
    ASSERT_TRUE(camera);
    SystemParams params;
    params[0] = 8; // exposure, camera 0
    params[8] = 16; // gain
    params[32] = 50; // gamma
    params[139] = 1; // frame-rate level
    RecordedRows record;
    ManualClock clock;
    CameraSupervisor supervisor(*camera, 0, params, record, clock, QStringLiteral("The %1th Camera Lost, %2"));
    supervisor.applyParameters();
    supervisor.startWatch();
    ASSERT_TRUE(waitFor([&] { return camera->frameCounter() > 2; }));
    EXPECT_DOUBLE_EQ(8000, sim.exposureUs());

    sim.stop();
    ASSERT_TRUE(waitFor([&] { return !camera->IsAlive(); }));
    ASSERT_TRUE(waitFor([&] {
        clock.advance(CameraSupervisor::kWatchInterval_ms);
        return !supervisor.connected();
    }));
    EXPECT_EQ(QStringList{"The 1th Camera Lost, SIMR0001"}, record.rows);

    // The camera comes back with its factory values; the supervision finds it,
    // reopens it and gives it the stored parameters again.
    ASSERT_TRUE(sim.start());
    ASSERT_DOUBLE_EQ(10000, sim.exposureUs());
    ASSERT_TRUE(waitFor([&] {
        clock.advance(CameraSupervisor::kWatchInterval_ms);
        return supervisor.connected();
    }));
    EXPECT_TRUE(camera->IsAlive());
    EXPECT_DOUBLE_EQ(8000, sim.exposureUs());
    EXPECT_NEAR(gigesim::GigeCameraSim::kGainMax / 64 * 16, sim.gain(), 1e-4);
    const unsigned before = camera->frameCounter();
    EXPECT_TRUE(waitFor([&] { return camera->frameCounter() > before + 2; }));
}

} // namespace
