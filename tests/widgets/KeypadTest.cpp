/*
 * Types into number fields, number boxes and keyboard fields through the on-screen pads and checks
 * the resulting text, value, focus and signals. A test places its field in the fixture's window,
 * shows the window, and then touches the field to open the pad, whose keys are clicked one by one.
 * Tables of cases cover how entries are replaced, cut to a range, scaled and stepped. A second
 * fixture repeats the typing on a scrolled page, where a click can move the focus away. Closed
 * pads are removed by deferred deletion, so tests that look for leftover pads run the pending
 * deletions first.
 */
#include "TouchFixture.h"

#include "widgets/Edit.h"
#include "widgets/EditBox.h"

#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

#include <string>
#include <vector>

namespace {

// A window with one field in it, as the settings dialogs hold them.
class PadKeys : public TouchFixture {
protected:
    // The window is only sized here; a test adds its widgets first and then shows it.
    void SetUp() override
    {
        window_.resize(1000, 700);
        window_.move(0, 0);
    }

    // Touches the field, then presses pad keys: digits, 'B' backspace, 'K' the pad's OK.
    void type(Edit* field, const char* keys)
    {
        // Every call begins with a new touch, and that starts a fresh entry: type "12" followed by
        // type "3" leaves "3", not "123". Keys that belong to one entry must go in one call.
        touch(field);
        NumberKeyPad* pad = touchKeypads().currentPad();
        ASSERT_NE(pad, nullptr) << "touching the field opens its pad";
        ASSERT_TRUE(pad->isVisible());
        ASSERT_EQ(pad->edit(), field);
        for (const char* k = keys; *k; ++k) {
            // Digits are their own key ids, so '7' - '0' presses key 7. 'K' closes the pad and
            // therefore comes last in a key string.
            const int id = *k == 'B' ? NumberKeyPad::kBackspace
                : *k == 'K'          ? NumberKeyPad::kConfirm
                                     : *k - '0';
            QTest::mouseClick(pad->key(id), Qt::LeftButton);
        }
    }

