#pragma once

#include <opencv2/core/mat.hpp>

// The setting of one grey-band region, "Spot Det" (1), "black area" (4),
// "white area" (5) or "white num" (7), worked out once when the regions are
// trained so that judging a frame only compares grey levels.
//
// Used on the detection engine's (GUI) thread only.
class BandModel {
public:
    // mask: the region's mask AND the detection's valid area cut to the region
    // (see CombineMasks). minSpot: system parameter 185, the opening size of
    // functions 1, 4 and 5. False for another function or a mask that is not 8-bit.
    bool Prepare(int function, int p1, int p2, int p3, int minSpot, const cv::Mat& mask);
    // regionMask AND validArea (both of the region's size; an empty validArea counts as all valid).
    static void CombineMasks(const cv::Mat& regionMask, const cv::Mat& validArea, cv::Mat& out);

    bool IsPrepared() const { return function_ >= 0; }
    int Function() const { return function_; }
    int Low() const { return low_; }
    int High() const { return high_; }
    // Opening (and for function 7 closing) kernel size, 1..100.
    int KernelSize() const { return kernelSize_; }
    bool ClosesFirst() const { return closeFirst_; }
    // Empty when every pixel of the region is judged.
    const cv::Mat& Mask() const { return mask_; }
    cv::Size Size() const { return size_; }
    // Whether a result value (area, or blob count for 7) makes the region NG.
    bool IsNg(int value) const;

private:
    int function_ = -1;
    int low_ = 0;
    int high_ = 255;
    int kernelSize_ = 1;
    bool closeFirst_ = false;
    int minimum_ = 0;
    int maximum_ = 0;
    cv::Size size_;
    cv::Mat mask_;
};
