/*
 * Maps a C-style camera API onto genicam::Device: enumerate, create a handle from a device record,
 * open it, then register callbacks, read and write features, and stream. The handle passed around
 * as void* is a heap-allocated Handle that owns the open camera, and the callbacks given to the
 * camera hold a raw pointer back to it. Feature calls need an open device and report a null handle
 * and a closed one alike. Enumeration results live in a file-wide list under a lock, apart from
 * the handles. The error codes have their top bit set, so cast to int they come out negative:
 * 0x80000004 becomes -2147483644.
 */
#include "sdk/mvs/MvCameraControl.h"

#include "sdk/genicam/GenicamDevice.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int64_t kMinHeartbeatTimeout_ms = 3000;

// State behind one void* handle. A null camera means the device is closed; the callbacks are kept
// apart from it, so they survive a close and serve the next open.
struct Handle {
    MvDeviceInfo device;
    std::unique_ptr<genicam::Device> camera;
    MvImageCallback onImage = nullptr;
    void* imageUser = nullptr;
    MvExceptionCallback onException = nullptr;
    void* exceptionUser = nullptr;

    // The camera goes first: its threads call the callbacks above.
    ~Handle() { camera.reset(); }
};

// The records of the last enumeration; the caller's list points into them.
std::mutex enumerationLock;
// Held through unique_ptr so that a record's address stays put when the vector grows.
std::vector<std::unique_ptr<MvDeviceInfo>> enumerated;

// Zero-fills the field and copies at most size - 1 bytes, so the text is always terminated: 40
// characters into a 32-byte field leave 31 and a zero. The size must be at least 1, or size - 1
// would wrap round.
void copyField(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

Handle* handleOf(void* handle)
{
    return static_cast<Handle*>(handle);
}

// Null both for a null handle and for a device not open, so callers need a single test before
// using a feature.
genicam::Device* openCamera(void* handle)
{
    Handle* h = handleOf(handle);
    return h ? h->camera.get() : nullptr;
}

} // namespace

int MV_CC_EnumDevices(unsigned layerMask, MvDeviceList* list)
{
    if (!list)
        return static_cast<int>(MV_E_PARAMETER);
    std::lock_guard<std::mutex> lock(enumerationLock);
    // Frees the records of the previous enumeration, so pointers in an older list dangle from here
    // on.
    enumerated.clear();
    *list = MvDeviceList();
    for (const genicam::DeviceInfo& info : genicam::enumerate()) {
        unsigned layer = 0;
        if (info.protocol == "GigEVision")
            layer = MV_LAYER_GIGE;
        else if (info.protocol == "USB3Vision")
            layer = MV_LAYER_USB;
        // An unknown protocol keeps layer 0 and fails every mask. Mask 5 (1 | 4) takes both kinds,
        // mask 1 GigE Vision alone. Matches beyond MV_MAX_DEVICES are skipped, which keeps the
        // write into the fixed array in bounds.
        if (!(layer & layerMask) || list->deviceCount >= MV_MAX_DEVICES)
            continue;
        // The new record starts out zeroed, so a serial shorter than 16 bytes is followed by
        // zeros.
        auto record = std::make_unique<MvDeviceInfo>();
        record->layerType = layer;
        // USB3 Vision devices are described through the gigeInfo fields too.
        copyField(record->gigeInfo.manufacturerName, sizeof record->gigeInfo.manufacturerName, info.vendor);
        copyField(record->gigeInfo.modelName, sizeof record->gigeInfo.modelName, info.model);
        // The serial field holds up to 16 bytes, without a terminating zero when full.
        std::memcpy(record->gigeInfo.serialNumber, info.serial.data(),
            std::min(sizeof record->gigeInfo.serialNumber, info.serial.size()));
        copyField(record->gigeInfo.address, sizeof record->gigeInfo.address, info.address);
        copyField(record->deviceId, sizeof record->deviceId, info.id);
        // The pointer is taken before the move; moving the unique_ptr leaves the record where it
        // is.
        list->devices[list->deviceCount++] = record.get();
        enumerated.push_back(std::move(record));
    }
    return MV_OK;
}

int MV_CC_CreateHandle(void** handle, const MvDeviceInfo* device)
{
    if (!handle || !device)
        return static_cast<int>(MV_E_PARAMETER);
    auto* h = new Handle;
    // A copy of the record, so the handle stays usable after the next enumeration frees the
    // original.
    h->device = *device;
    *handle = h;
    return MV_OK;
}

