#pragma once

#include "monitor/CameraStation.h"
#include "results/CameraReportForm_Model.h"
#include "vision/CameraDetectionState.h"
#include "vision/CameraHealthWatch.h"

#include <QImage>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class AlarmImageStore;
class AlarmPicture;
class CameraInterface;
class CameraSupervisor;
class Clock;
class ClockTimer;
class DetectionEngine;
class DetectionPool;
class OperationRecord;
class RegionParamSet;
class ResultRecordSink;
class SystemParams;

// One camera as the cycle controller drives it: the camera's driver, its
// detection state (frames, templates, ignore points, NG ring, verdicts), its
// active region set from PARAM.db and the detection engine over them, and the
// annotated result images it hands to the alarm image store. The camera view
// only shows what this object holds.
//
// Built in the camera view's order: query the camera and apply its stored
// parameters, load templates and ignore points, load the active region set,
// build the engine (which trains every enabled detection), give a thermal
// camera its regions, start grabbing and the once-a-second camera watch.
//
// Evidence: a judging counts (kJudged) only when it judged a frame that
// reached the station at or after the detection's trigger (armDetection; with
// no arming, a frame newer than the station's previous judging), of the size
// the station was built for, with templates and regions that fit it, and every
// temperature region read. Otherwise the verdict is NG and evidence() says why;
// the result row says NG with the reason, the report and the result image show
// the unjudged regions as NG without a value. A frame counts from the moment
// grabFrame copied it (the services' clock); judging first takes the newest.
// Taught pictures that do not fit are recorded once when they start not to
// fit (per camera), and logged once per detection.
//
// Threads: GUI thread, but for its work on the detection pool: the judging
// work it hands out (a thermal camera's also reads its temperatures through
// the driver), the picture work that follows each verdict (composePicture:
// the located frame and the display picture, written into buffers nobody on
// the GUI thread reads until it is committed) and, given a pool, its
// teaching. Its works run one after another, each waiting for the one
// before. While a judging or picture work is out, grabFrame skips the frame
// (teaching never reads it), and judging waits for the picture work before
// it takes the next frame; while any work is out,
// engine(), state(), activeRegions(), refreshTemperatureRegions() and whatever
// reads or writes templates wait for it to end, so nobody on the GUI thread
// retrains or rewrites what it reads; the screen's own reads (shownState(),
// displayImage()) need no wait, as no work writes what they show. The
// driver's callback thread only fills the driver's frame buffer, which
// grabFrame() copies under the driver's frame lock. While the supervisor's
// worker stops or reconnects a lost camera (CameraSupervisor::driverBusy) the
// station calls nothing of the driver: grabFrame takes nothing, the camera is
// not live and a judging has no new picture; what it asks of the driver goes
// through the supervisor's useDevice, and a job waits for temperature reads
// handed out before it. Result pictures reach the saving thread only through
// AlarmImageStore, which takes the image-slot lock inside: saveFailImage
// copies what a picture is drawn from, and the saving thread draws it.
class LiveCameraStation : public CameraStation {
public:
    using TextLookup = std::function<QString(int row)>;

    struct Services {
        const SystemParams* params = nullptr; // the live block, read at every use
        Clock* clock = nullptr;
        OperationRecord* record = nullptr; // "REG RUN ERROR" and camera losses
        ResultRecordSink* results = nullptr; // optional: res_report rows
        AlarmImageStore* images = nullptr; // optional: result images go nowhere without it
        TextLookup text; // text entry in the display language
        HealthSettings health; // the camera health check's limits
        DetectionPool* pool = nullptr; // optional: without it the station teaches on the GUI thread
        // A grabbing camera that sends no frame this long is lost (0: the supervisor's default).
        int streamSilence_ms = 0;
    };

    // camera: index in display order (0..7). regionDb: the GUI thread's "dbIn"
    // connection, used only while the constructor loads the active set.
    LiveCameraStation(int camera, CameraInterface& device, QSqlDatabase regionDb, int detectCount,
        int maxTemplates, const Services& services);
    ~LiveCameraStation() override;
    LiveCameraStation(const LiveCameraStation&) = delete;
    LiveCameraStation& operator=(const LiveCameraStation&) = delete;

