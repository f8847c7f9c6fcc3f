#pragma once

#include "cameras/CameraInterface.h"

#include <functional>
#include <memory>
#include <vector>

// One driver family the factory can probe: its type id, its bit in the driver-type
// mask and how to build the prototype that enumerates devices and creates cameras.
// An entry without makePrototype is a driver this build does not carry; it is skipped.
struct CameraDriverEntry {
    QString typeId;
    unsigned maskBit = 0;
    std::function<std::unique_ptr<CameraInterface>()> makePrototype;
};

template <class Driver> std::unique_ptr<CameraInterface> makeCameraDriver()
{
    return std::make_unique<Driver>();
}

// Every driver family the monitor knows, in probe order (see CameraDrivers.cpp).
std::vector<CameraDriverEntry> standardCameraDrivers();
// The driver used when no camera opens.
CameraDriverEntry simulatedCameraDriver();

// The generic GenICam driver, probed after every maker's own driver.
constexpr unsigned kGenicamDriverBit = 1024;
// All five vendor families (MindVision 4, Hikvision 8, Hikvision thermal 16,
// REST thermal 256, DO3THINK 512: 796) and the generic GenICam driver.
constexpr unsigned kStandardDriverMask = 796 | kGenicamDriverBit;
