#pragma once

#include "vision/PixelOps.h"

#include <opencv2/core/mat.hpp>

#include <vector>

// How different a frame's structure must be to be marked. The defaults are
// the factory's, measured on the sample moulds (README, "Detection quality").
struct StructureLimits {
    // New: a gradient above newFactor x the templates' widest + newFloor
    // (in units of local brightness).
    float newFactor = 1.4f;
    float newFloor = 0.045f;
    // Missing: where every template has an edge of at least missingFloor, the
    // frame has less than missingFactor of it within a pixel.
    float missingFactor = 0.3f;
    float missingFloor = 0.25f;
    // Marks are kept only in groups (marks at most a pixel apart) that span at
    // least this many half-resolution pixels: a drop of water, a speck of dust
    // or a glint stays unmarked.
    int leastSpan = 12;
};

// What the empty cavity's picture is made of, learnt from the templates of one
// "Defect" region, and the per-frame test against it: the region's edges and
// texture, not its grey values. A part whose grey is close to the steel's still
// brings edges the cavity does not have (its outline, a rim, refraction) and hides
// edges the cavity has (pins, ribs, knurls, vents) where it lies.
//
// Both are compared as local gradients (across and along the rows, kept apart so
// an edge of a new direction shows against texture of another) at half the
// region's resolution, each divided by the picture's own local brightness: a
// lamp's level, a gradient across the mould and vignetting scale gradient and
// brightness alike and cancel. The templates' gradients are widened by one
// half-resolution pixel, so the camera may shake by a pixel or two.
//
// All images are 8-bit grey, the size of the region's rectangle; the region image
// may be a view into a frame, and nothing outside it is read. Training order:
// Init, AddSample per template, Finish. Owned by the detection engine; Detect is
// const and keeps no state, the caller owns the scratch buffers and the output.
class StructureModel {
public:
    using Limits = StructureLimits;

    // Buffers of one Detect, re-used from frame to frame, and what Describe found.
    struct Scratch {
        cv::Mat region, half, coarse, level, dx, dy, gx, gy, magnitude, widest, evidence;
        cv::Mat seen;
        std::vector<cv::Point> group;
        std::vector<int> columns;
        std::vector<float> ratios;
        // The frame's light over the templates' in this region (1: as taught).
        float gain = 1;
    };

    // Largest change of the light a region may have: more is not the lamp.
    static constexpr float kMostGain = 1.25f;

    void Reset();
    // False (nothing learnt) when the mask is not 8-bit grey of width x height.
    bool Init(int width, int height, const cv::Mat& mask);
    // False when the image's size or type does not fit.
    bool AddSample(const cv::Mat& image);
    void Finish(const Limits& limits = Limits());

    // Describe then Mark.
    bool Detect(const cv::Mat& image, cv::Mat& marks, pixelops::RowSpan& span, Scratch& scratch) const;
    // Measures the image's structure into scratch, and its light against the
    // templates' (scratch.gain: the median over the region's cells, within
    // 1/kMostGain..kMostGain, so a part covering less than half of the region
    // does not move it). False when the image does not fit or the model is untrained.
    bool Describe(const cv::Mat& image, Scratch& scratch) const;
    // Sets 255 in marks (8-bit, the region's size; other pixels are left as they
    // are) where the described image's structure is new or missing; span grows to
    // cover the rows it marked.
    void Mark(Scratch& scratch, cv::Mat& marks, pixelops::RowSpan& span) const;

    bool IsTrained() const { return trained_; }
    cv::Size Size() const { return size_; }
    int SampleCount() const { return sampleCount_; }

private:
    // The half-resolution gradients across (gx) and along (gy) the rows of an
    // 8-bit region, in units of local brightness, into scratch.gx and scratch.gy.
    static void Gradients(const cv::Mat& image, Scratch& scratch);

    bool trained_ = false;
    cv::Size size_;
    cv::Mat mask_;
    cv::Mat halfMask_;
    bool fullMask_ = true;
    Limits limits_;
    int sampleCount_ = 0;
    // Half resolution, float: the templates' largest gradients (widened), and the
    // smallest gradient magnitude all templates share (0 where that is no edge).
    cv::Mat widestX_, widestY_, shared_;
    // The templates' mean brightness per cell (cells of Gradients).
    cv::Mat cells_;
};
