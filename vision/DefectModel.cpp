/*
 * Learns from sample pictures how the inside of a region may look and marks the pixels of a frame
 * that differ. Init sets the size and mask that the later calls rely on, AddSample collects
 * copies, and Finish either folds them into a lower and an upper grey image or keeps them. Detect
 * then follows the stored mode: one band test, or a search for the sample with the fewest
 * differing pixels. A failed Init empties the size, which makes AddSample refuse and Finish return
 * early, so the model stays untrained and Detect reports no defects.
 */
#include "vision/DefectModel.h"

#include <QtDebug>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Above this many samples the exact integer sums of one pixel no longer fit 31 bits.
constexpr int kMaxVectorSamples = 181;

bool IsGreyOfSize(const cv::Mat& image, cv::Size size)
{
    return image.type() == CV_8UC1 && image.size() == size;
}

// Drops the fraction, so 127.9 becomes 127. The value must already lie in 0..255, as the band
// lambda ensures.
uchar TruncateToGrey(float value)
{
    return static_cast<uchar>(static_cast<int>(value));
}

} // namespace

void DefectModel::Reset()
{
    trained_ = false;
    sampleCount_ = 0; // buffers stay for the next training of the same region
}

bool DefectModel::Init(int width, int height, const cv::Mat& mask)
{
    trained_ = false;
    mode_ = kBandMode;
    sampleCount_ = 0;
    // Negative sizes become 0; with an empty grey mask Init then succeeds, but AddSample and
    // Finish still turn the empty region away.
    size_ = cv::Size(std::max(width, 0), std::max(height, 0));
    if (!IsGreyOfSize(mask, size_)) {
        qWarning() << "defect model: mask of" << mask.cols << "x" << mask.rows << "for a region of" << width
                   << "x" << height;
        size_ = cv::Size();
        mask_.release();
        return false;
    }
    mask.copyTo(mask_);
    // Remembered so that AcceptAllOutsideMask can return at once and the best-template comparison
    // can run without a mask.
    fullMask_ = static_cast<size_t>(cv::countNonZero(mask_)) == mask_.total();
    return true;
}

bool DefectModel::AddSample(const cv::Mat& image)
{
    if (size_.empty() || !IsGreyOfSize(image, size_)) {
        qWarning() << "defect model: template region of" << image.cols << "x" << image.rows << "ignored";
        return false;
    }
    // Buffers left by an earlier training are reused; the vector grows only when all its slots are
    // taken, so sampleCount_, not its size, says how many are valid.
    if (sampleCount_ == static_cast<int>(samples_.size()))
        samples_.emplace_back();
    image.copyTo(samples_[sampleCount_++]);
    return true;
}

void DefectModel::Finish(int sensitivity, int amplify, double cannyLow, double cannyHigh)
{
    if (size_.empty())
        return;
    if (amplify == 4) {
        mode_ = kBestTemplateMode;
        tolerance_ = sensitivity;
        trained_ = true;
        // Drops buffers beyond this training's samples. sampleCount_ is kept here, unlike in band
        // mode, because Detect loops over it.
        samples_.resize(static_cast<size_t>(sampleCount_));
        return;
    }
    mode_ = kBandMode;
    lower_.create(size_, CV_8UC1);
    upper_.create(size_, CV_8UC1);
    // The sensitivity slider runs 0..255; a stored value outside stays within grey levels.
    const int s = std::clamp(sensitivity, 0, 255);
    // One sample has no spread to measure, so its edges stand in for it; several samples give
    // either their extremes (amplify 0) or their mean and deviation, where a negative amplify
    // counts as 2.
    if (sampleCount_ == 1)
        FinishSingle(s, amplify, cannyLow, cannyHigh);
    else if (sampleCount_ >= 2 && amplify == 0)
        FinishMinMax(s);
    else if (sampleCount_ >= 2)
        FinishDeviation(s, amplify > 0 ? amplify : 2);
    else {
        lower_.setTo(0); // nothing learnt: nothing is a defect
        upper_.setTo(255);
    }
    // Has to follow the band building, which writes every pixel and would overwrite the opened
    // ones.
    AcceptAllOutsideMask();
    trained_ = true;
    sampleCount_ = 0;
    samples_.clear(); // a camera has hundreds of regions: their template copies must not stay
}

void DefectModel::FinishSingle(int sensitivity, int amplify, double cannyLow, double cannyHigh)
{
    // Edges of the only template vary most between shots: they get the whole grey range,
    // widened by the amplify factor; elsewhere the band is the sensitivity around the template.
    const cv::Mat& sample = samples_[0];
    cv::Mat edges;
    cv::Canny(sample, edges, cannyLow, cannyHigh, 3);
    const int widen = std::max(amplify, 1);
    // A widen of 3 grows each edge by one pixel on every side.
    if (widen > 1)
        cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(widen, widen)));
    // OpenCV saturates here: at sensitivity 20 a pixel of 245 gets the band 225..255. The edge
    // pixels are opened afterwards, since these two calls write the whole image.
    cv::subtract(sample, cv::Scalar(sensitivity), lower_);
    cv::add(sample, cv::Scalar(sensitivity), upper_);
    lower_.setTo(0, edges);
    upper_.setTo(255, edges);
}

