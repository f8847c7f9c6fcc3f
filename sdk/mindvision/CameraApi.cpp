/*
 * Offers a C-style camera interface by turning each call into reads and writes of GenICam features
 * on a genicam::Device. CameraEnumerateDevice lists this maker's cameras, CameraInit opens one by
 * serial number and files it under a number, and later calls find it again through that number
 * until CameraUnInit. Frames go from the device's stream thread straight to the stored callback in
 * the camera's own format; the client passes them to CameraImageProcess for grey or colour pixels.
 * Settings without a matching feature are accepted and ignored.
 */
#include "sdk/mindvision/CameraApi.h"

#include "sdk/genicam/GenicamDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// State of one open camera. It lives on the heap and does not move, because the device's callbacks
// hold a plain pointer to it.
struct Handle {
    std::unique_ptr<genicam::Device> camera;
    // Concerns CameraImageProcess only; the camera's own format is set by CameraSetMediaType.
    unsigned ispFormat = CAMERA_MEDIA_TYPE_MONO8;
    uint32_t bayer = 0; // the camera's Bayer format, 0 for a grey camera
    MindFrameCallback onFrame = nullptr;
    void* frameContext = nullptr;
    MindStatusCallback onStatus = nullptr;
    void* statusContext = nullptr;

    // Closes the camera while the callback fields below it still exist. Left to the normal order,
    // camera would go last, being declared first, and its callbacks read those fields.
    ~Handle() { camera.reset(); }
};

// Covers the map and nextHandle, not what is inside a Handle.
std::mutex handlesLock;
std::map<CameraHandle, std::unique_ptr<Handle>> handles;
CameraHandle nextHandle = 1;

// The lock is held only for the lookup, so the pointer is good until CameraUnInit is called for
// this handle; a caller must not close a camera while another call on it is running.
Handle* find(CameraHandle handle)
{
    std::lock_guard<std::mutex> lock(handlesLock);
    const auto it = handles.find(handle);
    return it == handles.end() ? nullptr : it->second.get();
}

genicam::Device* cameraOf(CameraHandle handle)
{
    Handle* h = find(handle);
    return h ? h->camera.get() : nullptr;
}

bool isMindVision(const std::string& vendor)
{
    return genicam::vendorIs(vendor, "mindvision");
}

// Cuts the text to fit and keeps the field terminated: a 32-byte field takes at most 31
// characters. size must be at least 1.
void copyField(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

// Functions that test the camera inside this call report a bad handle as CAMERA_STATUS_FAILED
// rather than as an invalid parameter.
int status(bool ok)
{
    return ok ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_FAILED;
}

// Gives a feature's limits in the integer steps of this interface: a gain of 0 to 24 with scale
// 100 becomes 0 to 2400. On failure min and max keep what they held.
bool floatRange(genicam::Device* camera, const char* feature, double scale, int* min, int* max)
{
    double value = 0, low = 0, high = 0;
    if (!camera || !camera->getFloat(feature, value, &low, &high))
        return false;
    *min = static_cast<int>(std::lround(low * scale));
    *max = static_cast<int>(std::lround(high * scale));
    return true;
}

// As floatRange but unscaled, for features that are whole numbers on the camera too.
bool intRange(genicam::Device* camera, const char* feature, int* min, int* max)
{
    int64_t value = 0, low = 0, high = 0;
    if (!camera || !camera->getInt(feature, value, &low, &high))
        return false;
    *min = static_cast<int>(low);
    *max = static_cast<int>(high);
    return true;
}

} // namespace

int CameraSetSysOption(const char*, const char*)
{
    return CAMERA_STATUS_SUCCESS;
}

// count carries the room in list on the way in and the number of records filled on the way out.
// Cameras beyond the room are left out without an error, and a room of 0 gives
// CAMERA_STATUS_NO_DEVICE_FOUND.
int CameraEnumerateDevice(MindDeviceInfo* list, int* count)
{
    if (!list || !count || *count < 0)
        return CAMERA_STATUS_PARAMETER_INVALID;
    const int room = *count;
    int found = 0;
    for (const genicam::DeviceInfo& info : genicam::enumerate()) {
        if (!isMindVision(info.vendor) || found >= room)
            continue;
        MindDeviceInfo& record = list[found++];
        std::memset(&record, 0, sizeof record);
        copyField(record.productSeries, sizeof record.productSeries, info.protocol);
        copyField(record.productName, sizeof record.productName, info.model);
        copyField(record.friendlyName, sizeof record.friendlyName, info.vendor + " " + info.model);
        copyField(record.portType, sizeof record.portType, info.address);
        copyField(record.serialNumber, sizeof record.serialNumber, info.serial);
    }
    *count = found;
    return found > 0 ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_NO_DEVICE_FOUND;
}

