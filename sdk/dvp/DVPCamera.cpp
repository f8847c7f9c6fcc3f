/*
 * Translates the flat, handle-based dvp calls into feature reads and writes on genicam::Device
 * objects. A client lists the cameras, opens one by name and passes the returned number to the
 * other calls, which look it up in one table under a mutex. Once started, the device's frames pass
 * through deliver, which converts them to the target format and calls the registered stream
 * callback. The mutex covers the table and the last device list but not an opened Handle, so the
 * settings of one camera rely on its callers taking turns.
 */
#include "sdk/dvp/DVPCamera.h"

#include "sdk/genicam/GenicamDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// State of one open camera. The table owns it through a unique_ptr, so its address stays fixed
// while the map changes; the stream and link-lost lambdas keep that raw address until dvpClose.
struct Handle {
    std::unique_ptr<genicam::Device> camera;
    int targetFormat = DVP_FORMAT_MONO8;
    uint32_t bayer = 0; // the camera's Bayer format, 0 for a grey camera
    bool hasMono = false;
    std::map<std::string, std::string> config;
    dvpEventCallback onEvent = nullptr;
    void* eventContext = nullptr;
    dvpStreamCallback onStream = nullptr;
    void* streamContext = nullptr;
    // Reused from frame to frame, so the pointer given to the stream callback holds its pixels
    // only until the next frame is converted.
    std::vector<uint8_t> converted; // stream thread only
    uint64_t frameId = 0; // stream thread only

    // Members die in reverse order of declaration, which would leave the camera for last, with its
    // stream thread still writing into a destroyed buffer. Resetting it here stops the stream
    // while the other members exist.
    ~Handle() { camera.reset(); }
};

// Guards the handle table, the handle counter and the refreshed list.
std::mutex lock;
std::map<dvpHandle, std::unique_ptr<Handle>> handles;
// Counts upward and is not rewound on close, so a stale number fails the lookup instead of
// reaching the next camera opened.
dvpHandle nextHandle = 1;
std::vector<genicam::DeviceInfo> refreshed; // the devices of the last dvpRefresh

// The pointer is used after the mutex is released, so it holds only as long as nobody closes the
// same handle meanwhile. An unknown number gives null.
Handle* find(dvpHandle handle)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto it = handles.find(handle);
    return it == handles.end() ? nullptr : it->second.get();
}

genicam::Device* cameraOf(dvpHandle handle)
{
    Handle* h = find(handle);
    return h ? h->camera.get() : nullptr;
}

bool isDo3think(const std::string& vendor)
{
    return genicam::vendorIs(vendor, "do3think");
}

// dvpEnum publishes this text and dvpOpenByName compares against it, so both must build it here.
// Vendor "V", model "M1" and serial "42" give "V M1 42".
std::string nameOf(const genicam::DeviceInfo& info)
{
    return info.vendor + " " + info.model + " " + info.serial;
}

std::vector<genicam::DeviceInfo> ownDevices()
{
    std::vector<genicam::DeviceInfo> own;
    for (genicam::DeviceInfo& info : genicam::enumerate()) {
        if (isDo3think(info.vendor))
            own.push_back(std::move(info));
    }
    return own;
}

// Zeroing first and copying at most size - 1 bytes guarantees a terminator: a 64-byte field takes
// up to 63 characters. The size must be at least 1, or the subtraction wraps.
void copyField(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

int status(bool ok)
{
    return ok ? DVP_STATUS_OK : DVP_STATUS_FAILED;
}

// Picks Bayer for a colour target or when Mono8 is not offered, and Mono8 otherwise. A grey camera
// with a colour target therefore streams Mono8, which deliver spreads over three channels.
void chooseFormat(Handle& h)
{
    const bool colour = h.targetFormat == DVP_FORMAT_RGB24 && h.bayer;
    if (colour || !h.hasMono)
        h.camera->setEnum("PixelFormat", static_cast<int64_t>(h.bayer ? h.bayer : genicam::kMono8));
    else
        h.camera->setEnum("PixelFormat", static_cast<int64_t>(genicam::kMono8));
}

// Converts a frame into the target format and hands it to the stream callback.
void deliver(dvpHandle number, Handle& h, const genicam::Frame& frame)
{
    if (!h.onStream || frame.width <= 0 || frame.height <= 0)
        return;
    const size_t pixels = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    // Both supported kinds of frame carry one byte per pixel, so 640 x 480 needs 307200 bytes. A
    // shorter frame is dropped before the copies below could read past its end.
    if (frame.bytes < pixels)
        return;
    dvpFrame header;
    header.width = frame.width;
    header.height = frame.height;
    // Frames dropped above take no number, while one that fails conversion below has already used
    // its number and leaves a gap.
    header.frameId = ++h.frameId;
    const bool colour = h.targetFormat == DVP_FORMAT_RGB24;
    header.format = colour ? DVP_FORMAT_RGB24 : DVP_FORMAT_MONO8;
    const int channels = colour ? 3 : 1;
    h.converted.resize(pixels * static_cast<size_t>(channels));
    if (frame.pixelFormat == genicam::kMono8) {
        if (colour) {
            // A grey byte of 7 becomes the triple 7, 7, 7, so the colour layout holds for cameras
            // without a mosaic too.
            for (size_t i = 0; i < pixels; ++i)
                std::memset(h.converted.data() + i * 3, frame.data[i], 3);
        } else {
            std::memcpy(h.converted.data(), frame.data, pixels);
        }
    } else if (!genicam::debayer(frame.data, frame.bytes, frame.width, frame.height, frame.pixelFormat,
                   h.converted.data(), channels, true)) {
        // A pixel format that is neither Mono8 nor 8-bit Bayer ends here, and the client gets no
        // callback for that frame.
        return;
    }
    header.bytes = static_cast<unsigned>(h.converted.size());
    h.onStream(number, DVP_STREAM_EVENT_FRAME, h.streamContext, &header, h.converted.data());
}

} // namespace