int MV_CC_DestroyHandle(void* handle)
{
    if (!handle)
        return static_cast<int>(MV_E_HANDLE);
    // Deleting the handle also closes a camera that is still open.
    delete handleOf(handle);
    return MV_OK;
}

int MV_CC_OpenDevice(void* handle, unsigned /*accessMode*/, unsigned short /*switchoverKey*/)
{
    Handle* h = handleOf(handle);
    if (!h)
        return static_cast<int>(MV_E_HANDLE);
    // A second open without a close in between is refused, and the camera already open stays as it
    // is.
    if (h->camera)
        return static_cast<int>(MV_E_CALLORDER);
    // Every open takes exclusive control: a GigE Vision device has one controller.
    uint32_t code = 0;
    // The device is found again by deviceId, not by serial number or address. On failure camera
    // stays null, so the open can be tried again.
    h->camera = genicam::Device::open(h->device.deviceId, &code);
    // Every failure other than denied access is reported as not found.
    if (!h->camera)
        return static_cast<int>(code == genicam::kErrorAccessDenied ? MV_E_ACCESS_DENIED : MV_E_NOT_FOUND);
    // The lambda keeps the raw handle pointer and looks up the callback when control is lost, so
    // one registered after the open is used as well.
    h->camera->onControlLost([h] {
        if (h->onException)
            h->onException(MV_EXCEPTION_DEV_DISCONNECT, h->exceptionUser);
    });
    return MV_OK;
}

int MV_CC_CloseDevice(void* handle)
{
    Handle* h = handleOf(handle);
    if (!h)
        return static_cast<int>(MV_E_HANDLE);
    // Closing a device that is not open does nothing and still succeeds.
    h->camera.reset();
    return MV_OK;
}

int MV_CC_StartGrabbing(void* handle)
{
    Handle* h = handleOf(handle);
    if (!h || !h->camera)
        return static_cast<int>(MV_E_HANDLE);
    const bool started = h->camera->startStream([h](const genicam::Frame& frame) {
        // Frames that arrive while no callback is registered are dropped.
        if (!h->onImage)
            return;
        // Lives on the stack for this one call, so the receiver must copy whatever it wants to
        // keep of it.
        MvFrameInfo info;
        info.width = static_cast<unsigned short>(frame.width);
        info.height = static_cast<unsigned short>(frame.height);
        info.pixelType = frame.pixelFormat;
        info.frameLength = static_cast<unsigned>(frame.bytes);
        h->onImage(const_cast<unsigned char*>(frame.data), &info, h->imageUser);
    });
    return started ? MV_OK : static_cast<int>(MV_E_CALLORDER);
}

int MV_CC_StopGrabbing(void* handle)
{
    Handle* h = handleOf(handle);
    if (!h || !h->camera)
        return static_cast<int>(MV_E_HANDLE);
    h->camera->stopStream();
    return MV_OK;
}

int MV_CC_RegisterImageCallBack(void* handle, MvImageCallback callback, void* user)
{
    Handle* h = handleOf(handle);
    if (!h)
        return static_cast<int>(MV_E_HANDLE);
    h->onImage = callback;
    h->imageUser = user;
    return MV_OK;
}

int MV_CC_RegisterExceptionCallBack(void* handle, MvExceptionCallback callback, void* user)
{
    Handle* h = handleOf(handle);
    if (!h)
        return static_cast<int>(MV_E_HANDLE);
    h->onException = callback;
    h->exceptionUser = user;
    return MV_OK;
}

// On failure the caller's record is left untouched. The record lists max before min, the reverse
// of the order getFloat fills them in.
int MV_CC_GetFloatValue(void* handle, const char* name, MvFloatValue* value)
{
    genicam::Device* camera = openCamera(handle);
    double current = 0, min = 0, max = 0;
    if (!camera || !value || !camera->getFloat(name, current, &min, &max))
        return static_cast<int>(MV_E_NODATA);
    *value = {static_cast<float>(current), static_cast<float>(max), static_cast<float>(min)};
    return MV_OK;
}

int MV_CC_SetFloatValue(void* handle, const char* name, float value)
{
    genicam::Device* camera = openCamera(handle);
    return camera && camera->setFloat(name, value) ? MV_OK : static_cast<int>(MV_E_PARAMETER);
}

