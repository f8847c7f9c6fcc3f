#include "vision/DefectModel.h"

#include <QtDebug>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Above this many samples the exact integer sums of one pixel no longer fit 31 bits.
constexpr int kMaxVectorSamples = 181;

bool IsGreyOfSize(const cv::Mat& image, cv::Size size)
{
    return image.type() == CV_8UC1 && image.size() == size;
}

uchar TruncateToGrey(float value)
{
    return static_cast<uchar>(static_cast<int>(value));
}

} // namespace

void DefectModel::Reset()
{
    trained_ = false;
    if (mode_ == kBestTemplateMode)
        sampleCount_ = 0;
}

bool DefectModel::Init(int width, int height, const cv::Mat& mask)
{
    trained_ = false;
    mode_ = kBandMode;
    sampleCount_ = 0;
    size_ = cv::Size(std::max(width, 0), std::max(height, 0));
    if (!IsGreyOfSize(mask, size_)) {
        qWarning() << "defect model: mask of" << mask.cols << "x" << mask.rows << "for a region of" << width
                   << "x" << height;
        size_ = cv::Size();
        mask_.release();
        return false;
    }
    mask.copyTo(mask_);
    fullMask_ = static_cast<size_t>(cv::countNonZero(mask_)) == mask_.total();
    lower_.create(size_, CV_8UC1);
    upper_.create(size_, CV_8UC1);
    lower_.setTo(0);
    upper_.setTo(0);
    return true;
}

bool DefectModel::AddSample(const cv::Mat& image)
{
    if (size_.empty() || !IsGreyOfSize(image, size_)) {
        qWarning() << "defect model: template region of" << image.cols << "x" << image.rows << "ignored";
        return false;
    }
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
        return;
    }
    mode_ = kBandMode;
    // The sensitivity slider runs 0..255; a stored value outside stays within grey levels.
    const int s = std::clamp(sensitivity, 0, 255);
    if (sampleCount_ == 1)
        FinishSingle(s, amplify, cannyLow, cannyHigh);
    else if (sampleCount_ >= 2 && amplify == 0)
        FinishMinMax(s);
    else if (sampleCount_ >= 2)
        FinishDeviation(s, amplify > 0 ? amplify : 2);
    else
        upper_.setTo(255); // nothing learnt: nothing is a defect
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
    cv::Canny(sample, edges_, cannyLow, cannyHigh, 3);
    const int widen = std::max(amplify, 1);
    if (widen > 1)
        cv::dilate(edges_, edges_, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(widen, widen)));
    cv::subtract(sample, cv::Scalar(sensitivity), lower_);
    cv::add(sample, cv::Scalar(sensitivity), upper_);
    lower_.setTo(0, edges_);
    upper_.setTo(255, edges_);
}

void DefectModel::FinishMinMax(int sensitivity)
{
    const int width = size_.width;
    for (int y = 0; y < size_.height; ++y) {
        uchar* lo = lower_.ptr<uchar>(y);
        uchar* hi = upper_.ptr<uchar>(y);
        std::copy_n(samples_[0].ptr<uchar>(y), width, lo);
        std::copy_n(samples_[0].ptr<uchar>(y), width, hi);
        for (int j = 1; j < sampleCount_; ++j) {
            const uchar* s = samples_[j].ptr<uchar>(y);
            int x = 0;
#if CV_SIMD128
            for (; x <= width - 16; x += 16) {
                const cv::v_uint8x16 v = cv::v_load(s + x);
                cv::v_store(lo + x, cv::v_min(cv::v_load(lo + x), v));
                cv::v_store(hi + x, cv::v_max(cv::v_load(hi + x), v));
            }
#endif
            for (; x < width; ++x) {
                lo[x] = std::min(lo[x], s[x]);
                hi[x] = std::max(hi[x], s[x]);
            }
        }
        for (int x = 0; x < width; ++x) {
            lo[x] = static_cast<uchar>(std::max(lo[x] - sensitivity, 0));
            hi[x] = static_cast<uchar>(std::min(hi[x] + sensitivity, 255));
        }
    }
}