// Only the serial number of the given record is used, so a client may fill in that field alone.
// The two unnamed numbers are ignored.
int CameraInit(const MindDeviceInfo* device, int, int, CameraHandle* handle)
{
    if (!device || !handle)
        return CAMERA_STATUS_PARAMETER_INVALID;
    // The length is bounded because a serial that fills the whole field has no terminator.
    const std::string serial(
        device->serialNumber, strnlen(device->serialNumber, sizeof device->serialNumber));
    std::string id;
    // Looks the camera up again to get the id that open needs, which the record does not carry.
    for (const genicam::DeviceInfo& info : genicam::enumerate()) {
        if (isMindVision(info.vendor) && info.serial == serial)
            id = info.id;
    }
    if (id.empty())
        return CAMERA_STATUS_NO_DEVICE_FOUND;
    uint32_t code = 0;
    auto h = std::make_unique<Handle>();
    h->camera = genicam::Device::open(id, &code);
    // A camera held by another controller is told apart from one that has gone; other failures
    // count as not found.
    if (!h->camera)
        return code == genicam::kErrorAccessDenied ? CAMERA_STATUS_ACCESS_DENY
                                                   : CAMERA_STATUS_NO_DEVICE_FOUND;
    // Keeps the first 8-bit Bayer format the camera lists. It later serves as media type 0 and, by
    // being non-zero, marks a colour camera.
    for (int64_t format : h->camera->enumValues("PixelFormat")) {
        if (genicam::isBayer8(static_cast<uint32_t>(format)) && !h->bayer)
            h->bayer = static_cast<uint32_t>(format);
    }
    std::lock_guard<std::mutex> lock(handlesLock);
    const CameraHandle number = nextHandle++;
    Handle* raw = h.get();
    // The status callback is looked up when the link is lost, not now, so it can be set after this
    // call; a loss before that goes unreported.
    raw->camera->onControlLost([raw, number] {
        if (raw->onStatus)
            raw->onStatus(number, 0, raw->statusContext);
    });
    handles[number] = std::move(h);
    *handle = number;
    return CAMERA_STATUS_SUCCESS;
}

// Takes the entry out under the lock but destroys it after the lock is released, so a slow close
// does not hold up calls for other cameras.
int CameraUnInit(CameraHandle handle)
{
    std::unique_ptr<Handle> closing;
    {
        std::lock_guard<std::mutex> lock(handlesLock);
        const auto it = handles.find(handle);
        if (it == handles.end())
            return CAMERA_STATUS_PARAMETER_INVALID;
        closing = std::move(it->second);
        handles.erase(it);
    }
    return CAMERA_STATUS_SUCCESS; // the camera closes as the handle goes
}

int CameraGetCapability(CameraHandle handle, MindCapability* capability)
{
    Handle* h = find(handle);
    if (!h || !h->camera || !capability)
        return CAMERA_STATUS_PARAMETER_INVALID;
    // Filled in a local copy first. Contrast, sharpness or gamma limits that cannot be read keep
    // the structure's initial values, and an unreadable size becomes 0; the call still succeeds.
    MindCapability read;
    int64_t width = 0, height = 0;
    h->camera->getInt("WidthMax", width);
    h->camera->getInt("HeightMax", height);
    read.maxWidth = static_cast<int>(width);
    read.maxHeight = static_cast<int>(height);
    read.monochrome = h->bayer == 0;
    intRange(h->camera.get(), "Contrast", &read.contrast.min, &read.contrast.max);
    intRange(h->camera.get(), "Sharpness", &read.sharpness.min, &read.sharpness.max);
    // In hundredths, the unit of CameraSetGamma and CameraGetGamma.
    floatRange(h->camera.get(), "Gamma", 100, &read.gamma.min, &read.gamma.max);
    *capability = read;
    return CAMERA_STATUS_SUCCESS;
}

