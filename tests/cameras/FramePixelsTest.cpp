/*
 * Checks the arithmetic that turns a register value back into a level, and the expansion of RGB
 * and grey pixels to four bytes each.
 */
#include "cameras/FramePixels.h"

#include <gtest/gtest.h>

namespace {

// The level is the value's share of its range: 18 on 0..24 with 64 levels gives 18 / 24 x 64 = 48.
TEST(LevelReadBack, ValueOnItsRangeGivesTheLevelTheSetterUsed)
{
    const struct {
        double value, min, max;
        int levels, level;
    } cases[] = {
        {18.0, 0.0, 24.0, 64, 48}, {24.0, 0.0, 24.0, 64, 64}, {0.0, 0.0, 24.0, 64, 0},
        // Gamma 1.75 went through a 32-bit float register: a hair under 100 steps.
        {static_cast<float>(0.25 + 3.75 / 250 * 100), 0.25, 4.0, 250, 100},
        {2.0, 2.0, 2.0, 250, 0}, // an empty range reads level 0, not a division by zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.level, framepixels::levelOf(c.value, c.min, c.max, c.levels)) << c.value;
}

// The step is a whole-number division of the range by the level count: 200 div 100 = 2, so the
// value 60 reads level 30.
TEST(LevelReadBack, WholeUnitStepsBelowOneReadLevelZero)
{
    const struct {
        int value, min, max, levels, level;
    } cases[] = {
        {60, 0, 200, 100, 30},
        {125, 25, 400, 250, 100}, // 375 div 250 = 1
        {200, 0, 200, 200, 200},
        {7, 0, 50, 100, 0}, // range smaller than the level count: step 0
        {3, 3, 3, 250, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.level, framepixels::wholeStepLevelOf(c.value, c.min, c.max, c.levels))
            << c.value << " on " << c.min << ".." << c.max;
}

TEST(FramePixels, ColourOrderOfTheFrameFormatIsBlueGreenRedZero)
{
    const uint8_t rgb[] = {10, 20, 30, 40, 50, 60};
    uint8_t out[8] = {};
    framepixels::rgbToBgr0(rgb, 2, out);
    EXPECT_EQ((std::vector<uint8_t>{30, 20, 10, 0, 60, 50, 40, 0}), std::vector<uint8_t>(out, out + 8));
    const uint8_t grey[] = {9, 200};
    // The buffer still holds the colour result, so all eight bytes must be written again.
    framepixels::greyToBgr0(grey, 2, out);
    EXPECT_EQ((std::vector<uint8_t>{9, 9, 9, 0, 200, 200, 200, 0}), std::vector<uint8_t>(out, out + 8));
}

} // namespace
