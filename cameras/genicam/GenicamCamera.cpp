/*
 * Drives cameras through the GenICam device layer, for makers without a driver of their own.
 * Enumerate fills a table of device ids by serial, Create looks its camera up there, and Open
 * searches again only if that gave no id. Open settles the pixel format and the frame size, which
 * the stream callback then relies on to convert and copy each frame. The setters map the program's
 * levels onto the range the device reports, and do nothing while no device is open.
 */
#include "cameras/genicam/GenicamCamera.h"

#include "cameras/FramePixels.h"
#include "cameras/genicam/MakerClaims.h"
#include "sdk/genicam/GenicamDevice.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <map>

const QString GenicamCamera::kTypeId = QStringLiteral("genicamcamera_IID");

namespace {
// Device ids of the last enumeration by serial, so Open needs no second search.
std::map<QByteArray, std::string>& enumeratedIds()
{
    // Shared by all instances: Enumerate empties and refills it, Create only reads it.
    static std::map<QByteArray, std::string> ids;
    return ids;
}
} // namespace

GenicamCamera::GenicamCamera() = default;

GenicamCamera::~GenicamCamera()
{
    // Members are destroyed in reverse order, so work_ would go before device_. The stream is
    // stopped and the device released here, while the buffer its callback writes to still exists.
    StopAndClose();
}

QList<CameraDescriptor> GenicamCamera::Enumerate()
{
    QList<CameraDescriptor> descriptors;
    int index = 0;
    enumeratedIds().clear();
    for (const genicam::DeviceInfo& info : genicam::enumerate()) {
        if (makerclaims::anyVendorDriver(info.vendor))
            continue;
        enumeratedIds()[QByteArray::fromStdString(info.serial)] = info.id;
        CameraDescriptor descriptor;
        // Counts only the cameras kept, so the indexes have no gaps where a claimed device was
        // skipped.
        descriptor.index = index++;
        descriptor.typeId = kTypeId;
        descriptor.setSerial(QByteArray::fromStdString(info.serial));
        descriptor.setAddress(QByteArray::fromStdString(info.address));
        descriptors.append(descriptor);
    }
    return descriptors;
}

std::unique_ptr<CameraInterface> GenicamCamera::Create(const CameraDescriptor& descriptor)
{
    auto camera = std::make_unique<GenicamCamera>();
    camera->initFrom(descriptor);
    // A serial that is not in the table leaves deviceId_ empty, which makes Open search for it.
    const auto known = enumeratedIds().find(descriptor.serialText());
    if (known != enumeratedIds().end())
        camera->deviceId_ = known->second;
    return camera;
}

std::string GenicamCamera::findUnclaimed(const QByteArray& serial)
{
    for (const genicam::DeviceInfo& info : genicam::enumerate()) {
        if (!makerclaims::anyVendorDriver(info.vendor) && QByteArray::fromStdString(info.serial) == serial)
            return info.id;
    }
    return {};
}

