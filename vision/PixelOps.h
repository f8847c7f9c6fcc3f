#pragma once

#include <opencv2/core/mat.hpp>

#include <cstdint>

// The per-pixel loops of the region detectors, each one pass over its inputs in
// OpenCV's vector types. All images are 8-bit single-channel and of equal size;
// they may be views into larger frames. Pure functions, any thread.
namespace pixelops {

// The rows [first, last] that hold every marked pixel of an image; empty when none does.
struct RowSpan {
    int first = -1;
    int last = -1;
    bool Empty() const { return first < 0; }
};

// out = 255 where image < lower or image > upper, else 0.
RowSpan MarkOutsideBand(const cv::Mat& image, const cv::Mat& lower, const cv::Mat& upper, cv::Mat& out);

// out = 255 where low <= image <= high and the mask is non-zero (an empty mask counts as all set).
RowSpan MarkInsideBand(const cv::Mat& image, int low, int high, const cv::Mat& mask, cv::Mat& out);

// Pixels where |a - b| > tolerance and the mask is non-zero (empty mask: all). Stops
// counting as soon as the count exceeds stopAbove and returns that partial count.
int64_t CountDifferent(
    const cv::Mat& a, const cv::Mat& b, int tolerance, const cv::Mat& mask, int64_t stopAbove);
// out = 255 at the pixels CountDifferent counts; count, when given, receives their number.
RowSpan MarkDifferent(const cv::Mat& a, const cv::Mat& b, int tolerance, const cv::Mat& mask, cv::Mat& out,
    int64_t* count = nullptr);

// The rows of an image that hold a non-zero pixel.
RowSpan NonZeroRows(const cv::Mat& image);

} // namespace pixelops
