/*
 * Checks how ten outputs are assigned to detections, how triggers and cut modes behave, and how
 * name choices are kept, all against numbered values in SystemParams. The table-driven tests
 * replay a case's steps or raw parameters on a fresh IoAssignment and compare the state that
 * results. Ticks go through setTicked, which can refuse them, while load, accept and store move
 * the state from and to parameters 228 to 258. Name choices use 270 to 289. Rows, columns and
 * inputs count from 0, so output 1 is column 0.
 */
#include "io/IoAssignment.h"
#include "app/SystemParams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One step of a scenario. Steps are replayed in list order, and the order matters because a tick
// can be refused, or can take away one made earlier.
struct Tick {
    int row;
    int column;
    // Lets a case write {1, 3} for a tick and {1, 3, false} for clearing it.
    bool ticked = true;
};

// One line per running row, one character per column: 'T' ticked, '.' open,
// 'x' closed.
std::vector<std::string> boxes(const IoAssignment& a)
{
    // Only running rows are listed, so comparing two results also compares their detection counts.
    std::vector<std::string> rows;
    for (int row = 0; row < a.detectCount(); ++row) {
        std::string line;
        // The tick is tested first, so an owned box shows 'T' whatever isOpen says about it.
        for (int column = 0; column < IoAssignment::kColumns; ++column)
            line += a.isTicked(row, column) ? 'T' : a.isOpen(row, column) ? '.' : 'x';
        rows.push_back(line);
    }
    return rows;
}

struct ConstraintCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    int count;
    std::vector<Tick> ticks;
    std::vector<std::string> expected;
};

class ColumnConstraints : public testing::TestWithParam<ConstraintCase> { };

// A tick in row r, column c closes columns 0..c to later rows and columns c..count-1 to earlier
// rows. With 8 detections, row 1 ticking column 3 closes 3..7 to row 0 and 0..3 to rows 2..7.
// Columns 8 and 9 lie past the count and stay open to row 0.
TEST_P(ColumnConstraints, OpenBoxesFollowTheTicksThatStand)
{
    const ConstraintCase& c = GetParam();
    IoAssignment a;
    // The count comes before the ticks because it decides which rows run and how far a tick closes
    // columns to earlier rows.
    a.setDetectCount(c.count);
    // The result of setTicked is not checked here, since one case depends on a tick being refused.
    for (const Tick& t : c.ticks)
        a.setTicked(t.row, t.column, t.ticked);
    EXPECT_EQ(c.expected, boxes(a));
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnConstraints,
    testing::Values(ConstraintCase{"EightDetectionsRowOneTicksColumnThree", 8, {{1, 3}},
                        {"...xxxxx..", "...T......", "xxxx......", "xxxx......", "xxxx......", "xxxx......",
                            "xxxx......", "xxxx......"}},
        // Row 0 gets 3 and 4 back; 5..7 stay closed by row 2's tick.
        ConstraintCase{"ClearingReopensOnlyWhatNoOtherTickBlocks", 8, {{1, 3}, {2, 5}, {1, 3, false}},
            {".....xxx..", ".....xxx..", ".....T....", "xxxxxx....", "xxxxxx....", "xxxxxx....", "xxxxxx....",
                "xxxxxx...."}},
        ConstraintCase{"ClearingTheOnlyTickOpensEverything", 3, {{1, 1}, {1, 1, false}},
            {"..........", "..........", ".........."}},
        // Column 5 is past the count, so row 1's tick leaves it open to row 0;
        // row 0 taking it closes 0..5 to row 1 and so takes row 1's tick away.
        ConstraintCase{"EarlierRowTakesAColumnPastTheCount", 3, {{1, 5}, {0, 5}},
            {".....T....", "xxxxxx....", "xxxxxx...."}},
        ConstraintCase{"TickInAClosedBoxIsRefused", 4, {{0, 4}, {1, 2}},
            {"....T.....", "xxxxx.....", "xxxxx.....", "xxxxx....."}},
        // With two detections row 1's tick in column 2 closes nothing to row 0.
        ConstraintCase{
            "ARowMayOwnSeveralOutputs", 2, {{0, 0}, {0, 1}, {1, 2}}, {"TT........", "xxT......."}}),
    [](const testing::TestParamInfo<ConstraintCase>& info) { return std::string(info.param.name); });

