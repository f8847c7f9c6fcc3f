#include "cameras/genicam/MakerClaims.h"

#include "cameras/hik/HikCamera.h"

#include <algorithm>
#include <cctype>

namespace makerclaims {

namespace {
bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a))
                   == std::tolower(static_cast<unsigned char>(b));
           });
}
} // namespace

bool hikvision(const std::string& vendor)
{
    return HikCamera::isHikDevice(vendor.c_str());
}

bool mindVision(const std::string& vendor)
{
    return startsWithIgnoringCase(vendor, "MindVision");
}

bool do3think(const std::string& vendor)
{
    return startsWithIgnoringCase(vendor, "Do3think");
}

bool anyVendorDriver(const std::string& vendor)
{
    return hikvision(vendor) || mindVision(vendor) || do3think(vendor);
}

} // namespace makerclaims