    // --- CameraStation --------------------------------------------------------
    bool grabFrame() override;
    bool isLive() const override;
    void whiteBalanceOnce() override;
    void nextSimulatedImage() override;
    bool usesSimulatedDriver() const override { return simulated_; }
    void armDetection(int detect, qint64 trigger_ms) override;
    qint64 frameArrived_ms() const override { return frameSeq_ > 0 ? frameArrived_ms_ : -1; }
    // kNotRun until the first judging and after resetResults (cameraOk() is
    // then the reset's OK, which the controller does not take as a verdict);
    // otherwise the last judging's: kJudged, kNoNewPicture, kTemplatesDoNotFit
    // or kNoTemperature.
    Evidence evidence() const override { return evidence_; }
    void runDetection(int detect) override;
    std::function<void()> judgingWork(int detect) override;
    void finishJudging(int detect) override;
    // The located frame, the display picture and (when kept) the NG ring's
    // copy, made on the pool given one; committed here on the next call that
    // shows or reads them (displayImage, grabFrame, state, engine, result
    // pictures), which waits for it only when it has not ended.
    void composePicture(int detect) override;
    bool nothingTaught() const override { return evidence_ == Evidence::kJudged && state_->nothingTaught; }
    void recordResults(int detect) override;
    void waitForWork() override;
    HealthReading checkHealth(int detect) override;
    bool cameraOk() const override;
    bool temperatureOk() const override;
    std::vector<int> ngRegionOutputs(int detect) const override;
    std::vector<int> ngRegions(int detect) const override;
    void keepNgFrame(int detect) override;
    bool saveReTrainImage(int detect) override;
    void trainDetection(int detect) override;
    void deleteTemplates() override;
    void clearIgnorePoints(int detect) override;
    void resetResults() override;
    void saveFailImage(int detect, bool ok, bool doorTriggered) override;
    void updateFailImage(int detect, bool ok, int imageState) override;
    bool saveTestImage(const QString& path) override;
    void handResultsToReport(int detect) override;
    void restartNgDisplayTimer() override;

