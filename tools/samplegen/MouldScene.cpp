/*
 * Turns a height map, a material map and a scratch layer, all of one frame size, into a synthetic
 * grey picture of a mould. Geometric outlines are rasterised to masks, and the masks decide which
 * pixels of the maps an edit raises, lowers or repaints. Edits act in call order: relief adds up,
 * a laid body keeps the higher surface, and a later material replaces an earlier one. Rendering
 * reads the maps without changing them, computing slopes, shadows, occlusion and reflections for a
 * noise-free float picture, to which sensor noise is added last.
 */
#include "tools/samplegen/MouldScene.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace samplegen {

namespace {

constexpr int kShift = 4; // sub-pixel bits for OpenCV drawing
constexpr float kUnit = 1 << kShift;

// Converts a frame position to OpenCV's fixed-point drawing coordinates relative to offset, in
// sixteenths of a pixel. With p.x 10.3 and offset.x 4, 6.3 * 16 = 100.8 rounds to 101, which is
// 6.31 px.
cv::Point fixedPoint(cv::Point2f p, cv::Point2f offset)
{
    return {cvRound((p.x - offset.x) * kUnit), cvRound((p.y - offset.y) * kUnit)};
}

// Zero-mean, unit-deviation noise smeared along x: the lay of a brushed finish.
cv::Mat1f streaks(cv::Size size, cv::RNG& rng, int length, double across_sigma)
{
    cv::Mat1f noise(size);
    rng.fill(noise, cv::RNG::NORMAL, 0, 1);
    cv::Mat1f out;
    // The blur is long in x and short in y, so noise runs together into horizontal streaks; length
    // 90 gives a sigma of 30 px along x.
    cv::GaussianBlur(noise, out, cv::Size(0, 0), length / 3.0, across_sigma);
    cv::Scalar mean, dev;
    cv::meanStdDev(out, mean, dev);
    // Blurring shrinks the deviation, so it is brought back to 1; the texture amplitudes in the
    // material table count on that. The lower bound avoids dividing by zero on a flat field.
    out = (out - mean[0]) / std::max(dev[0], 1e-6);
    return out;
}

// Same zero-mean, unit-deviation result as streaks, but without a direction. A sigma of 160 gives
// factor 20, so a field a twentieth of the size is blurred with sigma 8; up to sigma 8 the work is
// done at full size.
cv::Mat1f smoothField(cv::Size size, cv::RNG& rng, double sigma)
{
    // Blurring a small field and scaling it up keeps large-sigma fields cheap.
    const double factor = std::max(1.0, sigma / 8.0);
    const cv::Size small(
        std::max(2, cvRound(size.width / factor)), std::max(2, cvRound(size.height / factor)));
    cv::Mat1f noise(small);
    rng.fill(noise, cv::RNG::NORMAL, 0, 1);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), sigma / factor);
    cv::Mat1f out;
    cv::resize(noise, out, size, 0, 0, cv::INTER_CUBIC);
    cv::Scalar mean, dev;
    cv::meanStdDev(out, mean, dev);
    out = (out - mean[0]) / std::max(dev[0], 1e-6);
    return out;
}

