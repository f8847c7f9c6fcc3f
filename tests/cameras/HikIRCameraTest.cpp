/*
 * Runs the thermal camera driver against a simulated SDK and checks both directions of traffic. A
 * test registers devices in hcnetsim, enumerates and opens them through the HikIR fixture, then
 * looks at the raw records the simulator received or at the readings and frames the driver hands
 * back. The simulator's state is global, so the fixture resets it around each test, and tests that
 * loop over cases reset it again for each case. One test needs no device: it feeds a hand-made
 * picture straight to the YV12 conversion.
 */
#include "cameras/hikir/HikIRCamera.h"
#include "cameras/ThermalRegions.h"
#include "cameras/hikir/Yv12.h"
#include "sdk/hcnetsdk/hcnetsim.h"
#include "tests/cameras/LoopbackThermalCamera.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

using loopback::eventually;

// Shared by settingsFor and device, so a login succeeds unless a test changes one of the two
// sides.
const char kPassword[] = "Pa55word";

HikIRSettings settingsFor(const QStringList& addresses, const QString& password = kPassword)
{
    HikIRSettings settings;
    // Makes the driver use the list as given; the test for local networks leaves this unset and
    // sets only the password.
    settings.addressesGiven = true;
    settings.addresses = addresses;
    settings.password = password;
    return settings;
}

hcnetsim::Device device(const std::string& address, const std::string& serial, int channels = 1)
{
    hcnetsim::Device d;
    d.address = address;
    d.serial = serial;
    d.password = kPassword;
    d.channels = channels;
    return d;
}

// Copies the bytes out because a float inside a packed record need not be aligned. There is no
// bounds check: the caller must first make sure the record holds at least at + 4 bytes.
float floatAt(const std::vector<uint8_t>& record, size_t at)
{
    float v;
    std::memcpy(&v, record.data() + at, 4);
    return v;
}

uint32_t wordAt(const std::vector<uint8_t>& record, size_t at)
{
    uint32_t v;
    std::memcpy(&v, record.data() + at, 4);
    return v;
}

// Builds a rectangular region. Its place in the camera's preset is 10 * detect + index, so
// detection 1, region 3 lands in slot 13. Detection 0 is written as a point at the centre of the
// rectangle, detection 1 as an area with four corners.
ThermalRegion region(int detect, int index, QRect rect, int type = 1)
{
    ThermalRegion r;
    r.detect = detect;
    r.region = index;
    r.rect = rect;
    r.type = type;
    r.rectangle = true;
    return r;
}

class HikIR : public testing::Test {
protected:
    void SetUp() override { hcnetsim::reset(); }
    void TearDown() override
    {
        // Destroys the cameras first, while the simulator still knows the devices they are logged
        // in to.
        owned.clear();
        hcnetsim::reset();
    }

    // Enumerates the listed addresses and opens every camera found.
    std::vector<HikIRCamera*> openAll(const QStringList& addresses)
    {
        // The prototype dies when this function returns, while the cameras it created live on in
        // owned. The returned raw pointers are valid only until owned is cleared.
        HikIRCamera prototype(settingsFor(addresses));
        std::vector<HikIRCamera*> cameras;
        for (const CameraDescriptor& d : prototype.Enumerate()) {
            owned.push_back(prototype.Create(d));
            // The cast holds because this driver's Create makes cameras of its own class.
            auto* camera = static_cast<HikIRCamera*>(owned.back().get());
            // A failed Open is reported, but the camera is still returned, so checking the size of
            // the result does not prove that the cameras are open.
            EXPECT_TRUE(camera->Open()) << d.name.toStdString();
            cameras.push_back(camera);
        }
        return cameras;
    }

    // The reading as a detection gets it: nothing, or degrees as a double.
    std::optional<double> read(HikIRCamera& camera, int detect, int index)
    {
        QVariant result(-273); // whatever the caller held: the driver must overwrite it
        camera.ReadTemperature(QJsonObject{{"detect", detect}, {"funcNO", index}}, result);
        if (!result.isValid())
            return std::nullopt;
        // An int would convert to double without a sound, so the stored type is checked as well as
        // the value.
        EXPECT_EQ(result.userType(), QMetaType::Double);
        return result.toDouble();
    }

