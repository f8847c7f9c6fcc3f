#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// What a camera looks at: the camera view keeps thermal = bit 1 and simulated = 0.
enum CAMERA_TYPE {
    CAMERA_SIMULATED = 0,
    CAMERA_VISIBLE = 1,
    CAMERA_THERMAL = 2,
};
Q_DECLARE_METATYPE(CAMERA_TYPE)

// One physical device found by a driver's enumeration; copied by value. The serial
// and address keep their fixed sizes because drivers fill them from SDK records and
// the camera order compares the serial byte by byte up to its terminating zero.
struct CameraDescriptor {
    static constexpr int kSerialBytes = 64;
    static constexpr int kAddressBytes = 129;

    // Number of the device in its driver's own enumeration.
    int32_t index = -1;
    // Running number over all descriptors of one driver, where the driver uses it.
    int32_t sequence = -1;
    // Selects the driver that creates the camera.
    QString typeId;
    char serial[kSerialBytes] = {};
    char address[kAddressBytes] = {};
    QString name; // channel name of a network camera

    // Text up to the terminating zero.
    QByteArray serialText() const;
    QByteArray addressText() const;
    // Copy in, cut to fit with the terminating zero, the rest zero-filled.
    void setSerial(const QByteArray& text);
    void setAddress(const QByteArray& text);
};
Q_DECLARE_METATYPE(CameraDescriptor)

// Registers CAMERA_TYPE and CameraDescriptor for queued signals and QVariant.
// Idempotent; the camera factory calls it before it creates anything.
void registerCameraMetaTypes();

// One camera, whatever its vendor. A driver overrides what its device supports; every
// other operation keeps the do-nothing default below (a query answers false or empty).
//
// Threads: every operation is called on the GUI thread, except that the driver's
// callback thread (SDK image callback, or the driver's own converter thread) fills
// the frame buffer through writeFrame()/deliverFrame(); ReadTemperature comes from
// a detection pool worker; and StopAndClose and Reconnect (and the parameters after
// a reconnect) come from the supervisor's worker while nothing else calls the driver
// (CameraSupervisor). The frame lock guards the frame buffer, the new-frame flag and
// the frame counter between that callback thread and GrabFrame on the GUI thread;
// nothing else is locked while it is held.
// The new-frame flag, the frame counter and the connected flag are atomics so that
// FrameDelta, IsAlive and Reconnect may read them without the lock (a stale value
// costs at most one supervision tick).
//
// Frame format: width x height pixels, rows top to bottom, no padding; one grey byte
// per pixel, or with colour output four bytes per pixel in memory order blue, green,
// red, 0. Colour output is chosen before Open and sizes every consumer's buffers.
class CameraInterface : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1920;
    static constexpr int kDefaultHeight = 1080;

    CameraInterface();
    ~CameraInterface() override;

    // Connect to the described device, read the image size, allocate the frame
    // buffer (allocateFrameBuffer) and register the callbacks that fill it.
    virtual bool Open() = 0;
    // Release the device; the instance stays usable for Reconnect.
    virtual void Close() { }
    virtual bool StartGrab() { return false; }
    virtual void StopGrab() { }
    // StopGrab then Close on drivers that can reopen their device; nothing elsewhere.
    virtual void StopAndClose() { }
    // Bring a lost camera back; returns and stores the new connected state.
    virtual bool Reconnect() { return false; }
    virtual void AutoExposure() { }
    virtual void SetExposure(int /*exposure_ms*/) { }
    // Levels, mapped onto the device's range per driver: gain 0..64, sharpness 0..100,
    // contrast 0..200, gamma 0..250.
    virtual void SetGain(int /*level*/) { }
    virtual void SetSharpness(int /*level*/) { }
    virtual void SetContrast(int /*level*/) { }
    virtual void SetGamma(int /*level*/) { }
    virtual void SetWdr(bool /*on*/) { }
    virtual void WhiteBalanceOnce() { }
    // Chooses the frame format; call before Open. Recomputes the frame length.
    virtual void SetColorOutput(bool colour);
    virtual void SetMirror(bool /*horizontal*/, bool /*vertical*/) { }
    virtual void SetFrameRate(int /*level*/) { }
    // Thermal cameras: the QVariant holds the camera's ThermalRegions.
    virtual void SetTemperatureRegions(const QVariant& /*regions*/) { }
    // Thermal cameras: request {"detect": d, "funcNO": region} (a QJsonObject). A thermal
    // driver sets result to a double, the region's temperature in degrees Celsius, or
    // to an invalid QVariant() when it has no reading: the request failed or timed out,
    // the answer was malformed, the region's own measurement point is not (yet) set on
    // the camera (never programmed, as on detections 2 and up; refused; or lost in a
    // camera restart and not yet sent again), or the value is not finite or outside
    // what the camera can measure (-40..2000 unless the camera says otherwise; see
    // cameras/TemperatureReading.h). An invalid result is never a temperature: not 0,
    // not a pass. Nothing here converts to int, which could wrap (HikIRCamera gives
    // whole degrees, truncated as its readings always were). Other cameras leave
    // result untouched, so pass an invalid QVariant in. Called on a detection pool
    // worker while the GUI thread goes on with the other operations (never Open,
    // Close, SetTemperatureRegions, StopAndClose or Reconnect, which wait for the
    // reads): CameraFotric answers from its poller at once; HikIRCamera asks the
    // camera through the SDK.
    virtual void ReadTemperature(const QVariant& /*request*/, QVariant& /*result*/) { }
    // delta = frames counted since the previous call; true when delta != 0.
    virtual bool FrameDelta(int& delta);
    virtual void SetFreeRunning() { }
    virtual void NextSimulatedImage() { }
    virtual void ImageSize(int& width, int& height) const;
    virtual QString TypeId() const = 0;
    virtual QString SerialNumber() const { return serial_; }
    // Under the frame lock: copies frameLength() bytes to destination when a new frame
    // arrived since the last call and clears the flag; returns whether it copied.
    // Before the first frame the destination is left untouched.
    virtual bool GrabFrame(uint8_t* destination);
    // Factory settings into block[k], [8+k], [16+k], [24+k], [32+k] as far as read back.
    virtual void RestoreDefaults(int* /*parameterBlock*/, int /*camera*/) { }
    // Called on prototypes only.
    virtual QList<CameraDescriptor> Enumerate() = 0;
    // A new, unopened instance of the same driver for this device.
    virtual std::unique_ptr<CameraInterface> Create(const CameraDescriptor& descriptor) = 0;
    virtual int Kind() const = 0; // CAMERA_TYPE
    virtual bool IsAlive() { return connected_.load(); }

    const CameraDescriptor& descriptor() const { return descriptor_; }
    bool colorOutput() const { return colorOutput_; }
    int frameLength() const { return frameLength_; }
    unsigned frameCounter() const { return frameCounter_.load(); }
    bool connected() const { return connected_.load(); }

