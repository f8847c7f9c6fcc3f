/*
 * Learns template images and scores a frame by its best correlation with them. Finish computes the
 * template sums once, so Score needs only the frame's own sums and one dot product per template.
 * sampleCount_ counts templates during training; afterwards the length of sums_ does.
 */
#include "vision/SimilarityModel.h"

#include <QtDebug>

#include <opencv2/core.hpp>

#include <cfloat>
#include <cmath>

// Keeps the images in samples_ so their buffers can be reused; with sums_ empty, Score returns 0
// until Finish.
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
    cv::compare(mask, 0, mask_, cv::CMP_NE); // 255 where judged, whatever the caller marks with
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
    // Grows the list only when no image of an earlier training is left to overwrite.
    if (sampleCount_ == static_cast<int>(samples_.size()))
        samples_.emplace_back();
    image.copyTo(samples_[sampleCount_++]);
    return true;
}

void SimilarityModel::Finish()
{
    sums_.clear();
    squareSums_.clear();
    for (int j = 0; j < sampleCount_; ++j) {
        cv::Mat& sample = samples_[j];
        // Zero outside the mask, so a plain dot product with a frame sums only judged pixels.
        if (!fullMask_)
            cv::bitwise_and(sample, mask_, sample);
        sums_.push_back(cv::sum(sample)[0]);
        squareSums_.push_back(sample.dot(sample));
    }
    // Drops leftovers of a larger earlier training, so samples_ and sums_ match index by index.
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
    // One continuous image of the judged pixels (0 elsewhere) for OpenCV's sums and dot products.
    const cv::Mat* x = &image;
    // judged_ is shared scratch, so even this const method must not run twice at once on one
    // model.
    if (!fullMask_) {
        cv::bitwise_and(image, mask_, judged_);
        x = &judged_;
    } else if (!image.isContinuous()) {
        image.copyTo(judged_);
        x = &judged_;
    }
    const double sumX = cv::sum(*x)[0];
    const double squaresX = x->dot(*x);
    const int count = static_cast<int>(sums_.size());
    products_.resize(static_cast<size_t>(count));
    for (int j = 0; j < count; ++j)
        products_[j] = x->dot(samples_[j]);

    const double n = static_cast<double>(maskCount_);
    const double sx = sumX;
    // Example: pixels 1,2,3 against template 2,4,6 give 14-36/3=2 and 56-144/3=8; the numerator is
    // 28-72/3=4, so r = 4/sqrt(16) = 1 and the score is 100.
    const double varianceX = squaresX - sx * sx / n;
    // Starting at 0 keeps negative correlations from counting.
    double best = 0.0;
    for (int j = 0; j < count; ++j) {
        const double sy = sums_[j];
        const double varianceY = squareSums_[j] - sy * sy / n;
        const double product = varianceX * varianceY;
        double r;
        // A flat image has no variance to divide by: two flat images match fully whatever their
        // grey levels, a flat and a textured one not at all.
        if (std::fabs(product) <= DBL_EPSILON)
            r = (varianceX < DBL_EPSILON && varianceY < DBL_EPSILON) ? 1.0 : 0.0;
        else
            r = (products_[j] - sx * sy / n) / std::sqrt(product);
        if (r > best)
            best = r;
    }
    return static_cast<float>(100.0 * best);
}