    std::vector<std::unique_ptr<CameraInterface>> owned;
};

TEST_F(HikIR, TwoChannelModelsGiveAThermalAndAVisibleCamera)
{
    hcnetsim::addDevice(device("10.0.1.64", "DS-ONE"));
    hcnetsim::addDevice(device("10.0.2.64", "DS-TWO", 2));
    hcnetsim::Device locked = device("10.0.3.64", "DS-LOCKED");
    locked.password = "other";
    hcnetsim::addDevice(locked);

    const QList<CameraDescriptor> found
        = HikIRCamera(settingsFor({"10.0.1.64", "10.0.9.64", "10.0.2.64", "10.0.3.64"})).Enumerate();

    ASSERT_EQ(found.size(), 3);
    const char* names[] = {"IRCamera", "IRCamera", "RGBCamera"};
    const char* serials[] = {"DS-ONE", "DS-TWO", "DS-TWO"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(found[i].name, QString::fromLatin1(names[i])) << i;
        EXPECT_EQ(found[i].serialText(), QByteArray(serials[i])) << i;
        // The sequence counts through the whole result, across devices, and does not restart at
        // each address.
        EXPECT_EQ(found[i].sequence, i);
        EXPECT_EQ(found[i].index, -1);
        EXPECT_EQ(found[i].typeId, QStringLiteral("hikircamera_IID"));
    }
    EXPECT_EQ(hcnetsim::logins(), 0) << "enumeration logs out again";

    const std::vector<HikIRCamera*> cameras = openAll({"10.0.2.64"});
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0]->Kind(), CAMERA_THERMAL);
    EXPECT_EQ(cameras[1]->Kind(), CAMERA_VISIBLE);
    // Thermometry goes to the thermal channel, 2.
    EXPECT_EQ(hcnetsim::record("10.0.2.64", 3305, 2).at(4), 2);
    // The visible channel must be left alone. A one-channel device is programmed on channel 1
    // instead, as the rules test shows.
    EXPECT_TRUE(hcnetsim::record("10.0.2.64", 3305, 1).empty());
}

TEST_F(HikIR, WithoutAddressesTheCameraIsLookedForInEveryLocalNetwork)
{
    // Only the first of the two networks has a camera; the empty second one must add nothing to
    // the result.
    hcnetsim::setLocalAddresses({"192.168.7.10", "10.1.2.3"});
    hcnetsim::addDevice(device("192.168.7.64", "DS-LOCAL"));
    HikIRSettings settings;
    settings.password = kPassword;
    const QList<CameraDescriptor> found = HikIRCamera(settings).Enumerate();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].addressText(), QByteArray("192.168.7.64"));
}

TEST_F(HikIR, ImageSizeFollowsTheResolutionTable)
{
    struct Case {
        int code;
        bool wide;
        int width, height;
    };
    // Code 300 does not fit in one byte: its low byte alone is 44. It therefore needs the wide
    // word and shows whether the driver reads all of it.
    const Case cases[] = {{1, false, 352, 288}, {12, false, 384, 288}, {76, false, 640, 512},
        {98, false, 2688, 1520}, {5, false, 1920, 1080}, {300, true, 1920, 1080}};
    for (const Case& c : cases) {
        hcnetsim::reset();
        hcnetsim::Device d = device("10.0.4.64", "DS-RES");
        d.resolutionCode = c.code;
        d.wideResolutionWord = c.wide;
        hcnetsim::addDevice(d);
        owned.clear();
        const std::vector<HikIRCamera*> cameras = openAll({"10.0.4.64"});
        ASSERT_EQ(cameras.size(), 1u);
        int width = 0, height = 0;
        cameras[0]->ImageSize(width, height);
        EXPECT_EQ(width, c.width) << "code " << c.code;
        EXPECT_EQ(height, c.height) << "code " << c.code;
    }
}

