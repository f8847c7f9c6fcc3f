#pragma once

class SystemParams;

// What the parameter pages and the apply step act on beyond the parameter block:
// the running cameras, their detection state and the main window. Production
// drives the camera stations (StationSettingsTargets); tests record the calls.
// Camera indices are display positions 0..cameraCount()-1. GUI thread only.
class SettingsTargets {
public:
    // The five tuning boxes of the camera page, in parameter order (block k,
    // 8 + k, 16 + k, 24 + k, 32 + k).
    enum Tuning { Exposure, Gain, Clarity, Truth, Gamma, TuningCount };

    virtual ~SettingsTargets() = default;

    virtual int cameraCount() const = 0;
    virtual bool thermal(int camera) const = 0;

    // --- live tuning from the camera page: reaches the camera at once ---------
    virtual void applyTuning(int camera, Tuning which, int value) = 0;
    virtual void applyMirror(int camera, bool horizontal, bool vertical) = 0;
    // "Automatic shading" applies to every camera.
    virtual void applyShading(bool on) = 0;
    virtual void autoExposure(int camera) = 0;
    // The camera back to its factory settings; the levels it reads back land in `edit`.
    virtual void restoreDefaults(int camera, SystemParams& edit) = 0;
    // The main window shows this camera (the camera page's "Switch C").
    virtual void showCamera(int camera) = 0;

    // --- the apply step's follow-up actions ------------------------------------
    // A declined save: the camera gets the live block's tuning back.
    virtual void reapplyLiveTuning(int camera) = 0;
    // "Use External Trigger" changed: the camera's trigger mode is set again.
    virtual void setTriggerMode(int camera) = 0;
    // "Speed" changed: acquisition stops, takes the new frame rate and starts again.
    virtual void retimeAcquisition(int camera) = 0;
    // Target location and alignment reference of every enabled detection again.
    virtual void reteachLocation(int camera) = 0;
    // Product regions copied to the paired mould detection; false when its
    // region table could not be written.
    virtual bool copyPairedDetections(int camera) = 0;
    // Every enabled detection retrained; locationFirst re-teaches its target location first.
    virtual void retrainEnabled(int camera, bool locationFirst) = 0;
    // Two-colour and turntable machines: the live block names the left or the
    // right mould; the monitor watches that side next.
    virtual void followMouldSide() = 0;
    virtual void repaintViews() = 0;
};
