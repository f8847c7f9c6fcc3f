/*
 * Reduces four-byte colour pixels to one byte each: ToSingleChannel picks Luma or Hue, and both
 * run their per-pixel formula through the row-parallel Convert.
 */
#include "vision/FrameChannel.h"

#include <opencv2/core.hpp>

#include <algorithm>

namespace framechannel {

namespace {

inline uchar HueOf(int b, int g, int r)
{
    const int max = std::max(r, std::max(g, b));
    const int min = std::min(r, std::min(g, b));
    const int range = max - min;
    if (max == 0 || range == 0)
        return 0;
    // h in sixths of the circle as numerator / range, then x 42.5 = x 85 / 2.
    int numerator;
    // Red wins ties, then green; adding six sixths when g < b keeps the numerator from going
    // negative.
    if (r == max)
        numerator = g < b ? g - b + 6 * range : g - b;
    else if (g == max)
        numerator = b - r + 2 * range;
    else
        numerator = r - g + 4 * range;
    // Pure blue gives 85 * 1020 / 510 = 170; the numerator stays below 6 * range, so the result
    // never exceeds 254.
    return static_cast<uchar>(85 * numerator / (2 * range));
}

template <class Pixel> void Convert(const cv::Mat& bgra, cv::Mat& out, Pixel pixel)
{
    CV_Assert(bgra.type() == CV_8UC4);
    // out must not be the same Mat as bgra, since create would replace the input before it is
    // read.
    out.create(bgra.size(), CV_8UC1);
    cv::parallel_for_(cv::Range(0, bgra.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const uchar* in = bgra.ptr<uchar>(y);
            uchar* o = out.ptr<uchar>(y);
            for (int x = 0; x < bgra.cols; ++x, in += 4)
                o[x] = pixel(in[0], in[1], in[2]);
        }
    });
}

} // namespace

void Luma(const cv::Mat& bgra, cv::Mat& out)
{
    // The weights sum to 1023, so white gives 254.
    Convert(bgra, out,
        [](int b, int g, int r) { return static_cast<uchar>((306 * r + 601 * g + 116 * b) >> 10); });
}

void Hue(const cv::Mat& bgra, cv::Mat& out)
{
    Convert(bgra, out, HueOf);
}

void ToSingleChannel(const cv::Mat& frame, cv::Mat& out, bool grayChannel)
{
    if (frame.type() != CV_8UC4) {
        frame.copyTo(out);
        return;
    }
    if (grayChannel)
        Luma(frame, out);
    else
        Hue(frame, out);
}

} // namespace framechannel