TEST(IoAssignmentCount, RowsThatStopRunningLoseTheirTicksAndTheirBoxes)
{
    IoAssignment a;
    a.setDetectCount(4);
    ASSERT_TRUE(a.setTicked(0, 0, true));
    ASSERT_TRUE(a.setTicked(3, 3, true));
    // Row 3 stops running and loses output 4, while row 0's tick stands.
    a.setDetectCount(3);
    EXPECT_EQ(IoAssignment::kNoOwner, a.owner(3));
    EXPECT_EQ(0, a.owner(0));
    // No remaining tick blocks column 5, so this box is closed only because row 3 no longer runs.
    EXPECT_FALSE(a.isOpen(3, 5));
    EXPECT_FALSE(a.setTicked(3, 5, true));
    // Counts outside the range move to the nearer limit: 1 goes up to the minimum and 12 down to
    // the maximum.
    a.setDetectCount(1);
    EXPECT_EQ(IoAssignment::kMinDetections, a.detectCount());
    a.setDetectCount(12);
    EXPECT_EQ(IoAssignment::kMaxDetections, a.detectCount());
}

TEST(IoAssignmentCount, ResetClearsEveryTick)
{
    IoAssignment a;
    a.setDetectCount(3);
    a.setTicked(0, 0, true);
    a.setTicked(2, 4, true);
    a.clearTicks();
    EXPECT_EQ((std::vector<std::string>{"..........", "..........", ".........."}), boxes(a));
}

struct AcceptCase {
    const char* name;
    int count;
    std::vector<Tick> ticks;
    bool accepted;
};

class Accepting : public testing::TestWithParam<AcceptCase> { };

