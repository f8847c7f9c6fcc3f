/*
 * Drives the Hikvision driver against GigE cameras simulated on loopback and compares what the
 * driver reports with what the simulated camera then holds. Settings go in as installation levels,
 * reach the simulator in the camera's own units, and come back as levels through RestoreDefaults.
 * The camera has to be started before the driver enumerates, since the descriptors used to open it
 * come from that search.
 */
#include "cameras/hik/HikCamera.h"
#include "sdk/mvs/MvCameraControl.h"
#include "tests/cameras/gige/GigeLoopback.h"

using namespace gigetest;
using Sim = gigesim::GigeCameraSim;

namespace {

class HikLoopback : public Loopback { };

TEST_F(HikLoopback, LibrarySeesEveryGigeCameraAndTheDriverKeepsItsMakers)
{
    const struct {
        const char* vendor;
        bool kept;
    } cases[] = {
        {"Hikvision", true},
        {"GEV", true},
        {"Aravis", false},
        {"hikvision", false}, // the maker filter is case-sensitive
        {"MindVision", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vendor);
        // Lives for one pass only, so the next vendor can reuse the same address and serial and
        // the device count below stays at one.
        gigesim::GigeCameraSim sim(cameraOptions("SIMH00001", 2, true, c.vendor));
        ASSERT_TRUE(sim.start()) << sim.error();
        MvDeviceList list;
        ASSERT_EQ(MV_OK, MV_CC_EnumDevices(HikCamera::kLayerMask, &list));
        ASSERT_EQ(1u, list.deviceCount);
        EXPECT_STREQ(c.vendor, list.devices[0]->gigeInfo.manufacturerName);
        HikCamera prototype;
        EXPECT_EQ(c.kept, serialsOf(prototype.Enumerate()).contains("SIMH00001"));
    }
}

TEST_F(HikLoopback, LevelsAreWrittenOnTheCamerasRangesAndReadBack)
{
    Sim& sim = addCamera(cameraOptions("SIMH00002", 2, true, "Hikvision"));
    HikCamera prototype;
    auto camera = openCamera(prototype, "SIMH00002", false);
    ASSERT_TRUE(camera);

    camera->SetExposure(5);
    camera->SetGain(48);
    camera->SetSharpness(30);
    camera->SetGamma(100);
    EXPECT_DOUBLE_EQ(5000, sim.exposureUs());
    // Gain levels span 0 to 64, so 48 lands three quarters of the way up the camera's range; gamma
    // level 100 of 250 lands two fifths up.
    EXPECT_NEAR(Sim::kGainMin + (Sim::kGainMax - Sim::kGainMin) / 64 * 48, sim.gain(), 1e-4);
    EXPECT_EQ(Sim::kSharpnessMin + (Sim::kSharpnessMax - Sim::kSharpnessMin) * 30 / 100, sim.sharpness());
    EXPECT_NEAR(Sim::kGammaMin + (Sim::kGammaMax - Sim::kGammaMin) / 250 * 100, sim.gamma(), 1e-4);

    // Frame-rate levels are clamped to the six factors.
    const double top = sim.options().maxFramesPerSecond;
    const struct {
        int level;
        double factor;
    } rates[] = {{-1, 1.0}, {0, 1.0}, {2, 0.5}, {5, 0.125}, {7, 0.125}};
    for (const auto& rate : rates) {
        camera->SetFrameRate(rate.level);
        EXPECT_NEAR(rate.factor * top, sim.frameRate(), 0.05) << "level " << rate.level;
    }

    // Restoring the defaults picks the grey format for a grey installation and
    // reads the levels back into the block at camera k; contrast is left alone.
    int block[350] = {};
    // A marker no setter wrote: it survives only if the read-back skips the contrast slot.
    block[24 + 2] = 77;
    camera->RestoreDefaults(block, 2);
    EXPECT_EQ(0x01080001u, sim.pixelFormat());
    EXPECT_EQ(5, block[2]);
    // The block holds eight slots per parameter, one per camera, so the gain of camera 2 sits at
    // index 10.
    EXPECT_EQ(48, block[8 + 2]);
    EXPECT_EQ(30, block[16 + 2]);
    EXPECT_EQ(100, block[32 + 2]);
    EXPECT_EQ(77, block[24 + 2]);
}

TEST_F(HikLoopback, ColourModelInAColourInstallationRestoresToTheBayerFormat)
{
    Sim& sim = addCamera(cameraOptions("SIMH00003", 2, true, "Hikvision"));
    HikCamera prototype;
    // The same kind of colour camera as in the previous test; only the colour output requested
    // here changes the format that the restore picks.
    auto camera = openCamera(prototype, "SIMH00003", true);
    ASSERT_TRUE(camera);
    EXPECT_TRUE(static_cast<HikCamera*>(camera.get())->colourModel());
    int block[350] = {};
    camera->RestoreDefaults(block, 0);
    EXPECT_EQ(0x01080009u, sim.pixelFormat());
}

TEST_F(HikLoopback, ShortSerialOpensTheFirstCameraThatOpens)
{
    addCamera(cameraOptions("SIMH00004", 2, true, "Hikvision"));
    HikCamera prototype;
    ASSERT_EQ(1, prototype.Enumerate().size());
    CameraDescriptor shortSerial;
    shortSerial.typeId = HikCamera::kTypeId;
    shortSerial.setSerial("SHORT");
    auto camera = prototype.Create(shortSerial);
    ASSERT_TRUE(camera->Open());
    // The camera reports its real serial, not the "SHORT" it was created with.
    EXPECT_EQ(QStringLiteral("SIMH00004"), camera->SerialNumber());
}

} // namespace