    QWidget window_;
};

struct FieldCase {
    const char* name;
    int minimum, maximum; // -1: no range
    const char* before;
    const char* keys;
    const char* after;
};

class PlainFieldKeys : public PadKeys, public testing::WithParamInterface<FieldCase> { };

// The old text is set before the window is shown, so the first pad key meets a field that already
// has content and must replace it.
TEST_P(PlainFieldKeys, PadKeysEditTheText)
{
    const FieldCase c = GetParam();
    auto* field = new Edit(Edit::IntegerValidator, &window_);
    field->setGeometry(100, 100, 150, 50);
    field->setRange(c.minimum, c.maximum);
    field->setText(QString::fromLatin1(c.before));
    showActive(&window_);
    type(field, c.keys);
    EXPECT_EQ(field->text().toStdString(), std::string(c.after));
}

// The two limits act at different times. With 30 to 99, the keys 1, 2, 3 pass through 1 and 12
// untouched and are cut to 99 at the third key. A lone 5 may stay, since another digit could make
// it 55; only the pad's OK raises it to 30.
INSTANTIATE_TEST_SUITE_P(Table, PlainFieldKeys,
    testing::Values(FieldCase{"FirstKeyReplacesThenAppends", -1, -1, "431", "72", "72"},
        FieldCase{"BackspaceDropsTheLastCharacter", -1, -1, "", "123B", "12"},
        FieldCase{"BackspaceToEmptyStartsFresh", -1, -1, "", "1B5", "5"},
        FieldCase{"AboveTheRangeIsCut", 30, 99, "40", "123", "99"},
        FieldCase{"BelowTheRangeMayGrowIntoIt", 30, 99, "40", "55", "55"},
        FieldCase{"BelowTheRangeIsRaisedOnConfirm", 30, 99, "40", "5K", "30"}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST_F(PadKeys, ConfirmClosesThePadAndEndsTheEdit)
{
    auto* field = new Edit(Edit::IntegerValidator, &window_);
    field->setGeometry(100, 100, 150, 50);
    QSignalSpy focusOut(field, &Edit::focusOut);
    showActive(&window_);
    type(field, "4K");
    // Runs the pending deletions now, without waiting for the event loop, so that the check for no
    // current pad sees the final state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(touchKeypads().currentPad(), nullptr);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(touchKeypads().focusedInput(), nullptr);
    // Confirming both closes the pad and takes the focus away, yet the end of the edit must be
    // reported once.
    EXPECT_EQ(focusOut.count(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("4"));
}

TEST_F(PadKeys, TouchingTheFieldAgainClearsItForAFreshEntry)
{
    auto* field = new Edit(Edit::IntegerValidator, &window_);
    field->setGeometry(100, 100, 150, 50);
    showActive(&window_);
    type(field, "12");
    NumberKeyPad* pad = touchKeypads().currentPad();
    type(field, "3");
    // The pointer is compared, so closing the pad and opening a new one for the same field would
    // fail.
    EXPECT_EQ(touchKeypads().currentPad(), pad) << "the same pad stays";
    EXPECT_EQ(field->text(), QStringLiteral("3"));
}

TEST_F(PadKeys, AnotherFieldGetsItsOwnPad)
{
    auto* first = new Edit(Edit::IntegerValidator, &window_);
    auto* second = new Edit(Edit::IntegerValidator, &window_);
    first->setGeometry(100, 100, 150, 50);
    second->setGeometry(400, 100, 150, 50);
    showActive(&window_);
    type(first, "1");
    type(second, "2");
    // The first field's pad may still be a child of the window while it waits for deletion, and
    // findChildren would count it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(first->text(), QStringLiteral("1"));
    EXPECT_EQ(second->text(), QStringLiteral("2"));
    EXPECT_EQ(window_.findChildren<NumberKeyPad*>().size(), 1) << "one pad at a time";
}

// The upper field ends at y 100 and leaves plenty of room below. The lower one ends at 650 in a
// window 700 px high, so its pad has to go above.
TEST_F(PadKeys, PadOpensBelowTheFieldOrAboveItNearTheBottom)
{
    auto* high = new Edit(Edit::IntegerValidator, &window_);
    auto* low = new Edit(Edit::IntegerValidator, &window_);
    high->setGeometry(100, 50, 150, 50);
    low->setGeometry(100, 600, 150, 50);
    showActive(&window_);
    for (Edit* field : {high, low}) {
        touch(field);
        NumberKeyPad* pad = touchKeypads().currentPad();
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(pad->parentWidget(), &window_);
        EXPECT_FALSE(pad->geometry().intersects(field->geometry())) << "the pad covers its field";
        EXPECT_TRUE(window_.rect().contains(pad->geometry()));
        // QRect::bottom() is the last row inside the rectangle, 50 + 50 - 1 = 99. The first row
        // below is 100, and a gap of 5 px puts the pad at 105.
        if (field == high)
            EXPECT_EQ(pad->y(), field->geometry().bottom() + 1 + 5);
        else
            EXPECT_LT(pad->geometry().bottom(), field->y());
    }
}

TEST_F(PadKeys, PlaceInParentShowsThePadInTheGrandparent)
{
    auto* group = new QWidget(&window_);
    group->setGeometry(200, 100, 400, 80);
    // The group is only 80 px high, too low to hold a pad below the field. With this flag the pad
    // becomes a child of the group's parent, the window.
    auto* field = new Edit(Edit::IntegerValidator | Edit::PlaceInParent, group);
    field->setGeometry(10, 10, 150, 50);
    showActive(&window_);
    touch(field);
    NumberKeyPad* pad = touchKeypads().currentPad();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->parentWidget(), &window_);
    // The position is in window coordinates: x is 200 + 10, and y is the group's 100, the field's
    // 10 and its height of 50, plus the 5 px gap, which makes 165.
    EXPECT_EQ(pad->pos(), QPoint(210, 100 + 10 + 50 + 5));
}

TEST_F(PadKeys, PhysicalDigitsGoToAListeningBoxOrIntoAPlainField)
{
    auto* field = new Edit(Edit::IntegerValidator, &window_);
    field->setGeometry(100, 100, 150, 50);
    showActive(&window_);
    touch(field);
    QTest::keyClicks(field, "42");
    EXPECT_EQ(field->text(), QStringLiteral("42")) << "nobody listens: a plain line edit";

    std::vector<int> heard;
    // Connecting this signal changes what the field does with physical keys. Digits are now
    // reported as numbers and Backspace as -1, while the field leaves its own text alone, so the
    // listener has to update it.
    QObject::connect(field, &Edit::sig_keyPress, [&heard](int key) { heard.push_back(key); });
    QTest::keyClicks(field, "7");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(heard, (std::vector<int>{7, -1}));
    EXPECT_EQ(field->text(), QStringLiteral("42"));
}

// A settings page: the fields sit on the body of a scroll area, which takes
// the focus of a tap on anything below it that does not take it itself.
class ScrolledPadKeys : public PadKeys {
protected:
    // The base set-up comes first because it gives the window its size. The body is twice as high
    // as the view, so the page really scrolls, and the scroll area owns it after setWidget().
    void SetUp() override
    {
        PadKeys::SetUp();
        scroll_ = new QScrollArea(&window_);
        scroll_->setGeometry(0, 0, 1000, 700);
        scroll_->setWidgetResizable(true);
        body_ = new QWidget;
        body_->setMinimumSize(980, 1400);
        scroll_->setWidget(body_);
    }

    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
};

TEST_F(ScrolledPadKeys, BoxPadStaysOpenWhileTypingOnAScrolledPage)
{
    // Format 2 with divisor 10 stores tenths, so the keys 3 and 5 give a stored value of 35.
    auto* box = new EditBox(0, 10000, body_, QStringLiteral("延时"), QStringLiteral("秒"), 2, 10);
    box->move(20, 100);
    showActive(&window_);
    type(box->field(), "35");
    ASSERT_NE(touchKeypads().currentPad(), nullptr) << "the pad closed while typing";
    EXPECT_TRUE(touchKeypads().currentPad()->isVisible());
    // A pad key must not pass its click on to the scroll area: that would take the focus from the
    // field and end the edit after the first digit.
    EXPECT_TRUE(box->field()->hasFocus());
    EXPECT_EQ(box->value(), 35);
    QTest::mouseClick(touchKeypads().currentPad()->key(NumberKeyPad::kConfirm), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(touchKeypads().currentPad(), nullptr) << "confirm still closes it";
    EXPECT_EQ(box->value(), 35);
}

TEST_F(ScrolledPadKeys, KeyboardStaysOpenWhileTypingOnAScrolledPage)
{
    auto* field = new Edit(Edit::Keyboard, body_);
    field->setGeometry(100, 100, 300, 50);
    showActive(&window_);
    touch(field);
    NumCharInput* keyboard = touchKeypads().keyboardIfMade();
    ASSERT_NE(keyboard, nullptr);
    // Key ids count along the rows from 0: 11 and 12 are q and w in the second row, and 0 is the
    // key for 1.
    for (int id : {11, 12, 0})
        QTest::mouseClick(keyboard->key(id), Qt::LeftButton);
    EXPECT_EQ(field->text(), QStringLiteral("qw1"));
    EXPECT_TRUE(keyboard->isVisible());
    EXPECT_TRUE(field->hasFocus());

    // A tap elsewhere on the page still ends the edit.
    QTest::mouseClick(body_, Qt::LeftButton, {}, QPoint(700, 600));
    // The click went to the body itself, so it does not matter whether the keyboard lies over that
    // point.
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(keyboard->isVisible());
}

// --- the alphanumeric keyboard -------------------------------------------------

TEST_F(PadKeys, KeyboardTypesLettersCapitalsAndPunctuation)
{
    auto* field = new Edit(Edit::Keyboard, &window_);
    field->setGeometry(100, 100, 300, 50);
    showActive(&window_);
    touch(field);
    NumCharInput* keyboard = touchKeypads().keyboardIfMade();
    ASSERT_NE(keyboard, nullptr);
    ASSERT_TRUE(keyboard->isVisible());
    EXPECT_EQ(touchKeypads().currentPad(), nullptr) << "no numeric pad for a keyboard field";
    auto press = [&](int id) { QTest::mouseClick(keyboard->key(id), Qt::LeftButton); };
    const int q = 11; // first key of the second row
    const int one = 0;
    // The same two keys are pressed in three modes. Plain gives "1q", capitals add "Q", and with
    // punctuation on the q key gives "-" while the 1 key still gives "1", so the text ends as
    // "1qQ-1".
    press(one);
    press(q);
    press(NumCharInput::kCapitals);
    press(q);
    press(NumCharInput::kSymbols);
    press(q);
    press(one);
    EXPECT_EQ(field->text(), QStringLiteral("1qQ-1"));
    press(NumCharInput::kBackspace);
    EXPECT_EQ(field->text(), QStringLiteral("1qQ-"));
    // The second press leaves the punctuation, and the key caption must return to the capital, not
    // to the small letter.
    press(NumCharInput::kSymbols);
    EXPECT_EQ(keyboard->key(q)->text(), QStringLiteral("Q")) << "capitals kept under the punctuation";
    press(NumCharInput::kConfirm);
    EXPECT_FALSE(keyboard->isVisible());
}

// --- the number box ------------------------------------------------------------

struct BoxKeysCase {
    const char* name;
    // Limits, start and expected value are in stored units; only the shown text is divided by the
    // divisor.
    int minimum, maximum, format, divisor;
    bool zeroAllowed;
    int start;
    const char* keys; // pad keys; 'K' confirms
    int value;
    const char* shown;
};

class BoxPadKeys : public PadKeys, public testing::WithParamInterface<BoxKeysCase> { };

TEST_P(BoxPadKeys, PadKeysTypeStoredUnits)
{
    const BoxKeysCase c = GetParam();
    auto* box = new EditBox(
        c.minimum, c.maximum, &window_, QStringLiteral("延时"), QStringLiteral("秒"), c.format, c.divisor);
    box->move(20, 100);
    box->setZeroAllowed(c.zeroAllowed);
    box->setValue(c.start);
    // The spy is attached after the start value is set, so it records only what typing causes.
    QSignalSpy changed(box, &EditBox::valueChanged);
    showActive(&window_);
    type(box->field(), c.keys);
    EXPECT_EQ(box->value(), c.value);
    EXPECT_EQ(box->field()->text().toStdString(), std::string(c.shown));
    ASSERT_FALSE(changed.isEmpty());
    // Several keys can each report a change, so only the last report has to match the final value.
    EXPECT_EQ(changed.last().at(0).toInt(), c.value);
}

// In the tenths case 35 is stored and "3.5" shown. With a minimum of 30, a confirmed 0 stays only
// if zero is allowed and otherwise becomes 30. Typing 7 and erasing it leaves no number, and
// confirming that gives the minimum, 5.
INSTANTIATE_TEST_SUITE_P(Table, BoxPadKeys,
    testing::Values(BoxKeysCase{"FreshSevenThenTwo", 0, 9999, 0, 1, false, 431, "72K", 72, "72"},
        BoxKeysCase{"TenthsThreeThenFive", 0, 10000, 2, 10, false, 120, "35K", 35, "3.5"},
        BoxKeysCase{"ZeroKeptWhenAllowed", 30, 9999, 0, 1, true, 500, "0K", 0, "0"},
        BoxKeysCase{"ZeroBecomesTheMinimum", 30, 9999, 0, 1, false, 500, "0K", 30, "30"},
        BoxKeysCase{"BelowTheMinimumGrowsIntoRange", 30, 9999, 0, 1, false, 500, "55K", 55, "55"},
        BoxKeysCase{"BackspaceOnOneDigitGivesTheMinimum", 5, 100, 0, 1, false, 500, "7BK", 5, "5"},
        BoxKeysCase{"AboveTheMaximumIsCut", 0, 250, 0, 1, false, 10, "999K", 250, "250"}),
    [](const testing::TestParamInfo<BoxKeysCase>& info) { return std::string(info.param.name); });

TEST_F(PadKeys, BoxShowsThePartialNumberWhileTyping)
{
    auto* box = new EditBox(30, 9999, &window_, QStringLiteral("延时"), QString());
    box->setValue(500);
    showActive(&window_);
    type(box->field(), "5");
    EXPECT_EQ(box->field()->text(), QStringLiteral("5"));
    // Text and value differ on purpose while the pad is open: the field shows the 5 just typed,
    // but anyone reading the value gets 30, never a number below the minimum.
    EXPECT_EQ(box->value(), 30) << "the committed value is in range at every key";
}

struct StepCase {
    const char* name;
    // The step is in stored units as well, and its sign is part of it: 5 units with divisor 10 is
    // the button captioned "+ 0.5".
    int minimum, maximum, format, divisor, start, units;
    int value;
    const char* shown;
    const char* caption;
};

class BoxSteps : public PadKeys, public testing::WithParamInterface<StepCase> { };

TEST_P(BoxSteps, StepButtonsAddStoredUnitsAndClamp)
{
    const StepCase c = GetParam();
    auto* box
        = new EditBox(c.minimum, c.maximum, &window_, QStringLiteral("延时"), QString(), c.format, c.divisor);
    box->setValue(c.start);
    showActive(&window_);
    QPushButton* button = box->stepButton(c.units);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().toStdString(), std::string(c.caption));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(box->value(), c.value);
    EXPECT_EQ(box->field()->text().toStdString(), std::string(c.shown));
}

// 9998 + 5 would be 10003, so the value stops at 10000 and is shown as "1000". In the last case 6
// - 5 = 1 lies below the minimum and gives 3.
INSTANTIATE_TEST_SUITE_P(Table, BoxSteps,
    testing::Values(StepCase{"PlusHalfAt9998Gives10000", 0, 10000, 2, 10, 9998, 5, 10000, "1000", "+ 0.5"},
        StepCase{"MinusTenthAtTheMinimumStays", 0, 10000, 2, 10, 0, -1, 0, "0", "- 0.1"},
        StepCase{"PlusOne", 0, 100, 0, 1, 41, 1, 42, "42", "+ 1"},
        StepCase{"MinusFiveClampsToTheMinimum", 3, 100, 0, 1, 6, -5, 3, "3", "- 5"}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

struct SetValueCase {
    const char* name;
    int minimum, maximum;
    bool zeroAllowed;
    int set;
    int value;
};

class BoxRange : public PadKeys, public testing::WithParamInterface<SetValueCase> { };

TEST_P(BoxRange, SetValueChecksTheRangeSetInputValueDoesNot)
{
    const SetValueCase c = GetParam();
    // The box has no parent and is never shown: range checks and signals work without a window or
    // a pad.
    EditBox box(c.minimum, c.maximum, nullptr, QStringLiteral("延时"), QString());
    box.setZeroAllowed(c.zeroAllowed);
    QSignalSpy changed(&box, &EditBox::valueChanged);
    box.setValue(c.set);
    EXPECT_EQ(box.value(), c.value);
    // One call to setValue() gives one signal, and it carries the corrected value, not the one
    // passed in.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), c.value);
    // Stores the number as given, without range check or signal: with limits 10 and 100, 101 stays
    // 101. The caller has to make sure that it fits.
    box.setInputValue(c.set);
    EXPECT_EQ(box.value(), c.set);
    EXPECT_EQ(changed.count(), 1) << "setInputValue is silent";
}

// Allowing zero admits 0 alone, so -1 still becomes 10. When the whole range is negative, 0 lies
// above it and is cut to -20.
INSTANTIATE_TEST_SUITE_P(Table, BoxRange,
    testing::Values(SetValueCase{"InRange", 10, 100, false, 55, 55},
        SetValueCase{"BelowTheMinimum", 10, 100, false, 3, 10},
        SetValueCase{"AboveTheMaximum", 10, 100, false, 101, 100},
        SetValueCase{"ZeroAllowed", 10, 100, true, 0, 0},
        SetValueCase{"NegativeNotZero", 10, 100, true, -1, 10},
        SetValueCase{"NarrowedRange", -50, -20, false, 0, -20}),
    [](const testing::TestParamInfo<SetValueCase>& info) { return std::string(info.param.name); });

TEST_F(PadKeys, PhysicalKeyboardTypesIntoABox)
{
    auto* box = new EditBox(0, 9999, &window_, QStringLiteral("延时"), QString());
    box->setValue(37);
    showActive(&window_);
    // The touch opens the pad and marks the entry as fresh, which also holds for physical keys: 1
    // replaces 37, then 10 and 100 follow. Backspace takes the last digit off again and leaves 10.
    touch(box->field());
    QTest::keyClicks(box->field(), "100");
    EXPECT_EQ(box->value(), 100) << "the open pad is fresh: the old value does not lead";
    QTest::keyClick(box->field(), Qt::Key_Backspace);
    EXPECT_EQ(box->value(), 10);
}

TEST_F(PadKeys, SampleShowHidesTheStepButtons)
{
    auto* box = new EditBox(0, 100, &window_, QStringLiteral("延时"), QString());
    // The width has to be read before the sample mode is set, since that mode makes the box
    // narrower.
    const int fullWidth = box->width();
    box->setSampleShow();
    showActive(&window_);
    for (int units : {-5, -1, 1, 5})
        EXPECT_FALSE(box->stepButton(units)->isVisible());
    EXPECT_LT(box->width(), fullWidth);
    EXPECT_TRUE(box->field()->isVisible());
}

} // namespace
