/*
 * Checks the monitor screen's wording, its verdict badges and the zoom arithmetic of the camera
 * view. The formatting tests call the screentexts functions directly, several with a stub lookup
 * that echoes the row number, so the expected string shows which table rows were used. Titles and
 * badges are read from a controller in a ControllerRig: parameters are set, the rig is built,
 * input 0 is raised and the rig's time is advanced past debounce and delay. The display language
 * and the table behind textTable() outlive a single test, so the tests that switch them finish on
 * Simplified Chinese.
 */
#include "monitor/ScreenTexts.h"
#include "app/DisplayLanguage.h"
#include "app/TextTable.h"
#include "monitor/VerdictLatency.h"
#include "monitor/ViewTransform.h"
#include "tests/monitor/ControllerRig.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenTexts, GridRowsFollowTheTilesPerRowRule)
{
    // Entry n - 1 holds the row sizes for n cameras. Up to three cameras share one row, four to
    // six go in rows of two, seven and eight in rows of three, and the last row takes the
    // remainder: 7 gives 3, 3, 1.
    const std::vector<std::vector<int>> expected
        = {{1}, {2}, {3}, {2, 2}, {2, 2, 1}, {2, 2, 2}, {3, 3, 1}, {3, 3, 2}};
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(screentexts::gridRowSizes(n), expected[static_cast<size_t>(n - 1)]) << n << " cameras";
    // No cameras means no rows at all, not one row of size zero.
    EXPECT_TRUE(screentexts::gridRowSizes(0).empty());
}

TEST(ScreenTexts, CycleTimeHasOneDecimalInFourCharacters)
{
    // The argument counts tenths of a second. The number is padded on the left to four characters,
    // so 87 becomes " 8.7"; 1234 needs five and is widened to "123.4" rather than cut.
    EXPECT_EQ(screentexts::cycleTimeText(0), QStringLiteral("周期 0.0秒"));
    EXPECT_EQ(screentexts::cycleTimeText(87), QStringLiteral("周期 8.7秒"));
    EXPECT_EQ(screentexts::cycleTimeText(1234), QStringLiteral("周期123.4秒"));
}

// The setter sees what the monitor added to the newest verdict, and how its word went out.
TEST(ScreenTexts, TheSetterSeesTheLatencyAsTheCycleBoxesSecondFigure)
{
    using WordOut = CycleLatency::WordOut;
    // The first three outcomes carry a measured figure and differ only in the word after it. With
    // kNone the -1 must appear as "--ms", never as a number. The last row repeats the first with
    // setter off, which drops the latency and keeps the cycle time.
    struct Case {
        WordOut out;
        qint64 latency_ms;
        bool setter;
        const char* text;
    } const cases[] = {
        {WordOut::kWritten, 12, true, "周期 8.7秒 12ms"},
        {WordOut::kUnchanged, 5, true, "周期 8.7秒 5ms 未变"},
        {WordOut::kHeld, 9, true, "周期 8.7秒 9ms 保持"},
        {WordOut::kNone, -1, true, "周期 8.7秒 --ms"},
        {WordOut::kWritten, 12, false, "周期 8.7秒"},
    };
    for (const Case& c : cases) {
        CycleLatency latency;
        latency.detect = 1;
        latency.out = c.out;
        latency.latency_ms = c.latency_ms;
        EXPECT_EQ(screentexts::cycleTimeText(87, latency, c.setter), QString::fromUtf8(c.text));
    }
}

