#pragma once

#include <opencv2/core/mat.hpp>

// Colour frames (four bytes per pixel: blue, green, red, 0) turned into the one
// 8-bit channel the detectors judge. Pure functions, any thread.
namespace framechannel {

// (306 R + 601 G + 116 B) / 1024, truncated.
void Luma(const cv::Mat& bgra, cv::Mat& out);
// Hue scaled so that 0..360 degrees become 0..255 (h x 42.5, truncated); 0 for black
// and for greys. Computed in whole numbers, so a hue on a level boundary never
// drops one level by rounding.
void Hue(const cv::Mat& bgra, cv::Mat& out);
// Luma with grey channel on, hue otherwise; a single-channel image is copied.
void ToSingleChannel(const cv::Mat& frame, cv::Mat& out, bool grayChannel);

} // namespace framechannel