TEST_F(HikIR, RulesLieAtTheirOffsetsAndNoneBeyondThePreset)
{
    hcnetsim::addDevice(device("10.0.5.64", "DS-RULES"));
    const std::vector<HikIRCamera*> cameras = openAll({"10.0.5.64"});
    ASSERT_EQ(cameras.size(), 1u); // 352 x 288
    ThermalRegions regions;
    regions.ruleDistance = 7;
    // The centre of this rectangle is 100 + 76 / 2 = 138 and 50 + 44 / 2 = 72, which is where the
    // point is expected below, as fractions of 352 and 288.
    ThermalRegion point = region(0, 2, QRect(100, 50, 76, 44));
    point.emissivity = 95;
    point.reflection = -5;
    ThermalRegion circle = region(0, 4, QRect(0, 0, 10, 10));
    circle.rectangle = false;
    // Detection 0 region 45 and detection 1 region 35 both work out to slot 45, past the 40 slots
    // of the preset. Detection 2 region 0 would fit, in slot 20, but that detection is not
    // programmed.
    regions.regions << point << region(1, 3, QRect(0, 0, 176, 144)) << region(0, 45, QRect(0, 0, 10, 10))
                    << region(1, 35, QRect(0, 0, 10, 10)) << region(2, 0, QRect(0, 0, 10, 10)) << circle;

    cameras[0]->SetTemperatureRegions(QVariant::fromValue(regions));

    const std::vector<uint8_t> preset = hcnetsim::record("10.0.5.64", 3624, 1);
    ASSERT_EQ(preset.size(), 8168u);
    // The preset is 8 bytes followed by 40 rules of 204 bytes, 8168 in all. This is slot 2; the
    // rule number stored in its second byte counts from one, hence 3.
    const size_t p = 8 + 204 * 2;
    EXPECT_EQ(preset[p], 1);
    EXPECT_EQ(preset[p + 1], 3);
    EXPECT_EQ(preset[p + 2] | preset[p + 3] << 8, 7);
    EXPECT_FLOAT_EQ(floatAt(preset, p + 4), 0.95f);
    EXPECT_EQ(preset[p + 8], 2);
    EXPECT_EQ(preset[p + 11], 1);
    EXPECT_FLOAT_EQ(floatAt(preset, p + 12), -5.0f);
    EXPECT_STREQ(reinterpret_cast<const char*>(&preset[p + 16]), "2");
    EXPECT_EQ(preset[p + 111], 0);
    EXPECT_FLOAT_EQ(floatAt(preset, p + 112), 138.0f / 352);
    EXPECT_FLOAT_EQ(floatAt(preset, p + 116), 72.0f / 288);

    // Detection 1, region 3: 10 * 1 + 3 = 13.
    const size_t a = 8 + 204 * 13;
    EXPECT_EQ(preset[a], 1);
    EXPECT_EQ(preset[a + 111], 1);
    EXPECT_EQ(wordAt(preset, a + 120), 4u);
    // Clockwise from the top left. The far edges are x + width and y + height, 176 / 352 and 144 /
    // 288; QRect::right() would give 175 and miss 0.5.
    const float corners[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(floatAt(preset, a + 124 + 8 * i), corners[i][0]) << i;
        EXPECT_FLOAT_EQ(floatAt(preset, a + 128 + 8 * i), corners[i][1]) << i;
    }
    // Only rules 2 and 13 were programmed: the circle (rule 4) and detection 2 (rule 20) were not.
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(preset[8 + 204 * static_cast<size_t>(k)], k == 2 || k == 13 ? 1 : 0) << "rule " << k;
}

