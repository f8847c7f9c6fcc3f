/*
 * Checks the words, the flashing frame and the layout rule of AlarmNotice. Most tests hand show()
 * a made-up alarm, list of cameras and time in milliseconds, then read the answers back; the last
 * test lets refresh() read them from a rigged controller instead. A test gets its own notice, but
 * the notice takes its words from the shared text table, so the language set there outlives the
 * test unless TearDown puts it back. The banner words and the layout rule are run from tables of
 * cases.
 */
#include "monitor/AlarmNotice.h"
#include "app/TextTable.h"
#include "tests/monitor/ControllerRig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Evidence = CameraStation::Evidence;

class AlarmNoticeTexts : public testing::Test {
protected:
    // The parameterized fixtures below inherit this, so the table is loaded once for their suites
    // too.
    static void SetUpTestSuite() { ASSERT_TRUE(textTable().loadBuiltIn()); }
    void TearDown() override { textTable().setCurrentLanguage(TextTable::SimplifiedChinese); }

    AlarmNotice notice{&textEntry};
};

// Cameras count from 0 here and in the notice, while the words count them from 1: camera 1 reads
// as "Camera 2". Region numbers are shown as they stand.
struct BannerCase {
    const char* name;
    int language;
    int machineType;
    int detect;
    std::vector<AlarmNotice::Camera> alarmed;
    const char* what;
    const char* todo;
};

class BannerWords : public AlarmNoticeTexts, public testing::WithParamInterface<BannerCase> { };

// The language is set before show(), and the first alarm of a new notice counts as a change, hence
// the true it returns.
TEST_P(BannerWords, NameTheCameraTheRegionsAndWhatToDoInTheOperatorsLanguage)
{
    const BannerCase& c = GetParam();
    textTable().setCurrentLanguage(c.language);
    EXPECT_TRUE(notice.show(true, c.detect, c.machineType, c.alarmed, 0));
    EXPECT_TRUE(notice.shown());
    EXPECT_EQ(notice.what().toStdString(), std::string(c.what));
    EXPECT_EQ(notice.todo().toStdString(), std::string(c.todo));
}

const char* const kTodoEnglish = "Take the part out of the mould, then press \"Re-detected\"";

// With machine type 0, detect 0 reads as product and detect 1 as mould; with type 1, detect 2 is
// the right product. Camera 1 with regions 3 and 5 gives "2号相机…区域 3、5", joined by the language's
// own separator. Two cameras take a line each. A camera that was not judged shows the reason in
// place of regions, and one judged without a region shows "--". The names become part of the test
// names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(Table, BannerWords,
    testing::Values(BannerCase{"ChineseMouldRegions", TextTable::SimplifiedChinese, 0, 1,
                        {{1, Evidence::kJudged, {3, 5}}}, "2号相机模腔报警：区域 3、5",
                        "请取出模内产品，然后按“重新检测”"},
        BannerCase{"EnglishTwoCameras", TextTable::English, 0, 1,
            {{0, Evidence::kJudged, {1}}, {1, Evidence::kJudged, {2, 4}}},
            "Camera 1 Mold alarm: region 1\nCamera 2 Mold alarm: region 2, 4", kTodoEnglish},
        BannerCase{"NotJudgedSaysWhy", TextTable::English, 0, 0, {{0, Evidence::kNoNewPicture, {}}},
            "Camera 1 Prod alarm: no new picture", kTodoEnglish},
        BannerCase{"NgWithoutARegionStillNamesTheCamera", TextTable::English, 0, 0,
            {{2, Evidence::kJudged, {}}}, "Camera 3 Prod alarm: region --", kTodoEnglish},
        BannerCase{"TwoColourRightProduct", TextTable::TraditionalChinese, 1, 2,
            {{0, Evidence::kJudged, {7}}}, "1號相機右成品報警：區域 7", "請取出模內產品，然後按「重新檢測」"},
        BannerCase{"Japanese", TextTable::Japanese, 0, 1, {{0, Evidence::kJudged, {2}}},
            "カメラ1 金型 アラーム：エリア 2", "金型内の製品を取り出してから「再検出」を押してください"}),
    [](const testing::TestParamInfo<BannerCase>& info) { return std::string(info.param.name); });

TEST_F(AlarmNoticeTexts, WithoutAnAlarmNothingIsShownAndTheFrameIsDark)
{
    notice.show(true, 1, 0, {{0, Evidence::kJudged, {1}}}, 0);
    // The camera is still in the list: the alarm flag alone ends the notice. This call changes
    // something and returns true; the same state again, at 200, returns false.
    EXPECT_TRUE(notice.show(false, 1, 0, {{0, Evidence::kJudged, {1}}}, 100));
    EXPECT_FALSE(notice.shown());
    EXPECT_TRUE(notice.what().isEmpty());
    EXPECT_TRUE(notice.todo().isEmpty());
    EXPECT_FALSE(notice.frameLit(100));
    EXPECT_FALSE(notice.show(false, 1, 0, {}, 200)) << "nothing changed";
}

