#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

// A mould face as a height field with materials, lit and photographed like a
// monochrome camera above the open mould would see it. Heights are in pixels
// (plate face at 0, recesses negative). Everything random comes from fixed
// seeds, so the same scene always gives the same picture.
namespace samplegen {

enum class Material : std::uint8_t {
    Machine, // platen and tie-bar area beyond the mould, far below the face
    PlateSteel, // mould plate, brushed
    InsertSteel, // cavity insert, ground and polished
    CavitySteel, // moulding surface, spark-eroded matte finish
    PinSteel, // ejector and return pins, ground
    ScrewHead, // black-oxide socket head cap screws
    PillarSteel, // hardened guide pillars and bushes
    PlasticLight, // a moulded part in natural PP
    PlasticDark, // a moulded part in dark masterbatch
    PlasticClear, // a clear part: the steel shows through a glossy skin
    PlasticNatural, // natural PP, matte, a little lighter than the cavity steel
    PlasticNaturalBright, // the same, a little lighter still
    PlasticTinted, // a matte part a little darker than the cavity steel
    PlasticRim, // the bright edge of a clear part, where light is caught in its wall
    Count
};

struct Shape {
    enum class Kind { Circle, RoundRect, Polygon, Line, Ring, Text };
    Kind kind = Kind::Circle;
    cv::Point2f centre; // Circle, Ring
    float radius = 0; // Circle, Ring (outer); RoundRect corner radius
    cv::Rect2f rect; // RoundRect
    std::vector<cv::Point2f> points; // Polygon, Line (open polyline)
    float thickness = 1; // Line, Ring, Text stroke
    std::string text; // Text, drawn from `centre` as baseline start
    float text_scale = 1;

    static Shape circle(cv::Point2f centre, float radius);
    static Shape roundRect(cv::Rect2f rect, float corner);
    static Shape polygon(std::vector<cv::Point2f> points);
    static Shape regularPolygon(cv::Point2f centre, float radius, int sides, float rotation_deg);
    static Shape line(std::vector<cv::Point2f> points, float thickness);
    static Shape ring(cv::Point2f centre, float radius, float thickness);
    static Shape lettering(const std::string& text, cv::Point2f origin, float scale, float thickness);

    cv::Rect bounds() const;
};

// How a wall runs from the edge of a shape into its depth (or height).
enum class Profile { Smooth, Round, Linear };

struct Lighting {
    cv::Vec3f towards_light{-0.45f, -0.55f, 0.70f}; // image x right, y down, z towards the camera
    float ambient = 0.30f;
    float direct = 0.70f;
    float exposure = 0.9f;
    cv::Point2f vignette_centre{0.5f, 0.48f}; // fraction of the frame
    float vignette = 0.42f; // light lost in the corners
};

class MouldScene {
public:
    MouldScene(cv::Size size, std::uint64_t seed);

    cv::Size size() const { return height_.size(); }

    // Moves the whole surface up or down (the machine behind the mould is deeper).
    void offsetAll(float amount) { height_ += amount; }
    // Changes the height inside the shape by `amount` (negative cuts into the
    // steel), reaching it `wall_px` from the shape's edge.
    void shape(const Shape& s, float amount, float wall_px, Profile profile = Profile::Smooth);
    // Lays a body whose top is the plane level + slope·(p − centre) inside the
    // shape, over whatever is below it (a part lying in a cavity).
    void lay(const Shape& s, float level, cv::Vec2f slope, float wall_px);
    void paint(const Shape& s, Material material);
    // Paints the outer `width_px` of the shape only.
    void paintRim(const Shape& s, Material material, float width_px);
    // 255 where the shape covers `window` of the frame.
    cv::Mat1b coverage(const Shape& s, cv::Rect window) const { return mask(s, window); }
    // Fine straight scratches on the given material, as handling leaves them.
    void scratch(Material on, int count, std::uint64_t seed);
    // Pixels of the frame a shape covers.
    int areaOf(const Shape& s) const;
    // The surface height at a point of the frame.
    float heightAt(cv::Point2f p) const { return height_(cvRound(p.y), cvRound(p.x)); }

    // The camera's 8-bit grey picture; `noise_seed` varies the sensor noise per frame.
    cv::Mat1b photograph(const Lighting& lighting, std::uint64_t noise_seed) const;
    // The grey values of `window` before sensor noise and rounding. Two scenes
    // that differ in one place, developed over a window around it, give exactly
    // the change a camera would see there, at a fraction of a whole picture's cost.
    cv::Mat1f develop(const Lighting& lighting, cv::Rect window) const;

    // A copy whose surface changes leave this scene as it is (a plain copy shares it).
    MouldScene clone() const;

private:
    cv::Mat1b mask(const Shape& s, cv::Rect roi) const;
    cv::Rect roiOf(const Shape& s, int margin) const;
    cv::Mat1f albedo(cv::Rect area) const;
    cv::Mat1f gloss(cv::Rect area) const;

    cv::Mat1f height_;
    cv::Mat1b material_;
    cv::Mat1f scratches_;
    cv::Mat1f brushed_;
    cv::Mat1f grain_;
    cv::Mat1f mottle_;
    cv::Mat1f reflection_;
};

} // namespace samplegen