int dvpRefresh(unsigned* count)
{
    if (!count)
        return DVP_STATUS_PARAMETER;
    // Discovery can wait for cameras to answer, so it runs before the mutex is taken; handle
    // lookups on other threads are not held up.
    std::vector<genicam::DeviceInfo> own = ownDevices();
    std::lock_guard<std::mutex> guard(lock);
    refreshed = std::move(own);
    *count = static_cast<unsigned>(refreshed.size());
    return DVP_STATUS_OK;
}

// Reads the snapshot of the last dvpRefresh without a new discovery, so indexes keep their meaning
// until the next refresh. Before the first one the list is empty and index 0 is not found.
int dvpEnum(unsigned index, dvpCameraInfo* info)
{
    if (!info)
        return DVP_STATUS_PARAMETER;
    std::lock_guard<std::mutex> guard(lock);
    if (index >= refreshed.size())
        return DVP_STATUS_NOT_FOUND;
    const genicam::DeviceInfo& device = refreshed[index];
    // Fields with no source in DeviceInfo, such as linkName and firmwareVersion, stay empty
    // strings.
    std::memset(info, 0, sizeof *info);
    copyField(info->vendor, sizeof info->vendor, device.vendor);
    copyField(info->manufacturer, sizeof info->manufacturer, device.vendor);
    copyField(info->model, sizeof info->model, device.model);
    copyField(info->family, sizeof info->family, device.protocol);
    copyField(info->portInfo, sizeof info->portInfo, device.address);
    copyField(info->friendlyName, sizeof info->friendlyName, nameOf(device));
    copyField(info->serialNumber, sizeof info->serialNumber, device.serial);
    copyField(info->originalSerialNumber, sizeof info->originalSerialNumber, device.serial);
    return DVP_STATUS_OK;
}

// Runs its own device lookup, so no dvpRefresh is needed first. The mode argument has no effect. A
// camera that cannot be controlled gives DENIED; other open failures give NOT_FOUND.
int dvpOpenByName(const char* name, int, dvpHandle* handle)
{
    if (!name || !handle)
        return DVP_STATUS_PARAMETER;
    std::string id;
    for (const genicam::DeviceInfo& info : ownDevices()) {
        if (nameOf(info) == name)
            id = info.id;
    }
    if (id.empty())
        return DVP_STATUS_NOT_FOUND;
    uint32_t code = 0;
    auto h = std::make_unique<Handle>();
    h->camera = genicam::Device::open(id, &code);
    if (!h->camera)
        return code == genicam::kErrorAccessDenied ? DVP_STATUS_DENIED : DVP_STATUS_NOT_FOUND;
    // The first Bayer format in the camera's list wins. Both findings feed chooseFormat, so this
    // must come before it.
    for (int64_t format : h->camera->enumValues("PixelFormat")) {
        if (genicam::isBayer8(static_cast<uint32_t>(format)) && !h->bayer)
            h->bayer = static_cast<uint32_t>(format);
        h->hasMono = h->hasMono || format == genicam::kMono8;
    }
    chooseFormat(*h);
    // Taken only now, because discovery and opening are slow and the new Handle is not yet visible
    // to other threads.
    std::lock_guard<std::mutex> guard(lock);
    const dvpHandle number = nextHandle++;
    Handle* raw = h.get();
    // The lambda reads onEvent when the link drops, so a callback registered after opening is
    // still found. It captures the number because the Handle does not store its own.
    raw->camera->onControlLost([raw, number] {
        if (raw->onEvent)
            raw->onEvent(number, DVP_EVENT_LINK_LOST, raw->eventContext, 0, nullptr);
    });
    handles[number] = std::move(h);
    *handle = number;
    return DVP_STATUS_OK;
}

