#include "vision/LocateModel.h"

#include "app/SystemParams.h"

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

constexpr int kMotionCorrection = 129; // 0 on, -1 off
constexpr int kOffset = 174; // margin of the search window, pixels
constexpr int kColourCamera = 182;
constexpr int kAngle = 200; // rotation range, degrees, used when 1..180

// Candidates of one search row are scored together, this many side by side, so
// the inner loop runs over contiguous gradients (vectorised by the compiler).
constexpr int kCoarseChunk = 16;
constexpr int kFineChunk = 8; // the 5 x 5 window of the finer levels, padded
constexpr int kFineWindow = 5;
// Points between two early-stopping checks: few on the coarsest level, where
// most candidates are wrong after a handful of points; more on the finer
// levels, whose models have thousands.
constexpr int kCoarsePruneBlock = 8;
constexpr int kFinePruneBlock = 64;
// Early stopping compares float sums; the slack keeps rounding from ever
// stopping a candidate that could still reach the best score.
constexpr float kPruneSlack = 1e-3f;

bool isGreyCamera(const SystemParams& params)
{
    return params[kColourCamera] == 0;
}

bool angleCorrectionOn(const SystemParams& params)
{
    return params[kAngle] >= 1 && params[kAngle] <= 180;
}

// Halves an image: every output pixel is the truncated mean of its 2 x 2 input pixels.
void halve(const cv::Mat& in, cv::Mat& out)
{
    out.create(in.rows / 2, in.cols / 2, CV_8UC1);
    const int cols = out.cols;
    auto rows = [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const uchar* a = in.ptr<uchar>(2 * y);
            const uchar* b = in.ptr<uchar>(2 * y + 1);
            uchar* o = out.ptr<uchar>(y);
            int x = 0;
            // Sixteen output pixels from 32 input pixels of each row: the
            // even and odd bytes of each 16-bit lane are the two columns.
            const cv::v_uint16x8 lowByte = cv::v_setall_u16(0xFF);
            for (; x + 16 <= cols; x += 16) {
                auto pairSums = [&](int at) {
                    const cv::v_uint16x8 ra = cv::v_reinterpret_as_u16(cv::v_load(a + at));
                    const cv::v_uint16x8 rb = cv::v_reinterpret_as_u16(cv::v_load(b + at));
                    return ((ra & lowByte) + (ra >> 8) + (rb & lowByte) + (rb >> 8)) >> 2;
                };
                cv::v_store(o + x, cv::v_pack(pairSums(2 * x), pairSums(2 * x + 16)));
            }
            for (; x < cols; ++x)
                o[x] = static_cast<uchar>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) >> 2);
        }
    };
    if (out.total() >= 65536)
        cv::parallel_for_(cv::Range(0, out.rows), rows, 8);
    else
        rows(cv::Range(0, out.rows));
}

// Unit gradients of one pyramid level over a rectangle of that level. Pixels of
// the rectangle outside the image are 0, so a model point that falls outside
// the image adds nothing to a score.
struct GradientPlanes {
    cv::Rect area;
    cv::Mat gx; // CV_32F, area.size()
    cv::Mat gy;

    size_t stride() const { return gx.step1(); }
    const float* xAt(int x, int y) const { return gx.ptr<float>(y - area.y) + (x - area.x); }
    const float* yAt(int x, int y) const { return gy.ptr<float>(y - area.y) + (x - area.x); }
};

// The 3 x 3 Sobel gradient divided by its magnitude, (0, 0) where the magnitude
// is 0. The border rows and columns reflect the image (the first row's missing
// neighbour is the second row), which leaves only the component along the
// border; the corners are 0.
void unitGradientRows(const cv::Mat& img, int y, int x0, int x1, float* outX, float* outY)
{
    const int rows = img.rows;
    const int cols = img.cols;
    const uchar* c = img.ptr<uchar>(y);
    auto store = [&](int x, int gx, int gy) {
        const int m2 = gx * gx + gy * gy;
        const float mag = std::sqrt(static_cast<float>(m2 + (m2 == 0)));
        outX[x - x0] = static_cast<float>(gx) / mag;
        outY[x - x0] = static_cast<float>(gy) / mag;
    };
    if (y == 0 || y == rows - 1) {
        const uchar* n = img.ptr<uchar>(y == 0 ? 1 : rows - 2);
        for (int x = x0; x < x1; ++x) {
            if (x == 0 || x == cols - 1)
                store(x, 0, 0);
            else
                store(x, 2 * (c[x + 1] - c[x - 1]) + 2 * (n[x + 1] - n[x - 1]), 0);
        }
        return;
    }
    const uchar* p = img.ptr<uchar>(y - 1);
    const uchar* n = img.ptr<uchar>(y + 1);
    int x = x0;
    if (x == 0) {
        store(0, 0, 2 * (n[0] - p[0]) + 2 * (n[1] - p[1]));
        ++x;
    }
    const int interiorEnd = std::min(x1, cols - 1);
    float* ox = outX - x0;
    float* oy = outY - x0;
    // Eight pixels at a time; the loads reach one pixel right of the last of
    // them, which stays inside the row while x + 8 <= cols - 1. The sums fit
    // 16 bits (at most 4 x 255), their squares need 32.
    auto load8 = [](const uchar* q) { return cv::v_reinterpret_as_s16(cv::v_load_expand(q)); };
    const cv::v_int32x4 zero = cv::v_setzero_s32();
    auto unitHalf = [&](const cv::v_int32x4& gx, const cv::v_int32x4& gy, float* dx, float* dy) {
        const cv::v_int32x4 m2 = gx * gx + gy * gy;
        // (m2 == 0) is all ones, so subtracting it adds 1 where the gradient vanishes.
        const cv::v_float32x4 mag = cv::v_sqrt(cv::v_cvt_f32(m2 - cv::v_reinterpret_as_s32(m2 == zero)));
        cv::v_store(dx, cv::v_cvt_f32(gx) / mag);
        cv::v_store(dy, cv::v_cvt_f32(gy) / mag);
    };
    for (; x + 8 <= interiorEnd; x += 8) {
        const cv::v_int16x8 pl = load8(p + x - 1), pc = load8(p + x), pr = load8(p + x + 1);
        const cv::v_int16x8 cl = load8(c + x - 1), cr = load8(c + x + 1);
        const cv::v_int16x8 nl = load8(n + x - 1), nc = load8(n + x), nr = load8(n + x + 1);
        const cv::v_int16x8 gx = (pr + cr + cr + nr) - (pl + cl + cl + nl);
        const cv::v_int16x8 gy = (nl + nc + nc + nr) - (pl + pc + pc + pr);
        cv::v_int32x4 gxLow, gxHigh, gyLow, gyHigh;
        cv::v_expand(gx, gxLow, gxHigh);
        cv::v_expand(gy, gyLow, gyHigh);
        unitHalf(gxLow, gyLow, ox + x, oy + x);
        unitHalf(gxHigh, gyHigh, ox + x + 4, oy + x + 4);
    }
    for (; x < interiorEnd; ++x) {
        const int gx = (p[x + 1] + 2 * c[x + 1] + n[x + 1]) - (p[x - 1] + 2 * c[x - 1] + n[x - 1]);
        const int gy = (n[x - 1] + 2 * n[x] + n[x + 1]) - (p[x - 1] + 2 * p[x] + p[x + 1]);
        const int m2 = gx * gx + gy * gy;
        const float mag = std::sqrt(static_cast<float>(m2 + (m2 == 0)));
        ox[x] = static_cast<float>(gx) / mag;
        oy[x] = static_cast<float>(gy) / mag;
    }
    if (x < x1 && x == cols - 1)
        store(x, 0, 2 * (n[x] - p[x]) + 2 * (n[x - 1] - p[x - 1]));
}

void computeGradients(const cv::Mat& img, const cv::Rect& area, GradientPlanes& planes)
{
    planes.area = area;
    planes.gx.create(area.size(), CV_32F);
    planes.gy.create(area.size(), CV_32F);
    const cv::Rect inside = area & cv::Rect(0, 0, img.cols, img.rows);
    const bool tooSmall = img.rows < 2 || img.cols < 2;
    if (inside.empty() || tooSmall) {
        planes.gx.setTo(0);
        planes.gy.setTo(0);
        return;
    }
    // Zero only what lies outside the image: the inside is overwritten below.
    const int top = inside.y - area.y;
    const int bottom = area.y + area.height - (inside.y + inside.height);
    const int left = inside.x - area.x;
    const int right = area.x + area.width - (inside.x + inside.width);
    for (cv::Mat* plane : {&planes.gx, &planes.gy}) {
        if (top > 0)
            (*plane)(cv::Rect(0, 0, area.width, top)).setTo(0);
        if (bottom > 0)
            (*plane)(cv::Rect(0, area.height - bottom, area.width, bottom)).setTo(0);
        if (left > 0)
            (*plane)(cv::Rect(0, top, left, inside.height)).setTo(0);
        if (right > 0)
            (*plane)(cv::Rect(area.width - right, top, right, inside.height)).setTo(0);
    }
    auto rows = [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y)
            unitGradientRows(img, y, inside.x, inside.x + inside.width,
                planes.gx.ptr<float>(y - area.y) + left, planes.gy.ptr<float>(y - area.y) + left);
    };
    const cv::Range range(inside.y, inside.y + inside.height);
    if (inside.area() >= 65536)
        cv::parallel_for_(range, rows, 16);
    else
        rows(range);
}

