/*
 * Tests the frame hand-over that cameras share, using a fake camera whose pushFrame plays the part
 * of the driver callback. A pushed frame goes into the camera's own buffer and is counted;
 * GrabFrame copies it out once, and FrameDelta reports the count since its last call. One test
 * runs both sides on separate threads. The last test covers the fixed-size serial field of the
 * descriptor.
 */
#include "tests/cameras/FakeCamera.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Colour is set before Open so that the frame length is right from the start. The world is passed
// by reference and must outlive the camera, so tests declare it first.
std::unique_ptr<CameraInterface> openedCamera(FakeCameraWorld& world, bool colour = false)
{
    FakeCamera prototype(world, QStringLiteral("fakecamera_IID"));
    auto camera = prototype.Create(fakeDevice("SN00000001"));
    camera->SetColorOutput(colour);
    camera->Open();
    return camera;
}

// Valid only for cameras from openedCamera, which are always FakeCamera objects.
FakeCamera& fake(std::unique_ptr<CameraInterface>& camera)
{
    return static_cast<FakeCamera&>(*camera);
}

TEST(FrameHandOver, GrabBeforeAnyFrameLeavesTheDestinationUntouched)
{
    FakeCameraWorld world;
    auto camera = openedCamera(world);
    QByteArray destination(camera->frameLength(), '\x7f');
    EXPECT_FALSE(camera->GrabFrame(reinterpret_cast<uint8_t*>(destination.data())));
    EXPECT_EQ(QByteArray(camera->frameLength(), '\x7f'), destination);
}

TEST(FrameHandOver, EachFrameIsGrabbedOnceAndAShortFrameKeepsThePreviousTail)
{
    FakeCameraWorld world;
    world.width = 4;
    world.height = 2;
    auto camera = openedCamera(world);
    QByteArray destination(8, 0);
    auto* out = reinterpret_cast<uint8_t*>(destination.data());

    fake(camera).pushFrame(QByteArray(8, 'a'));
    EXPECT_TRUE(camera->GrabFrame(out));
    EXPECT_EQ(QByteArray(8, 'a'), destination);

    destination.fill('z');
    EXPECT_FALSE(camera->GrabFrame(out));
    EXPECT_EQ(QByteArray(8, 'z'), destination);

    // The destination holds only 'z' at this point, so the five 'a' bytes expected after "bbb"
    // must come from the camera's buffer.
    fake(camera).pushFrame(QByteArray(3, 'b'));
    EXPECT_TRUE(camera->GrabFrame(out));
    EXPECT_EQ(QByteArray("bbbaaaaa"), destination);

    // An oversized frame is cut to the buffer.
    fake(camera).pushFrame(QByteArray(100, 'c'));
    EXPECT_TRUE(camera->GrabFrame(out));
    EXPECT_EQ(QByteArray(8, 'c'), destination);
}

TEST(FrameHandOver, FrameDeltaCountsFramesSinceThePreviousCall)
{
    FakeCameraWorld world;
    auto camera = openedCamera(world);
    // Starts at -1 to show that the call writes 0 even when it returns false.
    int delta = -1;
    EXPECT_FALSE(camera->FrameDelta(delta));
    EXPECT_EQ(0, delta);
    fake(camera).pushFrame("x");
    fake(camera).pushFrame("y");
    fake(camera).pushFrame("z");
    EXPECT_TRUE(camera->FrameDelta(delta));
    EXPECT_EQ(3, delta);
    EXPECT_FALSE(camera->FrameDelta(delta));
    EXPECT_EQ(0, delta);
}

TEST(FrameHandOver, ColourFramesAreFourBytesPerPixel)
{
    FakeCameraWorld world;
    auto grey = openedCamera(world, false);
    auto colour = openedCamera(world, true);
    EXPECT_EQ(world.width * world.height, grey->frameLength());
    EXPECT_EQ(world.width * world.height * 4, colour->frameLength());
}

TEST(FrameHandOver, GrabbedFramesAreNeverTornByTheCallbackThread)
{
    FakeCameraWorld world;
    world.width = 640;
    world.height = 480;
    auto camera = openedCamera(world);
    const int length = camera->frameLength();
    std::atomic<bool> stop{false};
    std::thread callback([&] {
        // Each frame is filled with a single value and the next frame uses another, so a mix of
        // two neighbours cannot be uniform.
        for (char value = 0; !stop.load(); ++value)
            fake(camera).pushFrame(QByteArray(length, value));
    });

    QByteArray destination(length, 0);
    int grabbed = 0;
    QElapsedTimer running;
    running.start();
    // Ends after 200 frames or ten seconds, so a slow machine does not hang the test.
    while (grabbed < 200 && !running.hasExpired(10000)) {
        if (!camera->GrabFrame(reinterpret_cast<uint8_t*>(destination.data())))
            continue;
        ++grabbed;
        ASSERT_EQ(QByteArray(length, destination.at(0)), destination) << "torn frame";
    }
    stop = true;
    callback.join();
    // Without a single grabbed frame the comparison above would have checked nothing.
    EXPECT_GT(grabbed, 0);
}

TEST(CameraDescriptorFields, SerialIsCutToFitWithItsTerminatingZero)
{
    CameraDescriptor descriptor;
    // Of 70 characters 63 remain, leaving one byte for the terminator.
    descriptor.setSerial(QByteArray(70, 'S'));
    EXPECT_EQ(QByteArray(63, 'S'), descriptor.serialText());
    // Written over the longer serial on purpose: none of the old 'S' bytes may show after the new
    // text.
    descriptor.setSerial("SHORT");
    EXPECT_EQ(QByteArray("SHORT"), descriptor.serialText());
    EXPECT_EQ(0, descriptor.serial[5]);
}

} // namespace
