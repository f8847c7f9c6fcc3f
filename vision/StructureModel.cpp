#include "vision/StructureModel.h"

#include <QtDebug>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Local brightness is measured over cells of this many half-resolution pixels:
// large against a part's outline, small against a lamp's gradient or vignetting.
constexpr int kCell = 8;
// Brightness below this (of 255) is taken as this: dark steel's gradients are
// mostly sensor noise and must not be inflated by a tiny divisor.
constexpr float kDarkest = 12.0f;

bool IsGreyOfSize(const cv::Mat& image, cv::Size size)
{
    return image.type() == CV_8UC1 && image.size() == size;
}

cv::Size HalfOf(cv::Size size)
{
    return cv::Size((size.width + 1) / 2, (size.height + 1) / 2);
}

const cv::Mat& Square3()
{
    static const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    return kernel;
}

} // namespace

void StructureModel::Reset()
{
    trained_ = false;
    sampleCount_ = 0;
}

bool StructureModel::Init(int width, int height, const cv::Mat& mask)
{
    trained_ = false;
    sampleCount_ = 0;
    size_ = cv::Size(std::max(width, 0), std::max(height, 0));
    if (!IsGreyOfSize(mask, size_) || size_.empty()) {
        qWarning() << "structure model: mask of" << mask.cols << "x" << mask.rows << "for a region of"
                   << width << "x" << height;
        size_ = cv::Size();
        mask_.release();
        return false;
    }
    mask.copyTo(mask_);
    fullMask_ = static_cast<size_t>(cv::countNonZero(mask_)) == mask_.total();
    cv::resize(mask_, halfMask_, HalfOf(size_), 0, 0, cv::INTER_NEAREST);
    return true;
}

void StructureModel::Gradients(const cv::Mat& image, Scratch& s)
{
    // A contiguous copy: the filters below read beyond a view's edges otherwise.
    image.copyTo(s.region);
    cv::pyrDown(s.region, s.half, HalfOf(image.size()));
    const cv::Size half = s.half.size();
    const cv::Size cells(std::max(1, half.width / kCell), std::max(1, half.height / kCell));
    cv::resize(s.half, s.coarse, cells, 0, 0, cv::INTER_AREA);
    s.coarse.convertTo(s.coarse, CV_32F);
    cv::max(s.coarse, kDarkest, s.coarse);
    cv::resize(s.coarse, s.level, half, 0, 0, cv::INTER_LINEAR);
    // Exact in 16 bits (at most 4 x 255), and faster than in float.
    cv::Sobel(s.half, s.dx, CV_16S, 1, 0, 3);
    cv::Sobel(s.half, s.dy, CV_16S, 0, 1, 3);
    s.gx.create(half, CV_32F);
    s.gy.create(half, CV_32F);
    for (int y = 0; y < half.height; ++y) {
        const float* level = s.level.ptr<float>(y);
        const short* dx = s.dx.ptr<short>(y);
        const short* dy = s.dy.ptr<short>(y);
        float* gx = s.gx.ptr<float>(y);
        float* gy = s.gy.ptr<float>(y);
        for (int x = 0; x < half.width; ++x) {
            const float unit = 1.0f / level[x];
            gx[x] = static_cast<float>(std::abs(dx[x])) * unit;
            gy[x] = static_cast<float>(std::abs(dy[x])) * unit;
        }
    }
}

bool StructureModel::AddSample(const cv::Mat& image)
{
    if (size_.empty() || !IsGreyOfSize(image, size_)) {
        qWarning() << "structure model: template region of" << image.cols << "x" << image.rows << "ignored";
        return false;
    }
    Scratch s;
    Gradients(image, s);
    const cv::Mat magnitude = s.gx + s.gy;
    if (sampleCount_ == 0) {
        s.gx.copyTo(widestX_);
        s.gy.copyTo(widestY_);
        magnitude.copyTo(shared_);
        s.coarse.copyTo(cells_);
    } else {
        cv::max(widestX_, s.gx, widestX_);
        cv::max(widestY_, s.gy, widestY_);
        cv::min(shared_, magnitude, shared_);
        cells_ += s.coarse;
    }
    ++sampleCount_;
    return true;
}

void StructureModel::Finish(const Limits& limits)
{
    if (size_.empty() || sampleCount_ == 0)
        return;
    limits_ = limits;
    cells_ /= static_cast<double>(sampleCount_);
    // A pixel or two of vibration: a template edge also counts beside itself.
    cv::dilate(widestX_, widestX_, Square3());
    cv::dilate(widestY_, widestY_, Square3());
    // Only edges every template shows clearly can be missed; elsewhere noise rules.
    cv::Mat weak = shared_ < limits.missingFloor;
    shared_.setTo(0, weak);
    trained_ = true;
}

bool StructureModel::Detect(const cv::Mat& image, cv::Mat& marks, pixelops::RowSpan& span, Scratch& s) const
{
    if (!IsGreyOfSize(marks, size_) || !Describe(image, s))
        return false;
    Mark(s, marks, span);
    return true;
}

