#pragma once

#include "cameras/ThermalRegions.h"

class RegionParamSet;
class SystemParams;

// The temperature regions of a camera's region set, unpacked for its thermal driver:
// every region with the temperature function, of every detection, in region order.
// The driver decides which of them it can program. The rule distance is the
// distance parameter of the set's own camera.
ThermalRegions thermalRegionsOf(const RegionParamSet& regions, const SystemParams& params);
