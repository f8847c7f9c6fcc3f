/*
 * Turns one mould scene into reproducible greyscale test pictures, with or without something left
 * in a cavity. The constructor develops the clean full-frame picture once, then lays, paints and
 * develops each combination of defect and plastic in its own copy of the scene, keeping only the
 * grey difference inside a window around the cavity. A picture is later built from a clone of the
 * clean one, plus at most one such difference, then the disturbances of its condition and fresh
 * noise, so the scene is not developed again. The random draws come from generators seeded by the
 * mould's seed, a stream number and an index, so the same request gives the same picture whatever
 * was asked for before.
 */
#include "tools/mouldset/MouldSet.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace mouldset {

using samplegen::Material;
using samplegen::MouldScene;
using samplegen::Shape;
using P = cv::Point2f;

namespace {

constexpr int kWindowMargin = 40; // a part's shadow stays within this of its cavity

// Independent streams for independent pictures (splitmix64).
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

std::uint64_t streamOf(std::uint64_t seed, std::uint64_t kind, std::uint64_t n)
{
    // The inner mix keeps seed and index from cancelling: with a plain xor, seed 5 with n 1 and
    // seed 4 with n 0 would both give 4 and share a stream. The kind sits in the top byte; this
    // code uses 1 to 3 for pictures and 9 for parts.
    return mix(mix(seed ^ (kind << 56)) ^ n);
}

// Each mould its own streams, so one seed does not shake both moulds alike.
std::uint64_t seedFor(std::uint64_t seed, const std::string& mould)
{
    std::uint64_t hash = 0xcbf29ce484222325ull; // FNV-1a
    // The cast matters where char is signed: a non-ASCII byte would otherwise be sign-extended and
    // give another hash, and so other pictures, on another platform.
    for (const char c : mould)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return mix(seed ^ hash);
}

// Draws from rng only for the two low-contrast plastics; the others leave the generator untouched.
Material materialOf(Plastic plastic, cv::RNG& rng)
{
    // A low-contrast body a little lighter or darker than the steel, by turns.
    static const Material faint[]
        = {Material::PlasticNatural, Material::PlasticNaturalBright, Material::PlasticTinted};
    switch (plastic) {
    case Plastic::LowContrast:
    case Plastic::LowContrastRim:
        return faint[rng.uniform(0, 3)];
    case Plastic::Light:
        return Material::PlasticLight;
    case Plastic::Dark:
        return Material::PlasticDark;
    case Plastic::Clear:
        return Material::PlasticClear;
    }
    return Material::PlasticLight;
}

const char* plasticName(Plastic plastic)
{
    switch (plastic) {
    case Plastic::Light:
        return "light";
    case Plastic::Dark:
        return "dark";
    case Plastic::Clear:
        return "clear";
    case Plastic::LowContrast:
        return "low-contrast";
    case Plastic::LowContrastRim:
        return "rimmed";
    }
    return "";
}

// An irregular flake of about `area` pixels around `centre`.
Shape flake(P centre, double area, cv::RNG& rng)
{
    // The upper bound is exclusive for integers, so a flake has 6 to 9 corners.
    const int corners = rng.uniform(6, 10);
    std::vector<double> radii;
    std::vector<double> angles;
    double unit = 0; // area of the polygon for radius factor 1
    for (int i = 0; i < corners; ++i) {
        radii.push_back(rng.uniform(0.65, 1.0));
        // The jitter of 0.3 of a step either way leaves at least 0.4 of a step between neighbours,
        // so the corners stay in order round the centre and the outline cannot cross itself.
        angles.push_back((i + rng.uniform(-0.3, 0.3)) * 2 * CV_PI / corners);
    }
    for (int i = 0; i < corners; ++i) {
        const int j = (i + 1) % corners;
        // Sums the triangles between the centre and each pair of neighbouring corners. The last
        // pair wraps to corner 0, whose angle needs a full turn added for the difference to be the
        // small step forward.
        unit += 0.5 * radii[i] * radii[j] * std::sin(angles[j] - angles[i] + (j == 0 ? 2 * CV_PI : 0));
    }
    // Area grows with the square of the radius, hence the root: a unit area of 2 and a wanted area
    // of 200 give a scale of 10.
    const double scale = std::sqrt(area / std::max(unit, 1e-6));
    std::vector<P> points;
    for (int i = 0; i < corners; ++i)
        points.emplace_back(centre.x + float(scale * radii[i] * std::cos(angles[i])),
            centre.y + float(scale * radii[i] * std::sin(angles[i])));
    return Shape::polygon(std::move(points));
}

// A point of the cavity floor, away from its wall: `reach` of the way from the centre.
P inside(const samplegen::Cavity& cavity, double reach, cv::RNG& rng)
{
    // Works in an ellipse fitted to the bounding box, so one formula serves round and rectangular
    // cavities. With reach 0.5 and a box 400 wide, the point lies at most 100 px to either side of
    // the centre. The radius is drawn evenly, not by area, so points crowd towards the middle.
    const cv::Rect box = cavity.outline.bounds();
    const double a = rng.uniform(0.0, 2 * CV_PI);
    const double r = reach * rng.uniform(0.0, 1.0);
    return {cavity.centre.x + float(r * box.width / 2 * std::cos(a)),
        cavity.centre.y + float(r * box.height / 2 * std::sin(a))};
}

// A point `distance` inside the cavity's outline, anywhere along it.
P againstWall(const samplegen::Cavity& cavity, double distance, cv::RNG& rng)
{
    const Shape& outline = cavity.outline;
    if (outline.kind == Shape::Kind::Circle) {
        const double a = rng.uniform(0.0, 2 * CV_PI);
        // Needs a distance smaller than the radius, or the point lands on the far side of the
        // centre.
        const double r = outline.radius - distance;
        return {cavity.centre.x + float(r * std::cos(a)), cavity.centre.y + float(r * std::sin(a))};
    }
    // A straight side of a rounded rectangle, clear of its corners.
    const cv::Rect2f box = outline.rect;
    const float corner = outline.radius;
    const float d = float(distance);
    // Each of the four sides is equally likely whatever its length; the default case is the bottom
    // one.
    switch (rng.uniform(0, 4)) {
    case 0:
        return {box.x + d, rng.uniform(box.y + corner, box.y + box.height - corner)};
    case 1:
        return {box.x + box.width - d, rng.uniform(box.y + corner, box.y + box.height - corner)};
    case 2:
        return {rng.uniform(box.x + corner, box.x + box.width - corner), box.y + d};
    default:
        return {rng.uniform(box.x + corner, box.x + box.width - corner), box.y + box.height - d};
    }
}

// A straight piece lying any way round, its middle within `reach` of the
// cavity's centre.
Shape stick(const samplegen::Cavity& cavity, double reach, float halfLength, float width, cv::RNG& rng)
{
    // Half a turn covers all directions, since a line looks the same from either end. The piece is
    // twice halfLength long, and only its middle is kept near the centre, not its ends.
    const double a = rng.uniform(0.0, CV_PI);
    const P centre = inside(cavity, reach, rng);
    const P d(halfLength * float(std::cos(a)), halfLength * float(std::sin(a)));
    return Shape::line({centre - d, centre + d}, width);
}

// Multiplies the picture by a gain field given on a coarse grid.
void scaleBy(cv::Mat1f& image, const cv::Mat1f& coarse)
{
    cv::Mat1f gain;
    // The grid may have any shape: a single column as tall as the picture becomes bands that are
    // constant along each row.
    cv::resize(coarse, gain, image.size(), 0, 0, cv::INTER_LINEAR);
    image = image.mul(gain);
}

} // namespace