// The pixels of a plane area a search reads, row by row, as runs of columns
// relative to the area's corner: runs of row y are runs[rowStart[y]] up to
// runs[rowStart[y + 1]].
struct ReadRuns {
    cv::Size size;
    std::vector<int> rowStart;
    std::vector<cv::Vec2i> runs; // [first, last + 1)
};

// Like computeGradients, but only the pixels in the runs are written; the
// rest of the planes holds whatever it held and must not be read.
void computeGradientRuns(const cv::Mat& img, const cv::Rect& area, const ReadRuns& read, GradientPlanes& planes)
{
    CV_DbgAssert(read.size == area.size());
    planes.area = area;
    planes.gx.create(area.size(), CV_32F);
    planes.gy.create(area.size(), CV_32F);
    const bool tooSmall = img.rows < 2 || img.cols < 2;
    auto rows = [&](const cv::Range& range) {
        for (int r = range.start; r < range.end; ++r) {
            float* gx = planes.gx.ptr<float>(r);
            float* gy = planes.gy.ptr<float>(r);
            const int y = area.y + r;
            const bool rowInside = !tooSmall && y >= 0 && y < img.rows;
            for (int k = read.rowStart[static_cast<size_t>(r)]; k < read.rowStart[static_cast<size_t>(r) + 1]; ++k) {
                const int first = read.runs[static_cast<size_t>(k)][0];
                const int end = read.runs[static_cast<size_t>(k)][1];
                // Columns outside the image read as 0, as in computeGradients.
                const int lo = std::max(first, -area.x);
                const int hi = std::min(end, img.cols - area.x);
                if (!rowInside || hi <= lo) {
                    std::fill(gx + first, gx + end, 0.0f);
                    std::fill(gy + first, gy + end, 0.0f);
                    continue;
                }
                std::fill(gx + first, gx + lo, 0.0f);
                std::fill(gy + first, gy + lo, 0.0f);
                unitGradientRows(img, y, area.x + lo, area.x + hi, gx + lo, gy + lo);
                std::fill(gx + hi, gx + end, 0.0f);
                std::fill(gy + hi, gy + end, 0.0f);
            }
        }
    };
    const cv::Range range(0, area.height);
    if (area.area() >= 65536)
        cv::parallel_for_(range, rows, 16);
    else
        rows(range);
}

// Direction of a gradient quantised to 0, 45, 90 or 135 degrees (0..3).
int quantiseDirection(double deg)
{
    if (deg >= 337.5 || deg <= 22.5 || (deg >= 157.5 && deg <= 202.5))
        return 0;
    if ((deg >= 22.5 && deg <= 67.5) || (deg >= 202.5 && deg <= 247.5))
        return 1;
    if ((deg >= 67.5 && deg <= 112.5) || (deg >= 247.5 && deg <= 292.5))
        return 2;
    return 3;
}

// Edges of the coarsest level: non-maximum suppression along the quantised
// gradient direction (magnitude at least 25), strong from 50, and weak pixels
// kept when their 8-connected weak group touches a strong pixel.
cv::Mat coarsestEdges(const cv::Mat& img)
{
    cv::Mat edges = cv::Mat::zeros(img.size(), CV_8UC1);
    if (img.rows < 3 || img.cols < 3)
        return edges;
    cv::Mat gx, gy;
    cv::Sobel(img, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REFLECT_101);
    cv::Sobel(img, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REFLECT_101);
    cv::Mat mag(img.size(), CV_32F);
    cv::Mat dir(img.size(), CV_8UC1);
    for (int y = 0; y < img.rows; ++y) {
        const float* px = gx.ptr<float>(y);
        const float* py = gy.ptr<float>(y);
        float* m = mag.ptr<float>(y);
        uchar* d = dir.ptr<uchar>(y);
        for (int x = 0; x < img.cols; ++x) {
            m[x] = std::sqrt(px[x] * px[x] + py[x] * py[x]);
            if (m[x] == 0.0f) {
                d[x] = 255;
                continue;
            }
            double deg = std::atan2(static_cast<double>(py[x]), static_cast<double>(px[x])) * 180.0 / CV_PI;
            if (deg < 0.0)
                deg += 360.0;
            d[x] = static_cast<uchar>(quantiseDirection(deg));
        }
    }
    // Neighbour steps along each direction, y grows downwards.
    static const int stepX[4] = {1, 1, 0, -1};
    static const int stepY[4] = {0, 1, 1, 1};
    enum : uchar { None = 0, Weak = 1, Strong = 2 };
    cv::Mat state = cv::Mat::zeros(img.size(), CV_8UC1);
    std::vector<cv::Point> pending;
    for (int y = 1; y < img.rows - 1; ++y) {
        for (int x = 1; x < img.cols - 1; ++x) {
            const int d = dir.at<uchar>(y, x);
            const float m = mag.at<float>(y, x);
            if (d == 255 || m < 25.0f)
                continue;
            const float a = mag.at<float>(y + stepY[d], x + stepX[d]);
            const float b = mag.at<float>(y - stepY[d], x - stepX[d]);
            if (!(m > a && m > b))
                continue;
            if (m >= 50.0f) {
                state.at<uchar>(y, x) = Strong;
                edges.at<uchar>(y, x) = 255;
                pending.emplace_back(x, y);
            } else {
                state.at<uchar>(y, x) = Weak;
            }
        }
    }
    while (!pending.empty()) {
        const cv::Point p = pending.back();
        pending.pop_back();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = p.x + dx;
                const int y = p.y + dy;
                if (x < 0 || y < 0 || x >= img.cols || y >= img.rows)
                    continue;
                if (state.at<uchar>(y, x) == Weak && edges.at<uchar>(y, x) == 0) {
                    edges.at<uchar>(y, x) = 255;
                    pending.emplace_back(x, y);
                }
            }
        }
    }
    return edges;
}

// Edges of a finer level by Canny; the threshold falls with the level so that
// the coarser levels keep enough points, and drops further on a level that
// finds too few.
cv::Mat cannyEdges(const cv::Mat& img, int k, int levels, int levelIndex)
{
    double high = 60 + (140 * k) / (levels - 1);
    cv::Mat edges;
    cv::Canny(img, edges, 2.0 * high / 3.0, high, 3);
    int count = cv::countNonZero(edges);
    const double enough = (0.015 * levelIndex / levels + 0.015) * img.cols * img.rows;
    while (count < 30 && count < enough) {
        high *= 0.8;
        if (high <= 10.0)
            break;
        cv::Canny(img, edges, 2.0 * high / 3.0, high, 3);
        count = cv::countNonZero(edges);
    }
    return edges;
}

} // namespace

// The model points of one level placed for one rotation: integer pixel steps
// from the candidate centre, the offset of that pixel in the gradient planes
// and the rotated unit gradient, in model order. Rotated points are placed on
// demand, block by block: a wrong angle is usually given up after a few per
// cent of its points.
struct PointSet {
    const LocateModel::Level* level = nullptr;
    bool rotated = false;
    int angle_tenths = 0;
    double cosine = 1.0;
    double sine = 0.0;
    int stride = 0;
    int placed = 0;
    std::vector<int> dx; // unrotated sets only: turned ones need only offset
    std::vector<int> dy;
    std::vector<int> offset; // dy * plane stride + dx
    std::vector<float> gx;
    std::vector<float> gy;
    // Steps reach at most this far: exact without rotation, a bound with.
    int minDx = 0, maxDx = 0, minDy = 0, maxDy = 0;
    // Lowest pixel index inside the image: 1 on an axis where the unrotated
    // offsets are halves, since x.5 then rounds away from zero and a value of
    // -0.5 lands on pixel -1, not 0.
    int loX = 0, loY = 0;
    // Unrotated sets of the finer levels: the plane pixels their 5 x 5 window
    // reads, worked out once (empty size until then).
    ReadRuns fineRuns;

    int size() const { return level->pointCount(); }
};

struct LocateModel::Workspace {
    std::vector<cv::Mat> pyramid;
    std::vector<GradientPlanes> planes; // per level, so buffers keep their size from frame to frame
    // Per level, so no buffer is regrown (and zero-filled) when the next level
    // has more points. The sets of the coarsest level and of a search without
    // rotation depend only on the model and the window size: they are placed
    // once and kept from frame to frame.
    std::vector<std::vector<PointSet>> sets;
    struct Best {
        float sum = 0.0f;
        int x = 0;
        int y = 0;
        bool valid = false;
    };
    std::vector<Best> bests;
    std::vector<float> sums;
    // The check of the last pose: its few coarse angles and the gradients
    // around it, apart from the full search's so neither places its points
    // again for the other.
    std::vector<PointSet> aroundSets;
    GradientPlanes aroundPlanes;
    // And on the finest level: its few angles, the pixels they read (kept
    // while the last angle and so the sets stay the same) and their gradients.
    std::vector<PointSet> finestSets;
    ReadRuns finestRuns;
    int finestRunsAngle_tenths = 0;
    int finestTriedAngle_tenths = std::numeric_limits<int>::min(); // of the check before
    GradientPlanes finestPlanes;
};