// A wide Gaussian blur computed on a reduced copy: the result is smooth anyway,
// and full-size kernels of a hundred taps and more would dominate the run time.
cv::Mat1f blurWide(const cv::Mat1f& src, double sigma)
{
    // Sigma 10 gives factor 3 and sigma 40 gives 13; below 6 the blur runs at full size. src must
    // be at least factor pixels wide and high, or the reduced size becomes zero.
    const int factor = std::max(1, static_cast<int>(sigma / 3));
    if (factor == 1) {
        cv::Mat1f out;
        cv::GaussianBlur(src, out, cv::Size(0, 0), sigma);
        return out;
    }
    cv::Mat1f small;
    cv::resize(src, small, cv::Size(src.cols / factor, src.rows / factor), 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(0, 0), sigma / factor);
    cv::Mat1f out;
    cv::resize(small, out, src.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

float profileAt(Profile profile, float t)
{
    t = std::min(std::max(t, 0.0f), 1.0f);
    switch (profile) {
    case Profile::Smooth:
        return t * t * (3 - 2 * t);
    case Profile::Round:
        return std::sqrt(1 - (1 - t) * (1 - t));
    case Profile::Linear:
        return t;
    }
    return t;
}

// How a material answers light. The texture amplitude is a fraction of the albedo, texture_kind
// indexes the textures array in albedo(), and gloss weighs highlights and reflections
// independently of albedo.
struct MaterialLook {
    float albedo;
    float texture; // amplitude of its surface texture
    int texture_kind; // 0 brushed, 1 grain, 2 mottle
    float gloss;
};

// The row is picked by the enum's numeric value without a range check, so the rows must stay in
// the order of Material and a new material needs its row at the same position.
const MaterialLook& look(Material m)
{
    static const MaterialLook looks[] = {
        {0.20f, 0.060f, 2, 0.05f}, // Machine
        {0.52f, 0.045f, 0, 0.22f}, // PlateSteel
        {0.62f, 0.018f, 1, 0.45f}, // InsertSteel
        {0.40f, 0.060f, 1, 0.10f}, // CavitySteel
        {0.74f, 0.012f, 1, 0.55f}, // PinSteel
        {0.16f, 0.020f, 1, 0.25f}, // ScrewHead
        {0.70f, 0.015f, 1, 0.60f}, // PillarSteel
        {0.95f, 0.008f, 2, 0.06f}, // PlasticLight
        {0.14f, 0.010f, 2, 0.20f}, // PlasticDark
        {0.46f, 0.004f, 2, 0.70f}, // PlasticClear
        {0.47f, 0.008f, 2, 0.10f}, // PlasticNatural
        {0.54f, 0.008f, 2, 0.10f}, // PlasticNaturalBright
        {0.32f, 0.008f, 2, 0.10f}, // PlasticTinted
        {0.85f, 0.004f, 2, 0.70f}, // PlasticRim
    };
    return looks[static_cast<int>(m)];
}

} // namespace

Shape Shape::circle(cv::Point2f centre, float radius)
{
    Shape s;
    s.kind = Kind::Circle;
    s.centre = centre;
    s.radius = radius;
    return s;
}

// The corner radius is stored as given; mask() limits it to half the shorter side when drawing.
Shape Shape::roundRect(cv::Rect2f rect, float corner)
{
    Shape s;
    s.kind = Kind::RoundRect;
    s.rect = rect;
    s.radius = corner;
    return s;
}

Shape Shape::polygon(std::vector<cv::Point2f> points)
{
    Shape s;
    s.kind = Kind::Polygon;
    s.points = std::move(points);
    return s;
}

// radius reaches to the corners, not the sides. Image y points down, so a positive rotation turns
// clockwise in the picture.
Shape Shape::regularPolygon(cv::Point2f centre, float radius, int sides, float rotation_deg)
{
    std::vector<cv::Point2f> points;
    for (int i = 0; i < sides; ++i) {
        const double a = (rotation_deg + 360.0 * i / sides) * CV_PI / 180.0;
        points.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
    }
    return polygon(std::move(points));
}

Shape Shape::line(std::vector<cv::Point2f> points, float thickness)
{
    Shape s;
    s.kind = Kind::Line;
    s.points = std::move(points);
    s.thickness = thickness;
    return s;
}

// The band is centred on radius, reaching half the thickness inwards and outwards.
Shape Shape::ring(cv::Point2f centre, float radius, float thickness)
{
    Shape s;
    s.kind = Kind::Ring;
    s.centre = centre;
    s.radius = radius;
    s.thickness = thickness;
    return s;
}

// centre holds the left end of the text's baseline, as cv::putText expects, not the middle of the
// text.
Shape Shape::lettering(const std::string& text, cv::Point2f origin, float scale, float thickness)
{
    Shape s;
    s.kind = Kind::Text;
    s.text = text;
    s.centre = origin;
    s.text_scale = scale;
    s.thickness = thickness;
    return s;
}

// A box in frame coordinates, rounded outwards and not clipped. It has to hold every pixel mask()
// draws, because roiOf() builds the drawing area from it and anything beyond is cut off. A ring at
// x 10.5 with radius 3 and thickness 1 gets columns 6 to 15, while its band ends at 14.
cv::Rect Shape::bounds() const
{
    switch (kind) {
    case Kind::Circle:
    case Kind::Ring: {
        const float r = radius + thickness;
        return cv::Rect(cvFloor(centre.x - r), cvFloor(centre.y - r), cvCeil(2 * r) + 2, cvCeil(2 * r) + 2);
    }
    case Kind::RoundRect:
        return cv::Rect(cvFloor(rect.x), cvFloor(rect.y), cvCeil(rect.width) + 2, cvCeil(rect.height) + 2);
    case Kind::Polygon:
    case Kind::Line: {
        cv::Rect box = cv::boundingRect(points);
        const int grow = cvCeil(thickness);
        return cv::Rect(box.x - grow, box.y - grow, box.width + 2 * grow + 1, box.height + 2 * grow + 1);
    }
    case Kind::Text: {
        int baseline = 0;
        const int t = std::max(1, cvRound(thickness));
        const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, text_scale, t, &baseline);
        // The box reaches up from the baseline by the text height and down by baseline, which
        // leaves room for descenders.
        return cv::Rect(cvFloor(centre.x) - t, cvFloor(centre.y) - size.height - t, size.width + 2 * t,
            size.height + baseline + 2 * t);
    }
    }
    return {};
}