// Takes the lowest and highest grey of each pixel and widens both by the sensitivity: samples 100,
// 110 and 105 with sensitivity 10 accept 90..120.
void DefectModel::FinishMinMax(int sensitivity)
{
    const int width = size_.width;
    const int n = sampleCount_;
    std::vector<const uchar*> rows(static_cast<size_t>(n));
    for (int y = 0; y < size_.height; ++y) {
        for (int j = 0; j < n; ++j)
            rows[j] = samples_[j].ptr<uchar>(y);
        uchar* lo = lower_.ptr<uchar>(y);
        uchar* hi = upper_.ptr<uchar>(y);
        int x = 0;
#if CV_SIMD128
        // Sixteen pixels at a time through all samples, the extremes kept in registers;
        // u8 vector arithmetic saturates, which is the clamp to 0..255.
        const cv::v_uint8x16 margin = cv::v_setall_u8(static_cast<uchar>(sensitivity));
        for (; x <= width - 16; x += 16) {
            cv::v_uint8x16 low = cv::v_load(rows[0] + x);
            cv::v_uint8x16 high = low;
            for (int j = 1; j < n; ++j) {
                const cv::v_uint8x16 v = cv::v_load(rows[j] + x);
                low = cv::v_min(low, v);
                high = cv::v_max(high, v);
            }
            cv::v_store(lo + x, low - margin);
            cv::v_store(hi + x, high + margin);
        }
#endif
        // Finishes what the sixteen-pixel steps left, such as the last 5 columns of a width of 37,
        // or does the whole row without SIMD.
        for (; x < width; ++x) {
            int low = rows[0][x], high = low;
            for (int j = 1; j < n; ++j) {
                low = std::min<int>(low, rows[j][x]);
                high = std::max<int>(high, rows[j][x]);
            }
            lo[x] = static_cast<uchar>(std::max(low - sensitivity, 0));
            hi[x] = static_cast<uchar>(std::min(high + sensitivity, 255));
        }
    }
}

