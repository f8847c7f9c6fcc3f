/*
 * Plays still pictures through the normal frame path: a picture is chosen by the mould file or by
 * a manual step, loaded from disk, checked and copied into the frame buffer, from which GrabFrame
 * hands it out. Open and GrabFrame both look at the mould file. The two ways of choosing share
 * loadImage but remember their state separately, so a manual step holds until the file asks for
 * something different.
 */
#include "cameras/simulate/SimulateCamera.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstring>

const QString SimulateCamera::kTypeId = QStringLiteral("simulatecamera_IID");
const QString SimulateCamera::kMouldFile = QStringLiteral("simulated-mould");

QString SimulateCamera::imagePath(int index, int imageCounter)
{
    // Index 0 reads from cammer15 and index 1 from cammer25.
    return QStringLiteral("cammer%1/template%2.bmp").arg(index * 10 + 15).arg(imageCounter);
}

bool SimulateCamera::Open()
{
    allocateFrameBuffer(kDefaultWidth, kDefaultHeight);
    followMould();
    return true;
}

void SimulateCamera::followMould()
{
    if (mouldCheck_.isValid() && mouldCheck_.elapsed() < kMouldCheck_ms)
        return;
    // Restarted before the file is opened, so a missing file is also looked for at most once per
    // interval.
    mouldCheck_.start();
    QFile file(kMouldFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Surrounding white space is ignored; other content than "part", even an empty file, counts as
    // the clean mould.
    const int wanted = file.readAll().trimmed() == "part" ? 1 : 0;
    if (wanted == mouldShown_)
        return;
    mouldShown_ = wanted;
    loadImage(wanted);
}

bool SimulateCamera::FrameDelta(int& delta)
{
    Q_UNUSED(delta)
    return true;
}

void SimulateCamera::ImageSize(int& width, int& height) const
{
    width = kDefaultWidth;
    height = kDefaultHeight;
}

void SimulateCamera::NextSimulatedImage()
{
    const int counter = imageCounter_;
    // Steps on even when the load fails; the first call asks for template0.
    imageCounter_ = imageCounter_ == 0 ? 1 : 0;
    loadImage(counter);
}

bool SimulateCamera::loadImage(int counter)
{
    QImage image(imagePath(index_, counter));
    if (image.isNull() || image.width() != kDefaultWidth || image.height() != kDefaultHeight)
        return false;
    // A file of the frame's own depth is copied as it is; any other depth is converted,
    // because copying its bytes raw would read past the end of a smaller image.
    const int bytesPerPixel = colorOutput_ ? 4 : 1;
    if (image.depth() != bytesPerPixel * 8)
        image = image.convertToFormat(colorOutput_ ? QImage::Format_RGB32 : QImage::Format_Grayscale8);

    const size_t rowBytes = static_cast<size_t>(kDefaultWidth * bytesPerPixel);
    writeFrame([&](uint8_t* buffer, int size) {
        const int rows = std::min(kDefaultHeight, size / static_cast<int>(rowBytes));
        // Row by row, because QImage pads its rows to a multiple of four bytes and the frame has
        // no padding.
        for (int y = 0; y < rows; ++y)
            std::memcpy(buffer + static_cast<size_t>(y) * rowBytes, image.constScanLine(y), rowBytes);
    });
    // Nothing ever reports a simulated frame as new.
    newFrame_.store(false);
    return true;
}

bool SimulateCamera::GrabFrame(uint8_t* destination)
{
    // Done before locking, because a changed picture goes through writeFrame, which copies under
    // the frame lock itself.
    followMould();
    QMutexLocker lock(&frameLock_);
    if (destination && !frameBuffer_.empty())
        std::memcpy(destination, frameBuffer_.data(),
            std::min(frameBuffer_.size(), static_cast<size_t>(std::max(0, frameLength_))));
    return newFrame_.exchange(false);
}

QList<CameraDescriptor> SimulateCamera::Enumerate()
{
    QList<CameraDescriptor> devices;
    for (int index = 0; index < 2; ++index) {
        CameraDescriptor descriptor;
        descriptor.index = index;
        descriptor.typeId = kTypeId;
        devices.append(descriptor);
    }
    return devices;
}

std::unique_ptr<CameraInterface> SimulateCamera::Create(const CameraDescriptor& descriptor)
{
    auto camera = std::make_unique<SimulateCamera>();
    camera->initFrom(descriptor);
    camera->index_ = descriptor.index;
    return camera;
}