MouldScene::MouldScene(cv::Size size, std::uint64_t seed)
    : height_(size, 0.0f)
    , material_(size, static_cast<std::uint8_t>(Material::Machine))
    , scratches_(size, 0.0f)
{
    // All four fields draw from one generator, so reordering them or changing how much one draws
    // alters the later fields for every seed.
    cv::RNG rng(seed);
    brushed_ = streaks(size, rng, 90, 0.7);
    grain_ = streaks(size, rng, 6, 1.2);
    mottle_ = smoothField(size, rng, 6);
    reflection_ = smoothField(size, rng, 160);
}

// The margin leaves a border of empty pixels around the shape, which the distance transforms need
// to find its edge. Clipping to the frame can remove that border, so a shape running out of the
// picture gets no wall along the frame's edge. The result is empty for a shape wholly outside.
cv::Rect MouldScene::roiOf(const Shape& s, int margin) const
{
    cv::Rect box = s.bounds();
    box.x -= margin;
    box.y -= margin;
    box.width += 2 * margin;
    box.height += 2 * margin;
    return box & cv::Rect(cv::Point(0, 0), size());
}

// Draws the shape in roi's own coordinates, 255 inside and 0 outside. The edges are not
// anti-aliased, so the mask stays two-valued for counting and distance measuring.
cv::Mat1b MouldScene::mask(const Shape& s, cv::Rect roi) const
{
    cv::Mat1b m(roi.size(), std::uint8_t(0));
    const cv::Point2f o(static_cast<float>(roi.x), static_cast<float>(roi.y));
    const cv::Scalar on(255);
    switch (s.kind) {
    case Shape::Kind::Circle:
        cv::circle(m, fixedPoint(s.centre, o), cvRound(s.radius * kUnit), on, cv::FILLED, cv::LINE_8, kShift);
        break;
    case Shape::Kind::Ring:
        // The shift applies to centre and radius only; thickness is in whole pixels and at least
        // 1, so 2.4 draws as 2.
        cv::circle(m, fixedPoint(s.centre, o), cvRound(s.radius * kUnit), on,
            std::max(1, cvRound(s.thickness)), cv::LINE_8, kShift);
        break;
    case Shape::Kind::RoundRect: {
        const cv::Rect2f r = s.rect;
        // Keeps the corner circles inside the rectangle: a 40 x 20 rectangle with corner 15 gets
        // 10 and so has fully round ends.
        const float c = std::min({s.radius, r.width / 2, r.height / 2});
        const std::vector<cv::Point2f> corners = {{r.x + c, r.y + c}, {r.x + r.width - c, r.y + c},
            {r.x + r.width - c, r.y + r.height - c}, {r.x + c, r.y + r.height - c}};
        for (const cv::Point2f& p : corners)
            cv::circle(m, fixedPoint(p, o), cvRound(c * kUnit), on, cv::FILLED, cv::LINE_8, kShift);
        // Two overlapping bars, filled one at a time: one fillPoly call would
        // leave their overlap empty.
        const std::vector<cv::Point> bars[] = {
            {fixedPoint({r.x + c, r.y}, o), fixedPoint({r.x + r.width - c, r.y}, o),
                fixedPoint({r.x + r.width - c, r.y + r.height}, o), fixedPoint({r.x + c, r.y + r.height}, o)},
            {fixedPoint({r.x, r.y + c}, o), fixedPoint({r.x + r.width, r.y + c}, o),
                fixedPoint({r.x + r.width, r.y + r.height - c}, o),
                fixedPoint({r.x, r.y + r.height - c}, o)}};
        for (const std::vector<cv::Point>& bar : bars)
            cv::fillConvexPoly(m, bar, on, cv::LINE_8, kShift);
        break;
    }
    case Shape::Kind::Polygon: {
        std::vector<std::vector<cv::Point>> poly(1);
        for (const cv::Point2f& p : s.points)
            poly[0].push_back(fixedPoint(p, o));
        // fillPoly accepts concave outlines, but where an outline overlaps itself it follows the
        // even-odd rule and can leave holes.
        cv::fillPoly(m, poly, on, cv::LINE_8, kShift);
        break;
    }
    case Shape::Kind::Line:
        // A single point gives no segment here, yet still leaves a dot from the circles below.
        for (size_t i = 1; i < s.points.size(); ++i)
            cv::line(m, fixedPoint(s.points[i - 1], o), fixedPoint(s.points[i], o), on,
                std::max(1, cvRound(s.thickness)), cv::LINE_8, kShift);
        // Round ends and joints.
        for (const cv::Point2f& p : s.points)
            cv::circle(
                m, fixedPoint(p, o), cvRound(s.thickness / 2 * kUnit), on, cv::FILLED, cv::LINE_8, kShift);
        break;
    case Shape::Kind::Text:
        // putText takes a whole-pixel origin, so lettering loses the sub-pixel placement that the
        // other kinds have.
        cv::putText(m, s.text, cv::Point(cvRound(s.centre.x - o.x), cvRound(s.centre.y - o.y)),
            cv::FONT_HERSHEY_SIMPLEX, s.text_scale, on, std::max(1, cvRound(s.thickness)), cv::LINE_8);
        break;
    }
    return m;
}

