#pragma once

// Our own stand-in for the MindVision camera library: the Camera calls MindCamera
// makes, and nothing else, over the GenICam layer on Aravis. The records and
// constants are ours, sized and laid out as the driver expects.
//
// What it sees: only MindVision's own cameras, the GigE Vision and USB3 Vision
// devices whose DeviceVendorName begins with "MindVision" (any case).
//
// Where the library has a value GenICam has no direct counterpart for, it is
// derived from the standard features:
// - capability: maximum resolution = WidthMax x HeightMax; monochrome = the
//   PixelFormat offers no Bayer 8-bit format; contrast and sharpness ranges = the
//   Contrast and Sharpness ranges; gamma range = the Gamma range x 100.
// - resolution record: offsets 0 (no OffsetX/OffsetY written), field of view and
//   output size = Width x Height; setting it writes Width and Height.
// - analog gain: Gain x 100, so its range is the Gain range x 100.
// - media type: 0 streams the camera's Bayer format, 1 streams Mono8.
// - frame speed s: AcquisitionFrameRate = its maximum x (s + 1) / 3, at most the maximum.
// - parameter set 255 (factory defaults): UserSetSelector Default, UserSetLoad.
// - automatic exposure: ExposureAuto Continuous or Off where the camera has it.
// - the image processor turns a raw frame (Mono8 or Bayer 8) into the ISP output
//   format, mono 8-bit or 24-bit RGB (red first), of the frame head's size.
// The connection-status callback reports 0 when the control link is lost.
//
// Threads: calls on one handle come from one thread at a time; the frame callback
// runs on the stream thread, the status callback on the heartbeat thread.

#include <cstddef>
#include <cstdint>

using CameraHandle = int;

constexpr int CAMERA_STATUS_SUCCESS = 0;
constexpr int CAMERA_STATUS_FAILED = -1;
constexpr int CAMERA_STATUS_NO_DEVICE_FOUND = -16;
constexpr int CAMERA_STATUS_ACCESS_DENY = -45;
constexpr int CAMERA_STATUS_PARAMETER_INVALID = -6;

constexpr unsigned CAMERA_MEDIA_TYPE_MONO8 = 0x01080001;
constexpr unsigned CAMERA_MEDIA_TYPE_RGB8 = 0x02180014;
constexpr int CAMERA_PARAMETER_FACTORY = 255;
constexpr int CAMERA_RESOLUTION_CUSTOM = 255;

// One device of an enumeration: 260 bytes, the serial number at offset 224.
struct MindDeviceInfo {
    char productSeries[32];
    char productName[32];
    char friendlyName[32];
    char linkName[32];
    char driverVersion[32];
    char sensorType[32];
    char portType[32];
    char serialNumber[32];
    unsigned instance;
};
static_assert(sizeof(MindDeviceInfo) == 260, "a device record is 260 bytes");
static_assert(offsetof(MindDeviceInfo, serialNumber) == 224, "the serial number sits at offset 224");

struct MindRange {
    int min = 0;
    int max = 0;
};

struct MindCapability {
    int maxWidth = 0;
    int maxHeight = 0;
    bool monochrome = true;
    MindRange contrast;
    MindRange sharpness;
    MindRange gamma;
};

struct MindResolution {
    int index = 0;
    int horizontalOffset = 0;
    int verticalOffset = 0;
    int fovWidth = 0;
    int fovHeight = 0;
    int width = 0;
    int height = 0;
};

struct MindFrameHead {
    unsigned mediaType = 0; // the raw frame's GenICam pixel format
    unsigned bytes = 0;
    int width = 0;
    int height = 0;
};

using MindFrameCallback
    = void (*)(CameraHandle handle, unsigned char* raw, MindFrameHead* head, void* context);
using MindStatusCallback = void (*)(CameraHandle handle, unsigned status, void* context);

int CameraSetSysOption(const char* option, const char* value);
// Fills up to *count records; *count becomes the number found (capped by the room).
int CameraEnumerateDevice(MindDeviceInfo* list, int* count);
int CameraInit(const MindDeviceInfo* device, int parameterLoad, int parameterTeam, CameraHandle* handle);
int CameraUnInit(CameraHandle handle);
int CameraGetCapability(CameraHandle handle, MindCapability* capability);
int CameraGetImageResolution(CameraHandle handle, MindResolution* resolution);
int CameraSetImageResolution(CameraHandle handle, const MindResolution* resolution);
int CameraSetIspOutFormat(CameraHandle handle, unsigned format);
int CameraSetMonochrome(CameraHandle handle, bool on);
int CameraSetMediaType(CameraHandle handle, int index);
int CameraSetConnectionStatusCallback(CameraHandle handle, MindStatusCallback callback, void* context);
int CameraSetCallbackFunction(CameraHandle handle, MindFrameCallback callback, void* context);
int CameraCommonCall(CameraHandle handle, const char* command, char* result, unsigned resultSize);
int CameraPlay(CameraHandle handle);
int CameraStop(CameraHandle handle);
int CameraSetAeState(CameraHandle handle, bool on);
int CameraSetAeTarget(CameraHandle handle, int target);
int CameraSetAeExposureRange(CameraHandle handle, double min_us, double max_us);
int CameraSetAntiFlick(CameraHandle handle, bool on);
int CameraSetExposureTime(CameraHandle handle, double exposure_us);
int CameraGetExposureTime(CameraHandle handle, double* exposure_us);
int CameraGetAeAnalogGainRange(CameraHandle handle, int* min, int* max);
int CameraSetAnalogGain(CameraHandle handle, int gain);
int CameraGetAnalogGain(CameraHandle handle, int* gain);
int CameraSetContrast(CameraHandle handle, int value);
int CameraGetContrast(CameraHandle handle, int* value);
int CameraSetSharpness(CameraHandle handle, int value);
int CameraGetSharpness(CameraHandle handle, int* value);
int CameraSetGamma(CameraHandle handle, int value);
int CameraGetGamma(CameraHandle handle, int* value);
int CameraSetOnceWB(CameraHandle handle);
int CameraSetWbMode(CameraHandle handle, bool automatic);
int CameraSetMirror(CameraHandle handle, int direction, bool on);
int CameraSetFrameSpeed(CameraHandle handle, int speed);
int CameraSetTriggerMode(CameraHandle handle, int mode);
int CameraLoadParameter(CameraHandle handle, int team);
// Raw frame to the ISP output format; fails rather than write more than outSize bytes.
int CameraImageProcess(CameraHandle handle, const unsigned char* raw, unsigned char* out, size_t outSize,
    const MindFrameHead* head);
