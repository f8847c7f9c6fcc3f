#pragma once

#include "vision/DescriptorTrees.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/stitching/detail/matchers.hpp>

#include <vector>

class SystemParams;

// One "Angle correction" region of a detection: its rectangle in frame pixels
// and its 8-bit mask at the rectangle's size (empty for the whole rectangle).
struct AlignArea {
    cv::Rect rect;
    cv::Mat mask;
};

// Warps each frame onto the geometry of the detection's first template: SIFT
// features of the frame are matched with the template's inside the alignment
// area (best of two nearest), a homography is estimated with RANSAC and the
// frame is warped with it. Images above 500000 pixels are reduced to about that
// size for the features. Everything about the template is computed once per
// Teach: its features and the k-d trees that match frames against them.
//
// Thread: every call (SetReference, Teach, Align, Estimate, Register) may run on a
// worker thread of the detection pool, one call at a time per model; models
// of different cameras run side by side, since a model keeps its scratch to
// itself and nothing is static. Matching spreads its queries over OpenCV's
// threads when there are any.
class AlignModel {
public:
    static constexpr double kFeaturePixels = 500000.0;
    static constexpr int kMinimumReferenceFeatures = 300;
    static constexpr float kMatchConfidence = 0.4f;

    // Learns the template's features inside mask (8-bit, the template's size;
    // empty for the whole image). Fails on an empty template or a mask that does
    // not fit; otherwise true when the template gave at least minimumFeatures
    // keypoints (the features are kept either way).
    bool Teach(const cv::Mat& templ, const cv::Mat& mask, int minimumFeatures);

    // Room kept around the judged regions when only their part of the frame is
    // registered (LiveAreaFor): what the frame may move and still be aligned,
    // and features around the regions to hold the homography there.
    static constexpr int kLiveAreaMargin_px = 48;

    // Estimates the homography that takes source onto the template
    // (LastHomography) from the frame's features inside the alignment mask
    // and, when liveArea (frame pixels) is not empty, inside liveArea too: the
    // frame is then cut to that area, with a little more around it so that
    // features near its edge are described as on the whole frame, and SIFT
    // costs that area instead of the frame. The homography is then good
    // inside that area only. Fails, with LastHomography() empty, when the
    // frame is empty, nothing was taught, the area misses the frame, fewer
    // than 4 point pairs match or no homography is found.
    bool Estimate(const cv::Mat& source, float matchConfidence, const cv::Rect& liveArea = cv::Rect());

    // Estimate, then warps source onto the template with LastHomography().
    // Fails, leaving destination untouched, when Estimate fails. destination
    // may be source.
    bool Register(
        const cv::Mat& source, cv::Mat& destination, float matchConfidence, const cv::Rect& liveArea = cv::Rect());

    // The live area for regions judged after alignment: their bounding box
    // grown by margin_px on every side and clipped to the frame (empty when
    // there are no regions or none touches the frame).
    static cv::Rect LiveAreaFor(
        const std::vector<cv::Rect>& regions, cv::Size frame, int margin_px = kLiveAreaMargin_px);

    // Teaches the detection's reference from its first template and its
    // "Angle correction" areas (the lower-right three quarters of the frame when
    // there are none). Skipped, forgetting the reference, when angle correction
    // (180) is off or the camera is a colour camera (182).
    bool SetReference(
        const SystemParams& params, const cv::Mat& firstTemplate, const std::vector<AlignArea>& areas);

    // Aligns one frame; true when it was warped, otherwise destination is a copy
    // of source.
    bool Align(const SystemParams& params, const cv::Mat& source, cv::Mat& destination);

    void Reset();

    // Factor the features are computed at for an image of this size.
    static double ScaleFor(cv::Size image);

    double Scale() const { return scale_; }
    const cv::Mat& Mask() const { return mask_; }
    // Entry 0: the last live frame, entry 1: the reference (the template).
    const std::vector<cv::detail::ImageFeatures>& Features() const { return features_; }
    // Source-to-template homography of the last Estimate (or Register); empty
    // when it failed.
    const cv::Mat& LastHomography() const { return homography_; }
    // Matches of the last Estimate, from entry 0 (query) to entry 1 (train).
    const std::vector<cv::DMatch>& LastMatches() const { return matches_; }

private:
    void ExtractFeatures(const cv::Mat& image, int imageIndex, const cv::Rect& area = cv::Rect());
    void MatchBothWays(float matchConfidence, const cv::Rect& referenceArea);

    cv::Mat mask_;
    std::vector<cv::detail::ImageFeatures> features_ = std::vector<cv::detail::ImageFeatures>(2);
    double scale_ = 1.0;
    DescriptorTrees reference_; // k-d trees over the template's descriptors
    DescriptorTrees live_; // and over the last frame's
    std::vector<DescriptorTrees::Neighbours> forward_; // per frame feature, reused from frame to frame
    std::vector<DescriptorTrees::Neighbours> backward_; // per template feature asked
    std::vector<int> asked_; // the template features matched back to the frame
    std::vector<cv::DMatch> matches_;
    cv::Mat homography_;
};
