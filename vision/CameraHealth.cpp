#include "vision/CameraHealth.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Below this correlation the edge profiles found no match in the template
// within the search range: the camera looks somewhere else.
constexpr double kMinMatch = 0.3;
// How far the profiles are searched, in pixels of the small copy (128 frame pixels).
constexpr int kSearch_px = 32;
// A tile whose template has less than this share of the picture's mean edge
// energy is mostly flat steel; its ratio says little about a smear.
constexpr double kTexturedTile = 0.25;
constexpr double kRadToDeg = 57.29577951308232;

bool ValidDetect(int detect)
{
    return detect >= 0 && detect < CameraHealthCheck::kDetections;
}

// The differences of neighbouring sums along one direction of an image: edges
// across that direction, without the slow trends of vignetting.
std::vector<float> EdgeProfile(const cv::Mat& image, int dimension)
{
    cv::Mat sums;
    cv::reduce(image, sums, dimension, cv::REDUCE_SUM, CV_32S);
    const int n = static_cast<int>(sums.total());
    std::vector<float> profile(static_cast<size_t>(std::max(n - 1, 0)));
    const int* v = sums.ptr<int>();
    for (int i = 0; i + 1 < n; ++i)
        profile[static_cast<size_t>(i)] = static_cast<float>(v[i + 1] - v[i]);
    return profile;
}

struct Lag {
    double shift = 0; // where the current profile's content lies against the taught one
    double score = 0; // normalised correlation at that lag
};

// The lag in -range..range with the best normalised correlation, refined
// between its neighbours by a parabola.
Lag BestLag(const std::vector<float>& taught, const std::vector<float>& current, int range)
{
    const int n = static_cast<int>(std::min(taught.size(), current.size()));
    range = std::min(range, n / 4);
    std::vector<double> scores(static_cast<size_t>(2 * range + 1), -1.0);
    for (int k = -range; k <= range; ++k) {
        const int from = std::max(0, -k);
        const int to = std::min(n, n - k);
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        for (int i = from; i < to; ++i) {
            const double x = taught[static_cast<size_t>(i)];
            const double y = current[static_cast<size_t>(i + k)];
            sa += x;
            sb += y;
            saa += x * x;
            sbb += y * y;
            sab += x * y;
        }
        const double m = to - from;
        const double cov = sab - sa * sb / m;
        const double va = saa - sa * sa / m;
        const double vb = sbb - sb * sb / m;
        if (va > 0 && vb > 0)
            scores[static_cast<size_t>(k + range)] = cov / std::sqrt(va * vb);
    }
    const auto best = std::max_element(scores.begin(), scores.end());
    const int at = static_cast<int>(best - scores.begin());
    Lag lag;
    lag.score = *best;
    lag.shift = at - range;
    if (at > 0 && at < 2 * range) {
        const double l = scores[static_cast<size_t>(at - 1)];
        const double r = scores[static_cast<size_t>(at + 1)];
        const double curve = l - 2 * *best + r;
        if (curve < 0)
            lag.shift += 0.5 * (l - r) / curve;
    }
    return lag;
}

} // namespace

void CameraHealthCheck::Measure(const cv::Mat& frame, Measures& measures, cv::Mat& small)
{
    // Two halvings: OpenCV's area resize has a fast path for exactly half the
    // size, six times quicker than one step to a quarter, and within one grey.
    cv::Mat& halved = halved_;
    cv::resize(frame, halved, cv::Size(frame.cols / 2, frame.rows / 2), 0, 0, cv::INTER_AREA);
    const cv::Size smallSize(frame.cols / kScale, frame.rows / kScale);
    if (frame.channels() == 4) {
        cv::resize(halved, smallColour_, smallSize, 0, 0, cv::INTER_AREA);
        cv::cvtColor(smallColour_, small, cv::COLOR_BGRA2GRAY);
    } else {
        cv::resize(halved, small, smallSize, 0, 0, cv::INTER_AREA);
    }

    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(small, mean, deviation);
    measures.mean = mean[0];
    measures.deviation = deviation[0];

    // Edge energy: squared neighbour differences. Their plain sum would not see a
    // blur (an edge keeps its height, only spread wider); their squares fall with
    // its width. The averaging of the small copy keeps sensor noise out of it.
    constexpr int grid = kGrid;
    std::array<double, grid * grid> sums{};
    std::array<double, grid * grid> counts{};
    const int width = small.cols;
    const int height = small.rows;
    for (int y = 0; y + 1 < height; ++y) {
        const uint8_t* row = small.ptr<uint8_t>(y);
        const uint8_t* below = small.ptr<uint8_t>(y + 1);
        const int tileRow = y * grid / height;
        for (int t = 0; t < grid; ++t) {
            const int x0 = t * width / grid;
            const int x1 = std::min((t + 1) * width / grid, width - 1);
            int64_t sum = 0;
            for (int x = x0; x < x1; ++x) {
                const int dx = row[x + 1] - row[x];
                const int dy = below[x] - row[x];
                sum += dx * dx + dy * dy;
            }
            sums[static_cast<size_t>(tileRow * grid + t)] += static_cast<double>(sum);
            counts[static_cast<size_t>(tileRow * grid + t)] += x1 - x0;
        }
    }
    // Over the variance, so that a dimmer lamp or a brighter lens does not read as blur.
    const double scale = std::max(measures.deviation * measures.deviation, 1.0);
    double total = 0;
    double count = 0;
    for (size_t i = 0; i < sums.size(); ++i) {
        total += sums[i];
        count += counts[i];
        measures.tileSharpness[i] = counts[i] > 0 ? sums[i] / counts[i] / scale : 0;
    }
    measures.sharpness = count > 0 ? total / count / scale : 0;
    for (size_t i = 0; i < sums.size(); ++i)
        measures.tileTextured[i] = measures.tileSharpness[i] >= kTexturedTile * measures.sharpness;

    // Where the edges lie: across the columns for a sideways move, across the
    // rows of each vertical strip for an up or down move, which grows from
    // strip to strip with a turn. Narrow strips keep a turn from smearing them.
    measures.columns = EdgeProfile(small, 0);
    for (int i = 0; i < kStrips; ++i) {
        const int x0 = i * small.cols / kStrips;
        const int x1 = (i + 1) * small.cols / kStrips;
        measures.rows[static_cast<size_t>(i)] = EdgeProfile(small(cv::Rect(x0, 0, x1 - x0, small.rows)), 1);
    }
}

