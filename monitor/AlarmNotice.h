#pragma once

#include "monitor/CameraStation.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

class CycleController;

// What the main window shows of an alarm, composed without a screen: the
// banner's two lines in the display language (what happened, on which camera
// and regions, and what the operator does next), the phase of the flashing
// frame, and which camera layouts the grid may take while the alarm stands
// (an alarmed camera is never pushed off the screen).
//
// GUI thread only (reads the controller and the stations).
class AlarmNotice {
public:
    using TextLookup = std::function<QString(int row)>;
    static constexpr int kFlash_ms = 500; // the frame is lit and dark in turns

    // One alarmed camera of the shown alarm.
    struct Camera {
        int camera = 0; // display order, from 0
        CameraStation::Evidence evidence = CameraStation::Evidence::kJudged;
        std::vector<int> ngRegions; // region numbers from 1
    };

    explicit AlarmNotice(TextLookup text);

    // Which cameras are alarmed is read from the controller's verdicts at every
    // refresh; their NG regions from the stations only with kReadRegions, when
    // no judging can be out (the controller has just raised the alarm), and
    // kept from then on otherwise.
    enum class Regions { kRead, kKeep };

    // Takes the alarm as the controller has it now; `now_ms` starts the
    // flashing when the alarm is new. True when the banner's words changed.
    bool refresh(const CycleController& controller, const std::vector<CameraStation*>& stations,
        int machineType, qint64 now_ms, Regions regions = Regions::kRead);
    // The same from what was read (tests, and refresh itself).
    bool show(
        bool alarmShown, int detect, int machineType, const std::vector<Camera>& alarmed, qint64 now_ms);

    bool shown() const { return shown_; }
    // "Camera 2 Mold alarm: region 3, 5" for every alarmed camera: one per
    // line for up to two, else side by side.
    const QString& what() const { return what_; }
    // "Take the part out of the mould, then press "Re-detected"".
    const QString& todo() const { return todo_; }
    // The flashing frame is lit at `now_ms` (dark without an alarm).
    bool frameLit(qint64 now_ms) const;

    // The layout a tap or a choice may give the grid: `requested` (a camera
    // index, or -1 for all), except that while an alarm stands one camera is
    // shown alone only when no other camera is alarmed.
    int allowedLayout(int requested) const;
    const std::vector<Camera>& alarmed() const { return alarmed_; }

private:
    QString cameraLine(const Camera& camera, int detect, int machineType) const;
    QString detectionName(int detect, int machineType) const;

    TextLookup text_;
    bool shown_ = false;
    qint64 since_ms_ = 0;
    std::vector<Camera> alarmed_;
    QString what_;
    QString todo_;
};
