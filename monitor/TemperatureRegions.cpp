/*
 * Picks the regions whose function is kFunctionTemperature out of a camera's set and unpacks their
 * packed integers, two signed 16-bit values each, into ThermalRegion records.
 */
#include "monitor/TemperatureRegions.h"

#include "app/SystemParams.h"
#include "vision/RegionParamSet.h"

#include <cstdint>

namespace {

int lowHalf(int packed)
{
    // The int16_t cast restores the sign: 0xFFF6 gives -10, not 65526.
    return static_cast<int16_t>(packed & 0xFFFF);
}

int highHalf(int packed)
{
    return static_cast<int16_t>((static_cast<uint32_t>(packed) >> 16) & 0xFFFF);
}

} // namespace

ThermalRegions thermalRegionsOf(const RegionParamSet& regions, const SystemParams& params)
{
    constexpr int kDistanceFirst = 56;
    ThermalRegions out;
    // A camera number outside 0..7 leaves ruleDistance as ThermalRegions initialises it.
    if (regions.camera >= 0 && regions.camera < 8)
        out.ruleDistance = params[kDistanceFirst + regions.camera];
    for (int d = 0; d < RegionParamSet::kDetections; ++d) {
        for (int r = 0; r < regions.RegionCount(d); ++r) {
            const auto di = static_cast<size_t>(d);
            const auto ri = static_cast<size_t>(r);
            if (regions.function[di][ri] != kFunctionTemperature)
                continue;
            ThermalRegion region;
            region.detect = d;
            region.region = r;
            region.rectangle = regions.kind[di][ri] == ROIInterface::kRectangle;
            // A region without a shape is still appended, with its rect left at the default.
            if (const ROIInterface* shape = regions.Shape(d, r))
                region.rect = *shape;
            // A p1 of 0x0005005F gives emissivity 95 and compensation 5.
            region.emissivity = lowHalf(regions.p1[di][ri]);
            region.compensation = highHalf(regions.p1[di][ri]);
            region.type = highHalf(regions.p2[di][ri]);
            region.reflection = highHalf(regions.p3[di][ri]);
            out.regions.append(region);
        }
    }
    return out;
}
