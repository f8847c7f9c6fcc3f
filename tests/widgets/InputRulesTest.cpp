/*
 * Checks the input rules as plain calls, with no window or pad: number entry in a bounded box,
 * range limits on typed text, editing by key, the keypad's place and the keyboard's rows. The
 * larger checks are tables. Each row is a struct that a parameterised test reads through
 * GetParam(), and its name field becomes the test's name, so names must be unique within a table
 * and hold only letters, digits or underscores.
 */
#include "widgets/InputRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One key on an EditBox: a digit, 'B' backspace, '+'/'-' a step of `units`, 'E' typing ends.
struct Key {
    // The test body knows four kinds: 'd' types a digit, 'B' erases one, 's' steps and 'E' ends
    // typing. Another letter matches no case and changes nothing.
    char kind;
    // Read only for 'd' and 's', where a step is a signed count of stored units; 'B' and 'E' rows
    // pass 0.
    int digitOrUnits;
};

struct BoxCase {
    const char* name;
    int minimum, maximum, format, divisor;
    bool zeroAllowed;
    int start;
    bool freshFirst; // the pad just opened
    std::vector<Key> keys;
    int value;
    const char* shown;
};

class EditBoxRules : public testing::TestWithParam<BoxCase> { };

TEST_P(EditBoxRules, KeysGiveValueAndFieldText)
{
    const BoxCase c = GetParam();
    EditBoxValue box(c.minimum, c.maximum, c.format, c.divisor);
    box.setZeroAllowed(c.zeroAllowed);
    box.setValueUnchecked(c.start);
    bool fresh = c.freshFirst;
    for (const Key& key : c.keys) {
        switch (key.kind) {
        case 'd':
            // Only the first digit can replace the old value. From 431, a fresh 7 gives 7, and the
            // next digit 2, no longer fresh, gives 72.
            box.typeDigit(key.digitOrUnits, fresh);
            fresh = false;
            break;
        case 'B':
            box.eraseDigit();
            break;
        case 's':
            box.step(key.digitOrUnits);
            break;
        case 'E':
            box.endTyping();
            break;
        }
    }
    EXPECT_EQ(box.value(), c.value);
    EXPECT_EQ(box.displayText().toStdString(), std::string(c.shown));
}

