#pragma once

#include "cameras/CameraInterface.h"

#include <vector>

struct MvDeviceInfo;
struct MvFrameInfo;

// Hikvision industrial cameras (GigE Vision) through the MVS library: features by
// their GenICam names, frames from the library's image callback, loss reported by
// its exception callback. Enumeration keeps the devices whose manufacturer name
// contains "Hik" or "GEV".
//
// Threads: operations on the GUI thread. The image callback (library thread)
// converts and copies under the frame lock; the exception callback only clears
// the connected flag and logs. The device table is written by Enumerate alone.
class HikCamera : public CameraInterface {
    Q_OBJECT
public:
    static const QString kTypeId; // "hikcamera_IID"
    static constexpr unsigned kLayerMask = 5; // GigE and USB

    HikCamera();
    ~HikCamera() override;

    // The maker filter on a manufacturer name.
    static bool isHikDevice(const char* manufacturerName);

    bool Open() override;
    void Close() override;
    bool StartGrab() override;
    void StopGrab() override;
    void StopAndClose() override;
    bool Reconnect() override;
    void SetExposure(int exposure_ms) override;
    void SetGain(int level) override;
    void SetSharpness(int level) override;
    void SetGamma(int level) override;
    void SetFrameRate(int level) override;
    void SetFreeRunning() override;
    void RestoreDefaults(int* parameterBlock, int camera) override;
    QString TypeId() const override { return kTypeId; }
    QList<CameraDescriptor> Enumerate() override;
    std::unique_ptr<CameraInterface> Create(const CameraDescriptor& descriptor) override;
    int Kind() const override { return CAMERA_VISIBLE; }

    bool colourModel() const { return colourModel_; }

private:
    static void imageCallback(unsigned char* data, MvFrameInfo* info, void* user);
    static void exceptionCallback(unsigned messageType, void* user);
    // Creates a handle for the device and opens it exclusively; logs a refusal.
    bool openDevice(const MvDeviceInfo& device);
    void onImage(const unsigned char* data, const MvFrameInfo& info);

    void* handle_ = nullptr;
    std::unique_ptr<MvDeviceInfo> device_;
    bool colourModel_ = false;
    std::vector<uint8_t> rgb_; // image callback only: the RGB conversion
};
