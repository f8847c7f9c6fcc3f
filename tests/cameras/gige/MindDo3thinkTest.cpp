/*
 * Runs two camera classes against a simulated GigE camera and compares the values the simulator
 * ends up with to the levels that were set. Levels go in through the opened camera's setters and
 * are checked twice, in the simulator and in the block that RestoreDefaults fills. The remaining
 * tests cover lowering the frame rate by ignoring frames, first during a live grab and then on the
 * counting function alone.
 */
#include "cameras/do3think/Do3thinkCamera.h"
#include "cameras/mind/MindCamera.h"
#include "tests/cameras/gige/GigeLoopback.h"

using namespace gigetest;
using Sim = gigesim::GigeCameraSim;

namespace {

class MindDo3thinkLoopback : public Loopback { };

TEST_F(MindDo3thinkLoopback, MindLevelsStepByWholeUnitsOfTheCapabilityRanges)
{
    Sim& sim = addCamera(cameraOptions("SIMM00001", 2, true, "MindVision"));
    MindCamera prototype;
    auto camera = openCamera(prototype, "SIMM00001", true);
    ASSERT_TRUE(camera);
    camera->SetExposure(5);
    camera->SetGain(48);
    camera->SetSharpness(30);
    camera->SetContrast(100);
    // The gamma range starts at 25, so level 100 gives 25 + 100 * 1 = 125 hundredths, which is
    // 1.25.
    camera->SetGamma(100);
    EXPECT_DOUBLE_EQ(5000, sim.exposureUs());
    // Analog gain in hundredths: 0..2400, truncated step 2400 / 64 per level.
    EXPECT_NEAR(18.0, sim.gain(), 1e-4);
    // Sharpness 0..200 and contrast 0..400: two units per level.
    EXPECT_EQ(60, sim.sharpness());
    EXPECT_EQ(200, sim.contrast());
    // Gamma in hundredths, 25..400: 375 div 250 = one unit per level.
    EXPECT_NEAR(1.25, sim.gamma(), 1e-4);

    // Level 0 with colour output asks for frame speed 1: two thirds of the top rate.
    camera->SetFrameRate(0);
    EXPECT_NEAR(sim.options().maxFramesPerSecond * 2 / 3, sim.frameRate(), 0.05);

    // The block holds groups of eight entries, exposure from 0, gain from 8, sharpness from 16,
    // contrast from 24 and gamma from 32. The second argument of RestoreDefaults picks the entry
    // within each group.
    int block[350] = {};
    block[139] = 1;
    camera->RestoreDefaults(block, 1);
    EXPECT_EQ(5, block[1]);
    EXPECT_EQ(48, block[8 + 1]);
    EXPECT_EQ(30, block[16 + 1]);
    EXPECT_EQ(100, block[24 + 1]);
    EXPECT_EQ(100, block[32 + 1]);
    EXPECT_NEAR(sim.options().maxFramesPerSecond, sim.frameRate(), 0.05); // level 1 + 1 with colour
}

TEST_F(MindDo3thinkLoopback, Do3thinkLevelsPassUnscaled)
{
    Sim& sim = addCamera(cameraOptions("SIMD00001", 2, true, "Do3think"));
    Do3thinkCamera prototype;
    auto camera = openCamera(prototype, "SIMD00001", false);
    ASSERT_TRUE(camera);
    camera->SetExposure(7);
    camera->SetGain(16);
    camera->SetSharpness(30);
    camera->SetContrast(100);
    camera->SetGamma(120);
    EXPECT_DOUBLE_EQ(7000, sim.exposureUs());
    EXPECT_NEAR(16.0, sim.gain(), 1e-4);
    EXPECT_EQ(30, sim.sharpness());
    EXPECT_EQ(100, sim.contrast());
    EXPECT_NEAR(1.2, sim.gamma(), 1e-4); // the library's gamma is in hundredths

    int block[350] = {};
    camera->RestoreDefaults(block, 4);
    EXPECT_EQ(7, block[4]);
    EXPECT_EQ(16, block[8 + 4]);
    EXPECT_EQ(30, block[16 + 4]);
    EXPECT_EQ(100, block[24 + 4]);
    EXPECT_EQ(120, block[32 + 4]);
}

TEST_F(MindDo3thinkLoopback, Do3thinkSkipsFramesToLowerTheRate)
{
    addCamera(cameraOptions("SIMD00002", 2, false, "Do3think"));
    Do3thinkCamera prototype;
    auto camera = openCamera(prototype, "SIMD00002", false);
    ASSERT_TRUE(camera);
    Sim& sim = *sims.back();
    camera->SetFrameRate(2);
    ASSERT_TRUE(camera->StartGrab());
    // Waits for the first used frame so that the start of the grab does not count in the ratio.
    ASSERT_TRUE(waitFor([&] { return camera->frameCounter() >= 1; }));
    // One frame in three is used: compare with what the camera sent meanwhile.
    const unsigned usedBefore = camera->frameCounter();
    const uint64_t sentBefore = sim.framesSent();
    // Eight more used frames mean about 24 sent ones. The two counters are not read at the same
    // instant, hence the tolerance of 2.
    ASSERT_TRUE(waitFor([&] { return camera->frameCounter() >= usedBefore + 8; }));
    const double sent = static_cast<double>(sim.framesSent() - sentBefore);
    const double used = camera->frameCounter() - usedBefore;
    EXPECT_NEAR(sent / 3, used, 2.0) << sent << " sent";
}

TEST(Do3thinkFrameSkip, UsesEverySkipPlusOnethFrame)
{
    const struct {
        int skip;
        const char* used; // frames 1..9: 'x' used, '.' ignored
    } cases[] = {
        {0, "xxxxxxxxx"},
        {-1, "xxxxxxxxx"},
        {-5, "xxxxxxxxx"},
        {1, ".x.x.x.x."},
        {2, "..x..x..x"},
        {4, "....x....x"},
    };
    for (const auto& c : cases) {
        // The count is carried from call to call, so each case must start from 0. With skip 2,
        // frames 3, 6 and 9 are used; a negative skip acts like 0.
        int counter = 0;
        std::string used;
        for (size_t frame = 0; frame < std::strlen(c.used); ++frame)
            used += Do3thinkCamera::useFrame(counter, c.skip) ? 'x' : '.';
        EXPECT_EQ(c.used, used) << "skip " << c.skip;
    }
}

} // namespace