bool StructureModel::Describe(const cv::Mat& image, Scratch& s) const
{
    if (!trained_ || !IsGreyOfSize(image, size_))
        return false;
    Gradients(image, s);
    s.ratios.clear();
    for (int y = 0; y < cells_.rows; ++y) {
        const float* taught = cells_.ptr<float>(y);
        const float* now = s.coarse.ptr<float>(y);
        for (int x = 0; x < cells_.cols; ++x)
            if (taught[x] > kDarkest)
                s.ratios.push_back(now[x] / taught[x]);
    }
    s.gain = 1;
    if (!s.ratios.empty()) {
        const auto middle = s.ratios.begin() + static_cast<std::ptrdiff_t>(s.ratios.size() / 2);
        std::nth_element(s.ratios.begin(), middle, s.ratios.end());
        s.gain = std::clamp(*middle, 1 / kMostGain, kMostGain);
    }
    return true;
}

void StructureModel::Mark(Scratch& s, cv::Mat& marks, pixelops::RowSpan& span) const
{
    const cv::Size half = s.half.size();
    cv::add(s.gx, s.gy, s.magnitude);
    // The frame's edge may lie a pixel beside the template's.
    cv::dilate(s.magnitude, s.widest, Square3());
    s.evidence.create(half, CV_8UC1);
    const float newFactor = limits_.newFactor;
    const float newFloor = limits_.newFloor;
    const float missingFactor = limits_.missingFactor;
    int first = -1, last = -1;
    for (int y = 0; y < half.height; ++y) {
        const float* gx = s.gx.ptr<float>(y);
        const float* gy = s.gy.ptr<float>(y);
        const float* wx = widestX_.ptr<float>(y);
        const float* wy = widestY_.ptr<float>(y);
        const float* shared = shared_.ptr<float>(y);
        const float* widest = s.widest.ptr<float>(y);
        const uchar* inside = halfMask_.ptr<uchar>(y);
        uchar* out = s.evidence.ptr<uchar>(y);
        int marked = 0;
        for (int x = 0; x < half.width; ++x) {
            const bool added = gx[x] > newFactor * wx[x] + newFloor || gy[x] > newFactor * wy[x] + newFloor;
            const bool hidden = widest[x] < missingFactor * shared[x];
            const uchar v = (added || hidden) && inside[x] ? 255 : 0;
            out[x] = v;
            marked |= v;
        }
        if (marked) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    if (first < 0)
        return;
    // Marks a pixel apart belong together (an outline is seldom unbroken), and
    // widened so that an outline a pixel wide outlasts the defect image's opening.
    first = std::max(first - 1, 0);
    last = std::min(last + 1, half.height - 1);
    cv::Mat rows = s.evidence.rowRange(first, last + 1);
    cv::dilate(rows, rows, Square3());
    // A group that spans less than leastSpan is a drop of water or a speck, not a
    // part. Labelled here, one group at a time: OpenCV's labelling hands regions
    // this small to its thread pool, which costs more than the work.
    s.seen.create(rows.size(), CV_8UC1);
    s.seen.setTo(0);
    int kept = 0;
    for (int y0 = 0; y0 < rows.rows; ++y0) {
        for (int x0 = 0; x0 < rows.cols; ++x0) {
            if (!rows.at<uchar>(y0, x0) || s.seen.at<uchar>(y0, x0))
                continue;
            s.group.clear();
            s.group.emplace_back(x0, y0);
            s.seen.at<uchar>(y0, x0) = 1;
            cv::Rect box(x0, y0, 1, 1);
            for (size_t k = 0; k < s.group.size(); ++k) {
                const cv::Point p = s.group[k];
                box |= cv::Rect(p, cv::Size(1, 1));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const cv::Point q(p.x + dx, p.y + dy);
                        if (q.x < 0 || q.y < 0 || q.x >= rows.cols || q.y >= rows.rows
                            || !rows.at<uchar>(q.y, q.x) || s.seen.at<uchar>(q.y, q.x))
                            continue;
                        s.seen.at<uchar>(q.y, q.x) = 1;
                        s.group.push_back(q);
                    }
            }
            if (std::max(box.width, box.height) >= limits_.leastSpan) {
                ++kept;
                continue;
            }
            for (const cv::Point& p : s.group)
                rows.at<uchar>(p.y, p.x) = 0;
        }
    }
    if (kept == 0)
        return;
    // Back to full resolution (each half-resolution mark covers the pixels
    // nearest to it), inside the mask, into the band's marks.
    const double across = static_cast<double>(half.width) / size_.width;
    const double down = static_cast<double>(half.height) / size_.height;
    s.columns.resize(static_cast<size_t>(size_.width));
    for (int x = 0; x < size_.width; ++x)
        s.columns[static_cast<size_t>(x)] = std::min(cvFloor(x * across), half.width - 1);
    for (int y = 0; y < size_.height; ++y) {
        const uchar* from = s.evidence.ptr<uchar>(std::min(cvFloor(y * down), half.height - 1));
        const uchar* inside = mask_.ptr<uchar>(y);
        uchar* out = marks.ptr<uchar>(y);
        for (int x = 0; x < size_.width; ++x)
            if (from[s.columns[static_cast<size_t>(x)]] && inside[x])
                out[x] = 255;
    }
    const int top = std::max(0, 2 * first - 1);
    const int bottom = std::min(size_.height - 1, 2 * last + 2);
    span.first = span.Empty() ? top : std::min(span.first, top);
    span.last = span.Empty() ? bottom : std::max(span.last, bottom);
}