uint64_t CameraHealthCheck::Signature(const cv::Mat& small)
{
    // FNV-1a over the small copy, eight bytes a step: two frames of a live
    // sensor never agree in every averaged pixel, a repeated buffer always does.
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < small.rows; ++y) {
        const uint8_t* row = small.ptr<uint8_t>(y);
        int x = 0;
        for (; x + 8 <= small.cols; x += 8) {
            uint64_t word = 0;
            std::memcpy(&word, row + x, sizeof word);
            hash = (hash ^ word) * 1099511628211ull;
        }
        for (; x < small.cols; ++x)
            hash = (hash ^ row[x]) * 1099511628211ull;
    }
    return hash;
}

void CameraHealthCheck::SetReference(int detect, const cv::Mat& templ)
{
    if (!ValidDetect(detect))
        return;
    Reference& reference = references_[static_cast<size_t>(detect)];
    reference = Reference();
    if (templ.empty() || templ.cols < kScale * 16 || templ.rows < kScale * 16
        || (templ.type() != CV_8UC1 && templ.type() != CV_8UC4))
        return;
    cv::Mat small;
    Measure(templ, reference.measures, small);
    reference.size = templ.size();
    reference.type = templ.type();
    reference.set = true;
}

bool CameraHealthCheck::HasReference(int detect) const
{
    return ValidDetect(detect) && references_[static_cast<size_t>(detect)].set;
}

HealthReading CameraHealthCheck::Check(
    int detect, const cv::Mat& frame, const HealthLimits& limits, bool judgeFrozen, int64_t time_ms)
{
    HealthReading reading;
    if (!HasReference(detect))
        return reading;
    const Reference& reference = references_[static_cast<size_t>(detect)];
    if (frame.size() != reference.size || frame.type() != reference.type)
        return reading;
    reading.checked = true;

    Measures measures;
    Measure(frame, measures, small_);

    // Frozen: the same picture as the camera's previous frame.
    const uint64_t signature = Signature(small_);
    reading.sameAsPrevious = hasPrevious_ && signature == previousSignature_;
    if (!reading.sameAsPrevious)
        signatureSince_ms_ = time_ms;
    const bool frozen = reading.sameAsPrevious && time_ms - signatureSince_ms_ >= kFrozenAfter_ms;
    previousSignature_ = signature;
    hasPrevious_ = true;

    const Measures& taught = reference.measures;
    reading.brightness = measures.mean / std::max(taught.mean, 1.0);
    reading.contrast = measures.deviation / std::max(taught.deviation, 1.0);
    reading.sharpness = taught.sharpness > 0 ? measures.sharpness / taught.sharpness : 1;
    for (size_t i = 0; i < measures.tileSharpness.size(); ++i)
        if (taught.tileTextured[i] && taught.tileSharpness[i] > 0)
            reading.worstTileSharpness
                = std::min(reading.worstTileSharpness, measures.tileSharpness[i] / taught.tileSharpness[i]);

    // Shift and turn from the edge profiles: the strips' vertical moves fitted
    // as a line over their centres give the up or down move and the turn. The
    // profiles matching nowhere in the search range on a picture with its
    // contrast mean the camera looks somewhere else.
    const Lag sideways = BestLag(taught.columns, measures.columns, kSearch_px);
    double scores = sideways.score;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double width = small_.cols;
    for (int i = 0; i < kStrips; ++i) {
        const Lag strip
            = BestLag(taught.rows[static_cast<size_t>(i)], measures.rows[static_cast<size_t>(i)], kSearch_px);
        const double centre = (i + 0.5) * width / kStrips - width / 2;
        scores += strip.score;
        sx += centre;
        sy += strip.shift;
        sxx += centre * centre;
        sxy += centre * strip.shift;
    }
    reading.match = scores / (kStrips + 1);
    bool elsewhere = false;
    if (reading.match >= kMinMatch) {
        const double slope = (kStrips * sxy - sx * sy) / (kStrips * sxx - sx * sx);
        const double vertical = sy / kStrips;
        reading.shift_px = std::hypot(sideways.shift, vertical) * kScale;
        reading.turn_deg = std::atan(slope) * kRadToDeg;
    } else {
        elsewhere = reading.contrast >= limits.minContrast;
    }

    if (reading.sharpness < limits.minSharpness || reading.worstTileSharpness < limits.minTileSharpness)
        reading.findings |= kHealthBlurred;
    if (reading.brightness < limits.minBrightness)
        reading.findings |= kHealthDark;
    if (reading.brightness > limits.maxBrightness)
        reading.findings |= kHealthBright;
    if (reading.contrast < limits.minContrast)
        reading.findings |= kHealthLowContrast;
    if (reading.shift_px > limits.maxShift_px || elsewhere)
        reading.findings |= kHealthShifted;
    if (std::abs(reading.turn_deg) > limits.maxTurn_deg)
        reading.findings |= kHealthTurned;
    if (judgeFrozen && frozen)
        reading.findings |= kHealthFrozen;
    return reading;
}
