/*
 * Drives one industrial camera through the DVP library, from discovery to delivered frames.
 * Enumerate stores each record it reads in a shared list and hands out its position there; Create
 * looks the record up again, and Open needs its friendly name. Open has to come before StartGrab,
 * because it registers the callbacks and sizes the buffers. Once the stream runs, the library
 * calls streamCallback, which passes frames to onFrame, while the setters act on the same handle.
 */
#include "cameras/do3think/Do3thinkCamera.h"

#include "cameras/FramePixels.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

const QString Do3thinkCamera::kTypeId = QStringLiteral("do3thinkcamera_IID");

namespace {

// The camera records appended by enumeration, indexed by the descriptor's index.
std::vector<dvpCameraInfo>& cameraRecords()
{
    // Function-local static, so the instance that enumerates and those made by Create share one
    // list. Records are never removed, which keeps indexes handed out earlier valid.
    static std::vector<dvpCameraInfo> records;
    return records;
}

QByteArray fieldText(const char* field, size_t size)
{
    // The field may fill its array without a terminating zero, so the search for the end stops at
    // size.
    return QByteArray(field, static_cast<int>(qstrnlen(field, static_cast<uint>(size))));
}

} // namespace

Do3thinkCamera::Do3thinkCamera() = default;

Do3thinkCamera::~Do3thinkCamera()
{
    // The callbacks hold a raw pointer to this object, so the stream has to end before the members
    // go.
    StopAndClose();
}

bool Do3thinkCamera::useFrame(int& counter, int skip)
{
    // With skip 2 the counter goes 1, 2, 3; 3 exceeds 2, so that frame is used and the count
    // restarts. With skip 0 the first value, 1, already exceeds it.
    ++counter;
    if (counter > skip) {
        counter = 0;
        return true;
    }
    return counter == 0;
}

QList<CameraDescriptor> Do3thinkCamera::Enumerate()
{
    QList<CameraDescriptor> descriptors;
    unsigned count = 0;
    if (dvpRefresh(&count) != DVP_STATUS_OK) {
        qWarning() << "Do3thinkCamera find camera fail";
        return descriptors;
    }
    count = std::min(count, kMaxCameras);
    for (unsigned i = 0; i < count; ++i) {
        dvpCameraInfo info;
        if (dvpEnum(i, &info) != DVP_STATUS_OK) {
            qWarning() << "Do3thinkCamera Enumerate fail!";
            continue;
        }
        CameraDescriptor descriptor;
        // Position in the shared list, not the loop index: a second enumeration of the same two
        // cameras hands out 2 and 3 after 0 and 1.
        descriptor.index = static_cast<int>(cameraRecords().size());
        descriptor.typeId = kTypeId;
        descriptor.setSerial(fieldText(info.serialNumber, sizeof info.serialNumber));
        cameraRecords().push_back(info);
        descriptors.append(descriptor);
    }
    return descriptors;
}

std::unique_ptr<CameraInterface> Do3thinkCamera::Create(const CameraDescriptor& descriptor)
{
    auto camera = std::make_unique<Do3thinkCamera>();
    camera->initFrom(descriptor);
    // An index outside the list leaves info_ zeroed: a camera is still returned, but without a
    // friendly name for Open.
    if (descriptor.index >= 0 && descriptor.index < static_cast<int>(cameraRecords().size()))
        camera->info_ = cameraRecords()[static_cast<size_t>(descriptor.index)];
    return camera;
}

void Do3thinkCamera::applyImageSettings()
{
    dvpSetGammaState(handle_, true);
    dvpSetContrastState(handle_, true);
    dvpSetSharpnessState(handle_, true);
    dvpSetTargetFormat(handle_, colorOutput_ ? DVP_FORMAT_RGB24 : DVP_FORMAT_MONO8);
}

bool Do3thinkCamera::Open()
{
    dvpHandle handle = 0;
    if (dvpOpenByName(info_.friendlyName, DVP_OPEN_NORMAL, &handle) != DVP_STATUS_OK)
        return false;
    handle_ = handle;
    open_ = true;
    dvpSensorInfo sensor;
    dvpGetSensorInfo(handle_, &sensor);
    applyImageSettings();
    dvpSetConfigString(handle_, "HdrEnable", "false");
    dvpSetAeOperation(handle_, 0);
    // The region read here sizes the buffers below, and RestoreDefaults writes it back so that
    // frames keep fitting them.
    dvpGetRoi(handle_, &region_);
    dvpSetLinkTimeout(handle_, 500);
    dvpRegisterEventCallback(handle_, &Do3thinkCamera::eventCallback, DVP_EVENT_LINK_LOST, this);
    dvpRegisterStreamCallback(handle_, &Do3thinkCamera::streamCallback, DVP_STREAM_EVENT_FRAME, this);

    allocateFrameBuffer(region_.w, region_.h);
    expanded_.assign(static_cast<size_t>(frameLength_), 0);
    skipCounter_ = 0;
    connected_ = true;
    return true;
}

int Do3thinkCamera::eventCallback(dvpHandle, int event, void* context, int, void*)
{
    if (context && event == DVP_EVENT_LINK_LOST)
        static_cast<Do3thinkCamera*>(context)->connected_ = false;
    return DVP_STATUS_OK;
}