bool GenicamCamera::Open()
{
    // A second Open keeps the device as it is; Reconnect must therefore close first to get a new
    // one.
    if (device_)
        return true;
    if (deviceId_.empty())
        deviceId_ = findUnclaimed(descriptor_.serialText());
    uint32_t code = 0;
    device_ = deviceId_.empty() ? nullptr : genicam::Device::open(deviceId_, &code);
    if (!device_) {
        // Without an id no open was tried and code is still 0, so "not found" is logged in its
        // place, as eight hex digits.
        qWarning().noquote() << QStringLiteral("camera open error : %1")
                                    .arg(code ? code : genicam::kErrorNotFound, 8, 16, QLatin1Char('0'));
        return false;
    }
    device_->onControlLost([this] {
        connected_ = false;
        qWarning().noquote() << QStringLiteral("camera %1 disconnect").arg(serial_);
    });

    bayerFormat_ = 0;
    // The first 8-bit Bayer format in the camera's list is taken. If there is none, bayerFormat_
    // stays 0 and the camera counts as grey.
    for (int64_t format : device_->enumValues("PixelFormat")) {
        if (genicam::isBayer8(static_cast<uint32_t>(format))) {
            bayerFormat_ = static_cast<uint32_t>(format);
            break;
        }
    }
    colourSensor_ = bayerFormat_ != 0;
    chooseFormat();
    // The automatics would otherwise keep changing the values that SetGain and SetExposure write.
    if (device_->has("GainAuto"))
        device_->setEnum("GainAuto", "Off");
    if (device_->has("ExposureAuto"))
        device_->setEnum("ExposureAuto", "Off");

    int64_t width = 0, height = 0;
    if (!device_->getInt("Width", width) || !device_->getInt("Height", height) || width <= 0 || height <= 0) {
        qWarning().noquote() << QStringLiteral("camera %1 reports no image size").arg(serial_);
        // Released again so that the next Open starts afresh instead of returning true for a
        // device without a frame buffer.
        device_.reset();
        return false;
    }
    allocateFrameBuffer(static_cast<int>(width), static_cast<int>(height));
    // Three bytes per pixel, enough for the BGR result; the grey result uses only the first third.
    work_.assign(static_cast<size_t>(pixelCount_) * 3, 0);
    connected_ = true;
    return true;
}

// Three cases: colour wanted from a colour sensor takes the mosaic; everything else asks for
// Mono8; and a colour sensor that refuses Mono8 falls back to the mosaic, which deliverStreamFrame
// then reduces to grey. Needs bayerFormat_ and colourSensor_, so Open sets those first.
void GenicamCamera::chooseFormat()
{
    const bool mosaic = colourSensor_ && colorOutput_;
    if (mosaic)
        device_->setEnum("PixelFormat", static_cast<int64_t>(bayerFormat_));
    else if (!device_->setEnum("PixelFormat", static_cast<int64_t>(genicam::kMono8)) && colourSensor_)
        device_->setEnum("PixelFormat", static_cast<int64_t>(bayerFormat_));
}

void GenicamCamera::deliverStreamFrame(const genicam::Frame& frame)
{
    // Another size than the one opened means the camera was reconfigured behind
    // our back: dropped rather than misread.
    if (frame.width != width_ || frame.height != height_ || !frame.data)
        return;
    const int pixels = pixelCount_;
    if (genicam::isBayer8(frame.pixelFormat)) {
        // Converted before the frame buffer is touched, so a mosaic that cannot be converted
        // leaves the previous picture whole.
        if (!genicam::debayer(frame.data, frame.bytes, width_, height_, frame.pixelFormat, work_.data(),
                colorOutput_ ? 3 : 1, false))
            return;
        writeFrame([&](uint8_t* buffer, int size) {
            // The colour format takes four bytes per pixel, hence the check of the buffer size
            // before writing that many.
            if (colorOutput_ && size >= pixels * 4)
                framepixels::bgrToBgr0(work_.data(), pixels, buffer);
            else
                std::memcpy(buffer, work_.data(), static_cast<size_t>(std::min(pixels, size)));
        });
        return;
    }
    if (frame.pixelFormat != genicam::kMono8)
        return;
    // Grey: a short frame fills only its own length, a long one no more than the buffer.
    const int length = static_cast<int>(std::min(frame.bytes, static_cast<size_t>(pixels)));
    writeFrame([&](uint8_t* buffer, int size) {
        if (colorOutput_ && size >= pixels * 4)
            framepixels::greyToBgr0(frame.data, length, buffer);
        else
            std::memcpy(buffer, frame.data, static_cast<size_t>(std::min(length, size)));
    });
}

void GenicamCamera::Close()
{
    // Dropping the device is also what marks the camera as closed: the other operations test
    // device_.
    device_.reset();
}

bool GenicamCamera::StartGrab()
{
    if (!device_)
        return false;
    // The callback holds a bare this, so the stream must not outlive the camera.
    return device_->startStream([this](const genicam::Frame& frame) { deliverStreamFrame(frame); });
}

void GenicamCamera::StopGrab()
{
    if (device_)
        device_->stopStream();
}

