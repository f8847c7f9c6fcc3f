/*
 * Turns the parameters of a grey-band region into a grey range, a kernel size and the limits for
 * its result. Prepare fills these fields and works on the output of CombineMasks; IsNg then
 * compares a measured value with the limits. function_ ties them together, as it is set only once
 * all other fields are valid.
 */
#include "vision/BandModel.h"

#include "vision/RegionParamSet.h"

#include <QtDebug>

#include <opencv2/core.hpp>

#include <algorithm>

namespace {

// Kernel sizes outside 1..100 would make OpenCV fail or take seconds.
int KernelSizeOf(int value)
{
    return std::clamp(value, 1, 100);
}

} // namespace

bool BandModel::Prepare(int function, int p1, int p2, int p3, int minSpot, const cv::Mat& mask)
{
    // Cleared first, so a failed call leaves the model unprepared even after an earlier success.
    function_ = -1;
    if (mask.type() != CV_8UC1) {
        qWarning() << "band region: mask of type" << mask.type();
        return false;
    }
    closeFirst_ = false;
    minimum_ = 0;
    maximum_ = p3;
    switch (function) {
    case kFunctionSpot: {
        // p1 packs both bounds, in either order: 0x32C8 gives a = 200 and b = 50, so the band is
        // 50..200.
        const int a = p1 & 0xFF;
        const int b = (p1 >> 8) & 0xFF;
        low_ = std::min(a, b);
        high_ = std::max(a, b);
        kernelSize_ = KernelSizeOf(minSpot);
        minimum_ = p2;
        break;
    }
    case kFunctionBlackArea:
        low_ = 0;
        high_ = p2 & 0xFF;
        kernelSize_ = KernelSizeOf(minSpot);
        break;
    case kFunctionWhiteArea:
        low_ = p2 & 0xFF;
        high_ = 255;
        kernelSize_ = KernelSizeOf(minSpot);
        break;
    case kFunctionWhiteNumber:
        low_ = p2 & 0xFF;
        high_ = 255;
        kernelSize_ = KernelSizeOf(std::max(p1, 1));
        closeFirst_ = true;
        break;
    default:
        qWarning() << "band region: function" << function << "is not a grey-band function";
        return false;
    }
    size_ = mask.size();
    // A mask without zeros is dropped.
    if (cv::countNonZero(mask) == static_cast<int>(mask.total()))
        mask_.release();
    else
        mask.copyTo(mask_);
    function_ = function;
    return true;
}

void BandModel::CombineMasks(const cv::Mat& regionMask, const cv::Mat& validArea, cv::Mat& out)
{
    // Masks may mark with any non-zero value; the result marks with 255.
    if (validArea.empty())
        cv::compare(regionMask, 0, out, cv::CMP_NE);
    else
        cv::bitwise_and(regionMask != 0, validArea != 0, out);
}

bool BandModel::IsNg(int value) const
{
    // Only this function has a lower limit; both limits themselves still pass.
    if (function_ == kFunctionSpot)
        return value < minimum_ || value > maximum_;
    return value > maximum_;
}
