/*
 * Reads the health settings from an ini file and turns single readings into a camera-wide warning.
 * A missing or unusable key falls back to the default held in the settings struct.
 * CameraHealthWatch::observe counts streaks per camera and detection, then derives the camera's
 * Status from those tracks. Its return value reports only the moment a warning starts or ends;
 * status and anyWarning give the standing state in between.
 */
#include "vision/CameraHealthWatch.h"

#include <QSettings>
#include <QtDebug>

#include <algorithm>

namespace {

// A missing key falls back silently, while a present but unusable one also logs a warning. Zero,
// negative numbers, text and NaN all fail the test.
double positive(QSettings& settings, const char* key, double fallback)
{
    const QString name = QLatin1String(key);
    if (!settings.contains(name))
        return fallback;
    bool ok = false;
    const double value = settings.value(name).toDouble(&ok);
    if (ok && value > 0)
        return value;
    qWarning() << "moldmonitor.ini: health" << key << "is not a positive number; the default" << fallback
               << "is used";
    return fallback;
}

// The fraction is cut off before clamping: 2.7 gives 2, 0.5 gives 0 and then 1, and 5000 gives
// 1000.
int cycles(QSettings& settings, const char* key, int fallback)
{
    const double value = positive(settings, key, fallback);
    return std::clamp(static_cast<int>(value), 1, 1000);
}

bool flag(QSettings& settings, const char* key, bool fallback)
{
    const QString name = QLatin1String(key);
    if (!settings.contains(name))
        return fallback;
    const QString value = settings.value(name).toString().trimmed().toLower();
    if (value == QLatin1String("true") || value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("false") || value == QLatin1String("0"))
        return false;
    qWarning() << "moldmonitor.ini: health" << key << "is neither true nor false; the default" << fallback
               << "is used";
    return fallback;
}

} // namespace

HealthSettings HealthSettings::read(const QString& settingsFile)
{
    HealthSettings read;
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("health"));
    // Each field is passed as its own fallback, so the defaults live only in the struct
    // declarations.
    read.enabled = flag(settings, "enabled", read.enabled);
    read.onsetCycles = cycles(settings, "onsetCycles", read.onsetCycles);
    read.recoveryCycles = cycles(settings, "recoveryCycles", read.recoveryCycles);
    read.stopMachine = flag(settings, "stopMachine", read.stopMachine);
    HealthLimits& limits = read.limits;
    limits.minSharpness = positive(settings, "minSharpness", limits.minSharpness);
    limits.minTileSharpness = positive(settings, "minTileSharpness", limits.minTileSharpness);
    limits.minBrightness = positive(settings, "minBrightness", limits.minBrightness);
    limits.maxBrightness = positive(settings, "maxBrightness", limits.maxBrightness);
    limits.minContrast = positive(settings, "minContrast", limits.minContrast);
    limits.maxShift_px = positive(settings, "maxShiftPx", limits.maxShift_px);
    limits.maxTurn_deg = positive(settings, "maxTurnDeg", limits.maxTurn_deg);
    return read;
}

CameraHealthWatch::CameraHealthWatch(int onsetCycles, int recoveryCycles)
    : onsetCycles_(std::max(onsetCycles, 1))
    , recoveryCycles_(std::max(recoveryCycles, 1))
{ }

const CameraHealthWatch::Status& CameraHealthWatch::status(int camera) const
{
    // An out-of-range camera gets this shared empty status, so the returned reference stays valid.
    // For a real camera the reference shows later changes made by observe.
    static const Status none;
    return camera >= 0 && camera < kCameras ? cameras_[static_cast<size_t>(camera)].status : none;
}

bool CameraHealthWatch::anyWarning() const
{
    return std::any_of(cameras_.begin(), cameras_.end(), [](const Camera& c) { return c.status.warning; });
}

CameraHealthWatch::Change CameraHealthWatch::observe(
    int camera, int detect, const HealthReading& reading, const QDateTime& now)
{
    // An unchecked reading leaves both counters alone, so a streak carries on across it.
    if (camera < 0 || camera >= kCameras || detect < 0 || detect >= kDetections || !reading.checked)
        return Change::None;
    Camera& cam = cameras_[static_cast<size_t>(camera)];
    Track& track = cam.tracks[static_cast<size_t>(detect)];

    if (reading.findings) {
        // The first deviant check after a clean one opens a new streak, with its own start time
        // and findings.
        if (track.deviant == 0) {
            track.streakStart = now;
            track.findings = 0;
        }
        ++track.deviant;
        track.clean = 0;
        track.findings |= reading.findings;
        if (track.deviant >= onsetCycles_)
            track.warned = true;
    } else {
        // One clean check ends the deviant streak but not the warning. With recoveryCycles 2, the
        // sequence clean, deviant, clean, clean clears the track only at the last check.
        ++track.clean;
        track.deviant = 0;
        if (track.clean >= recoveryCycles_)
            track.warned = false;
    }

    const bool warned
        = std::any_of(cam.tracks.begin(), cam.tracks.end(), [](const Track& t) { return t.warned; });
    Status& status = cam.status;
    // Only this call's track has changed, so it is the one that raised the warning, and its
    // findings and start describe the whole streak. With onsetCycles 3, since is the time of the
    // first of the three checks.
    if (warned && !status.warning) {
        status.warning = true;
        status.findings = track.findings;
        status.since = track.streakStart;
        return Change::Onset;
    }
    if (!warned && status.warning) {
        status = Status();
        return Change::Recovery;
    }
    // A detection still short of its own onset adds nothing to the camera's findings.
    if (warned && track.warned && reading.findings)
        status.findings |= reading.findings;
    return Change::None;
}
