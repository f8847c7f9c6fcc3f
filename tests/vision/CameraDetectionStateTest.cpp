/*
 * Checks how a camera's detection state loads, writes, replaces and deletes template pictures, how
 * it keeps recent NG frames, and how a colour pixel becomes one luma or hue byte. The template
 * tests go through real files: SetTemplate and AddTemplate write under a folder named from camera
 * and detection, and LoadTemplates reads the same names back into a state made for one frame size
 * and colour mode. A picture that does not match that state is reported as a misfit instead of
 * being used.
 */
#include "vision/CameraDetectionState.h"
#include "vision/FrameChannel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

bool WriteTemplate(const QString& path, const cv::Mat& image)
{
    // imwrite does not create folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return cv::imwrite(path.toStdString(), image);
}

// valid and misfit are never both true. Both are false for MissingFile alone, which keeps "nothing
// taught" apart from "taught on another frame".
struct FileCase {
    const char* name;
    bool colourCamera;
    int fileType; // -1: no file
    cv::Size size;
    bool valid;
    bool misfit; // a picture taught on another frame
};

class TemplateFile : public testing::TestWithParam<FileCase> { };

TEST_P(TemplateFile, LoadsOnlyWhenItFitsTheCamera)
{
    const FileCase& c = GetParam();
    cv::Mat picture;
    if (c.fileType >= 0) {
        picture = cv::Mat(c.size, c.fileType);
        cv::randu(picture, 0, 255);
        ASSERT_TRUE(WriteTemplate("cammer11/template2.bmp", picture));
    }
    CameraDetectionState state(0, 64, 48, c.colourCamera, 10);
    // The argument counts detections, not templates: 2 covers detections 0 and 1, and template 2
    // of detection 0 is still found.
    state.LoadTemplates(2);

    EXPECT_EQ(state.TemplateValid(0, 2), c.valid);
    EXPECT_EQ(state.TemplatesMisfit(0), c.misfit);
    // A default QSize is -1 x -1, so without a misfit no real size is reported.
    EXPECT_EQ(state.MisfitSize(0), c.misfit ? QSize(c.size.width, c.size.height) : QSize());
    EXPECT_FALSE(state.TemplatesMisfit(1)) << "detection 2 has no files";
    EXPECT_EQ(state.Template(0, 2).empty(), !c.valid);
    EXPECT_EQ(state.ValidTemplateCount(0), c.valid ? 2 : 1); // with the synthetic template 0
    const cv::Mat shown = state.TemplateImage(0, 2);
    EXPECT_EQ(shown.size(), cv::Size(64, 48));
    if (!c.valid) {
        // countNonZero takes a single channel; reshape(1) lays the four bytes of a colour pixel
        // side by side so that each is counted.
        EXPECT_EQ(cv::countNonZero(shown.reshape(1)), 0);
    } else if (!c.colourCamera) {
        EXPECT_EQ(cv::norm(shown, picture, cv::NORM_INF), 0);
    }
}

