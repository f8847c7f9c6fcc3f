#pragma once

#include <opencv2/core/mat.hpp>

#include <vector>

// What one "Similarity" region has learnt: its templates' grey values inside the
// mask. A frame scores 100 x the best correlation coefficient with any template
// (never below 0). All images are 8-bit grey, the size of the region's rectangle.
//
// Training order: Reset, Init, AddSample per template, Finish. Owned by the
// detection engine and used on its (GUI) thread only.
class SimilarityModel {
public:
    void Reset();
    // False (nothing learnt) when the mask is not 8-bit of width x height.
    bool Init(int width, int height, const cv::Mat& mask);
    bool AddSample(const cv::Mat& image);
    void Finish();

    // The score 0..100; out (when given) is set to all 0 at the image size.
    // An image of the wrong size or type scores 0, with a log line.
    float Score(const cv::Mat& image, cv::Mat& out) const;
    float Score(const cv::Mat& image) const;

    int SampleCount() const { return static_cast<int>(sums_.size()); }
    cv::Size Size() const { return size_; }

private:
    cv::Size size_;
    cv::Mat mask_;
    bool fullMask_ = true;
    int64_t maskCount_ = 0;
    // Templates while training; after Finish each holds its grey values inside the
    // mask and 0 outside (the sample vector laid out as the region).
    std::vector<cv::Mat> samples_;
    int sampleCount_ = 0;
    // Sums and sums of squares of each sample's judged pixels (exact: whole numbers below 2^53).
    std::vector<double> sums_;
    std::vector<double> squareSums_;
    // Scratch of Score, kept between frames.
    mutable cv::Mat judged_;
    mutable std::vector<double> products_;
};
