#pragma once

#include "vision/CameraHealth.h"

#include <QDateTime>
#include <QString>

#include <array>

// The installation's camera health settings: the [health] group of
// moldmonitor.ini, every key optional.
struct HealthSettings {
    bool enabled = true;
    // Consecutive deviant checks of one detection before the warning, and
    // consecutive clean checks of every warned detection before it ends.
    int onsetCycles = 3;
    int recoveryCycles = 2;
    // A warning also forbids closing and switches the alarm output on.
    bool stopMachine = false;
    HealthLimits limits;

    static HealthSettings read(const QString& settingsFile = QStringLiteral("moldmonitor.ini"));
};

// Turns the per-frame health readings into a camera's warning: it starts when
// one detection of the camera has deviated in onsetCycles consecutive checks
// (each detection runs once per moulding cycle, so these are cycles), and it ends
// when every detection that deviated has been clean in recoveryCycles
// consecutive checks. Unchecked readings (no taught template) change nothing.
//
// Plain logic with no outputs of its own; the controller acts on the changes.
// GUI thread only.
class CameraHealthWatch {
public:
    static constexpr int kCameras = 8;
    static constexpr int kDetections = CameraHealthCheck::kDetections;

    enum class Change { None, Onset, Recovery };

    struct Status {
        bool warning = false;
        unsigned findings = 0; // everything found since the warning started
        QDateTime since; // the first deviant check of the streak that raised it
    };

    explicit CameraHealthWatch(int onsetCycles = 3, int recoveryCycles = 2);

    Change observe(int camera, int detect, const HealthReading& reading, const QDateTime& now);
    const Status& status(int camera) const;
    bool anyWarning() const;

private:
    struct Track {
        int deviant = 0; // consecutive deviant checks
        int clean = 0; // consecutive clean checks
        unsigned findings = 0; // of the current deviant streak
        QDateTime streakStart;
        bool warned = false;
    };
    struct Camera {
        std::array<Track, kDetections> tracks;
        Status status;
    };

    int onsetCycles_;
    int recoveryCycles_;
    std::array<Camera, kCameras> cameras_;
};
