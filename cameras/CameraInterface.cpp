/*
 * Holds the part of a camera that the drivers share: descriptor text fields, frame format and the
 * hand-over of frames between threads. Open() in a driver calls allocateFrameBuffer(), after which
 * deliverFrame() stores each image and GrabFrame() fetches the latest one. A frame not fetched in
 * time is overwritten, yet FrameDelta() still counts it.
 */
#include "cameras/CameraInterface.h"

#include <algorithm>
#include <cstring>

namespace {

QByteArray textUpToZero(const char* field, int size)
{
    // The search is bounded, so a field filled to its last byte without a zero yields all its
    // bytes.
    const auto* end = static_cast<const char*>(std::memchr(field, 0, static_cast<size_t>(size)));
    return QByteArray(field, end ? static_cast<int>(end - field) : size);
}

void copyWithZero(char* field, int size, const QByteArray& text)
{
    std::memset(field, 0, static_cast<size_t>(size));
    // Stops at a zero inside the text and keeps the last byte free: a 70-character serial is cut
    // to 63 in the 64-byte field.
    const int length = std::min<int>(
        static_cast<int>(qstrnlen(text.constData(), static_cast<uint>(text.size()))), size - 1);
    std::memcpy(field, text.constData(), static_cast<size_t>(length));
}

} // namespace

QByteArray CameraDescriptor::serialText() const
{
    return textUpToZero(serial, kSerialBytes);
}

QByteArray CameraDescriptor::addressText() const
{
    return textUpToZero(address, kAddressBytes);
}

void CameraDescriptor::setSerial(const QByteArray& text)
{
    copyWithZero(serial, kSerialBytes, text);
}

void CameraDescriptor::setAddress(const QByteArray& text)
{
    copyWithZero(address, kAddressBytes, text);
}

void registerCameraMetaTypes()
{
    qRegisterMetaType<CAMERA_TYPE>("CAMERA_TYPE");
    qRegisterMetaType<CameraDescriptor>("CameraDescriptor");
}

CameraInterface::CameraInterface() = default;
CameraInterface::~CameraInterface() = default;

void CameraInterface::SetColorOutput(bool colour)
{
    colorOutput_ = colour;
    frameLength_ = colour ? pixelCount_ * 4 : pixelCount_;
}

bool CameraInterface::FrameDelta(int& delta)
{
    const unsigned counter = frameCounter_.load();
    // Unsigned subtraction survives the counter's wrap: from 4294967295 to 2 gives 3.
    delta = static_cast<int>(counter - lastCounter_);
    lastCounter_ = counter;
    lastDelta_ = delta;
    return delta != 0;
}

void CameraInterface::ImageSize(int& width, int& height) const
{
    width = width_;
    height = height_;
}

bool CameraInterface::GrabFrame(uint8_t* destination)
{
    QMutexLocker lock(&frameLock_);
    // The flag is cleared even without a destination, so a null pointer discards the pending
    // frame.
    const bool fresh = newFrame_.exchange(false);
    if (fresh && destination) {
        const size_t bytes = std::min(frameBuffer_.size(), static_cast<size_t>(std::max(0, frameLength_)));
        std::memcpy(destination, frameBuffer_.data(), bytes);
    }
    return fresh;
}

void CameraInterface::initFrom(const CameraDescriptor& descriptor)
{
    descriptor_ = descriptor;
    serial_ = QString::fromUtf8(descriptor.serialText());
}

void CameraInterface::allocateFrameBuffer(int width, int height)
{
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    pixelCount_ = width_ * height_;
    frameLength_ = colorOutput_ ? pixelCount_ * 4 : pixelCount_;
    QMutexLocker lock(&frameLock_);
    // Zeroing the buffer and dropping the flag keeps an image of the former size from being
    // fetched. The frame counter runs on, so FrameDelta() sees no jump.
    frameBuffer_.assign(static_cast<size_t>(frameLength_), 0);
    newFrame_.store(false);
}

void CameraInterface::deliverFrame(const uint8_t* data, int length)
{
    if (!data || length <= 0)
        return;
    writeFrame([&](uint8_t* buffer, int size) {
        // A short image leaves the previous frame's bytes behind it, and still counts as a new
        // frame.
        std::memcpy(buffer, data, static_cast<size_t>(std::min(length, size)));
    });
}
