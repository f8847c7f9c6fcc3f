/*
 * Lets tests check which effects settings code asks for, without any camera present. A test sets
 * cameras and thermalCameras first, runs the code, then compares calls or actions() with the lines
 * it expects. The two queries leave no line, so reading them does not disturb the comparison.
 */
#pragma once

#include "app/SystemParams.h"
#include "settings/SettingsTargets.h"

#include <QString>
#include <QStringList>

// Stands in for the cameras and the main window: every call is kept as a line
// ("reteachLocation 1"), in order, and thermal cameras are named by the test.
class RecordingTargets : public SettingsTargets {
public:
    int cameras = 2;
    QList<int> thermalCameras;
    QStringList calls;

    int cameraCount() const override { return cameras; }
    bool thermal(int camera) const override { return thermalCameras.contains(camera); }
    void applyTuning(int camera, Tuning which, int value) override
    {
        // The tuning is written as its enumerator's number, so expected lines depend on the values
        // in Tuning.
        log(QStringLiteral("applyTuning %1 %2 %3").arg(camera).arg(which).arg(value));
    }
    void applyMirror(int camera, bool horizontal, bool vertical) override
    {
        // Flags appear as 1 or 0: camera 0 mirrored only horizontally gives "applyMirror 0 1 0".
        log(QStringLiteral("applyMirror %1 %2 %3").arg(camera).arg(horizontal).arg(vertical));
    }
    void applyShading(bool on) override { log(QStringLiteral("applyShading %1").arg(on)); }
    void autoExposure(int camera) override { log(QStringLiteral("autoExposure %1").arg(camera)); }
    void restoreDefaults(int camera, SystemParams& edit) override
    {
        // Changes the caller's parameters as well as logging, so a test can see the value arrive:
        // for camera 1 it lands in edit[1].
        edit[camera] = 42; // the exposure the camera reads back
        log(QStringLiteral("restoreDefaults %1").arg(camera));
    }
    void showCamera(int camera) override { log(QStringLiteral("showCamera %1").arg(camera)); }
    void reapplyLiveTuning(int camera) override { log(QStringLiteral("reapplyLiveTuning %1").arg(camera)); }
    void setTriggerMode(int camera) override { log(QStringLiteral("setTriggerMode %1").arg(camera)); }
    void retimeAcquisition(int camera) override { log(QStringLiteral("retimeAcquisition %1").arg(camera)); }
    void reteachLocation(int camera) override { log(QStringLiteral("reteachLocation %1").arg(camera)); }
    bool copyPairedDetections(int camera) override
    {
        log(QStringLiteral("copyPairedDetections %1").arg(camera));
        // Reports success each time, so callers are seen only on their successful path.
        return true;
    }
    void retrainEnabled(int camera, bool locationFirst) override
    {
        log(QStringLiteral("retrainEnabled %1 %2").arg(camera).arg(locationFirst));
    }
    void followMouldSide() override { log(QStringLiteral("followMouldSide")); }
    void repaintViews() override { log(QStringLiteral("repaintViews")); }

    // The calls without the repaints, which close every apply.
    QStringList actions() const
    {
        // Only an exact match is left out and the order is kept: "reteachLocation 1",
        // "repaintViews" becomes just "reteachLocation 1".
        QStringList out;
        for (const QString& call : calls)
            if (call != QLatin1String("repaintViews"))
                out << call;
        return out;
    }

private:
    void log(const QString& call) { calls << call; }
};