TEST(ScreenTexts, HealthLineNamesTheFindingsInOrderAndSinceWhen)
{
    // Row 1132 is the sentence with its two placeholders and row 1140 the separator. Other rows
    // come back as "w" plus their number, so the expected text proves both which findings were
    // named and their order.
    const auto text = [](int row) {
        if (row == 1132)
            return QStringLiteral("View fault: %1 (since %2)");
        if (row == 1140)
            return QStringLiteral(", ");
        return QStringLiteral("w%1").arg(row);
    };
    // A fixed time keeps the result independent of the day the test runs. One hour earlier is
    // 13:32 on the same date, so the time alone is enough; one day earlier is 03-01 14:32, where
    // the time alone would mislead.
    const QDateTime now(QDate(2026, 3, 2), QTime(14, 32));
    EXPECT_EQ(screentexts::healthWarning(
                  true, kHealthFrozen | kHealthBlurred | kHealthShifted, now.addSecs(-3600), now, text),
        QStringLiteral("View fault: w1133, w1137, w1139 (since 13:32)"));
    EXPECT_EQ(screentexts::healthWarning(true, kHealthDark, now.addDays(-1), now, text),
        QStringLiteral("View fault: w1134 (since 03-01 14:32)"))
        << "a warning from another day shows its date";
    // With the first argument false the line stays empty, even though a finding bit is still set.
    EXPECT_TRUE(screentexts::healthWarning(false, kHealthDark, now, now, text).isEmpty());
}

TEST(ScreenTexts, CountersAreWhiteLabelsAndCyanNumbers)
{
    EXPECT_EQ(screentexts::tileCounters(12, 3, 456),
        QStringLiteral("<font style='color:#ffffff;'>帧率 </font><font style='color:#00ffff;'>12</font> "
                       "<font style='color:#ffffff;'>NG数 </font><font style='color:#00ffff;'>3</font> "
                       "<font style='color:#ffffff;'>总数 </font><font style='color:#00ffff;'>456</font> "));
}

TEST(ScreenTexts, IoNamesFollowTheMachineType)
{
    // Echoing the row number turns the expected lists into lists of table rows. Row 304 may appear
    // more than once, and channels without a row of their own get a generated name such as "I-6"
    // or "O-10".
    const auto text = [](int row) { return QString::number(row); };
    EXPECT_EQ(
        screentexts::inputNames(0, text).mid(0, 6), QStringList({"301", "302", "303", "304", "304", "I-6"}));
    EXPECT_EQ(screentexts::outputNames(1, text).mid(0, 5), QStringList({"305", "378", "307", "304", "304"}));
    EXPECT_EQ(screentexts::inputNames(2, text).mid(0, 5), QStringList({"379", "380", "381", "382", "304"}));
    EXPECT_EQ(screentexts::outputNames(2, text).last(), QStringLiteral("O-10"));
}

// Titles follow the controller through a real cycle: "Proc DLY" 0.5 s.
TEST(ScreenTexts, TileTitleShowsStateWordCountdownAndColour)
{
    ControllerRig rig;
    // The delay parameters count tenths of a second: 5 in [72] is the 0.5 s product delay, 8 in
    // [73] the 0.8 s mould delay.
    rig.p()[133] = 1;
    rig.p()[72] = 5;
    rig.p()[73] = 8;
    rig.p()[147] = 1;
    rig.build(2);
    // Camera indexes start at 0 but titles count from 1, so index 1 reads as camera 2.
    EXPECT_EQ(screentexts::tileTitle(*rig.controller, 1, 0),
        QStringLiteral("<font style='color:#00FF00;'>2号相机 成品 </font>"));
    rig.advance(50);
    rig.setInput(0, true);
    rig.advance(100 + 200); // debounced at 150 ms, 300 ms of the 500 ms product delay left
    const QString running = screentexts::tileTitle(*rig.controller, 0, 0);
    // Start and end are checked separately, leaving the detection name between them open. The
    // countdown is the remaining delay in seconds: 500 ms less the 200 ms elapsed since the
    // debounce gives 0.3.
    EXPECT_TRUE(running.startsWith(QStringLiteral("<font style='color:#00FF00;'>1号相机 ")));
    EXPECT_TRUE(running.endsWith(QStringLiteral(" 检测中 0.3</font>"))) << running.toStdString();
    rig.controller->SetStopDetect();
    const QString stopped = screentexts::tileTitle(*rig.controller, 0, 0);
    // Stopping replaces the countdown with the stopped word and turns the title from green to red.
    EXPECT_TRUE(stopped.contains(QStringLiteral("color:#FF0000;'>1号相机"))) << stopped.toStdString();
    EXPECT_TRUE(stopped.contains(QStringLiteral("停止中"))) << stopped.toStdString();
}

