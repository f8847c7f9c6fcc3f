#pragma once

#include "vision/CameraHealth.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <limits>
#include <vector>

// What the cycle controller needs of one camera: its driver (frames, live flag)
// and its detection state (verdicts, templates, result images). The camera view
// implements it in production; tests script it.
//
// Detection indices are 0..7 as the controller uses them. Every call comes from
// the GUI thread, except the work judgingWork returns, which the controller
// runs on the detection pool and keeps every other call away from the station
// until finishJudging; saveFailImage/updateFailImage take the image-slot lock
// inside (AlarmImageStore), never the caller.
//
// A verdict comes before its picture: judging makes the verdict only, and
// once the controller has taken it into the outputs (and published them) it
// calls composePicture, which makes the corrected frame for the screen, the
// NG ring and the result images, on the station's worker where it has one.
// Whatever reads those pictures afterwards sees the judged frame's.
class CameraStation {
public:
    // Whether the last judging's verdict is evidence about the mould. Anything
    // but kJudged is "not judged": the interlocks count it as NG, and nothing
    // reports it as OK.
    enum class Evidence {
        kJudged = 0,
        kNoNewPicture, // no frame arrived since the detection's trigger
        kTemplatesDoNotFit, // taught pictures or regions of another frame size
        kDetectionOff, // the detection is switched off (the controller's own finding)
        kNoTemperature, // a temperature reading failed, is stale or implausible
        kNotRun, // nothing judged this detection yet (the controller's own finding)
    };

    virtual ~CameraStation() = default;

    // Copies the driver's newest frame into the view; true when a new frame had
    // arrived since the last call (counted for the frames-per-second display).
    virtual bool grabFrame() = 0;
    // The camera is delivering frames.
    virtual bool isLive() const = 0;
    virtual void whiteBalanceOnce() = 0;
    // The simulated driver moves on to its next sample image.
    virtual void nextSimulatedImage() = 0;
    virtual bool usesSimulatedDriver() const = 0;

    // The controller arms a detection: frames that reached the station before
    // trigger_ms (the controller clock's monotonic_ms) are no evidence for it.
    // The next judging of `detect` takes the newest frame first.
    virtual void armDetection(int /*detect*/, qint64 /*trigger_ms*/) { }
    // When (the controller clock's monotonic_ms) the newest frame reached the
    // station; the largest value when the station cannot tell.
    virtual qint64 frameArrived_ms() const { return std::numeric_limits<qint64>::max(); }
    // Of the last judging (runDetection or judgingWork + finishJudging):
    // kJudged, or why its verdict does not count. cameraOk() is false whenever
    // it is not kJudged.
    virtual Evidence evidence() const { return Evidence::kJudged; }

    // Aligns and corrects the current frame, copies it to the display and judges
    // every region of `detect`; sets the camera and temperature verdicts.
    virtual void runDetection(int detect) = 0;
    // The same in three steps, so the frame-bound part runs on a worker and the
    // result row waits until the verdict is out: the work (align, correct,
    // judge; empty when the station judges only on the GUI thread, by
    // runDetection), then finishJudging (the verdict to the station and the
    // display), then recordResults (the result row).
    virtual std::function<void()> judgingWork(int /*detect*/) { return {}; }
    virtual void finishJudging(int /*detect*/) { }
    // After the verdict of `detect` is out (runDetection or finishJudging, then
    // the outputs published): the picture of the judged frame is made, off the
    // GUI thread where the station has a worker.
    virtual void composePicture(int /*detect*/) { }
    // The last judged detection has no region with a verdict: it judged
    // nothing (camera OK) and is shown as not taught.
    virtual bool nothingTaught() const { return false; }
    virtual void recordResults(int /*detect*/) { }
    // Returns when work the station runs on a worker (judging, teaching) has
    // ended: before the editor or the alarm screen reaches into the station.
    virtual void waitForWork() { }
    // Checks the health of the frame runDetection judged last (after the
    // verdict is out); unchecked when the camera has no check.
    virtual HealthReading checkHealth(int /*detect*/) { return HealthReading(); }
    // Camera verdict of the last judged detection (false = NG).
    virtual bool cameraOk() const = 0;
    // Temperature verdict of the last judged detection (false = alarm).
    virtual bool temperatureOk() const = 0;
    // Output choices (0 "N1" .. 8 "N10") of the regions of `detect` that are NG now.
    virtual std::vector<int> ngRegionOutputs(int detect) const = 0;
    // Numbers (from 1) of the regions of `detect` that are NG now.
    virtual std::vector<int> ngRegions(int detect) const
    {
        (void)detect;
        return {};
    }
    // The located frame of the verdict just taken goes into the ring of the
    // three most recent NG frames (once its picture is made, when it is not yet).
    virtual void keepNgFrame(int detect) = 0;

    // Template 0 of `detect` from the current frame, saved to its file. False
    // when the file cannot be written (the old template 0 stays; recorded).
    virtual bool saveReTrainImage(int detect) = 0;
    // Teaches the detection again from its templates; may run on a worker, in
    // which case the station's next judging waits for it.
    virtual void trainDetection(int detect) = 0;
    // Every template file but template 0's and all but template 0 in memory go;
    // template 0 is replaced when its successor is written. Retrain follows.
    virtual void deleteTemplates() = 0;
    // Clears the ignore points of `detect` and saves the empty ignore-point file.
    virtual void clearIgnorePoints(int detect) = 0;
    // Result OK and every region's per-cycle state reset, for every detection.
    virtual void resetResults() = 0;

    // The annotated frame into the image store's NG (ok = false) or OK slot;
    // doorTriggered adds the safety-door note to the image.
    virtual void saveFailImage(int detect, bool ok, bool doorTriggered) = 0;
    // Stamps "Alarm clear method:" and the method named by imageState (4 to 8)
    // on the image in the store's NG or OK slot.
    virtual void updateFailImage(int detect, bool ok, int imageState) = 0;
    // The current frame as a test image (32-bit on colour cameras, else 8-bit grey).
    virtual bool saveTestImage(const QString& path) = 0;

    // The per-region results of `detect` go to the camera's report form.
    virtual void handResultsToReport(int detect) = 0;
    // The view's 1000 ms NG display timer starts over.
    virtual void restartNgDisplayTimer() = 0;
};
