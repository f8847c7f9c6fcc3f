// What every driver of a real camera must do, run against each driver in turn
// over the real GigE Vision protocol: find its maker's cameras by serial, take
// its place in the camera order, deliver frames, refuse a second exclusive open,
// and come back after the camera was off the network.
#include "app/SystemParams.h"
#include "cameras/CameraFactory.h"
#include "cameras/CameraSupervisor.h"
#include "cameras/do3think/Do3thinkCamera.h"
#include "cameras/genicam/GenicamCamera.h"
#include "cameras/hik/HikCamera.h"
#include "cameras/mind/MindCamera.h"
#include "tests/cameras/FakeCamera.h"
#include "tests/cameras/gige/GigeLoopback.h"
#include "tests/support/ManualClock.h"

using namespace gigetest;

namespace {

struct DriverKind {
    const char* name;
    std::function<std::unique_ptr<CameraInterface>()> makePrototype;
    std::string vendor; // an identity the driver's maker filter accepts
    std::string foreignVendor; // one it leaves alone
    // How the driver hands out what its camera sends when the installation's
    // format differs from the sensor's.
    bool colourSensorGreyOutputIsMosaic; // raw Bayer bytes, not grey
    bool greySensorColourOutputIsPacked; // grey bytes at the buffer's start, not B = G = R
    bool logsOpenRefusal; // "camera open error : <code>"
    bool shortFrameFillsItsLength; // else a frame of another size is dropped
    double (*gainForLevel)(int level); // what the camera's Gain holds after SetGain
};

double gainOnRange(int level)
{
    return gigesim::GigeCameraSim::kGainMin
        + (gigesim::GigeCameraSim::kGainMax - gigesim::GigeCameraSim::kGainMin) / 64 * level;
}
double gainUnscaled(int level)
{
    return level;
}

std::ostream& operator<<(std::ostream& out, const DriverKind& kind)
{
    return out << kind.name;
}

const DriverKind kDrivers[] = {
    {"generic", &makeCameraDriver<GenicamCamera>, "MouldSim", "Hikvision", false, false, true, false,
        gainOnRange},
    {"hikvision", &makeCameraDriver<HikCamera>, "Hikvision", "MouldSim", true, true, true, true, gainOnRange},
    {"mindvision", &makeCameraDriver<MindCamera>, "MindVision", "Hikvision", false, true, false, false,
        gainOnRange},
    {"do3think", &makeCameraDriver<Do3thinkCamera>, "Do3think", "MindVision", false, false, false, true,
        gainUnscaled},
};

class DriverLoopback : public Loopback, public testing::WithParamInterface<DriverKind> {
protected:
    gigesim::CameraOptions options(const std::string& serial, int address, bool colour = true)
    {
        return cameraOptions(serial, address, colour, GetParam().vendor);
    }
    std::unique_ptr<CameraInterface> prototype = GetParam().makePrototype();
};

TEST_P(DriverLoopback, EnumeratesItsMakersCamerasWithTheirSerials)
{
    addCamera(options("SIMA00001", 2));
    addCamera(options("SIMB00002", 3, false));
    addCamera(cameraOptions("SIMC00003", 4, true, GetParam().foreignVendor));
    const QList<CameraDescriptor> found = prototype->Enumerate();
    EXPECT_EQ((QSet<QByteArray>{"SIMA00001", "SIMB00002"}), serialsOf(found));
    for (const CameraDescriptor& descriptor : found)
        EXPECT_EQ(prototype->TypeId(), descriptor.typeId);
}

TEST_P(DriverLoopback, TakesThePlacesTheStoredSerialsGiveIt)
{
    addCamera(options("SIMA00001", 2));
    addCamera(options("SIMB00002", 3));
    for (const QStringList& stored :
        {QStringList{"SIMB00002", "SIMA00001"}, QStringList{"SIMA00001", "SIMB00002"}}) {
        SCOPED_TRACE(stored.join(' ').toStdString());
        CameraFactory factory;
        factory.start(stored + QStringList{"0", "0", "0", "0", "0", "0"}, false);
        ASSERT_FALSE(factory.simulated());
        ASSERT_EQ(2, factory.cameraCount());
        EXPECT_EQ(stored[0], factory.camera(0)->SerialNumber());
        EXPECT_EQ(stored[1], factory.camera(1)->SerialNumber());
        EXPECT_EQ(prototype->TypeId(), factory.camera(0)->TypeId());
    }
}

TEST_P(DriverLoopback, FramesReachGrabFrameInTheInstallationsFormat)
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
    // Even row and column: a red site of the mosaic.
    const cv::Point left(kWidth / 4, kHeight / 4), right(3 * kWidth / 4, kHeight / 4),
        middle(kWidth / 2, kHeight / 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gigesim::GigeCameraSim sim(options("SIMF00001", 2, c.colourCamera));
        ASSERT_TRUE(sim.start()) << sim.error();
        auto camera = openCamera(*prototype, "SIMF00001", c.colourOutput);
        ASSERT_TRUE(camera);
        int width = 0, height = 0;
        camera->ImageSize(width, height);
        ASSERT_EQ(kWidth, width);
        ASSERT_EQ(kHeight, height);
        ASSERT_TRUE(camera->StartGrab());

        const bool fourBytes = c.colourOutput;
        cv::Mat frame(kHeight, kWidth, fourBytes ? CV_8UC4 : CV_8UC1, cv::Scalar::all(7));
        ASSERT_EQ(frame.total() * frame.elemSize(), static_cast<size_t>(camera->frameLength()));
        ASSERT_TRUE(waitFor([&] { return camera->GrabFrame(frame.data); }));

        const bool mosaic = c.colourCamera && !c.colourOutput && GetParam().colourSensorGreyOutputIsMosaic;
        const bool packed = !c.colourCamera && c.colourOutput && GetParam().greySensorColourOutputIsPacked;
        auto expectPixel = [&](cv::Point at, cv::Vec3b bgr) {
            const int grey = mosaic ? bgr[2] : greyOf(bgr);
            if (!fourBytes) {
                EXPECT_NEAR(grey, frame.at<uint8_t>(at), 3);
            } else if (packed) {
                EXPECT_NEAR(grey, frame.data[at.y * kWidth + at.x], 3);
            } else {
                const cv::Vec4b pixel = frame.at<cv::Vec4b>(at);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(c.colourCamera ? bgr[i] : grey, pixel[i], 3) << "channel " << i;
                EXPECT_EQ(0, pixel[3]);
            }
        };
        expectPixel(left, kLeftBgr);
        expectPixel(right, kRightBgr);

        // The part left in the mould shows on the next frames.
        sim.showPicture(1);
        ASSERT_TRUE(waitFor([&] {
            camera->GrabFrame(frame.data);
            if (!fourBytes || packed)
                return frame.data[middle.y * kWidth + middle.x] > 240;
            return frame.at<cv::Vec4b>(middle)[1] > 240;
        }));
        camera->StopAndClose();
    }
}