int CameraGetImageResolution(CameraHandle handle, MindResolution* resolution)
{
    genicam::Device* camera = cameraOf(handle);
    int64_t width = 0, height = 0;
    if (!camera || !resolution || !camera->getInt("Width", width) || !camera->getInt("Height", height))
        return CAMERA_STATUS_FAILED;
    *resolution = MindResolution();
    // The field of view is given as the image size itself, so no scaling or binning is reported.
    resolution->fovWidth = resolution->width = static_cast<int>(width);
    resolution->fovHeight = resolution->height = static_cast<int>(height);
    return CAMERA_STATUS_SUCCESS;
}

int CameraSetImageResolution(CameraHandle handle, const MindResolution* resolution)
{
    genicam::Device* camera = cameraOf(handle);
    if (!camera || !resolution)
        return CAMERA_STATUS_PARAMETER_INVALID;
    // Only width and height are used. If the width is refused the height is not tried; if the
    // height is refused, the new width stays.
    return status(camera->setInt("Width", resolution->width) && camera->setInt("Height", resolution->height));
}

int CameraSetIspOutFormat(CameraHandle handle, unsigned format)
{
    Handle* h = find(handle);
    if (!h || (format != CAMERA_MEDIA_TYPE_MONO8 && format != CAMERA_MEDIA_TYPE_RGB8))
        return CAMERA_STATUS_PARAMETER_INVALID;
    h->ispFormat = format;
    return CAMERA_STATUS_SUCCESS;
}

// Changes nothing on the camera; grey output is chosen with CameraSetIspOutFormat.
int CameraSetMonochrome(CameraHandle handle, bool)
{
    return find(handle) ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_PARAMETER_INVALID;
}

int CameraSetMediaType(CameraHandle handle, int index)
{
    Handle* h = find(handle);
    if (!h || !h->camera)
        return CAMERA_STATUS_PARAMETER_INVALID;
    // Index 0 is the Bayer format on a colour camera. Any other index, or a grey camera, gets
    // Mono8.
    if (index == 0 && h->bayer)
        return status(h->camera->setEnum("PixelFormat", static_cast<int64_t>(h->bayer)));
    return status(h->camera->setEnum("PixelFormat", static_cast<int64_t>(genicam::kMono8)));
}

int CameraSetConnectionStatusCallback(CameraHandle handle, MindStatusCallback callback, void* context)
{
    Handle* h = find(handle);
    if (!h)
        return CAMERA_STATUS_PARAMETER_INVALID;
    // Only stored here; the function set up in CameraInit reads both fields when the link is lost.
    h->onStatus = callback;
    h->statusContext = context;
    return CAMERA_STATUS_SUCCESS;
}

// May be called before or after CameraPlay, but frames that arrive while no callback is set are
// dropped.
int CameraSetCallbackFunction(CameraHandle handle, MindFrameCallback callback, void* context)
{
    Handle* h = find(handle);
    if (!h)
        return CAMERA_STATUS_PARAMETER_INVALID;
    h->onFrame = callback;
    h->frameContext = context;
    return CAMERA_STATUS_SUCCESS;
}

// The command is not carried out; the caller just gets an empty, terminated answer.
int CameraCommonCall(CameraHandle handle, const char* command, char* result, unsigned resultSize)
{
    if (!find(handle) || !command)
        return CAMERA_STATUS_PARAMETER_INVALID;
    if (result && resultSize)
        result[0] = '\0';
    return CAMERA_STATUS_SUCCESS;
}

int CameraPlay(CameraHandle handle)
{
    Handle* h = find(handle);
    if (!h || !h->camera)
        return CAMERA_STATUS_PARAMETER_INVALID;
    // Runs on the stream thread, and holds the Handle by plain pointer.
    const bool started = h->camera->startStream([h, handle](const genicam::Frame& frame) {
        if (!h->onFrame)
            return;
        // The head lives only for this call, so a callback that defers its work must copy it.
        MindFrameHead head;
        // The camera's format number goes through unchanged, and CameraImageProcess later uses it
        // to choose the conversion.
        head.mediaType = frame.pixelFormat;
        head.bytes = static_cast<unsigned>(frame.bytes);
        head.width = frame.width;
        head.height = frame.height;
        h->onFrame(handle, const_cast<unsigned char*>(frame.data), &head, h->frameContext);
    });
    return status(started);
}

