#pragma once

#include "tools/samplegen/Moulds.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Labelled pictures of one sample mould for measuring detection quality: clean
// cycles with what a shop floor does to a picture, and cycles with something
// left in a cavity. Every picture follows from (seed, kind, number) alone, so a
// set is reproducible and its pictures can be made in any order, on any thread.
namespace mouldset {

// What the shop floor does to one picture. Combined draws all of them at once.
enum class Condition {
    Nominal, // sensor noise only
    Light, // light level +-15 %
    Flicker, // mains flicker caught as bands by a rolling shutter
    Vignetting, // the lens's corner falloff a little stronger or weaker
    Haze, // release agent sprayed on the steel
    Vibration, // the camera shaken: 0-3 px shift, up to 0.5° turn
    Droplets, // water drops from the cooling lines
    Reflection, // a glint of the hall lights on the steel
    LampGradient, // the lamp lights one side of the mould more than the other
    Defocus, // the lens slightly out of focus
    ShopFloor, // a lamp gradient, vignetting, haze, slight defocus, 3 px and 0.4° of vibration at once
    Combined,
    Count
};
const char* conditionName(Condition condition);

enum class Defect { FullPart, HalfPart, Sprue, Fragment, WallFragment, Flash, Sheet };
// LowContrast: a matte body 10-30 grey levels from the steel; LowContrastRim: the
// same with the bright rim a clear part's edge shows.
enum class Plastic { Light, Dark, Clear, LowContrast, LowContrastRim };

// One thing left in one cavity, drawn once and laid over any clean picture.
struct LeftPart {
    Defect kind;
    Plastic plastic;
    int cavity;
    int area_px; // what it covers of the frame
    double share; // of its cavity's area
    double level; // the mean grey change over the body, away from its edge
    std::string label; // "fragment 1.0% dark" and the like, without the cavity
    cv::Rect window; // where `change` applies
    cv::Mat1f change; // the grey values it changes, noise-free
};

struct Picture {
    cv::Mat1b image;
    Condition condition = Condition::Nominal;
    int part = -1; // index into parts(); -1 for a clean picture
};

class MouldSet {
public:
    // Parts are drawn in the first `cavities` cavities (all when negative); a
    // quick look at a set needs no more than one.
    MouldSet(samplegen::Mould mould, std::uint64_t seed, int cavities = -1);

    const samplegen::Mould& mould() const { return mould_; }
    const std::vector<LeftPart>& parts() const { return parts_; }
    // Area of cavity c in pixels.
    int cavityArea(int c) const { return cavityAreas_[static_cast<size_t>(c)]; }

    // The operator's first good cycles, from which templates are taught: clean,
    // fresh sensor noise, nothing else.
    Picture teaching(int n) const;
    // Clean picture n: condition n modulo the conditions.
    Picture clean(int n) const;
    // Defect picture n: part n modulo the parts, each part in every condition in turn.
    Picture defect(int n) const;

private:
    Picture make(std::uint64_t stream, int n, Condition condition, int part) const;
    void addParts(int cavities);
    // A cavity with room for its parts' shadows, within the frame.
    cv::Rect windowOf(int cavity) const;
    void addPart(samplegen::MouldScene& scene, const cv::Mat1f& clean, int cavity, Defect kind,
        Plastic plastic, double size, const std::string& label);

    samplegen::Mould mould_;
    std::uint64_t seed_;
    cv::Mat1f base_; // the empty mould, noise-free
    std::vector<int> cavityAreas_;
    std::vector<LeftPart> parts_;
};

} // namespace mouldset
