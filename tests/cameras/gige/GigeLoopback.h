#pragma once

#include "cameras/CameraInterface.h"
#include "tools/gigesim/GigeCameraSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Simulated GigE Vision cameras on loopback for driver tests. The test binary runs
// in a private network namespace where 127.0.0.1..9 are all on lo, one per camera.
//
// The pictures are two halves: red on the left, green on the right (clean), and the
// same with a white square in the middle (part), so colour order, grey conversion
// and the picture switch all show at fixed sample points.

namespace gigetest {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Generous for a busy two-core machine: the heartbeat alone takes seconds to call
// a silent camera lost.
constexpr int kWait_ms = 30000;

inline const cv::Vec3b kLeftBgr(0, 0, 200);
inline const cv::Vec3b kRightBgr(0, 180, 0);

// The grey a sensor reports for a colour (the simulator's weights).
inline int greyOf(const cv::Vec3b& bgr)
{
    return (bgr[0] * 29 + bgr[1] * 150 + bgr[2] * 77) >> 8;
}

inline void writePictures()
{
    cv::Mat clean(kHeight, kWidth, CV_8UC3, kLeftBgr);
    clean(cv::Rect(kWidth / 2, 0, kWidth / 2, kHeight)).setTo(kRightBgr);
    cv::Mat part = clean.clone();
    cv::rectangle(
        part, cv::Rect(kWidth / 2 - 40, kHeight / 2 - 40, 80, 80), cv::Scalar(255, 255, 255), cv::FILLED);
    ASSERT_TRUE(cv::imwrite("clean.png", clean));
    ASSERT_TRUE(cv::imwrite("part.png", part));
}

// Polls (letting queued signals through) until done() or the time is up.
inline bool waitFor(const std::function<bool()>& done, int timeout_ms = kWait_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return true;
}

inline gigesim::CameraOptions cameraOptions(
    const std::string& serial, int addressLast, bool colour = true, const std::string& vendor = "MouldSim")
{
    gigesim::CameraOptions options;
    options.serial = serial;
    options.address = "127.0.0." + std::to_string(addressLast);
    options.vendor = vendor;
    options.model = colour ? "MS-200GC" : "MS-200GM";
    options.colour = colour;
    options.cleanImage = "clean.png";
    options.partImage = "part.png";
    options.framesPerSecond = 30;
    return options;
}

// Collects the log lines of one test.
class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        lines().append(message);
    }
    QtMessageHandler previous_ = nullptr;
};

inline QSet<QByteArray> serialsOf(const QList<CameraDescriptor>& descriptors)
{
    QSet<QByteArray> serials;
    for (const CameraDescriptor& descriptor : descriptors)
        serials.insert(descriptor.serialText());
    return serials;
}

// The prototype's camera with this serial, created and opened; nullptr if none opens.
inline std::unique_ptr<CameraInterface> openCamera(
    CameraInterface& prototype, const QByteArray& serial, bool colourOutput)
{
    for (const CameraDescriptor& descriptor : prototype.Enumerate()) {
        if (descriptor.serialText() != serial)
            continue;
        auto camera = prototype.Create(descriptor);
        camera->SetColorOutput(colourOutput);
        if (camera->Open())
            return camera;
    }
    return nullptr;
}

class Loopback : public testing::Test {
protected:
    void SetUp() override
    {
        writePictures();
        LogCapture::lines().clear();
    }

    gigesim::GigeCameraSim& addCamera(const gigesim::CameraOptions& options)
    {
        sims.push_back(std::make_unique<gigesim::GigeCameraSim>(options));
        EXPECT_TRUE(sims.back()->start()) << sims.back()->error();
        return *sims.back();
    }

    std::vector<std::unique_ptr<gigesim::GigeCameraSim>> sims;
};

} // namespace gigetest
