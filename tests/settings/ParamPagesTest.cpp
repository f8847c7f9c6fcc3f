/*
 * Checks the settings pages as a path from parameter to widget and back: a value is put into
 * state.editParams, load() shows it, a touch or a new choice changes the widget, and store()
 * writes it back. Tables of cases cover the plain number boxes, switches and combo boxes, with one
 * test body for each kind. Single tests then cover the parameters that break the simple pattern,
 * such as values outside a widget's range or one widget that writes several parameters. Nothing
 * reaches the edit copy from a widget until store() runs.
 */
#include "settings/ui/AdvanceParamWidget.h"
#include "settings/ui/CameraParamWidget.h"
#include "settings/ui/InputOutputParamWidget.h"
#include "settings/ui/SystemParamWidget.h"
#include "tests/settings/PageRig.h"
#include "widgets/ComboBox.h"
#include "widgets/Edit.h"

#include <QDir>

#include <memory>

namespace {

enum class Page { System, Camera, InputOutput, Advanced };

// A label: the table's text for an English text, else the fixed Chinese text.
struct Label {
    // Exactly one of the two is set for a real label. With both null the label stands for no text.
    const char* english;
    const char* fixed;
    // Runs inside the test, not when the case table is built, so the text comes from the language
    // then in use. The lookup is passed in because the rig's text() is protected and this struct
    // lies outside the fixture.
    QString resolve(QString (*lookup)(const char*)) const
    {
        return english ? lookup(english) : QString::fromUtf8(fixed);
    }
};

// These two helpers keep the tables short and make plain in each row whether the caption follows
// the language or is fixed.
constexpr Label en(const char* english)
{
    return {english, nullptr};
}
constexpr Label zh(const char* fixed)
{
    return {nullptr, fixed};
}

class Pages : public PageRig {
protected:
    // Gives each call a new page with its own context, so no widget state carries over from
    // another case.
    std::unique_ptr<TabParamWidget> make(Page page)
    {
        switch (page) {
        case Page::System:
            return std::make_unique<SystemParamWidget>(context());
        case Page::Camera:
            return std::make_unique<CameraParamWidget>(context());
        case Page::InputOutput:
            return std::make_unique<InputOutputParamWidget>(context());
        case Page::Advanced:
            return std::make_unique<AdvanceParamWidget>(context());
        }
        // The switch handles each value of the enum; this line satisfies compilers that still
        // expect a return after it.
        return nullptr;
    }
};

// --- number boxes: every row's parameter, range, divisor and unit -------------------------------

struct BoxCase {
    Page page;
    Label label;
    // Index into the parameter block, not a row of the text table.
    int param;
    int minimum;
    int maximum;
    // Stored units in one shown unit. With 10, a stored 35 is shown as 3.5; with 1, both numbers
    // are the same.
    int divisor;
    Label unit; // {nullptr, nullptr}: none
    int stored; // loaded, then one "+" step
    // The text right after loading, before the step. It is written out instead of computed, so a
    // mistake in the page's formatting cannot repeat itself here.
    const char* shown;
};

constexpr Label kNoUnit{nullptr, nullptr};
constexpr Label kSeconds = zh("秒");

class NumberBoxes : public Pages, public testing::WithParamInterface<BoxCase> { };

// Loads a row's value, checks the box's text, range, step captions and unit, then taps "+" and
// stores. For the first row 35 is shown as 3.5, and one step stores 36.
TEST_P(NumberBoxes, ShowStoredValueAndStoreOneStepMore)
{
    const BoxCase& c = GetParam();
    state.editParams[c.param] = c.stored;
    const auto page = make(c.page);
    page->load();

    EditBox* numberBox = box(page.get(), c.label.resolve(&PageRig::text));
    ASSERT_NE(nullptr, numberBox);
    EXPECT_EQ(QString::fromUtf8(c.shown), numberBox->field()->text());
    EXPECT_EQ(c.minimum, numberBox->minimum());
    EXPECT_EQ(c.maximum, numberBox->maximum());
    // The captions are in shown units while the steps are in stored ones: a step of 1 with divisor
    // 10 reads "+ 0.1", and a step of -5 reads "- 0.5".
    EXPECT_EQ(
        c.divisor == 10 ? QStringLiteral("+ 0.1") : QStringLiteral("+ 1"), numberBox->stepButton(1)->text());
    EXPECT_EQ(
        c.divisor == 10 ? QStringLiteral("- 0.5") : QStringLiteral("- 5"), numberBox->stepButton(-5)->text());
    // A box without a unit has no unit label at all. Both sides turn that into an empty string, so
    // one comparison covers rows with and without a unit.
    const QString unit = c.unit.english || c.unit.fixed ? c.unit.resolve(&PageRig::text) : QString();
    EXPECT_EQ(unit, numberBox->field()->unitLabel() ? numberBox->field()->unitLabel()->text() : QString());

    // The button changes the box alone; the parameter follows at store().
    touch(numberBox->stepButton(1));
    page->store();
    EXPECT_EQ(c.stored + 1, state.editParams[c.param]);
}

// The stored values lie inside their range and below the maximum, so the "+" step is never cut
// off; Offset goes from 7999 to exactly its limit of 8000. Rows such as 20 shown as "2" and 10
// shown as "1" also check that a zero after the point is dropped.
INSTANTIATE_TEST_SUITE_P(EveryRow, NumberBoxes,
    testing::Values(BoxCase{Page::System, zh("成品延時"), 72, 0, 10000, 10, kSeconds, 35, "3.5"},
        BoxCase{Page::System, zh("模腔延时"), 73, 0, 10000, 10, kSeconds, 20, "2"},
        BoxCase{Page::System, zh("一次延时"), 341, 0, 10000, 10, kSeconds, 7, "0.7"},
        BoxCase{Page::System, zh("二次延时"), 342, 0, 10000, 10, kSeconds, 123, "12.3"},
        BoxCase{Page::System, zh("模腔重檢"), 143, 0, 10, 1, kNoUnit, 2, "2"},
        BoxCase{Page::System, zh("过滤尺寸"), 149, 1, 10, 1, kNoUnit, 3, "3"},
        BoxCase{Page::System, zh("报警面积"), 150, 0, 1000, 1, kNoUnit, 100, "100"},
        BoxCase{Page::Camera, en("Speed"), 139, 0, 32, 1, kNoUnit, 12, "12"},
        BoxCase{Page::InputOutput, en("I-Time"), 146, 0, 10000, 1, en("S"), 60, "60"},
        BoxCase{Page::InputOutput, en("Ejector P"), 144, 0, 1000, 10, en("S"), 15, "1.5"},
        BoxCase{Page::InputOutput, en("Clamp P"), 145, 0, 1000, 10, en("S"), 5, "0.5"},
        BoxCase{Page::InputOutput, en("Pre-Cut"), 192, 0, 100, 10, en("S"), 10, "1"},
        BoxCase{Page::InputOutput, en("Shake erase time"), 147, 0, 100, 10, en("S"), 3, "0.3"},
        BoxCase{Page::InputOutput, zh("报警时长"), 148, 0, 100, 10, en("S"), 30, "3"},
        BoxCase{Page::Advanced, en("Offset"), 174, 1, 8000, 1, kNoUnit, 8000 - 1, "7999"},
        BoxCase{Page::Advanced, en("Amplify"), 140, 0, 4, 1, kNoUnit, 2, "2"},
        BoxCase{Page::Advanced, en("Min Spot"), 185, 1, 20, 1, kNoUnit, 3, "3"},
        BoxCase{Page::Advanced, en("Angle"), 200, 0, 180, 1, kNoUnit, 45, "45"},
        BoxCase{Page::Advanced, en("Scr Off"), 138, 30, 9999, 1, en("S"), 600, "600"},
        BoxCase{Page::Advanced, en("A-Logout"), 141, 0, 1000, 1, en("S"), 0, "0"},
        BoxCase{Page::Advanced, en("Temp number"), 135, 1, 100, 1, kNoUnit, 10, "10"},
        BoxCase{Page::Advanced, en("NG-Rec"), 136, 0, 500, 1, kNoUnit, 50, "50"},
        BoxCase{Page::Advanced, en("OK-Rec"), 137, 0, 500, 1, kNoUnit, 0, "0"}));

// Covers the steps the table leaves out. From 35, the +5 button gives 40, shown as "4", and the -1
// button then gives 39.
TEST_F(Pages, DelayStepsByTenthAndHalfSecondInStoredUnits)
{
    state.editParams[72] = 35;
    SystemParamWidget page(context());
    page.load();
    EditBox* delay = box(&page, QStringLiteral("成品延時"));
    touch(delay->stepButton(5));
    EXPECT_EQ(QStringLiteral("4"), delay->field()->text());
    touch(delay->stepButton(-1));
    page.store();
    EXPECT_EQ(39, state.editParams[72]);
}

// Zero lies below the box's minimum of 30 but is a value of its own, so loading must show it as 0
// and not raise it to 30.
TEST_F(Pages, ScreenOffKeepsZeroForNever)
{
    state.editParams[138] = 0;
    AdvanceParamWidget page(context());
    page.load();
    EditBox* screenOff = box(&page, text("Scr Off"));
    EXPECT_EQ(QStringLiteral("0"), screenOff->field()->text());
    // One step up and one down do not lead back to 0: they end at 30. Zero can still be set
    // directly, as the last part shows, and is then stored unchanged.
    touch(screenOff->stepButton(1));
    touch(screenOff->stepButton(-1));
    page.store();
    EXPECT_EQ(30, state.editParams[138]); // stepping starts from the minimum
    screenOff->setValue(0);
    page.store();
    EXPECT_EQ(0, state.editParams[138]);
}

// Opening and storing a page must not alter a setting the operator did not touch, even if the box
// cannot show it. The box shows 50 as its maximum of 20, and an untouched store leaves 50.
TEST_F(Pages, ValueBeyondABoxsRangeIsKeptUntilTheBoxIsTouched)
{
    state.editParams[185] = 50; // "Min Spot", loadable up to 100, shown up to 20
    AdvanceParamWidget page(context());
    page.load();
    EditBox* minSpot = box(&page, text("Min Spot"));
    EXPECT_EQ(QStringLiteral("20"), minSpot->field()->text());
    page.store();
    EXPECT_EQ(50, state.editParams[185]);
    // The step counts from the 20 on display, not from the hidden 50, so the result is 19 and not
    // 49.
    touch(minSpot->stepButton(-1));
    page.store();
    EXPECT_EQ(19, state.editParams[185]);
}

// --- check boxes: every switch's parameter ----------------------------------------------------

struct CheckCase {
    Page page;
    Label label;
    int param;
};

class Switches : public Pages, public testing::WithParamInterface<CheckCase> { };

// Any nonzero value means on, for which 7 stands here, but storing after a touch writes just 0 or
// 1. Turning the switch off and on again therefore leaves 1, not the 7 it started with.
TEST_P(Switches, ShowNonzeroAsCheckedAndStoreOneOrZero)
{
    const CheckCase& c = GetParam();
    const auto page = make(c.page);
    // Found before the first load(), since the captions are set when the page is built. The same
    // box is then loaded twice, which also shows that load() clears an old state.
    CheckBox* box = check(page.get(), c.label.resolve(&PageRig::text));
    ASSERT_NE(nullptr, box);

    state.editParams[c.param] = 0;
    page->load();
    EXPECT_FALSE(box->isChecked());
    state.editParams[c.param] = 7;
    page->load();
    EXPECT_TRUE(box->isChecked());

    // The box is checked at this point, so the first touch stores 0 and the second stores 1.
    touch(box);
    page->store();
    EXPECT_EQ(0, state.editParams[c.param]);
    touch(box);
    page->store();
    EXPECT_EQ(1, state.editParams[c.param]);
}

// Each row checks its own parameter and no other. Some of the camera page's switches also turn on
// parameter 169, which has its own test further down.
INSTANTIATE_TEST_SUITE_P(EveryRow, Switches,
    testing::Values(CheckCase{Page::System, zh("启用成品检测"), 133},
        CheckCase{Page::System, zh("半自動"), 118}, CheckCase{Page::System, zh("模腔参数同步成品参数"), 127},
        CheckCase{Page::System, zh("启用密码保护"), 131}, CheckCase{Page::System, zh("模板自动更新"), 132},
        CheckCase{Page::Camera, en("Automatic shading"), 194},
        CheckCase{Page::Camera, en("No lens optimization"), 184},
        CheckCase{Page::Camera, en("Color camera instead of monochrome"), 182},
        CheckCase{Page::Camera, en("Gray channel instead of color"), 183},
        CheckCase{Page::Camera, en("Use External Trigger"), 306},
        CheckCase{Page::Camera, en("Display all the parameters"), 169},
        CheckCase{Page::Camera, en("Enable the defect detection algorithm"), 165},
        CheckCase{Page::Camera, en("Enable the spot detection algorithm"), 166},
        CheckCase{Page::Camera, en("Enable ignore area algorithm"), 167},
        CheckCase{Page::Camera, en("Enable manually editing to locate area"), 168},
        CheckCase{Page::Camera, en("Enable black area"), 195},
        CheckCase{Page::Camera, en("Enable white area"), 196},
        CheckCase{Page::Camera, en("Enable similarity"), 199},
        CheckCase{Page::Camera, en("Enable white number"), 197},
        CheckCase{Page::Camera, en("Temperature alarm"), 198},
        CheckCase{Page::Camera, en("Match template brightness"), 179},
        CheckCase{Page::Camera, en("Angle correction"), 180},
        CheckCase{Page::InputOutput, en("Stop clamping when stopping detection"), 128},
        CheckCase{Page::InputOutput, en("Cut ejector when clamping"), 130},
        CheckCase{Page::InputOutput, en("No ejector signal control in prod"), 151},
        CheckCase{Page::InputOutput, en("Ejector pulse when NG in prod, don't' alarm"), 152},
        CheckCase{Page::InputOutput, en("OK and NG output pulses"), 156},
        CheckCase{Page::InputOutput, en("Cut the clamping at fixed time after mold ok"), 154},
        CheckCase{Page::InputOutput, en("Cut the ejector at fixed time after Prod ok"), 155},
        CheckCase{Page::InputOutput, en("Safety door trigger detection"), 170},
        CheckCase{Page::InputOutput, en("Open the safety door to lift the alarm"), 164},
        CheckCase{Page::InputOutput, en("Cut ejector signal when pro detect alarm"), 157},
        CheckCase{Page::InputOutput, en("Cut clamp signal when mold detect alarm"), 158},
        CheckCase{Page::InputOutput, zh("检测信号分离"), 159},
        CheckCase{Page::InputOutput, zh("温度检测报警不停机"), 160},
        CheckCase{Page::Advanced, en("Display factory param"), 188},
        CheckCase{Page::Advanced, en("Display manual snapshot"), 186},
        CheckCase{Page::Advanced, en("Don't detect this password protection"), 161},
        CheckCase{Page::Advanced, en("Add to template password protection"), 162},
        CheckCase{Page::Advanced, en("stop detect password protection"), 163},
        CheckCase{Page::Advanced, en("NG image"), 175},
        CheckCase{Page::Advanced, en("real-time display ROI"), 176},
        CheckCase{Page::Advanced, zh("启用结果统计"), 172}, CheckCase{Page::Advanced, en("Use Log"), 177},
        CheckCase{Page::Advanced, en("Temperature waveform"), 187}));

// This switch does not follow the 0 and 1 of the others: -1 is off, and 0 and 5 both count as on.
// Reading it as a plain nonzero test would swap the two states.
TEST_F(Pages, MotionCorrectionIsOnAtZeroAndOffAtMinusOne)
{
    struct Case {
        int stored;
        bool shown;
    };
    SystemParamWidget page(context());
    CheckBox* motion = check(&page, QStringLiteral("运动矫正"));
    for (const Case c : {Case{-1, false}, Case{0, true}, Case{5, true}}) {
        state.editParams[129] = c.stored;
        page.load();
        EXPECT_EQ(c.shown, motion->isChecked()) << c.stored;
        page.store();
        // Storing brings the value to one of two forms even without a touch: 5 becomes 0, while -1
        // stays -1.
        EXPECT_EQ(c.shown ? 0 : -1, state.editParams[129]) << c.stored;
    }
    // The last round loaded 5, so the box is checked and this touch turns it off.
    touch(motion); // now off
    page.store();
    EXPECT_EQ(-1, state.editParams[129]);
}

// These detections need the full set of parameters on display, so switching one on also sets 169
// and checks its box.
TEST_F(Pages, AnAreaOrTemperatureSwitchTurnsOnDisplayAllParameters)
{
    CameraParamWidget page(context());
    CheckBox* displayAll = check(&page, text("Display all the parameters"));
    for (const char* english : {"Enable the spot detection algorithm", "Enable white area",
             "Enable black area", "Enable white number", "Temperature alarm"}) {
        // Cleared in each round, or the 1 from the round before would let a switch pass that does
        // nothing to 169.
        state.editParams[169] = 0;
        page.load();
        CheckBox* needsAll = check(&page, text(english));
        touch(needsAll);
        page.store();
        EXPECT_EQ(1, state.editParams[169]) << english;
        EXPECT_TRUE(displayAll->isChecked()) << english;
        // Turns the switch off again, so the next round tests its own switch with the others off.
        touch(needsAll);
        page.store();
    }
    // The counterexample: similarity is a switch on the same page but must leave 169 at 0.
    state.editParams[169] = 0;
    page.load();
    touch(check(&page, text("Enable similarity")));
    page.store();
    EXPECT_EQ(0, state.editParams[169]);
}

// The switch travels through the two callbacks of the context. Comparing the whole edit copy
// before and after shows that storing the page touches no parameter on the way.
TEST_F(Pages, SaveAllAsTestImagesIsTheMainWindowsSwitchNotAParameter)
{
    // Starts on, so the test sees load() check the box and store() hand back the change to off.
    saveAllAsTestImages = true;
    const SystemParams before = state.editParams;
    AdvanceParamWidget page(context());
    page.load();
    EXPECT_TRUE(page.saveAllAsTestImages()->isChecked());
    touch(page.saveAllAsTestImages());
    page.store();
    EXPECT_FALSE(saveAllAsTestImages);
    EXPECT_TRUE(before == state.editParams);
}

// --- combo boxes ------------------------------------------------------------------------------

struct ComboCase {
    Label label;
    int param;
    // In list order, because the position of an entry is the number that is stored for it.
    std::vector<Label> items;
};

class IoChoices : public Pages, public testing::WithParamInterface<ComboCase> { };

// Compares the full list of entries first: an entry missing or moved would shift the meaning of
// the stored numbers even if each caption were still right.
TEST_P(IoChoices, ShowTheEntryAtTheStoredPositionAndStoreTheChosenOne)
{
    const ComboCase& c = GetParam();
    InputOutputParamWidget page(context());
    QComboBox* choice = combo(&page, c.label.resolve(&PageRig::text));
    ASSERT_NE(nullptr, choice);
    QStringList expected;
    for (const Label& item : c.items)
        expected << item.resolve(&PageRig::text);
    QStringList items;
    for (int i = 0; i < choice->count(); ++i)
        items << choice->itemText(i);
    EXPECT_EQ(expected, items);

    // Uses the two ends of the list. With four entries, 3 is loaded and must select the last one,
    // then choosing the first must store 0.
    const int last = static_cast<int>(c.items.size()) - 1;
    state.editParams[c.param] = last;
    page.load();
    EXPECT_EQ(last, choice->currentIndex());
    choice->setCurrentIndex(0);
    page.store();
    EXPECT_EQ(0, state.editParams[c.param]);
}

// The leading spaces belong to the texts in the table; the lookup compares exactly, so without
// them no row would be found.
const std::vector<Label> kStates{en("  Break"), en("  Close")};

INSTANTIATE_TEST_SUITE_P(EveryRow, IoChoices,
    testing::Values(
        ComboCase{en("Iuput 4 used for"), 153, {en("    RSV"), en("   Open"), en("  Safety"), en("   Back")}},
        ComboCase{
            en("Output 4 used for"), 173, {en("    RSV"), en("    Clmp"), en("    Thim"), en("    Alrm")}},
        ComboCase{en("Output 1 initial state"), 108, kStates},
        ComboCase{en("Output 2 initial state"), 109, kStates},
        ComboCase{en("Alarm initial state"), 110, kStates},
        ComboCase{en("Output 4 initial state"), 111, kStates}));

// One combo box stands for the six parameters 112 to 117. It shows the value of 112 and store()
// writes the choice to all six.
TEST_F(Pages, OutputFiveStateIsStoredForOutputsFiveToTen)
{
    InputOutputParamWidget page(context());
    QComboBox* later = combo(&page, text("Output %1 initial state").arg(5));
    ASSERT_EQ(page.laterOutputsCombo(), later);
    // A mixed start, 0 in 112 and 1 in the other five, shows which parameter the box reads. An
    // untouched store then makes all six 0, so differing values do not survive it.
    for (int p = 112; p <= 117; ++p)
        state.editParams[p] = p == 112 ? 0 : 1;
    page.load();
    EXPECT_EQ(0, later->currentIndex());
    page.store();
    for (int p = 112; p <= 117; ++p)
        EXPECT_EQ(0, state.editParams[p]) << p;
    later->setCurrentIndex(1);
    page.store();
    for (int p = 112; p <= 117; ++p)
        EXPECT_EQ(1, state.editParams[p]) << p;
}

// The box must follow the machine type at once when the operator changes it, and also when load()
// brings a stored type. Types 1 and 2 show it, type 0 hides it.
TEST_F(Pages, MouldSideShowsForTwoColourAndTurntableMachinesOnly)
{
    state.editParams[190] = 0;
    InputOutputParamWidget page(context());
    page.load();
    // isVisible() is false for any child of a window that is not shown, so without this the checks
    // for a visible box could not pass.
    page.show();
    EXPECT_FALSE(page.mouldSideCombo()->isVisible());
    for (const int type : {1, 2}) {
        page.machineTypeCombo()->setCurrentIndex(type);
        EXPECT_TRUE(page.mouldSideCombo()->isVisible()) << type;
    }
    page.machineTypeCombo()->setCurrentIndex(0);
    EXPECT_FALSE(page.mouldSideCombo()->isVisible());

    // The box was hidden just before, so this shows that load() alone brings it back.
    state.editParams[190] = 2;
    page.load();
    EXPECT_TRUE(page.mouldSideCombo()->isVisible());
    page.store();
    EXPECT_EQ(2, state.editParams[190]);
}

// A stored 3 is shown as "All molds", and storing without a new choice must leave it at 3.
// Choosing entry 1 afterwards stores 1, so the kept value gives way to a real choice.
TEST_F(Pages, AllMouldsStoredAsThreeStaysThreeUntilAnotherSideIsChosen)
{
    // A type for which the mould side box applies.
    state.editParams[190] = 1;
    state.editParams[191] = 3;
    InputOutputParamWidget page(context());
    page.load();
    EXPECT_EQ(text("All molds"), page.mouldSideCombo()->currentText());
    page.store();
    EXPECT_EQ(3, state.editParams[191]);
    page.mouldSideCombo()->setCurrentIndex(1);
    page.store();
    EXPECT_EQ(1, state.editParams[191]);
}

// The list ends at COM9, yet a higher port may be stored. Such a value selects nothing and must
// survive a store, or opening the dialog would change the port in use.
TEST_F(Pages, PortNumberBeyondTheListIsKeptUntilOneIsChosen)
{
    InputOutputParamWidget page(context());
    QComboBox* port = nullptr;
    // The box is recognised by its nine entries and its first text, the spaces included.
    for (QComboBox* candidate : page.findChildren<QComboBox*>())
        if (candidate->count() == 9 && candidate->itemText(0) == QStringLiteral("  COM1"))
            port = candidate;
    ASSERT_NE(nullptr, port);
    EXPECT_EQ(QStringLiteral("  COM9"), port->itemText(8));

    state.editParams[181] = 11; // COM12, set up outside the dialog
    page.load();
    // With no entry selected the index is -1. Storing must skip it, since writing it would replace
    // 11 with -1.
    EXPECT_EQ(-1, port->currentIndex());
    page.store();
    EXPECT_EQ(11, state.editParams[181]);
    // The stored number is the position counted from 0, so 2 is COM3. This also shows that the box
    // recovers from having no selection.
    state.editParams[181] = 2;
    page.load();
    EXPECT_EQ(QStringLiteral("  COM3"), port->currentText());
}

// The page opens no dialog itself but calls the context's functions, which note their names here.
// Comparing the list in order catches two buttons that are swapped.
TEST_F(Pages, IoButtonsOpenTheAssignmentAndNameDialogs)
{
    InputOutputParamWidget page(context());
    EXPECT_EQ(text("IO name"), page.ioNamesButton()->text());
    touch(page.ioAssignmentButton());
    touch(page.ioNamesButton());
    EXPECT_EQ((QStringList{QStringLiteral("ioAssignment"), QStringLiteral("ioNames")}), opened);
}

// --- the advanced page's own parts ------------------------------------------------------------

TEST_F(Pages, GroupListIsTheGroupFoldersByNameWithTheCurrentOneChosen)
{
    // Made out of alphabetical order, so a list in order of creation would fail. The expected
    // order is alpha, beta, default.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("paraGroup/beta")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("paraGroup/alpha")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("paraGroup/default")));
    // The current group is stored as a position in the sorted list: 1 is beta.
    state.editParams[340] = 1;
    AdvanceParamWidget page(context());
    page.load();
    ComboBox* groups = page.groupCombo();
    ASSERT_EQ(3, groups->count());
    EXPECT_EQ(QStringLiteral("alpha"), groups->itemText(0));
    // Each entry carries its position as data; the third one holds 2.
    EXPECT_EQ(2, groups->itemData(2).toInt());
    EXPECT_EQ(QStringLiteral("beta"), groups->currentText());
    EXPECT_EQ(QStringLiteral("beta"), page.groupName()->text());

    // Emitted by hand because setCurrentIndex() does not send activated, which Qt keeps for a
    // choice by the user. The name field has to follow that choice.
    emit groups->activated(2);
    EXPECT_EQ(QStringLiteral("default"), page.groupName()->text());
}

// The working directory has no paraGroup here. load() must create it and leave the box empty
// instead of failing.
TEST_F(Pages, MissingGroupFolderIsMadeOnLoad)
{
    AdvanceParamWidget page(context());
    page.load();
    EXPECT_TRUE(QDir(QStringLiteral("paraGroup")).exists());
    EXPECT_EQ(0, page.groupCombo()->count());
}

// Each case types two passwords, presses the button and checks the note, the edit copy and the
// fields. A refused change keeps what was typed; an accepted one empties both fields.
TEST_F(Pages, ChangePasswordWarnsOrChangesAndEmptiesTheFields)
{
    struct Case {
        const char* typed;
        const char* confirmed;
        // The English text of the note, looked up in the table, so the \r\n and the spacing must
        // match the table's entry exactly.
        const char* note;
        bool changed;
    };
    for (const Case c :
        {Case{"", "1234", "Warning: Password is empty, \r\n please confirm the input!", false},
            Case{"1234", "", "Warning: Password is empty, \r\n please confirm the input!", false},
            Case{"1234", "1243", "Two password is not consistent, \r\n please input again!", false},
            Case{"1234", "1234", "Password is changed!", true}}) {
        // The notes gather across cases, so they are cleared to compare this case's single note.
        prompt.notes.clear();
        // Takes back a password an earlier case may have set, so the comparison below sees this
        // case alone.
        state.editParams = state.params;
        AdvanceParamWidget page(context());
        page.newPassword()->setText(QString::fromLatin1(c.typed));
        page.confirmPassword()->setText(QString::fromLatin1(c.confirmed));
        touch(button(&page, text("Change PWD")));
        EXPECT_EQ(QStringList{text(c.note)}, prompt.notes) << c.typed << "/" << c.confirmed;
        EXPECT_EQ(c.changed, state.editParams.password() != state.params.password());
        // Both fields must be empty to count as cleared. In the first case the new password is
        // blank from the start, but "1234" stays in the other field, so the result is false as
        // expected.
        EXPECT_EQ(
            c.changed, page.newPassword()->text().isEmpty() && page.confirmPassword()->text().isEmpty());
        EXPECT_TRUE(state.params.password().isEmpty()); // the live block waits for the apply step
    }
}

} // namespace
