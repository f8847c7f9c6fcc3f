/*
 * Drives cameras through the MVS library's C interface, with handle_ as the open device or null.
 * Enumerate keeps the accepted devices in a table, from which Create picks by serial and Open
 * takes the first that opens if none was picked. The library calls back through static functions
 * that get the camera as user pointer: one converts or copies each frame, the other notes a
 * disconnect. Reconnect enumerates anew and runs Close, Open and StartGrab in that order.
 */
#include "cameras/hik/HikCamera.h"

#include "cameras/FramePixels.h"
#include "sdk/mvs/MvCameraControl.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

const QString HikCamera::kTypeId = QStringLiteral("hikcamera_IID");

namespace {

// The devices the last enumeration accepted, in the library's order.
std::vector<MvDeviceInfo>& deviceTable()
{
    // Shared by all instances and holding copies, so the entries do not depend on the library's
    // own list.
    static std::vector<MvDeviceInfo> table;
    return table;
}

QByteArray serialOf(const MvDeviceInfo& device)
{
    const auto* field = reinterpret_cast<const char*>(device.gigeInfo.serialNumber);
    // The field has a fixed size and may be filled to its end without a terminating zero, so the
    // length is bounded by it.
    return QByteArray(field, static_cast<int>(qstrnlen(field, sizeof device.gigeInfo.serialNumber)));
}

QString errorCode(int code)
{
    // Library error codes have the top bit set and are negative as int; cast to unsigned they
    // print as eight hex digits, such as 80000004.
    return QStringLiteral("%1").arg(static_cast<unsigned>(code), 8, 16, QLatin1Char('0'));
}

} // namespace

HikCamera::HikCamera() = default;

HikCamera::~HikCamera()
{
    StopAndClose();
}

bool HikCamera::isHikDevice(const char* manufacturerName)
{
    // Looks at no more than 32 bytes, as the name may come from a fixed field without a
    // terminating zero. The comparison is case-sensitive.
    const QByteArray name(manufacturerName, static_cast<int>(qstrnlen(manufacturerName, 32)));
    return name.contains("Hik") || name.contains("GEV");
}

QList<CameraDescriptor> HikCamera::Enumerate()
{
    MvDeviceList list;
    QList<CameraDescriptor> descriptors;
    deviceTable().clear();
    // The table is already empty at this point, so after a failed search Create finds no stale
    // device.
    if (MV_CC_EnumDevices(kLayerMask, &list) != MV_OK)
        return descriptors;
    for (unsigned i = 0; i < list.deviceCount; ++i) {
        const MvDeviceInfo& device = *list.devices[i];
        if (!isHikDevice(device.gigeInfo.manufacturerName))
            continue;
        CameraDescriptor descriptor;
        // The table's size before the device is added, so the index is also its position there;
        // skipped devices leave no gap.
        descriptor.index = static_cast<int>(deviceTable().size());
        descriptor.typeId = kTypeId;
        descriptor.setSerial(serialOf(device));
        descriptors.append(descriptor);
        deviceTable().push_back(device);
    }
    return descriptors;
}

std::unique_ptr<CameraInterface> HikCamera::Create(const CameraDescriptor& descriptor)
{
    auto camera = std::make_unique<HikCamera>();
    camera->initFrom(descriptor);
    const QByteArray serial = descriptor.serialText();
    // A serial under nine bytes is not looked up. device_ then stays empty, as it does when no
    // entry matches, and Open goes through the table.
    if (serial.size() >= 9) {
        for (const MvDeviceInfo& device : deviceTable()) {
            if (serialOf(device) == serial) {
                camera->device_ = std::make_unique<MvDeviceInfo>(device);
                break;
            }
        }
    }
    return camera;
}