// A camera whose detection had nothing to judge says so on its tile, in the
// text table's words; the others do not.
TEST(ScreenTexts, TileTitleSaysACameraWithNothingToJudgeIsNotTaught)
{
    ControllerRig rig;
    rig.p()[133] = 1;
    rig.p()[72] = 5;
    rig.p()[147] = 1;
    rig.build(2);
    // Only camera 1 is untaught; camera 0 runs the same cycle as the control, so a mark that
    // appeared on both tiles would fail the test.
    rig.camera(1).taughtNothing = true;
    rig.advance(50);
    rig.setInput(0, true);
    rig.advance(100 + 500 + 10); // the product detection has run
    // The checks below mean something only after the detection has run once, hence the assertion
    // that ends the test otherwise.
    ASSERT_EQ(rig.camera(1).runs(0), 1);
    const auto text = [](int row) { return QStringLiteral("T%1").arg(row); };
    EXPECT_TRUE(screentexts::tileTitle(*rig.controller, 1, 0, text).contains(QStringLiteral(" T1183")));
    EXPECT_FALSE(screentexts::tileTitle(*rig.controller, 0, 0, text).contains(QStringLiteral("T1183")));
    // The verdict stays ok here, so the badge cannot be derived from that flag alone: it would
    // show a green OK for a camera that judged nothing.
    EXPECT_TRUE(rig.controller->verdict(1).ok) << "nothing to judge is no NG";
    EXPECT_EQ(screentexts::tileBadge(*rig.controller, 1, true), screentexts::TileBadge::kNotTaught)
        << "nor is it a green OK";
    EXPECT_EQ(screentexts::tileBadge(*rig.controller, 0, true), screentexts::TileBadge::kOk);
    // The row in every language of the compiled-in table.
    TextTable table;
    ASSERT_TRUE(table.loadBuiltIn());
    // Indexed by language number, so the order must match the table's and there must be one word
    // for each of the kLanguages; a shorter list would be read past its end.
    const char* const words[] = {"未示教", "not taught", "未示教", "未教示"};
    for (int language = 0; language < TextTable::kLanguages; ++language) {
        table.setCurrentLanguage(language);
        EXPECT_EQ(table.text(1183), QString::fromUtf8(words[language])) << language;
    }
}

TEST(ScreenTexts, DetectionNamesByMachineType)
{
    // The first argument is the machine type, the second the detection's index within its cycle.
    EXPECT_EQ(screentexts::detectionName(1, 0), QStringLiteral("模腔"));
    EXPECT_EQ(screentexts::detectionName(2, 1), QStringLiteral("右成品"));
    EXPECT_EQ(screentexts::detectionName(3, 2), QStringLiteral("右模腔"));
}

