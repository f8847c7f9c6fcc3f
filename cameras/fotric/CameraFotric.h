#pragma once

#include "cameras/CameraInterface.h"
#include "cameras/fotric/FotricLink.h"
#include "cameras/fotric/FotricSettings.h"
#include "cameras/fotric/TemperaturePoller.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

struct streamsdk_stream;

// A radiometric thermal camera controlled over REST with JSON bodies (port 10080)
// that streams raw 16-bit frames (port 10081). Each raw frame becomes a false-colour
// picture, or a filtered grey one; the temperature regions of detections 0 and 1
// become the camera's measurement points and areas, whose readings a poller keeps
// fresh so that a detection never waits for the network.
//
// Threads: every operation on the GUI thread; the stream's receiving thread runs
// the frame conversion under the frame lock; the poller runs on its own thread.
// The camera's address (from the descriptor's serial) is also its serial number.
class CameraFotric : public CameraInterface {
    Q_OBJECT
public:
    static const QString kTypeId; // "fotriccamera_IID"
    static constexpr int kStreamPort = 10081;
    static constexpr int kProbeTimeout_ms = 500;
    static constexpr int kPrograms = 2; // detections whose regions become objects
    // A detection's reading of a region never asked for before waits at most this.
    static constexpr int kFirstRead_ms = 40;

    explicit CameraFotric(FotricSettings settings = FotricSettings::read());
    ~CameraFotric() override;

    bool Open() override;
    void Close() override;
    bool StartGrab() override;
    void StopGrab() override;
    bool Reconnect() override;
    bool IsAlive() override;
    void AutoExposure() override;
    void SetExposure(int emissivity_percent) override;
    void SetGain(int reflected_C) override;
    void SetSharpness(int ambient_C) override;
    void SetGamma(int distance_cm) override;
    void SetTemperatureRegions(const QVariant& regions) override;
    void ReadTemperature(const QVariant& request, QVariant& result) override;
    QString TypeId() const override { return kTypeId; }
    QList<CameraDescriptor> Enumerate() override;
    std::unique_ptr<CameraInterface> Create(const CameraDescriptor& descriptor) override;
    int Kind() const override { return CAMERA_THERMAL; }

    const QByteArray& address() const { return address_; }
    bool streaming() const { return streaming_; }

private:
    static void onStreamFrame(
        int status, const uint16_t* data, int width, int height, uint32_t sequence, void* user);
    void convertFrame(const uint16_t* raw, int width, int height);
    void changeConfiguration(const char* key, const Json::Value& value);
    TemperaturePoller::Source sourceFor(int detect, int region) const;
    void endLink();

    FotricSettings settings_;
    QByteArray address_;
    std::unique_ptr<FotricLink> link_;
    std::unique_ptr<TemperaturePoller> poller_;
    streamsdk_stream* stream_ = nullptr;
    bool streaming_ = false;
    int lastDistance_ = 0; // the last SetGamma level, written unscaled into objects
    std::array<std::array<int, 50>, 8> regionTypes_{};
    int misses_ = 0;

    // Stream thread only (under the frame lock).
    std::vector<uint8_t> workBuffer_;
    std::atomic<bool> reportedSize_{false};
};