TEST_F(HikIR, ReadsByTypeWithCompensation)
{
    hcnetsim::addDevice(device("10.0.6.64", "DS-READ"));
    hcnetsim::addArea("10.0.6.64", 0, 0, 0.5f, 1, 100); // the left half at 100, the rest at 30
    const std::vector<HikIRCamera*> cameras = openAll({"10.0.6.64"});
    ASSERT_EQ(cameras.size(), 1u);
    HikIRCamera& camera = *cameras[0];
    // Columns 88 to 263 straddle the edge of the hot area at 176, half at 100 and half at 30. Type
    // 1 thus gives the average 65, type 2 the maximum 100, type 3 the minimum 30, and type 0 also
    // 30.
    const QRect halfHot(88, 0, 176, 288);
    ThermalRegions regions;
    ThermalRegion point = region(0, 0, QRect(10, 10, 20, 20));
    // Added to the reading: 100 - 3 = 97.
    point.compensation = -3;
    regions.regions << point << region(1, 0, halfHot, 1) << region(1, 1, halfHot, 2)
                    << region(1, 2, halfHot, 3) << region(1, 3, halfHot, 0);
    camera.SetTemperatureRegions(QVariant::fromValue(regions));

    struct Case {
        int detect, region;
        std::optional<double> expected;
    };
    for (const Case& c : {Case{0, 0, 97.0}, Case{1, 0, 65.0}, Case{1, 1, 100.0}, Case{1, 2, 30.0},
             Case{1, 3, 30.0}, Case{0, 5, std::nullopt}, // rule 6 was never programmed
             Case{2, 0, std::nullopt}}) // detection 2 is never programmed
        EXPECT_EQ(read(camera, c.detect, c.region), c.expected) << c.detect << "/" << c.region;
}

TEST_F(HikIR, ARuleReadsOnlyForTheRegionItWasWrittenFor)
{
    hcnetsim::addDevice(device("10.0.6.65", "DS-SHARED"));
    hcnetsim::addArea("10.0.6.65", 0, 0, 0.5f, 1, 100);
    const std::vector<HikIRCamera*> cameras = openAll({"10.0.6.65"});
    ASSERT_EQ(cameras.size(), 1u);
    // Region 10 of detection 0 and region 0 of detection 1 are both rule 11; the later one has it.
    ThermalRegions regions;
    regions.regions << region(0, 10, QRect(10, 10, 20, 20)) << region(1, 0, QRect(200, 0, 100, 100));
    cameras[0]->SetTemperatureRegions(QVariant::fromValue(regions));
    // This area lies wholly to the right of the hot half, so 30 shows that the later region owns
    // the rule; the earlier point would have read 100.
    EXPECT_EQ(read(*cameras[0], 1, 0), 30.0);
    EXPECT_EQ(read(*cameras[0], 0, 10), std::nullopt);
}

TEST_F(HikIR, ReadingsThatAreNoTemperatureGiveNoReading)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float scene_C;
        bool online;
        std::optional<double> expected;
    };
    // The accepted range is -40 to 2000, both ends included. The wrapping value is stored as 2^32,
    // the nearest float, whose low 32 bits are 0: cut to an int before the range check, it could
    // pass for a real temperature.
    const Case cases[] = {
        {"NaN", nan, true, std::nullopt},
        {"infinite", inf, true, std::nullopt},
        {"minus infinity", -inf, true, std::nullopt},
        {"wraps as an int", 4294967396.0f, true, std::nullopt},
        {"below the range", -41, true, std::nullopt},
        {"above the range", 2001, true, std::nullopt},
        {"camera off line", 100, false, std::nullopt},
        {"lowest possible", -40, true, -40.0},
        {"highest possible", 2000, true, 2000.0},
        {"truncated to whole degrees", 99.7f, true, 99.0},
    };
    for (const Case& c : cases) {
        hcnetsim::reset();
        owned.clear();
        hcnetsim::Device d = device("10.0.8.64", "DS-ODD");
        d.base_C = c.scene_C;
        hcnetsim::addDevice(d);
        const std::vector<HikIRCamera*> cameras = openAll({"10.0.8.64"});
        ASSERT_EQ(cameras.size(), 1u) << c.what;
        ThermalRegions regions;
        regions.regions << region(0, 0, QRect(10, 10, 20, 20));
        cameras[0]->SetTemperatureRegions(QVariant::fromValue(regions));
        // Taken off line only after opening and programming, so it is the reading itself that
        // fails.
        hcnetsim::setOnline("10.0.8.64", c.online);
        EXPECT_EQ(read(*cameras[0], 0, 0), c.expected) << c.what;
    }
}

