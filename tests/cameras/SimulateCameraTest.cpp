/*
 * Checks the simulated camera, which takes its pictures from BMP files, by writing files of one
 * colour and comparing the first and last pixel of the frame it hands out. openedSimulatedCamera
 * enumerates, creates and opens a camera; NextSimulatedImage then loads template0 and template1 in
 * turn, and GrabFrame copies the current frame. When the mould file exists, its text picks the
 * picture and no trigger is needed. One test puts the camera under a CameraSupervisor to show that
 * it is not taken for lost.
 */
#include "cameras/simulate/SimulateCamera.h"
#include "app/SystemParams.h"
#include "cameras/CameraSupervisor.h"
#include "tests/cameras/FakeCamera.h"
#include "tests/support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct ImageFile {
    int counter; // template0 or template1
    QSize size;
    QImage::Format format;
    QRgb fill;
};

// Writes a uniform image where camera `index` looks for it; checks the file has the
// depth the case is about, since that decides how the camera copies it.
void writeImage(int index, const ImageFile& file)
{
    QImage image(file.size, file.format);
    // Filling with an integer stores the raw pixel value: the grey level in an 8-bit image, the
    // whole QRgb in a 32-bit one.
    if (file.format == QImage::Format_Grayscale8)
        image.fill(qGray(file.fill));
    else
        image.fill(file.fill);
    const QString path = SimulateCamera::imagePath(index, file.counter);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(image.save(path, "BMP"));
    ASSERT_EQ(file.format == QImage::Format_Grayscale8 ? 8 : 32, QImage(path).depth());
}

std::unique_ptr<CameraInterface> openedSimulatedCamera(int index, bool colour)
{
    SimulateCamera prototype;
    const QList<CameraDescriptor> devices = prototype.Enumerate();
    auto camera = prototype.Create(devices.at(index));
    // Chosen before Open, as the pixel size depends on it: one byte for grey, four for colour.
    camera->SetColorOutput(colour);
    EXPECT_TRUE(camera->Open());
    return camera;
}

// The bytes of the first and of the last pixel (grey: 1 byte; colour: blue, green, red).
QByteArray cornerPixels(const QByteArray& frame, bool colour)
{
    // A colour pixel takes four bytes, but the fourth is left out of the comparison. Looking at
    // both ends of the frame shows that the copy reached its last pixel.
    const int stride = colour ? 4 : 1;
    const int used = colour ? 3 : 1;
    return frame.left(used) + frame.mid(frame.size() - stride, used);
}

struct TriggerCase {
    const char* name;
    bool colour;
    std::vector<ImageFile> files;
    std::vector<QByteArray> pixelAfterTrigger; // one pixel's bytes after triggers 1, 2, 3
};

class SimulatedTriggers : public testing::TestWithParam<TriggerCase> { };

TEST_P(SimulatedTriggers, LoadTheTwoFilesAlternately)
{
    const TriggerCase& c = GetParam();
    for (const ImageFile& file : c.files)
        writeImage(0, file);
    auto camera = openedSimulatedCamera(0, c.colour);
    // No case expects 0x55, so a frame that GrabFrame did not copy into is noticed.
    QByteArray frame(camera->frameLength(), '\x55');

    for (size_t trigger = 0; trigger < c.pixelAfterTrigger.size(); ++trigger) {
        camera->NextSimulatedImage();
        // The frame is copied every time but never reported as new.
        EXPECT_FALSE(camera->GrabFrame(reinterpret_cast<uint8_t*>(frame.data())));
        // The images have one colour, so the first and last pixel are equal and the expected bytes
        // appear twice.
        EXPECT_EQ(c.pixelAfterTrigger[trigger] + c.pixelAfterTrigger[trigger], cornerPixels(frame, c.colour))
            << "after trigger " << trigger + 1;
    }
}

const QSize kFull(kWidth, kHeight);
// The length is given because a QByteArray made from the literal "\0" would be empty.
const QByteArray kBlack(1, '\0');
const QByteArray kBlackColour(3, '\0');

