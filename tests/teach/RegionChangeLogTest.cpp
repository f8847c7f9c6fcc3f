/*
 * Compares an active region set with an edited copy and checks the sentences that describe the
 * difference, along with the flag for changed locating. The table test fills the same four regions
 * for each case, applies one edit to the copy and compares the whole list of sentences. The later
 * tests cover equal sets and a second display language. Since several parameters pack more than
 * one value into an int, the cases also check that a change in one part is reported without the
 * other.
 */
#include "teach/RegionChangeLog.h"

#include "tests/teach/EditorFakes.h"
#include "vision/Circle.h"
#include "vision/ClustomRect.h"
#include "vision/RegionParamSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The frame size passed to Translate when a case moves a shape.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Both corners belong to the rectangle, as in QRect.
std::unique_ptr<ROIInterface> rect(int left, int top, int right, int bottom)
{
    auto shape = std::make_unique<ClustomRect>();
    shape->setTopLeft(QPoint(left, top));
    shape->setBottomRight(QPoint(right, bottom));
    return shape;
}

std::unique_ptr<ROIInterface> circle(int x, int y, int radius)
{
    auto shape = std::make_unique<Circle>();
    shape->SetGeometry(x, y, radius, 0);
    return shape;
}

// Packs two 16-bit values into one int: halves(5, 90) is 5 * 65536 + 90 = 327770. The mask stops a
// negative low value from overwriting the high half, and the shift is done unsigned because
// shifting a negative int left was undefined before C++20.
int halves(int high, int low)
{
    return static_cast<int>((static_cast<uint32_t>(high) << 16) | (static_cast<uint32_t>(low) & 0xFFFFu));
}

// Camera 2, product detection: a defect rectangle, a position rectangle, a
// temperature rectangle and a spot circle, in that order.
void fillActive(RegionParamSet& set)
{
    // Counted from zero, so the sentences speak of camera 2.
    set.camera = 1;
    // For a defect region P1 is the minimum size 3, P2 the sensitivity 25 and P3 the alarm area
    // 100.
    set.AppendRegion(0, rect(10, 10, 60, 60), 3, 25, 100, kFunctionDefect);
    // For a position region P1 is the least match and P2 the search speed, both 10 here.
    set.AppendRegion(0, rect(100, 10, 150, 60), 10, 10, 10, kFunctionPosition);
    // The high half of P1 is the compensation, 5, and the low half of P2 the low temperature
    // alarm, 80.
    set.AppendRegion(
        0, rect(200, 10, 250, 60), halves(5, 90), halves(1, 80), halves(20, 120), kFunctionTemperature);
    // The low half of P1 holds two bytes, the maximum gradation 50 above the minimum 0; P2 and P3
    // are the minimum and maximum area.
    set.AppendRegion(0, circle(100, 150, 30), halves(0, 50 << 8), 80, 500, kFunctionSpot);
}

struct ChangeCase {
    const char* name;
    // Affects the wording: with 1, detection 2 is called the right product.
    int machineType;
    // Applied to the copy; the active set stays as the state to compare against.
    std::function<void(RegionParamSet&)> edit;
    // The complete list in order, compared character by character, so spacing and punctuation
    // count too.
    QStringList records;
    // True in the cases that change, add or remove a position or angle correction region, and
    // false for the other functions.
    bool locateChanged;
};

