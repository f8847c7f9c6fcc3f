#pragma once

#include "tools/samplegen/MouldScene.h"

#include <opencv2/core.hpp>

// The moulds the simulated cameras look at. Each gives the clean open mould and
// the same mould with one moulded part left stuck in one cavity.
namespace samplegen {

struct MouldPictures {
    cv::Mat1b clean;
    cv::Mat1b stuck;
    cv::Rect stuck_cavity; // where the part was left, in frame pixels
};

const cv::Size kFrame(1920, 1080);

// Four-cavity lid mould, moving half, cold runner (first simulated camera).
MouldPictures lidMould();
// Eight-cavity cap mould, fixed half with hot-runner gates (second simulated camera).
MouldPictures capMould();

} // namespace samplegen