namespace {

// Rounds half away from zero, as std::round, without a library call.
inline int roundHalfAway(double v)
{
    const int whole = static_cast<int>(v); // towards zero
    const double fraction = v - whole; // exact
    return whole + (fraction >= 0.5) - (fraction <= -0.5);
}

// Sets a point set up for one angle; the points follow with placeUpTo once
// the gradient planes (and so the stride) are known. A set that already
// holds this level at this angle keeps its points.
void preparePoints(const LocateModel::Level& level, bool rotate, int angle_tenths, PointSet& set)
{
    if (set.level == &level && set.rotated == rotate && set.angle_tenths == angle_tenths)
        return;
    const double angle_deg = angle_tenths / 10.0;
    const int n = level.pointCount();
    set.level = &level;
    set.rotated = rotate;
    set.angle_tenths = angle_tenths;
    set.placed = 0;
    set.stride = 0;
    set.fineRuns.size = cv::Size();
    if (!rotate) {
        set.dx.resize(n);
        set.dy.resize(n);
    }
    set.offset.resize(n);
    set.gx.resize(n);
    set.gy.resize(n);
    if (!rotate) {
        set.cosine = 1.0;
        set.sine = 0.0;
        for (int i = 0; i < n; ++i) {
            set.dx[i] = static_cast<int>(std::floor(level.x[i] + 0.5f));
            set.dy[i] = static_cast<int>(std::floor(level.y[i] + 0.5f));
        }
        std::copy(level.gx.begin(), level.gx.end(), set.gx.begin());
        std::copy(level.gy.begin(), level.gy.end(), set.gy.begin());
        const auto [mnx, mxx] = std::minmax_element(set.dx.begin(), set.dx.end());
        const auto [mny, mxy] = std::minmax_element(set.dy.begin(), set.dy.end());
        set.minDx = *mnx;
        set.maxDx = *mxx;
        set.minDy = *mny;
        set.maxDy = *mxy;
        set.loX = level.width % 2;
        set.loY = level.height % 2;
        return;
    }
    const double rad = angle_deg * CV_PI / 180.0;
    set.cosine = std::cos(rad);
    set.sine = std::sin(rad);
    // Every offset lies within half the level size on each axis; turned, it
    // stays inside the turned rectangle, plus half a pixel of rounding.
    const double halfW = level.width / 2.0;
    const double halfH = level.height / 2.0;
    const int reachX
        = static_cast<int>(std::ceil(halfW * std::abs(set.cosine) + halfH * std::abs(set.sine))) + 1;
    const int reachY
        = static_cast<int>(std::ceil(halfW * std::abs(set.sine) + halfH * std::abs(set.cosine))) + 1;
    set.minDx = -reachX;
    set.maxDx = reachX;
    set.minDy = -reachY;
    set.maxDy = reachY;
    set.loX = 0;
    set.loY = 0;
}

// The points placed so far stay valid while the planes keep their stride.
void setStride(PointSet& set, int stride)
{
    if (set.stride != stride) {
        set.stride = stride;
        set.placed = 0;
    }
}

void placeUpTo(PointSet& set, int end)
{
    const LocateModel::Level& level = *set.level;
    const int stride = set.stride;
    if (!set.rotated) {
        for (int i = set.placed; i < end; ++i)
            set.offset[i] = set.dy[i] * stride + set.dx[i];
        set.placed = std::max(set.placed, end);
        return;
    }
    const double c = set.cosine;
    const double s = set.sine;
    int i = set.placed;
    // Four points at a time, two per double vector: the same products,
    // differences and rounding as the scalar loop below, so the same pixels.
    const cv::v_float64x2 vc = cv::v_setall_f64(c);
    const cv::v_float64x2 vs = cv::v_setall_f64(s);
    const cv::v_float64x2 one = cv::v_setall_f64(1.0);
    const cv::v_float64x2 half = cv::v_setall_f64(0.5);
    const cv::v_float64x2 minusHalf = cv::v_setall_f64(-0.5);
    auto round2 = [&](const cv::v_float64x2& v) {
        const cv::v_float64x2 whole = cv::v_cvt_f64(cv::v_trunc(v));
        const cv::v_float64x2 fraction = v - whole;
        return cv::v_trunc(whole + (one & (fraction >= half)) - (one & (fraction <= minusHalf)));
    };
    const cv::v_int32x4 vstride = cv::v_setall_s32(stride);
    for (; i + 4 <= end; i += 4) {
        const cv::v_float32x4 x4 = cv::v_load(level.x.data() + i);
        const cv::v_float32x4 y4 = cv::v_load(level.y.data() + i);
        const cv::v_float32x4 gx4 = cv::v_load(level.gx.data() + i);
        const cv::v_float32x4 gy4 = cv::v_load(level.gy.data() + i);
        const cv::v_float64x2 xl = cv::v_cvt_f64(x4), xh = cv::v_cvt_f64_high(x4);
        const cv::v_float64x2 yl = cv::v_cvt_f64(y4), yh = cv::v_cvt_f64_high(y4);
        const cv::v_float64x2 gxl = cv::v_cvt_f64(gx4), gxh = cv::v_cvt_f64_high(gx4);
        const cv::v_float64x2 gyl = cv::v_cvt_f64(gy4), gyh = cv::v_cvt_f64_high(gy4);
        const cv::v_int32x4 dx = cv::v_combine_low(round2(xl * vc - yl * vs), round2(xh * vc - yh * vs));
        const cv::v_int32x4 dy = cv::v_combine_low(round2(xl * vs + yl * vc), round2(xh * vs + yh * vc));
        cv::v_store(set.offset.data() + i, dy * vstride + dx);
        cv::v_store(set.gx.data() + i, cv::v_cvt_f32(gxl * vc - gyl * vs, gxh * vc - gyh * vs));
        cv::v_store(set.gy.data() + i, cv::v_cvt_f32(gxl * vs + gyl * vc, gxh * vs + gyh * vc));
    }
    for (; i < end; ++i) {
        const double x = level.x[i];
        const double y = level.y[i];
        const double gx = level.gx[i];
        const double gy = level.gy[i];
        const int dx = roundHalfAway(x * c - y * s);
        const int dy = roundHalfAway(x * s + y * c);
        set.offset[i] = dy * stride + dx;
        set.gx[i] = static_cast<float>(gx * c - gy * s);
        set.gy[i] = static_cast<float>(gx * s + gy * c);
    }
    set.placed = std::max(set.placed, end);
}

// Adds points [begin, end) of a set to NC candidates side by side; base points
// at the first candidate's centre in both planes. Four lanes at a time, each
// lane adding exactly what exactSum adds for its candidate.
template <int NC>
inline void accumulate(
    const PointSet& set, int begin, int end, const float* baseX, const float* baseY, float* acc)
{
    static_assert(NC % 4 == 0, "whole vectors");
    constexpr int kVectors = NC / 4;
    const int* off = set.offset.data();
    const float* mgx = set.gx.data();
    const float* mgy = set.gy.data();
    cv::v_float32x4 sums[kVectors];
    for (int v = 0; v < kVectors; ++v)
        sums[v] = cv::v_load(acc + 4 * v);
    for (int i = begin; i < end; ++i) {
        const float* rx = baseX + off[i];
        const float* ry = baseY + off[i];
        const cv::v_float32x4 a = cv::v_setall_f32(mgx[i]);
        const cv::v_float32x4 b = cv::v_setall_f32(mgy[i]);
        for (int v = 0; v < kVectors; ++v)
            sums[v] = sums[v] + (a * cv::v_load(rx + 4 * v) + b * cv::v_load(ry + 4 * v));
    }
    for (int v = 0; v < kVectors; ++v)
        cv::v_store(acc + 4 * v, sums[v]);
}

// One candidate scored point by point with every bound checked; used where the
// half-pixel rounding rule puts a point on the image's first row or column.
float exactSum(const PointSet& set, const GradientPlanes& planes, int cx, int cy, int cols, int rows)
{
    float sum = 0.0f;
    for (int i = 0; i < set.size(); ++i) {
        const int px = cx + set.dx[i];
        const int py = cy + set.dy[i];
        if (px < set.loX || py < set.loY || px >= cols || py >= rows)
            continue;
        sum += set.gx[i] * *planes.xAt(px, py) + set.gy[i] * *planes.yAt(px, py);
    }
    return sum;
}

// Only a half-pixel axis needs it: elsewhere a point outside the image reads
// the zeros around the image.
bool needsExact(const PointSet& set, int cx, int cy)
{
    return (set.loX > 0 && cx + set.minDx < set.loX) || (set.loY > 0 && cy + set.minDy < set.loY);
}

void raiseBest(std::atomic<float>& best, float sum)
{
    float current = best.load(std::memory_order_relaxed);
    while (sum > current && !best.compare_exchange_weak(current, sum, std::memory_order_relaxed)) { }
}

// Early stopping: a candidate is given up once even a perfect match of all its
// remaining points could not reach the best sum so far. It can then never be
// the winner, so the search ends where a full scan ends; the slack keeps float
// rounding from ever giving up a candidate that ties.
bool canStillReach(const float* acc, int width, float best, int remaining)
{
    const float bound = best - kPruneSlack - static_cast<float>(remaining);
    for (int c = 0; c < width; ++c)
        if (acc[c] >= bound)
            return true;
    return false;
}

// Scores the candidates (cx0 .. cx0 + width - 1, cy) side by side into acc;
// false when early stopping against bestSum gave them all up.
template <int NC>
bool scoreRow(const PointSet& set, const GradientPlanes& planes, int cx0, int cy, int width, int block,
    const std::atomic<float>* bestSum, float* acc)
{
    std::fill(acc, acc + NC, 0.0f);
    const float* baseX = planes.xAt(cx0, cy);
    const float* baseY = planes.yAt(cx0, cy);
    const int count = set.size();
    // A row touching the first row or column of a half-pixel model is
    // rescored exactly afterwards, so its sums here are no bound.
    const bool prunable = bestSum != nullptr && !needsExact(set, cx0, cy);
    for (int j = 0; j < count; j += block) {
        const int end = std::min(count, j + block);
        accumulate<NC>(set, j, end, baseX, baseY, acc);
        if (prunable && !canStillReach(acc, width, bestSum->load(std::memory_order_relaxed), count - end))
            return false;
    }
    return true;
}

// The pixels the 5 x 5 window of candidates reads through an unrotated set,
// relative to the corner of its read area (see readArea): each point reads
// a chunk of columns on each of the window's rows. Between a mould's edges
// that leaves most of the area unread, and its gradients uncomputed.
void runsOf(const cv::Mat& read, ReadRuns& runs);

void findFineRuns(PointSet& set)
{
    const int originX = std::min(0, set.minDx);
    const int originY = std::min(0, set.minDy);
    const cv::Size size(kFineWindow + std::max(0, set.maxDx) - originX + kFineChunk,
        kFineWindow + std::max(0, set.maxDy) - originY);
    cv::Mat read = cv::Mat::zeros(size, CV_8UC1);
    for (int i = 0; i < set.size(); ++i)
        for (int row = 0; row < kFineWindow; ++row)
            std::fill_n(read.ptr<uchar>(set.dy[i] - originY + row) + (set.dx[i] - originX), kFineChunk, 1);
    runsOf(read, set.fineRuns);
}

// The runs of the non-zero pixels of a map of what is read.
void runsOf(const cv::Mat& read, ReadRuns& runs)
{
    const cv::Size size = read.size();
    runs.size = size;
    runs.rowStart.assign(1, 0);
    runs.runs.clear();
    for (int y = 0; y < size.height; ++y) {
        const uchar* r = read.ptr<uchar>(y);
        for (int x = 0; x < size.width;) {
            if (!r[x]) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < size.width && r[x])
                ++x;
            // Whole vectors of eight, and short gaps bridged: a few pixels
            // more cost less than the single-pixel loop at a run's end.
            const int end = std::min(size.width, first + (x - first + 7) / 8 * 8);
            const bool joins = static_cast<int>(runs.runs.size()) > runs.rowStart.back()
                && runs.runs.back()[1] + 8 >= first;
            if (joins)
                runs.runs.back()[1] = std::max(runs.runs.back()[1], end);
            else
                runs.runs.emplace_back(first, end);
        }
        runs.rowStart.push_back(static_cast<int>(runs.runs.size()));
    }
}

