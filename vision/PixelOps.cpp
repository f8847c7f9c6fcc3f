/*
 * Compares 8-bit images pixel by pixel, writes the outcome as bytes of 0 or 255 and reports the
 * range of marked rows, so that later steps can leave out the rest. The marking loops go through
 * the rows from top to bottom, handle 16 pixels at a time where SIMD is available and finish each
 * row one pixel at a time. CountDifferent and MarkDifferent share ForEachDifferenceRow, which
 * prepares the tolerance and the mask and hands each row to a lambda. Loop bounds come from the
 * first image and the other inputs are not checked against it. Nothing is kept between calls.
 */
#include "vision/PixelOps.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <cstdlib>

namespace pixelops {
namespace {

// Relies on rows arriving in ascending order: first is set once, last is overwritten on each call.
// Marks in rows 4, 7 and 9 give the span 4 to 9, so a span may contain unmarked rows.
void TrackRow(RowSpan& span, int row)
{
    if (span.first < 0)
        span.first = row;
    span.last = row;
}

bool HasMask(const cv::Mat& mask)
{
    return !mask.empty();
}

} // namespace

RowSpan MarkOutsideBand(const cv::Mat& image, const cv::Mat& lower, const cv::Mat& upper, cv::Mat& out)
{
    // create keeps a buffer that already has this size and type, old pixels included, so the loops
    // below must write zeros as well as marks.
    out.create(image.size(), CV_8UC1);
    RowSpan span;
    const int width = image.cols;
    for (int y = 0; y < image.rows; ++y) {
        const uchar* a = image.ptr<uchar>(y);
        const uchar* lo = lower.ptr<uchar>(y);
        const uchar* hi = upper.ptr<uchar>(y);
        uchar* o = out.ptr<uchar>(y);
        int x = 0;
        uchar any = 0;
#if CV_SIMD128
        cv::v_uint8x16 anyVector = cv::v_setzero_u8();
        for (; x <= width - 16; x += 16) {
            const cv::v_uint8x16 v = cv::v_load(a + x);
            // A vector comparison yields 255 or 0 per byte, which is already the output format.
            // Both comparisons are strict: with limits 100 and 150, the values 99 and 151 are
            // marked, 100 and 150 are not.
            const cv::v_uint8x16 r = (v < cv::v_load(lo + x)) | (v > cv::v_load(hi + x));
            cv::v_store(o + x, r);
            anyVector |= r;
        }
        any = cv::v_check_any(anyVector) ? 1 : 0;
#endif
        // Continues where the vector loop stopped: at width 37, x is 32 and five pixels remain.
        // Without SIMD it handles the whole row.
        for (; x < width; ++x) {
            const uchar r = (a[x] < lo[x] || a[x] > hi[x]) ? 255 : 0;
            o[x] = r;
            any |= r;
        }
        if (any)
            TrackRow(span, y);
    }
    return span;
}

RowSpan MarkInsideBand(const cv::Mat& image, int low, int high, const cv::Mat& mask, cv::Mat& out)
{
    out.create(image.size(), CV_8UC1);
    RowSpan span;
    // The limits must be clamped before the casts to uchar, which would wrap 300 to 44. Each is
    // clamped on one side only, so 256 to 300 becomes 256 to 255 and leaves through the empty-band
    // exit.
    if (low < 0)
        low = 0;
    if (high > 255)
        high = 255;
    if (low > high || image.empty()) {
        out.setTo(0);
        return span;
    }
    const bool masked = HasMask(mask);
    const uchar lowByte = static_cast<uchar>(low);
    const uchar highByte = static_cast<uchar>(high);
    const int width = image.cols;
#if CV_SIMD128
    const cv::v_uint8x16 lowVector = cv::v_setall_u8(lowByte);
    const cv::v_uint8x16 highVector = cv::v_setall_u8(highByte);
#endif
    for (int y = 0; y < image.rows; ++y) {
        const uchar* a = image.ptr<uchar>(y);
        // Stays null without a mask; the scalar loop tests for that at each pixel, while the
        // vector code chooses its loop once per row.
        const uchar* m = masked ? mask.ptr<uchar>(y) : nullptr;
        uchar* o = out.ptr<uchar>(y);
        int x = 0;
        uchar any = 0;
#if CV_SIMD128
        cv::v_uint8x16 anyVector = cv::v_setzero_u8();
        if (masked) {
            const cv::v_uint8x16 zero = cv::v_setzero_u8();
            for (; x <= width - 16; x += 16) {
                const cv::v_uint8x16 v = cv::v_load(a + x);
                const cv::v_uint8x16 r = (v >= lowVector) & (v <= highVector) & (cv::v_load(m + x) != zero);
                cv::v_store(o + x, r);
                anyVector |= r;
            }
        } else {
            for (; x <= width - 16; x += 16) {
                const cv::v_uint8x16 v = cv::v_load(a + x);
                const cv::v_uint8x16 r = (v >= lowVector) & (v <= highVector);
                cv::v_store(o + x, r);
                anyVector |= r;
            }
        }
        any = cv::v_check_any(anyVector) ? 1 : 0;
#endif
        for (; x < width; ++x) {
            const bool inside = a[x] >= lowByte && a[x] <= highByte && (!m || m[x] != 0);
            o[x] = inside ? 255 : 0;
            any |= o[x];
        }
        if (any)
            TrackRow(span, y);
    }
    return span;
}

namespace {

// Tolerances below 0 mark every pixel, 255 and above none.
template <typename RowFunction>
void ForEachDifferenceRow(
    const cv::Mat& a, const cv::Mat& b, int tolerance, const cv::Mat& mask, RowFunction&& row)
{
    // A byte limit cannot express a negative tolerance: -1 is clamped to 0, which alone would
    // still leave out equal pixels. The flag makes the row functions accept those too.
    const bool all = tolerance < 0;
    const uchar limit = static_cast<uchar>(std::clamp(tolerance, 0, 255));
    const bool masked = HasMask(mask);
    for (int y = 0; y < a.rows; ++y) {
        // Returning false ends the walk. CountDifferent uses this to stop early; MarkDifferent
        // returns true throughout because it has to write each output row.
        if (!row(y, a.ptr<uchar>(y), b.ptr<uchar>(y), masked ? mask.ptr<uchar>(y) : nullptr, all, limit))
            return;
    }
}

} // namespace

int64_t CountDifferent(
    const cv::Mat& a, const cv::Mat& b, int tolerance, const cv::Mat& mask, int64_t stopAbove)
{
    // Two bytes differ by at most 255, so no pixel can exceed such a tolerance.
    if (tolerance >= 255)
        return 0;
    int64_t count = 0;
    const int width = a.cols;
    ForEachDifferenceRow(a, b, tolerance, mask,
        [&](int, const uchar* pa, const uchar* pb, const uchar* m, bool all, uchar limit) {
            int x = 0;
#if CV_SIMD128
            const cv::v_uint8x16 limitVector = cv::v_setall_u8(limit);
            const cv::v_uint8x16 zero = cv::v_setzero_u8();
            while (x <= width - 16) {
                // Byte counters take at most 255 steps before they are summed up.
                cv::v_uint8x16 counter = cv::v_setzero_u8();
                // x < width - 15 is the same test as x <= width - 16. In a row of 5000 pixels the
                // first round runs to 4080 and the second to 4992, leaving 8 pixels to the scalar
                // loop.
                const int end = std::min(width - 15, x + 255 * 16);
                for (; x < end; x += 16) {
                    cv::v_uint8x16 r = all
                        ? cv::v_setall_u8(255)
                        : (cv::v_absdiff(cv::v_load(pa + x), cv::v_load(pb + x)) > limitVector);
                    if (m)
                        r &= (cv::v_load(m + x) != zero);
                    // A match is 255, which is -1 modulo 256, so subtracting it adds one to that
                    // byte's counter.
                    counter = cv::v_sub_wrap(counter, r);
                }
                count += cv::v_reduce_sum(counter);
            }
#endif
            for (; x < width; ++x) {
                const bool differs = all || std::abs(pa[x] - pb[x]) > limit;
                count += (differs && (!m || m[x] != 0)) ? 1 : 0;
            }
            // The limit is tested once per row, so the result can overshoot it: with stopAbove 10
            // and 8 matches in each row, the walk ends after the second row and returns 16.
            return count <= stopAbove;
        });
    return count;
}

RowSpan MarkDifferent(
    const cv::Mat& a, const cv::Mat& b, int tolerance, const cv::Mat& mask, cv::Mat& out, int64_t* count)
{
    out.create(a.size(), CV_8UC1);
    RowSpan span;
    int64_t total = 0;
    if (count)
        *count = 0;
    if (tolerance >= 255) {
        // No row is visited on this path, so marks from an earlier use of the buffer have to be
        // cleared here.
        out.setTo(0);
        return span;
    }
    const int width = a.cols;
    ForEachDifferenceRow(a, b, tolerance, mask,
        [&](int y, const uchar* pa, const uchar* pb, const uchar* m, bool all, uchar limit) {
            uchar* o = out.ptr<uchar>(y);
            int x = 0;
            // Counted per row, unlike in CountDifferent, because a non-zero row count also decides
            // whether the row extends the span.
            int64_t rowCount = 0;
#if CV_SIMD128
            const cv::v_uint8x16 limitVector = cv::v_setall_u8(limit);
            const cv::v_uint8x16 zero = cv::v_setzero_u8();
            while (x <= width - 16) {
                cv::v_uint8x16 counter = zero;
                const int end = std::min(width - 15, x + 255 * 16);
                for (; x < end; x += 16) {
                    cv::v_uint8x16 r = all
                        ? cv::v_setall_u8(255)
                        : (cv::v_absdiff(cv::v_load(pa + x), cv::v_load(pb + x)) > limitVector);
                    if (m)
                        r &= (cv::v_load(m + x) != zero);
                    cv::v_store(o + x, r);
                    counter = cv::v_sub_wrap(counter, r);
                }
                rowCount += cv::v_reduce_sum(counter);
            }
#endif
            for (; x < width; ++x) {
                const bool differs = all || std::abs(pa[x] - pb[x]) > limit;
                o[x] = (differs && (!m || m[x] != 0)) ? 255 : 0;
                rowCount += o[x] ? 1 : 0;
            }
            if (rowCount)
                TrackRow(span, y);
            total += rowCount;
            return true;
        });
    if (count)
        *count = total;
    return span;
}

namespace {

bool RowHasNonZero(const uchar* p, int width)
{
    int x = 0;
#if CV_SIMD128
    for (; x <= width - 16; x += 16) {
        if (cv::v_check_any(cv::v_load(p + x) != cv::v_setzero_u8()))
            return true;
    }
#endif
    for (; x < width; ++x) {
        if (p[x])
            return true;
    }
    return false;
}

} // namespace

RowSpan NonZeroRows(const cv::Mat& image)
{
    RowSpan span;
    for (int y = 0; y < image.rows; ++y) {
        if (RowHasNonZero(image.ptr<uchar>(y), image.cols)) {
            span.first = y;
            break;
        }
    }
    if (span.first < 0)
        return span;
    // Searches upwards and stops at span.first at the latest, since that row is known to hold a
    // non-zero pixel. Rows between the two ends are not read.
    for (int y = image.rows - 1; y >= span.first; --y) {
        if (RowHasNonZero(image.ptr<uchar>(y), image.cols)) {
            span.last = y;
            break;
        }
    }
    return span;
}

} // namespace pixelops