// Counts only the pixels within the frame, so a shape cut by the edge reports its visible part.
int MouldScene::areaOf(const Shape& s) const
{
    const cv::Rect roi = roiOf(s, 1);
    return roi.empty() ? 0 : cv::countNonZero(mask(s, roi));
}

// Adds relief to what is already there: a negative amount cuts a recess, and overlapping calls
// accumulate. The height builds up with the distance from the outline. With amount -20, wall 4 and
// a linear profile, the outermost pixel (distance 1) sinks by 2.5, the next by 7.5, and from
// distance 4.5 the full 20 applies.
void MouldScene::shape(const Shape& s, float amount, float wall_px, Profile profile)
{
    const cv::Rect roi = roiOf(s, 3);
    if (roi.empty())
        return;
    const cv::Mat1b m = mask(s, roi);
    cv::Mat1f dist;
    cv::distanceTransform(m, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    cv::Mat1f h = height_(roi);
    // At 0.5 the outermost pixel already gets the full amount, so a wall of zero becomes a
    // vertical step instead of a division by zero.
    const float wall = std::max(wall_px, 0.5f);
    for (int y = 0; y < roi.height; ++y) {
        const std::uint8_t* mr = m.ptr<std::uint8_t>(y);
        const float* dr = dist.ptr<float>(y);
        float* hr = h.ptr<float>(y);
        for (int x = 0; x < roi.width; ++x)
            if (mr[x])
                hr[x] += amount * profileAt(profile, (dr[x] - 0.5f) / wall);
    }
}

// Puts a body on top of the scene at an absolute height, unlike shape(), which adds to the relief.
// slope is the height change per pixel in x and y. Only heights change; the material has to be
// painted separately.
void MouldScene::lay(const Shape& s, float level, cv::Vec2f slope, float wall_px)
{
    const cv::Rect roi = roiOf(s, 3);
    if (roi.empty())
        return;
    const cv::Mat1b m = mask(s, roi);
    cv::Mat1f dist;
    cv::distanceTransform(m, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    // Taken from the unclipped bounds, so the tilt keeps its pivot when the body hangs over the
    // frame's edge.
    const cv::Rect box = s.bounds();
    const cv::Point2f centre(box.x + box.width / 2.0f, box.y + box.height / 2.0f);
    cv::Mat1f h = height_(roi);
    constexpr float kEdgeDrop = 10.0f; // the body's rounded edge falls this far
    for (int y = 0; y < roi.height; ++y) {
        const std::uint8_t* mr = m.ptr<std::uint8_t>(y);
        const float* dr = dist.ptr<float>(y);
        float* hr = h.ptr<float>(y);
        for (int x = 0; x < roi.width; ++x) {
            if (!mr[x])
                continue;
            const float top = level + slope[0] * (roi.x + x - centre.x) + slope[1] * (roi.y + y - centre.y);
            // With level 30, slope 0.1 in x and wall 5, a point 20 px right of centre has top 32;
            // on the outermost pixel Round gives 0.44, so the surface there is about 26.4.
            const float surface = top - kEdgeDrop * (1 - profileAt(Profile::Round, (dr[x] - 0.5f) / wall_px));
            // Steel that stands higher than the body keeps its height.
            hr[x] = std::max(hr[x], surface);
        }
    }
}

// Replaces the material over the whole mask whatever the heights are, so the last paint wins where
// shapes overlap.
void MouldScene::paint(const Shape& s, Material material)
{
    const cv::Rect roi = roiOf(s, 1);
    if (roi.empty())
        return;
    material_(roi).setTo(static_cast<std::uint8_t>(material), mask(s, roi));
}

void MouldScene::paintRim(const Shape& s, Material material, float width_px)
{
    const cv::Rect roi = roiOf(s, 1);
    if (roi.empty())
        return;
    const cv::Mat1b m = mask(s, roi);
    cv::Mat1f dist;
    cv::distanceTransform(m, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
    // Distances start at 1 on the outermost pixel, so a width of 2 marks about two pixels along
    // the edge and a width below 1 marks none.
    const cv::Mat1b rim = m & (dist <= width_px);
    material_(roi).setTo(static_cast<std::uint8_t>(material), rim);
}

// Strokes are drawn over the whole frame and kept only where the material is `on` at this moment,
// so the painting has to come first. Scratches add up over several calls, and painting over them
// later does not remove them.
void MouldScene::scratch(Material on, int count, std::uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat1f marks(size(), 0.0f);
    for (int i = 0; i < count; ++i) {
        const cv::Point2f a(rng.uniform(0.0f, float(size().width)), rng.uniform(0.0f, float(size().height)));
        const float angle = rng.uniform(0.0f, float(CV_PI));
        const float length = rng.uniform(20.0f, 160.0f);
        const cv::Point2f b(a.x + length * std::cos(angle), a.y + length * std::sin(angle));
        // An offset added to the albedo: negative strokes come out darker than the surface,
        // positive ones brighter.
        const double strength = rng.uniform(-0.10, 0.07);
        cv::line(marks, fixedPoint(a, {}), fixedPoint(b, {}), cv::Scalar(strength), 1, cv::LINE_AA, kShift);
    }
    cv::Mat1b where = material_ == static_cast<std::uint8_t>(on);
    cv::add(scratches_, marks, scratches_, where);
}

// Reflectance per pixel; area must lie inside the frame, since rows are read through raw pointers.
// Brushed plate steel where its texture field is +1 gives 0.52 * 1.045 = 0.543, and a scratch of
// -0.05 takes that to 0.493.
cv::Mat1f MouldScene::albedo(cv::Rect area) const
{
    cv::Mat1f out(area.size());
    for (int y = 0; y < out.rows; ++y) {
        const std::uint8_t* mr = material_.ptr<std::uint8_t>(area.y + y) + area.x;
        const float* textures[] = {brushed_.ptr<float>(area.y + y) + area.x,
            grain_.ptr<float>(area.y + y) + area.x, mottle_.ptr<float>(area.y + y) + area.x};
        const float* sr = scratches_.ptr<float>(area.y + y) + area.x;
        float* o = out.ptr<float>(y);
        for (int x = 0; x < out.cols; ++x) {
            const MaterialLook& l = look(static_cast<Material>(mr[x]));
            o[x] = l.albedo * (1 + l.texture * textures[l.texture_kind][x]) + sr[x];
        }
    }
    // Softens the hard steps that the two-valued masks leave between materials.
    cv::GaussianBlur(out, out, cv::Size(0, 0), 0.7);
    return out;
}

cv::Mat1f MouldScene::gloss(cv::Rect area) const
{
    cv::Mat1f out(area.size());
    for (int y = 0; y < out.rows; ++y) {
        const std::uint8_t* mr = material_.ptr<std::uint8_t>(area.y + y) + area.x;
        float* o = out.ptr<float>(y);
        for (int x = 0; x < out.cols; ++x)
            o[x] = look(static_cast<Material>(mr[x])).gloss;
    }
    cv::GaussianBlur(out, out, cv::Size(0, 0), 0.7);
    return out;
}

// Copying a cv::Mat shares its pixels, so each map that edits write to needs its own clone, or a
// change to the copy would show in the original. A new editable map must be added here.
MouldScene MouldScene::clone() const
{
    // The texture fields never change after construction and stay shared.
    MouldScene copy = *this;
    copy.height_ = height_.clone();
    copy.material_ = material_.clone();
    copy.scratches_ = scratches_.clone();
    return copy;
}

// The noise depends only on the seed and the frame size, so equal seeds give the same noise
// pattern on different scenes.
cv::Mat1b MouldScene::photograph(const Lighting& lighting, std::uint64_t noise_seed) const
{
    const cv::Size frame = size();
    const cv::Mat1f clean = develop(lighting, cv::Rect(cv::Point(0, 0), frame));
    cv::RNG rng(noise_seed);
    cv::Mat1f noise(frame);
    rng.fill(noise, cv::RNG::NORMAL, 0, 1);
    cv::Mat1b out(frame);
    for (int y = 0; y < frame.height; ++y) {
        const float* cr = clean.ptr<float>(y);
        const float* nr = noise.ptr<float>(y);
        std::uint8_t* o = out.ptr<std::uint8_t>(y);
        for (int x = 0; x < frame.width; ++x) {
            // The deviation is 1.4 grey levels at black and 2.4 at level 200. The cast then rounds
            // and clips to 0-255.
            float v = cr[x];
            // Read noise plus shot noise that grows with the signal.
            v += nr[x] * std::sqrt(2.0f + 0.02f * v);
            o[x] = cv::saturate_cast<std::uint8_t>(v);
        }
    }
    return out;
}

// Returns noise-free grey values for the part of window inside the frame, so the result can be
// smaller than asked for. blurWide's reduced grid depends on the size of the area, so a window may
// differ slightly from the same part of a full-frame picture.
cv::Mat1f MouldScene::develop(const Lighting& lighting, cv::Rect window) const
{
    const cv::Size frame = size();
    window &= cv::Rect(cv::Point(0, 0), frame);
    // Shadows and occlusion reach in from well outside the window.
    constexpr int kReach = 200;
    const cv::Rect area = cv::Rect(window.x - kReach, window.y - kReach, window.width + 2 * kReach,
                              window.height + 2 * kReach)
        & cv::Rect(cv::Point(0, 0), frame);
    cv::Mat1f h;
    cv::GaussianBlur(height_(area), h, cv::Size(0, 0), 0.8);

    // Surface normals from the height slopes.
    cv::Mat1f gx, gy;
    // The 3x3 Sobel weights give 8 on a ramp of one unit per pixel; the scale of 1/8 turns that
    // into height per pixel. The unit normal is then (-gx, -gy, 1) / norm.
    cv::Sobel(h, gx, CV_32F, 1, 0, 3, 1.0 / 8);
    cv::Sobel(h, gy, CV_32F, 0, 1, 3, 1.0 / 8);
    cv::Mat1f norm;
    cv::sqrt(gx.mul(gx) + gy.mul(gy) + 1, norm);

    cv::Vec3f l = cv::normalize(lighting.towards_light);
    // Halfway between the light and a camera looking straight down; a surface whose normal points
    // this way mirrors the light into the lens.
    const cv::Vec3f half = cv::normalize(l + cv::Vec3f(0, 0, 1));
    cv::Mat1f diffuse = (-gx * l[0] - gy * l[1] + l[2]) / norm;
    cv::max(diffuse, 0, diffuse);
    cv::Mat1f facing = (-gx * half[0] - gy * half[1] + half[2]) / norm;
    cv::max(facing, 0, facing);
    cv::Mat1f specular;
    // The high power keeps highlights tight: facing 0.99 still gives 0.55, but 0.95 only 0.05.
    cv::pow(facing, 60, specular);

    // Cast shadows: march towards the light and see whether anything rises above the ray.
    const float horizontal = std::sqrt(l[0] * l[0] + l[1] * l[1]);
    const float rise_per_px = l[2] / std::max(horizontal, 1e-3f);
    // Starts far below any height so that the first step always replaces it.
    cv::Mat blocking(area.size(), CV_32F, cv::Scalar(-1e9));
    constexpr float kStep = 2.0f;
    // 36 steps of 2 px look 72 px towards the light; anything farther away casts no shadow. kReach
    // has to stay larger than this.
    constexpr int kSteps = 36;
    cv::Mat shifted;
    for (int k = 1; k <= kSteps; ++k) {
        const float d = k * kStep;
        // warpAffine moves the picture by -d along the light's direction, so each pixel receives
        // the height found d px towards the light. Subtracting the ray's rise over d leaves how
        // high that obstacle reaches at this pixel.
        const cv::Matx23f move(1, 0, -l[0] / horizontal * d, 0, 1, -l[1] / horizontal * d);
        cv::warpAffine(h, shifted, move, area.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        shifted -= d * rise_per_px;
        cv::max(blocking, shifted, blocking);
    }
    // Fully lit where nothing rises above the ray, 0.6 where an obstacle overtops it by 1, dark
    // from 2.5 on; the blur below widens this soft edge.
    cv::Mat1f lit = 1 - (cv::Mat1f(blocking) - h) / 2.5f;
    cv::min(cv::max(lit, 0), 1, lit);
    cv::GaussianBlur(lit, lit, cv::Size(0, 0), 1.8);

    // Ambient occlusion: recesses see less of the surroundings.
    const cv::Mat1f near = blurWide(h, 10);
    const cv::Mat1f far = blurWide(h, 40);
    // Counts only where the blurred surroundings are higher than the point, so raised parts are
    // not brightened. A point 10 below both averages gets 0.5 + 0.12 = 0.62, leaving 54 % of the
    // ambient light.
    cv::Mat1f occlusion = 0.05f * cv::max(near - h, 0) + 0.012f * cv::max(far - h, 0);
    cv::Mat1f ambient;
    cv::exp(-occlusion, ambient);
    // Little light reaches the bottom of deep holes or the machine beyond the plate.
    cv::Mat1f depth = cv::max(-h - 20, 0);
    cv::Mat1f falloff;
    cv::exp(-0.03f * depth, falloff);
    falloff = cv::max(falloff, 0.22f);
    ambient = ambient.mul(falloff);
    lit = lit.mul(falloff);

    const cv::Mat1f a = albedo(area);
    const cv::Mat1f g = gloss(area);
    cv::Mat1f reflect = 0.5f + 0.12f * reflection_(area);
    // The first term is scaled by albedo, the second only by gloss, so dark glossy surfaces still
    // show glints. Shadows remove the direct light and the highlight but leave the ambient parts.
    cv::Mat1f radiance = a.mul(lighting.ambient * ambient + lighting.direct * diffuse.mul(lit))
        + g.mul(0.55f * specular.mul(lit) + 0.18f * reflect.mul(ambient));

    // Lens falloff towards the corners, and the camera's response curve.
    const float cx = lighting.vignette_centre.x * frame.width;
    const float cy = lighting.vignette_centre.y * frame.height;
    // The squared half-diagonal: with the centre at (0.5, 0.5) a corner loses exactly the vignette
    // fraction, so 0.2 leaves 80 % there.
    const float r2max = 0.25f * (frame.width * frame.width + frame.height * frame.height);
    cv::Mat1f out(window.size());
    for (int y = 0; y < window.height; ++y) {
        // radiance covers the enlarged area, so its rows and columns are shifted by the window's
        // offset within it.
        const float* rr = radiance.ptr<float>(window.y - area.y + y) + (window.x - area.x);
        float* o = out.ptr<float>(y);
        const float dy = window.y + y - cy;
        for (int x = 0; x < window.width; ++x) {
            const float dx = window.x + x - cx;
            const float fall = 1 - lighting.vignette * (dx * dx + dy * dy) / r2max;
            const float linear = std::max(0.0f, rr[x] * fall * lighting.exposure);
            // The curve lifts dark tones: linear 0.5 becomes about 161. The cap of 1.2 lets values
            // reach about 288, so overexposed spots stay above 255 until photograph() clips them
            // after adding noise.
            o[x] = 255.0f * std::pow(std::min(linear, 1.2f), 1 / 1.5f);
        }
    }
    return out;
}

} // namespace samplegen
