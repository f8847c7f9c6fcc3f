#include "vision/AlignModel.h"

#include "app/SystemParams.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAngleCorrection = 180;
constexpr int kColourCamera = 182;

// Both values are indexes into the system parameters. SetReference and Align share this test, so
// switching alignment off stops both teaching and warping.
bool alignmentOn(const SystemParams& params)
{
    return params[kAngleCorrection] != 0 && params[kColourCamera] == 0;
}

bool passesRatio(const DescriptorTrees::Neighbours& nearest, float matchConfidence)
{
    return nearest.count >= 2 && nearest.distance[0] < (1.f - matchConfidence) * nearest.distance[1];
}

// Accepts 8-bit images of 1, 3 or 4 channels, the kinds ExtractFeatures can turn into grey.
bool usableImage(const cv::Mat& image)
{
    const int channels = image.channels();
    return !image.empty() && image.depth() == CV_8U && (channels == 1 || channels == 3 || channels == 4);
}

} // namespace

// The square root is there because the factor applies to both sides: an image with four times
// kFeaturePixels gets 0.5. Smaller images are not enlarged, and an empty one gives 1. The product
// is formed in double so that a large image cannot overflow an int.
double AlignModel::ScaleFor(cv::Size image)
{
    const double pixels = static_cast<double>(image.width) * image.height;
    if (pixels <= 0.0)
        return 1.0;
    return std::min(std::sqrt(kFeaturePixels / pixels), 1.0);
}

void AlignModel::Reset()
{
    mask_.release();
    features_.assign(2, cv::detail::ImageFeatures());
    scale_ = 1.0;
    reference_.Build(cv::Mat());
    matches_.clear();
    homography_.release();
}

namespace {

// Reduced pixels of frame around a live area that SIFT sees but takes no
// feature from: the blur and the descriptor of a small-scale feature near the
// area's edge then read what they read on the whole frame.
constexpr int kSiftContext_px = 32;

cv::Mat toGrey(const cv::Mat& image)
{
    cv::Mat grey;
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else if (image.channels() == 4)
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
    else
        grey = image;
    return grey;
}

} // namespace

void AlignModel::ExtractFeatures(const cv::Mat& image, int imageIndex, const cv::Rect& area)
{
    const cv::Mat grey = toGrey(image);
    const cv::Size reducedSize(
        cvRound(grey.cols * scale_), cvRound(grey.rows * scale_)); // what resize gives the whole frame
    const bool masked = !mask_.empty() && mask_.type() == CV_8UC1 && mask_.size() == reducedSize;
    cv::detail::ImageFeatures& features = features_[static_cast<size_t>(imageIndex)];
    if (area.empty()) {
        cv::Mat resized;
        if (scale_ != 1.0)
            cv::resize(grey, resized, cv::Size(), scale_, scale_, cv::INTER_LINEAR_EXACT);
        else
            resized = grey; // resizing by 1 is a plain copy
        cv::detail::computeImageFeatures(cv::SIFT::create(), resized, features, masked ? mask_ : cv::Mat());
        features.img_idx = imageIndex;
        return;
    }

    // The part of the frame SIFT sees, in frame pixels: the area and its
    // context, clipped to the frame.
    const int context = static_cast<int>(std::ceil(kSiftContext_px / scale_));
    const cv::Rect frame(0, 0, grey.cols, grey.rows);
    const cv::Rect seen = cv::Rect(area.x - context, area.y - context, area.width + 2 * context,
                              area.height + 2 * context)
        & frame;
    cv::Mat resized;
    if (scale_ != 1.0)
        cv::resize(grey(seen), resized, cv::Size(), scale_, scale_, cv::INTER_LINEAR_EXACT);
    else
        resized = grey(seen);
    // Features only inside the area and the alignment mask, both in the reduced cut's pixels.
    cv::Mat cutMask = cv::Mat::zeros(resized.size(), CV_8UC1);
    const cv::Rect inside = cv::Rect(cvFloor((area.x - seen.x) * scale_), cvFloor((area.y - seen.y) * scale_),
                                cvCeil(area.width * scale_), cvCeil(area.height * scale_))
        & cv::Rect(0, 0, resized.cols, resized.rows);
    cutMask(inside).setTo(255);
    if (masked) {
        // The stored mask is the whole reduced frame's: take the cut's part of it.
        const cv::Rect reducedSeen = cv::Rect(cvFloor(seen.x * scale_), cvFloor(seen.y * scale_),
                                         resized.cols, resized.rows)
            & cv::Rect(0, 0, mask_.cols, mask_.rows);
        cv::Mat maskPart = cv::Mat::zeros(resized.size(), CV_8UC1);
        mask_(reducedSeen).copyTo(maskPart(cv::Rect(0, 0, reducedSeen.width, reducedSeen.height)));
        cv::bitwise_and(cutMask, maskPart, cutMask);
    }
    cv::detail::computeImageFeatures(cv::SIFT::create(), resized, features, cutMask);
    // Keypoints in the reduced whole frame's pixels, as without an area.
    const cv::Point2f offset(static_cast<float>(seen.x * scale_), static_cast<float>(seen.y * scale_));
    for (cv::KeyPoint& k : features.keypoints)
        k.pt += offset;
    features.img_size = reducedSize;
    features.img_idx = imageIndex;
}

