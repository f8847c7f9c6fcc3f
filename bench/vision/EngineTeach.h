#pragma once

#include "app/SystemParams.h"
#include "vision/CameraDetectionState.h"
#include "vision/ClustomRect.h"
#include "vision/DetectionEngine.h"
#include "vision/RegionParamSet.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <memory>
#include <string>

// A realistic teach of one 1920 x 1080 camera for the engine benchmarks: one
// "Position" region, six defect regions of 300 x 300, two spot regions and one
// similarity region, learnt from five photographs of the clean mould. The mould
// is the first simulated camera's picture when the build tree has it (the
// sample_images target), else a textured stand-in. Header only, so
// each benchmark program stays one source file.
namespace engineteach {

const cv::Size kFrame(1920, 1080);

inline cv::Mat CleanMould()
{
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const auto sample = exe.parent_path() / "../../samples/cammer15/template0.bmp";
        cv::Mat picture = cv::imread(sample.string(), cv::IMREAD_GRAYSCALE);
        if (picture.size() == kFrame)
            return picture;
    }
    cv::Mat stand_in(kFrame, CV_8UC1);
    cv::randu(stand_in, 40, 200);
    cv::GaussianBlur(stand_in, stand_in, cv::Size(9, 9), 3);
    cv::RNG rng(5);
    for (int i = 0; i < 60; ++i)
        cv::rectangle(stand_in,
            cv::Rect(rng.uniform(0, 1800), rng.uniform(0, 1000), rng.uniform(20, 120), rng.uniform(20, 80)),
            cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
    return stand_in;
}

// Another photograph of the same scene: sensor noise and, optionally, a small shift.
inline cv::Mat Photograph(const cv::Mat& scene, uint64_t seed, cv::Point shift = cv::Point())
{
    cv::Mat noise(scene.size(), CV_16SC1);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0, 2.5);
    cv::Mat wide;
    scene.convertTo(wide, CV_16SC1);
    cv::add(wide, noise, wide);
    cv::Mat shot;
    wide.convertTo(shot, CV_8UC1);
    if (shift == cv::Point())
        return shot;
    const cv::Mat move = (cv::Mat_<double>(2, 3) << 1, 0, shift.x, 0, 1, shift.y);
    cv::Mat moved;
    cv::warpAffine(shot, moved, move, shot.size());
    return moved;
}

inline cv::Mat Colour(const cv::Mat& grey)
{
    cv::Mat b = grey * 0.7;
    cv::Mat r = grey * 0.9;
    cv::Mat zero(grey.size(), CV_8UC1, cv::Scalar(0));
    cv::Mat bgra;
    cv::merge(std::vector<cv::Mat>{b, grey, r, zero}, bgra);
    return bgra;
}

inline void AddRect(RegionParamSet& regions, int detect, cv::Rect r, int function, int p1, int p2, int p3)
{
    auto shape = std::make_unique<ClustomRect>();
    shape->setRect(r.x, r.y, r.width, r.height);
    regions.AppendRegion(detect, std::move(shape), p1, p2, p3, function);
}

inline void Teach(RegionParamSet& regions, int detect)
{
    AddRect(regions, detect, {820, 420, 280, 240}, kFunctionPosition, 10, 10, 10);
    for (int i = 0; i < 6; ++i)
        AddRect(regions, detect, {330 + (i % 3) * 440, 180 + (i / 3) * 420, 300, 300}, kFunctionDefect, 3, 25,
            100);
    AddRect(regions, detect, {120, 120, 200, 150}, kFunctionSpot, 50 << 8, 0, 5000);
    AddRect(regions, detect, {1600, 820, 200, 150}, kFunctionSpot, 50 << 8, 0, 5000);
    AddRect(regions, detect, {1560, 120, 200, 200}, kFunctionSimilarity, 0, 60, 0);
}

inline void Parameters(SystemParams& params)
{
    params[119] = 1;
    params[120] = 1;
    params[129] = 0; // motion correction on
    params[135] = 10;
    params[149] = 3;
    params[150] = 100;
    params[169] = 1;
    params[174] = 40; // search 40 pixels around the taught place
    params[185] = 3;
}

} // namespace engineteach
