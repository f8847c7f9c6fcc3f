#pragma once

#include "monitor/CycleObserver.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class Clock;
class ClockTimer;
class FleetLink;
class HourlyCounterStore;

// Turns what happens at the monitor into the fleet link's messages (the topic
// tree of the README's fleet link page): one message per moulding cycle,
// alarms raised and cleared, operation record entries, cameras lost and found,
// temperature alarms, the hourly counters and the retained status. It only
// reads: it is given the controller's events, the record's texts and getters.
//
// Threads: GUI thread only (its timer comes from the clock); FleetLink::post
// hands the messages to the network thread.
class FleetReporter : public CycleObserver {
public:
    struct Sources {
        QString version;
        int cameraCount = 1;
        std::function<int()> detectionMode; // CycleController::DetectionMode
        const HourlyCounterStore* counters = nullptr; // optional
    };

    FleetReporter(FleetLink& link, Clock& clock, Sources sources);
    ~FleetReporter() override;

    // The status now, then a check of the detection mode and the hour every second.
    void start();

    // --- CycleObserver ----------------------------------------------------------------
    void cycleStarted(const QDateTime& now) override;
    void detectionCombined(
        int detect, const std::vector<CameraVerdict>& cameras, bool final, int cycleTime_tenths) override;
    // The cycle message waits for its mould verdict's word on the wire, for the figure.
    void verdictOut(const CycleLatency& latency, const GuiThreadCosts& costs) override;
    void alarmRaised(int detect, const std::vector<int>& ngCameras, bool restored) override;
    void alarmCleared(int detect, ClearedBy how) override;

    // --- the other sources ----------------------------------------------------------
    void operation(const QString& text);
    void cameraLost(int camera);
    void cameraFound(int camera);
    // A camera health warning began (warning) or ended; findings: HealthFinding bits.
    void cameraHealth(int camera, bool warning, unsigned findings, const QDateTime& since);
    // Runs once a second; public for tests that drive the clock.
    void check();

    static QString clearedByName(ClearedBy how);
    // "written", "unchanged", "held", "none": the cycle message's wordOut.
    static QString wordOutName(CycleLatency::WordOut out);

private:
    QJsonObject message() const; // "machine" and "time"
    void publishCycle();
    void publishStatus();
    void publishHour(const QDateTime& hourStart);

    FleetLink& link_;
    Clock& clock_;
    Sources sources_;
    std::unique_ptr<ClockTimer> timer_;
    QDateTime cycleStart_;
    int cycleTime_tenths_ = 0;
    std::map<int, std::vector<CameraVerdict>> detections_; // this cycle's, by detection
    std::map<int, CycleLatency> latencies_; // this cycle's, by detection
    bool cycleDue_ = false; // the mould's final verdict came; its word is awaited
    int lastMode_ = -1;
    QDateTime hourStart_;
};