// Takes the entry out under the mutex but destroys it after the inner block. Destruction waits for
// the stream thread, and a stream callback making a dvp call would need that same mutex, so
// holding it here could deadlock.
int dvpClose(dvpHandle handle)
{
    std::unique_ptr<Handle> closing;
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = handles.find(handle);
        if (it == handles.end())
            return DVP_STATUS_PARAMETER;
        closing = std::move(it->second);
        handles.erase(it);
    }
    return DVP_STATUS_OK;
}

// Tells whether the number is in the table, not whether the camera still answers: after a lost
// link it stays true until dvpClose. An unknown handle is a successful call with a false result.
int dvpIsValid(dvpHandle handle, bool* valid)
{
    if (!valid)
        return DVP_STATUS_PARAMETER;
    *valid = cameraOf(handle) != nullptr;
    return DVP_STATUS_OK;
}

int dvpGetStreamState(dvpHandle handle, int* state)
{
    genicam::Device* camera = cameraOf(handle);
    if (!camera || !state)
        return DVP_STATUS_PARAMETER;
    *state = camera->streaming() ? DVP_STREAM_RUNNING : DVP_STREAM_STOPPED;
    return DVP_STATUS_OK;
}

// The raw Handle pointer in the lambda stays good because dvpClose stops the stream before the
// Handle goes. Starting a running stream succeeds and changes nothing.
int dvpStart(dvpHandle handle)
{
    Handle* h = find(handle);
    if (!h || !h->camera)
        return DVP_STATUS_PARAMETER;
    return status(
        h->camera->startStream([h, handle](const genicam::Frame& frame) { deliver(handle, *h, frame); }));
}

// Registered callbacks and the frame counter survive, so a later dvpStart continues the numbering.
int dvpStop(dvpHandle handle)
{
    genicam::Device* camera = cameraOf(handle);
    if (!camera)
        return DVP_STATUS_PARAMETER;
    camera->stopStream();
    return DVP_STATUS_OK;
}

int dvpGetSensorInfo(dvpHandle handle, dvpSensorInfo* info)
{
    genicam::Device* camera = cameraOf(handle);
    if (!camera || !info)
        return DVP_STATUS_PARAMETER;
    *info = dvpSensorInfo();
    copyField(info->name, sizeof info->name, camera->info().model);
    // A camera that cannot report a maximum leaves 0 in that field, and the call still succeeds.
    int64_t width = 0, height = 0;
    camera->getInt("WidthMax", width);
    camera->getInt("HeightMax", height);
    info->maxWidth = static_cast<int>(width);
    info->maxHeight = static_cast<int>(height);
    return DVP_STATUS_OK;
}

// A camera without the feature counts as success; an unknown handle or a refused write fails.
int dvpSetGammaState(dvpHandle handle, bool on)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && (!camera->has("GammaEnable") || camera->setBool("GammaEnable", on)));
}

int dvpSetContrastState(dvpHandle handle, bool)
{
    return status(cameraOf(handle) != nullptr);
}

int dvpSetSharpnessState(dvpHandle handle, bool on)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && (!camera->has("SharpnessEnable") || camera->setBool("SharpnessEnable", on)));
}

int dvpSetTargetFormat(dvpHandle handle, int format)
{
    Handle* h = find(handle);
    if (!h || !h->camera || (format != DVP_FORMAT_RGB24 && format != DVP_FORMAT_MONO8))
        return DVP_STATUS_PARAMETER;
    h->targetFormat = format;
    chooseFormat(*h);
    return DVP_STATUS_OK;
}

// Kept in the Handle only, with nothing written to the camera. A repeated name replaces the
// earlier value.
int dvpSetConfigString(dvpHandle handle, const char* name, const char* value)
{
    Handle* h = find(handle);
    if (!h || !name || !value)
        return DVP_STATUS_PARAMETER;
    h->config[name] = value;
    return DVP_STATUS_OK;
}

// Operation 0 turns automatic exposure off and any other value makes it continuous. A camera
// without ExposureAuto accepts either.
int dvpSetAeOperation(dvpHandle handle, int operation)
{
    genicam::Device* camera = cameraOf(handle);
    if (!camera)
        return DVP_STATUS_PARAMETER;
    if (!camera->has("ExposureAuto"))
        return DVP_STATUS_OK;
    return status(camera->setEnum("ExposureAuto", operation == 0 ? "Off" : "Continuous"));
}

