#include "tools/samplegen/Moulds.h"

#include <string>

namespace samplegen {

namespace {

using P = cv::Point2f;

// A socket head cap screw sunk in its counterbore.
void capScrew(MouldScene& scene, P at, float radius)
{
    scene.shape(Shape::circle(at, radius + 3), -34, 2, Profile::Linear);
    scene.shape(Shape::circle(at, radius), 24, 2.5f, Profile::Round);
    scene.paint(Shape::circle(at, radius), Material::ScrewHead);
    scene.shape(Shape::regularPolygon(at, radius * 0.45f, 6, 15), -14, 1, Profile::Linear);
}

// An ejector or return pin flush with the steel, visible by its fitting gap.
void pin(MouldScene& scene, P at, float radius)
{
    scene.paint(Shape::circle(at, radius), Material::PinSteel);
    scene.shape(Shape::ring(at, radius, 2), -3, 1, Profile::Linear);
}

void guidePillar(MouldScene& scene, P at, float radius)
{
    scene.shape(Shape::circle(at, radius), 46, 8, Profile::Round);
    scene.paint(Shape::circle(at, radius), Material::PillarSteel);
    scene.shape(Shape::ring(at, radius * 0.62f, 3), -1.5f, 1.5f, Profile::Round); // oil groove
    scene.shape(Shape::circle(at, 6), -8, 2, Profile::Linear); // centre hole
}

void guideBush(MouldScene& scene, P at, float radius)
{
    scene.paint(Shape::circle(at, radius + 12), Material::PillarSteel);
    scene.shape(Shape::ring(at, radius + 12, 2), -3, 1, Profile::Linear);
    scene.shape(Shape::circle(at, radius), -70, 3, Profile::Linear);
}

void tappedHole(MouldScene& scene, P at, float radius)
{
    scene.shape(Shape::circle(at, radius + 2), -2, 2, Profile::Linear); // countersink
    scene.shape(Shape::circle(at, radius), -45, 2, Profile::Linear);
}

void engrave(MouldScene& scene, const std::string& text, P at, float scale)
{
    scene.shape(Shape::lettering(text, at, scale, 2), -1.6f, 1, Profile::Linear);
}

// The plate, seen from a camera that also catches a strip of the machine around it.
void plate(MouldScene& scene, cv::Rect2f area)
{
    // Deep enough to read as far away, shallow enough that the plate's shadow
    // on it stays within the shadow search.
    scene.offsetAll(-60);
    scene.shape(Shape::roundRect(area, 24), 60, 6, Profile::Linear);
    scene.paint(Shape::roundRect(area, 24), Material::PlateSteel);
}

// Lid cavities: a lip step, then the deep pocket with drafted walls.
constexpr float kLidW = 380, kLidH = 250;
cv::Rect2f lidRect(P centre, float inset = 0)
{
    return {centre.x - kLidW / 2 + inset, centre.y - kLidH / 2 + inset, kLidW - 2 * inset, kLidH - 2 * inset};
}

constexpr float kCavity = 92; // cap cavity radius

} // namespace

Mould lidMouldScene()
{
    Mould mould{"lid", MouldScene(kFrame, 0x5eed15), Lighting(), {}, 0x1500};
    MouldScene& scene = mould.scene;
    plate(scene, {110, 40, 1700, 1000});

    const cv::Rect2f insert(470, 200, 980, 680);
    scene.paint(Shape::roundRect(insert, 16), Material::InsertSteel);
    scene.shape(Shape::roundRect(insert, 16), -1, 2); // the insert sits a hair lower than the plate
    // Parting line: the fitting gap around the insert.
    scene.shape(
        Shape::line({{insert.x, insert.y + 16}, {insert.x, insert.y + insert.height - 16}}, 3), -5, 1.5f);
    scene.shape(Shape::line({{insert.x + insert.width, insert.y + 16},
                                {insert.x + insert.width, insert.y + insert.height - 16}},
                    3),
        -5, 1.5f);
    scene.shape(
        Shape::line({{insert.x + 16, insert.y}, {insert.x + insert.width - 16, insert.y}}, 3), -5, 1.5f);
    scene.shape(Shape::line({{insert.x + 16, insert.y + insert.height},
                                {insert.x + insert.width - 16, insert.y + insert.height}},
                    3),
        -5, 1.5f);

    const P cavities[] = {{715, 370}, {1205, 370}, {715, 710}, {1205, 710}};
    int number = 1;
    for (const P& c : cavities) {
        scene.paint(Shape::roundRect(lidRect(c), 50), Material::CavitySteel);
        scene.shape(Shape::roundRect(lidRect(c), 50), -3, 2);
        scene.shape(Shape::roundRect(lidRect(c, 10), 42), -12, 16);
        // A shallow stiffening rib across the lid.
        scene.shape(Shape::line({{c.x - 120, c.y}, {c.x + 120, c.y}}, 10), -4, 5, Profile::Round);
        for (float dx : {-130.f, 0.f, 130.f})
            for (float dy : {-70.f, 70.f})
                pin(scene, {c.x + dx, c.y + dy}, 9);
        engrave(scene, std::to_string(number++), {c.x + 110, c.y - kLidH / 2 - 12}, 0.8f);
        mould.cavities.push_back({Shape::roundRect(lidRect(c), 50), c});
    }

    // Cold runner: sprue puller in the middle, H-shaped round runners, gates into each cavity.
    const P sprue(960, 540);
    scene.shape(Shape::circle(sprue, 20), -10, 10, Profile::Round);
    for (float side : {-1.f, 1.f}) {
        const float x = 960 + side * 245;
        scene.shape(Shape::line({sprue, {x, 540}}, 16), -8, 8, Profile::Round);
        scene.shape(Shape::line({{x, 540}, {x, 500}}, 16), -8, 8, Profile::Round);
        scene.shape(Shape::line({{x, 540}, {x, 580}}, 16), -8, 8, Profile::Round);
        scene.shape(Shape::line({{x, 492}, {x, 502}}, 7), -4, 3, Profile::Round);
        scene.shape(Shape::line({{x, 578}, {x, 588}}, 7), -4, 3, Profile::Round);
        pin(scene, {x, 540}, 7);
    }
    pin(scene, sprue, 10);

    for (const P& at : {P(330, 230), P(1590, 230), P(330, 850), P(1590, 850)})
        pin(scene, at, 18); // return pins
    for (const P& at : {P(210, 135), P(1710, 135), P(210, 945), P(1710, 945)})
        guidePillar(scene, at, 52);
    for (const P& at : {P(520, 160), P(960, 160), P(1400, 160), P(520, 920), P(960, 920), P(1400, 920),
             P(420, 540), P(1500, 540)})
        capScrew(scene, at, 16);
    for (const P& at : {P(160, 540), P(1760, 540), P(700, 75), P(1220, 75), P(700, 1005), P(1220, 1005)})
        tappedHole(scene, at, 11);
    engrave(scene, "M-2417  4CAV", {300, 1010}, 0.8f);

    scene.scratch(Material::PlateSteel, 70, 0x51);
    scene.scratch(Material::InsertSteel, 25, 0x52);

    mould.light.towards_light = {-0.45f, -0.55f, 0.70f};
    mould.light.exposure = 0.92f;
    return mould;
}

MouldPictures lidMould()
{
    Mould mould = lidMouldScene();
    MouldScene& scene = mould.scene;
    const Lighting& light = mould.light;

    MouldPictures out;
    out.clean = scene.photograph(light, mould.noise_seed);

    // A lid left in cavity 2, popped up at its gate side by the ejector pins.
    const P stuck = mould.cavities[1].centre;
    const cv::Rect2f part = lidRect(stuck, 6);
    scene.lay(Shape::roundRect(part, 45), -4, {0.0f, 0.035f}, 7);
    scene.shape(Shape::roundRect(lidRect(stuck, 22), 30), -3, 8); // the lid's inner face
    scene.lay(Shape::line({{stuck.x, stuck.y + kLidH / 2 - 8}, {stuck.x, stuck.y + kLidH / 2 + 18}}, 8), 2,
        {0, 0},
        3); // gate stub
    scene.paint(Shape::roundRect(part, 45), Material::PlasticLight);
    scene.paint(Shape::line({{stuck.x, stuck.y + kLidH / 2 - 8}, {stuck.x, stuck.y + kLidH / 2 + 18}}, 8),
        Material::PlasticLight);
    out.stuck = scene.photograph(light, 0x1501);
    out.stuck_cavity
        = cv::Rect(cvFloor(part.x), cvFloor(part.y), cvCeil(part.width), cvCeil(part.height) + 30);
    return out;
}

Mould capMouldScene()
{
    Mould mould{"cap", MouldScene(kFrame, 0x5eed25), Lighting(), {}, 0x2500};
    MouldScene& scene = mould.scene;
    plate(scene, {60, 20, 1800, 1040});

    std::vector<P> cavities;
    for (float y : {380.f, 720.f})
        for (float x : {420.f, 780.f, 1140.f, 1500.f})
            cavities.emplace_back(x, y);

    int number = 1;
    for (const P& c : cavities) {
        // Each cavity sits in its own round insert.
        scene.paint(Shape::circle(c, 140), Material::InsertSteel);
        scene.shape(Shape::ring(c, 140, 3), -5, 1.5f);
        scene.paint(Shape::circle(c, kCavity), Material::CavitySteel);
        scene.shape(Shape::circle(c, kCavity), -20, 12);
        // Knurl of the cap skirt around the cavity wall.
        for (int i = 0; i < 48; ++i) {
            const double a = 2 * CV_PI * i / 48;
            const P from(c.x + (kCavity - 7) * float(std::cos(a)), c.y + (kCavity - 7) * float(std::sin(a)));
            const P to(c.x + (kCavity + 1) * float(std::cos(a)), c.y + (kCavity + 1) * float(std::sin(a)));
            scene.shape(Shape::line({from, to}, 3), -2, 1.5f, Profile::Round);
        }
        scene.shape(Shape::ring(c, 55, 4), -2.5f, 2, Profile::Round); // decoration ring on the cap top
        // Hot-runner nozzle tip in the gate.
        scene.shape(Shape::circle(c, 8), -5, 2, Profile::Linear);
        scene.shape(Shape::circle(c, 3.5f), 4, 2, Profile::Round);
        scene.paint(Shape::circle(c, 8), Material::PinSteel);
        engrave(scene, std::to_string(number++), {c.x + 100, c.y - 105}, 0.8f);
        mould.cavities.push_back({Shape::circle(c, kCavity), c});
    }

    // Taper interlocks on the long sides.
    for (float x : {110.f, 1750.f}) {
        const cv::Rect2f lock(x, 470, 60, 140);
        scene.shape(Shape::roundRect(lock, 8), 22, 6, Profile::Linear);
        scene.paint(Shape::roundRect(lock, 8), Material::PillarSteel);
    }
    for (const P& at : {P(150, 110), P(1770, 110), P(150, 970), P(1770, 970)})
        guideBush(scene, at, 46);
    for (float x : {600.f, 960.f, 1320.f})
        for (float y : {160.f, 550.f, 940.f})
            capScrew(scene, {x, y}, 15);
    for (float x : {240.f, 1680.f})
        for (float y : {380.f, 720.f})
            capScrew(scene, {x, y}, 15);
    // Cooling connections drilled into the plate face, plugged.
    for (const P& at : {P(420, 70), P(1500, 70), P(420, 1010), P(1500, 1010)}) {
        scene.shape(Shape::circle(at, 13), -6, 2, Profile::Linear);
        scene.shape(Shape::regularPolygon(at, 6, 6, 0), -10, 1, Profile::Linear);
    }
    engrave(scene, "C-0825  8CAV  HR", {560, 1036}, 0.7f);

    scene.scratch(Material::PlateSteel, 90, 0x61);
    scene.scratch(Material::InsertSteel, 30, 0x62);

    mould.light.towards_light = {0.40f, -0.50f, 0.75f};
    mould.light.exposure = 0.86f;
    mould.light.vignette_centre = {0.52f, 0.5f};
    mould.light.vignette = 0.38f;
    return mould;
}

MouldPictures capMould()
{
    Mould mould = capMouldScene();
    MouldScene& scene = mould.scene;
    const Lighting& light = mould.light;

    MouldPictures out;
    out.clean = scene.photograph(light, mould.noise_seed);

    // A dark cap left in cavity 6, open side up, tilted on the knurl.
    const P stuck = mould.cavities[5].centre;
    scene.lay(Shape::circle(stuck, kCavity - 3), 2, {0.025f, -0.02f}, 5);
    scene.shape(Shape::circle(stuck, kCavity - 14), -14, 5);
    scene.paint(Shape::circle(stuck, kCavity - 3), Material::PlasticDark);
    out.stuck = scene.photograph(light, 0x2501);
    out.stuck_cavity = cv::Rect(
        cvFloor(stuck.x - kCavity), cvFloor(stuck.y - kCavity), cvCeil(2 * kCavity), cvCeil(2 * kCavity));
    return out;
}

} // namespace samplegen
