#include "cameras/genicam/GenicamCamera.h"
#include "tests/cameras/gige/GigeLoopback.h"

using namespace gigetest;

namespace {

class GenicamLoopback : public Loopback { };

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

TEST_F(GenicamLoopback, LevelsAreWrittenOnTheCamerasRangesAndReadBack)
{
    gigesim::GigeCameraSim& sim = addCamera(cameraOptions("SIMP0001", 2));
    GenicamCamera prototype;
    auto camera = openCamera(prototype, "SIMP0001", false);
    ASSERT_TRUE(camera);
    using Sim = gigesim::GigeCameraSim;

    camera->SetExposure(5);
    camera->SetGain(48);
    camera->SetGamma(100);
    camera->SetFrameRate(2);
    EXPECT_DOUBLE_EQ(5000, sim.exposureUs());
    EXPECT_NEAR(Sim::kGainMin + (Sim::kGainMax - Sim::kGainMin) / 64 * 48, sim.gain(), 1e-4);
    EXPECT_NEAR(Sim::kGammaMin + (Sim::kGammaMax - Sim::kGammaMin) / 250 * 100, sim.gamma(), 1e-4);
    EXPECT_NEAR(0.5 * sim.options().maxFramesPerSecond, sim.frameRate(), 0.5);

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

} // namespace
