#pragma once

#include "cameras/CameraInterface.h"
#include "sdk/dvp/DVPCamera.h"

#include <vector>

// DO3THINK industrial cameras through the DVP library: frames arrive already in
// the target format (8-bit grey or 24-bit colour), levels pass unscaled, HDR is the
// wide-dynamic-range switch, and the frame rate is lowered by skipping frames.
//
// Threads: operations on the GUI thread; the stream callback (library thread)
// owns the skip counter and the expanded buffer and copies under the frame lock;
// the event callback only clears the connected flag.
class Do3thinkCamera : public CameraInterface {
    Q_OBJECT
public:
    static const QString kTypeId; // "do3thinkcamera_IID"
    static constexpr unsigned kMaxCameras = 16;

    Do3thinkCamera();
    ~Do3thinkCamera() override;

    // Whether the stream callback uses the frame after `counter` frames were
    // skipped with this skip setting; advances the counter. Every (skip + 1)-th
    // frame is used; a skip of 0 or below uses every frame.
    static bool useFrame(int& counter, int skip);

    bool Open() override;
    void Close() override;
    bool StartGrab() override;
    void StopGrab() override;
    void StopAndClose() override;
    bool Reconnect() override;
    void SetExposure(int exposure_ms) override;
    void SetGain(int level) override;
    void SetContrast(int level) override;
    void SetSharpness(int level) override;
    void SetGamma(int level) override;
    void SetWdr(bool on) override;
    void SetFrameRate(int level) override;
    void SetFreeRunning() override;
    void RestoreDefaults(int* parameterBlock, int camera) override;
    QString TypeId() const override { return kTypeId; }
    QList<CameraDescriptor> Enumerate() override;
    std::unique_ptr<CameraInterface> Create(const CameraDescriptor& descriptor) override;
    int Kind() const override { return CAMERA_VISIBLE; }

private:
    static int eventCallback(dvpHandle handle, int event, void* context, int param, void* reserved);
    static int streamCallback(dvpHandle handle, int event, void* context, dvpFrame* frame, void* data);
    void onFrame(const dvpFrame& frame, const uint8_t* data);
    void applyImageSettings();

    dvpHandle handle_ = 0;
    bool open_ = false;
    dvpCameraInfo info_{};
    dvpRegion region_;
    std::atomic<int> frameSkip_{0};
    int skipCounter_ = 0; // stream callback only
    std::vector<uint8_t> expanded_; // stream callback only
};