int Do3thinkCamera::streamCallback(dvpHandle, int, void* context, dvpFrame* frame, void* data)
{
    if (context && frame && data)
        static_cast<Do3thinkCamera*>(context)->onFrame(*frame, static_cast<const uint8_t*>(data));
    return DVP_STATUS_OK;
}

void Do3thinkCamera::onFrame(const dvpFrame& frame, const uint8_t* data)
{
    if (!useFrame(skipCounter_, frameSkip_.load()))
        return;
    const int pixels = pixelCount_;
    // Never more than the frame brings, nor more than the buffers hold.
    if (colorOutput_) {
        if (frame.format == DVP_FORMAT_RGB24) {
            // Takes the smaller of what came and what fits: at 640 x 480, 921600 bytes give 307200
            // pixels, while a short frame of 600000 bytes gives 200000 and the rest of expanded_
            // keeps its older content.
            const int delivered
                = static_cast<int>(std::min<unsigned>(frame.bytes / 3, static_cast<unsigned>(pixels)));
            framepixels::rgbToBgr0(data, delivered, expanded_.data());
        }
        // Another format leaves the previous colour frame in the expanded buffer.
        writeFrame([&](uint8_t* buffer, int size) {
            std::memcpy(buffer, expanded_.data(), static_cast<size_t>(std::min(frameLength_, size)));
        });
        return;
    }
    deliverFrame(data, static_cast<int>(std::min<unsigned>(frame.bytes, static_cast<unsigned>(pixels))));
}

void Do3thinkCamera::Close()
{
    if (open_)
        dvpClose(handle_);
    open_ = false;
}

bool Do3thinkCamera::StartGrab()
{
    bool valid = false;
    int state = DVP_STREAM_STOPPED;
    dvpIsValid(handle_, &valid);
    if (!valid || dvpGetStreamState(handle_, &state) != DVP_STATUS_OK)
        return false;
    if (state == DVP_STREAM_STOPPED)
        dvpStart(handle_);
    return true;
}

void Do3thinkCamera::StopGrab()
{
    bool valid = false;
    int state = DVP_STREAM_STOPPED;
    dvpIsValid(handle_, &valid);
    dvpGetStreamState(handle_, &state);
    if (valid && state == DVP_STREAM_RUNNING)
        dvpStop(handle_);
}

void Do3thinkCamera::StopAndClose()
{
    StopGrab();
    Close();
}

bool Do3thinkCamera::Reconnect()
{
    connected_ = false;
    Close(); // a handle left from before the loss would otherwise stay open
    const bool opened = Open();
    const bool grabbing = opened && StartGrab();
    // Open has already set the flag to true; this takes it back when StartGrab fails.
    connected_ = opened && grabbing;
    return connected_;
}

void Do3thinkCamera::SetExposure(int exposure_ms)
{
    dvpSetExposure(handle_, exposure_ms * 1000.0);
}

void Do3thinkCamera::SetGain(int level)
{
    dvpSetAnalogGain(handle_, static_cast<float>(level));
}

void Do3thinkCamera::SetContrast(int level)
{
    dvpSetContrast(handle_, level);
}

void Do3thinkCamera::SetSharpness(int level)
{
    dvpSetSharpness(handle_, level);
}

void Do3thinkCamera::SetGamma(int level)
{
    dvpSetGamma(handle_, level);
}

void Do3thinkCamera::SetWdr(bool on)
{
    dvpSetConfigString(handle_, "HdrEnable", on ? "true" : "false");
}

void Do3thinkCamera::SetFrameRate(int level)
{
    // The level is the number of frames dropped between two used ones: 3 delivers one frame in
    // four. The field is atomic because the stream callback reads it on another thread.
    frameSkip_ = level;
}

void Do3thinkCamera::SetFreeRunning()
{
    dvpSetTriggerState(handle_, false);
    dvpSetTriggerSource(handle_, 1);
}

void Do3thinkCamera::RestoreDefaults(int* parameterBlock, int camera)
{
    if (!open_ || !parameterBlock)
        return;
    StopGrab();
    dvpLoadDefault(handle_);
    // The load can undo what Open had set, so these settings and the region are written again
    // after it.
    applyImageSettings();
    dvpSetAeOperation(handle_, 0);
    dvpSetRoi(handle_, &region_);
    SetWdr(parameterBlock[194] != 0);

    double exposure_us = 0;
    float gain = 0;
    int value = 0;
    // The block holds groups of eight slots, one per camera: camera 2 uses 2 for exposure, 10 for
    // gain, 18 for sharpness, 26 for contrast and 34 for gamma, so camera must lie in 0 to 7. A
    // value that cannot be read leaves its slot as it was.
    if (dvpGetExposure(handle_, &exposure_us) == DVP_STATUS_OK)
        parameterBlock[camera] = static_cast<int>(exposure_us / 1000);
    if (dvpGetAnalogGain(handle_, &gain) == DVP_STATUS_OK)
        parameterBlock[8 + camera] = static_cast<int>(gain);
    if (dvpGetSharpness(handle_, &value) == DVP_STATUS_OK)
        parameterBlock[16 + camera] = value;
    if (dvpGetGamma(handle_, &value) == DVP_STATUS_OK)
        parameterBlock[32 + camera] = value;
    if (dvpGetContrast(handle_, &value) == DVP_STATUS_OK)
        parameterBlock[24 + camera] = value;
    StartGrab();
}
