#include "vision/SimilarityModel.h"

#include "vision/PixelOps.h"

#include <QtDebug>

#include <opencv2/core.hpp>

#include <cfloat>
#include <cmath>

void SimilarityModel::Reset()
{
    sums_.clear();
    squareSums_.clear();
    sampleCount_ = 0;
}

bool SimilarityModel::Init(int width, int height, const cv::Mat& mask)
{
    Reset();
    size_ = cv::Size(std::max(width, 0), std::max(height, 0));
    if (mask.type() != CV_8UC1 || mask.size() != size_) {
        qWarning() << "similarity model: mask of" << mask.cols << "x" << mask.rows << "for a region of"
                   << width << "x" << height;
        size_ = cv::Size();
        mask_.release();
        return false;
    }
    mask.copyTo(mask_);
    maskCount_ = cv::countNonZero(mask_);
    fullMask_ = maskCount_ == static_cast<int64_t>(mask_.total());
    return true;
}

bool SimilarityModel::AddSample(const cv::Mat& image)
{
    if (size_.empty() || image.type() != CV_8UC1 || image.size() != size_) {
        qWarning() << "similarity model: template region of" << image.cols << "x" << image.rows << "ignored";
        return false;
    }
    if (sampleCount_ == static_cast<int>(samples_.size()))
        samples_.emplace_back();
    image.copyTo(samples_[sampleCount_++]);
    return true;
}

void SimilarityModel::Finish()
{
    sums_.clear();
    squareSums_.clear();
    const cv::Mat noMask;
    for (int j = 0; j < sampleCount_; ++j) {
        cv::Mat& sample = samples_[j];
        // Zero outside the mask, so a plain dot product with a frame sums only masked pixels.
        if (!fullMask_)
            sample.setTo(0, mask_ == 0);
        uint64_t sum = 0, squares = 0;
        pixelops::MaskedSums(sample, noMask, sum, squares);
        sums_.push_back(sum);
        squareSums_.push_back(squares);
    }
    samples_.resize(static_cast<size_t>(sampleCount_));
    sampleCount_ = 0;
}

float SimilarityModel::Score(const cv::Mat& image, cv::Mat& out) const
{
    out.create(image.size(), CV_8UC1);
    out.setTo(0);
    return Score(image);
}

float SimilarityModel::Score(const cv::Mat& image) const
{
    if (sums_.empty() || maskCount_ == 0)
        return 0.0f;
    if (image.type() != CV_8UC1 || image.size() != size_) {
        qWarning() << "similarity model: frame region of" << image.cols << "x" << image.rows
                   << "for a model of" << size_.width << "x" << size_.height;
        return 0.0f;
    }
    uint64_t sumX = 0, squaresX = 0;
    pixelops::MaskedSums(image, fullMask_ ? cv::Mat() : mask_, sumX, squaresX);
    const int count = static_cast<int>(sums_.size());
    pixelops::DotProducts(image, samples_, count, products_);

    const double n = static_cast<double>(maskCount_);
    const double sx = static_cast<double>(sumX);
    const double varianceX = static_cast<double>(squaresX) - sx * sx / n;
    double best = 0.0;
    for (int j = 0; j < count; ++j) {
        const double sy = static_cast<double>(sums_[j]);
        const double varianceY = static_cast<double>(squareSums_[j]) - sy * sy / n;
        const double product = varianceX * varianceY;
        double r;
        if (std::fabs(product) <= DBL_EPSILON)
            r = (varianceX < DBL_EPSILON && varianceY < DBL_EPSILON) ? 1.0 : 0.0;
        else
            r = (static_cast<double>(products_[j]) - sx * sy / n) / std::sqrt(product);
        if (r > best)
            best = r;
    }
    return static_cast<float>(100.0 * best);
}