// Not for use inside the frame callback, which must not call back into the device.
int CameraStop(CameraHandle handle)
{
    genicam::Device* camera = cameraOf(handle);
    if (!camera)
        return CAMERA_STATUS_PARAMETER_INVALID;
    camera->stopStream();
    return CAMERA_STATUS_SUCCESS;
}

int CameraSetAeState(CameraHandle handle, bool on)
{
    genicam::Device* camera = cameraOf(handle);
    if (!camera)
        return CAMERA_STATUS_PARAMETER_INVALID;
    // A camera without automatic exposure is already in the "off" state, so only switching it on
    // fails.
    if (!camera->has("ExposureAuto"))
        return on ? CAMERA_STATUS_FAILED : CAMERA_STATUS_SUCCESS;
    return status(camera->setEnum("ExposureAuto", on ? "Continuous" : "Off"));
}

// Like the exposure range and anti-flicker calls below, this checks the handle and leaves the
// camera unchanged.
int CameraSetAeTarget(CameraHandle handle, int)
{
    return find(handle) ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_PARAMETER_INVALID;
}

int CameraSetAeExposureRange(CameraHandle handle, double, double)
{
    return find(handle) ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_PARAMETER_INVALID;
}

int CameraSetAntiFlick(CameraHandle handle, bool)
{
    return find(handle) ? CAMERA_STATUS_SUCCESS : CAMERA_STATUS_PARAMETER_INVALID;
}

// The value is passed on in microseconds, without scaling.
int CameraSetExposureTime(CameraHandle handle, double exposure_us)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && camera->setFloat("ExposureTime", exposure_us));
}

int CameraGetExposureTime(CameraHandle handle, double* exposure_us)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && exposure_us && camera->getFloat("ExposureTime", *exposure_us));
}

int CameraGetAeAnalogGainRange(CameraHandle handle, int* min, int* max)
{
    return status(min && max && floatRange(cameraOf(handle), "Gain", 100, min, max));
}

int CameraSetAnalogGain(CameraHandle handle, int gain)
{
    genicam::Device* camera = cameraOf(handle);
    // Gain is in hundredths here. The divisor is a double so that 150 gives 1.5; whole-number
    // division would give 1.
    return status(camera && camera->setFloat("Gain", gain / 100.0));
}

int CameraGetAnalogGain(CameraHandle handle, int* gain)
{
    genicam::Device* camera = cameraOf(handle);
    double value = 0;
    if (!camera || !gain || !camera->getFloat("Gain", value))
        return CAMERA_STATUS_FAILED;
    *gain = static_cast<int>(std::lround(value * 100));
    return CAMERA_STATUS_SUCCESS;
}

int CameraSetContrast(CameraHandle handle, int value)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && camera->setInt("Contrast", value));
}

int CameraGetContrast(CameraHandle handle, int* value)
{
    genicam::Device* camera = cameraOf(handle);
    int64_t read = 0;
    if (!camera || !value || !camera->getInt("Contrast", read))
        return CAMERA_STATUS_FAILED;
    *value = static_cast<int>(read);
    return CAMERA_STATUS_SUCCESS;
}

int CameraSetSharpness(CameraHandle handle, int value)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && camera->setInt("Sharpness", value));
}

int CameraGetSharpness(CameraHandle handle, int* value)
{
    genicam::Device* camera = cameraOf(handle);
    int64_t read = 0;
    if (!camera || !value || !camera->getInt("Sharpness", read))
        return CAMERA_STATUS_FAILED;
    *value = static_cast<int>(read);
    return CAMERA_STATUS_SUCCESS;
}

// 100 stands for a gamma of 1.0.
int CameraSetGamma(CameraHandle handle, int value)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && camera->setFloat("Gamma", value / 100.0));
}

int CameraGetGamma(CameraHandle handle, int* value)
{
    genicam::Device* camera = cameraOf(handle);
    double read = 0;
    if (!camera || !value || !camera->getFloat("Gamma", read))
        return CAMERA_STATUS_FAILED;
    *value = static_cast<int>(std::lround(read * 100));
    return CAMERA_STATUS_SUCCESS;
}

// Fails on a camera without automatic white balance, where CameraSetWbMode succeeds without doing
// anything.
int CameraSetOnceWB(CameraHandle handle)
{
    genicam::Device* camera = cameraOf(handle);
    return status(camera && camera->has("BalanceWhiteAuto") && camera->setEnum("BalanceWhiteAuto", "Once"));
}