// The plane area that candidates [cx0, cx1] x [cy0, cy1] of these sets read,
// with pad more columns for the last chunk of a row.
cv::Rect readArea(const std::vector<PointSet>& sets, int count, int cx0, int cx1, int cy0, int cy1, int pad)
{
    int minDx = 0, maxDx = 0, minDy = 0, maxDy = 0;
    for (int k = 0; k < count; ++k) {
        minDx = std::min(minDx, sets[k].minDx);
        maxDx = std::max(maxDx, sets[k].maxDx);
        minDy = std::min(minDy, sets[k].minDy);
        maxDy = std::max(maxDy, sets[k].maxDy);
    }
    return cv::Rect(
        cx0 + minDx, cy0 + minDy, cx1 + maxDx - (cx0 + minDx) + 1 + pad, cy1 + maxDy - (cy0 + minDy) + 1);
}

// The score of each level at the middle of the image it was taught on, that
// image unfiltered and halved as a search halves what it is given: what a
// frame that has not moved scores at best. The bar for the last pose is set
// from it.
std::vector<double> selfScores(const cv::Mat& image, const std::vector<LocateModel::Level>& levels)
{
    std::vector<double> scores;
    cv::Mat img = image;
    for (size_t level = 0; level < levels.size(); ++level) {
        if (level > 0) {
            cv::Mat half;
            halve(img, half);
            img = half;
        }
        GradientPlanes planes;
        computeGradients(img, cv::Rect(0, 0, img.cols, img.rows), planes);
        PointSet set;
        preparePoints(levels[level], false, 0, set);
        setStride(set, static_cast<int>(planes.stride()));
        const float sum = exactSum(set, planes, img.cols / 2, img.rows / 2, img.cols, img.rows);
        scores.push_back(sum / levels[level].pointCount());
    }
    return scores;
}

} // namespace

LocateModel::LocateModel()
    : workspace_(std::make_unique<Workspace>())
{ }

LocateModel::~LocateModel() = default;
LocateModel::LocateModel(LocateModel&&) noexcept = default;
LocateModel& LocateModel::operator=(LocateModel&&) noexcept = default;

int LocateModel::LevelCountFor(cv::Size area)
{
    const int smaller = std::min(area.width, area.height);
    int e = 15;
    int n = 0;
    do {
        e *= 2;
        ++n;
    } while (e <= smaller);
    return n;
}

void LocateModel::Reset()
{
    trained_ = false;
    rotationOn_ = false;
    angleRange_deg_ = 0;
    levels_.clear();
    teachScores_.clear();
    lastPose_ = LastPose();
    if (workspace_) {
        workspace_->sets.clear(); // they point into the levels just dropped
        workspace_->aroundSets.clear();
        workspace_->finestSets.clear();
        workspace_->finestRuns = ReadRuns();
        workspace_->finestTriedAngle_tenths = std::numeric_limits<int>::min();
    }
}

void LocateModel::ForgetLastPose()
{
    lastPose_ = LastPose();
}

double LocateModel::TeachScore(int level) const
{
    return level >= 0 && level < static_cast<int>(teachScores_.size())
        ? teachScores_[static_cast<size_t>(level)]
        : 0.0;
}

bool LocateModel::Train(const cv::Mat& image, int angleRange_deg, const cv::Mat& mask)
{
    Reset();
    if (angleRange_deg < 0)
        return false;
    if (image.empty() || image.type() != CV_8UC1 || image.rows < 3 || image.cols < 3) {
        qWarning(
            "LocateModel: cannot train on an image of %dx%d, type %d", image.cols, image.rows, image.type());
        return false;
    }
    cv::Mat fullMask;
    if (mask.empty()) {
        fullMask = cv::Mat(image.size(), CV_8UC1, cv::Scalar(255));
    } else if (mask.type() != CV_8UC1 || mask.size() != image.size()) {
        qWarning("LocateModel: mask of %dx%d does not fit the %dx%d area", mask.cols, mask.rows, image.cols,
            image.rows);
        return false;
    } else {
        fullMask = mask;
    }

    const int n = LevelCountFor(image.size());
    std::vector<cv::Mat> images(n);
    std::vector<cv::Mat> masks(n);
    cv::medianBlur(image, images[0], 3);
    masks[0] = fullMask;
    for (int level = 1; level < n; ++level) {
        halve(images[level - 1], images[level]);
        halve(masks[level - 1], masks[level]);
    }

    std::vector<Level> levels(n);
    for (int level = n - 1; level >= 0; --level) {
        const cv::Mat& img = images[level];
        const cv::Mat edges = level == n - 1 ? coarsestEdges(img) : cannyEdges(img, n - 1 - level, n, level);
        GradientPlanes planes;
        computeGradients(img, cv::Rect(0, 0, img.cols, img.rows), planes);
        Level& out = levels[level];
        out.width = img.cols;
        out.height = img.rows;
        const float halfW = img.cols / 2.0f;
        const float halfH = img.rows / 2.0f;
        for (int y = 0; y < img.rows; ++y) {
            const uchar* e = edges.ptr<uchar>(y);
            const uchar* m = masks[level].ptr<uchar>(y);
            for (int x = 0; x < img.cols; ++x) {
                if (!e[x] || !m[x])
                    continue;
                out.x.push_back(x - halfW);
                out.y.push_back(y - halfH);
                out.gx.push_back(planes.gx.at<float>(y, x));
                out.gy.push_back(planes.gy.at<float>(y, x));
            }
        }
        if (out.pointCount() == 0) {
            // Nothing to compare with: every score would be 0 / 0.
            qWarning("LocateModel: the taught area has no edges on pyramid level %d", level);
            return false;
        }
    }
    levels_ = std::move(levels);
    teachScores_ = selfScores(image, levels_);
    rotationOn_ = angleRange_deg > 0;
    angleRange_deg_ = angleRange_deg;
    trained_ = true;
    return true;
}

bool LocateModel::BuildPyramid(const cv::Mat& image) const
{
    if (!trained_ || image.empty() || image.type() != CV_8UC1)
        return false;
    Workspace& ws = *workspace_;
    const int n = LevelCount();
    ws.pyramid.resize(n);
    ws.planes.resize(n);
    ws.pyramid[0] = image;
    for (int level = 1; level < n; ++level) {
        if (ws.pyramid[level - 1].rows < 2 || ws.pyramid[level - 1].cols < 2)
            return false;
        halve(ws.pyramid[level - 1], ws.pyramid[level]);
    }
    return true;
}

