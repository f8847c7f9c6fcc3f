/*
 * Carries the settings' actions to the camera stations and, through callbacks, to the main window.
 * Calls for one camera look up its station by index and do nothing when there is none. Most camera
 * settings are handed as a small function to the station's supervisor, which runs it on the
 * device; restoring the defaults goes to the device directly, because its values are wanted at
 * once. The loops over detections skip those that the live parameter block has switched off.
 */
#include "settings/StationSettingsTargets.h"

#include "app/SystemParams.h"
#include "cameras/CameraInterface.h"
#include "cameras/CameraSupervisor.h"
#include "monitor/LiveCameraStation.h"
#include "teach/RegionSetSaver.h"
#include "vision/DetectionEngine.h"
#include "vision/RegionParamSet.h"

#include <QtDebug>

namespace {

constexpr int kEnabledFirst = 119; // detection d is enabled by 119 + d
constexpr int kMachineType = 189;

} // namespace

// The stations and the parameter block are kept as references: both must outlive this object, and
// later changes to them are seen here.
StationSettingsTargets::StationSettingsTargets(
    const std::vector<std::unique_ptr<LiveCameraStation>>& stations, const SystemParams& params,
    QSqlDatabase regionDb, int detectCount, Window window)
    : stations_(stations)
    , params_(params)
    , regionDb_(std::move(regionDb))
    , detectCount_(detectCount)
    , window_(std::move(window))
{ }

// The range check lets callers pass an index unchecked; they have to test for nullptr.
LiveCameraStation* StationSettingsTargets::station(int camera) const
{
    if (camera < 0 || camera >= static_cast<int>(stations_.size()))
        return nullptr;
    return stations_[static_cast<size_t>(camera)].get();
}

bool StationSettingsTargets::enabled(int detect) const
{
    // The count is tested first, so no switch beyond the configured detections is read. With two
    // detections, 0 and 1 are looked up at 119 and 120. The live block is read at each call, so
    // new values must be in it before a retraining starts.
    return detect < detectCount_ && params_[kEnabledFirst + detect] != 0;
}

int StationSettingsTargets::cameraCount() const
{
    return static_cast<int>(stations_.size());
}

bool StationSettingsTargets::thermal(int camera) const
{
    const LiveCameraStation* s = station(camera);
    return s && s->thermal();
}

void StationSettingsTargets::applyTuning(int camera, Tuning which, int value)
{
    LiveCameraStation* s = station(camera);
    if (!s)
        return;
    // A camera being reconnected gets it once it is back.
    s->supervisor().useDevice([which, value](CameraInterface& device) {
        // The values are captured by copy, since this may run after applyTuning() has returned.
        switch (which) {
        case Exposure:
            device.SetExposure(value);
            break;
        case Gain:
            device.SetGain(value);
            break;
        case Clarity:
            device.SetSharpness(value);
            break;
        case Truth:
            device.SetContrast(value);
            break;
        case Gamma:
            device.SetGamma(value);
            break;
        // The count is not a setting; it is named so that the switch covers the whole enum.
        case TuningCount:
            break;
        }
    });
}

void StationSettingsTargets::applyMirror(int camera, bool horizontal, bool vertical)
{
    if (LiveCameraStation* s = station(camera))
        s->supervisor().useDevice(
            [horizontal, vertical](CameraInterface& device) { device.SetMirror(horizontal, vertical); });
}

void StationSettingsTargets::applyShading(bool on)
{
    for (const auto& s : stations_)
        s->supervisor().useDevice([on](CameraInterface& device) { device.SetWdr(on); });
}

void StationSettingsTargets::autoExposure(int camera)
{
    if (LiveCameraStation* s = station(camera))
        s->supervisor().useDevice([](CameraInterface& device) { device.AutoExposure(); });
}

void StationSettingsTargets::restoreDefaults(int camera, SystemParams& edit)
{
    LiveCameraStation* s = station(camera);
    if (!s)
        return;
    // The values are read back into the dialog now; a camera being reconnected has none.
    if (s->supervisor().driverBusy()) {
        qWarning() << "camera" << camera + 1 << "is being reconnected: its defaults are not restored";
        return;
    }
    // Hands over the address of the dialog's block, so the values read back do not go into the
    // live one.
    s->device().RestoreDefaults(&edit[0], camera);
}

void StationSettingsTargets::showCamera(int camera)
{
    // Calling an empty std::function throws, so a callback that was not set is skipped.
    if (window_.showCamera)
        window_.showCamera(camera);
}

void StationSettingsTargets::reapplyLiveTuning(int camera)
{
    if (LiveCameraStation* s = station(camera))
        s->supervisor().applyTuning();
}

void StationSettingsTargets::setTriggerMode(int camera)
{
    if (LiveCameraStation* s = station(camera))
        s->supervisor().useDevice([](CameraInterface& device) { device.SetFreeRunning(); });
}

void StationSettingsTargets::retimeAcquisition(int camera)
{
    if (LiveCameraStation* s = station(camera))
        s->supervisor().applyFrameRate();
}

void StationSettingsTargets::reteachLocation(int camera)
{
    LiveCameraStation* s = station(camera);
    if (!s)
        return;
    for (int d = 0; d < RegionParamSet::kDetections; ++d) {
        if (!enabled(d))
            continue;
        s->reteachLocation(d);
    }
}

// False stands for a missing station as well as for a table that was not written. Nothing is
// undone when the save fails: the copy has been made by then. The machine type comes from the live
// block, which must hold the new value already.
bool StationSettingsTargets::copyPairedDetections(int camera)
{
    LiveCameraStation* s = station(camera);
    if (!s)
        return false;
    CopyPara(s->activeRegions(), params_[kMachineType], &s->engine());
    if (!s->activeRegions().SaveRegionTable(regionDb_)) {
        qWarning() << "camera" << camera + 1 << ": region table not saved after the paired-detection copy";
        return false;
    }
    return true;
}

void StationSettingsTargets::retrainEnabled(int camera, bool locationFirst)
{
    LiveCameraStation* s = station(camera);
    if (!s)
        return;
    for (int d = 0; d < RegionParamSet::kDetections; ++d) {
        if (!enabled(d))
            continue;
        // trainDetection() of the station takes in the target location; the engine's
        // TrainRegions() is enough when the location has just been taught again, and spares doing
        // it twice.
        if (locationFirst)
            s->trainDetection(d);
        else
            s->engine().TrainRegions(d);
    }
}

void StationSettingsTargets::followMouldSide()
{
    if (window_.followMouldSide)
        window_.followMouldSide();
}

void StationSettingsTargets::repaintViews()
{
    if (window_.repaintViews)
        window_.repaintViews();
}