TEST(RegionChangeLog, WritesOneSentencePerChangedRegion)
{
    const editortest::Texts english;
    const std::vector<ChangeCase> cases = {
        {"added rectangle", 0,
            [](RegionParamSet& s) { s.AppendRegion(1, rect(20, 20, 40, 40), 3, 25, 100, kFunctionDefect); },
            {"Detection Mold of camera 2 Added rectangular  area 1, function is Defect Detection,the "
             "sensitivity "
             "is 25,, the filter size is 3, the alarm area is 100"},
            false},
        {"deleted circle", 0, [](RegionParamSet& s) { s.RemoveRegion(0, 3); },
            {"Detection Prod of camera 2 Deleted circle area 4, function is Spot Detection, the minimum "
             "gradation "
             "is 0,the maximum gradation is 50, the minimum area is 80,the maximum area is 500"},
            false},
        {"changed function", 0, [](RegionParamSet& s) { s.function[0][0] = kFunctionSpot; },
            {"Detection Prod of camera 2 Changed the rectangular  area 1, Changing the function from "
             "Defectto "
             "Spot Det"},
            false},
        {"defect sensitivity, area and minimum size", 0,
            [](RegionParamSet& s) {
                // The sentence does not follow the parameter order: it names P2, then P3, then P1.
                s.p1[0][0] = 5;
                s.p2[0][0] = 30;
                s.p3[0][0] = 150;
            },
            {"Detection Prod of camera 2 Changed the rectangular  area 1, The function is DefectDefect "
             "detection, "
             "Changing the sensitivity  from 25 to 30, Changing the area  from 100 to 150, Changing the "
             "minimun "
             "size from 3 to 5"},
            false},
        {"spot grey limits and minimum area", 0,
            [](RegionParamSet& s) {
                // 60 goes to the upper byte and 10 to the lower, 60 * 256 + 10 = 15370, so one
                // assignment changes both limits and yields two phrases.
                s.p1[0][3] = (60 << 8) | 10;
                s.p2[0][3] = 90;
            },
            {"Detection Prod of camera 2 Changed the circle area 4, The function is Spot DetSpot detection , "
             "Changing the minimum gradation from 0 to 10，Changing the maximum gradation from 50 to "
             "60，Changing "
             "the minimum area from 80 to 90"},
            false},
        {"target positioning", 0,
            [](RegionParamSet& s) {
                // The shape stays where it is; new search parameters alone are enough to set the
                // locating flag.
                s.p1[0][1] = 20;
                s.p2[0][1] = 12;
            },
            {"Detection Prod of camera 2 Changed the rectangular  area 2, The function is PositionTarget "
             "positioning , Changing the least match from 10 to 20, Changing the search speed from 10 to 12"},
            true},
        {"temperature low alarm and negative compensation", 0,
            [](RegionParamSet& s) {
                // The high half keeps its 1, so just the low alarm is reported, from 80 to 70.
                s.p2[0][2] = halves(1, 70);
                // The low half keeps its 90. The high half must be read as signed, or -3 would
                // appear as 65533.
                s.p1[0][2] = halves(-3, 90);
            },
            {"Detection Prod of camera 2 Changed the rectangular  area 3, The function is Temperature "
             "alarmTemperature alarm , Changing the Low temperature alarm from 80 to 70, Changing the "
             "Temperature "
             "compensation from 5 to -3"},
            false},
        {"shape moved", 0, [](RegionParamSet& s) { s.Shape(0, 0)->Translate(5, 0, kWidth, kHeight); },
            {"Detection Prod of camera 2 Changed the rectangular  area 1, The function is Defect,Detection "
             "position has been modified"},
            false},
        {"angle correction added on a two-colour machine", 1,
            [](RegionParamSet& s) {
                // The three parameters of an angle correction do not appear in its sentence, which
                // ends after the function name.
                s.AppendRegion(2, rect(20, 20, 40, 40), 1, 1, 1, kFunctionAngleCorrection);
            },
            {"Detection Right prod of camera 2 Added rectangular  area 1, function is 角度矫正"}, true},
        {"position deleted with the region after it moving up", 0,
            [](RegionParamSet& s) { s.RemoveRegion(0, 1); },
            {"Detection Prod of camera 2 Changed the rectangular  area 2, Changing the function from "
             "Positionto "
             "Temperature alarm,Detection position has been modified",
                "Detection Prod of camera 2 Changed the circle area 3, Changing the function from "
                "Temperature "
                "alarmto Spot Det,Detection position has been modified",
                "Detection Prod of camera 2 Deleted circle area 4, function is Spot Detection, the minimum "
                "gradation is 0,the maximum gradation is 50, the minimum area is 80,the maximum area is 500"},
            true},
    };
    for (const ChangeCase& c : cases) {
        // Adds the case name to a failure, since the cases share the same assertions.
        SCOPED_TRACE(c.name);
        RegionParamSet active;
        fillActive(active);
        RegionParamSet edit;
        // The copy must be independent, otherwise an edit would change both sets and no difference
        // would be found.
        edit.CopyFrom(active);
        c.edit(edit);

        // Regions are paired by index, not by identity. Removing index 1 moves the temperature
        // rectangle to 1 and the circle to 2, so that case yields two changes of function and, for
        // the vacant index 3, a deletion.
        const RegionChangeLog::Changes changes
            = RegionChangeLog(english.lookup(), c.machineType).Compare(active, edit);

        EXPECT_EQ(changes.records, c.records);
        EXPECT_EQ(changes.locateChanged, c.locateChanged);
    }
}

TEST(RegionChangeLog, EqualSetsGiveNoSentence)
{
    const editortest::Texts english;
    RegionParamSet active;
    fillActive(active);
    RegionParamSet edit;
    edit.CopyFrom(active);

    const RegionChangeLog::Changes changes = RegionChangeLog(english.lookup(), 0).Compare(active, edit);

    // Both parts of the result are checked, as the flag is separate from the sentences.
    EXPECT_TRUE(changes.records.isEmpty());
    EXPECT_FALSE(changes.locateChanged);
}

TEST(RegionChangeLog, SentencesFollowTheDisplayLanguage)
{
    const editortest::Texts chinese(TextTable::SimplifiedChinese);
    RegionParamSet active;
    fillActive(active);
    RegionParamSet edit;
    edit.CopyFrom(active);
    // Sensitivity from 25 to 30, the single change expected in the sentence below.
    edit.p2[0][0] = 30;

    const RegionChangeLog::Changes changes = RegionChangeLog(chinese.lookup(), 0).Compare(active, edit);

    EXPECT_EQ(changes.records,
        QStringList{"相机2的检测成品 修改了矩形 区域1，功能为缺陷缺陷检测，灵敏度由25改为30"});
}

} // namespace
