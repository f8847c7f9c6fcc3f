#pragma once

// Our own stand-in for the DO3THINK DVP camera library: the dvp calls
// Do3thinkCamera makes, and nothing else, over the GenICam layer on Aravis. The
// records and constants are ours, sized and laid out as the driver expects.
//
// What it sees: only DO3THINK's own cameras, the GigE Vision and USB3 Vision
// devices whose DeviceVendorName begins with "Do3think" (any case).
//
// Where the library has a value GenICam has no direct counterpart for, it is
// derived from the standard features:
// - camera name (the key dvpOpenByName takes): "<vendor> <model> <serial>".
// - region of interest: X and Y 0, W x H = Width x Height; setting it writes
//   Width and Height.
// - target formats: 10 = 24-bit colour, red first (the camera streams its Bayer
//   format and the library converts); 30 = 8-bit grey (Mono8, or the Bayer
//   mosaic converted where the camera offers no Mono8).
// - analog gain = Gain; exposure = ExposureTime; contrast and sharpness =
//   Contrast and Sharpness; gamma = Gamma x 100.
// - default settings: UserSetSelector Default, UserSetLoad.
// - HdrEnable, the link time-out and the automatic-exposure operation are
//   accepted and kept; the fake cameras have no such features.
// Event 7 reaches the event callback when the control link is lost.
//
// Threads: calls on one handle come from one thread at a time; the stream
// callback runs on the stream thread, the event callback on the heartbeat thread.

#include <cstddef>
#include <cstdint>

using dvpHandle = unsigned;

constexpr int DVP_STATUS_OK = 1;
constexpr int DVP_STATUS_FAILED = -1;
constexpr int DVP_STATUS_NOT_FOUND = -2;
constexpr int DVP_STATUS_DENIED = -3;
constexpr int DVP_STATUS_PARAMETER = -4;

constexpr int DVP_OPEN_NORMAL = 1;
constexpr int DVP_FORMAT_RGB24 = 10;
constexpr int DVP_FORMAT_MONO8 = 30;
constexpr int DVP_STREAM_STOPPED = 0;
constexpr int DVP_STREAM_RUNNING = 2;
constexpr int DVP_EVENT_LINK_LOST = 7;
constexpr int DVP_STREAM_EVENT_FRAME = 2;

// One device of an enumeration: 1216 bytes, the name at 640, the serial at 1088.
struct dvpCameraInfo {
    char vendor[64];
    char manufacturer[64];
    char model[64];
    char family[64];
    char linkName[64];
    char sensorInfo[64];
    char hardwareVersion[64];
    char firmwareVersion[64];
    char kernelVersion[64];
    char portInfo[64];
    char friendlyName[64]; // offset 640: opens the camera
    char reserved[384];
    char serialNumber[64]; // offset 1088
    char originalSerialNumber[64];
};
static_assert(sizeof(dvpCameraInfo) == 1216, "a camera record is 1216 bytes");
static_assert(offsetof(dvpCameraInfo, friendlyName) == 640, "the name sits at offset 640");
static_assert(offsetof(dvpCameraInfo, serialNumber) == 1088, "the serial number sits at offset 1088");

struct dvpRegion {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

struct dvpSensorInfo {
    char name[64]{};
    int maxWidth = 0;
    int maxHeight = 0;
};

// What a stream callback gets with each frame; the format comes first.
struct dvpFrame {
    int format = 0; // DVP_FORMAT_RGB24 or DVP_FORMAT_MONO8
    int width = 0;
    int height = 0;
    unsigned bytes = 0;
    uint64_t frameId = 0;
};

using dvpEventCallback = int (*)(dvpHandle handle, int event, void* context, int param, void* reserved);
using dvpStreamCallback = int (*)(dvpHandle handle, int event, void* context, dvpFrame* frame, void* data);

int dvpRefresh(unsigned* count);
int dvpEnum(unsigned index, dvpCameraInfo* info);
int dvpOpenByName(const char* name, int mode, dvpHandle* handle);
int dvpClose(dvpHandle handle);
int dvpIsValid(dvpHandle handle, bool* valid);
int dvpGetStreamState(dvpHandle handle, int* state);
int dvpStart(dvpHandle handle);
int dvpStop(dvpHandle handle);
int dvpGetSensorInfo(dvpHandle handle, dvpSensorInfo* info);
int dvpSetGammaState(dvpHandle handle, bool on);
int dvpSetContrastState(dvpHandle handle, bool on);
int dvpSetSharpnessState(dvpHandle handle, bool on);
int dvpSetTargetFormat(dvpHandle handle, int format);
int dvpSetConfigString(dvpHandle handle, const char* name, const char* value);
int dvpSetAeOperation(dvpHandle handle, int operation);
int dvpGetRoi(dvpHandle handle, dvpRegion* region);
int dvpSetRoi(dvpHandle handle, const dvpRegion* region);
int dvpSetLinkTimeout(dvpHandle handle, unsigned timeout_ms);
int dvpRegisterEventCallback(dvpHandle handle, dvpEventCallback callback, int event, void* context);
int dvpRegisterStreamCallback(dvpHandle handle, dvpStreamCallback callback, int event, void* context);
int dvpSetExposure(dvpHandle handle, double exposure_us);
int dvpGetExposure(dvpHandle handle, double* exposure_us);
int dvpSetAnalogGain(dvpHandle handle, float gain);
int dvpGetAnalogGain(dvpHandle handle, float* gain);
int dvpSetContrast(dvpHandle handle, int value);
int dvpGetContrast(dvpHandle handle, int* value);
int dvpSetSharpness(dvpHandle handle, int value);
int dvpGetSharpness(dvpHandle handle, int* value);
int dvpSetGamma(dvpHandle handle, int value);
int dvpGetGamma(dvpHandle handle, int* value);
int dvpSetTriggerState(dvpHandle handle, bool on);
int dvpSetTriggerSource(dvpHandle handle, int source);
int dvpLoadDefault(dvpHandle handle);