// Leaves handle_ either on an opened device or null, so that the later checks of handle_ can stand
// for "open".
bool HikCamera::openDevice(const MvDeviceInfo& device)
{
    if (MV_CC_CreateHandle(&handle_, &device) != MV_OK) {
        handle_ = nullptr;
        return false;
    }
    // Exclusive access fails while another program holds the camera, which is how Open comes to
    // try the next one.
    const int result = MV_CC_OpenDevice(handle_, MV_ACCESS_EXCLUSIVE, 0);
    if (result != MV_OK) {
        qWarning().noquote() << QStringLiteral("camera open error : %1").arg(errorCode(result));
        // A created handle has to be destroyed even though the device never opened.
        MV_CC_DestroyHandle(handle_);
        handle_ = nullptr;
        return false;
    }
    return true;
}

bool HikCamera::Open()
{
    if (device_) {
        if (!openDevice(*device_))
            return false;
    } else {
        // No device named (a short serial): the first of the table that opens.
        bool opened = false;
        for (const MvDeviceInfo& device : deviceTable()) {
            if (openDevice(device)) {
                // The choice is kept: a later Open goes to this same device, and Reconnect
                // searches for the serial stored here.
                device_ = std::make_unique<MvDeviceInfo>(device);
                serial_ = QString::fromUtf8(serialOf(device));
                opened = true;
                break;
            }
        }
        if (!opened)
            return false;
    }
    // Registered before grabbing starts. The library keeps this as the user pointer, so the camera
    // must stay at its address until the handle is closed.
    MV_CC_RegisterImageCallBack(handle_, &HikCamera::imageCallback, this);
    MV_CC_RegisterExceptionCallBack(handle_, &HikCamera::exceptionCallback, this);

    MvStringValue model;
    if (MV_CC_GetStringValue(handle_, "DeviceModelName", &model) == MV_OK) {
        const size_t length = qstrnlen(model.current, sizeof model.current);
        // A model name ending in 'M' counts as grey, any other as colour, an empty one as grey.
        // onImage and RestoreDefaults depend on this.
        colourModel_ = length > 0 && model.current[length - 1] != 'M';
    }
    MvIntValue width, height;
    MV_CC_GetIntValue(handle_, "Width", &width);
    MV_CC_GetIntValue(handle_, "Height", &height);

    // Loads user set 0 first; the settings below come after it because the load would overwrite
    // them.
    MV_CC_SetEnumValue(handle_, "UserSetSelector", 0);
    MV_CC_SetCommandValue(handle_, "UserSetLoad");
    MV_CC_SetBoolValue(handle_, "SharpnessEnable", true);
    MV_CC_SetBoolValue(handle_, "GammaEnable", true);
    // In milliseconds: the connection counts as lost after one second without a heartbeat.
    MV_CC_SetIntValue(handle_, "GevHeartbeatTimeout", 1000);

    // Both buffers are sized here, before StartGrab, because onImage writes to them as soon as
    // frames arrive.
    allocateFrameBuffer(static_cast<int>(width.current), static_cast<int>(height.current));
    rgb_.assign(static_cast<size_t>(frameLength_), 0);
    connected_ = true;
    return true;
}

void HikCamera::imageCallback(unsigned char* data, MvFrameInfo* info, void* user)
{
    if (!data || !info || !user)
        return;
    static_cast<HikCamera*>(user)->onImage(data, *info);
}