    // --- what the camera view and the editor read -------------------------------
    int camera() const { return camera_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool thermal() const { return thermal_; }
    // False when a stored region row was damaged: the caller shows "Camera parameter file error!".
    bool regionTableIntact() const { return regionTableIntact_; }
    int framesPerSecond() const;
    // Flips every second while the NG display timer runs (the alarm blink).
    bool alarmBlink() const { return alarmBlink_; }
    // The region editor sets the blink off when it shows the live image (the
    // NG display timer goes on flipping it).
    void setAlarmBlink(bool on) { alarmBlink_ = on; }
    // Target location and alignment reference taught again from template 0
    // (after their settings changed); on a worker, given a pool.
    void reteachLocation(int detect);
    // A thermal camera is given the active set again (after the editor saved it).
    void refreshTemperatureRegions();
    // The rows of the last detection handed to the report form.
    const QList<ReportRow>& reportRows() const { return reportRows_; }
    // Called with the rows whenever handResultsToReport makes new ones.
    void setReportListener(std::function<void(const QList<ReportRow>&)> listener)
    {
        reportListener_ = std::move(listener);
    }

    // The display buffer as a 32-bit image (grey g shown as g in red, green and blue).
    QImage displayImage();
    // The located frame with the verdict, the regions of `detect` in their
    // verdict colours (NG ones with their alarm rectangles) and their labels,
    // drawn now: what saveFailImage puts into the store, to be drawn there.
    // firstNgRegion gets the number (from 1) of the first NG region, 0 when none.
    QImage resultImage(int detect, bool ok, bool doorTriggered, int* firstNgRegion = nullptr);

    // The driver and its supervision, for the settings' live camera tuning.
    // While the supervisor's worker has the driver (supervisor().driverBusy())
    // the driver is reached only through supervisor().useDevice.
    CameraInterface& device() { return device_; }
    CameraSupervisor& supervisor() { return *supervisor_; }

    // These three wait for work still running on a worker.
    CameraDetectionState& state();
    DetectionEngine& engine();
    // The region editor copies its saved edits in here; the engine reads this set.
    RegionParamSet& activeRegions();
    const RegionParamSet& regions() const { return *regions_; }
    // What the screen shows (display, outcomes, overlay, NG frames, ignore
    // points), which the judging work never writes: no wait.
    const CameraDetectionState& shownState() const { return *state_; }

private:
    int param(int n) const;
    QString text(int row) const;
    // "%1:%2/%3" or, with many regions or near the right edge, "%1:%2".
    QString regionLabel(int detect, int region, const QString& value) const;
    bool working() const; // work handed out has not ended
    bool judgingOut() const; // a judging work (which reads the raw frame) has not ended
    // The station's next work: it starts when the one before has ended.
    // readsFrame: grabFrame leaves the raw frame alone until it has ended.
    std::function<void()> chained(std::function<void()> work, bool readsFrame = false);
    // Before judging `detect`: the newest frame, and whether it is evidence for it.
    CameraDetectionState::Finding takeFrame(int detect);
    // After judging `detect`: the evidence of the verdict, its log line and record.
    void takeEvidence(int detect);
    QString misfitDetail(int detect) const;
    // What resultImage draws, as a picture drawn when it is needed.
    AlarmPicture resultPicture(int detect, bool ok, bool doorTriggered, int* firstNgRegion);
    // Result pictures are kept: the judging work copies the located frame for them.
    bool picturesLikely() const;
    // Teaching work: on the pool after the station's earlier work, or here.
    void teach(std::function<void()> work);
    // The last verdict's picture: made (here) when it was never handed out,
    // waited for when it was, and committed.
    void ensurePicture();
    // GUI thread: the picture work's display, NG ring copy and result-picture copy taken.
    void commitPicture();
    void commitPictureIfReady();

    int camera_;
    CameraInterface& device_;
    Services services_;
    int detectCount_;
    int width_ = 0;
    int height_ = 0;
    bool colour_ = false;
    bool simulated_ = false;
    bool thermal_ = false;
    bool regionTableIntact_ = true;
    bool alarmBlink_ = false;
    bool templateWriteFailing_ = false; // the last template 0 write failed (recorded once)

    Evidence evidence_ = Evidence::kNotRun;
    static constexpr int kDetections = CameraDetectionState::kDetections;
    std::array<bool, kDetections> armed_{};
    std::array<qint64, kDetections> trigger_ms_{}; // of an armed detection
    quint64 frameSeq_ = 0; // frames copied so far
    quint64 judgedSeq_ = 0; // frameSeq_ at the last judging
    qint64 frameArrived_ms_ = 0; // monotonic, when the last frame was copied
    bool frameFits_ = true; // the driver's frames are the size the station was built for
    std::array<Evidence, kDetections> lastEvidence_{}; // for the log line per onset
    std::array<bool, kDetections> misfitNoted_{}; // a not fitting detection was recorded

    std::unique_ptr<CameraDetectionState> state_;
    std::unique_ptr<RegionParamSet> regions_;
    std::unique_ptr<DetectionEngine> engine_;
    std::unique_ptr<CameraSupervisor> supervisor_;
    std::unique_ptr<ClockTimer> ngDisplayTimer_;
    std::shared_future<void> workEnded_; // of the last work handed out
    std::shared_future<void> frameFree_; // of the last judging work handed out
    // The located frame as the last judging work left it, copied on the worker
    // (written by that work only, read here once it has ended); a fresh buffer
    // each time, since a result picture may share the last one.
    std::shared_ptr<cv::Mat> judgedFrame_;
    bool judgedFrameTaken_ = false; // *judgedFrame_ is the located frame now
    // The picture of the last verdict: due until composePicture hands it out,
    // out until it is committed.
    bool pictureDue_ = false;
    bool pictureOut_ = false;
    std::shared_future<void> pictureEnded_; // of the picture work handed out
    bool pictureLast_ = false; // the last work handed out is a picture work
    std::shared_future<void> beforeLast_; // of the work before the last one handed out
    int ngFrameDue_ = -1; // the detection whose NG ring takes the picture when it is made
    QList<ReportRow> reportRows_;
    std::function<void(const QList<ReportRow>&)> reportListener_;
};