void DefectModel::FinishDeviation(int sensitivity, int multiplier)
{
    // Band = mean -/+ max(multiplier * deviation, sensitivity), deviation over the samples
    // (divided by n). Sums are exact integers; mean and deviation follow in float.
    const int width = size_.width;
    const int n = sampleCount_;
    const float count = static_cast<float>(n);
    const float countSquared = static_cast<float>(n) * static_cast<float>(n);
    const float m = static_cast<float>(multiplier);
    const float s = static_cast<float>(sensitivity);
    std::vector<uint32_t> sums(static_cast<size_t>(width));
    std::vector<uint32_t> squares(static_cast<size_t>(width));
    std::vector<uint64_t> wideSquares;

    auto band = [&](uint32_t sum, float numerator, uchar& lo, uchar& hi) {
        const float mean = static_cast<float>(sum) / count;
        const float deviation = std::sqrt(numerator / countSquared);
        const float margin = std::max(m * deviation, s);
        hi = TruncateToGrey(std::min(mean + margin, 255.0f));
        lo = TruncateToGrey(std::max(mean - margin, 0.0f));
    };

    if (n > kMaxVectorSamples) {
        wideSquares.resize(static_cast<size_t>(width));
        for (int y = 0; y < size_.height; ++y) {
            std::fill(sums.begin(), sums.end(), 0u);
            std::fill(wideSquares.begin(), wideSquares.end(), 0u);
            for (int j = 0; j < n; ++j) {
                const uchar* p = samples_[j].ptr<uchar>(y);
                for (int x = 0; x < width; ++x) {
                    sums[x] += p[x];
                    wideSquares[x] += static_cast<uint64_t>(p[x]) * p[x];
                }
            }
            uchar* lo = lower_.ptr<uchar>(y);
            uchar* hi = upper_.ptr<uchar>(y);
            for (int x = 0; x < width; ++x) {
                const double numerator = static_cast<double>(n) * static_cast<double>(wideSquares[x])
                    - static_cast<double>(sums[x]) * static_cast<double>(sums[x]);
                band(sums[x], static_cast<float>(numerator), lo[x], hi[x]);
            }
        }
        return;
    }

    for (int y = 0; y < size_.height; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        std::fill(squares.begin(), squares.end(), 0u);
        for (int j = 0; j < n; ++j) {
            const uchar* p = samples_[j].ptr<uchar>(y);
            int x = 0;
#if CV_SIMD128
            for (; x <= width - 16; x += 16) {
                cv::v_uint16x8 a0, a1;
                cv::v_expand(cv::v_load(p + x), a0, a1);
                cv::v_uint32x4 s0, s1, s2, s3;
                cv::v_expand(a0, s0, s1);
                cv::v_expand(a1, s2, s3);
                cv::v_store(&sums[x], cv::v_load(&sums[x]) + s0);
                cv::v_store(&sums[x + 4], cv::v_load(&sums[x + 4]) + s1);
                cv::v_store(&sums[x + 8], cv::v_load(&sums[x + 8]) + s2);
                cv::v_store(&sums[x + 12], cv::v_load(&sums[x + 12]) + s3);
                cv::v_uint32x4 q0, q1, q2, q3;
                cv::v_mul_expand(a0, a0, q0, q1);
                cv::v_mul_expand(a1, a1, q2, q3);
                cv::v_store(&squares[x], cv::v_load(&squares[x]) + q0);
                cv::v_store(&squares[x + 4], cv::v_load(&squares[x + 4]) + q1);
                cv::v_store(&squares[x + 8], cv::v_load(&squares[x + 8]) + q2);
                cv::v_store(&squares[x + 12], cv::v_load(&squares[x + 12]) + q3);
            }
#endif
            for (; x < width; ++x) {
                sums[x] += p[x];
                squares[x] += static_cast<uint32_t>(p[x]) * p[x];
            }
        }
        uchar* lo = lower_.ptr<uchar>(y);
        uchar* hi = upper_.ptr<uchar>(y);
        int x = 0;
#if CV_SIMD128
        const cv::v_uint32x4 nVector = cv::v_setall_u32(static_cast<unsigned>(n));
        const cv::v_float32x4 countVector = cv::v_setall_f32(count);
        const cv::v_float32x4 countSquaredVector = cv::v_setall_f32(countSquared);
        const cv::v_float32x4 mVector = cv::v_setall_f32(m);
        const cv::v_float32x4 sVector = cv::v_setall_f32(s);
        const cv::v_float32x4 zero = cv::v_setzero_f32();
        const cv::v_float32x4 white = cv::v_setall_f32(255.0f);
        for (; x <= width - 16; x += 16) {
            cv::v_int32x4 his[4], los[4];
            for (int k = 0; k < 4; ++k) {
                const cv::v_uint32x4 sum = cv::v_load(&sums[x + 4 * k]);
                const cv::v_uint32x4 numerator = nVector * cv::v_load(&squares[x + 4 * k]) - sum * sum;
                const cv::v_float32x4 mean = cv::v_cvt_f32(cv::v_reinterpret_as_s32(sum)) / countVector;
                const cv::v_float32x4 deviation
                    = cv::v_sqrt(cv::v_cvt_f32(cv::v_reinterpret_as_s32(numerator)) / countSquaredVector);
                const cv::v_float32x4 margin = cv::v_max(mVector * deviation, sVector);
                his[k] = cv::v_trunc(cv::v_min(mean + margin, white));
                los[k] = cv::v_trunc(cv::v_max(mean - margin, zero));
            }
            cv::v_store(hi + x, cv::v_pack_u(cv::v_pack(his[0], his[1]), cv::v_pack(his[2], his[3])));
            cv::v_store(lo + x, cv::v_pack_u(cv::v_pack(los[0], los[1]), cv::v_pack(los[2], los[3])));
        }
#endif
        for (; x < width; ++x) {
            const uint32_t numerator = static_cast<uint32_t>(n) * squares[x] - sums[x] * sums[x];
            band(sums[x], static_cast<float>(static_cast<int32_t>(numerator)), lo[x], hi[x]);
        }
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
        return false;
    }
    if (mode_ == kBandMode) {
        span = pixelops::MarkOutsideBand(image, lower_, upper_, out);
    } else {
        const cv::Mat noMask;
        const cv::Mat& mask = fullMask_ ? noMask : mask_;
        int best = -1;
        int64_t fewest = std::numeric_limits<int64_t>::max();
        for (int j = 0; j < sampleCount_ && fewest > 0; ++j) {
            // A template stops being counted once it cannot beat the best one so far.
            const int64_t count = pixelops::CountDifferent(image, samples_[j], tolerance_, mask, fewest - 1);
            if (count < fewest) {
                fewest = count;
                best = j;
            }
        }
        if (best < 0) {
            out.create(image.size(), CV_8UC1);
            out.setTo(0);
        } else {
            span = pixelops::MarkDifferent(image, samples_[best], tolerance_, mask, out);
        }
    }
    if (rows)
        *rows = span;
    return true;
}