// The compiled-in translations reach the tile and the bottom bar; Chinese is
// the literal itself.
TEST(ScreenTexts, TileAndCycleTextsFollowTheDisplayLanguage)
{
    struct Case {
        int language;
        const char* title;
        const char* cycle;
        const char* heldForSetter;
    };
    const Case cases[] = {
        {TextTable::SimplifiedChinese, "2号相机 成品 停止中", "周期 8.7秒", "周期 8.7秒 9ms 保持"},
        {TextTable::English, "Camera 2 Prod Stopped", "Cycle 8.7s", "Cycle 8.7s 9ms held"},
        {TextTable::TraditionalChinese, "2號相機 成品 停止中", "週期 8.7秒", "週期 8.7秒 9ms 保持"},
        {TextTable::Japanese, "カメラ2 製品 停止中", "サイクル 8.7秒", "サイクル 8.7秒 9ms 保持"},
    };
    CycleLatency held;
    held.detect = 1;
    held.out = CycleLatency::WordOut::kHeld;
    held.latency_ms = 9;
    ControllerRig rig;
    rig.build(2);
    // Stopping first gives a fixed state word without a countdown, so one title per language is
    // enough.
    rig.controller->SetStopDetect();
    for (const Case& c : cases) {
        // The text functions below take no language argument and follow this setting, so a failed
        // switch would make the comparisons for this case meaningless.
        ASSERT_TRUE(setDisplayLanguage(c.language)) << c.language;
        EXPECT_TRUE(screentexts::tileTitle(*rig.controller, 1, 0).contains(QString::fromUtf8(c.title)))
            << screentexts::tileTitle(*rig.controller, 1, 0).toStdString();
        EXPECT_EQ(screentexts::cycleTimeText(87), QString::fromUtf8(c.cycle));
        EXPECT_EQ(screentexts::cycleTimeText(87, held, true), QString::fromUtf8(c.heldForSetter));
    }
    // Restores the language that the Chinese literals in the other tests rely on.
    setDisplayLanguage(TextTable::SimplifiedChinese);
}

TEST(ViewTransform, EnlargingStopsAtThirtyTwo)
{
    ViewTransform view;
    // Each step multiplies by 1.2. Nineteen steps give about 31.9 and the twentieth would pass 32,
    // so thirty steps, about 237 without a limit, show that the scale stays at the cap.
    for (int i = 0; i < 30; ++i)
        view.scale(+1);
    EXPECT_DOUBLE_EQ(view.scaleX(), ViewTransform::kMaxScale);
    EXPECT_DOUBLE_EQ(view.scaleY(), ViewTransform::kMaxScale);
}

TEST(ViewTransform, ReducingNearOneReturnsToExactlyOneWithOffsetsCleared)
{
    ViewTransform view;
    view.setScaleOrigin(400, 300);
    view.scale(+1); // 1.2
    // The move adds an offset that zooming back about the same origin would not undo, so the zeros
    // below show that the offsets are really cleared on the return to 1.
    view.move(3, -2);
    view.scale(-1); // back to 1.0 (1.2 / 1.2)
    EXPECT_DOUBLE_EQ(view.scaleX(), 1.0);
    EXPECT_DOUBLE_EQ(view.offsetX(), 0.0);
    EXPECT_DOUBLE_EQ(view.offsetY(), 0.0);

    // 1.15 / 1.2 is below 1.1: exactly 1.
    ViewTransform near;
    near.scale(+1);
    near.scale(+1); // 1.44
    near.scale(-1); // 1.2
    near.scale(-1); // 1.0
    EXPECT_DOUBLE_EQ(near.scaleY(), 1.0);
}

TEST(ViewTransform, ZoomKeepsTheOriginPut)
{
    ViewTransform view;
    view.setScaleOrigin(500, 200);
    // Offset plus 500 times scale is where the origin point lands on screen. It starts at 0 + 500
    // = 500; after two steps the scale is 1.44, so the offset must be -220 to keep it there.
    const double beforeX = view.offsetX() + 500 * view.scaleX();
    view.scale(+1);
    view.scale(+1);
    EXPECT_NEAR(view.offsetX() + 500 * view.scaleX(), beforeX, 1e-9);
    // Back at 1.2, still above the range that returns to 1, so the offsets are kept: -40 + 200 *
    // 1.2 = 200.
    view.scale(-1);
    EXPECT_NEAR(view.offsetY() + 200 * view.scaleY(), 200, 1e-9);
}

} // namespace

