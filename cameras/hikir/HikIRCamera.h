#pragma once

#include "cameras/CameraInterface.h"
#include "cameras/hikir/HikIRSettings.h"

#include <QMutex>
#include <QThread>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class HikIRCamera;
struct PLAYM4_FRAME_INFO;

// Turns the camera's newest decoded picture into a frame, every 30 ms while running.
class HKHotCameraThread : public QThread {
    Q_OBJECT
public:
    explicit HKHotCameraThread(HikIRCamera& camera);
    std::atomic<bool> running{false};

protected:
    void run() override;

private:
    HikIRCamera& camera_;
};

// A Hikvision thermal network camera (also the two-channel models: a visible-light
// "RGBCamera" and a thermal "IRCamera" channel at one address) through the network
// SDK and the player SDK. The thermal channel's temperature regions become rules of
// the camera's preset and are read back on request.
//
// Threads: the operations on the GUI thread, except ReadTemperature, which the
// station calls on a detection pool worker (the SDK call takes a network round
// trip) while the GUI thread goes on: what it reads of the programmed rules is
// under the rule lock, and the login handle is an atomic. The SDK's stream
// thread opens the decoding port and feeds it; the decoder's display thread
// copies pictures into the decoded buffer and the converter thread turns them
// into frames, both under the frame lock. The port map is changed under its
// own lock.
class HikIRCamera : public CameraInterface {
    Q_OBJECT
public:
    static const QString kTypeId; // "hikircamera_IID"
    static constexpr int kLoginPort = 8000;
    static constexpr int kPresetRules = 40;

    explicit HikIRCamera(HikIRSettings settings = HikIRSettings::read());
    ~HikIRCamera() override;

    bool Open() override;
    void Close() override;
    bool StartGrab() override;
    void StopGrab() override;
    bool Reconnect() override;
    bool IsAlive() override;
    void AutoExposure() override;
    void SetExposure(int) override { writeBackBasics(); }
    void SetGain(int) override { writeBackBasics(); }
    void SetSharpness(int) override { writeBackBasics(); }
    void SetContrast(int level) override;
    void SetGamma(int) override { writeBackBasics(); }
    void SetTemperatureRegions(const QVariant& regions) override;
    void ReadTemperature(const QVariant& request, QVariant& result) override;
    QString TypeId() const override { return kTypeId; }
    QList<CameraDescriptor> Enumerate() override;
    std::unique_ptr<CameraInterface> Create(const CameraDescriptor& descriptor) override;
    int Kind() const override { return channelType_; }

    // Image size of a resolution code (1920 x 1080 when unknown).
    static void resolutionSize(int code, int& width, int& height);

private:
    friend class HKHotCameraThread;
    static void onStream(
        int32_t playHandle, uint32_t dataType, const uint8_t* data, uint32_t size, void* user);
    static void onPicture(
        int32_t port, const uint8_t* picture, int32_t size, const PLAYM4_FRAME_INFO* info, long user);
    void openDecoder(const uint8_t* header, uint32_t size);
    void convertPending();
    void setUpThermometry();
    void writeBackBasics();
    bool readBasics(std::vector<uint8_t>& record);
    void logLastError(const char* what) const;

    HikIRSettings settings_;
    std::atomic<int> userId_{-1};
    int channel_ = 1;
    int channelType_ = CAMERA_THERMAL;
    int playHandle_ = -1;
    std::atomic<int> port_{-1};
    int contrast_ = 0; // the last temperature-range level set
    // Guards the three rule tables: SetTemperatureRegions writes them on the GUI
    // thread, ReadTemperature reads them on a worker.
    mutable QMutex ruleLock_;
    std::array<std::array<int, 50>, 8> ruleTypes_{};
    std::array<std::array<int, 50>, 8> ruleCompensations_{};
    // The (detection, region) each preset rule was last written for, once the camera
    // took the preset; {-1, -1}: none of ours. Regions 10.. of detection 0 share rule
    // numbers with detection 1, so a rule reads only for the region it was written for.
    std::array<std::pair<int, int>, kPresetRules> ruleOwners_;
    std::vector<uint8_t> status_;
    std::unique_ptr<HKHotCameraThread> thread_;
    int misses_ = 0;

    // Under the frame lock.
    std::vector<uint8_t> decoded_;
    int decodedBytes_ = 0;
    std::atomic<bool> pending_{false};

    static QMutex portMapLock_;
    static std::map<int, HikIRCamera*> portMap_;
};