// With format 2 and divisor 10 the stored number counts tenths: 35 shows as 3.5, and 9998 plus 5
// is cut to 10000, shown as 1000. The maximum applies at each digit: in 0..250 three nines go 9,
// 99, 250, and a backspace then gives 25. The minimum corrects the value at once but the text only
// when typing ends, so a second 5 can still make 55.
INSTANTIATE_TEST_SUITE_P(Table, EditBoxRules,
    testing::Values(BoxCase{"PlusHalfAt9998ClampsTo10000ShownAs1000", 0, 10000, 2, 10, false, 9998, false,
                        {{'s', 5}}, 10000, "1000"},
        BoxCase{"TenthsTyped3Then5Give35ShownAs3Point5", 0, 10000, 2, 10, false, 120, true,
            {{'d', 3}, {'d', 5}}, 35, "3.5"},
        BoxCase{
            "FreshKeyReplacesThenAppends", 0, 9999, 0, 1, false, 431, true, {{'d', 7}, {'d', 2}}, 72, "72"},
        BoxCase{"NotFreshAppendsToTheValue", 0, 9999, 0, 1, false, 43, false, {{'d', 1}}, 431, "431"},
        BoxCase{"ZeroKeptWhenAllowed", 30, 9999, 0, 1, true, 500, true, {{'d', 0}, {'E', 0}}, 0, "0"},
        BoxCase{
            "ZeroRaisedToMinimumOtherwise", 30, 9999, 0, 1, false, 500, true, {{'d', 0}, {'E', 0}}, 30, "30"},
        BoxCase{
            "BackspaceOnOneDigitGivesMinimum", 5, 100, 0, 1, false, 7, false, {{'B', 0}, {'E', 0}}, 5, "5"},
        BoxCase{"BackspaceDropsTheLastDigit", 0, 9999, 0, 1, false, 1234, false, {{'B', 0}}, 123, "123"},
        // 55 in a 30..9999 box: the 5 typed first is below the minimum but must not become 30.
        BoxCase{"NumberBelowMinimumGrowsIntoRange", 30, 9999, 0, 1, false, 500, true, {{'d', 5}, {'d', 5}},
            55, "55"},
        BoxCase{"PartialNumberShownWhileTypingCommittedAsMinimum", 30, 9999, 0, 1, false, 500, true,
            {{'d', 5}}, 30, "5"},
        BoxCase{
            "PartialNumberEndsAsMinimum", 30, 9999, 0, 1, false, 500, true, {{'d', 5}, {'E', 0}}, 30, "30"},
        BoxCase{"AboveMaximumCutAtOnce", 0, 250, 0, 1, false, 0, true, {{'d', 3}, {'d', 0}, {'d', 0}}, 250,
            "250"},
        BoxCase{"DigitsAfterTheCutStartFromTheMaximum", 0, 250, 0, 1, false, 0, true,
            {{'d', 9}, {'d', 9}, {'d', 9}, {'B', 0}}, 25, "25"},
        BoxCase{"ManyDigitsDoNotOverflow", 0, 2147483647, 0, 1, false, 0, true,
            {{'d', 9}, {'d', 9}, {'d', 9}, {'d', 9}, {'d', 9}, {'d', 9}, {'d', 9}, {'d', 9}, {'d', 9},
                {'d', 9}, {'d', 9}},
            2147483647, "2147483647"},
        BoxCase{"StepBelowMinimumClamps", 10, 100, 0, 1, false, 12, false, {{'s', -5}}, 10, "10"},
        BoxCase{"StepEndsTyping", 30, 9999, 0, 1, false, 500, true, {{'d', 5}, {'s', 1}}, 31, "31"}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

TEST(EditBoxRules, StepCaptionsInShortestForm)
{
    EditBoxValue tenths(0, 100, 2, 10);
    EXPECT_EQ(tenths.stepCaption(-5), QStringLiteral("- 0.5"));
    EXPECT_EQ(tenths.stepCaption(1), QStringLiteral("+ 0.1"));
    EditBoxValue plain(0, 100, 0, 1);
    EXPECT_EQ(plain.stepCaption(-1), QStringLiteral("- 1"));
    EXPECT_EQ(plain.stepCaption(5), QStringLiteral("+ 5"));
}

TEST(EditBoxRules, UnknownFormatLeavesTheFieldAlone)
{
    // Format 1 yields a null string, which isNull() tells apart from a merely empty one.
    EditBoxValue box(0, 100, 1, 1);
    box.setValueUnchecked(42);
    EXPECT_TRUE(box.displayText().isNull());
}

struct RangeCase {
    const char* name;
    const char* text;
    int minimum, maximum;
    // While set, a number below the minimum is left alone, as more digits may lift it into range.
    bool typing;
    const char* result;
};

class LineRange : public testing::TestWithParam<RangeCase> { };

TEST_P(LineRange, IntegerTextKeptInRange)
{
    const RangeCase c = GetParam();
    QString text = QString::fromLatin1(c.text);
    LineInput::clampToRange(text, c.minimum, c.maximum, c.typing);
    EXPECT_EQ(text.toStdString(), std::string(c.result));
}

// Swapped ends count as the same range, so 99 and 30 still cut 150 to 99, while -1 as an end turns
// the range off. Text that is no integer is left as it is.
INSTANTIATE_TEST_SUITE_P(Table, LineRange,
    testing::Values(RangeCase{"AboveMaximumCut", "150", 30, 99, true, "99"},
        RangeCase{"BelowMinimumKeptWhileTyping", "5", 30, 99, true, "5"},
        RangeCase{"BelowMinimumRaisedWhenDone", "5", 30, 99, false, "30"},
        RangeCase{"ReversedEndsSwapped", "150", 99, 30, false, "99"},
        RangeCase{"NoRangeWhenAnEndIsUnset", "150", -1, 99, false, "150"},
        RangeCase{"TextThatIsNoIntegerStays", "12a", 30, 99, false, "12a"},
        RangeCase{"EmptyStays", "", 30, 99, false, ""}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(LineKeys, FreshReplacesAppendOtherwiseEraseToEmptySetsFresh)
{
    EXPECT_EQ(LineInput::insertKey(QStringLiteral("12"), QStringLiteral("7"), true), QStringLiteral("7"));
    // Only the first character of the key text is added, so 7x appends 7.
    EXPECT_EQ(LineInput::insertKey(QStringLiteral("12"), QStringLiteral("7x"), false), QStringLiteral("127"));
    EXPECT_EQ(LineInput::insertKey(QStringLiteral("12"), QString(), true), QStringLiteral("12"));
    // Passed by reference: it stays false while characters remain and turns true when the last one
    // goes, so the next key starts a new entry.
    bool fresh = false;
    EXPECT_EQ(LineInput::eraseKey(QStringLiteral("12"), fresh), QStringLiteral("1"));
    EXPECT_FALSE(fresh);
    EXPECT_EQ(LineInput::eraseKey(QStringLiteral("1"), fresh), QString());
    EXPECT_TRUE(fresh);
}

struct PlaceCase {
    const char* name;
    QRect field;
    QSize container;
    int bottomLimit;
    QPoint at;
};

class KeypadPlacement : public testing::TestWithParam<PlaceCase> { };

TEST_P(KeypadPlacement, NextToTheFieldInsideTheContainer)
{
    const PlaceCase c = GetParam();
    const QSize pad(427, 230);
    const QPoint at = placeKeypad(c.field, pad, c.container, c.bottomLimit);
    EXPECT_EQ(at, c.at);
    const QRect placed(at, pad);
    EXPECT_TRUE(QRect(QPoint(0, 0), c.container).contains(placed)) << "pad leaves its container";
}

// The pad goes 5 below the field, 100 + 50 + 5 = 155, or else 5 above it, 800 - 230 - 5 = 565. At
// the right edge x is cut to 1000 - 427 = 573. With room on neither side, y becomes 300 - 230 = 70
// and the pad overlaps the field.
INSTANTIATE_TEST_SUITE_P(Table, KeypadPlacement,
    testing::Values(
        PlaceCase{"BelowTheField", QRect(100, 100, 150, 50), QSize(1000, 800), 800, QPoint(100, 155)},
        PlaceCase{
            "AboveNearTheScreenBottom", QRect(100, 800, 150, 50), QSize(1000, 1080), 1030, QPoint(100, 565)},
        PlaceCase{"AboveNearTheContainerBottom", QRect(100, 500, 150, 50), QSize(1000, 600), 1030,
            QPoint(100, 265)},
        PlaceCase{
            "MovedLeftAtTheRightEdge", QRect(900, 100, 150, 50), QSize(1000, 800), 800, QPoint(573, 155)},
        PlaceCase{
            "NoRoomEitherWayStaysInside", QRect(10, 100, 150, 50), QSize(500, 300), 300, QPoint(10, 70)}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

TEST(KeypadPlacement, ThePadNeverCoversItsFieldWhenThereIsRoom)
{
    const QSize pad(427, 230);
    const QSize container(1280, 800);
    // With the limit at 750, the pad fits above from y 240 on and below up to y 460, so one side
    // or the other has room at each step.
    for (int y = 0; y + 50 <= container.height(); y += 10) {
        const QRect field(200, y, 150, 50);
        const QRect placed(placeKeypad(field, pad, container, 750), pad);
        EXPECT_FALSE(placed.intersects(field)) << "field at y " << y;
    }
}

TEST(KeyboardRows, LettersCapitalsAndPunctuationOverAFixedDigitRow)
{
    const QStringList lower = keyboardRows(false, false);
    const QStringList upper = keyboardRows(false, true);
    // Punctuation takes precedence over the capitals flag.
    const QStringList symbols = keyboardRows(true, true);
    ASSERT_EQ(lower.size(), 4);
    EXPECT_EQ(lower[0], QStringLiteral("1234567890_"));
    EXPECT_EQ(symbols[0], lower[0]);
    EXPECT_EQ(upper[1], lower[1].toUpper());
    EXPECT_EQ(upper[3], QStringLiteral("ZXCVBNM"));
    EXPECT_EQ(symbols[1], QStringLiteral("-=[]\\;',./"));
    EXPECT_EQ(symbols[2], QStringLiteral("@#$%^?*()"));
    EXPECT_EQ(symbols[3], QStringLiteral("`~!{}:\""));
    // The three layouts need equal row lengths, here 10, 9 and 7 keys, so that a key's index means
    // the same place in each.
    for (int row = 1; row < 4; ++row) {
        EXPECT_EQ(lower[row].size(), upper[row].size());
        EXPECT_EQ(lower[row].size(), symbols[row].size()) << "row " << row << " keeps its key count";
    }
}

} // namespace
