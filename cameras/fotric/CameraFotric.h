#pragma once

#include "cameras/CameraInterface.h"
#include "cameras/fotric/FotricLink.h"
#include "cameras/fotric/FotricSettings.h"
#include "cameras/fotric/TemperaturePoller.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct streamsdk_stream;

// A radiometric thermal camera controlled over REST with JSON bodies (port 10080)
// that streams raw 16-bit frames (port 10081). Each raw frame becomes a false-colour
// picture, or a filtered grey one; the temperature regions of detections 0 and 1
// become the camera's measurement points and areas, whose readings a poller keeps
// fresh so that a detection never waits for the network.
//
// The camera forgets its measurement objects when it restarts. The driver keeps the
// regions last given and the settings last set, watches the camera's boot id, and
// when the camera restarted or came back after a loss sends both again; until its
// object is confirmed on the camera a region has no reading.
//
// Threads: every operation on the GUI thread, where only Open and the first
// StartGrab wait for the camera; the stream's receiving thread runs the frame
// conversion under the frame lock; the poller's thread reads the temperatures,
// watches the boot id and sends the settings, the calibration request and the
// measurement objects, in that order.
// `programLock_` guards what is to be sent and what was seen of the camera.
// The camera's address (from the descriptor's serial) is also its serial number.
class CameraFotric : public CameraInterface {
    Q_OBJECT
public:
    static const QString kTypeId; // "fotriccamera_IID"
    static constexpr int kStreamPort = 10081;
    static constexpr int kProbeTimeout_ms = 500;
    static constexpr int kPrograms = 2; // detections whose regions become objects
    // How soon a failed sending is tried again.
    static constexpr int kSendRetry_ms = 1000;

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

signals:
    // The camera came back (restarted: its boot id changed; otherwise after a
    // Reconnect) and has taken its settings and measurement objects again. Emitted on
    // the poller's thread: connect queued.
    void sigMeasurementRestored(bool restarted);

private:
    using WorkClock = std::chrono::steady_clock;
    // One measurement object as it is sent, and where its reading comes from.
    struct MeasurementObject {
        TemperaturePoller::Key key;
        std::string path;
        Json::Value body;
        TemperaturePoller::Source source;
    };
    enum class Comeback { None, Reconnected, Restarted };

    static void onStreamFrame(
        int status, const uint16_t* data, int width, int height, uint32_t sequence, void* user);
    void convertFrame(const uint16_t* raw, int width, int height);
    void changeConfiguration(const char* key, const Json::Value& value);
    void endLink();
    // Everything is to be sent again; no reading counts until it is. Under programLock_.
    void resendLocked(Comeback why);
    // The poller's round work and check: what is to be sent, and whether the camera
    // still runs under the boot id the objects were sent to.
    void sendPending();
    bool sameBoot();
    bool sendSettings(const FotricLink& link, const std::map<std::string, Json::Value>& settings) const;

    FotricSettings settings_;
    QByteArray address_;
    std::unique_ptr<FotricLink> link_;
    std::unique_ptr<TemperaturePoller> poller_;
    streamsdk_stream* stream_ = nullptr;
    bool streaming_ = false;
    int lastDistance_ = 0; // the last SetGamma level, written unscaled into objects
    int packetSize_ = -1; // the stream's largest packet, once the camera said
    int misses_ = 0;
    unsigned seenFrames_ = 0; // the frame counter at the last IsAlive or Reconnect

    // Under programLock_.
    std::mutex programLock_;
    std::vector<MeasurementObject> objects_; // from the regions last given
    uint64_t objectsWanted_ = 0; // bumped whenever the objects are to be sent
    uint64_t objectsSent_ = 0; // the last bump whose objects were all taken
    std::map<std::string, Json::Value> settingsGiven_; // the last value of every key set
    std::map<std::string, Json::Value> settingsPending_;
    bool calibrationPending_ = false;
    Comeback comeback_ = Comeback::None;
    std::string bootId_; // empty: the camera gave none we could read
    WorkClock::time_point nextSendAttempt_; // after a failed sending

    // Poller's thread only.
    uint64_t reportedFailure_ = 0; // the objects whose failed sending was logged
    bool reportedSettingsFailure_ = false;

    // Stream thread only (under the frame lock).
    std::vector<uint8_t> workBuffer_;
    std::atomic<bool> reportedSize_{false};
};