bool AlignModel::Teach(const cv::Mat& templ, const cv::Mat& mask, int minimumFeatures)
{
    Reset();
    if (!usableImage(templ)) {
        qWarning(
            "AlignModel: cannot teach on an image of %dx%d, type %d", templ.cols, templ.rows, templ.type());
        return false;
    }
    scale_ = ScaleFor(templ.size());
    if (!mask.empty()) {
        if (mask.type() != CV_8UC1 || mask.size() != templ.size()) {
            qWarning("AlignModel: mask of %dx%d does not fit the %dx%d template", mask.cols, mask.rows,
                templ.cols, templ.rows);
            return false;
        }
        if (scale_ != 1.0)
            cv::resize(mask, mask_, cv::Size(), scale_, scale_, cv::INTER_LINEAR_EXACT);
        else
            mask_ = mask.clone();
    }
    try {
        ExtractFeatures(templ, 1);
        if (!features_[1].keypoints.empty())
            reference_.Build(features_[1].descriptors.getMat(cv::ACCESS_READ));
    } catch (const cv::Exception& e) {
        qWarning("AlignModel: template features failed: %s", e.what());
        features_[1] = cv::detail::ImageFeatures();
        reference_.Build(cv::Mat());
        return false;
    }
    return static_cast<int>(features_[1].keypoints.size()) >= minimumFeatures;
}

