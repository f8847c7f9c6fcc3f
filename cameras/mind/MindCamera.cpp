/*
 * Runs one camera through a library handle, from finding it to copying its pictures into the frame
 * buffer. Enumeration fills one process-wide device list, Create copies an entry into the new
 * camera, and Open turns that entry into a handle, capability limits and buffers. StartGrab then
 * lets frames flow into onFrame, which converts and publishes them. The gain, contrast, sharpness
 * and gamma setters scale a level to the range the camera reports, so they rely on Open having
 * run. Reconnect goes by serial number, because a list index may belong to another device after a
 * new enumeration.
 */
#include "cameras/mind/MindCamera.h"

#include "cameras/FramePixels.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

const QString MindCamera::kTypeId = QStringLiteral("mindcamera_IID");

namespace {

// The device list of the last enumeration, with room for twelve.
std::vector<MindDeviceInfo>& deviceList()
{
    // Made at full length once and not resized later, so an index below kListRoom is valid even
    // before the first enumeration.
    static std::vector<MindDeviceInfo> list(MindCamera::kListRoom);
    return list;
}

QByteArray serialOf(const MindDeviceInfo& device)
{
    // A serial number that fills its whole array has no terminating zero; the bounded length keeps
    // the read inside the array.
    return QByteArray(
        device.serialNumber, static_cast<int>(qstrnlen(device.serialNumber, sizeof device.serialNumber)));
}

// Enumerates into the process-wide list; the number found.
int enumerateDevices()
{
    int count = MindCamera::kListRoom;
    if (CameraEnumerateDevice(deviceList().data(), &count) != CAMERA_STATUS_SUCCESS)
        return 0;
    // The result bounds the loops of Enumerate and Reconnect, so a count outside 0 to 12 must not
    // get past here.
    return std::clamp(count, 0, MindCamera::kListRoom);
}

} // namespace

MindCamera::MindCamera() = default;

MindCamera::~MindCamera()
{
    StopAndClose();
}

QList<CameraDescriptor> MindCamera::Enumerate()
{
    CameraSetSysOption("IpCheck", "repair");
    QList<CameraDescriptor> descriptors;
    const int count = enumerateDevices();
    for (int i = 0; i < count; ++i) {
        CameraDescriptor descriptor;
        descriptor.index = i;
        descriptor.typeId = kTypeId;
        descriptor.setSerial(serialOf(deviceList()[static_cast<size_t>(i)]));
        descriptors.append(descriptor);
    }
    return descriptors;
}

std::unique_ptr<CameraInterface> MindCamera::Create(const CameraDescriptor& descriptor)
{
    auto camera = std::make_unique<MindCamera>();
    camera->initFrom(descriptor);
    // An index outside the list leaves the device record zeroed; the camera is still returned, so
    // the caller gets no sign of it here.
    if (descriptor.index >= 0 && descriptor.index < kListRoom)
        camera->device_ = deviceList()[static_cast<size_t>(descriptor.index)];
    return camera;
}

void MindCamera::setFullResolution()
{
    MindResolution resolution;
    // Read first, so the fields not set below keep what the camera reported.
    CameraGetImageResolution(handle_, &resolution);
    resolution.index = CAMERA_RESOLUTION_CUSTOM;
    resolution.horizontalOffset = 0;
    // Window and output get the same size. Open sizes the buffers from the same maxima, and
    // onFrame drops frames of another size.
    resolution.fovWidth = resolution.width = capability_.maxWidth;
    resolution.fovHeight = resolution.height = capability_.maxHeight;
    CameraSetImageResolution(handle_, &resolution);
}

void MindCamera::setOutputFormat()
{
    // A grey sensor gives one byte per pixel whatever colorOutput_ says; a colour sensor gives
    // three when colour is wanted, else one. The capability must have been fetched before, since
    // colourSensor_ comes from it.
    if (!colourSensor_) {
        CameraSetIspOutFormat(handle_, CAMERA_MEDIA_TYPE_MONO8);
        CameraSetMonochrome(handle_, false);
    } else if (colorOutput_) {
        CameraSetMediaType(handle_, 0);
        CameraSetIspOutFormat(handle_, CAMERA_MEDIA_TYPE_RGB8);
    } else {
        CameraSetMediaType(handle_, 1);
        CameraSetIspOutFormat(handle_, CAMERA_MEDIA_TYPE_MONO8);
    }
}

