/*
 * Gathers the cameras judged in a round and, on checkDue(), passes one health reading of each to
 * the watch. Only a change in a camera's warning goes further: to the record, the signal and, with
 * the stop setting on, the outputs. beginRound() has to come before cameraJudged(), which
 * otherwise queues nothing.
 */
#include "monitor/CycleHealth.h"

#include "app/Clock.h"
#include "io/ControlPort.h"
#include "monitor/CameraStation.h"
#include "monitor/CycleController.h"
#include "monitor/CycleParameters.h"
#include "monitor/ScreenTexts.h"

#include <QDebug>

using namespace cycle;

CycleHealth::CycleHealth(CycleController& controller, const HealthSettings& settings)
    : c_(controller)
    , settings_(settings)
    , watch_(settings.onsetCycles, settings.recoveryCycles)
{ }

bool CycleHealth::stopHeld() const
{
    return settings_.stopMachine && watch_.anyWarning();
}

void CycleHealth::beginRound()
{
    inRound_ = true;
    due_.clear();
}

void CycleHealth::cameraJudged(int camera)
{
    if (settings_.enabled && inRound_)
        due_.push_back(camera);
}

void CycleHealth::checkDue(int detect)
{
    for (int c : due_)
        observe(c, detect, c_.cameras_[static_cast<size_t>(c)]->checkHealth(detect));
    // Emptied here, so a second call in the same round adds no further readings to the watch's
    // cycle counts.
    due_.clear();
}

void CycleHealth::observe(int camera, int detect, const HealthReading& reading)
{
    const CameraHealthWatch::Change change = watch_.observe(camera, detect, reading, c_.clock_.now());
    if (change == CameraHealthWatch::Change::None)
        return;
    const CameraHealthWatch::Status status = watch_.status(camera);
    if (change == CameraHealthWatch::Change::Onset) {
        const QString found = screentexts::healthFindings(status.findings, c_.services_.text);
        qWarning() << "camera" << camera + 1 << "health warning:" << found << "since" << status.since;
        c_.record(c_.text(kTextHealthOnset).arg(camera + 1).arg(found));
        // Only ever adds a stop.
        if (stopHeld()) {
            // Read before the alarm is switched on below: an output already on belongs to
            // something else. Once true it stays true through a second camera's onset.
            raisedAlarm_ = raisedAlarm_ || !c_.port_.outputOn(kAlarm);
            c_.setOutput(kClamp, true);
            c_.setOutput(kAlarm, true);
            c_.publish();
        }
    } else {
        qInfo() << "camera" << camera + 1 << "health warning ended";
        c_.record(c_.text(kTextHealthRecovery).arg(camera + 1));
        // The alarm output it switched on goes off again unless an alarm wants
        // it; the clamp waits for a mould judged OK, as after any hold.
        if (raisedAlarm_ && !stopHeld()) {
            // Given up even while an alarm is shown; the output then stays on for that alarm.
            raisedAlarm_ = false;
            if (c_.displayState_ != CycleController::kAlarmShown) {
                c_.setOutput(kAlarm, false);
                c_.publish();
            }
        }
    }
    // Reached for an onset and for a recovery, never for an unchanged reading.
    emit c_.sigCameraHealth(camera, status.warning, status.findings, status.since);
}