const char* conditionName(Condition condition)
{
    static const char* const names[] = {"nominal", "light +-15%", "flicker", "vignetting",
        "release-agent haze", "vibration", "water droplets", "reflections", "lamp gradient", "defocus",
        "shop floor at once", "all combined"};
    // Indexed by the enum's value, so the texts must stay in the order in which Condition declares
    // its values.
    return names[static_cast<int>(condition)];
}

// The seed is derived from mould_.name, not from the parameter, which has been moved from by then.
// This relies on mould_ being declared before seed_ in the class, because members are initialised
// in declaration order.
MouldSet::MouldSet(samplegen::Mould mould, std::uint64_t seed, int cavities)
    : mould_(std::move(mould))
    , seed_(seedFor(seed, mould_.name))
{
    base_ = mould_.scene.develop(mould_.light, cv::Rect(cv::Point(0, 0), mould_.scene.size()));
    // Must be filled before addParts, which sizes fragments as shares of these areas.
    for (const samplegen::Cavity& cavity : mould_.cavities)
        cavityAreas_.push_back(mould_.scene.areaOf(cavity.outline));
    // A negative count means all cavities, and a count above the real number is cut down to it.
    addParts(cavities < 0 ? static_cast<int>(mould_.cavities.size())
                          : std::min(cavities, static_cast<int>(mould_.cavities.size())));
}