bool LocateModel::SearchCoarsest(Candidate* best) const
{
    Workspace& ws = *workspace_;
    const int n = LevelCount();
    // Coarsest level: every centre that keeps the model inside the image.
    const int top = n - 1;
    const Level& coarse = levels_[top];
    const cv::Mat& coarseImage = ws.pyramid[top];
    const int cols = coarseImage.cols;
    const int rows = coarseImage.rows;
    const int xs = coarse.width / 2;
    const int xe = cols - coarse.width / 2;
    const int ys = coarse.height / 2;
    const int ye = rows - coarse.height / 2;
    if (xe < xs || ye < ys)
        return false;

    // Angles are whole tenths of a degree on every level (the step is
    // 0.1 * 2^level), so they are counted and compared exactly.
    const int coarseStep_tenths = 1 << top;
    const int angleCount = rotationOn_ ? (20 * angleRange_deg_) / coarseStep_tenths + 1 : 1;
    auto coarseAngle_tenths
        = [&](int k) { return rotationOn_ ? -10 * angleRange_deg_ + k * coarseStep_tenths : 0; };
    ws.sets.resize(n);
    std::vector<PointSet>& coarseSets = ws.sets[top];
    if (static_cast<int>(coarseSets.size()) < angleCount)
        coarseSets.resize(angleCount);
    for (int k = 0; k < angleCount; ++k)
        preparePoints(coarse, rotationOn_, coarseAngle_tenths(k), coarseSets[k]);
    GradientPlanes& coarsePlanes = ws.planes[top];
    computeGradients(coarseImage, readArea(coarseSets, angleCount, xs, xe, ys, ye, kCoarseChunk), coarsePlanes);
    cv::parallel_for_(cv::Range(0, angleCount), [&](const cv::Range& r) {
        for (int k = r.start; k < r.end; ++k) {
            setStride(coarseSets[k], static_cast<int>(coarsePlanes.stride()));
            placeUpTo(coarseSets[k], coarseSets[k].size());
        }
    });

    // Work items: one angle over a band of candidate rows, enough of them to
    // keep every core busy. Early stopping uses the best sum any item has
    // reached, and the winner is the first highest score in angle, row,
    // column order, as a plain scan finds it.
    const int candidateRows = ye - ys + 1;
    const int bandsPerAngle = std::min(candidateRows, std::max(1, (16 + angleCount - 1) / angleCount));
    const int bandRows = (candidateRows + bandsPerAngle - 1) / bandsPerAngle;
    const int itemCount = angleCount * bandsPerAngle;
    ws.bests.assign(itemCount, Workspace::Best());
    std::atomic<float> bestSum(0.0f);
    auto scoreItems = [&](const cv::Range& r) {
        for (int item = r.start; item < r.end; ++item) {
            const PointSet& set = coarseSets[item / bandsPerAngle];
            const int band = item % bandsPerAngle;
            const int rowBegin = ys + band * bandRows;
            const int rowEnd = std::min(ye + 1, rowBegin + bandRows);
            Workspace::Best& best = ws.bests[item];
            for (int cy = rowBegin; cy < rowEnd; ++cy) {
                for (int cx0 = xs; cx0 <= xe; cx0 += kCoarseChunk) {
                    const int width = std::min(kCoarseChunk, xe - cx0 + 1);
                    float acc[kCoarseChunk];
                    if (!scoreRow<kCoarseChunk>(
                            set, coarsePlanes, cx0, cy, width, kCoarsePruneBlock, &bestSum, acc))
                        continue;
                    for (int c = 0; c < width; ++c) {
                        const int cx = cx0 + c;
                        const float sum = needsExact(set, cx, cy)
                            ? exactSum(set, coarsePlanes, cx, cy, cols, rows)
                            : acc[c];
                        if (sum > best.sum) {
                            best.sum = sum;
                            best.x = cx;
                            best.y = cy;
                            best.valid = true;
                        }
                        raiseBest(bestSum, sum);
                    }
                }
            }
        }
    };
    // Parts are seldom turned far, so the angle nearest 0 goes first: its
    // best sum lets most candidates of the other angles stop early.
    const int firstAngle = rotationOn_
        ? std::min(angleCount - 1, (10 * angleRange_deg_ + coarseStep_tenths / 2) / coarseStep_tenths)
        : 0;
    const cv::Range first(firstAngle * bandsPerAngle, (firstAngle + 1) * bandsPerAngle);
    cv::parallel_for_(first, scoreItems);
    cv::parallel_for_(cv::Range(0, itemCount - bandsPerAngle), [&](const cv::Range& r) {
        for (int i = r.start; i < r.end; ++i) {
            const int item = i < first.start ? i : i + bandsPerAngle;
            scoreItems(cv::Range(item, item + 1));
        }
    });

    Workspace::Best winner;
    int angle_tenths = 0;
    for (int item = 0; item < itemCount; ++item) {
        const Workspace::Best& b = ws.bests[item];
        if (b.valid && b.sum > winner.sum) {
            winner = b;
            angle_tenths = coarseAngle_tenths(item / bandsPerAngle);
        }
    }
    if (!winner.valid)
        return false;
    best->x = winner.x;
    best->y = winner.y;
    best->angle_tenths = angle_tenths;
    best->score = winner.sum / coarse.pointCount();
    return true;
}

bool LocateModel::SearchAround(const Candidate& last, Candidate* best) const
{
    Workspace& ws = *workspace_;
    const int top = LevelCount() - 1;
    const Level& coarse = levels_[top];
    const cv::Mat& coarseImage = ws.pyramid[top];
    // The same candidate range as the full search, so that a best centre on
    // its edge is a best centre of the full search too.
    const int xs = coarse.width / 2;
    const int xe = coarseImage.cols - coarse.width / 2;
    const int ys = coarse.height / 2;
    const int ye = coarseImage.rows - coarse.height / 2;
    const int scale = 1 << top;
    const int cx = static_cast<int>(std::floor((last.x + 0.5 * scale) / scale));
    const int cy = static_cast<int>(std::floor((last.y + 0.5 * scale) / scale));
    const int x0 = std::max(xs, cx - kLastPoseReach);
    const int x1 = std::min(xe, cx + kLastPoseReach);
    const int y0 = std::max(ys, cy - kLastPoseReach);
    const int y1 = std::min(ye, cy + kLastPoseReach);
    if (x1 < x0 || y1 < y0)
        return false;

    // The full search's coarse angles nearest the last angle.
    const int coarseStep_tenths = 1 << top;
    const int angleCount = rotationOn_ ? (20 * angleRange_deg_) / coarseStep_tenths + 1 : 1;
    int k0 = 0;
    if (rotationOn_) {
        const double steps = (last.angle_tenths + 10.0 * angleRange_deg_) / coarseStep_tenths;
        k0 = std::clamp(static_cast<int>(std::floor(steps + 0.5)), 0, angleCount - 1);
    }
    const int k1 = std::max(0, k0 - kLastPoseAngleReach);
    const int k2 = std::min(angleCount - 1, k0 + kLastPoseAngleReach);
    const int angles = k2 - k1 + 1;
    std::vector<PointSet>& sets = ws.aroundSets;
    sets.resize(2 * kLastPoseAngleReach + 1);
    for (int m = 0; m < angles; ++m)
        preparePoints(coarse, rotationOn_,
            rotationOn_ ? -10 * angleRange_deg_ + (k1 + m) * coarseStep_tenths : 0, sets[m]);
    GradientPlanes& planes = ws.aroundPlanes;
    computeGradients(coarseImage, readArea(sets, angles, x0, x1, y0, y1, kCoarseChunk), planes);

    float bestSum = 0.0f;
    bool valid = false;
    int bx = 0, by = 0, bk = 0;
    for (int m = 0; m < angles; ++m) {
        PointSet& set = sets[m];
        setStride(set, static_cast<int>(planes.stride()));
        placeUpTo(set, set.size());
        for (int y = y0; y <= y1; ++y) {
            for (int xc = x0; xc <= x1; xc += kCoarseChunk) {
                const int width = std::min(kCoarseChunk, x1 - xc + 1);
                float acc[kCoarseChunk];
                scoreRow<kCoarseChunk>(set, planes, xc, y, width, set.size(), nullptr, acc);
                for (int c = 0; c < width; ++c) {
                    const float sum = needsExact(set, xc + c, y)
                        ? exactSum(set, planes, xc + c, y, coarseImage.cols, coarseImage.rows)
                        : acc[c];
                    if (sum > bestSum) {
                        bestSum = sum;
                        bx = xc + c;
                        by = y;
                        bk = k1 + m;
                        valid = true;
                    }
                }
            }
        }
    }
    if (!valid)
        return false;
    best->x = bx;
    best->y = by;
    best->angle_tenths = rotationOn_ ? -10 * angleRange_deg_ + bk * coarseStep_tenths : 0;
    best->score = bestSum / coarse.pointCount();
    return true;
}