void GenicamCamera::StopAndClose()
{
    StopGrab();
    Close();
}

bool GenicamCamera::Reconnect()
{
    connected_ = false;
    // Must come before Open, which would otherwise return true for the lost device.
    Close();
    // Found again by its serial: its id may have changed (a new address).
    deviceId_ = findUnclaimed(descriptor_.serialText());
    // StartGrab is tried only after a successful Open. Open has set connected_ by itself, so the
    // result below takes it back if the stream does not start.
    const bool opened = !deviceId_.empty() && Open();
    const bool grabbing = opened && StartGrab();
    connected_ = opened && grabbing;
    return connected_;
}

void GenicamCamera::SetExposure(int exposure_ms)
{
    if (!device_)
        return;
    double current = 0, min = 0, max = 0;
    if (!device_->getFloat("ExposureTime", current, &min, &max))
        return;
    // ExposureTime is in microseconds: 20 ms is written as 20000, or as the nearest limit of the
    // camera.
    device_->setFloat("ExposureTime", std::clamp(exposure_ms * 1000.0, min, max));
}

void GenicamCamera::SetGain(int level)
{
    if (!device_)
        return;
    double current = 0, min = 0, max = 0;
    if (!device_->getFloat("Gain", current, &min, &max))
        return;
    if (device_->has("GainAuto"))
        device_->setEnum("GainAuto", "Off");
    // 64 steps span the range: from 0 to 16, level 32 gives 16 / 64 * 32 = 8. A level outside the
    // scale ends at a limit.
    device_->setFloat("Gain", std::clamp(min + (max - min) / 64 * level, min, max));
}

void GenicamCamera::SetGamma(int level)
{
    if (!device_)
        return;
    double current = 0, min = 0, max = 0;
    if (!device_->getFloat("Gamma", current, &min, &max))
        return;
    if (device_->has("GammaEnable"))
        device_->setBool("GammaEnable", true);
    // The same mapping with 250 steps: from 0 to 4, level 125 gives 2.
    device_->setFloat("Gamma", std::clamp(min + (max - min) / 250 * level, min, max));
}

void GenicamCamera::SetFrameRate(int level)
{
    if (!device_)
        return;
    double current = 0, min = 0, max = 0;
    if (!device_->getFloat("AcquisitionFrameRate", current, &min, &max))
        return;
    if (device_->has("AcquisitionFrameRateEnable"))
        device_->setBool("AcquisitionFrameRateEnable", true);
    // Unlike gain and gamma, the level becomes a factor of the maximum; the minimum serves only as
    // the lower limit.
    device_->setFloat(
        "AcquisitionFrameRate", std::clamp(framepixels::frameRateFactor(level) * max, min, max));
}

void GenicamCamera::SetFreeRunning()
{
    if (device_)
        device_->setEnum("TriggerMode", "Off");
}

void GenicamCamera::RestoreDefaults(int* parameterBlock, int camera)
{
    if (!device_ || !parameterBlock)
        return;
    // The stream is halted while the settings change, since cameras commonly lock the pixel format
    // during acquisition.
    StopGrab();
    if (device_->has("UserSetSelector") && device_->setEnum("UserSetSelector", "Default"))
        device_->execute("UserSetLoad");
    // Loading the default set can change the pixel format, so it is chosen again before the stream
    // restarts.
    chooseFormat();
    StartGrab();

    double value = 0, min = 0, max = 0;
    // Reports the camera's values back in the program's units: exposure at the camera's own index,
    // gain 8 further on, gamma 32 further on. For camera 2 these are 2, 10 and 34. A feature that
    // cannot be read leaves its entry as it was.
    if (device_->getFloat("ExposureTime", value))
        parameterBlock[camera] = static_cast<int>(value / 1000);
    if (device_->getFloat("Gain", value, &min, &max))
        parameterBlock[8 + camera] = framepixels::levelOf(value, min, max, 64);
    if (device_->getFloat("Gamma", value, &min, &max))
        parameterBlock[32 + camera] = framepixels::levelOf(value, min, max, 250);
}
