#pragma once

// A GenICam camera of any maker, over Aravis: GigE Vision and USB3 Vision devices
// found by enumeration, opened for exclusive control, their features read and
// written by their standard names, frames streamed to a callback, and a loss of
// the control link reported. The vendor SDK stand-ins beside this folder and the
// monitor's generic GenICam driver speak to cameras through this one layer.
//
// Aravis (and glib) stay inside the .cpp: their headers clash with Qt's keywords.
//
// Threads: enumerate() and every Device call may come from any one thread at a
// time per device; the frame callback runs on Aravis's stream thread and the
// control-lost callback on its heartbeat thread. Neither may call back into the
// Device.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace genicam {

// GenICam pixel format numbers this layer understands.
constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kBayerGR8 = 0x01080008;
constexpr uint32_t kBayerRG8 = 0x01080009;
constexpr uint32_t kBayerGB8 = 0x0108000A;
constexpr uint32_t kBayerBG8 = 0x0108000B;
constexpr uint32_t kRgb8 = 0x02180014;

bool isBayer8(uint32_t pixelFormat);

// Bayer 8-bit mosaic of width x height (rows unpadded) to packed 3-byte pixels,
// red first when rgb is set, else blue first; grey when outChannels is 1.
// Returns false for a format it does not know or a short source.
bool debayer(const uint8_t* source, size_t sourceBytes, int width, int height, uint32_t pixelFormat,
    uint8_t* destination, int outChannels, bool rgb);

struct DeviceInfo {
    std::string id; // Aravis's device id: open() takes it
    std::string vendor;
    std::string model;
    std::string serial;
    std::string protocol; // "GigEVision", "USB3Vision", ...
    std::string address; // network address of a GigE Vision device
};

// Every GigE Vision and USB3 Vision device that answers now. A discovery takes
// about a second; calls straight after one (each maker's driver in turn) share it.
std::vector<DeviceInfo> enumerate();
// Whether a vendor name begins with a maker's name, in any case: makers write
// their names more than one way.
bool vendorIs(const std::string& vendor, const std::string& maker);

// The next enumerate discovers afresh even straight after another: a camera was
// just started in this process (the camera simulator does this).
void forgetDeviceList();

struct Frame {
    const uint8_t* data = nullptr;
    size_t bytes = 0;
    int width = 0;
    int height = 0;
    uint32_t pixelFormat = 0;
};

// Error codes of open(), shaped like a vendor SDK's status words.
constexpr uint32_t kErrorNotFound = 0x80000001;
constexpr uint32_t kErrorAccessDenied = 0x80000203;

class Device {
public:
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Opens the device for exclusive control; nullptr (and the code) when it is
    // gone or another controller holds it.
    static std::unique_ptr<Device> open(const std::string& id, uint32_t* errorCode = nullptr);

    const DeviceInfo& info() const;
    bool has(const char* feature) const;

    bool getFloat(const char* feature, double& value, double* min = nullptr, double* max = nullptr) const;
    bool setFloat(const char* feature, double value);
    bool getInt(const char* feature, int64_t& value, int64_t* min = nullptr, int64_t* max = nullptr,
        int64_t* increment = nullptr) const;
    bool setInt(const char* feature, int64_t value);
    bool getBool(const char* feature, bool& value) const;
    bool setBool(const char* feature, bool value);
    bool getEnum(const char* feature, int64_t& value) const;
    bool setEnum(const char* feature, int64_t value);
    bool setEnum(const char* feature, const char* entry);
    // The numeric values of the entries available now.
    std::vector<int64_t> enumValues(const char* feature) const;
    bool getString(const char* feature, std::string& value) const;
    bool execute(const char* command);

    // Starts the stream and acquisition; frames reach onFrame on the stream thread.
    bool startStream(std::function<void(const Frame&)> onFrame);
    void stopStream();
    bool streaming() const;
    // Frames the stream completed and failed (incomplete, timed out) since it started.
    void streamCounts(uint64_t& completed, uint64_t& failed) const;

    // Called once when the control link is lost (heartbeat thread).
    void onControlLost(std::function<void()> callback);

    struct Impl;

private:
    explicit Device(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace genicam
