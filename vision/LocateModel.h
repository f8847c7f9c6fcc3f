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
// A frame usually shows the feature where the previous one did: each search
// first checks the pose of the model's last successful search and searches
// the whole image only when that check fails (see FindAtLastPose).
//
// Thread: every call (Train, TrainLocate, Find, CorrectFrame) may run on a
// worker thread of the detection pool, one call at a time per model: Find
// keeps its scratch and the last pose inside the model, so two threads must
// never search the same model at once. Models of different cameras run side
// by side, as nothing is static. The work inside one search is spread over
// OpenCV's threads when there are any.
class LocateModel {
public:
    static constexpr double kMinScore = 0.1; // the search ignores the region's "Least Match"
    // The check of the last pose scores the coarsest level this many pixels
    // and this many of the full search's coarse angle steps around it, then
    // the finest level this many pixels and finest angle steps around it.
    static constexpr int kLastPoseReach = 2;
    static constexpr int kLastPoseAngleReach = 4;
    static constexpr int kFinestReach = 2;
    static constexpr int kFinestAngleReach = 3;
    // It accepts when the coarsest level scores at least this share of its
    // teach-time score (TeachScore) and the finest level this share of its
    // own. The coarse bar only throws out frames without the feature early:
    // how a coarse level samples the part swings its score widely. The fine
    // bar decides: on a small model a match 1.6 degrees off still scores 0.83
    // of a true one, which the check must never take for the match.
    static constexpr double kLastPoseCoarseShare = 0.3;
    static constexpr double kLastPoseFineShare = 0.9;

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
    // scores at least kMinScore. The last pose is checked first
    // (FindAtLastPose); when that fails, the whole image is searched
    // (FindEverywhere). Either way the pose found becomes the last pose when
    // it scores at least kLastPoseFineShare of the teach-time score; a poorer
    // match leaves the last pose as it was.
    bool Find(const cv::Mat& image, LocateMatch* match) const;

    // The check of the last pose alone. The coarsest level around the last
    // pose (kLastPoseReach pixels, kLastPoseAngleReach of the full search's
    // coarse angles) must reach kLastPoseCoarseShare of its teach-time
    // score, which throws out a frame without the feature in a fraction of
    // the search. Then the finest level is scored around the last pose
    // (kFinestReach pixels, kFinestAngleReach steps of 0.1 degree) as the
    // full search scores it; its best is the match when it does not lie on
    // the rim of that neighbourhood (over angles: keeps two steps to it) and
    // reaches kLastPoseFineShare of the finest teach-time score. So a frame
    // may drift a pixel and turn 0.1 degree from the last. False without a
    // last pose, on an image of
    // another size than the last one's, and whenever the part has moved,
    // turned or gone too far for the neighbourhood to hold its best match.
    bool FindAtLastPose(const cv::Mat& image, LocateMatch* match) const;

    // The search over the whole image alone, as if there were no last pose.
    bool FindEverywhere(const cv::Mat& image, LocateMatch* match) const;

    bool HasLastPose() const { return lastPose_.valid; }
    void ForgetLastPose();

    // Forgets the model and the last pose.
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

    // How CorrectFrame moves a frame, found without moving it: the shift
    // (dx, dy) = model centre - found centre, and with "Angle" 1..180 then a
    // turn by angle_deg about the model centre inside the padded canvas.
    struct Correction {
        bool moved = false; // false: the frame passes unchanged
        bool turn = false; // "Angle" 1..180: the shifted frame is turned (by angle_deg, maybe 0)
        int dx = 0;
        int dy = 0;
        double angle_deg = 0.0;
        cv::Point centre; // the model centre, frame pixels
        cv::Size frame; // the corrected frame's size (the source's)
        LocateMatch match; // in frame coordinates
        // Whole pixels moved, nothing interpolated.
        bool PureShift() const { return !moved || !turn || angle_deg == 0.0; }
    };

    // CorrectFrame's search without the correction: true with the pose when the
    // frame would be moved; otherwise false and correction says "unchanged".
    bool FindPose(const SystemParams& params, const cv::Mat& source, Correction* correction) const;
    // The same from the search window's pixels alone: window holds the frame's
    // pixels inside SearchWindowIn(frame), so a caller that warps a frame
    // first need warp only that rectangle.
    bool FindPoseInWindow(
        const SystemParams& params, cv::Size frame, const cv::Mat& window, Correction* correction) const;
    // The search window clipped to a frame of this size; empty when nothing is searched.
    cv::Rect SearchWindowIn(cv::Size frame) const;

    // Rectangle rect of the frame CorrectFrame makes from source with this
    // correction, pixel for pixel the same (0 where nothing of source lands),
    // at the cost of the rectangle alone. rect may reach outside the frame
    // (those pixels are 0). out gets rect's size; it must not share source's buffer.
    static void CorrectRect(
        const Correction& correction, const cv::Mat& source, const cv::Rect& rect, cv::Mat& out);
    // The whole corrected frame, as CorrectFrame makes it. destination may be source.
    static void ApplyCorrection(const Correction& correction, const cv::Mat& source, cv::Mat& destination);
    // Corrected-frame pixel -> source pixel of the correction, as one affine map
    // (exact for every correction whose shift stays within the turning canvas'
    // padding, which holds for any window margin below a fifth of the frame).
    static cv::Matx33d InverseMap(const Correction& correction);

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
    // Score of a level at the middle of the image the model was taught on
    // (0 when untrained).
    double TeachScore(int level) const;

private:
    struct Workspace;
    // A centre and angle on one pyramid level with its score.
    struct Candidate {
        int x = 0;
        int y = 0;
        int angle_tenths = 0;
        float score = 0.0f;
    };
    // Where the last successful search found the feature, in the pixels of
    // the image it searched.
    struct LastPose {
        bool valid = false;
        cv::Size image;
        Candidate at;
    };

    bool BuildPyramid(const cv::Mat& image) const;
    bool SearchCoarsest(Candidate* best) const;
    bool SearchAround(const Candidate& last, Candidate* best) const;
    bool SearchFinestAround(const Candidate& last, float bar, Candidate* best) const;
    Candidate Refine(const Candidate& start) const;
    bool CheckLastPose(cv::Size image, Candidate* found) const;
    bool SearchEverywhere(Candidate* found) const;
    bool Report(cv::Size image, const Candidate& found, LocateMatch* match) const;
    // CorrectRect of a rectangle inside the frame; out is rect's size and is written in place.
    static void correctInside(const Correction& c, const cv::Mat& source, const cv::Rect& rect, cv::Mat& out);

    bool trained_ = false;
    bool rotationOn_ = false;
    int angleRange_deg_ = 0;
    std::vector<Level> levels_;

    cv::Point modelCentre_;
    cv::Rect searchWindow_;
    int leastMatch_ = 5;

    std::vector<double> teachScores_; // per level, see TeachScore

    std::unique_ptr<Workspace> workspace_; // scratch of Find, reused from frame to frame
    mutable LastPose lastPose_; // what Find remembers from frame to frame
};
