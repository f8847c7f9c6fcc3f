#pragma once

#include "tools/samplegen/MouldScene.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The moulds the simulated cameras look at. Each gives the clean open mould and
// the same mould with one moulded part left stuck in one cavity.
namespace samplegen {

struct MouldPictures {
    cv::Mat1b clean;
    cv::Mat1b stuck;
    cv::Rect stuck_cavity; // where the part was left, in frame pixels
};

const cv::Size kFrame(1920, 1080);

struct Cavity {
    Shape outline; // the cavity's edge on the mould face
    cv::Point2f centre;
};

// A mould ready to photograph, empty: its surface, its light and its cavities.
struct Mould {
    std::string name;
    MouldScene scene;
    Lighting light;
    std::vector<Cavity> cavities;
    std::uint64_t noise_seed; // of the clean sample picture
};

Mould lidMouldScene();
Mould capMouldScene();

// Four-cavity lid mould, moving half, cold runner (first simulated camera).
MouldPictures lidMould();
// Eight-cavity cap mould, fixed half with hot-runner gates (second simulated camera).
MouldPictures capMould();

} // namespace samplegen