protected:
    // For Create: copies the descriptor and takes the serial from it.
    void initFrom(const CameraDescriptor& descriptor);
    // Sets the image size and frame length and (re)allocates a zeroed frame buffer.
    // Call from Open, before the callbacks run.
    void allocateFrameBuffer(int width, int height);
    // Callback thread: under the frame lock, lets fill() write the frame buffer
    // (pointer, size in bytes), then counts the frame and raises the new-frame flag.
    template <class Fill> void writeFrame(Fill fill)
    {
        QMutexLocker lock(&frameLock_);
        if (frameBuffer_.empty())
            return;
        fill(frameBuffer_.data(), static_cast<int>(frameBuffer_.size()));
        frameCounter_.fetch_add(1);
        newFrame_.store(true);
    }
    // Callback thread: copies min(length, frame length) bytes to the buffer's start.
    void deliverFrame(const uint8_t* data, int length);

    CameraDescriptor descriptor_;
    QString serial_;
    int width_ = kDefaultWidth;
    int height_ = kDefaultHeight;
    int pixelCount_ = kDefaultWidth * kDefaultHeight;
    bool colorOutput_ = false;
    int frameLength_ = kDefaultWidth * kDefaultHeight;
    // Set by the driver in Open and Reconnect, cleared by its disconnect callback.
    std::atomic<bool> connected_{false};

    // Guarded by frameLock_. The buffer's size is the frame length of the last
    // allocation, so a late SetColorOutput can never make a copy overrun it.
    QMutex frameLock_;
    std::vector<uint8_t> frameBuffer_;
    std::atomic<bool> newFrame_{false};
    std::atomic<unsigned> frameCounter_{0};

    // FrameDelta bookkeeping, GUI thread only.
    unsigned lastCounter_ = 0;
    int lastDelta_ = 0;
};
