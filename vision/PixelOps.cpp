#include "vision/PixelOps.h"

#include <opencv2/core/hal/intrin.hpp>

#include <algorithm>
#include <cstdlib>

namespace pixelops {
namespace {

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
            const cv::v_uint8x16 r = (v < cv::v_load(lo + x)) | (v > cv::v_load(hi + x));
            cv::v_store(o + x, r);
            anyVector |= r;
        }
        any = cv::v_check_any(anyVector) ? 1 : 0;
#endif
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
    const bool all = tolerance < 0;
    const uchar limit = static_cast<uchar>(std::clamp(tolerance, 0, 255));
    const bool masked = HasMask(mask);
    for (int y = 0; y < a.rows; ++y) {
        if (!row(y, a.ptr<uchar>(y), b.ptr<uchar>(y), masked ? mask.ptr<uchar>(y) : nullptr, all, limit))
            return;
    }
}

} // namespace

int64_t CountDifferent(
    const cv::Mat& a, const cv::Mat& b, int tolerance, const cv::Mat& mask, int64_t stopAbove)
{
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
                const int end = std::min(width - 15, x + 255 * 16);
                for (; x < end; x += 16) {
                    cv::v_uint8x16 r = all
                        ? cv::v_setall_u8(255)
                        : (cv::v_absdiff(cv::v_load(pa + x), cv::v_load(pb + x)) > limitVector);
                    if (m)
                        r &= (cv::v_load(m + x) != zero);
                    counter = cv::v_sub_wrap(counter, r);
                }
                count += cv::v_reduce_sum(counter);
            }
#endif
            for (; x < width; ++x) {
                const bool differs = all || std::abs(pa[x] - pb[x]) > limit;
                count += (differs && (!m || m[x] != 0)) ? 1 : 0;
            }
            return count <= stopAbove;
        });
    return count;
}

RowSpan MarkDifferent(const cv::Mat& a, const cv::Mat& b, int tolerance, const cv::Mat& mask, cv::Mat& out)
{
    out.create(a.size(), CV_8UC1);
    RowSpan span;
    if (tolerance >= 255) {
        out.setTo(0);
        return span;
    }
    const int width = a.cols;
    ForEachDifferenceRow(a, b, tolerance, mask,
        [&](int y, const uchar* pa, const uchar* pb, const uchar* m, bool all, uchar limit) {
            uchar* o = out.ptr<uchar>(y);
            int x = 0;
            uchar any = 0;
#if CV_SIMD128
            const cv::v_uint8x16 limitVector = cv::v_setall_u8(limit);
            const cv::v_uint8x16 zero = cv::v_setzero_u8();
            cv::v_uint8x16 anyVector = zero;
            for (; x <= width - 16; x += 16) {
                cv::v_uint8x16 r = all
                    ? cv::v_setall_u8(255)
                    : (cv::v_absdiff(cv::v_load(pa + x), cv::v_load(pb + x)) > limitVector);
                if (m)
                    r &= (cv::v_load(m + x) != zero);
                cv::v_store(o + x, r);
                anyVector |= r;
            }
            any = cv::v_check_any(anyVector) ? 1 : 0;
#endif
            for (; x < width; ++x) {
                const bool differs = all || std::abs(pa[x] - pb[x]) > limit;
                o[x] = (differs && (!m || m[x] != 0)) ? 255 : 0;
                any |= o[x];
            }
            if (any)
                TrackRow(span, y);
            return true;
        });
    return span;
}

void MaskedSums(const cv::Mat& image, const cv::Mat& mask, uint64_t& sum, uint64_t& sumSquares)
{
    sum = 0;
    sumSquares = 0;
    const bool masked = HasMask(mask);
    const int width = image.cols;
    for (int y = 0; y < image.rows; ++y) {
        const uchar* a = image.ptr<uchar>(y);
        const uchar* m = masked ? mask.ptr<uchar>(y) : nullptr;
        int x = 0;
#if CV_SIMD128
        // Per lane at most 4 * 255 * 255 per step: a row of 4096 pixels stays far below 2^32.
        const cv::v_uint8x16 ones = cv::v_setall_u8(1);
        const cv::v_uint8x16 zero = cv::v_setzero_u8();
        cv::v_uint32x4 rowSum = cv::v_setzero_u32();
        cv::v_uint32x4 rowSquares = cv::v_setzero_u32();
        for (; x <= width - 16; x += 16) {
            cv::v_uint8x16 v = cv::v_load(a + x);
            if (m)
                v &= (cv::v_load(m + x) != zero);
            rowSum = cv::v_dotprod_expand(v, ones, rowSum);
            rowSquares = cv::v_dotprod_expand(v, v, rowSquares);
        }
        sum += cv::v_reduce_sum(rowSum);
        sumSquares += cv::v_reduce_sum(rowSquares);
#endif
        for (; x < width; ++x) {
            if (m && m[x] == 0)
                continue;
            sum += a[x];
            sumSquares += static_cast<uint64_t>(a[x]) * a[x];
        }
    }
}

void DotProducts(const cv::Mat& image, const std::vector<cv::Mat>& ys, int count, std::vector<uint64_t>& sums)
{
    sums.assign(static_cast<size_t>(count), 0);
    const int width = image.cols;
    for (int y = 0; y < image.rows; ++y) {
        const uchar* a = image.ptr<uchar>(y);
        for (int j = 0; j < count; ++j) {
            const uchar* b = ys[j].ptr<uchar>(y);
            int x = 0;
            uint64_t rowSum = 0;
#if CV_SIMD128
            cv::v_uint32x4 acc = cv::v_setzero_u32();
            for (; x <= width - 16; x += 16)
                acc = cv::v_dotprod_expand(cv::v_load(a + x), cv::v_load(b + x), acc);
            rowSum = cv::v_reduce_sum(acc);
#endif
            for (; x < width; ++x)
                rowSum += static_cast<uint64_t>(a[x]) * b[x];
            sums[j] += rowSum;
        }
    }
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
    for (int y = image.rows - 1; y >= span.first; --y) {
        if (RowHasNonZero(image.ptr<uchar>(y), image.cols)) {
            span.last = y;
            break;
        }
    }
    return span;
}

} // namespace pixelops