// Sizes are width first: {64, 49} has one row too many, and that alone makes a misfit. The
// channels must suit the camera too, even when the size is right.
INSTANTIATE_TEST_SUITE_P(Files, TemplateFile,
    testing::Values(FileCase{"GreyFileOnGreyCamera", false, CV_8UC1, {64, 48}, true, false},
        FileCase{"MissingFile", false, -1, {64, 48}, false, false},
        FileCase{"WrongSize", false, CV_8UC1, {64, 49}, false, true},
        FileCase{"ColourFileOnGreyCamera", false, CV_8UC3, {64, 48}, false, true},
        FileCase{"GreyFileOnColourCamera", true, CV_8UC1, {64, 48}, false, true},
        FileCase{"ColourFileOnColourCamera", true, CV_8UC4, {64, 48}, true, false}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST(CameraDetectionState, TemplatesAreWrittenAsGreyIndexedOrThirtyTwoBitPictures)
{
    CameraDetectionState grey(1, 32, 24, false, 5);
    cv::Mat frame(24, 32, CV_8UC1);
    cv::randu(frame, 0, 256);
    ASSERT_TRUE(grey.SetTemplate(3, 4, frame));
    // Both digits of the folder are one above the index: camera 1 and detection 3 give cammer24,
    // camera 0 and detection 0 give cammer11.
    const QImage greyFile(QStringLiteral("cammer24/template4.bmp"));
    EXPECT_EQ(greyFile.format(), QImage::Format_Indexed8);
    // The file holds palette indexes, so entry 200 must be grey 200 for the stored bytes to read
    // as grey levels.
    EXPECT_EQ(greyFile.colorTable().value(200), qRgb(200, 200, 200));

    CameraDetectionState colour(0, 32, 24, true, 5);
    cv::Mat bgra(24, 32, CV_8UC4, cv::Scalar(10, 20, 30, 0));
    ASSERT_TRUE(colour.SetTemplate(0, 1, bgra));
    const QImage colourFile(QStringLiteral("cammer11/template1.bmp"));
    EXPECT_EQ(colourFile.depth(), 32);
    // QImage packs a pixel as 0xAARRGGBB. The mask drops the alpha byte, and B 10, G 20, R 30
    // leave 0x1E140A.
    EXPECT_EQ(colourFile.pixel(5, 5) & 0xFFFFFF, qRgb(30, 20, 10) & 0xFFFFFF);

    // What was written loads back as it was stored.
    CameraDetectionState reload(1, 32, 24, false, 5);
    reload.LoadTemplates(4);
    EXPECT_EQ(cv::norm(reload.Template(3, 4), frame, cv::NORM_INF), 0);
}

TEST(CameraDetectionState, AddingToAFullSetOverwritesTheOldestTemplateButTheFirst)
{
    CameraDetectionState state(0, 16, 12, false, 3);
    state.LoadTemplates(2);
    const cv::Mat a(12, 16, CV_8UC1, cv::Scalar(1));
    // The state has 3 slots: this fills slot 0 and the two calls below take 1 and 2, so the next
    // one finds no free slot.
    ASSERT_TRUE(state.SetTemplate(0, 0, a));
    EXPECT_EQ(state.AddTemplate(0, a), 1);
    EXPECT_EQ(state.AddTemplate(0, a), 2);
    // template1.bmp is the oldest file besides template 0.
    QFile one(QStringLiteral("cammer11/template1.bmp"));
    ASSERT_TRUE(one.open(QIODevice::ReadWrite));
    // setFileTime needs the file open. Template 1 becomes one hour old and template 0 two, while
    // template 2 was just written; taking slot 1 then shows that slot 0 is passed over although it
    // is older.
    one.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    QFile zero(QStringLiteral("cammer11/template0.bmp"));
    ASSERT_TRUE(zero.open(QIODevice::ReadWrite));
    zero.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime);

    const cv::Mat b(12, 16, CV_8UC1, cv::Scalar(2));
    EXPECT_EQ(state.AddTemplate(0, b), 1);
    EXPECT_EQ(state.Template(0, 1).at<uchar>(0, 0), 2);
    EXPECT_EQ(state.Template(0, 0).at<uchar>(0, 0), 1);

    state.DeleteAllTemplates();
    EXPECT_EQ(state.ValidTemplateCount(0), 1);
    EXPECT_EQ(QDir(QStringLiteral("cammer11")).entryList({QStringLiteral("template*")}, QDir::Files),
        QStringList{QStringLiteral("template0.bmp")})
        << "template 0 goes only when its successor is written";
}

struct PixelCase {
    int b, g, r;
    int luma;
    int hue;
};

class ColourChannel : public testing::TestWithParam<PixelCase> { };

TEST_P(ColourChannel, LumaAndHueOfAPixel)
{
    const PixelCase& c = GetParam();
    const cv::Mat pixel(1, 1, CV_8UC4, cv::Scalar(c.b, c.g, c.r, 0));
    cv::Mat luma;
    cv::Mat hue;
    framechannel::ToSingleChannel(pixel, luma, true);
    framechannel::ToSingleChannel(pixel, hue, false);
    EXPECT_EQ(luma.at<uchar>(0, 0), c.luma);
    EXPECT_EQ(hue.at<uchar>(0, 0), c.hue);
}

// Hue maps 360 degrees to 255 and drops the fraction: yellow, 60 degrees, is 42.5 and gives 42.
// For G 2, R 17 it is 42.5 * 2 / 17 = 5 exactly, where a rounding error just below 5 would give 4.
INSTANTIATE_TEST_SUITE_P(Pixels, ColourChannel,
    testing::Values(PixelCase{0, 0, 0, 0, 0}, // black
        PixelCase{128, 128, 128, 127, 0}, // grey has no hue
        PixelCase{0, 0, 255, 76, 0}, // red
        PixelCase{0, 255, 255, 225, 42}, // yellow, 60 degrees
        PixelCase{0, 255, 0, 149, 85}, // green
        PixelCase{255, 0, 0, 28, 170}, // blue
        PixelCase{255, 0, 255, 105, 212}, // magenta, 300 degrees
        PixelCase{0, 2, 17, 6, 5}, // exactly 5 levels, not 4.999
        PixelCase{255, 255, 255, 254, 0}), // white
    [](const testing::TestParamInfo<PixelCase>& info) {
        return "B" + std::to_string(info.param.b) + "G" + std::to_string(info.param.g) + "R"
            + std::to_string(info.param.r);
    });

// The counter goes on to 4 while the slots wrap: 10, 20 and 30 fill slots 0 to 2, then 40 replaces
// 10. A slot number is therefore no age; the oldest frame left, 20, is in slot 1.
TEST(CameraDetectionState, RecentNgFramesRingThroughThreeSlots)
{
    CameraDetectionState state(0, 16, 12, false, 10);
    for (int grey : {10, 20, 30, 40}) {
        // The same buffer is refilled each round, so a kept frame must hold its own pixels, or the
        // slots would all show 40.
        state.Located().setTo(grey);
        state.KeepNgFrame(1);
    }
    EXPECT_EQ(state.NgFrameCounter(1), 4);
    EXPECT_EQ(state.NgFrame(1, 0).at<uchar>(0, 0), 40);
    EXPECT_EQ(state.NgFrame(1, 1).at<uchar>(0, 0), 20);
    EXPECT_EQ(state.NgFrame(1, 2).at<uchar>(0, 0), 30);
    EXPECT_TRUE(state.NgFrame(0, 0).empty());
}

} // namespace
