/*
 * Decides by the reported maker name whether one of the vendor drivers takes a device; the
 * Hikvision test is HikCamera's own, so both places agree.
 */
#include "cameras/genicam/MakerClaims.h"

#include "cameras/hik/HikCamera.h"
#include "sdk/genicam/GenicamDevice.h"

namespace makerclaims {

bool hikvision(const std::string& vendor)
{
    return HikCamera::isHikDevice(vendor.c_str());
}

bool mindVision(const std::string& vendor)
{
    return genicam::vendorIs(vendor, "MindVision");
}

bool do3think(const std::string& vendor)
{
    return genicam::vendorIs(vendor, "Do3think");
}

bool anyVendorDriver(const std::string& vendor)
{
    // A further vendor driver must be added here, or GenicamCamera lists its devices too.
    return hikvision(vendor) || mindVision(vendor) || do3think(vendor);
}

} // namespace makerclaims
