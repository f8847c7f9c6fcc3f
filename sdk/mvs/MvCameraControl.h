#pragma once

// Our own stand-in for the MVS camera library: the MV_CC_ calls HikCamera makes,
// and nothing else, over the GenICam layer on Aravis. Written from what the driver
// needs; the records and constants are ours.
//
// What it sees: every GigE Vision (and, with layer bit 4, USB3 Vision) device, as
// the vendor's library would; HikCamera itself keeps only its maker's devices.
// The device record's manufacturer, model and serial fields are the device's
// DeviceVendorName, DeviceModelName and DeviceSerialNumber. Features are addressed
// by their GenICam names; an enum is written by its numeric value. A heartbeat
// time-out ("GevHeartbeatTimeout") is kept at 3000 ms or more, since Aravis beats
// only once a second.
//
// Threads: calls on one handle come from one thread at a time; the image callback
// runs on the stream thread and the exception callback on the heartbeat thread.

#include <cstdint>

constexpr int MV_OK = 0;
constexpr unsigned MV_E_HANDLE = 0x80000000;
constexpr unsigned MV_E_PARAMETER = 0x80000004;
constexpr unsigned MV_E_NODATA = 0x80000007;
constexpr unsigned MV_E_ACCESS_DENIED = 0x80000203; // another controller has the device
constexpr unsigned MV_E_NOT_FOUND = 0x80000001;
constexpr unsigned MV_E_CALLORDER = 0x80000003;

constexpr unsigned MV_LAYER_GIGE = 1;
constexpr unsigned MV_LAYER_USB = 4;
constexpr unsigned MV_ACCESS_EXCLUSIVE = 1;
constexpr unsigned MV_EXCEPTION_DEV_DISCONNECT = 0x8001;

constexpr unsigned MV_PIXEL_MONO8 = 0x01080001;
constexpr unsigned MV_PIXEL_BAYER_RG8 = 0x01080009;
constexpr unsigned MV_PIXEL_RGB8_PACKED = 0x02180014;

constexpr int MV_MAX_DEVICES = 256;

// One device as enumeration found it.
struct MvDeviceInfo {
    unsigned layerType = 0; // MV_LAYER_GIGE or MV_LAYER_USB
    struct {
        char manufacturerName[32];
        char modelName[32];
        unsigned char serialNumber[16];
        char address[32];
    } gigeInfo{};
    char deviceId[128]{}; // the stand-in's own key to reopen the device
};

struct MvDeviceList {
    unsigned deviceCount = 0;
    MvDeviceInfo* devices[MV_MAX_DEVICES]{};
};

struct MvFrameInfo {
    unsigned short width = 0;
    unsigned short height = 0;
    unsigned pixelType = 0;
    unsigned frameLength = 0;
};

struct MvFloatValue {
    float current = 0;
    float max = 0;
    float min = 0;
};

struct MvIntValue {
    int64_t current = 0;
    int64_t max = 0;
    int64_t min = 0;
    int64_t increment = 1;
};

struct MvStringValue {
    char current[256]{};
};

struct MvConvertParam {
    unsigned short width = 0;
    unsigned short height = 0;
    unsigned sourcePixelType = 0;
    const unsigned char* sourceData = nullptr;
    unsigned sourceLength = 0;
    unsigned destinationPixelType = 0;
    unsigned char* destination = nullptr;
    unsigned destinationSize = 0;
    unsigned destinationLength = 0; // out
};

using MvImageCallback = void (*)(unsigned char* data, MvFrameInfo* info, void* user);
using MvExceptionCallback = void (*)(unsigned messageType, void* user);

// The list's records stay valid until the next MV_CC_EnumDevices.
int MV_CC_EnumDevices(unsigned layerMask, MvDeviceList* list);
int MV_CC_CreateHandle(void** handle, const MvDeviceInfo* device);
int MV_CC_DestroyHandle(void* handle);
int MV_CC_OpenDevice(void* handle, unsigned accessMode, unsigned short switchoverKey);
int MV_CC_CloseDevice(void* handle);
int MV_CC_StartGrabbing(void* handle);
int MV_CC_StopGrabbing(void* handle);
int MV_CC_RegisterImageCallBack(void* handle, MvImageCallback callback, void* user);
int MV_CC_RegisterExceptionCallBack(void* handle, MvExceptionCallback callback, void* user);

int MV_CC_GetFloatValue(void* handle, const char* name, MvFloatValue* value);
int MV_CC_SetFloatValue(void* handle, const char* name, float value);
int MV_CC_GetIntValue(void* handle, const char* name, MvIntValue* value);
int MV_CC_SetIntValue(void* handle, const char* name, int64_t value);
int MV_CC_SetEnumValue(void* handle, const char* name, unsigned value);
int MV_CC_SetBoolValue(void* handle, const char* name, bool value);
int MV_CC_SetCommandValue(void* handle, const char* name);
int MV_CC_GetStringValue(void* handle, const char* name, MvStringValue* value);
int MV_CC_GetGain(void* handle, MvFloatValue* value);
int MV_CC_GetSharpness(void* handle, MvIntValue* value);
int MV_CC_GetGamma(void* handle, MvFloatValue* value);

// Mono8 or a Bayer 8-bit mosaic to MV_PIXEL_RGB8_PACKED; fails rather than write
// more than destinationSize bytes.
int MV_CC_ConvertPixelType(void* handle, MvConvertParam* param);