void HikCamera::onImage(const unsigned char* data, const MvFrameInfo& info)
{
    const int pixels = pixelCount_;
    // At most one byte per pixel: 1280 x 1024 gives no more than 1310720. The colour path uses
    // this only to skip empty frames.
    const int length = std::min(static_cast<int>(info.frameLength), pixels);
    if (length <= 0)
        return;
    if (colorOutput_ && colourModel_) {
        MvConvertParam convert;
        convert.width = info.width;
        convert.height = info.height;
        convert.sourcePixelType = info.pixelType;
        convert.sourceData = data;
        convert.sourceLength = info.frameLength;
        convert.destinationPixelType = MV_PIXEL_RGB8_PACKED;
        convert.destination = rgb_.data();
        // Tells the library the room in rgb_, so that a larger frame is refused instead of written
        // past its end.
        convert.destinationSize = static_cast<unsigned>(rgb_.size());
        // A frame the library cannot convert into the work buffer (another size,
        // an unknown format) is dropped rather than half-copied.
        if (MV_CC_ConvertPixelType(handle_, &convert) != MV_OK)
            return;
        // Three bytes make a pixel: 3932160 converted bytes are 1310720 pixels, limited to the
        // size the camera was opened with.
        const int converted = std::min<int>(static_cast<int>(convert.destinationLength / 3), pixels);
        writeFrame([&](uint8_t* buffer, int size) {
            // The target takes four bytes per pixel, so its size in bytes limits the count once
            // more.
            framepixels::rgbToBgr0(rgb_.data(), std::min(converted, size / 4), buffer);
        });
        return;
    }
    // A short frame fills only its own length; the rest keeps the previous frame.
    deliverFrame(data, length);
}

void HikCamera::exceptionCallback(unsigned messageType, void* user)
{
    // Other exceptions are ignored. On a disconnect only the flag changes; the handle stays until
    // Close or Reconnect deals with it.
    if (messageType != MV_EXCEPTION_DEV_DISCONNECT || !user)
        return;
    auto* camera = static_cast<HikCamera*>(user);
    camera->connected_ = false;
    qWarning().noquote() << QStringLiteral("camera %1 disconnect").arg(camera->serial_);
}

void HikCamera::Close()
{
    if (!handle_)
        return;
    MV_CC_CloseDevice(handle_);
    MV_CC_DestroyHandle(handle_);
    // Cleared so that a second Close, such as the destructor's after StopAndClose, does nothing.
    handle_ = nullptr;
}

bool HikCamera::StartGrab()
{
    return handle_ && MV_CC_StartGrabbing(handle_) == MV_OK;
}

void HikCamera::StopGrab()
{
    if (handle_)
        MV_CC_StopGrabbing(handle_);
}

void HikCamera::StopAndClose()
{
    StopGrab();
    Close();
}

bool HikCamera::Reconnect()
{
    // Cleared first, so each early return below leaves the camera marked as lost. Those returns
    // also keep the old handle, for the next attempt or Close.
    connected_ = false;
    MvDeviceList list;
    if (MV_CC_EnumDevices(kLayerMask, &list) != MV_OK)
        return false;
    // Taken from serial_ and not from a descriptor, since Open may have chosen the camera itself
    // and stored its serial there.
    const QByteArray serial = serial_.toUtf8();
    const MvDeviceInfo* found = nullptr;
    for (unsigned i = 0; i < list.deviceCount && !found; ++i) {
        const MvDeviceInfo& device = *list.devices[i];
        if (isHikDevice(device.gigeInfo.manufacturerName) && serialOf(device) == serial)
            found = &device;
    }
    if (!found)
        return false;
    // Copied, because found points into the list of this enumeration; Open then uses this entry
    // and not the old one.
    device_ = std::make_unique<MvDeviceInfo>(*found);
    Close(); // a handle left from before the loss would otherwise leak
    const bool opened = Open();
    // Harmless after a failed Open: handle_ is null then and StartGrab returns false.
    const bool grabbing = StartGrab();
    // Open alone already sets connected_, so a stream that does not start has to take it back.
    connected_ = opened && grabbing;
    return connected_;
}

void HikCamera::SetExposure(int exposure_ms)
{
    // Milliseconds to microseconds: 20 becomes 20000.
    MV_CC_SetFloatValue(handle_, "ExposureTime", static_cast<float>(exposure_ms * 1000.0));
}

