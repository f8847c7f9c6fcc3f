#pragma once

#include "settings/SettingsTargets.h"

#include <QSqlDatabase>

#include <functional>
#include <memory>
#include <vector>

class LiveCameraStation;

// The settings' targets on the running monitor: the camera stations (driver,
// supervision, detection engine, active region set) and, through callbacks,
// the main window. GUI thread only.
class StationSettingsTargets : public SettingsTargets {
public:
    struct Window {
        std::function<void(int camera)> showCamera;
        std::function<void()> followMouldSide; // the cycle controller's
        std::function<void()> repaintViews;
    };

    // params: the live block; regionDb: the "dbIn" connection the region tables are saved on.
    StationSettingsTargets(const std::vector<std::unique_ptr<LiveCameraStation>>& stations,
        const SystemParams& params, QSqlDatabase regionDb, int detectCount, Window window);

    int cameraCount() const override;
    bool thermal(int camera) const override;
    void applyTuning(int camera, Tuning which, int value) override;
    void applyMirror(int camera, bool horizontal, bool vertical) override;
    void applyShading(bool on) override;
    void autoExposure(int camera) override;
    void restoreDefaults(int camera, SystemParams& edit) override;
    void showCamera(int camera) override;
    void reapplyLiveTuning(int camera) override;
    void setTriggerMode(int camera) override;
    void retimeAcquisition(int camera) override;
    void reteachLocation(int camera) override;
    bool copyPairedDetections(int camera) override;
    void retrainEnabled(int camera, bool locationFirst) override;
    void followMouldSide() override;
    void repaintViews() override;

private:
    LiveCameraStation* station(int camera) const;
    bool enabled(int detect) const;

    const std::vector<std::unique_ptr<LiveCameraStation>>& stations_;
    const SystemParams& params_;
    QSqlDatabase regionDb_;
    int detectCount_;
    Window window_;
};
