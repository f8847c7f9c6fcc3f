#pragma once

#include "cameras/CameraInterface.h"

#include <memory>
#include <vector>

namespace genicam {
class Device;
struct Frame;
} // namespace genicam

// Any GigE Vision or USB3 Vision camera that no vendor driver claims, driven by
// the standard GenICam feature names: ExposureTime, Gain (with GainAuto off),
// Gamma, AcquisitionFrameRate, TriggerMode and PixelFormat, each mapped onto the
// range the camera itself reports. A plant can keep the cameras it already owns.
//
// Colour: a camera that offers a Bayer 8-bit format streams the mosaic when the
// installation wants colour and Mono8 otherwise; the driver turns either into the
// frame format (a grey-only camera in a colour installation gives grey B = G = R).
//
// Threads: operations on the GUI thread; frames arrive on Aravis's stream thread
// and are converted into a work buffer and copied into the frame buffer under the
// frame lock; the control-lost callback (heartbeat thread) only clears connected.
class GenicamCamera : public CameraInterface {
    Q_OBJECT
public:
    static const QString kTypeId; // "genicamcamera_IID"

    GenicamCamera();
    ~GenicamCamera() override;

    bool Open() override;
    void Close() override;
    bool StartGrab() override;
    void StopGrab() override;
    void StopAndClose() override;
    bool Reconnect() override;
    void SetExposure(int exposure_ms) override;
    void SetGain(int level) override;
    void SetGamma(int level) override;
    void SetFrameRate(int level) override;
    void SetFreeRunning() override;
    void RestoreDefaults(int* parameterBlock, int camera) override;
    QString TypeId() const override { return kTypeId; }
    QList<CameraDescriptor> Enumerate() override;
    std::unique_ptr<CameraInterface> Create(const CameraDescriptor& descriptor) override;
    int Kind() const override { return CAMERA_VISIBLE; }

    bool colourSensor() const { return colourSensor_; }

    // The stream thread's entry: converts one frame of the open camera into the
    // frame format and copies it in under the frame lock. A frame of another size
    // than the camera opened with, or of an unknown format, is dropped.
    void deliverStreamFrame(const genicam::Frame& frame);

private:
    // The device id of the camera with this serial among the unclaimed ones; empty if none.
    static std::string findUnclaimed(const QByteArray& serial);
    void chooseFormat();

    std::string deviceId_;
    std::unique_ptr<genicam::Device> device_;
    bool colourSensor_ = false;
    uint32_t bayerFormat_ = 0; // the mosaic the camera offers, 0 for a grey camera
    std::vector<uint8_t> work_; // stream thread only: the converted frame
};
