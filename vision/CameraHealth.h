#pragma once

#include <opencv2/core/mat.hpp>

#include <array>
#include <cstdint>
#include <vector>

// Whether a camera can still see the mould: each detection frame is compared with
// the detection's template 0 for sharpness, brightness and contrast, global shift
// and turn, and with the camera's previous frame for a frozen picture. The
// comparison never touches what the detection judges; it only reports.
//
// Cheap by design: one area-downscaled grey copy (a quarter of each side) serves
// brightness, contrast, sharpness (edge energy, whole and per tile for a smear),
// the frozen signature and the edge profiles whose correlation gives shift and
// turn. The template's side is prepared once when the reference is set.
//
// Frames are 8-bit grey or 4-byte blue, green, red, 0 (the camera frame format).
// Owned by a camera's detection engine; GUI thread only.

// Kinds of deviation, as bits of HealthReading::findings.
enum HealthFinding : unsigned {
    kHealthBlurred = 1u << 0,
    kHealthDark = 1u << 1,
    kHealthBright = 1u << 2,
    kHealthLowContrast = 1u << 3,
    kHealthShifted = 1u << 4,
    kHealthTurned = 1u << 5,
    kHealthFrozen = 1u << 6,
};
constexpr int kHealthFindingCount = 7;

// When a measure counts as deviant. Ratios are frame / template.
struct HealthLimits {
    // Defaults from bench_CameraHealthBench: the sample moulds' clean cycles stay
    // above 0.86 sharpness, 0.77 worst tile, 0.97 brightness and contrast, and
    // below 0.1 px and 0.01 degree; the limits sit well outside that and catch
    // a 2-pixel blur, a 10 % smear, a lamp at 60 %, a 10 px shift and a 1 degree turn.
    double minSharpness = 0.65; // whole frame
    double minTileSharpness = 0.45; // the worst textured tile of a 4 x 4 grid (a smear)
    double minBrightness = 0.65;
    double maxBrightness = 1.5;
    double minContrast = 0.6;
    double maxShift_px = 8; // full-frame pixels
    double maxTurn_deg = 0.7;
};

// One frame's comparison. Unchecked (checked = false) when the detection has no
// taught template or the frame does not match it in size and format.
struct HealthReading {
    bool checked = false;
    unsigned findings = 0;
    double sharpness = 1; // ratio, whole frame
    double worstTileSharpness = 1; // ratio, worst textured tile
    double brightness = 1; // ratio of mean grey
    double contrast = 1; // ratio of grey standard deviation
    double shift_px = 0; // global shift, full-frame pixels (0 when no match was found)
    double turn_deg = 0; // global turn (0 when no match was found or it was ambiguous)
    double match = 0; // the weakest edge profile correlation (1: a perfect match)
    bool sameAsPrevious = false; // bit-identical to the previous frame checked, as far as the signature sees
};

class CameraHealthCheck {
public:
    static constexpr int kDetections = 8;
    static constexpr int kScale = 4; // the small copy is a quarter of each side
    static constexpr int kGrid = 4; // tiles per side for the smear check
    static constexpr int kStrips = 6; // vertical strips for the turn

    // Template 0 of a detection becomes its reference; an empty image forgets it.
    void SetReference(int detect, const cv::Mat& templ);
    bool HasReference(int detect) const;

    // Compares the frame with the detection's reference and the previous frame
    // seen by this check (of any detection). judgeFrozen: whether a repeated
    // frame counts as a finding (cameras whose every frame carries sensor noise).
    // time_ms (monotonic): a picture counts as frozen only once it has stayed
    // for kFrozenAfter_ms, so quick re-detections of one frame do not.
    HealthReading Check(
        int detect, const cv::Mat& frame, const HealthLimits& limits, bool judgeFrozen, int64_t time_ms = 0);
    static constexpr int64_t kFrozenAfter_ms = 1000;

    // The previous frame is forgotten (the camera was reconnected or retrained).
    void ForgetPrevious() { hasPrevious_ = false; }

private:
    struct Measures {
        double mean = 0;
        double deviation = 0;
        double sharpness = 0; // mean squared neighbour difference / variance
        std::array<double, kGrid * kGrid> tileSharpness{};
        std::array<bool, kGrid * kGrid> tileTextured{};
        std::vector<float> columns; // edge profiles of the small copy
        std::array<std::vector<float>, kStrips> rows;
    };
    struct Reference {
        bool set = false;
        cv::Size size;
        int type = 0;
        Measures measures;
    };

    void Measure(const cv::Mat& frame, Measures& measures, cv::Mat& small);
    static uint64_t Signature(const cv::Mat& small);

    std::array<Reference, kDetections> references_;
    cv::Mat halved_; // scratch of Measure
    cv::Mat smallColour_;
    cv::Mat small_;
    uint64_t previousSignature_ = 0;
    int64_t signatureSince_ms_ = 0; // when the previous picture was first seen
    bool hasPrevious_ = false;
};
