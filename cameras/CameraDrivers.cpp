#include "cameras/CameraDrivers.h"

#include "cameras/fotric/CameraFotric.h"
#include "cameras/hikir/HikIRCamera.h"
#include "cameras/simulate/SimulateCamera.h"

// The driver table. Rows are probed top to bottom and a device's position in the
// camera list follows this order unless the camera order table says otherwise.
// A driver family joins by filling in its makePrototype; nothing else changes.
std::vector<CameraDriverEntry> standardCameraDrivers()
{
    return {
        // type id               mask bit  prototype
        {HikIRCamera::kTypeId, 16, &makeCameraDriver<HikIRCamera>},
        {CameraFotric::kTypeId, 256, &makeCameraDriver<CameraFotric>},
        {QStringLiteral("hikcamera_IID"), 8, nullptr},
        {QStringLiteral("mindcamera_IID"), 4, nullptr},
        {QStringLiteral("do3thinkcamera_IID"), 512, nullptr},
    };
}

CameraDriverEntry simulatedCameraDriver()
{
    return {SimulateCamera::kTypeId, 0, &makeCameraDriver<SimulateCamera>};
}