// The best-of-two-nearest rule of the stitching module's matcher: the two
// nearest neighbours both ways through k-d trees, a pair kept when the nearest
// is closer than (1 - confidence) times the second, the second direction
// adding only pairs the first did not find. The template's trees are built
// once in Teach, the frame's once per frame, and the queries of both
// directions are shared out over OpenCV's threads. With a reference area
// (frame pixels) only the template's features inside it are matched back:
// when the frame's features come from a live area, a template feature far
// from it can only pair with one of them across the frame, which RANSAC
// would throw out anyway.
void AlignModel::MatchBothWays(float matchConfidence, const cv::Rect& referenceArea)
{
    const cv::Mat live = features_[0].descriptors.getMat(cv::ACCESS_READ);
    const cv::Mat reference = features_[1].descriptors.getMat(cv::ACCESS_READ);
    live_.Build(live);
    asked_.clear();
    const std::vector<cv::KeyPoint>& referencePoints = features_[1].keypoints;
    for (int j = 0; j < reference.rows; ++j) {
        const cv::Point2f p = referencePoints[static_cast<size_t>(j)].pt / static_cast<float>(scale_);
        if (referenceArea.empty() || referenceArea.contains(cv::Point(cvFloor(p.x), cvFloor(p.y))))
            asked_.push_back(j);
    }
    const int asked = static_cast<int>(asked_.size());
    forward_.resize(static_cast<size_t>(live.rows));
    backward_.resize(static_cast<size_t>(asked));
    cv::parallel_for_(
        cv::Range(0, live.rows + asked),
        [&](const cv::Range& range) {
            DescriptorTrees::Scratch scratch;
            for (int i = range.start; i < range.end; ++i) {
                if (i < live.rows)
                    forward_[static_cast<size_t>(i)] = reference_.Search(live.ptr<float>(i), scratch);
                else
                    backward_[static_cast<size_t>(i - live.rows)] = live_.Search(
                        reference.ptr<float>(asked_[static_cast<size_t>(i - live.rows)]), scratch);
            }
        },
        16);
    matches_.clear();
    for (int i = 0; i < live.rows; ++i) {
        const DescriptorTrees::Neighbours& nearest = forward_[static_cast<size_t>(i)];
        if (passesRatio(nearest, matchConfidence))
            matches_.emplace_back(i, nearest.index[0], 0, nearest.distance[0]);
        else
            forward_[static_cast<size_t>(i)].count = 0; // marks the frame feature as unpaired
    }
    for (int k = 0; k < asked; ++k) {
        const int j = asked_[static_cast<size_t>(k)];
        const DescriptorTrees::Neighbours& nearest = backward_[static_cast<size_t>(k)];
        if (!passesRatio(nearest, matchConfidence))
            continue;
        const DescriptorTrees::Neighbours& paired = forward_[static_cast<size_t>(nearest.index[0])];
        if (paired.count == 0 || paired.index[0] != j)
            matches_.emplace_back(nearest.index[0], j, nearest.distance[0]);
    }
}

bool AlignModel::Estimate(const cv::Mat& source, float matchConfidence, const cv::Rect& liveArea)
{
    // A homography needs four distinct points on each side; with fewer
    // keypoints the matcher can still pair one point many times over, so stop
    // before matching.
    constexpr size_t kMinimumPoints = 4;
    matches_.clear();
    homography_.release(); // never a stale one for a frame that did not register
    if (!usableImage(source) || features_.size() != 2 || features_[1].keypoints.size() < kMinimumPoints
        || reference_.Empty())
        return false;
    const cv::Rect area = liveArea & cv::Rect(0, 0, source.cols, source.rows);
    if (!liveArea.empty() && area.empty()) {
        qWarning("AlignModel: the live area %dx%d at (%d, %d) misses the %dx%d frame", liveArea.width,
            liveArea.height, liveArea.x, liveArea.y, source.cols, source.rows);
        return false;
    }
    try {
        ExtractFeatures(source, 0, area);
        if (features_[0].keypoints.size() < kMinimumPoints)
            return false;
        // Template features matched back: those the frame may have moved into the live area.
        const cv::Rect referenceArea = area.empty() ? cv::Rect()
                                                    : cv::Rect(area.x - kLiveAreaMargin_px, area.y - kLiveAreaMargin_px,
                                                        area.width + 2 * kLiveAreaMargin_px,
                                                        area.height + 2 * kLiveAreaMargin_px);
        MatchBothWays(matchConfidence, referenceArea);

        std::vector<cv::Point2f> from;
        std::vector<cv::Point2f> to;
        from.reserve(matches_.size());
        to.reserve(matches_.size());
        const float scale = static_cast<float>(scale_);
        for (const cv::DMatch& m : matches_) {
            from.push_back(features_[0].keypoints[static_cast<size_t>(m.queryIdx)].pt / scale);
            to.push_back(features_[1].keypoints[static_cast<size_t>(m.trainIdx)].pt / scale);
        }
        if (from.size() < kMinimumPoints)
            return false;
        const cv::Mat homography = cv::findHomography(from, to, cv::RANSAC, 3.0, cv::noArray(), 2000, 0.995);
        if (homography.empty())
            return false;
        homography_ = homography;
        return true;
    } catch (const cv::Exception& e) {
        qWarning("AlignModel: registration failed: %s", e.what());
        return false;
    }
}