bool MindCamera::Open()
{
    CameraHandle handle = 0;
    if (CameraInit(&device_, -1, -1, &handle) != CAMERA_STATUS_SUCCESS)
        return false;
    handle_ = handle;
    // Comes first because the resolution, the output format and the buffer sizes below derive from
    // it.
    CameraGetCapability(handle_, &capability_);
    colourSensor_ = !capability_.monochrome;
    setFullResolution();
    setOutputFormat();
    CameraSetConnectionStatusCallback(handle_, &MindCamera::statusCallback, this);
    CameraSetCallbackFunction(handle_, &MindCamera::frameCallback, this);
    CameraCommonCall(handle_, "set_online_detect_interval(500)", nullptr, 0);
    CameraSetAeState(handle_, false);
    CameraCommonCall(handle_, "set_awdr_enable(false)", nullptr, 0);

    allocateFrameBuffer(capability_.maxWidth, capability_.maxHeight);
    // Four bytes per pixel leave room for the three of RGB: 1000 pixels get 4000 bytes and need
    // 3000. Both buffers have their size before StartGrab lets frames in.
    processed_.assign(static_cast<size_t>(pixelCount_) * 4, 0);
    expanded_.assign(static_cast<size_t>(frameLength_), 0);
    connected_ = true;
    return true;
}

void MindCamera::frameCallback(CameraHandle, unsigned char* raw, MindFrameHead* head, void* context)
{
    if (raw && head && context)
        static_cast<MindCamera*>(context)->onFrame(raw, *head);
}

void MindCamera::onFrame(const unsigned char* raw, const MindFrameHead& head)
{
    // The processor writes the frame head's size: another size than the buffers
    // were made for is dropped rather than let through.
    if (head.width != width_ || head.height != height_)
        return;
    if (CameraImageProcess(handle_, raw, processed_.data(), processed_.size(), &head)
        != CAMERA_STATUS_SUCCESS)
        return;
    const int pixels = pixelCount_;
    // The same test as in setOutputFormat: the processor delivers RGB when both hold, otherwise
    // one grey byte per pixel.
    const bool colour = colorOutput_ && colourSensor_;
    if (colour)
        framepixels::rgbToBgr0(processed_.data(), pixels, expanded_.data());
    // The conversion is finished by now, so the frame lock is held for one copy; the smaller of
    // the two lengths keeps it inside both buffers.
    writeFrame([&](uint8_t* buffer, int size) {
        if (colour)
            std::memcpy(buffer, expanded_.data(), static_cast<size_t>(std::min(frameLength_, size)));
        else
            std::memcpy(buffer, processed_.data(), static_cast<size_t>(std::min(pixels, size)));
    });
}

void MindCamera::statusCallback(CameraHandle, unsigned status, void* context)
{
    // Status 1 means connected and 0 lost; other codes leave the flag alone.
    if (context && (status == 0 || status == 1))
        static_cast<MindCamera*>(context)->connected_ = status == 1;
}

void MindCamera::Close()
{
    if (handle_ > 0) {
        CameraUnInit(handle_);
        CameraSetCallbackFunction(handle_, nullptr, nullptr);
    }
    // Zero marks the camera as closed, so a second Close skips the library calls and StartGrab
    // refuses.
    handle_ = 0;
}

bool MindCamera::StartGrab()
{
    if (handle_ < 1)
        return false;
    CameraPlay(handle_);
    return true;
}

void MindCamera::StopGrab()
{
    CameraStop(handle_);
}

void MindCamera::StopAndClose()
{
    StopGrab();
    Close();
}

bool MindCamera::Reconnect()
{
    // Stays down until the device is found, opened and grabbing again. Open raises the flag by
    // itself, so the result of StartGrab overrides it below.
    connected_ = false;
    const int count = enumerateDevices();
    const QByteArray serial = serial_.toUtf8();
    for (int i = 0; i < count; ++i) {
        const MindDeviceInfo& device = deviceList()[static_cast<size_t>(i)];
        if (serialOf(device) != serial)
            continue;
        device_ = device;
        Close(); // a handle left from before the loss would otherwise stay open
        const bool opened = Open();
        const bool grabbing = opened && StartGrab();
        connected_ = opened && grabbing;
        return connected_;
    }
    return false;
}

void MindCamera::AutoExposure()
{
    CameraSetAeState(handle_, true);
    CameraSetAeTarget(handle_, 120);
    CameraSetAeExposureRange(handle_, 0, 100000);
    CameraSetAntiFlick(handle_, true);
}

void MindCamera::SetExposure(int exposure_ms)
{
    // Milliseconds to the library's microseconds: 15 becomes 15000.
    CameraSetExposureTime(handle_, exposure_ms * 1000.0);
}