int MV_CC_GetIntValue(void* handle, const char* name, MvIntValue* value)
{
    genicam::Device* camera = openCamera(handle);
    // Read into a local first, so a failed read does not change the caller's record.
    MvIntValue read;
    if (!camera || !value || !camera->getInt(name, read.current, &read.min, &read.max, &read.increment))
        return static_cast<int>(MV_E_NODATA);
    *value = read;
    return MV_OK;
}

// Writes an integer feature as given, except for the heartbeat time-out, which is raised to the
// minimum: 500 becomes 3000, while 5000 passes unchanged.
int MV_CC_SetIntValue(void* handle, const char* name, int64_t value)
{
    genicam::Device* camera = openCamera(handle);
    // Aravis sends its heartbeat once a second: a shorter time-out than a few
    // heartbeats would hand the device to the next controller that asks.
    if (name && std::strcmp(name, "GevHeartbeatTimeout") == 0)
        value = std::max<int64_t>(value, kMinHeartbeatTimeout_ms);
    return camera && camera->setInt(name, value) ? MV_OK : static_cast<int>(MV_E_PARAMETER);
}

int MV_CC_SetEnumValue(void* handle, const char* name, unsigned value)
{
    genicam::Device* camera = openCamera(handle);
    return camera && camera->setEnum(name, static_cast<int64_t>(value)) ? MV_OK
                                                                        : static_cast<int>(MV_E_PARAMETER);
}

int MV_CC_SetBoolValue(void* handle, const char* name, bool value)
{
    genicam::Device* camera = openCamera(handle);
    return camera && camera->setBool(name, value) ? MV_OK : static_cast<int>(MV_E_PARAMETER);
}

int MV_CC_SetCommandValue(void* handle, const char* name)
{
    genicam::Device* camera = openCamera(handle);
    return camera && camera->execute(name) ? MV_OK : static_cast<int>(MV_E_PARAMETER);
}

int MV_CC_GetStringValue(void* handle, const char* name, MvStringValue* value)
{
    genicam::Device* camera = openCamera(handle);
    std::string text;
    if (!camera || !value || !camera->getString(name, text))
        return static_cast<int>(MV_E_NODATA);
    // Text longer than 255 characters is cut to fit the 256-byte field.
    copyField(value->current, sizeof value->current, text);
    return MV_OK;
}

int MV_CC_GetGain(void* handle, MvFloatValue* value)
{
    return MV_CC_GetFloatValue(handle, "Gain", value);
}

int MV_CC_GetSharpness(void* handle, MvIntValue* value)
{
    return MV_CC_GetIntValue(handle, "Sharpness", value);
}

int MV_CC_GetGamma(void* handle, MvFloatValue* value)
{
    return MV_CC_GetFloatValue(handle, "Gamma", value);
}

// Works on the caller's buffers alone: the handle must not be null, but the device need not be
// open. destinationLength is written only on success.
int MV_CC_ConvertPixelType(void* handle, MvConvertParam* param)
{
    if (!handle || !param || !param->sourceData || !param->destination)
        return static_cast<int>(MV_E_PARAMETER);
    if (param->destinationPixelType != MV_PIXEL_RGB8_PACKED)
        return static_cast<int>(MV_E_PARAMETER);
    // Widened before multiplying, since two 16-bit sizes multiplied as int could overflow.
    const size_t pixels = static_cast<size_t>(param->width) * param->height;
    // The source needs one byte per pixel and the destination three: 640 x 480 is 307200 pixels,
    // so at least 307200 bytes in and 921600 out. A longer source is accepted.
    if (pixels == 0 || param->destinationSize < pixels * 3 || param->sourceLength < pixels)
        return static_cast<int>(MV_E_PARAMETER);
    if (param->sourcePixelType == MV_PIXEL_MONO8) {
        // Each grey value is repeated in all three channels, so 100 becomes 100, 100, 100.
        for (size_t i = 0; i < pixels; ++i)
            std::memset(param->destination + i * 3, param->sourceData[i], 3);
    } else if (!genicam::debayer(param->sourceData, param->sourceLength, param->width, param->height,
                   param->sourcePixelType, param->destination, 3, true)) {
        return static_cast<int>(MV_E_PARAMETER);
    }
    // Fits in unsigned, because destinationSize, itself unsigned, was checked to be at least this
    // large.
    param->destinationLength = static_cast<unsigned>(pixels * 3);
    return MV_OK;
}