LocateModel::Candidate LocateModel::Refine(const Candidate& start) const
{
    Workspace& ws = *workspace_;
    const int top = LevelCount() - 1;
    float score = start.score;
    int bx = start.x;
    int by = start.y;
    int angle_tenths = start.angle_tenths;
    // Finer levels: the 5 x 5 centres around the doubled best one, and with
    // rotation the 9 angles around the best one in this level's step.
    for (int level = top - 1; level >= 0; --level) {
        const Level& model = levels_[level];
        const cv::Mat& img = ws.pyramid[level];
        const int step_tenths = 1 << level;
        const int angles = rotationOn_ ? 9 : 1;
        auto fineAngle_tenths = [&](int m) { return rotationOn_ ? angle_tenths + (m - 4) * step_tenths : 0; };
        std::vector<PointSet>& sets = ws.sets[level];
        sets.resize(9);
        for (int m = 0; m < angles; ++m) {
            if (rotationOn_)
                sets[m].level = nullptr; // placed afresh for every frame, as the angles follow the frame
            preparePoints(model, rotationOn_, fineAngle_tenths(m), sets[m]);
        }
        const int cx0 = 2 * bx - 2;
        const int cy0 = 2 * by - 2;
        GradientPlanes& planes = ws.planes[level];
        const cv::Rect area
            = readArea(sets, angles, cx0, cx0 + kFineWindow - 1, cy0, cy0 + kFineWindow - 1, kFineChunk);
        if (rotationOn_) {
            computeGradients(img, area, planes);
        } else {
            if (sets[0].fineRuns.size.empty())
                findFineRuns(sets[0]);
            computeGradientRuns(img, area, sets[0].fineRuns, planes);
        }
        for (int m = 0; m < angles; ++m)
            setStride(sets[m], static_cast<int>(planes.stride()));

        std::vector<float>& sums = ws.sums;
        sums.assign(
            static_cast<size_t>(angles) * kFineWindow * kFineWindow, -std::numeric_limits<float>::infinity());
        std::atomic<float> levelBest(0.0f);
        auto record = [&](const PointSet& set, int m, int row, const float* acc) {
            const int cy = cy0 + row;
            for (int c = 0; c < kFineWindow; ++c) {
                const int cx = cx0 + c;
                const float sum
                    = needsExact(set, cx, cy) ? exactSum(set, planes, cx, cy, img.cols, img.rows) : acc[c];
                sums[(static_cast<size_t>(m) * kFineWindow + row) * kFineWindow + c] = sum;
                raiseBest(levelBest, sum);
            }
        };
        // One angle's 5 rows advance together block by block, so each block
        // of points is placed once and read five times while in cache. A row
        // whose candidates can no longer reach the best is dropped.
        auto scoreAngle = [&](int m, int skipRow) {
            PointSet& set = sets[m];
            const int count = set.size();
            float acc[kFineWindow][kFineChunk] = {};
            bool alive[kFineWindow];
            bool prunable[kFineWindow];
            int aliveCount = 0;
            for (int row = 0; row < kFineWindow; ++row) {
                alive[row] = row != skipRow;
                prunable[row] = !needsExact(set, cx0, cy0 + row);
                aliveCount += alive[row];
            }
            for (int j = 0; j < count && aliveCount > 0; j += kFinePruneBlock) {
                const int end = std::min(count, j + kFinePruneBlock);
                placeUpTo(set, end);
                const float best = levelBest.load(std::memory_order_relaxed);
                for (int row = 0; row < kFineWindow; ++row) {
                    if (!alive[row])
                        continue;
                    accumulate<kFineChunk>(
                        set, j, end, planes.xAt(cx0, cy0 + row), planes.yAt(cx0, cy0 + row), acc[row]);
                    if (prunable[row] && !canStillReach(acc[row], kFineWindow, best, count - end)) {
                        alive[row] = false;
                        --aliveCount;
                    }
                }
            }
            for (int row = 0; row < kFineWindow; ++row)
                if (alive[row])
                    record(set, m, row, acc[row]);
        };
        // The centre row at the previous best angle is almost always the best:
        // scored first and in full, its sum lets the other rows stop early.
        const int seedAngle = angles / 2;
        const int seedRow = kFineWindow / 2;
        {
            PointSet& set = sets[seedAngle];
            placeUpTo(set, set.size());
            float acc[kFineChunk];
            scoreRow<kFineChunk>(set, planes, cx0, cy0 + seedRow, kFineWindow, set.size(), nullptr, acc);
            record(set, seedAngle, seedRow, acc);
        }
        scoreAngle(seedAngle, seedRow);
        cv::parallel_for_(cv::Range(0, angles), [&](const cv::Range& r) {
            for (int m = r.start; m < r.end; ++m)
                if (m != seedAngle)
                    scoreAngle(m, -1);
        });

        float bestLevelSum = 0.0f;
        int nbx = 2 * bx;
        int nby = 2 * by;
        int nangle_tenths = angle_tenths;
        for (size_t i = 0; i < sums.size(); ++i) {
            if (sums[i] > bestLevelSum) {
                bestLevelSum = sums[i];
                nbx = cx0 + static_cast<int>(i % kFineWindow);
                nby = cy0 + static_cast<int>((i / kFineWindow) % kFineWindow);
                nangle_tenths = fineAngle_tenths(static_cast<int>(i / (kFineWindow * kFineWindow)));
            }
        }
        bx = nbx;
        by = nby;
        angle_tenths = nangle_tenths;
        score = bestLevelSum / model.pointCount();
    }
    Candidate found;
    found.x = bx;
    found.y = by;
    found.angle_tenths = angle_tenths;
    found.score = score;
    return found;
}

bool LocateModel::SearchFinestAround(const Candidate& last, float bar, Candidate* best) const
{
    Workspace& ws = *workspace_;
    const Level& model = levels_[0];
    const cv::Mat& img = ws.pyramid[0];
    const int angles = rotationOn_ ? 2 * kFinestAngleReach + 1 : 1;
    auto angleOf = [&](int m) { return rotationOn_ ? last.angle_tenths + m - kFinestAngleReach : 0; };
    std::vector<PointSet>& sets = ws.finestSets;
    sets.resize(2 * kFinestAngleReach + 1);
    for (int m = 0; m < angles; ++m)
        preparePoints(model, rotationOn_, angleOf(m), sets[m]);
    const int cx0 = last.x - kFinestReach;
    const int cy0 = last.y - kFinestReach;
    const int side = 2 * kFinestReach + 1;
    static_assert(2 * kFinestReach + 1 <= kFineChunk, "one chunk per row of candidates");
    const cv::Rect area = readArea(sets, angles, cx0, cx0 + side - 1, cy0, cy0 + side - 1, kFineChunk);
    // Offsets relative to a candidate stay the same while the area keeps its
    // width, so the pixels the sets read are worked out once per angle.
    for (int m = 0; m < angles; ++m) {
        setStride(sets[m], area.width);
        placeUpTo(sets[m], sets[m].size());
    }
    ReadRuns& runs = ws.finestRuns;
    GradientPlanes& planes = ws.finestPlanes;
    const bool runsFit = runs.size == area.size() && ws.finestRunsAngle_tenths == angleOf(0);
    const bool angleHeld = ws.finestTriedAngle_tenths == angleOf(0);
    ws.finestTriedAngle_tenths = angleOf(0);
    if (!runsFit && !angleHeld) {
        // A new angle: working out the pixels it reads costs more than the
        // gradients of the whole area, and pays only if the angle holds.
        computeGradients(img, area, planes);
    } else if (!runsFit) {
        cv::Mat read = cv::Mat::zeros(area.size(), CV_8UC1);
        uchar* base = read.ptr<uchar>(cy0 - area.y) + (cx0 - area.x);
        for (int m = 0; m < angles; ++m) {
            const PointSet& set = sets[m];
            for (int i = 0; i < set.size(); ++i)
                for (int row = 0; row < side; ++row)
                    std::fill_n(base + set.offset[i] + static_cast<ptrdiff_t>(row) * area.width, kFineChunk, 1);
        }
        runsOf(read, runs);
        ws.finestRunsAngle_tenths = angleOf(0);
    }
    if (runsFit || angleHeld)
        computeGradientRuns(img, area, runs, planes);
    CV_Assert(static_cast<int>(planes.stride()) == area.width);

    // Every candidate scored as the full search scores it; early stopping
    // drops candidates that cannot reach the best, nor the bar a match must
    // reach, so a frame that has turned away costs a few points per candidate.
    std::vector<float> sums(static_cast<size_t>(angles) * side * side, -std::numeric_limits<float>::infinity());
    std::atomic<float> levelBest(std::max(0.0f, bar * model.pointCount() - kPruneSlack));
    auto scoreAngleRow = [&](int m, int row) {
        const PointSet& set = sets[m];
        float acc[kFineChunk];
        if (!scoreRow<kFineChunk>(set, planes, cx0, cy0 + row, side, kFinePruneBlock, &levelBest, acc))
            return;
        for (int c = 0; c < side; ++c) {
            const float sum = needsExact(set, cx0 + c, cy0 + row)
                ? exactSum(set, planes, cx0 + c, cy0 + row, img.cols, img.rows)
                : acc[c];
            sums[(static_cast<size_t>(m) * side + row) * side + c] = sum;
            raiseBest(levelBest, sum);
        }
    };
    // The last pose first: its sum lets most other candidates stop early.
    const int middle = angles / 2;
    scoreAngleRow(middle, kFinestReach);
    cv::parallel_for_(cv::Range(0, angles * side), [&](const cv::Range& r) {
        for (int k = r.start; k < r.end; ++k)
            if (k != middle * side + kFinestReach)
                scoreAngleRow(k / side, k % side);
    });

    float bestSum = 0.0f;
    int bestIndex = -1;
    for (size_t i = 0; i < sums.size(); ++i) {
        if (sums[i] > bestSum) { // a candidate dropped early holds -infinity
            bestSum = sums[i];
            bestIndex = static_cast<int>(i);
        }
    }
    if (bestIndex < 0)
        return false;
    const int m = bestIndex / (side * side);
    const int row = (bestIndex / side) % side;
    const int c = bestIndex % side;
    // A best on the rim of the neighbourhood may only be the foot of a
    // higher peak outside it: the part has moved or turned too far for this
    // check. Over angles the finest level's scores differ by a few in a
    // thousand, with peaks of noise a step or two apart, so the best angle
    // must keep two steps to the rim for the higher peak not to lie beyond it.
    if (std::abs(c - kFinestReach) >= kFinestReach || std::abs(row - kFinestReach) >= kFinestReach
        || (rotationOn_ && std::abs(m - kFinestAngleReach) > kFinestAngleReach - 2))
        return false;
    best->x = cx0 + c;
    best->y = cy0 + row;
    best->angle_tenths = angleOf(m);
    best->score = bestSum / model.pointCount();
    return true;
}

bool LocateModel::CheckLastPose(cv::Size image, Candidate* found) const
{
    if (!lastPose_.valid || lastPose_.image != image)
        return false;
    const int top = LevelCount() - 1;
    // The coarsest level first: cheap, and a frame without the feature ends here.
    Candidate coarse;
    if (!SearchAround(lastPose_.at, &coarse) || coarse.score < kLastPoseCoarseShare * teachScores_[top])
        return false;
    const float bar = static_cast<float>(std::max(kMinScore, kLastPoseFineShare * teachScores_[0]));
    Candidate fine;
    if (!SearchFinestAround(lastPose_.at, bar, &fine) || fine.score < bar)
        return false;
    *found = fine;
    return true;
}