TEST_F(HikIR, APresetTheCameraRefusedGivesNoReading)
{
    hcnetsim::addDevice(device("10.0.8.65", "DS-REFUSE"));
    const std::vector<HikIRCamera*> cameras = openAll({"10.0.8.65"});
    ASSERT_EQ(cameras.size(), 1u);
    ThermalRegions regions;
    regions.regions << region(0, 0, QRect(10, 10, 20, 20));
    cameras[0]->SetTemperatureRegions(QVariant::fromValue(regions));
    ASSERT_EQ(read(*cameras[0], 0, 0), 30.0);

    // The new preset does not reach the camera: the rule it still holds is not the one asked for.
    hcnetsim::setOnline("10.0.8.65", false);
    regions.regions[0].rect = QRect(200, 200, 20, 20);
    cameras[0]->SetTemperatureRegions(QVariant::fromValue(regions));
    hcnetsim::setOnline("10.0.8.65", true);
    // The scene is 30 everywhere, so the old rule would answer with a believable 30. Only the
    // absence of a reading shows that the driver noticed the failed write.
    EXPECT_EQ(read(*cameras[0], 0, 0), std::nullopt);
}

TEST(Yv12, KnownPictureInGreyAndColour)
{
    // 4 x 2: the left 2 x 2 block grey (chroma 128), the right one Y 128 with V 228.
    const uint8_t picture[]
        = {100, 100, 128, 128, /* row 1 */ 50, 100, 128, 128, /* V */ 128, 228, /* U */ 128, 128};
    uint8_t grey[8] = {};
    convertYv12(picture, 4, 2, false, grey);
    // Grey is computed from the clamped colour, not copied from Y. The right block has blue 128,
    // green 57 and red 268 cut to 255, and 0.114 * 128 + 0.587 * 57 + 0.299 * 255 is about 124,
    // not 128.
    EXPECT_EQ(std::vector<int>(grey, grey + 8), (std::vector<int>{100, 100, 124, 124, 50, 100, 124, 124}));

    uint8_t colour[32] = {};
    convertYv12(picture, 4, 2, true, colour);
    EXPECT_EQ(std::vector<int>(colour, colour + 4), (std::vector<int>{100, 100, 100, 0}));
    // Pixel 2 of the first row. A pixel takes four bytes: blue, green, red and a zero, so the
    // second row starts at byte 16.
    EXPECT_EQ(std::vector<int>(colour + 8, colour + 12), (std::vector<int>{128, 57, 255, 0}));
    EXPECT_EQ(std::vector<int>(colour + 16, colour + 20), (std::vector<int>{50, 50, 50, 0}));
}

TEST_F(HikIR, PicturesBecomeFramesAndALostStreamIsFoundAgain)
{
    hcnetsim::addDevice(device("10.0.7.64", "DS-STREAM"));
    hcnetsim::addArea("10.0.7.64", 0, 0, 0.5f, 1, 100);
    const std::vector<HikIRCamera*> cameras = openAll({"10.0.7.64"});
    ASSERT_EQ(cameras.size(), 1u);
    HikIRCamera& camera = *cameras[0];
    ASSERT_TRUE(camera.StartGrab());
    std::vector<uint8_t> frame(static_cast<size_t>(camera.frameLength()));
    // Pictures arrive on their own schedule after StartGrab, so the first grabs may find none.
    ASSERT_TRUE(eventually([&] { return camera.GrabFrame(frame.data()); }));
    EXPECT_EQ(frame[10], 100); // the hot half: Y = its temperature
    // Column 300 of the first row, in the cooler right half.
    EXPECT_EQ(frame[300], 30);

    hcnetsim::setOnline("10.0.7.64", false);
    QThread::msleep(300); // the last pictures are converted
    int delta = 0;
    camera.FrameDelta(delta);
    // The first two answers are ignored: the test asks only that the third check in a row without
    // new pictures reports the camera as lost.
    camera.IsAlive();
    camera.IsAlive();
    EXPECT_FALSE(camera.IsAlive());
    EXPECT_FALSE(camera.Reconnect());

    hcnetsim::setOnline("10.0.7.64", true);
    // Retried, since the first attempt after the camera returns need not succeed.
    EXPECT_TRUE(eventually([&] { return camera.Reconnect(); }));
    camera.StopGrab();
    camera.Close();
    // The camera object still exists in owned, so StopGrab and Close, not the destructor, must
    // have released everything, including what the failed reconnects opened.
    EXPECT_EQ(hcnetsim::streams(), 0);
    EXPECT_EQ(hcnetsim::logins(), 0);
}

} // namespace
