#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <string>

// A grey picture with the look of an open mould, made in memory: shaded steel,
// cavities and inserts with sharp edges, ejector pins, engraved marks and fine
// grain, so that edge models and SIFT both find plenty to hold on to and no
// two places look alike. The same seed always gives the same picture. Shared
// by the vision tests and benchmarks (header only, so a benchmark program
// needs no second source file).
inline cv::Mat mouldTestImage(cv::Size size, uint64_t seed = 7)
{
    cv::RNG rng(seed);
    cv::Mat img(size, CV_8UC1);
    for (int y = 0; y < size.height; ++y) {
        uchar* row = img.ptr<uchar>(y);
        for (int x = 0; x < size.width; ++x)
            row[x] = cv::saturate_cast<uchar>(
                80.0 + 50.0 * x / size.width + 25.0 * std::sin(y * 0.013 + x * 0.004));
    }
    const double area = static_cast<double>(size.area());
    const int cavities = std::max(6, static_cast<int>(area / 9000));
    for (int i = 0; i < cavities; ++i) {
        const cv::Point2f centre(rng.uniform(0.f, static_cast<float>(size.width)),
            rng.uniform(0.f, static_cast<float>(size.height)));
        const cv::Size2f extent(rng.uniform(12.f, 90.f), rng.uniform(10.f, 70.f));
        const cv::RotatedRect box(centre, extent, rng.uniform(0.f, 180.f));
        cv::Point2f corners[4];
        box.points(corners);
        cv::Point poly[4];
        for (int k = 0; k < 4; ++k)
            poly[k] = corners[k];
        const int fill = rng.uniform(0, 2) ? rng.uniform(10, 60) : rng.uniform(170, 250);
        cv::fillConvexPoly(img, poly, 4, cv::Scalar(fill), cv::LINE_AA);
        cv::polylines(img, std::vector<std::vector<cv::Point>>{{poly, poly + 4}}, true,
            cv::Scalar(fill > 128 ? 40 : 220), 2, cv::LINE_AA);
    }
    const int pins = std::max(4, static_cast<int>(area / 15000));
    for (int i = 0; i < pins; ++i) {
        const cv::Point c(rng.uniform(0, size.width), rng.uniform(0, size.height));
        const int r = rng.uniform(4, 22);
        cv::circle(img, c, r, cv::Scalar(rng.uniform(0, 256)), cv::FILLED, cv::LINE_AA);
        cv::circle(img, c, r / 2, cv::Scalar(rng.uniform(0, 256)), cv::FILLED, cv::LINE_AA);
    }
    const int marks = std::max(3, static_cast<int>(area / 40000));
    for (int i = 0; i < marks; ++i) {
        const std::string text
            = "K" + std::to_string(rng.uniform(10, 99)) + "-" + char('A' + rng.uniform(0, 26));
        cv::putText(img, text, cv::Point(rng.uniform(0, size.width), rng.uniform(0, size.height)),
            cv::FONT_HERSHEY_SIMPLEX, rng.uniform(0.5, 1.4), cv::Scalar(rng.uniform(0, 256)), 2, cv::LINE_AA);
    }
    const int grains = static_cast<int>(area / 400);
    for (int i = 0; i < grains; ++i) {
        const cv::Point c(rng.uniform(0, size.width), rng.uniform(0, size.height));
        cv::circle(img, c, rng.uniform(1, 3), cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
    }
    cv::GaussianBlur(img, img, cv::Size(3, 3), 0.8);
    cv::Mat noise(size, CV_16SC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 2);
    cv::Mat out;
    img.convertTo(out, CV_16SC1);
    out += noise;
    out.convertTo(img, CV_8UC1);
    return img;
}