// The frame is lit for 500 ms and dark for 500 ms, counted from the onset: at 10499 the alarm is
// 499 ms old and lit, at 10500 dark, at 11000 lit again.
TEST_F(AlarmNoticeTexts, FrameFlashesFromTheAlarmsOnset)
{
    notice.show(true, 1, 0, {{0, Evidence::kJudged, {1}}}, 10000);
    // This must not move the onset. Counted from 10300, the time 10500 would be only 200 ms in and
    // still lit.
    notice.show(true, 1, 0, {{0, Evidence::kJudged, {1}}}, 10300); // the same alarm goes on
    EXPECT_TRUE(notice.frameLit(10000));
    EXPECT_TRUE(notice.frameLit(10499));
    EXPECT_FALSE(notice.frameLit(10500));
    EXPECT_FALSE(notice.frameLit(10999));
    EXPECT_TRUE(notice.frameLit(11000));

    notice.show(false, 1, 0, {}, 12000);
    // The alarm was gone in between, so this is a new onset: 12250 is lit, and 12750, 500 ms
    // later, is dark.
    notice.show(true, 1, 0, {{0, Evidence::kJudged, {1}}}, 12250);
    EXPECT_TRUE(notice.frameLit(12250)) << "a new alarm starts lit";
    EXPECT_FALSE(notice.frameLit(12750));
}

// The requested and allowed layouts are a camera's index, counted from 0, or -1 for the view of
// all cameras.
struct LayoutCase {
    const char* name;
    bool alarm;
    std::vector<int> alarmedCameras;
    int requested;
    int allowed;
};

class AlarmLayout : public AlarmNoticeTexts, public testing::WithParamInterface<LayoutCase> { };

TEST_P(AlarmLayout, AnAlarmedCameraIsNeverPushedOffTheScreen)
{
    const LayoutCase& c = GetParam();
    std::vector<AlarmNotice::Camera> alarmed;
    for (int camera : c.alarmedCameras)
        alarmed.push_back({camera, Evidence::kJudged, {1}});
    notice.show(c.alarm, 1, 0, alarmed, 0);
    EXPECT_EQ(notice.allowedLayout(c.requested), c.allowed);
}

// A camera may be shown alone only if no other camera is alarmed. With cameras 0 and 1 alarmed, a
// request for camera 0 would hide camera 1, so the answer is -1.
INSTANTIATE_TEST_SUITE_P(Table, AlarmLayout,
    testing::Values(LayoutCase{"NoAlarmAnyCamera", false, {}, 1, 1},
        LayoutCase{"AnotherCameraKeepsAll", true, {0}, 1, -1},
        LayoutCase{"TheAlarmedCameraAlone", true, {0}, 0, 0},
        LayoutCase{"AllIsAlwaysAllowed", true, {0}, -1, -1},
        LayoutCase{"OneOfTwoAlarmedKeepsAll", true, {0, 1}, 0, -1}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// Read from a real controller: the camera whose product detection failed.
TEST_F(AlarmNoticeTexts, ReadsTheAlarmedCamerasFromTheController)
{
    textTable().setCurrentLanguage(TextTable::English);
    ControllerRig rig;
    rig.p()[133] = 1; // product detection
    rig.p()[72] = 5; // product delay, tenths
    rig.p()[147] = 1; // debounce, tenths
    rig.build(2);
    // Only detect 0, the product detection, fails, and only on the second station, so the alarm
    // must name camera 2.
    rig.stations[1]->verdict = [](int detect) { return detect != 0; };
    std::vector<CameraStation*> stations{rig.stations[0].get(), rig.stations[1].get()};

    notice.refresh(*rig.controller, stations, 0, rig.clock.monotonic_ms());
    EXPECT_FALSE(notice.shown());

    rig.advance(50);
    rig.setInput(0, true); // mould opening finished
    // Long enough for the product delay of 500 ms and the debounce of 100 ms set above.
    rig.advance(1000);
    ASSERT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    notice.refresh(*rig.controller, stations, 0, rig.clock.monotonic_ms());
    EXPECT_TRUE(notice.shown());
    // The scripted verdict is a bare yes or no and names no region, hence the "--".
    EXPECT_EQ(notice.what(), QStringLiteral("Camera 2 Prod alarm: region --"));
    EXPECT_EQ(notice.allowedLayout(0), -1) << "camera 1 alone would hide camera 2's alarm";
    EXPECT_EQ(notice.allowedLayout(1), 1);
}

} // namespace
