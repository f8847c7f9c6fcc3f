#pragma once

#include "vision/RegionJudge.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <opencv2/core/mat.hpp>

#include <array>
#include <cstdint>
#include <vector>

class RegionParamSet;

// What one camera's detections keep besides their regions and models: the frame
// buffers, the templates and ignore points (in memory and under ./cammer<n><d>/),
// the three most recent NG frames, the masks of the active regions and the
// results of the last judged detection. The camera view owns one per camera; the
// detection engine reads and fills it.
//
// A frame is width x height bytes on grey cameras and 4 x width x height (blue,
// green, red, 0) on colour cameras. Buffers are made when first used: a template
// slot when a template is stored in it, a ring slot when an NG frame is kept, the
// frame buffers with the first frame. An empty template or ignore-point buffer
// reads as all zeros.
//
// GUI thread only (the detection cycle runs there); nothing is locked.
class CameraDetectionState {
public:
    static constexpr int kDetections = 8;
    static constexpr int kNgRing = 3;

    // One region's outcome of the last judged detection.
    using Outcome = RegionResult;

    // Why the last judging of a detection is no evidence about the mould;
    // kJudged when it is. Anything else is "not judged": never OK.
    enum class Finding {
        kJudged = 0,
        kNoNewFrame, // no frame reached the station since the detection's trigger
        kTemplatesDoNotFit, // taught pictures or regions of another frame size
        kNoTemperature, // a temperature region had no fresh, plausible reading
    };

    // maxTemplates: "Temp number" (1..100).
    CameraDetectionState(int camera, int width, int height, bool colour, int maxTemplates);

