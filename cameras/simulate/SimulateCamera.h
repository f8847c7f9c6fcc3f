#pragma once

#include "cameras/CameraInterface.h"

#include <QElapsedTimer>

// Stands in for a real camera on a machine without one (and in every whole-program
// test): each instance plays two image files, "cammer<index*10+15>/template<0|1>.bmp"
// relative to the working directory, alternately, one per NextSimulatedImage. There is
// no device, no thread and no callback; everything runs on the GUI thread.
//
// The frame buffer starts zeroed (black), so a verdict never depends on what the
// allocation happened to contain before the first image loaded.
//
// On a simulated machine the board simulator says what the mould holds in the
// file "simulated-mould" of the working directory ("clean" or "part"). While
// that file exists the picture follows it from the start: template0 (the clean
// mould) or template1 (a part left in it), looked at every 100 ms. Manual
// triggers still move on to the other picture.
class SimulateCamera : public CameraInterface {
    Q_OBJECT
public:
    static const QString kTypeId; // "simulatecamera_IID"

    // The file NextSimulatedImage reads for camera index and image counter.
    static QString imagePath(int index, int imageCounter);
    // What the simulated machine's mould holds, written by the board simulator.
    static const QString kMouldFile; // "simulated-mould"
    static constexpr int kMouldCheck_ms = 100;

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
    // Loads template<counter> into the frame buffer; false (buffer unchanged) when unusable.
    bool loadImage(int counter);
    // Follows the mould file when it changed; at most every kMouldCheck_ms.
    void followMould();

    int index_ = 0;
    int imageCounter_ = 0;
    int mouldShown_ = -1; // the picture the mould file asked for last (-1: none yet)
    QElapsedTimer mouldCheck_;
};
