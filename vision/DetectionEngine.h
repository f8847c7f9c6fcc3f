#pragma once

#include "vision/AlignModel.h"
#include "vision/BandModel.h"
#include "vision/CameraDetectionState.h"
#include "vision/CameraHealth.h"
#include "vision/DefectModel.h"
#include "vision/LocateModel.h"
#include "vision/RegionJudge.h"
#include "vision/SimilarityModel.h"
#include "vision/StructureModel.h"

#include <QDateTime>
#include <QVector>

#include <opencv2/core/mat.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class OperationRecord;
class RegionParamSet;
class ResultRecordSink;
class SystemParams;

// One camera's detection driver: trains a detection (target location, alignment
// reference, valid area, region models) from the templates in its
// CameraDetectionState, and judges a frame for one detection: align, correct, then
// every region of the active set, handing the result record to the result store.
//
// The engine reads the active region set and the live parameter block by
// reference, so both must outlive it; models and scratch buffers of a detection
// are made when the detection is first trained or judged.
//
// A frame is judged without correcting the whole of it: JudgeFrame finds the
// pose (alignment homography, target location) and makes only each judged
// region's rectangle of the corrected frame, the same pixels the whole
// correction gives there. The whole corrected frame (located) and the
// display picture follow after the verdict, in ComposePicture.
//
// Threads: GUI thread, except JudgeFrame and ComposePicture, which may run
// on a detection pool worker while nothing else calls this engine or writes
// its camera's state (the station that hands the work over keeps everyone
// else waiting). JudgeFrame writes only scratch buffers, the single-channel
// buffer and the held verdict and pose; ComposePicture the aligned and
// located buffers and the held picture. CommitVerdict hands the verdict to
// the state and CommitPicture the picture to the display buffer, both on the
// GUI thread, so what the screen reads (display, outcomes, overlay) is never
// half-written.
class DetectionEngine {
public:
    // The temperature of region `region` of detection `detect` in degrees
    // Celsius as the camera reads it; empty when it has no reading (failed,
    // stale or implausible to the driver).
    using TemperatureReader = std::function<std::optional<double>(int detect, int region)>;
    // Readings outside this band (or not finite) are no reading either.
    static constexpr double kLowestReading_C = -40;
    static constexpr double kHighestReading_C = 2000;
    using Finding = CameraDetectionState::Finding;

    struct Services {
        OperationRecord* record = nullptr; // "REG RUN ERROR" entries
        ResultRecordSink* results = nullptr; // the result store
        TemperatureReader readTemperature; // thermal cameras
    };

    DetectionEngine(CameraDetectionState& state, const RegionParamSet& regions, const SystemParams& params,
        Clock& clock, Services services);
    DetectionEngine(
        CameraDetectionState& state, const RegionParamSet& regions, const SystemParams& params, Clock& clock);
    ~DetectionEngine();
    DetectionEngine(const DetectionEngine&) = delete;
    DetectionEngine& operator=(const DetectionEngine&) = delete;

    // Trains every detection below detectCount that is enabled (parameter 119 + d).
    void TrainEnabled(int detectCount);
    // TrainLocate, SetReference, TrainRegions.
    void TrainDetection(int detect);
    void TrainLocate(int detect);
    void SetReference(int detect);
    // The valid area (ignore points and "Ignore Area" regions left out) and the
    // models of the detection's "Defect", "Similarity" and grey-band regions.
    void TrainRegions(int detect);