bool AlignModel::Register(
    const cv::Mat& source, cv::Mat& destination, float matchConfidence, const cv::Rect& liveArea)
{
    if (!Estimate(source, matchConfidence, liveArea))
        return false;
    try {
        const bool inPlace = source.datastart == destination.datastart;
        cv::Mat scratch;
        cv::warpPerspective(source, inPlace ? scratch : destination, homography_, source.size(),
            cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        if (inPlace)
            scratch.copyTo(destination);
        return true;
    } catch (const cv::Exception& e) {
        qWarning("AlignModel: warping the frame failed: %s", e.what());
        return false;
    }
}

cv::Rect AlignModel::LiveAreaFor(const std::vector<cv::Rect>& regions, cv::Size frame, int margin_px)
{
    const cv::Rect whole(cv::Point(0, 0), frame);
    cv::Rect box;
    for (const cv::Rect& r : regions) {
        const cv::Rect inside = r & whole;
        if (!inside.empty())
            box = box.empty() ? inside : (box | inside);
    }
    if (box.empty())
        return cv::Rect();
    const int margin = std::max(0, margin_px);
    return cv::Rect(box.x - margin, box.y - margin, box.width + 2 * margin, box.height + 2 * margin) & whole;
}

bool AlignModel::SetReference(
    const SystemParams& params, const cv::Mat& firstTemplate, const std::vector<AlignArea>& areas)
{
    if (!alignmentOn(params) || firstTemplate.empty()) {
        Reset();
        return false;
    }
    const cv::Rect frame(0, 0, firstTemplate.cols, firstTemplate.rows);
    cv::Mat mask = cv::Mat::zeros(firstTemplate.size(), CV_8UC1);
    for (const AlignArea& area : areas) {
        // Areas may reach past the picture and are cut to it; one lying wholly outside is skipped.
        const cv::Rect inside = area.rect & frame;
        if (inside.empty())
            continue;
        // The area is the union of the regions: a circle's corners must not
        // erase a neighbouring region drawn before it.
        cv::Mat target = mask(inside);
        if (!area.mask.empty() && area.mask.type() == CV_8UC1 && area.mask.size() == area.rect.size()) {
            // Shifts the cut rectangle into the area mask's own coordinates. A 50 by 50 area at
            // (-10, 20) is cut to 40 by 50 at (0, 20), so its mask is read from (10, 0). The
            // target is a view, so the result lands in the full mask.
            cv::bitwise_or(target, area.mask(inside - area.rect.tl()), target);
        } else {
            if (!area.mask.empty())
                qWarning(
                    "AlignModel: an area mask of %dx%d does not fit its %dx%d rectangle; using the rectangle",
                    area.mask.cols, area.mask.rows, area.rect.width, area.rect.height);
            target.setTo(255);
        }
    }
    // With no areas, or an empty last one, the lower right three quarters of each side are added
    // to whatever is already marked. For 640x480 that is 480 by 360 pixels from (160, 120).
    if (areas.empty() || areas.back().rect.empty()) {
        const cv::Rect lowerRight(
            frame.width / 4, frame.height / 4, 3 * frame.width / 4, 3 * frame.height / 4);
        mask(lowerRight).setTo(255);
    }
    return Teach(firstTemplate, mask, kMinimumReferenceFeatures);
}

bool AlignModel::Align(const SystemParams& params, const cv::Mat& source, cv::Mat& destination)
{
    if (alignmentOn(params) && Register(source, destination, kMatchConfidence))
        return true;
    // The destination receives the source unchanged when alignment is off or fails, so the caller
    // has an image to go on with; the return value tells the cases apart. The copy is skipped when
    // both already refer to the same pixels at the same size.
    if (source.data != destination.data || source.size() != destination.size())
        source.copyTo(destination);
    return false;
}
