#pragma once

// A 1920 x 1080 mould picture for the region benchmarks: a shaded background with
// cavities and ribs, camera noise, and per shot a little brightness drift. The
// judged region is 800 x 600 in the middle; "NG" frames carry a few dark and
// bright blobs inside it, as a part left in the mould would.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace regionscene {

// One thread for OpenCV's own calls: the figures then compare work done, not how
// much of the shared machine a parallel call happened to get.
inline const int kOpenCvThreads = (cv::setNumThreads(1), 1);

inline const cv::Size kFrame(1920, 1080);
inline const cv::Rect kRegion(560, 240, 800, 600);

inline cv::Mat Mould()
{
    cv::Mat image(kFrame, CV_8UC1);
    for (int y = 0; y < image.rows; ++y) {
        uchar* p = image.ptr<uchar>(y);
        for (int x = 0; x < image.cols; ++x)
            p[x] = static_cast<uchar>(90 + (x * 40) / image.cols + (y * 30) / image.rows);
    }
    for (int i = 0; i < 12; ++i) {
        const cv::Point centre(200 + (i % 4) * 480, 220 + (i / 4) * 320);
        cv::circle(image, centre, 90, cv::Scalar(60), cv::FILLED);
        cv::circle(image, centre, 40, cv::Scalar(150), cv::FILLED);
    }
    for (int x = 100; x < kFrame.width; x += 240)
        cv::rectangle(image, cv::Rect(x, 0, 16, kFrame.height), cv::Scalar(170), cv::FILLED);
    cv::GaussianBlur(image, image, cv::Size(5, 5), 0);
    return image;
}

// One shot of the mould: camera noise and brightness drift drawn from seed.
inline cv::Mat Shot(const cv::Mat& mould, int seed)
{
    cv::RNG rng(static_cast<uint64_t>(seed) * 7919 + 1);
    cv::Mat noise(kFrame, CV_16SC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 3);
    cv::Mat shot;
    mould.convertTo(shot, CV_16SC1, 1.0, rng.uniform(-4, 5));
    shot += noise;
    shot.convertTo(shot, CV_8UC1);
    return shot;
}

// A shot with something left in the region: blobs near black and near white.
inline cv::Mat NgShot(const cv::Mat& mould, int seed)
{
    cv::Mat shot = Shot(mould, seed);
    const cv::Point at = kRegion.tl();
    cv::circle(shot, at + cv::Point(150, 120), 18, cv::Scalar(20), cv::FILLED);
    cv::circle(shot, at + cv::Point(600, 420), 25, cv::Scalar(15), cv::FILLED);
    cv::rectangle(shot, cv::Rect(at + cv::Point(380, 500), cv::Size(30, 12)), cv::Scalar(235), cv::FILLED);
    return shot;
}

inline std::vector<cv::Mat> Templates(const cv::Mat& mould, int count)
{
    std::vector<cv::Mat> templates;
    for (int i = 0; i < count; ++i)
        templates.push_back(Shot(mould, 100 + i));
    return templates;
}

} // namespace regionscene