// Accepting requires column count-1 to have an owner, and any running row will do. With 3
// detections, row 0 owning column 2 is enough, but ticks in columns 0, 1, 3 and 9 are not.
TEST_P(Accepting, NeedsAnOwnerForTheLastDetectionsOutput)
{
    const AcceptCase& c = GetParam();
    IoAssignment a;
    a.setDetectCount(c.count);
    // Each tick has to stand, otherwise the result would belong to a different assignment from the
    // one the case describes.
    for (const Tick& t : c.ticks)
        ASSERT_TRUE(a.setTicked(t.row, t.column, t.ticked));
    SystemParams params;
    // Kept for comparing the whole record, so a partial write before a refusal would show up.
    const SystemParams before = params;
    const int result = a.accept(params);
    if (c.accepted) {
        EXPECT_EQ(IoAssignment::kAcceptable, result);
        EXPECT_EQ(c.count, params[228]);
    } else {
        EXPECT_EQ(512, result);
        EXPECT_EQ(before, params) << "a refused accept must leave the edit copy alone";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Accepting,
    testing::Values(AcceptCase{"NothingTicked", 2, {}, false},
        AcceptCase{"OnlyLaterColumnsTicked", 3, {{0, 0}, {1, 1}, {2, 3}, {2, 9}}, false},
        AcceptCase{"EarlierRowOwnsTheLastOutput", 3, {{0, 2}}, true},
        AcceptCase{"LastRowOwnsItsOutput", 3, {{0, 0}, {1, 1}, {2, 2}}, true},
        AcceptCase{"EightDetections", 8, {{7, 7}}, true}),
    [](const testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

struct TriggerCase {
    const char* name;
    // May be shorter than the number of rows; rows not listed keep the trigger of a new
    // IoAssignment.
    std::vector<int> start; // triggers of rows 0.. set in order
    int row;
    int input;
    std::vector<int> expected; // triggers of rows 0..4
};

class Triggers : public testing::TestWithParam<TriggerCase> { };

// setTrigger raises an input to the previous row's trigger if it is lower, limits it to the last
// input, then lifts later rows that are now too low. Setting row 1 to 7 in 0, 2, 4, 6, 8 gives 0,
// 7, 7, 7, 8. Lowering a row does not pull later rows down.
TEST_P(Triggers, NeverDecreaseAndKeepTheChoiceWherePossible)
{
    const TriggerCase& c = GetParam();
    IoAssignment a;
    for (size_t row = 0; row < c.start.size(); ++row)
        a.setTrigger(static_cast<int>(row), c.start[row]);
    a.setTrigger(c.row, c.input);
    std::vector<int> triggers;
    for (int row = 0; row < 5; ++row)
        triggers.push_back(a.trigger(row));
    EXPECT_EQ(c.expected, triggers);
    // Covers the rows past the five compared above. A row's choices start at the previous row's
    // trigger and run to the last input, so each step up there makes this list one shorter.
    for (int row = 1; row < IoAssignment::kRows; ++row) {
        EXPECT_LE(a.trigger(row - 1), a.trigger(row));
        EXPECT_EQ(a.trigger(row - 1), a.triggerChoices(row).value(0));
        EXPECT_EQ(IoAssignment::kInputs - a.trigger(row - 1), a.triggerChoices(row).size());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Triggers,
    testing::Values(TriggerCase{"LaterRowsAboveKeepTheirInputs", {0, 2, 4, 6, 8}, 0, 1, {1, 2, 4, 6, 8}},
        TriggerCase{"ARaiseCarriesOnThroughLowerRows", {0, 2, 4, 6, 8}, 1, 7, {0, 7, 7, 7, 8}},
        TriggerCase{"LoweringLeavesLaterRowsAlone", {3, 5, 5, 6, 6}, 1, 3, {3, 3, 5, 6, 6}},
        TriggerCase{"BelowThePreviousRowIsRaisedToIt", {4, 5, 6, 6, 6}, 2, 1, {4, 5, 5, 6, 6}},
        TriggerCase{"PastTheLastInputIsTheLastInput", {}, 0, 15, {9, 9, 9, 9, 9}}),
    [](const testing::TestParamInfo<TriggerCase>& info) { return std::string(info.param.name); });

TEST(IoAssignmentParams, StoreThenLoadGivesTheSameAssignment)
{
    IoAssignment a;
    a.setDetectCount(5);
    a.setTicked(0, 0, true);
    a.setTicked(1, 1, true);
    a.setTicked(1, 2, true);
    a.setTicked(4, 4, true);
    // Triggers and cut modes are set for rows past the five detections too, because all ten rows
    // are stored.
    for (int row = 0; row < IoAssignment::kRows; ++row) {
        a.setTrigger(row, row);
        a.setCutMode(row, row % 3);
    }
    SystemParams params;
    // Marks the parameters on both sides of the block 228..258, so a write outside it would be
    // noticed.
    params[259] = 77;
    params[227] = 66;
    ASSERT_EQ(IoAssignment::kAcceptable, a.accept(params));

    EXPECT_EQ(5, params[228]);
    // Indexed by output, with -1 for no owner. Output 4 must be written as -1 although a default
    // record gives it to row 0.
    const int owners[10] = {0, 1, 1, -1, 4, -1, -1, -1, -1, -1};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(owners[k], params[229 + k]) << "output " << k + 1;
        // Triggers sit at 239 + row and cut modes at 249 + row, unlike the owners, which are
        // indexed by output.
        EXPECT_EQ(k, params[239 + k]);
        EXPECT_EQ(k % 3, params[249 + k]);
    }
    EXPECT_EQ(77, params[259]);
    EXPECT_EQ(66, params[227]);

    IoAssignment loaded;
    loaded.load(params);
    EXPECT_EQ(boxes(a), boxes(loaded));
    // Starts as an equal copy, so any value that loading and storing altered would make the two
    // differ.
    SystemParams again = params;
    loaded.store(again);
    EXPECT_EQ(params, again);
}

// The factory's assignment: outputs 1 and 2 for the two detections, 3 to 8
// for none; outputs 9 and 10 are not on file and read as detection 1's.
SystemParams factoryAssignment()
{
    SystemParams params;
    params[228] = 2;
    params[229] = 0;
    params[230] = 1;
    for (int k = 2; k < 8; ++k)
        params[229 + k] = -1;
    return params;
}

TEST(IoAssignmentParams, ConfirmingWithoutATouchChangesNoParameter)
{
    const SystemParams params = factoryAssignment();
    IoAssignment a;
    // Row 0 taking column 8 would close columns 0..8 to row 1 and so cost it column 1. The load
    // therefore drops that owner.
    a.load(params);
    EXPECT_EQ(-1, a.owner(8)) << "detection 1 cannot own output 9 past detection 2's output 2";
    SystemParams stored = params;
    ASSERT_EQ(IoAssignment::kAcceptable, a.accept(stored));
    // Output 9 shows no owner but its parameter must keep the value it had; writing back the
    // displayed -1 would change a setting nobody touched.
    for (int p = 228; p <= 258; ++p)
        EXPECT_EQ(params[p], stored[p]) << "parameter " << p;
}

TEST(IoAssignmentParams, OnlyWhatTheOperatorChangedIsStored)
{
    const SystemParams params = factoryAssignment();
    IoAssignment a;
    a.load(params);
    // Allowed because row 1 comes after row 0, whose only tick is in column 0. The owner goes to
    // parameter 229 + 8 = 237.
    ASSERT_TRUE(a.setTicked(1, 8, true)); // output 9 for detection 2
    a.setCutMode(1, IoAssignment::NotCut);
    SystemParams stored = params;
    ASSERT_EQ(IoAssignment::kAcceptable, a.accept(stored));
    EXPECT_EQ(1, stored[237]);
    EXPECT_EQ(IoAssignment::NotCut, stored[250]);
    // Includes 238, where output 10's dropped owner must also stay as it was.
    for (int p = 228; p <= 258; ++p) {
        if (p != 237 && p != 250) {
            EXPECT_EQ(params[p], stored[p]) << "parameter " << p;
        }
    }

    // Unticking what was never on file stores what the dialog shows.
    IoAssignment b;
    // A fresh object, so the edits made to the first one play no part.
    b.load(params);
    b.setTicked(0, 0, false);
    SystemParams cleared = params;
    b.store(cleared);
    EXPECT_EQ(-1, cleared[229]);
}

// The built-in defaults: two detections, every output owned by row 0.
TEST(IoAssignmentParams, DefaultsOpenWithRowZeroOwningEveryOutput)
{
    IoAssignment a;
    a.load(SystemParams());
    // Row 0's tick in column 9 closes columns 0..9 to row 1, which leaves the second row without
    // an open box.
    EXPECT_EQ((std::vector<std::string>{"TTTTTTTTTT", "xxxxxxxxxx"}), boxes(a));
    EXPECT_EQ(IoAssignment::kAcceptable, a.acceptCheck());
}

struct LoadCase {
    const char* name;
    // Applied over a record with default values and no output owners, so a case lists just what it
    // needs.
    std::vector<std::pair<int, int>> values; // parameter, value
    int count;
    std::vector<int> owners; // of columns 0..9
    std::vector<int> triggers; // of rows 0..3
    std::vector<int> cutModes; // of rows 0..3
};

class LoadCorrections : public testing::TestWithParam<LoadCase> { };

// Owners are taken in column order, and one that conflicts with an earlier column is dropped, so
// the lower column wins.
TEST_P(LoadCorrections, ValuesThatCannotStandAreCorrected)
{
    const LoadCase& c = GetParam();
    SystemParams params;
    // The defaults give every output to row 0, and those owners would otherwise mix with the ones
    // a case sets.
    for (int k = 0; k < 10; ++k)
        params[229 + k] = -1;
    for (const auto& [param, value] : c.values)
        params[param] = value;
    IoAssignment a;
    a.load(params);
    EXPECT_EQ(c.count, a.detectCount());
    std::vector<int> owners, triggers, cutModes;
    for (int k = 0; k < 10; ++k)
        owners.push_back(a.owner(k));
    for (int row = 0; row < 4; ++row) {
        triggers.push_back(a.trigger(row));
        cutModes.push_back(a.cutMode(row));
    }
    EXPECT_EQ(c.owners, owners);
    EXPECT_EQ(c.triggers, triggers);
    EXPECT_EQ(c.cutModes, cutModes);
}

// A loaded count of 9 becomes 2 instead of the nearer limit, unlike in setDetectCount; row 2 then
// does not run, so its output is dropped. In the last case triggers 4, 2, 12, -3 load as 4, 4, 9,
// 9: 2 is raised to its predecessor, 12 is limited to 9, and -3 is raised to that 9. Cut modes 3
// and -1 fall back to 0.
INSTANTIATE_TEST_SUITE_P(Cases, LoadCorrections,
    testing::Values(LoadCase{"CountOutsideTwoToEightIsTwo", {{228, 9}, {229, 1}, {230, 2}}, 2,
                        {1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // Column 1's owner (row 0) is closed by column 0's owner (row 1).
        LoadCase{"OwnerAClosedBoxWouldHoldIsDropped", {{228, 3}, {229, 1}, {230, 0}, {231, 2}}, 3,
            {1, -1, 2, -1, -1, -1, -1, -1, -1, -1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // Row 0 taking column 5 would close row 1's column 0, which came first.
        LoadCase{"OwnerThatWouldTakeAnEarlierTickIsDropped", {{228, 2}, {229, 1}, {234, 0}}, 2,
            {1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        LoadCase{"TriggersAreKeptRisingAndWithinTheInputs",
            {{239, 4}, {240, 2}, {241, 12}, {242, -3}, {249, 2}, {250, 3}, {251, -1}, {252, 1}}, 2,
            {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {4, 4, 9, 9}, {2, 0, 0, 1}}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST(IoNames, ListsInEveryLanguage)
{
    EXPECT_EQ(16, ioInputNames(0).size());
    EXPECT_EQ(14, ioOutputNames(0).size());
    for (int language = 0; language < 4; ++language) {
        EXPECT_EQ(16, ioInputNames(language).size()) << language;
        EXPECT_EQ(14, ioOutputNames(language).size()) << language;
    }
    EXPECT_EQ(QStringLiteral("开模到位"), ioInputNames(0).at(0));
    EXPECT_EQ(QStringLiteral("Slid back"), ioInputNames(1).at(8));
    EXPECT_EQ(QStringLiteral("安全門關"), ioInputNames(2).at(1));
    // Language 3 shares the lists of language 1, here and for the outputs below.
    EXPECT_EQ(ioInputNames(1), ioInputNames(3));
    EXPECT_EQ(QStringLiteral("机手动作"), ioOutputNames(0).at(13));
    EXPECT_EQ(QStringLiteral("Al thread"), ioOutputNames(1).at(8));
    EXPECT_EQ(QStringLiteral("允許頂針"), ioOutputNames(2).at(1));
    EXPECT_EQ(ioOutputNames(1), ioOutputNames(3));
    EXPECT_EQ(ioInputNames(0), ioInputNames(7)) << "an unknown language shows Simplified Chinese";
}

TEST(IoNames, ChoicesLoadAndStoreInTheirOwnParameters)
{
    SystemParams params;
    params[270] = 15;
    // Valid choices are 0..15 for inputs and 0..13 for outputs; anything else loads as 0, as does
    // the -1 below.
    params[279] = 16; // past the input list
    params[280] = 13;
    params[289] = -1;
    IoNameChoices names;
    names.load(params);
    // The first argument is the position, the second the language: position 0 holds choice 15,
    // looked up in the list of language 1.
    EXPECT_EQ(QStringLiteral("Neu C O"), names.inputName(0, 1));
    EXPECT_EQ(0, names.input(9));
    EXPECT_EQ(QStringLiteral("機手動作"), names.outputName(0, 2));
    EXPECT_EQ(0, names.output(9));

    names.setInput(3, 7);
    names.setInput(4, 16); // ignored
    names.setOutput(2, 12);
    // A new record, so the 15 expected at 270 can only come from store, which writes loaded
    // choices as well as changed ones.
    SystemParams stored;
    stored[290] = 5;
    names.store(stored);
    EXPECT_EQ(15, stored[270]);
    EXPECT_EQ(7, stored[273]);
    EXPECT_EQ(0, stored[274]);
    EXPECT_EQ(0, stored[279]);
    EXPECT_EQ(12, stored[282]);
    EXPECT_EQ(5, stored[290]) << "the block after the names is not touched";
}

} // namespace