void MindCamera::SetGain(int level)
{
    int min = 0, max = 0;
    if (CameraGetAeAnalogGainRange(handle_, &min, &max) != CAMERA_STATUS_SUCCESS)
        return;
    // Level 64 reaches the maximum. With a range of 16 to 144, level 10 gives 16 + 2 * 10 = 36; a
    // fraction is dropped at the end, not in the step.
    CameraSetAnalogGain(handle_, static_cast<int>(min + (max - min) / 64.0 * level));
}

void MindCamera::SetContrast(int level)
{
    const MindRange& range = capability_.contrast;
    // The whole-number division comes before the multiplication: a span of 1000 gives steps of 5,
    // so level 50 lies 250 above the minimum.
    CameraSetContrast(handle_, range.min + ((range.max - range.min) / 200) * level);
}

void MindCamera::SetSharpness(int level)
{
    const MindRange& range = capability_.sharpness;
    CameraSetSharpness(handle_, range.min + ((range.max - range.min) / 100) * level);
}

void MindCamera::SetGamma(int level)
{
    const MindRange& range = capability_.gamma;
    CameraSetGamma(handle_, range.min + ((range.max - range.min) / 250) * level);
}

void MindCamera::SetWdr(bool on)
{
    CameraCommonCall(handle_, on ? "set_awdr_enable(true)" : "set_awdr_enable(false)", nullptr, 0);
}

void MindCamera::WhiteBalanceOnce()
{
    CameraSetOnceWB(handle_);
}

void MindCamera::SetMirror(bool horizontal, bool vertical)
{
    CameraSetMirror(handle_, 0, horizontal);
    CameraSetMirror(handle_, 1, vertical);
}

void MindCamera::SetFrameRate(int level)
{
    // With colour output the speed index is one above the level: level 1 selects index 2.
    CameraSetFrameSpeed(handle_, colorOutput_ ? level + 1 : level);
}

void MindCamera::SetFreeRunning()
{
    CameraSetTriggerMode(handle_, 0);
}

void MindCamera::RestoreDefaults(int* parameterBlock, int camera)
{
    if (handle_ < 1 || !parameterBlock)
        return;
    // Grabbing pauses while the factory set replaces resolution and format; StartGrab resumes it
    // at the end.
    StopGrab();
    CameraLoadParameter(handle_, CAMERA_PARAMETER_FACTORY);
    setFullResolution();
    if (colourSensor_)
        CameraSetWbMode(handle_, false);
    setOutputFormat();
    CameraSetAeState(handle_, parameterBlock[193] != 0);
    CameraSetMirror(handle_, 0, false);
    CameraSetMirror(handle_, 1, false);
    CameraSetFrameSpeed(handle_, 0);

    double exposure_us = 0;
    // A value goes back into the block when its read succeeds; otherwise the caller's entry stays.
    // The groups lie eight entries apart, so camera 2 uses entries 2, 10, 18, 26 and 34. Exposure
    // is cut to whole milliseconds: 15500 becomes 15.
    if (CameraGetExposureTime(handle_, &exposure_us) == CAMERA_STATUS_SUCCESS)
        parameterBlock[camera] = static_cast<int>(exposure_us / 1000);
    int min = 0, max = 0, value = 0;
    if (CameraGetAeAnalogGainRange(handle_, &min, &max) == CAMERA_STATUS_SUCCESS
        && CameraGetAnalogGain(handle_, &value) == CAMERA_STATUS_SUCCESS)
        parameterBlock[8 + camera] = framepixels::levelOf(value, min, max, 64);
    // The setters step by whole units (range div levels), so the read-back does too.
    auto levelOf = [](int current, const MindRange& range, int levels) {
        return framepixels::wholeStepLevelOf(current, range.min, range.max, levels);
    };
    if (CameraGetSharpness(handle_, &value) == CAMERA_STATUS_SUCCESS)
        parameterBlock[16 + camera] = levelOf(value, capability_.sharpness, 100);
    if (CameraGetContrast(handle_, &value) == CAMERA_STATUS_SUCCESS)
        parameterBlock[24 + camera] = levelOf(value, capability_.contrast, 200);
    if (CameraGetGamma(handle_, &value) == CAMERA_STATUS_SUCCESS)
        parameterBlock[32 + camera] = levelOf(value, capability_.gamma, 250);

    // Replaces the speed 0 set above with the caller's own level.
    SetFrameRate(parameterBlock[139]);
    StartGrab();
}