    // Aligns source onto the detection's first template. When alignment is off (or
    // the camera is a colour camera) destination shares the source's pixels.
    void Align(int detect, const cv::Mat& source, cv::Mat& destination);
    // Moves the frame so that the taught feature lies where it was taught;
    // otherwise destination becomes a copy of source.
    void CorrectFrame(int detect, const cv::Mat& source, cv::Mat& destination);
    // Judges every region of the detection on the located frame; sets the camera and
    // temperature verdicts and the region outcomes in the state and hands the result
    // record over when a region was judged.
    void Judge(int detect);
    // One frame: JudgeFrame, CommitVerdict, RecordResultRow, ComposePicture, CommitPicture.
    void RunDetection(int detect, bool displayLocated, Finding frame = Finding::kJudged);
    // The frame-bound part of the verdict, for a worker thread: the pose of the
    // raw frame (alignment, location) and every region judged on its rectangle
    // of the corrected frame, into the held verdict. A detection without a
    // region that has a verdict judges nothing: no alignment, no location,
    // camera OK, no row, the frame shown unmoved. started: when the detection
    // began, for its result row (taken by the caller: clocks live on the GUI thread).
    // frame: what the caller found about the raw frame (kNoNewFrame: nothing
    // arrived since the trigger; kTemplatesDoNotFit: the camera's frames are
    // not the size the station was built for). Anything but kJudged, and
    // templates or regions that do not fit the frame, leave the detection not
    // judged: camera NG, every verdict region unjudged, the raw frame as the
    // located one, and a result row with result 0 and the reason as its
    // description. A temperature region without a reading is unjudged alone
    // and makes the finding kNoTemperature (camera NG).
    void JudgeFrame(int detect, const QDateTime& started, Finding frame = Finding::kJudged);
    // Every template and region of the detection fits the camera's frame, and
    // no template file of it was taught on another frame.
    bool FitsFrame(int detect) const;
    // GUI thread: the held verdict, outcomes and overlay to the state; its
    // "REG RUN ERROR" records. The display follows with CommitPicture.
    void CommitVerdict();
    // After the verdict (worker-safe, as JudgeFrame): the whole corrected frame
    // of the judged frame into the located buffer (the raw frame, unmoved, for
    // a detection not judged or judging nothing), and the display picture
    // (located when displayLocated, else raw) held for CommitPicture. Nothing
    // when no frame was judged since the last one.
    void ComposePicture(bool displayLocated);
    // GUI thread: the held display picture into the display buffer.
    void CommitPicture();
    // A judged frame whose picture ComposePicture has not made yet.
    bool PictureDue() const { return pictureDue_; }
    // GUI thread, once the verdict is out: the held verdict's result row to the
    // result store (nothing when no region was judged or it was written).
    void RecordResultRow();
    // Template 0 of the detection from the raw frame (also into the located and
    // display buffers), saved to its file. The caller retrains. False when the
    // file cannot be written: the old template 0 stays, in memory and on disk.
    bool SaveReTrainImage(int detect);

    // The camera health check of detection frames (off until switched on): the
    // raw frame against template 0. It never touches the judge and runs as its
    // own step after RunDetection, once the verdict is out.
    // judgeFrozen: a repeated frame counts (not on cameras that replay pictures).
    void SetHealthCheck(bool on, const HealthLimits& limits, bool judgeFrozen);
    // Checks the frame RunDetection judged last; unchecked while the check is
    // off or the detection has only the stand-in template.
    const HealthReading& CheckHealth(int detect);
    const HealthReading& LastHealth() const { return lastHealth_; }

    // The active set was loaded or saved: its region masks are rebuilt.
    void ActiveSetChanged();

    // Output choices of the regions of `detect` that were NG in the last judge.
    std::vector<int> NgRegionOutputs(int detect) const;
    // Numbers (from 1) of the NG regions of `detect` (judged NG: an unjudged
    // region is not in the list).
    std::vector<int> NgRegions(int detect) const;
    // The result row's description of a judging that does not count (empty for kJudged).
    static QString NotJudgedDescription(Finding finding);

    CameraDetectionState& State() { return state_; }
    // Trained detections only: their valid area (empty when every pixel is judged),
    // reference norm (0 when no defect or similarity region learnt one) and models.
    bool IsTrained(int detect) const;
    const cv::Mat& ValidArea(int detect) const;
    double ReferenceNorm(int detect) const;
    const LocateModel* Locate(int detect) const;
    const AlignModel* Alignment(int detect) const;
    const DefectModel* Defect(int detect, int region) const;
    // The structure check of a "Defect" region; untrained when the region has it off.
    const StructureModel* Structure(int detect, int region) const;
    // How different a structure must be to be marked, for the next training
    // (the factory's unless a measurement sets others).
    void SetStructureLimits(const StructureModel::Limits& limits) { structureLimits_ = limits; }

private:
    struct Detection;
    // A region's rectangle clipped to the frame and its mask cut to match.
    struct Area {
        cv::Rect rect;
        cv::Mat mask;
    };

