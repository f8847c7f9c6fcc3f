/*
 * Opens each shared box the way an operator would and checks what it shows and returns. Each case
 * builds a box, queues a touch with whenModalOpens, then blocks in exec() until that touch closes
 * it. The touch has to be queued before exec(), because exec() returns only once the box is closed
 * and its own event loop is what runs the queued act.
 */
#include "widgets/SharedBoxes.h"
#include "tests/widgets/TouchFixture.h"

#include <QDateTimeEdit>
#include <QPushButton>

namespace {

class SharedBoxes : public TouchFixture { };

// The question's answer buttons carry the display language; the warning's
// button always the English "Confirm".
TEST_F(SharedBoxes, WarnBoxConfirmsInEnglishAndChooseBoxAnswersInTheLanguage)
{
    WarnBox warn(QStringLiteral("相机丢失，请检查连线！"));
    EXPECT_EQ(warn.size(), QSize(750, 370));
    EXPECT_EQ(warn.confirmButton()->text(), QStringLiteral("Confirm"));
    EXPECT_EQ(warn.confirmButton()->size(), QSize(220, 100));
    // The act receives a plain QWidget, so the cast has to name the class of the box whose exec()
    // comes next.
    whenModalOpens([](QWidget* box) { touch(static_cast<WarnBox*>(box)->confirmButton()); });
    EXPECT_EQ(warn.exec(), QDialog::Accepted);

    ChooseBox choose(QSize(750, 370));
    EXPECT_EQ(choose.yesButton()->text(), QStringLiteral("是"));
    // The answers sit symmetrically about the middle: for 750 x 370 the left one starts at x = 375
    // - 270 = 105 and ends at 325, the right one starts at 425, and both have their top at 185 +
    // 50 = 235.
    EXPECT_EQ(choose.yesButton()->geometry(), QRect(750 / 2 - 270, 370 / 2 + 50, 220, 100));
    EXPECT_EQ(choose.noButton()->geometry(), QRect(750 / 2 + 50, 370 / 2 + 50, 220, 100));
    whenModalOpens([](QWidget* box) { touch(static_cast<ChooseBox*>(box)->noButton()); });
    EXPECT_EQ(choose.exec(), QDialog::Rejected);
}

TEST_F(SharedBoxes, ModifyTimeDeliversTheEditedValueOnYes)
{
    const QDateTime start(QDate(2026, 12, 13), QTime(8, 30, 0));
    ModifyTimeWidget modify(start);
    modify.editor()->setDateTime(start.addSecs(3600));
    whenModalOpens([](QWidget* box) { touch(static_cast<ModifyTimeWidget*>(box)->yesButton()); });
    // ASSERT rather than EXPECT: after a rejected box the value check below would say nothing
    // about the touch on yes.
    ASSERT_EQ(modify.exec(), QDialog::Accepted);
    EXPECT_EQ(modify.dateTime(), QDateTime(QDate(2026, 12, 13), QTime(9, 30, 0)));
}

TEST_F(SharedBoxes, CalibrationChoiceRemembersThePointsTouched)
{
    ChooseCaliNumWidget choice;
    // 0 stands for no choice yet, so it must not be the value of a button.
    EXPECT_EQ(choice.points(), 0);
    // button() is looked up by the number of points, not by position, and the caption has a space
    // on both sides.
    EXPECT_EQ(choice.button(25)->text(), QStringLiteral(" 25 "));
    whenModalOpens([](QWidget* box) { touch(static_cast<ChooseCaliNumWidget*>(box)->button(9)); });
    ASSERT_EQ(choice.exec(), QDialog::Accepted);
    EXPECT_EQ(choice.points(), 9);
}

} // namespace
