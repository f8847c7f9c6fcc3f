#pragma once

// The simulated devices behind our network SDK stand-in (hcnetsdk.h). A test adds
// devices at addresses of its choosing, sets their scene and takes them off and on
// line; the driver under test only ever sees the SDK calls.
//
// A device's scene: a base temperature and rectangles (coordinates 0..1 of the
// picture) at their own temperatures; its stream shows the scene as YV12 grey,
// Y = temperature in degrees clamped to 16..235, U = V = 128.

#include <cstdint>
#include <string>
#include <vector>

namespace hcnetsim {

struct Device {
    std::string address;
    std::string serial;
    std::string user = "admin";
    std::string password;
    int channels = 1; // 2: channel 1 visible, channel 2 thermal
    int resolutionCode = 1; // 352 x 288
    bool wideResolutionWord = false; // report the code in word 36 (codes >= 255)
    float base_C = 30;
    int frameInterval_ms = 40;
};

// Forgets every device and login; the local addresses become {"127.0.0.1"}.
void reset();
void addDevice(const Device& device);
void setLocalAddresses(const std::vector<std::string>& addresses);
// A rectangle of the scene at its own temperature.
void addArea(
    const std::string& address, float left, float top, float right, float bottom, float temperature_C);
// Off line: logins fail and no stream data flows (streams already playing resume
// when the device is back, as the real SDK's reconnection does).
void setOnline(const std::string& address, bool online);
// The stored record of a get command and channel (empty when never stored).
std::vector<uint8_t> record(const std::string& address, uint32_t command, int32_t channel);
// Users logged in and streams playing, over all devices.
int logins();
int streams();

} // namespace hcnetsim
