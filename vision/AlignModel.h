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
// Thread: every call (SetReference, Teach, Align, Register) may run on a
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

    // Warps source onto the template. Fails, leaving destination untouched, when
    // the frame is empty, nothing was taught, fewer than 4 point pairs match or
    // no homography is found. destination may be source.
    bool Register(const cv::Mat& source, cv::Mat& destination, float matchConfidence);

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
    // Source-to-template homography of the last successful Register.
    const cv::Mat& LastHomography() const { return homography_; }
    // Matches of the last Register, from entry 0 (query) to entry 1 (train).
    const std::vector<cv::DMatch>& LastMatches() const { return matches_; }

private:
    void ExtractFeatures(const cv::Mat& image, int imageIndex);
    void MatchBothWays(float matchConfidence);

    cv::Mat mask_;
    std::vector<cv::detail::ImageFeatures> features_ = std::vector<cv::detail::ImageFeatures>(2);
    double scale_ = 1.0;
    DescriptorTrees reference_; // k-d trees over the template's descriptors
    DescriptorTrees live_; // and over the last frame's
    std::vector<DescriptorTrees::Neighbours> forward_; // per frame feature, reused from frame to frame
    std::vector<DescriptorTrees::Neighbours> backward_; // per template feature
    std::vector<cv::DMatch> matches_;
    cv::Mat homography_;
};