    Detection& At(int detect);
    const Detection* Find(int detect) const;
    Area RegionArea(int detect, int region) const;
    bool PrepareBand(Detection& detection, int detect, int region, const Area& area);
    void JudgeRegion(Detection& detection, int detect, int region, const Area& area, const cv::Mat& image,
        RegionResult& outcome, QVector<int>& detail);
    void JudgeRegions(int detect, const QDateTime& started); // into the held verdict
    // Some region of the detection has a verdict (functions 0, 1, 4, 5, 6, 7, 9).
    bool JudgesAnything(int detect) const;
    // The verdict of a detection that judges nothing.
    void NothingToJudge(int detect, const QDateTime& started);
    // The pose of the raw frame for `detect`: homography and target location.
    void FindFramePose(int detect, Detection& detection);
    // Where the alignment's homography must hold: the judged regions and the
    // location's search window, with a margin.
    cv::Rect AlignedArea(int detect, const Detection& detection) const;
    // The frame the regions read, as far as it is made before the regions:
    // colour frames' single channel, the whole located frame where brightness
    // matching needs its norm, and the brightness scale.
    void PrepareSource(const Detection& detection);
    // The rectangle of the (brightness-matched) corrected frame a region reads.
    cv::Mat RegionImage(const cv::Rect& rect);
    // The whole corrected frame of the held pose into `out`.
    void MakeLocated(cv::Mat& out) const;
    // The held verdict of a detection that is not judged, for `finding`.
    void NotJudged(int detect, const QDateTime& started, Finding finding);
    void ResetVerdict(int detect, const QDateTime& started);
    void CommitFindings(); // the held verdict, outcomes, overlay and errors to the state
    void RecordError(int detect, int code) const;
    bool Grey() const;

    CameraDetectionState& state_;
    const RegionParamSet& regions_;
    const SystemParams& params_;
    Clock& clock_;
    Services services_;
    std::array<std::unique_ptr<Detection>, CameraDetectionState::kDetections> detections_;
    RegionJudge judge_;
    StructureModel::Limits structureLimits_;
    // How the judged frame is corrected, from JudgeFrame to ComposePicture.
    struct Pose {
        LocateModel::Correction locate; // on the aligned frame when aligned
        bool aligned = false;
        cv::Matx33d toRaw = cv::Matx33d::eye(); // corrected pixel -> raw pixel, when aligned
        bool locatedMade = false; // the located buffer holds the corrected frame already
        bool unmoved = true; // the corrected frame is the raw one
    };
    Pose pose_;
    bool pictureDue_ = false;
    bool pictureReady_ = false;
    cv::Mat picture_; // the display picture, until CommitPicture
    cv::Mat window_; // the aligned frame's search window
    cv::Mat regionImage_; // one region's rectangle of the corrected frame
    cv::Mat matched_; // and brightness-matched
    cv::Mat regionSource_; // the frame the rectangles are cut from when it is whole (or empty)
    bool brightnessOn_ = false;
    double brightnessScale_ = 0; // what normalize would scale the corrected frame by
    // The last judge's findings until they are committed and recorded.
    struct Verdict {
        int detect = -1; // -1: nothing judged
        bool cameraOk = true;
        bool temperatureOk = true;
        bool nothingTaught = false;
        Finding finding = Finding::kJudged;
        std::vector<RegionResult> outcomes;
        std::vector<uint8_t> judged; // per region: 0 when left unjudged
        cv::Mat overlay;
        std::vector<int> errors; // "REG RUN ERROR" codes
        bool rowDue = false;
        QDateTime started;
        QVector<QVector<int>> details;
        QVector<int> results;
    };
    Verdict verdict_;
    bool healthOn_ = false;
    bool judgeFrozen_ = false;
    HealthLimits healthLimits_;
    CameraHealthCheck health_;
    HealthReading lastHealth_;
};
