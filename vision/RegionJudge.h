#pragma once

#include "vision/BandModel.h"
#include "vision/DefectModel.h"
#include "vision/PixelOps.h"
#include "vision/SimilarityModel.h"
#include "vision/StructureModel.h"

#include <opencv2/core/mat.hpp>

#include <array>
#include <vector>

// The outcome of judging one region on one frame.
struct RegionResult {
    static constexpr int kMaxAlarms = 99;

    bool ok = true;
    // Area, blob count or score, as the region's function defines it.
    int value = 0;
    // Bounding rectangles of the first blobs, in frame coordinates.
    int alarmCount = 0;
    std::array<cv::Rect, kMaxAlarms> alarms{};

    void Clear()
    {
        ok = true;
        value = 0;
        alarmCount = 0;
    }
};

// How a "Defect" region is judged: the caller picks the region's own values or the
// system-wide ones ("Display all the parameters").
struct DefectLimits {
    int filterSize = 3; // opening kernel, clamped to 1..100
    int areaLimit = 100;
    bool ngImage = false; // the templates show the fault: NG below the limit instead of above
};

// Judges regions of the detection functions on a frame: "Defect" (0), "Similarity" (6)
// and the grey-band functions (1, 4, 5, 7). One per detection engine; it keeps the
// scratch images of the last region so that judging allocates nothing once warm.
//
// regionImage is the frame cut to the region's rectangle (8-bit grey, a view is fine),
// origin that rectangle's top-left in the frame. overlay, when not empty, is the
// region's part of the result overlay (a view of the same size): it receives the
// pixels the region marked. A function returns false, with the region NG and a log
// line, when an image does not fit the model.
//
// Used on the detection (GUI) thread only; not re-entrant.
class RegionJudge {
public:
    // structure, when given and trained, adds its marks to the grey band's before
    // the opening, so both are measured as one defect image.
    bool JudgeDefect(const DefectModel& model, const cv::Mat& regionImage, const DefectLimits& limits,
        cv::Point origin, cv::Mat overlay, RegionResult& result, const StructureModel* structure = nullptr);
    bool JudgeSimilarity(const SimilarityModel& model, const cv::Mat& regionImage, int minimumScore,
        cv::Mat overlay, RegionResult& result);
    bool JudgeBand(const BandModel& model, const cv::Mat& regionImage, cv::Point origin, cv::Mat overlay,
        RegionResult& result);
    // The tuning preview of a grey-band region: its result value, with every blob
    // counted for "white num"; no alarm rectangles. -1 when the image does not fit.
    int PreviewBand(const BandModel& model, const cv::Mat& regionImage, cv::Mat overlay);

private:
    struct Blobs {
        int area = 0;
        int count = 0;
    };
    // Opens (closing first when asked) marked_, whose set pixels lie in rows `span`,
    // copies the result to the overlay and measures its outer contours.
    void Measure(pixelops::RowSpan span, int kernelSize, bool closeFirst, cv::Point origin, cv::Mat overlay,
        RegionResult* result, Blobs& blobs);
    // One erosion or dilation of src into dst over the rows that can change; span is updated.
    bool Morph(int op, cv::Mat& src, cv::Mat& dst, int kernelSize, pixelops::RowSpan& span);
    const cv::Mat& Ellipse(int size);

    cv::Mat marked_;
    StructureModel::Scratch structureScratch_;
    cv::Mat relit_; // the region image in the templates' light
    std::array<cv::Mat, 2> work_;
    std::vector<std::vector<cv::Point>> contours_;
    std::vector<cv::Mat> ellipses_;
};