    int Camera() const { return camera_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    cv::Size Size() const { return cv::Size(width_, height_); }
    bool Colour() const { return colour_; }
    int FrameType() const;
    int64_t FrameBytes() const;
    int MaxTemplates() const { return maxTemplates_; }

    // "./cammer<camera + 1><detect + 1>" and the files in it.
    QString DetectionDir(int detect) const;
    QString TemplatePath(int detect, int index) const;
    QString IgnorePointPath(int detect) const;

    // Templates and ignore points of detections 0 .. detectCount - 1 from their files.
    // A file that is missing, cut short or does not fit the camera leaves its slot
    // invalid (zeros); template 0 is then made valid with the synthetic image.
    // Returns the files that exist but could not be used (each logged).
    QStringList LoadTemplates(int detectCount);

    // Template files of the detection were taught on another frame (another
    // size, or grey against colour): the detection runs on what is left, or on
    // the stand-in template, neither of which shows what the operator taught.
    // Set by LoadTemplates, cleared when a new template 0 is stored (a resample).
    bool TemplatesMisfit(int detect) const;
    // The size of the first such file (empty when none).
    QSize MisfitSize(int detect) const;

    bool TemplateValid(int detect, int index) const;
    int ValidTemplateCount(int detect) const;
    // Template 0 is the stand-in made when no template file could be loaded.
    bool TemplateSynthetic(int detect) const;
    // The stored template; empty while the slot is invalid.
    const cv::Mat& Template(int detect, int index) const;
    // The template as shown: zeros for an invalid slot.
    cv::Mat TemplateImage(int detect, int index) const;
    // Writes a frame as template `index` (a temporary file renamed over the old
    // one) and then stores it in memory. False when the frame does not fit or the
    // file cannot be written: memory and file then keep the old template.
    bool SetTemplate(int detect, int index, const cv::Mat& frame);
    // Adds a frame as a new template: the first invalid slot while fewer than the
    // maximum are valid, else the slot of the oldest file other than template 0.
    // Returns the slot, -1 when the frame does not fit or the maximum is 1 or
    // less, kWriteFailed when the file cannot be written (nothing changes).
    static constexpr int kWriteFailed = -2;
    int AddTemplate(int detect, const cv::Mat& frame);
    // Deletes template `index` (not 0) in memory and on disk; false (and kept)
    // when the file cannot be removed.
    bool DeleteTemplate(int detect, int index);
    // Resampling: every template file but template0.bmp goes, and only template 0
    // stays valid in memory; the new template 0 replaces the old one when written.
    void DeleteAllTemplates();

    // Non-zero pixels are ignored; empty when the detection has none.
    const cv::Mat& IgnorePoints(int detect) const { return ignore_[static_cast<size_t>(detect)]; }
    // Clears every ignore point (or those inside `rect`) and saves the file.
    void ClearIgnorePoints(int detect);
    void ClearIgnorePoints(int detect, const QRect& rect);
    // Replaces the ignore points (w x h 8-bit; used by tests and tools) and saves the file.
    bool SetIgnorePoints(int detect, const cv::Mat& points);

    // Frame buffers, made on first use. Raw starts as zeros (a camera leaves it
    // untouched until its first frame).
    cv::Mat& Raw();
    uint8_t* RawData() { return Raw().data; }
    cv::Mat& Aligned() { return aligned_; }
    cv::Mat& Located();
    cv::Mat& SingleChannel() { return single_; }
    cv::Mat& Display();
    // w x h 8-bit: the pixels the detectors marked in the last judge.
    cv::Mat& Overlay();
    // As they are, without making them (empty before first use).
    const cv::Mat& Display() const { return display_; }
    const cv::Mat& Overlay() const { return overlay_; }

    // The recent NG frames of a detection: the located frame goes into slot
    // counter mod 3 and the counter moves on.
    void KeepNgFrame(int detect);
    // The same with a copy of the located frame made elsewhere (on a worker),
    // which the ring then holds; nothing may write into it afterwards.
    void KeepNgFrame(int detect, const cv::Mat& located);
    int NgFrameCounter(int detect) const { return ngCounter_[static_cast<size_t>(detect)]; }
    // Empty for a slot never used.
    const cv::Mat& NgFrame(int detect, int slot) const;

    // Masks of the active regions (ToMask of each shape), rebuilt when the active
    // set is loaded or saved.
    void RebuildActiveMasks(const RegionParamSet& regions);
    // Empty when the region has none (or was added after the last rebuild).
    const cv::Mat& ActiveMask(int detect, int region) const;

    // Results of the last judged detection.
    std::vector<Outcome>& Outcomes(int detect) { return outcomes_[static_cast<size_t>(detect)]; }
    const std::vector<Outcome>& Outcomes(int detect) const { return outcomes_[static_cast<size_t>(detect)]; }
    bool cameraOk = true;
    bool temperatureOk = true;
    Finding finding = Finding::kJudged; // of the last judged detection
    // The last judged detection has no region with a verdict: it judged
    // nothing (OK, no record), and its tile says it is not taught.
    bool nothingTaught = false;
    // False for a region the last judging of `detect` left unjudged (a
    // temperature without a reading, or every region of a detection that was
    // not judged): it has no value and never passed. Regions beyond the last
    // judging's count read as judged.
    bool RegionJudged(int detect, int region) const;
    std::vector<uint8_t>& Judged(int detect) { return judged_[static_cast<size_t>(detect)]; }
    // Camera and temperature verdict OK and every region OK with no value, for every detection.
    void ResetResults();

    // Bytes held in image buffers now (frames, templates, ignore points, NG frames, masks).
    int64_t ImageBytes() const;

private:
    static bool ValidDetect(int detect) { return detect >= 0 && detect < kDetections; }
    bool ValidSlot(int detect, int index) const;
    enum class FileState { Missing, Unusable, OtherFrame, Loaded };
    // OtherFrame: a whole picture of another size or depth (its size in *size).
    FileState LoadImageFile(const QString& path, int type, cv::Mat& out, QSize* size = nullptr) const;
    bool SaveImageFile(const QString& path, const cv::Mat& image) const;
    bool SaveIgnorePoints(int detect) const;
    void MakeSyntheticTemplate(int detect);

    int camera_;
    int width_;
    int height_;
    bool colour_;
    int maxTemplates_;

    std::array<std::vector<cv::Mat>, kDetections> templates_;
    std::array<std::vector<uint8_t>, kDetections> templateValid_;
    std::array<cv::Mat, kDetections> ignore_;
    std::array<std::array<cv::Mat, kNgRing>, kDetections> ngFrames_;
    std::array<int, kDetections> ngCounter_{};
    std::array<bool, kDetections> synthetic_{};
    std::array<QSize, kDetections> misfit_{}; // empty: the templates fit
    std::array<std::vector<cv::Mat>, kDetections> activeMasks_;
    std::array<std::vector<Outcome>, kDetections> outcomes_;
    std::array<std::vector<uint8_t>, kDetections> judged_;

    cv::Mat raw_;
    cv::Mat aligned_;
    cv::Mat located_;
    cv::Mat single_;
    cv::Mat display_;
    cv::Mat overlay_;
};
