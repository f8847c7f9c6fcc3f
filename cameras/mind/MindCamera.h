#pragma once

#include "cameras/CameraInterface.h"
#include "sdk/mindvision/CameraApi.h"

#include <vector>

// MindVision industrial cameras through the MindVision library: the library's
// image processor turns each raw frame into 8-bit grey or 24-bit RGB; the driver
// expands colour to the frame format. The only driver with mirroring, one-shot
// white balance and automatic exposure.
//
// Threads: operations on the GUI thread; the frame callback (library thread)
// processes into its own buffers and copies under the frame lock; the status
// callback only stores the connected flag.
class MindCamera : public CameraInterface {
    Q_OBJECT
public:
    static const QString kTypeId; // "mindcamera_IID"
    static constexpr int kListRoom = 12;

    MindCamera();
    ~MindCamera() override;

    bool Open() override;
    void Close() override;
    bool StartGrab() override;
    void StopGrab() override;
    void StopAndClose() override;
    bool Reconnect() override;
    void AutoExposure() override;
    void SetExposure(int exposure_ms) override;
    void SetGain(int level) override;
    void SetContrast(int level) override;
    void SetSharpness(int level) override;
    void SetGamma(int level) override;
    void SetWdr(bool on) override;
    void WhiteBalanceOnce() override;
    void SetMirror(bool horizontal, bool vertical) override;
    void SetFrameRate(int level) override;
    void SetFreeRunning() override;
    void RestoreDefaults(int* parameterBlock, int camera) override;
    QString TypeId() const override { return kTypeId; }
    QList<CameraDescriptor> Enumerate() override;
    std::unique_ptr<CameraInterface> Create(const CameraDescriptor& descriptor) override;
    int Kind() const override { return CAMERA_VISIBLE; }

    bool colourSensor() const { return colourSensor_; }

private:
    static void frameCallback(CameraHandle handle, unsigned char* raw, MindFrameHead* head, void* context);
    static void statusCallback(CameraHandle handle, unsigned status, void* context);
    void onFrame(const unsigned char* raw, const MindFrameHead& head);
    void setFullResolution();
    void setOutputFormat();

    CameraHandle handle_ = 0;
    MindDeviceInfo device_{};
    MindCapability capability_;
    bool colourSensor_ = false;
    std::vector<uint8_t> processed_; // frame callback only
    std::vector<uint8_t> expanded_; // frame callback only
};