bool LocateModel::SearchEverywhere(Candidate* found) const
{
    Candidate coarse;
    if (!SearchCoarsest(&coarse))
        return false;
    const Candidate fine = Refine(coarse);
    if (fine.score < kMinScore)
        return false;
    *found = fine;
    return true;
}

bool LocateModel::Report(cv::Size image, const Candidate& found, LocateMatch* match) const
{
    // Only a match as good as the check itself demands is a place to start
    // from: a poorer one may be a near miss of the search, and the pose
    // before it is the better guess for the next frame.
    if (found.score >= kLastPoseFineShare * teachScores_[0]) {
        lastPose_.valid = true;
        lastPose_.image = image;
        lastPose_.at = found;
    }
    if (match) {
        match->x = found.x;
        match->y = found.y;
        match->angle_deg = found.angle_tenths / 10.0;
        match->score = found.score;
    }
    return true;
}

bool LocateModel::Find(const cv::Mat& image, LocateMatch* match) const
{
    if (!BuildPyramid(image))
        return false;
    Candidate found;
    if (CheckLastPose(image.size(), &found) || SearchEverywhere(&found))
        return Report(image.size(), found, match);
    return false;
}

bool LocateModel::FindAtLastPose(const cv::Mat& image, LocateMatch* match) const
{
    Candidate found;
    if (BuildPyramid(image) && CheckLastPose(image.size(), &found))
        return Report(image.size(), found, match);
    return false;
}

bool LocateModel::FindEverywhere(const cv::Mat& image, LocateMatch* match) const
{
    Candidate found;
    if (BuildPyramid(image) && SearchEverywhere(&found))
        return Report(image.size(), found, match);
    return false;
}

bool LocateModel::TrainLocate(const SystemParams& params, const cv::Mat& firstTemplate,
    const cv::Rect& position, const cv::Mat& positionMask, int leastMatch)
{
    Reset();
    modelCentre_ = cv::Point();
    searchWindow_ = cv::Rect();
    if (params[kMotionCorrection] == -1 || !isGreyCamera(params))
        return false;
    if (firstTemplate.empty() || firstTemplate.type() != CV_8UC1) {
        qWarning("LocateModel: the first template is not a grey image");
        return false;
    }
    const cv::Rect frame(0, 0, firstTemplate.cols, firstTemplate.rows);
    // A region reaching past the frame learns the part that is visible.
    cv::Rect area = position & frame;
    cv::Mat mask;
    if (area.empty()) {
        area = cv::Rect(frame.width / 4, frame.height / 4, 3 * frame.width / 4, 3 * frame.height / 4);
        leastMatch_ = 5;
    } else {
        leastMatch_ = leastMatch;
        if (!positionMask.empty()) {
            if (positionMask.type() == CV_8UC1 && positionMask.size() == position.size())
                mask = positionMask(area - position.tl());
            else
                qWarning("LocateModel: the position mask of %dx%d does not fit its %dx%d region; using the "
                         "whole rectangle",
                    positionMask.cols, positionMask.rows, position.width, position.height);
        }
    }
    modelCentre_ = cv::Point(area.x + area.width / 2, area.y + area.height / 2);
    const int range = angleCorrectionOn(params) ? params[kAngle] : params[kMotionCorrection];
    const bool trained = Train(firstTemplate(area).clone(), range, mask.empty() ? mask : mask.clone());

    const int offset = params[kOffset];
    const cv::Rect grown(area.x - offset, area.y - offset, area.width + 2 * offset, area.height + 2 * offset);
    searchWindow_ = (grown.width > 0 && grown.height > 0) ? (grown & frame) : cv::Rect();
    if (searchWindow_.empty())
        searchWindow_ = cv::Rect();
    return trained;
}

