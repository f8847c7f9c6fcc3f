#pragma once

#include "vision/PixelOps.h"

#include <opencv2/core/mat.hpp>

#include <vector>

// What one "Defect" region has learnt from its templates, and the per-frame test
// against it. All images are 8-bit grey, the size of the region's rectangle.
//
// Band mode (amplify 0..3): training turns the templates into an accepted grey
// band per pixel; a frame pixel outside its band is a defect. Best-template mode
// (amplify 4): the templates are kept and a frame is compared with the closest one.
//
// Training order: Reset, Init, AddSample per template, Finish. Owned by the
// detection engine and used on its (GUI) thread only; Detect is const and keeps
// no state, the caller owns the output buffer.
class DefectModel {
public:
    static constexpr int kBandMode = 0;
    static constexpr int kBestTemplateMode = 2;

    void Reset();
    // Starts training for a region of width x height judged where the mask is non-zero.
    // False (and nothing learnt) when the mask is not of that size.
    bool Init(int width, int height, const cv::Mat& mask);
    // Copies one template region in. False when its size or type does not fit.
    bool AddSample(const cv::Mat& image);
    void Finish(int sensitivity, int amplify, double cannyLow = 100, double cannyHigh = 150);

    // out (re-used when already of the right size) = 255 at defective pixels, else 0;
    // all 0 while untrained. rows, when given, receives the rows holding a defect.
    // False when the image is not 8-bit grey of the region's size.
    bool Detect(const cv::Mat& image, cv::Mat& out, pixelops::RowSpan* rows = nullptr) const;

    bool IsTrained() const { return trained_; }
    int Mode() const { return mode_; }
    cv::Size Size() const { return size_; }
    int SampleCount() const { return sampleCount_; }
    // The accepted band of a trained band-mode model; pixels outside the mask accept 0..255.
    const cv::Mat& Lower() const { return lower_; }
    const cv::Mat& Upper() const { return upper_; }

private:
    void FinishSingle(int sensitivity, int amplify, double cannyLow, double cannyHigh);
    void FinishMinMax(int sensitivity);
    void FinishDeviation(int sensitivity, int multiplier);
    void AcceptAllOutsideMask();

    bool trained_ = false;
    int mode_ = kBandMode;
    cv::Size size_;
    cv::Mat mask_;
    bool fullMask_ = true;
    cv::Mat lower_;
    cv::Mat upper_;
    int tolerance_ = 0;
    // Template copies: kept in best-template mode, released once a band is learnt.
    std::vector<cv::Mat> samples_;
    int sampleCount_ = 0;
};
