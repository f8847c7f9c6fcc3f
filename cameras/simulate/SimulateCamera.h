#pragma once

#include "cameras/CameraInterface.h"

// Stands in for a real camera on a machine without one (and in every whole-program
// test): each instance plays two image files, "cammer<index*10+15>/template<0|1>.bmp"
// relative to the working directory, alternately, one per NextSimulatedImage. There is
// no device, no thread and no callback; everything runs on the GUI thread.
//
// The frame buffer starts zeroed (black), so a verdict never depends on what the
// allocation happened to contain before the first image loaded.
class SimulateCamera : public CameraInterface {
    Q_OBJECT
public:
    static const QString kTypeId; // "simulatecamera_IID"

    // The file NextSimulatedImage reads for camera index and image counter.
    static QString imagePath(int index, int imageCounter);

    bool Open() override;
    bool StartGrab() override { return true; }
    bool Reconnect() override { return false; }
    bool IsAlive() override { return true; }
    // Reports frames on every tick so supervision never declares it lost; delta is
    // left as the caller set it.
    bool FrameDelta(int& delta) override;
    void NextSimulatedImage() override;
    void ImageSize(int& width, int& height) const override;
    QString TypeId() const override { return kTypeId; }
    // Copies the current buffer every time; never reports a new frame.
    bool GrabFrame(uint8_t* destination) override;
    QList<CameraDescriptor> Enumerate() override;
    std::unique_ptr<CameraInterface> Create(const CameraDescriptor& descriptor) override;
    int Kind() const override { return CAMERA_SIMULATED; }

    int imageCounter() const { return imageCounter_; }

private:
    int index_ = 0;
    int imageCounter_ = 0;
};