namespace {

bool sharesBuffer(const cv::Mat& a, const cv::Mat& b)
{
    return a.datastart != nullptr && a.datastart == b.datastart;
}

// out(row, column) = source(row - dy, column - dx), 0 where that is outside.
// out must not share source's buffer.
void shiftFrame(const cv::Mat& source, cv::Mat& out, int dx, int dy)
{
    out.create(source.size(), source.type());
    const cv::Rect whole(0, 0, source.cols, source.rows);
    const cv::Rect from = whole & cv::Rect(-dx, -dy, source.cols, source.rows);
    if (from.empty()) {
        out.setTo(0);
        return;
    }
    const cv::Rect to = from + cv::Point(dx, dy);
    source(from).copyTo(out(to));
    // Only the uncovered strips are cleared.
    out(cv::Rect(0, 0, out.cols, to.y)).setTo(0);
    out(cv::Rect(0, to.y + to.height, out.cols, out.rows - to.y - to.height)).setTo(0);
    out(cv::Rect(0, to.y, to.x, to.height)).setTo(0);
    out(cv::Rect(to.x + to.width, to.y, out.cols - to.x - to.width, to.height)).setTo(0);
}

// Shift by (dx, dy), then turn by angle_deg about the model centre. The frame
// is turned inside a canvas padded to 1.414 times its longer side so that its
// corners survive the turn; while the shift stays within the padding that is
// the same as one warp of the frame itself, which is what runs.
// out must not share source's buffer.
void shiftAndRotate(const cv::Mat& source, cv::Mat& out, cv::Point centre, int dx, int dy, double angle_deg)
{
    const int side = static_cast<int>(std::floor(1.414 * std::max(source.cols, source.rows)));
    const int padX = (side - source.cols) / 2;
    const int padY = (side - source.rows) / 2;
    if (angle_deg == 0.0) {
        // Turning by 0 with whole-pixel shifts copies pixels: the shift alone is the same image.
        shiftFrame(source, out, dx, dy);
    } else if (std::abs(dx) <= padX && std::abs(dy) <= padY) {
        cv::Mat m = cv::getRotationMatrix2D(
            cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y)), angle_deg, 1.0);
        m.at<double>(0, 2) += m.at<double>(0, 0) * dx + m.at<double>(0, 1) * dy;
        m.at<double>(1, 2) += m.at<double>(1, 0) * dx + m.at<double>(1, 1) * dy;
        cv::warpAffine(source, out, m, source.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    } else {
        // A shift beyond the padding pushes part of the frame off the canvas
        // before the turn; do it step by step so that part is lost the same way.
        cv::Mat padded;
        cv::copyMakeBorder(source, padded, padY, padY, padX, padX, cv::BORDER_CONSTANT, cv::Scalar(0));
        cv::Mat shifted;
        shiftFrame(padded, shifted, dx, dy);
        const cv::Mat m = cv::getRotationMatrix2D(
            cv::Point2f(static_cast<float>(centre.x + padX), static_cast<float>(centre.y + padY)), angle_deg,
            1.0);
        cv::Mat turned;
        cv::warpAffine(
            shifted, turned, m, shifted.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
        turned(cv::Rect(padX, padY, source.cols, source.rows)).copyTo(out);
    }
}

// The turning canvas of a frame: 1.414 times its longer side, the frame in the middle.
struct Canvas {
    int padX = 0;
    int padY = 0;
};

Canvas canvasFor(cv::Size frame)
{
    const int side = static_cast<int>(std::floor(1.414 * std::max(frame.width, frame.height)));
    return Canvas{(side - frame.width) / 2, (side - frame.height) / 2};
}

// The matrix warpAffine inverts and samples with: destination pixel -> source
// pixel, computed as warpAffine computes it, so the maps below are its own.
std::array<double, 6> inverted(const cv::Mat& forward)
{
    std::array<double, 6> m{forward.at<double>(0, 0), forward.at<double>(0, 1), forward.at<double>(0, 2),
        forward.at<double>(1, 0), forward.at<double>(1, 1), forward.at<double>(1, 2)};
    double d = m[0] * m[4] - m[1] * m[3];
    d = d != 0 ? 1. / d : 0;
    const double a11 = m[4] * d;
    const double a22 = m[0] * d;
    m[0] = a11;
    m[1] *= -d;
    m[3] *= -d;
    m[4] = a22;
    const double b1 = -m[0] * m[2] - m[1] * m[5];
    const double b2 = -m[3] * m[2] - m[4] * m[5];
    m[2] = b1;
    m[5] = b2;
    return m;
}

// Bilinear warpAffine of `from` into the destination rectangle `rect` (in the
// destination's own pixel coordinates), with the fixed-point coordinates and
// interpolation table warpAffine uses for those very pixels: the same bytes as
// the rectangle of a whole-frame warp. `origin` is where from's pixel (0, 0)
// lies in the coordinates the matrix maps to; pixels beyond `from` are 0.
void warpRect(
    const cv::Mat& from, cv::Point origin, const std::array<double, 6>& m, const cv::Rect& rect, cv::Mat& out)
{
    constexpr int kInterBits = 5; // cv::INTER_BITS
    constexpr int kTableSize = 1 << kInterBits;
    constexpr int kAbBits = 10; // MAX(10, INTER_BITS)
    constexpr int kAbScale = 1 << kAbBits;
    constexpr int kRoundDelta = kAbScale / kTableSize / 2;
    cv::Mat xy(rect.size(), CV_16SC2);
    cv::Mat alpha(rect.size(), CV_16UC1);
    std::vector<int> adelta(static_cast<size_t>(rect.width));
    std::vector<int> bdelta(static_cast<size_t>(rect.width));
    for (int i = 0; i < rect.width; ++i) {
        const int x = rect.x + i;
        adelta[static_cast<size_t>(i)] = cv::saturate_cast<int>(m[0] * x * kAbScale);
        bdelta[static_cast<size_t>(i)] = cv::saturate_cast<int>(m[3] * x * kAbScale);
    }
    for (int j = 0; j < rect.height; ++j) {
        const int y = rect.y + j;
        const int x0 = cv::saturate_cast<int>((m[1] * y + m[2]) * kAbScale) + kRoundDelta;
        const int y0 = cv::saturate_cast<int>((m[4] * y + m[5]) * kAbScale) + kRoundDelta;
        short* pair = xy.ptr<short>(j);
        ushort* weight = alpha.ptr<ushort>(j);
        int i = 0;
#if CV_SIMD128
        // Eight pixels at a time, the same integer steps as below.
        const cv::v_int32x4 rowX = cv::v_setall_s32(x0);
        const cv::v_int32x4 rowY = cv::v_setall_s32(y0);
        const cv::v_int32x4 fraction = cv::v_setall_s32(kTableSize - 1);
        const cv::v_int32x4 originX = cv::v_setall_s32(origin.x);
        const cv::v_int32x4 originY = cv::v_setall_s32(origin.y);
        for (; i + 8 <= rect.width; i += 8) {
            const cv::v_int32x4 sx0 = (rowX + cv::v_load(adelta.data() + i)) >> (kAbBits - kInterBits);
            const cv::v_int32x4 sx1 = (rowX + cv::v_load(adelta.data() + i + 4)) >> (kAbBits - kInterBits);
            const cv::v_int32x4 sy0 = (rowY + cv::v_load(bdelta.data() + i)) >> (kAbBits - kInterBits);
            const cv::v_int32x4 sy1 = (rowY + cv::v_load(bdelta.data() + i + 4)) >> (kAbBits - kInterBits);
            const cv::v_int16x8 ix = cv::v_pack((sx0 >> kInterBits) - originX, (sx1 >> kInterBits) - originX);
            const cv::v_int16x8 iy = cv::v_pack((sy0 >> kInterBits) - originY, (sy1 >> kInterBits) - originY);
            cv::v_store_interleave(pair + 2 * i, ix, iy);
            const cv::v_int32x4 w0 = ((sy0 & fraction) << kInterBits) + (sx0 & fraction);
            const cv::v_int32x4 w1 = ((sy1 & fraction) << kInterBits) + (sx1 & fraction);
            cv::v_store(weight + i, cv::v_reinterpret_as_u16(cv::v_pack(w0, w1)));
        }
#endif
        for (; i < rect.width; ++i) {
            const int sx = (x0 + adelta[static_cast<size_t>(i)]) >> (kAbBits - kInterBits);
            const int sy = (y0 + bdelta[static_cast<size_t>(i)]) >> (kAbBits - kInterBits);
            pair[2 * i] = cv::saturate_cast<short>((sx >> kInterBits) - origin.x);
            pair[2 * i + 1] = cv::saturate_cast<short>((sy >> kInterBits) - origin.y);
            weight[i] = static_cast<ushort>((sy & (kTableSize - 1)) * kTableSize + (sx & (kTableSize - 1)));
        }
    }
    cv::remap(from, out, xy, alpha, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
}

// The shifted-then-turned frame's forward matrix about the model centre, as
// shiftAndRotate builds it for a shift within the padding.
cv::Mat shiftTurnMatrix(const LocateModel::Correction& c)
{
    cv::Mat m = cv::getRotationMatrix2D(
        cv::Point2f(static_cast<float>(c.centre.x), static_cast<float>(c.centre.y)), c.angle_deg, 1.0);
    m.at<double>(0, 2) += m.at<double>(0, 0) * c.dx + m.at<double>(0, 1) * c.dy;
    m.at<double>(1, 2) += m.at<double>(1, 0) * c.dx + m.at<double>(1, 1) * c.dy;
    return m;
}

} // namespace

cv::Rect LocateModel::SearchWindowIn(cv::Size frame) const
{
    return searchWindow_ & cv::Rect(0, 0, frame.width, frame.height);
}

bool LocateModel::FindPose(const SystemParams& params, const cv::Mat& source, Correction* correction) const
{
    const cv::Rect window = source.empty() ? cv::Rect() : SearchWindowIn(source.size());
    const cv::Mat inside = window.empty() ? cv::Mat() : source(window);
    return FindPoseInWindow(params, source.size(), inside, correction);
}

bool LocateModel::FindPoseInWindow(
    const SystemParams& params, cv::Size frame, const cv::Mat& window, Correction* correction) const
{
    Correction pose;
    pose.frame = frame;
    pose.centre = modelCentre_;
    auto unchanged = [&]() {
        if (correction)
            *correction = pose;
        return false;
    };
    if (params[kMotionCorrection] == -1 || !isGreyCamera(params) || !trained_)
        return unchanged();
    const cv::Rect area = SearchWindowIn(frame);
    if (area.empty() || window.empty() || window.type() != CV_8UC1 || window.size() != area.size())
        return unchanged();
    LocateMatch match;
    if (!Find(window, &match))
        return unchanged();
    match.x += area.x;
    match.y += area.y;
    pose.moved = true;
    pose.turn = angleCorrectionOn(params);
    pose.dx = modelCentre_.x - match.x;
    pose.dy = modelCentre_.y - match.y;
    pose.angle_deg = match.angle_deg;
    pose.match = match;
    if (correction)
        *correction = pose;
    return true;
}

void LocateModel::ApplyCorrection(const Correction& c, const cv::Mat& source, cv::Mat& destination)
{
    if (!c.moved || source.empty() || source.type() != CV_8UC1) {
        if (!sharesBuffer(source, destination) || destination.data != source.data
            || destination.size() != source.size())
            source.copyTo(destination);
        return;
    }
    // Written into destination's own buffer, through a scratch image when it is the source's.
    const bool inPlace = sharesBuffer(source, destination);
    cv::Mat scratch;
    cv::Mat& out = inPlace ? scratch : destination;
    if (c.turn)
        shiftAndRotate(source, out, c.centre, c.dx, c.dy, c.angle_deg);
    else
        shiftFrame(source, out, c.dx, c.dy);
    if (inPlace)
        scratch.copyTo(destination);
}

void LocateModel::CorrectRect(const Correction& c, const cv::Mat& source, const cv::Rect& rect, cv::Mat& out)
{
    out.create(rect.size(), source.type());
    if (rect.empty())
        return;
    const cv::Rect whole(0, 0, source.cols, source.rows);
    const cv::Rect inside = rect & whole;
    if (inside != rect) {
        // The corrected frame ends where the frame does.
        out.setTo(0);
        if (!inside.empty()) {
            cv::Mat part = out(inside - rect.tl());
            correctInside(c, source, inside, part);
        }
        return;
    }
    correctInside(c, source, rect, out);
}

void LocateModel::correctInside(
    const Correction& c, const cv::Mat& source, const cv::Rect& rect, cv::Mat& out)
{
    const cv::Rect whole(0, 0, source.cols, source.rows);
    if (!c.moved || c.PureShift()) {
        // Whole pixels: the rectangle is a copy of the source moved, 0 where it was outside.
        const int dx = c.moved ? c.dx : 0;
        const int dy = c.moved ? c.dy : 0;
        out.setTo(0);
        const cv::Rect from = whole & (rect - cv::Point(dx, dy));
        if (!from.empty())
            source(from).copyTo(out(from + cv::Point(dx, dy) - rect.tl()));
        return;
    }
    const Canvas canvas = canvasFor(source.size());
    if (std::abs(c.dx) <= canvas.padX && std::abs(c.dy) <= canvas.padY) {
        warpRect(source, cv::Point(0, 0), inverted(shiftTurnMatrix(c)), rect, out);
        return;
    }
    // A shift beyond the padding: the turn samples the shifted canvas, on which
    // only the part of the source that stayed inside it is left.
    const cv::Size canvasSize(source.cols + 2 * canvas.padX, source.rows + 2 * canvas.padY);
    const cv::Point offset(c.dx + canvas.padX, c.dy + canvas.padY); // source pixel -> canvas pixel
    const cv::Rect kept = cv::Rect(cv::Point(0, 0), canvasSize) & (whole + offset);
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(c.centre.x + canvas.padX),
                                                  static_cast<float>(c.centre.y + canvas.padY)),
        c.angle_deg, 1.0);
    const cv::Rect inCanvas = rect + cv::Point(canvas.padX, canvas.padY);
    if (kept.empty()) {
        out.setTo(0);
        return;
    }
    warpRect(source(kept - offset), kept.tl(), inverted(m), inCanvas, out);
}

cv::Matx33d LocateModel::InverseMap(const Correction& c)
{
    if (!c.moved)
        return cv::Matx33d::eye();
    if (c.PureShift())
        return cv::Matx33d(1, 0, -c.dx, 0, 1, -c.dy, 0, 0, 1);
    const std::array<double, 6> m = inverted(shiftTurnMatrix(c));
    return cv::Matx33d(m[0], m[1], m[2], m[3], m[4], m[5], 0, 0, 1);
}

bool LocateModel::CorrectFrame(
    const SystemParams& params, const cv::Mat& source, cv::Mat& destination, LocateMatch* found) const
{
    Correction pose;
    const bool moved = FindPose(params, source, &pose);
    ApplyCorrection(pose, source, destination);
    if (moved && found)
        *found = pose.match;
    return moved;
}
