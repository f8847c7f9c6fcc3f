#pragma once

#include "cameras/CameraDrivers.h"

#include <QStringList>

#include <map>
#include <memory>
#include <vector>

// The device list reordered by the camera order table (display order, one serial
// per position; "" or "0" names no camera): devices named there come first in table
// order, the rest follow in probe order. A device named twice ends at the lower
// position; devices sharing a named serial all move, in reversed relative order.
QList<CameraDescriptor> orderByStoredSerials(
    QList<CameraDescriptor> devices, const QStringList& storedSerials);

// Finds the cameras once at start-up: asks every driver family of the table (in probe
// order, those in the mask) for its devices, orders them by the stored serials and
// opens at most eight. A device that fails to open is left out and the following ones
// move up. When none opens, the fallback driver (the simulated camera) supplies them.
//
// Owns the prototypes and the cameras for the rest of the run. GUI thread only; the
// camera list and its indices never change after start().
class CameraFactory {
public:
    static constexpr int kMaxCameras = 8;

    explicit CameraFactory(std::vector<CameraDriverEntry> drivers = standardCameraDrivers(),
        CameraDriverEntry fallback = simulatedCameraDriver(), unsigned driverMask = kStandardDriverMask);
    ~CameraFactory();
    CameraFactory(const CameraFactory&) = delete;
    CameraFactory& operator=(const CameraFactory&) = delete;

    // Enumerate, order, create. Call once.
    void start(const QStringList& storedSerials, bool colorOutput);

    const QList<CameraDescriptor>& devices() const { return devices_; }
    const std::vector<CameraInterface*>& cameras() const { return cameraList_; }
    int cameraCount() const { return static_cast<int>(cameraList_.size()); }
    CameraInterface* camera(int index) const;
    // True when the fallback driver supplied the cameras.
    bool simulated() const { return simulated_; }
    // The registered prototype of a type id, or nullptr.
    CameraInterface* prototype(const QString& typeId) const;

private:
    void enumerate();
    void registerPrototype(std::unique_ptr<CameraInterface> prototype);
    void createCameras(bool colorOutput);

    std::vector<CameraDriverEntry> drivers_;
    CameraDriverEntry fallback_;
    unsigned driverMask_;
    std::map<QString, std::unique_ptr<CameraInterface>> prototypes_;
    QList<CameraDescriptor> devices_;
    std::vector<std::unique_ptr<CameraInterface>> owned_;
    std::vector<CameraInterface*> cameraList_;
    bool simulated_ = false;
};