void MouldSet::addParts(int cavities)
{
    struct Kind {
        Defect defect;
        double size; // share of the cavity (fragments, sheets) or stroke width in px (flash)
        const char* name;
    };
    // Fourteen kinds in five plastics make 70 parts per cavity. A part's place in this order
    // selects its random stream, so inserting or moving an entry changes the look of the parts
    // after it; append to keep the existing ones of a single-cavity set.
    const Kind kinds[] = {{Defect::FullPart, 1, "full part"}, {Defect::HalfPart, 0.5, "half part"},
        {Defect::Sprue, 0, "sprue"}, {Defect::Fragment, 0.05, "fragment 5%"},
        {Defect::Fragment, 0.02, "fragment 2%"}, {Defect::Fragment, 0.01, "fragment 1%"},
        {Defect::Fragment, 0.005, "fragment 0.5%"}, {Defect::Fragment, 0.0025, "fragment 0.25%"},
        {Defect::WallFragment, 0.02, "fragment 2% at the wall"},
        {Defect::WallFragment, 0.005, "fragment 0.5% at the wall"}, {Defect::Sheet, 0.10, "thin sheet 10%"},
        {Defect::Flash, 5, "flash 5 px"}, {Defect::Flash, 3, "flash 3 px"}, {Defect::Flash, 2, "flash 2 px"}};
    for (int c = 0; c < cavities; ++c) {
        const cv::Rect window = windowOf(c);
        // Developed once per cavity and shared by its 70 parts as the picture to subtract.
        const cv::Mat1f clean = mould_.scene.develop(mould_.light, window);
        for (const Kind& kind : kinds)
            for (Plastic plastic : {Plastic::Light, Plastic::Dark, Plastic::Clear, Plastic::LowContrast,
                     Plastic::LowContrastRim}) {
                // Laying a part changes the scene, so each gets its own copy; otherwise the parts
                // would pile up in the cavity.
                MouldScene scene = mould_.scene.clone();
                addPart(scene, clean, c, kind.defect, plastic, kind.size,
                    std::string(kind.name) + " " + plasticName(plastic));
            }
    }
}

