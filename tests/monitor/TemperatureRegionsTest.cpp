/*
 * Checks how packed region parameters become thermal regions: a set holding one defect region and
 * two temperature regions is unpacked together with the system parameters, and the resulting
 * fields are compared with the values put in.
 */
#include "monitor/TemperatureRegions.h"

#include "app/SystemParams.h"
#include "vision/Circle.h"
#include "vision/ClustomRect.h"
#include "vision/RegionParamSet.h"

#include <gtest/gtest.h>

namespace {

int packed(int high, int low)
{
    // Masking keeps the sign bits of a negative low half out of the high one; -4 over 95 gives
    // 0xFFFC005F, whose upper half must be read back as signed.
    return static_cast<int>(
        (static_cast<uint32_t>(high & 0xFFFF) << 16) | static_cast<uint32_t>(low & 0xFFFF));
}

std::unique_ptr<ROIInterface> rectangle(int x, int y, int w, int h)
{
    auto shape = std::make_unique<ClustomRect>();
    shape->setRect(x, y, w, h);
    return shape;
}

TEST(TemperatureRegions, UnpacksTheSignedHalvesOfTemperatureRegionsOnly)
{
    RegionParamSet regions(2);
    regions.AppendRegion(0, rectangle(0, 0, 10, 10), 3, 25, 100, kFunctionDefect);
    // Emissivity 95, compensation -4; type 2, low 80; reflection -20, high 120.
    regions.AppendRegion(
        0, rectangle(40, 30, 20, 10), packed(-4, 95), packed(2, 80), packed(-20, 120), kFunctionTemperature);
    regions.AppendRegion(
        3, std::make_unique<Circle>(), packed(0, 90), packed(1, 80), packed(20, 120), kFunctionTemperature);
    SystemParams params;
    params[56 + 2] = 350; // the distance of camera 2

    const ThermalRegions unpacked = thermalRegionsOf(regions, params);

    EXPECT_EQ(unpacked.ruleDistance, 350);
    ASSERT_EQ(unpacked.regions.size(), 2);
    const ThermalRegion& r = unpacked.regions[0];
    EXPECT_EQ(r.detect, 0);
    // The defect region is left out yet still counts in the numbering, so the first result keeps
    // index 1.
    EXPECT_EQ(r.region, 1);
    EXPECT_TRUE(r.rectangle);
    EXPECT_EQ(r.rect, QRect(40, 30, 20, 10));
    EXPECT_EQ(r.emissivity, 95);
    EXPECT_EQ(r.compensation, -4);
    EXPECT_EQ(r.type, 2);
    EXPECT_EQ(r.reflection, -20);
    EXPECT_EQ(unpacked.regions[1].detect, 3);
    EXPECT_FALSE(unpacked.regions[1].rectangle);
}

} // namespace