namespace {

// A standard machine on the bench: product detection 0.5 s after the mould
// opens (debounce 0.1 s), one camera.
void startOneCamera(ControllerRig& rig)
{
    rig.p()[133] = 1;
    rig.p()[72] = 5;
    rig.p()[73] = 8;
    rig.p()[147] = 1;
    rig.build(1);
    rig.advance(50);
}

using screentexts::TileBadge;

TEST(TileBadge, GreenOkOnlyForAJudgedOkVerdict)
{
    ControllerRig rig;
    startOneCamera(rig);
    EXPECT_EQ(screentexts::tileBadge(*rig.controller, 0, true), TileBadge::kNotJudged)
        << "a fresh installation has judged nothing";
    // A lost camera is reported before anything else, whether or not a verdict exists.
    EXPECT_EQ(screentexts::tileBadge(*rig.controller, 0, false), TileBadge::kLost);

    rig.setInput(0, true); // mould opening finished
    // Debounce and delay take 600 ms together, so 700 ms is enough for the product detection to
    // have judged.
    rig.advance(700); // the product detection judged OK
    EXPECT_EQ(screentexts::tileBadge(*rig.controller, 0, true), TileBadge::kOk);
    EXPECT_EQ(screentexts::tileBadge(*rig.controller, 0, false), TileBadge::kLost)
        << "a lost camera's last OK is no OK";

    // Queues the answer to the confirmation that SlotStartStop asks for. The OK from above then
    // has to give way to the stopped badge.
    rig.prompt.confirms = {true};
    rig.controller->SlotStartStop();
    ASSERT_EQ(rig.controller->detectionMode(), CycleController::kStopped);
    EXPECT_EQ(screentexts::tileBadge(*rig.controller, 0, true), TileBadge::kStopped);
}

TEST(TileBadge, AlarmShowsNgAndDontDetectLetsThroughWithoutOk)
{
    ControllerRig rig;
    startOneCamera(rig);
    // Fails detection 0, the product, and passes the others, so the alarm comes from the first
    // judgement of the cycle.
    rig.camera().verdict = [](int detect) { return detect != 0; };
    rig.setInput(0, true);
    rig.advance(700);
    ASSERT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    EXPECT_EQ(screentexts::tileBadge(*rig.controller, 0, true), TileBadge::kNg)
        << "the alarm stops detection, but its camera shows its NG";

    rig.controller->editorDontDetectAll();
    // Ensures the alarm has been left; otherwise the badge below would still be describing the NG.
    ASSERT_NE(rig.controller->displayState(), CycleController::kAlarmShown);
    EXPECT_EQ(screentexts::tileBadge(*rig.controller, 0, true), TileBadge::kLetThrough)
        << "the part may still be in the mould";
}

TEST(TileBadge, WordsComeFromTheTextTableAndOnlyVerdictsReadOkOrNg)
{
    // This is the shared table that textEntry reads, so it must be loaded before a word is looked
    // up.
    ASSERT_TRUE(textTable().loadBuiltIn());
    textTable().setCurrentLanguage(TextTable::English);
    EXPECT_EQ(screentexts::tileBadgeText(TileBadge::kOk, &textEntry), QStringLiteral("OK"));
    EXPECT_EQ(screentexts::tileBadgeText(TileBadge::kNg, &textEntry), QStringLiteral("NG"));
    EXPECT_EQ(screentexts::tileBadgeText(TileBadge::kNotJudged, &textEntry), QStringLiteral("not judged"));
    EXPECT_EQ(screentexts::tileBadgeText(TileBadge::kLetThrough, &textEntry), QStringLiteral("let through"));
    EXPECT_EQ(screentexts::tileBadgeText(TileBadge::kStopped, &textEntry), QStringLiteral("stopping"));
    EXPECT_EQ(screentexts::tileBadgeText(TileBadge::kLost, &textEntry), QStringLiteral("camera lost"));
    EXPECT_EQ(screentexts::tileBadgeText(TileBadge::kNotTaught, &textEntry), QStringLiteral("not taught"));
    // The same badge now reads in Chinese, showing that the word is looked up at each call; the
    // shared table is also left in this language.
    textTable().setCurrentLanguage(TextTable::SimplifiedChinese);
    EXPECT_EQ(screentexts::tileBadgeText(TileBadge::kNotJudged, &textEntry), QStringLiteral("未检测"));
}

} // namespace