void MouldSet::addPart(MouldScene& scene, const cv::Mat1f& clean, int c, Defect kind, Plastic plastic,
    double size, const std::string& label)
{
    const samplegen::Cavity& cavity = mould_.cavities[static_cast<size_t>(c)];
    // The size before the push at the end is the index this part will get, so its stream follows
    // from its position in parts_.
    cv::RNG rng(streamOf(seed_, 9, parts_.size()));
    const cv::Rect box = cavity.outline.bounds();
    const float span = static_cast<float>(std::min(box.width, box.height));
    const double cavityArea = cavityAreas_[static_cast<size_t>(c)];
    // The floor halfway out to the wall (the centre may hold a gate or a nozzle),
    // and the mould face just outside the cavity.
    const float floor = scene.heightAt({cavity.centre.x + box.width / 4.0f, cavity.centre.y});
    const float face = scene.heightAt({float(box.x - 4), cavity.centre.y});
    const cv::Vec2f tilt(float(rng.uniform(-0.03, 0.03)), float(rng.uniform(-0.03, 0.03)));

    Shape body;
    float level = floor;
    float wall = 5;
    switch (kind) {
    case Defect::FullPart:
    case Defect::HalfPart: {
        const bool round = cavity.outline.kind == Shape::Kind::Circle;
        if (kind == Defect::FullPart) {
            // The rectangle shrinks by 12 px and moves by 6, leaving a 6 px gap on every side; the
            // circle leaves 3 px.
            body = round ? Shape::circle(cavity.centre, cavity.outline.radius - 3)
                         : Shape::roundRect(cv::Rect2f(box) + cv::Size2f(-12, -12) + P(6, 6), 45);
            level = face + float(rng.uniform(-4.0, 2.0));
        } else {
            // A part broken across: half of its outline, turned any way.
            const double turn = rng.uniform(0.0, 2 * CV_PI);
            // The 25 points run along half an ellipse at 92 % of the cavity's size. Closing the
            // polygon joins the last point to the first through the centre, and that straight edge
            // is the break.
            std::vector<P> half;
            for (int i = 0; i <= 24; ++i) {
                const double a = turn + CV_PI * i / 24;
                half.emplace_back(cavity.centre.x + float(0.92 * box.width / 2 * std::cos(a)),
                    cavity.centre.y + float(0.92 * box.height / 2 * std::sin(a)));
            }
            body = Shape::polygon(std::move(half));
            // Sixty per cent of the way up from the floor: floor 10 and face 60 give 40.
            level = floor + 0.6f * (face - floor);
        }
        wall = 6;
        break;
    }
    case Defect::Sprue:
        body = stick(cavity, 0.3, 0.3f * span, 12, rng);
        level = floor + 12;
        wall = 4;
        break;
    case Defect::Fragment:
        body = flake(inside(cavity, 0.5, rng), size * cavityArea, rng);
        level = floor + 3;
        wall = 2;
        break;
    case Defect::WallFragment: {
        // Slid against the cavity wall, partly up its draft.
        const double radius = std::sqrt(size * cavityArea / CV_PI);
        // The radius is that of a circle with the flake's area. A 2 % flake in a cavity of 100000
        // px has 2000 px and a radius of about 25, so its centre sits 20 px from a round wall, or
        // 30 px from a straight one.
        const P at
            = againstWall(cavity, 0.8 * radius + (cavity.outline.kind == Shape::Kind::Circle ? 0 : 10), rng);
        body = flake(at, size * cavityArea, rng);
        // Takes the height under the flake rather than the floor level used for the other
        // fragments, because the wall slopes here. It has to be read before the body is laid.
        level = scene.heightAt(at) + 3;
        wall = 2;
        break;
    }
    case Defect::Sheet:
        // A 0.5 mm film: about two pixels proud of the floor.
        body = flake(inside(cavity, 0.3, rng), size * cavityArea, rng);
        level = floor + 2;
        wall = 1.5f;
        break;
    case Defect::Flash:
        // For flash, size is the stroke width in pixels, not a share of the cavity; the strip is
        // half the cavity's shorter side long.
        body = stick(cavity, 0.4, 0.25f * span, float(size), rng);
        level = floor + 1;
        wall = 1;
        break;
    }
    scene.lay(body, level, tilt, wall);
    scene.paint(body, materialOf(plastic, rng));
    // Painted after the body so that the rim stays on top. Flash is only 2 to 5 px wide, so it
    // gets a thinner rim.
    if (plastic == Plastic::LowContrastRim)
        scene.paintRim(body, Material::PlasticRim, kind == Defect::Flash ? 0.7f : 1.5f);

    LeftPart part;
    part.kind = kind;
    part.plastic = plastic;
    part.cavity = c;
    // Measured from the shape as laid, since the area asked for is only approximate and some kinds
    // do not ask for one. The lower limit of 1 below guards the division against an empty cavity.
    part.area_px = scene.areaOf(body);
    part.share = part.area_px / std::max(cavityArea, 1.0);
    part.label = label;
    part.window = windowOf(c);
    // A signed float difference: negative where the part or its shadow darkens the mould. Both
    // pictures must cover the same window, which holds because each comes from windowOf for the
    // same cavity.
    part.change = scene.develop(mould_.light, part.window) - clean;
    // The body's own grey, away from its outline, rim and shadow.
    cv::Mat1b body_px = scene.coverage(body, part.window);
    // Takes about 3 px off the edge all round. A stroke too thin to survive this leaves an empty
    // mask, and its level is then 0.
    cv::erode(body_px, body_px, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(7, 7)));
    part.level = cv::countNonZero(body_px) ? cv::mean(part.change, body_px)[0] : 0;
    parts_.push_back(std::move(part));
}

