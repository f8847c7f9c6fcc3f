#pragma once

#include <string>

// Which vendor driver takes a device, by the maker it reports: the generic GenICam
// driver leaves these to them, so no device is ever opened by two drivers.
namespace makerclaims {

// Hikvision's MVS driver keeps devices whose manufacturer name contains "Hik" or "GEV".
bool hikvision(const std::string& vendor);
// The MindVision and DO3THINK libraries only ever see their own maker's cameras:
// those whose vendor name begins with "MindVision" or "Do3think" (any case).
bool mindVision(const std::string& vendor);
bool do3think(const std::string& vendor);

bool anyVendorDriver(const std::string& vendor);

} // namespace makerclaims
