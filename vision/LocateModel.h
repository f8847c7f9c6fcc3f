#pragma once

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

class SystemParams;

// Where a taught feature lies in a searched image.
struct LocateMatch {
    int x = 0; // model centre at the finest level, searched image pixels
    int y = 0;
    double angle_deg = 0.0; // rotation of the model that fits best
    double score = 0.0; // mean cosine between model and image gradients, -1..1
};

// Target location by an edge-gradient shape model: the edge points of a taught
// area with their gradient directions, matched coarse to fine on an image
// pyramid, optionally over a range of rotations. The per-detection part
// (TrainLocate / CorrectFrame) keeps the model centre and the search window
// beside the model and moves each frame so that the feature lies where it was
// taught.
//
// Thread: every call (Train, TrainLocate, Find, CorrectFrame) may run on a
// worker thread of the detection pool, one call at a time per model: Find
// keeps its scratch inside the model, so two threads must never search the
// same model at once. Models of different cameras run side by side, as
// nothing is static. The work inside one search is spread over OpenCV's
// threads when there are any.
class LocateModel {
public:
    static constexpr double kMinScore = 0.1; // the search ignores the region's "Least Match"

    // One pyramid level: the level image size and, per edge point, its offset
    // from the level image's centre and the unit gradient there.
    struct Level {
        int width = 0;
        int height = 0;
        std::vector<float> x;
        std::vector<float> y;
        std::vector<float> gx;
        std::vector<float> gy;
        int pointCount() const { return static_cast<int>(x.size()); }
    };

    LocateModel();
    ~LocateModel();
    LocateModel(const LocateModel&) = delete;
    LocateModel& operator=(const LocateModel&) = delete;
    LocateModel(LocateModel&&) noexcept;
    LocateModel& operator=(LocateModel&&) noexcept;

    // Learns the edge model of an 8-bit grey image. An angle range of 0 searches
    // without rotation, 1..180 over -range..+range degrees; a negative range, an
    // empty or non-grey image, a mask that is not 8-bit of the image's size, or
    // an area without edges on some level leaves the model untrained.
    bool Train(const cv::Mat& image, int angleRange_deg, const cv::Mat& mask = cv::Mat());

    // Searches an 8-bit grey image; true with the match when the finest level
    // scores at least kMinScore.
    bool Find(const cv::Mat& image, LocateMatch* match) const;

    void Reset();

    // Trains the detection's model from its first template. position is the
    // rectangle of the detection's first "Position" region (empty when there is
    // none), positionMask that region's mask at the rectangle's size (empty for
    // a full rectangle). Skipped, leaving the model untrained, when motion
    // correction (129) is off or the camera is a colour camera (182).
    bool TrainLocate(const SystemParams& params, const cv::Mat& firstTemplate, const cv::Rect& position,
        const cv::Mat& positionMask = cv::Mat(), int leastMatch = 5);

    // Moves (and with "Angle" 1..180 turns) the frame so that the feature lies
    // where it was taught. Returns true when the frame was corrected; otherwise
    // destination is a copy of source. found, when given, receives the match in
    // frame coordinates (valid when true is returned). destination may be source.
    bool CorrectFrame(const SystemParams& params, const cv::Mat& source, cv::Mat& destination,
        LocateMatch* found = nullptr) const;

    // Number of pyramid levels the model uses for an area of this size.
    static int LevelCountFor(cv::Size area);

    bool IsTrained() const { return trained_; }
    bool RotationOn() const { return rotationOn_; }
    int AngleRange() const { return angleRange_deg_; }
    int LevelCount() const { return static_cast<int>(levels_.size()); }
    const Level& LevelAt(int index) const { return levels_[static_cast<size_t>(index)]; }
    cv::Point ModelCentre() const { return modelCentre_; }
    cv::Rect SearchWindow() const { return searchWindow_; }
    int LeastMatch() const { return leastMatch_; }

private:
    struct Workspace;

    bool trained_ = false;
    bool rotationOn_ = false;
    int angleRange_deg_ = 0;
    std::vector<Level> levels_;

    cv::Point modelCentre_;
    cv::Rect searchWindow_;
    int leastMatch_ = 5;

    std::unique_ptr<Workspace> workspace_; // scratch of Find, reused from frame to frame
};
