#pragma once

#include "cameras/ThermalRegions.h"

class RegionParamSet;

// The temperature regions of a camera's region set, unpacked for its thermal driver:
// every region with the temperature function, of every detection, in region order.
// The driver decides which of them it can program.
ThermalRegions thermalRegionsOf(const RegionParamSet& regions);