void DefectModel::FinishDeviation(int sensitivity, int multiplier)
{
    // Band = mean -/+ max(multiplier * deviation, sensitivity), the deviation over the
    // samples (divided by n). Sums are exact integers; mean and deviation follow in float.
    const int width = size_.width;
    const int n = sampleCount_;
    const float count = static_cast<float>(n);
    const float countSquared = count * count;
    const float m = static_cast<float>(multiplier);
    const float s = static_cast<float>(sensitivity);
    std::vector<const uchar*> rows(static_cast<size_t>(n));

    // The deviation comes from sums alone: samples 100 and 110 give sum 210 and squares 22100, so
    // the numerator is 2 * 22100 - 210 * 210 = 100 and the deviation sqrt(100 / 4) = 5. With
    // multiplier 2 and sensitivity 3 the margin is 10 and the band 95..115.
    auto band = [&](uint32_t sum, float numerator, uchar& lo, uchar& hi) {
        const float mean = static_cast<float>(sum) / count;
        const float deviation = std::sqrt(numerator / countSquared);
        const float margin = std::max(m * deviation, s);
        hi = TruncateToGrey(std::min(mean + margin, 255.0f));
        lo = TruncateToGrey(std::max(mean - margin, 0.0f));
    };
    // One pixel, any sample count: n * sum of squares - sum^2 in 64 bits.
    auto scalarPixel = [&](int x, uchar& lo, uchar& hi) {
        uint64_t sum = 0, squares = 0;
        for (int j = 0; j < n; ++j) {
            sum += rows[j][x];
            squares += static_cast<uint64_t>(rows[j][x]) * rows[j][x];
        }
        const double numerator = static_cast<double>(n) * static_cast<double>(squares)
            - static_cast<double>(sum) * static_cast<double>(sum);
        band(static_cast<uint32_t>(sum), static_cast<float>(numerator), lo, hi);
    };

    for (int y = 0; y < size_.height; ++y) {
        for (int j = 0; j < n; ++j)
            rows[j] = samples_[j].ptr<uchar>(y);
        uchar* lo = lower_.ptr<uchar>(y);
        uchar* hi = upper_.ptr<uchar>(y);
        int x = 0;
#if CV_SIMD128
        // The conversion to float takes signed 32-bit values. At 181 white samples n * squares is
        // 181 * 181 * 65025 = 2130284025, just under 2^31; 182 would pass it, so larger sets leave
        // x at 0 and go through scalarPixel.
        if (n <= kMaxVectorSamples) {
            const cv::v_uint32x4 nVector = cv::v_setall_u32(static_cast<unsigned>(n));
            const cv::v_float32x4 countVector = cv::v_setall_f32(count);
            const cv::v_float32x4 countSquaredVector = cv::v_setall_f32(countSquared);
            const cv::v_float32x4 mVector = cv::v_setall_f32(m);
            const cv::v_float32x4 sVector = cv::v_setall_f32(s);
            const cv::v_float32x4 zero = cv::v_setzero_f32();
            const cv::v_float32x4 white = cv::v_setall_f32(255.0f);
            for (; x <= width - 8; x += 8) {
                // Eight pixels through all samples: sums in 16 bits (n <= 181 keeps them
                // below 2^16), squares in 32.
                cv::v_uint16x8 sum = cv::v_setzero_u16();
                cv::v_uint32x4 squares0 = cv::v_setzero_u32();
                cv::v_uint32x4 squares1 = cv::v_setzero_u32();
                for (int j = 0; j < n; ++j) {
                    const cv::v_uint16x8 v = cv::v_load_expand(rows[j] + x);
                    sum = cv::v_add_wrap(sum, v);
                    cv::v_uint32x4 q0, q1;
                    cv::v_mul_expand(v, v, q0, q1);
                    squares0 += q0;
                    squares1 += q1;
                }
                cv::v_uint32x4 sums[2];
                cv::v_expand(sum, sums[0], sums[1]);
                const cv::v_uint32x4 squares[2] = {squares0, squares1};
                cv::v_int32x4 his[2], los[2];
                for (int k = 0; k < 2; ++k) {
                    const cv::v_uint32x4 numerator = nVector * squares[k] - sums[k] * sums[k];
                    const cv::v_float32x4 mean
                        = cv::v_cvt_f32(cv::v_reinterpret_as_s32(sums[k])) / countVector;
                    const cv::v_float32x4 deviation
                        = cv::v_sqrt(cv::v_cvt_f32(cv::v_reinterpret_as_s32(numerator)) / countSquaredVector);
                    const cv::v_float32x4 margin = cv::v_max(mVector * deviation, sVector);
                    his[k] = cv::v_trunc(cv::v_min(mean + margin, white));
                    los[k] = cv::v_trunc(cv::v_max(mean - margin, zero));
                }
                // The values are already within 0..255, so packing from 32 to 16 to 8 bits loses
                // nothing.
                cv::v_pack_u_store(hi + x, cv::v_pack(his[0], his[1]));
                cv::v_pack_u_store(lo + x, cv::v_pack(los[0], los[1]));
            }
        }
#endif
        for (; x < width; ++x)
            scalarPixel(x, lo[x], hi[x]);
    }
}

void DefectModel::AcceptAllOutsideMask()
{
    if (fullMask_)
        return;
    const cv::Mat outside = mask_ == 0;
    lower_.setTo(0, outside);
    upper_.setTo(255, outside);
}

bool DefectModel::Detect(const cv::Mat& image, cv::Mat& out, pixelops::RowSpan* rows) const
{
    // Handed out before the checks, so an early return gives the caller a default span instead of
    // leaving an old one.
    pixelops::RowSpan span;
    if (rows)
        *rows = span;
    if (!trained_) {
        out.create(image.size(), CV_8UC1);
        out.setTo(0);
        return true;
    }
    if (!IsGreyOfSize(image, size_)) {
        qWarning() << "defect model: frame region of" << image.cols << "x" << image.rows << "type"
                   << image.type() << "for a model of" << size_.width << "x" << size_.height;
        // out keeps whatever it held, so the caller must look at the result before using it.
        return false;
    }
    if (mode_ == kBandMode) {
        span = pixelops::MarkOutsideBand(image, lower_, upper_, out);
    } else {
        const cv::Mat noMask;
        const cv::Mat& mask = fullMask_ ? noMask : mask_;
        if (sampleCount_ == 0) {
            out.create(image.size(), CV_8UC1);
            out.setTo(0);
        } else {
            // Usually the first template is the closest: its difference is written while
            // counting; the others are only counted, each until it cannot win any more.
            int64_t fewest = 0;
            span = pixelops::MarkDifferent(image, samples_[0], tolerance_, mask, out, &fewest);
            int best = 0;
            // Stops at a perfect match. The limit is fewest - 1 because only a smaller count wins;
            // on a tie the earlier template stays, so counts of 40, 12 and 12 choose index 1.
            for (int j = 1; j < sampleCount_ && fewest > 0; ++j) {
                const int64_t count
                    = pixelops::CountDifferent(image, samples_[j], tolerance_, mask, fewest - 1);
                if (count < fewest) {
                    fewest = count;
                    best = j;
                }
            }
            // out still holds the difference to template 0 and must be redone when another one
            // won.
            if (best != 0)
                span = pixelops::MarkDifferent(image, samples_[best], tolerance_, mask, out);
        }
    }
    if (rows)
        *rows = span;
    return true;
}