cv::Rect MouldSet::windowOf(int cavity) const
{
    const cv::Rect box = mould_.cavities[static_cast<size_t>(cavity)].outline.bounds();
    // Adding a size grows the box to the right and down, and subtracting the point moves it back,
    // so the margin is equal on all sides: x 100 and width 200 become x 60 and width 280. The
    // result is then cropped to the frame.
    const cv::Rect grown
        = (box + cv::Size(2 * kWindowMargin, 2 * kWindowMargin)) - cv::Point(kWindowMargin, kWindowMargin);
    return grown & cv::Rect(cv::Point(0, 0), mould_.scene.size());
}

Picture MouldSet::teaching(int n) const
{
    return make(1, n, Condition::Nominal, -1);
}

Picture MouldSet::clean(int n) const
{
    // Steps through the conditions by n, so n and n plus the number of conditions share a
    // condition but differ in their random draws.
    return make(2, n, static_cast<Condition>(n % static_cast<int>(Condition::Count)), -1);
}

Picture MouldSet::defect(int n) const
{
    // Every part meets every condition in turn, and each round of parts spreads
    // over all the conditions.
    const int parts = static_cast<int>(parts_.size());
    const int conditions = static_cast<int>(Condition::Count);
    // Needs at least one part, because n is divided by their number. With 5 parts and 3
    // conditions, n 0 to 4 get conditions 0 1 2 0 1 and n 5 to 9 get 1 2 0 1 2, so after 15
    // pictures each part has met each condition exactly once.
    return make(3, n, static_cast<Condition>((n / parts + n % parts) % conditions), n % parts);
}