int CameraSetWbMode(CameraHandle handle, bool automatic)
{
    genicam::Device* camera = cameraOf(handle);
    if (!camera)
        return CAMERA_STATUS_PARAMETER_INVALID;
    if (!camera->has("BalanceWhiteAuto"))
        return CAMERA_STATUS_SUCCESS;
    return status(camera->setEnum("BalanceWhiteAuto", automatic ? "Continuous" : "Off"));
}

int CameraSetMirror(CameraHandle handle, int direction, bool on)
{
    genicam::Device* camera = cameraOf(handle);
    // Direction 0 mirrors left to right; any other value flips top to bottom.
    const char* feature = direction == 0 ? "ReverseX" : "ReverseY";
    return status(camera && camera->has(feature) && camera->setBool(feature, on));
}

// Maps the speed steps to thirds of the camera's highest rate: with a maximum of 30, speeds 0, 1
// and 2 give 10, 20 and 30.
int CameraSetFrameSpeed(CameraHandle handle, int speed)
{
    genicam::Device* camera = cameraOf(handle);
    double current = 0, min = 0, max = 0;
    if (!camera || !camera->getFloat("AcquisitionFrameRate", current, &min, &max))
        return CAMERA_STATUS_FAILED;
    // The result is not checked; whether the rate itself is accepted decides the outcome.
    if (camera->has("AcquisitionFrameRateEnable"))
        camera->setBool("AcquisitionFrameRateEnable", true);
    // Negative speeds count as 0 and those above 2 stop at the maximum. If a third of the maximum
    // is below the camera's minimum, the minimum is used.
    const double rate = std::clamp(max * (std::max(speed, 0) + 1) / 3.0, min, max);
    return status(camera->setFloat("AcquisitionFrameRate", rate));
}

int CameraSetTriggerMode(CameraHandle handle, int mode)
{
    genicam::Device* camera = cameraOf(handle);
    // Any mode other than 0 turns the trigger on; the trigger source is left as it was.
    return status(camera && camera->setEnum("TriggerMode", mode == 0 ? "Off" : "On"));
}

int CameraLoadParameter(CameraHandle handle, int team)
{
    genicam::Device* camera = cameraOf(handle);
    if (!camera || team != CAMERA_PARAMETER_FACTORY)
        return CAMERA_STATUS_PARAMETER_INVALID;
    // The order matters: UserSetLoad loads whichever set is selected, so it runs only if the
    // selection succeeded.
    return status(camera->setEnum("UserSetSelector", "Default") && camera->execute("UserSetLoad"));
}

// Works on the caller's buffers and needs only the handle's output format, so it does not touch
// the camera.
int CameraImageProcess(CameraHandle handle, const unsigned char* raw, unsigned char* out, size_t outSize,
    const MindFrameHead* head)
{
    Handle* h = find(handle);
    if (!h || !raw || !out || !head || head->width <= 0 || head->height <= 0)
        return CAMERA_STATUS_PARAMETER_INVALID;
    // Widened before multiplying, so a large width times height cannot overflow an int.
    const size_t pixels = static_cast<size_t>(head->width) * static_cast<size_t>(head->height);
    const bool rgb = h->ispFormat == CAMERA_MEDIA_TYPE_RGB8;
    // The accepted sources have one byte per pixel. A 640 x 480 picture needs 307200 bytes in, and
    // 307200 out for grey or 921600 for colour.
    if (outSize < pixels * (rgb ? 3 : 1) || head->bytes < pixels)
        return CAMERA_STATUS_PARAMETER_INVALID;
    if (head->mediaType == genicam::kMono8) {
        if (rgb) {
            // Grey to colour repeats the value in all three channels: 77 becomes 77, 77, 77.
            for (size_t i = 0; i < pixels; ++i)
                std::memset(out + i * 3, raw[i], 3);
        } else {
            std::memcpy(out, raw, pixels);
        }
        return CAMERA_STATUS_SUCCESS;
    }
    // Anything but Mono8 is tried as a Bayer mosaic, and debayer refuses formats it does not know.
    // The last argument puts red first.
    return status(genicam::debayer(
        raw, head->bytes, head->width, head->height, head->mediaType, out, rgb ? 3 : 1, true));
}