TEST_P(DriverLoopback, FrameOfAnotherSizeNeverWritesPastTheBuffer)
{
    gigesim::GigeCameraSim& sim = addCamera(options("SIMS00001", 2, false));
    auto camera = openCamera(*prototype, "SIMS00001", false);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->StartGrab());
    cv::Mat frame(kHeight, kWidth, CV_8UC1, cv::Scalar(7));
    ASSERT_TRUE(waitFor([&] { return camera->GrabFrame(frame.data); }));
    const int clean = frame.at<uint8_t>(kHeight / 2 - 20, kWidth / 2);
    ASSERT_LT(clean, 200);

    // Half-height frames of the picture with the part (a white square across the
    // middle row); a taller frame than the buffer would need to be cut. The size
    // changes first: a full frame of the part, filled before the camera took the
    // new size, would paint the bottom half too. A frame being filled while the
    // size changes may still be full, so the part shows only two frames later.
    sim.resize(kWidth, kHeight / 2);
    const uint64_t sentAtResize = sim.framesSent();
    ASSERT_TRUE(waitFor([&] { return sim.framesSent() >= sentAtResize + 2; }));
    sim.showPicture(1);
    if (GetParam().shortFrameFillsItsLength) {
        // The top half is the new frame's; the bottom half keeps the last full frame.
        ASSERT_TRUE(waitFor([&] {
            camera->GrabFrame(frame.data);
            return frame.at<uint8_t>(kHeight / 2 - 20, kWidth / 2) > 240;
        }));
        EXPECT_EQ(clean, frame.at<uint8_t>(kHeight / 2 + 20, kWidth / 2));
    } else {
        QThread::msleep(500); // full frames still under way
        const unsigned before = camera->frameCounter();
        QThread::msleep(1500);
        EXPECT_EQ(before, camera->frameCounter()) << "a frame of another size was let through";
    }
    // Back to full frames of the part: the whole picture arrives again.
    sim.resize(kWidth, kHeight);
    EXPECT_TRUE(waitFor([&] {
        camera->GrabFrame(frame.data);
        return frame.at<uint8_t>(kHeight / 2 + 20, kWidth / 2) > 240;
    }));
}

TEST_P(DriverLoopback, SecondExclusiveOpenIsRefusedAndLogged)
{
    addCamera(options("SIMX00001", 2));
    LogCapture log;
    const QList<CameraDescriptor> found = prototype->Enumerate();
    ASSERT_EQ(1, found.size());
    auto first = prototype->Create(found[0]);
    auto second = prototype->Create(found[0]);
    ASSERT_TRUE(first->Open());
    EXPECT_FALSE(second->Open());
    if (GetParam().logsOpenRefusal) {
        EXPECT_TRUE(LogCapture::lines().contains(QStringLiteral("camera open error : 80000203")))
            << LogCapture::lines().join('\n').toStdString();
    }
    // The first keeps the camera.
    ASSERT_TRUE(first->StartGrab());
    EXPECT_TRUE(waitFor([&] { return first->frameCounter() > 0; }));
}

TEST_P(DriverLoopback, CameraOffTheNetworkIsLostThenReconnectedWithItsParameters)
{
    gigesim::GigeCameraSim& sim = addCamera(options("SIMR00001", 2));
    auto camera = openCamera(*prototype, "SIMR00001", false);
    ASSERT_TRUE(camera);
    SystemParams params;
    params[0] = 8; // exposure of camera 0, ms
    params[8] = 16; // gain level
    params[139] = 1; // frame-rate level
    RecordedRows record;
    ManualClock clock;
    CameraSupervisor supervisor(
        *camera, 0, params, record, clock, QStringLiteral("The %1th Camera Lost, %2"));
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
    EXPECT_EQ(QStringList{"The 1th Camera Lost, SIMR00001"}, record.rows);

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
    EXPECT_NEAR(GetParam().gainForLevel(16), sim.gain(), 1e-4);
    const unsigned before = camera->frameCounter();
    EXPECT_TRUE(waitFor([&] { return camera->frameCounter() > before + 2; }));
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverLoopback, testing::ValuesIn(kDrivers),
    [](const testing::TestParamInfo<DriverKind>& info) { return std::string(info.param.name); });

} // namespace
