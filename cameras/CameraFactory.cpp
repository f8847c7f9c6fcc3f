/*
 * Turns the driver table into a fixed list of opened cameras. start() runs the chain: enumerate()
 * fills devices_ and keeps one prototype per type id, orderByStoredSerials() sorts the devices,
 * and createCameras() looks up each device's prototype to build and open its camera. If that
 * leaves the list empty, the fallback driver goes through the same registration and creation
 * steps. Nothing here clears the camera list, so a second start() would add to it.
 */
#include "cameras/CameraFactory.h"

#include <QDebug>

#include <algorithm>

QList<CameraDescriptor> orderByStoredSerials(
    QList<CameraDescriptor> devices, const QStringList& storedSerials)
{
    const int positions = std::min<int>(CameraFactory::kMaxCameras, storedSerials.size());
    // Runs from the last position to the first, because each match goes to the front and the last
    // one moved wins. Devices A, B, C with stored C, "0", A: A moves first, then C, giving C, A,
    // B.
    for (int n = positions - 1; n >= 0; --n) {
        const QByteArray wanted = storedSerials.at(n).toUtf8();
        // An unused position must not pull devices that report no serial to the front.
        if (wanted.isEmpty() || wanted == "0")
            continue;
        for (int i = 0; i < devices.size(); ++i) {
            // Moving i to the front leaves every later device where it was.
            if (devices.at(i).serialText() == wanted)
                devices.move(i, 0);
        }
    }
    return devices;
}

CameraFactory::CameraFactory(
    std::vector<CameraDriverEntry> drivers, CameraDriverEntry fallback, unsigned driverMask)
    : drivers_(std::move(drivers))
    , fallback_(std::move(fallback))
    , driverMask_(driverMask)
{
    registerCameraMetaTypes();
}

CameraFactory::~CameraFactory() = default;

CameraInterface* CameraFactory::camera(int index) const
{
    return index >= 0 && index < cameraCount() ? cameraList_[static_cast<size_t>(index)] : nullptr;
}

CameraInterface* CameraFactory::prototype(const QString& typeId) const
{
    const auto found = prototypes_.find(typeId);
    return found == prototypes_.end() ? nullptr : found->second.get();
}

void CameraFactory::start(const QStringList& storedSerials, bool colorOutput)
{
    enumerate();
    devices_ = orderByStoredSerials(devices_, storedSerials);
    createCameras(colorOutput);
    if (cameraList_.empty() && fallback_.makePrototype) {
        qWarning() << "no camera opened, using simulated cameras";
        auto prototype = fallback_.makePrototype();
        // Replaces the list of devices that did not open, so devices() then describes the
        // fallback's devices only. These are not sorted by the stored serials.
        devices_ = prototype->Enumerate();
        registerPrototype(std::move(prototype));
        simulated_ = true;
        createCameras(colorOutput);
    }
    qInfo().noquote() << QStringLiteral("cameras in use: %1%2")
                             .arg(cameraCount())
                             .arg(simulated_ ? QStringLiteral(" (simulated)") : QString());
}

void CameraFactory::enumerate()
{
    devices_.clear();
    prototypes_.clear();
    for (const CameraDriverEntry& driver : drivers_) {
        if (!(driver.maskBit & driverMask_) || !driver.makePrototype)
            continue;
        auto prototype = driver.makePrototype();
        devices_.append(prototype->Enumerate());
        registerPrototype(std::move(prototype));
    }
}

void CameraFactory::registerPrototype(std::unique_ptr<CameraInterface> prototype)
{
    const QString typeId = prototype->TypeId();
    // A later driver with the same type id replaces the earlier prototype and then creates the
    // devices of both.
    prototypes_[typeId] = std::move(prototype);
}

void CameraFactory::createCameras(bool colorOutput)
{
    // Only the first eight devices are tried: one that fails to open is not replaced
    // by a ninth, the ones after it just move up.
    const int tried = std::min(kMaxCameras, static_cast<int>(devices_.size()));
    for (int i = 0; i < tried; ++i) {
        const CameraDescriptor& descriptor = devices_.at(i);
        CameraInterface* prototype = this->prototype(descriptor.typeId);
        if (!prototype) {
            qWarning() << "camera device of unknown type" << descriptor.typeId << "skipped";
            continue;
        }
        std::unique_ptr<CameraInterface> camera = prototype->Create(descriptor);
        if (!camera)
            continue;
        // Must precede Open(), where the frame buffer is sized from the colour setting.
        camera->SetColorOutput(colorOutput);
        if (!camera->Open()) {
            qWarning() << "camera" << descriptor.typeId << descriptor.serialText()
                       << "did not open, left out";
            continue;
        }
        // The list holds plain pointers in the order of owned_, which keeps the cameras alive.
        // After a skipped device the indices differ from devices(): if device 2 fails, device 3
        // becomes camera 2.
        cameraList_.push_back(camera.get());
        owned_.push_back(std::move(camera));
    }
}