void HikCamera::SetGain(int level)
{
    MvFloatValue gain;
    if (MV_CC_GetGain(handle_, &gain) != MV_OK)
        return;
    // Automatic gain is turned off before the write, as it would replace the value. Levels 0 to 64
    // then cover the camera's range: from 0 to 16, level 16 gives 4.
    MV_CC_SetEnumValue(handle_, "GainAuto", 0);
    MV_CC_SetFloatValue(handle_, "Gain", gain.min + (gain.max - gain.min) / 64 * level);
}

void HikCamera::SetSharpness(int level)
{
    MvIntValue sharpness;
    if (MV_CC_GetSharpness(handle_, &sharpness) != MV_OK)
        return;
    // Dividing by 100.0 keeps the fraction: a range of 0 to 50 at level 30 gives 0.5 * 30 = 15,
    // where integer division would make the step 0.
    MV_CC_SetIntValue(handle_, "Sharpness",
        static_cast<int64_t>(sharpness.min + (sharpness.max - sharpness.min) / 100.0 * level));
}

void HikCamera::SetGamma(int level)
{
    MvFloatValue gamma;
    if (MV_CC_GetGamma(handle_, &gamma) != MV_OK)
        return;
    // 250 steps over the range: from 0 to 4, level 50 gives 0.8.
    MV_CC_SetFloatValue(handle_, "Gamma", gamma.min + (gamma.max - gamma.min) / 250 * level);
}

void HikCamera::SetFrameRate(int level)
{
    MvFloatValue rate;
    if (MV_CC_GetFloatValue(handle_, "AcquisitionFrameRate", &rate) != MV_OK)
        return;
    // The level gives a share of the camera's highest rate; the lowest rate plays no part.
    MV_CC_SetFloatValue(
        handle_, "AcquisitionFrameRate", static_cast<float>(framepixels::frameRateFactor(level) * rate.max));
}

void HikCamera::SetFreeRunning()
{
    MV_CC_SetEnumValue(handle_, "TriggerMode", 0);
}

void HikCamera::RestoreDefaults(int* parameterBlock, int camera)
{
    if (!handle_ || !parameterBlock)
        return;
    // Grabbing stops while the user set and pixel format change, and resumes before the values are
    // read back.
    StopGrab();
    MV_CC_SetEnumValue(handle_, "UserSetSelector", 0);
    MV_CC_SetCommandValue(handle_, "UserSetLoad");
    // Set after the load, which may have brought back another format. The mosaic is asked for only
    // when onImage will convert it; otherwise one grey byte per pixel is delivered.
    MV_CC_SetEnumValue(
        handle_, "PixelFormat", colourModel_ && colorOutput_ ? MV_PIXEL_BAYER_RG8 : MV_PIXEL_MONO8);
    StartGrab();

    MvFloatValue exposure, gain, gamma;
    MvIntValue sharpness;
    // Each value goes to its own group of the block at the camera's index: exposure from 0, gain
    // from 8, sharpness from 16, gamma from 32. Exposure drops the fraction, so 20500 microseconds
    // become 20 ms. A failed read leaves the old entry.
    if (MV_CC_GetFloatValue(handle_, "ExposureTime", &exposure) == MV_OK)
        parameterBlock[camera] = static_cast<int>(exposure.current / 1000);
    // The scales 64, 100 and 250 here must match those in SetGain, SetSharpness and SetGamma, or a
    // restored level would set another value when it is written back.
    if (MV_CC_GetGain(handle_, &gain) == MV_OK)
        parameterBlock[8 + camera] = framepixels::levelOf(gain.current, gain.min, gain.max, 64);
    if (MV_CC_GetSharpness(handle_, &sharpness) == MV_OK)
        parameterBlock[16 + camera] = framepixels::levelOf(static_cast<double>(sharpness.current),
            static_cast<double>(sharpness.min), static_cast<double>(sharpness.max), 100);
    if (MV_CC_GetGamma(handle_, &gamma) == MV_OK)
        parameterBlock[32 + camera] = framepixels::levelOf(gamma.current, gamma.min, gamma.max, 250);
}
