#include "cameras/CameraDrivers.h"

#include "cameras/do3think/Do3thinkCamera.h"
#include "cameras/fotric/CameraFotric.h"
#include "cameras/genicam/GenicamCamera.h"
#include "cameras/hik/HikCamera.h"
#include "cameras/hikir/HikIRCamera.h"
#include "cameras/mind/MindCamera.h"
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
        {HikCamera::kTypeId, 8, &makeCameraDriver<HikCamera>},
        {MindCamera::kTypeId, 4, &makeCameraDriver<MindCamera>},
        {Do3thinkCamera::kTypeId, 512, &makeCameraDriver<Do3thinkCamera>},
        // Any GigE Vision or USB3 Vision camera none of the makers above claimed.
        {GenicamCamera::kTypeId, kGenicamDriverBit, &makeCameraDriver<GenicamCamera>},
    };
}

CameraDriverEntry simulatedCameraDriver()
{
    return {SimulateCamera::kTypeId, 0, &makeCameraDriver<SimulateCamera>};
}