int dvpGetRoi(dvpHandle handle, dvpRegion* region)
{
    genicam::Device* camera = cameraOf(handle);
    int64_t width = 0, height = 0;
    if (!camera || !region || !camera->getInt("Width", width) || !camera->getInt("Height", height))
        return DVP_STATUS_FAILED;
    *region = {0, 0, static_cast<int>(width), static_cast<int>(height)};
    return DVP_STATUS_OK;
}

// The region's x and y are not written. Width goes first: if it is refused Height is not tried,
// and if Height is refused the new Width stays.
int dvpSetRoi(dvpHandle handle, const dvpRegion* region)
{
    genicam::Device* camera = cameraOf(handle);
    if (!camera || !region)
        return DVP_STATUS_PARAMETER;
    return status(camera->setInt("Width", region->w) && camera->setInt("Height", region->h));
}

int dvpSetLinkTimeout(dvpHandle handle, unsigned)
{
    return status(cameraOf(handle) != nullptr);
}

int dvpRegisterEventCallback(dvpHandle handle, dvpEventCallback callback, int event, void* context)
{
    Handle* h = find(handle);
    if (!h || event != DVP_EVENT_LINK_LOST)
        return DVP_STATUS_PARAMETER;
    h->onEvent = callback;
    h->eventContext = context;
    return DVP_STATUS_OK;
}

// deliver reads these two fields on the stream thread, so register before dvpStart. A null
// callback makes deliver drop the frames.
int dvpRegisterStreamCallback(dvpHandle handle, dvpStreamCallback callback, int event, void* context)
{
    Handle* h = find(handle);
    if (!h || event != DVP_STREAM_EVENT_FRAME)
        return DVP_STATUS_PARAMETER;
    h->onStream = callback;
    h->streamContext = context;
    return DVP_STATUS_OK;
}

int dvpSetExposure(dvpHandle handle, double exposure_us)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && camera->setFloat("ExposureTime", exposure_us));
}

int dvpGetExposure(dvpHandle handle, double* exposure_us)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && exposure_us && camera->getFloat("ExposureTime", *exposure_us));
}

int dvpSetAnalogGain(dvpHandle handle, float gain)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && camera->setFloat("Gain", gain));
}

int dvpGetAnalogGain(dvpHandle handle, float* gain)
{
    genicam::Device* camera = cameraOf(handle);
    double value = 0;
    if (!camera || !gain || !camera->getFloat("Gain", value))
        return DVP_STATUS_FAILED;
    *gain = static_cast<float>(value);
    return DVP_STATUS_OK;
}

namespace {
// Shared by the contrast and sharpness getters. The caller's variable is written only after a
// successful read.
int getInt(dvpHandle handle, const char* feature, int* value)
{
    genicam::Device* camera = cameraOf(handle);
    int64_t read = 0;
    if (!camera || !value || !camera->getInt(feature, read))
        return DVP_STATUS_FAILED;
    *value = static_cast<int>(read);
    return DVP_STATUS_OK;
}
} // namespace

int dvpSetContrast(dvpHandle handle, int value)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && camera->setInt("Contrast", value));
}

int dvpGetContrast(dvpHandle handle, int* value)
{
    return getInt(handle, "Contrast", value);
}

int dvpSetSharpness(dvpHandle handle, int value)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && camera->setInt("Sharpness", value));
}

int dvpGetSharpness(dvpHandle handle, int* value)
{
    return getInt(handle, "Sharpness", value);
}

// Gamma travels as whole hundredths: 220 writes 2.2.
int dvpSetGamma(dvpHandle handle, int value)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && camera->setFloat("Gamma", value / 100.0));
}

int dvpGetGamma(dvpHandle handle, int* value)
{
    genicam::Device* camera = cameraOf(handle);
    double read = 0;
    if (!camera || !value || !camera->getFloat("Gamma", read))
        return DVP_STATUS_FAILED;
    *value = static_cast<int>(std::lround(read * 100));
    return DVP_STATUS_OK;
}

int dvpSetTriggerState(dvpHandle handle, bool on)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && camera->setEnum("TriggerMode", on ? "On" : "Off"));
}

// The number goes to the camera unchanged, so it must be the value of one of its own TriggerSource
// entries.
int dvpSetTriggerSource(dvpHandle handle, int source)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera
        && (!camera->has("TriggerSource") || camera->setEnum("TriggerSource", static_cast<int64_t>(source))));
}

// The selector decides which set UserSetLoad loads, so it goes first, and a refused selection
// skips the load. Loading replaces camera settings, so the caller's own settings belong after this
// call.
int dvpLoadDefault(dvpHandle handle)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && camera->setEnum("UserSetSelector", "Default") && camera->execute("UserSetLoad"));
}