// A trigger moves on to the other file even when its own cannot be used. With template0 missing or
// of the wrong size, trigger 1 leaves the frame black, trigger 2 loads template1 (20 = 0x14) and
// trigger 3 fails on template0 again and keeps that frame. Colour bytes run blue, green, red, so
// qRgb(200, 100, 50) is expected as 0x32, 0x64, 0xc8.
INSTANTIATE_TEST_SUITE_P(Cases, SimulatedTriggers,
    testing::Values(TriggerCase{"GreyFramesAlternate", false,
                        {{0, kFull, QImage::Format_Grayscale8, qRgb(10, 10, 10)},
                            {1, kFull, QImage::Format_Grayscale8, qRgb(20, 20, 20)}},
                        {"\x0a", "\x14", "\x0a"}},
        TriggerCase{"MissingFileKeepsTheFrameAndStartsBlack", false,
            {{1, kFull, QImage::Format_Grayscale8, qRgb(20, 20, 20)}}, {kBlack, "\x14", "\x14"}},
        TriggerCase{"FileOfAnotherSizeIsIgnoredAndTheNextFileStillLoads", false,
            {{0, QSize(1280, 720), QImage::Format_Grayscale8, qRgb(10, 10, 10)},
                {1, kFull, QImage::Format_Grayscale8, qRgb(20, 20, 20)}},
            {kBlack, "\x14", "\x14"}},
        TriggerCase{"ColourFramesCarryBlueGreenRed", true,
            {{0, kFull, QImage::Format_RGB32, qRgb(200, 100, 50)},
                {1, kFull, QImage::Format_RGB32, qRgb(1, 2, 3)}},
            {QByteArray("\x32\x64\xc8"), QByteArray("\x03\x02\x01"), QByteArray("\x32\x64\xc8")}},
        TriggerCase{"ColourFrameStartsBlack", true, {}, {kBlackColour}},
        TriggerCase{"GreyFileIntoAColourFrameIsConverted", true,
            {{0, kFull, QImage::Format_Grayscale8, qRgb(10, 10, 10)}}, {QByteArray("\x0a\x0a\x0a")}},
        TriggerCase{"ColourFileIntoAGreyFrameIsConverted", false,
            {{0, kFull, QImage::Format_RGB32, qRgb(90, 90, 90)}}, {"\x5a"}}),
    [](const testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

TEST(SimulateCamera, SecondCameraReadsItsOwnFolder)
{
    // The first camera's folder gets another grey level: reading the wrong folder would give 0x0a
    // instead of 0x1e.
    writeImage(0, {0, kFull, QImage::Format_Grayscale8, qRgb(10, 10, 10)});
    writeImage(1, {0, kFull, QImage::Format_Grayscale8, qRgb(30, 30, 30)});
    // Pins the second camera's folder name exactly as it is spelled.
    EXPECT_TRUE(QFile::exists("cammer25/template0.bmp"));
    auto camera = openedSimulatedCamera(1, false);
    QByteArray frame(camera->frameLength(), 0);
    camera->NextSimulatedImage();
    camera->GrabFrame(reinterpret_cast<uint8_t*>(frame.data()));
    EXPECT_EQ('\x1e', frame.at(0));
}

TEST(SimulateCamera, IsNeverDeclaredLost)
{
    auto camera = openedSimulatedCamera(0, false);
    SystemParams params;
    RecordedRows record;
    ManualClock clock;
    CameraSupervisor supervisor(*camera, 0, params, record, clock, QStringLiteral("%1 %2"));
    // Also starts the grab, without which the supervisor would not declare any camera lost and the
    // test would prove nothing.
    supervisor.applyParameters();
    supervisor.startWatch();
    // Five watch ticks in which the camera delivers no new frame.
    clock.advance(5000);
    EXPECT_TRUE(supervisor.connected());
    EXPECT_TRUE(record.rows.isEmpty());
    int width = 0, height = 0;
    camera->ImageSize(width, height);
    EXPECT_EQ(kWidth, width);
    EXPECT_EQ(kHeight, height);
}

} // namespace

namespace {

bool writeMould(const char* holds)
{
    QFile file(SimulateCamera::kMouldFile);
    // write returns -1 on failure, so the test for more than 0 covers that too. The file is closed
    // when the function returns, so the text is on disk before the camera looks.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(holds) > 0;
}

QByteArray grabbed(CameraInterface& camera)
{
    // 0x7f is none of the expected grey levels, so an untouched buffer would show.
    QByteArray frame(camera.frameLength(), '\x7f');
    camera.GrabFrame(reinterpret_cast<uint8_t*>(frame.data()));
    return frame;
}

} // namespace

// On a simulated machine the picture follows the mould from the start: the
// clean mould, then the part the board simulator says was left, then clean again.
TEST(SimulateCamera, FollowsTheSimulatedMouldWhenTheBoardSimulatorWritesIt)
{
    // template0 is the picture for "clean" (10 = 0x0a) and template1 the one for "part" (200 =
    // 0xc8).
    writeImage(0, {0, {kWidth, kHeight}, QImage::Format_Grayscale8, qRgb(10, 10, 10)});
    writeImage(0, {1, {kWidth, kHeight}, QImage::Format_Grayscale8, qRgb(200, 200, 200)});
    // Written before the camera is opened, so that the first grab already shows the clean mould
    // without a trigger.
    ASSERT_TRUE(writeMould("clean\n"));
    auto camera = openedSimulatedCamera(0, false);
    EXPECT_EQ(QByteArray(2, '\x0a'), cornerPixels(grabbed(*camera), false));

    ASSERT_TRUE(writeMould("part\n"));
    // Waits a little longer than the interval between two looks at the mould file, so the next
    // grab takes up the new text.
    QThread::msleep(SimulateCamera::kMouldCheck_ms + 20);
    EXPECT_EQ(QByteArray(2, '\xc8'), cornerPixels(grabbed(*camera), false));

    ASSERT_TRUE(writeMould("clean\n"));
    QThread::msleep(SimulateCamera::kMouldCheck_ms + 20);
    EXPECT_EQ(QByteArray(2, '\x0a'), cornerPixels(grabbed(*camera), false));
}

TEST(SimulateCamera, WithoutTheMouldFileStaysBlackUntilTriggered)
{
    // A usable image is on disk, so the black frame shows that opening and grabbing alone do not
    // load it.
    writeImage(0, {0, {kWidth, kHeight}, QImage::Format_Grayscale8, qRgb(10, 10, 10)});
    auto camera = openedSimulatedCamera(0, false);
    EXPECT_EQ(QByteArray(2, '\0'), cornerPixels(grabbed(*camera), false));
}