Picture MouldSet::make(std::uint64_t stream, int n, Condition condition, int part) const
{
    // Seeded from the request alone. The conditions draw from this one generator in turn, so
    // adding or reordering a draw changes all that follows it in the picture, the noise included.
    cv::RNG rng(streamOf(seed_, stream, static_cast<std::uint64_t>(n)));
    const cv::Size frame = base_.size();
    cv::Mat1f image = base_.clone();
    if (part >= 0) {
        const LeftPart& left = parts_[static_cast<size_t>(part)];
        // Added before any disturbance, so light, haze, movement and blur act on the part as they
        // do on the mould. Values stay in float and may leave 0 to 255 until the final conversion.
        image(left.window) += left.change;
    }
    const bool all = condition == Condition::Combined;
    const bool shopFloor = condition == Condition::ShopFloor;
    // Decides which of the steps below run: Combined takes them all, ShopFloor the five listed
    // here, any other condition only its own.
    auto when = [&](Condition c) {
        const bool onShopFloor = c == Condition::LampGradient || c == Condition::Vignetting
            || c == Condition::Haze || c == Condition::Defocus || c == Condition::Vibration;
        return all || condition == c || (shopFloor && onShopFloor);
    };

    // The swing is narrower when combined, 8 % instead of 15 %, as the other effects come on top.
    if (when(Condition::Light))
        image *= rng.uniform(all ? 0.92 : 0.85, all ? 1.08 : 1.15);
    if (when(Condition::LampGradient)) {
        // Up to 12 % more light on one side of the frame than in its middle.
        const double strength = rng.uniform(0.04, 0.12);
        const double a = rng.uniform(0.0, 2 * CV_PI);
        cv::Mat1f coarse(27, 48);
        for (int y = 0; y < coarse.rows; ++y)
            for (int x = 0; x < coarse.cols; ++x) {
                const double dx = (x + 0.5) / coarse.cols - 0.5;
                // Scaled by the frame's aspect so that dx and dy use the same unit, the frame
                // width, and the gradient keeps its true direction. With strength 0.10 and angle
                // 0, the gain runs from about 0.90 at the left edge to 1.10 at the right.
                const double dy = ((y + 0.5) / coarse.rows - 0.5) * frame.height / frame.width;
                coarse(y, x) = float(1 + strength * 2 * (dx * std::cos(a) + dy * std::sin(a)));
            }
        scaleBy(image, coarse);
    }
    if (when(Condition::Flicker)) {
        // Bands across the rows, one mains period every few hundred rows.
        const double depth = rng.uniform(0.01, 0.04);
        const double period = rng.uniform(150.0, 400.0);
        const double phase = rng.uniform(0.0, 2 * CV_PI);
        cv::Mat1f rows(frame.height, 1);
        for (int y = 0; y < frame.height; ++y)
            rows(y) = float(1 + depth * std::sin(2 * CV_PI * y / period + phase));
        scaleBy(image, rows);
    }
    if (when(Condition::Vignetting)) {
        const double change = rng.uniform(-0.06, 0.06);
        cv::Mat1f coarse(27, 48);
        for (int y = 0; y < coarse.rows; ++y)
            for (int x = 0; x < coarse.cols; ++x) {
                const double dx = (x + 0.5) / coarse.cols - 0.5;
                const double dy = ((y + 0.5) / coarse.rows - 0.5) * frame.height / frame.width;
                // In a 16:9 frame the squared distance at the corners is about 0.32, so the
                // bracket runs from -0.5 in the middle to about 0.5 there. A change of 0.06 gives
                // gains of about 1.03 and 0.97; a negative one brightens the corners instead.
                coarse(y, x) = float(1 - change * ((dx * dx + dy * dy) / 0.32 - 0.5));
            }
        scaleBy(image, coarse);
    }
    if (when(Condition::Haze)) {
        // Patches of a milky film: less contrast, a slight veil.
        cv::Mat1f coarse(9, 16);
        rng.fill(coarse, cv::RNG::UNIFORM, 0, 1);
        cv::Mat1f film;
        cv::resize(coarse, film, frame, 0, 0, cv::INTER_CUBIC);
        // Only grid values above 0.4 leave film, which makes separate patches. Dividing by 0.6
        // gives a grid value of 1 the full drawn strength.
        film = cv::max(film - 0.4f, 0) * float(rng.uniform(0.10, 0.25) / 0.6);
        cv::Mat1f small, local;
        cv::resize(image, small, frame / 8, 0, 0, cv::INTER_AREA);
        cv::GaussianBlur(small, small, cv::Size(0, 0), 2);
        cv::resize(small, local, frame, 0, 0, cv::INTER_LINEAR);
        // Pulls each pixel towards its blurred surroundings plus 25 grey levels: with film 0.2, a
        // pixel of 100 and surroundings of 140, it becomes 113.
        image += film.mul(local + 25 - image);
    }
    if (when(Condition::Vibration)) {
        const double shift = rng.uniform(0.0, 3.0);
        const double heading = rng.uniform(0.0, 2 * CV_PI);
        const double most = shopFloor ? 0.4 : 0.5;
        const double turn = rng.uniform(-most, most);
        // The angle is in degrees. Half a degree about the centre moves the side edges of a 1920
        // px wide frame by some 8 px, more than the shift of up to 3 px added below.
        cv::Mat move = cv::getRotationMatrix2D(P(frame.width / 2.0f, frame.height / 2.0f), turn, 1.0);
        move.at<double>(0, 2) += shift * std::cos(heading);
        move.at<double>(1, 2) += shift * std::sin(heading);
        cv::Mat1f moved;
        // warpAffine cannot work in place, hence the second picture. Replicating the border keeps
        // black wedges out of the corners.
        cv::warpAffine(image, moved, move, frame, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        image = moved;
    }
    if (when(Condition::Droplets)) {
        // Small drops, half of them where they matter: in the cavities.
        const int drops = rng.uniform(1, 7);
        for (int i = 0; i < drops; ++i) {
            P at;
            if (rng.uniform(0, 2) == 0 && !mould_.cavities.empty()) {
                const auto& cavity
                    = mould_.cavities[static_cast<size_t>(rng.uniform(0, int(mould_.cavities.size())))];
                at = inside(cavity, 0.8, rng);
            } else {
                at = P(float(rng.uniform(0, frame.width)), float(rng.uniform(0, frame.height)));
            }
            const int radius = rng.uniform(2, 5);
            const cv::Point centre(cvRound(at.x), cvRound(at.y));
            // Clipped at the frame's edge; the circles below are placed relative to the clipped
            // corner, so a drop cut by the edge keeps its true centre.
            const cv::Rect box
                = cv::Rect(centre - cv::Point(radius, radius), cv::Size(2 * radius + 1, 2 * radius + 1))
                & cv::Rect(cv::Point(0, 0), frame);
            if (box.empty())
                continue;
            // A view into the picture, not a copy, so the masked copy and the highlight below
            // write straight into it.
            cv::Mat1f part = image(box);
            cv::Mat1b mask(box.size(), std::uint8_t(0));
            cv::circle(mask, centre - box.tl(), radius, cv::Scalar(255), cv::FILLED);
            cv::Mat1f darker = part * rng.uniform(0.75, 0.9);
            darker.copyTo(part, mask);
            cv::circle(part, centre - box.tl() - cv::Point(radius / 3, radius / 3), std::max(1, radius / 3),
                cv::Scalar(rng.uniform(200, 250)), cv::FILLED);
        }
    }
    if (when(Condition::Reflection)) {
        // A soft streak of light, a few hundred pixels long.
        const double amplitude = rng.uniform(8.0, 20.0);
        const double across = rng.uniform(10.0, 30.0);
        const double along = rng.uniform(100.0, 300.0);
        const double a = rng.uniform(0.0, CV_PI);
        const P centre(float(rng.uniform(0, frame.width)), float(rng.uniform(0, frame.height)));
        const double c = std::cos(a), s = std::sin(a);
        // Three sigmas along the streak: beyond that its centre line is about 1 % of the
        // amplitude, at most 0.2 grey levels, so the cut does not show.
        const int reach = int(3 * along);
        const cv::Rect box = cv::Rect(int(centre.x) - reach, int(centre.y) - reach, 2 * reach, 2 * reach)
            & cv::Rect(cv::Point(0, 0), frame);
        for (int y = box.y; y < box.y + box.height; ++y) {
            float* row = image.ptr<float>(y);
            for (int x = box.x; x < box.x + box.width; ++x) {
                const double dx = x - centre.x, dy = y - centre.y;
                // Turns the offset into distances along and across the streak, each with its own
                // width.
                const double t = dx * c + dy * s, d = -dx * s + dy * c;
                row[x] += float(
                    amplitude * std::exp(-0.5 * (d * d / (across * across) + t * t / (along * along))));
            }
        }
    }

    if (when(Condition::Defocus)) {
        const double sigma = rng.uniform(0.5, 1.0);
        // Comes before the noise, which arises in the sensor and must not be smoothed by the lens.
        cv::GaussianBlur(image, image, cv::Size(0, 0), sigma);
    }

    // Fresh sensor noise for every picture: read noise plus shot noise.
    cv::Mat1f noise(frame);
    rng.fill(noise, cv::RNG::NORMAL, 0, 1);
    Picture picture;
    picture.image.create(frame);
    for (int y = 0; y < frame.height; ++y) {
        const float* v = image.ptr<float>(y);
        const float* nr = noise.ptr<float>(y);
        std::uint8_t* o = picture.image.ptr<std::uint8_t>(y);
        // The spread grows with brightness: about 1.4 grey levels at 0 and 2.4 at 200. Negative
        // values count as 0 under the root, and the cast rounds and clamps to 0 to 255.
        for (int x = 0; x < frame.width; ++x)
            o[x] = cv::saturate_cast<std::uint8_t>(
                v[x] + nr[x] * std::sqrt(2.0f + 0.02f * std::max(v[x], 0.0f)));
    }
    picture.condition = condition;
    picture.part = part;
    return picture;
}

} // namespace mouldset
