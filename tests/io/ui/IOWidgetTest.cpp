/*
 * Drives the assignment and name dialogs by touching their own widgets, then checks both what the
 * operator sees and what lands in the SystemParams. Both dialogs are built on the fixture's edit
 * copy, so a test that needs other starting values has to set them before it constructs the
 * dialog. Ticks stay inside the dialog until a confirm is accepted, and only then appear in the
 * edit copy.
 */
#include "io/ui/IOWidget.h"
#include "app/SystemParams.h"
#include "app/TextTable.h"
#include "io/ui/CustomIONameWidget.h"
#include "io/ui/IOCheckComBO.h"
#include "tests/widgets/TouchFixture.h"
#include "widgets/CheckBox.h"
#include "widgets/ColorButton.h"
#include "widgets/ComboBox.h"
#include "widgets/MessageBoxes.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class IoDialogs : public TouchFixture {
protected:
    void SetUp() override
    {
        // Eight rows are in use, and entries 229 to 238 hold the owner of each of the ten columns.
        // -1 means no owner; after a confirm an owned column holds its row's index.
        edit[228] = 8;
        for (int k = 0; k < 10; ++k)
            edit[229 + k] = -1;
    }

    // Brings a box of a row into the scrolled view and clicks it.
    static void click(IOWidget& dialog, int row, int column)
    {
        CheckBox* box = dialog.row(row)->checkBox(column);
        // Scrolling comes first so that the touch lands on a box inside the viewport.
        dialog.rowArea()->ensureWidgetVisible(box);
        touch(box);
    }

    static bool grey(CheckBox* box)
    {
        // Both conditions count: a disabled box that keeps its normal text colour is not taken as
        // greyed.
        return !box->isEnabled()
            && box->palette().color(box->foregroundRole()) == QColor(QStringLiteral("grey"));
    }

    SystemParams edit;
};

TEST_F(IoDialogs, ATickGreysTheBlockedColumnsAndConfirmWritesTheEditCopy)
{
    IOWidget dialog(edit);
    showActive(&dialog);
    // Rows count from 0, so row 7 is the last of the eight in use; row 8 exists but stays hidden.
    ASSERT_TRUE(dialog.row(7)->isVisible());
    ASSERT_FALSE(dialog.row(8)->isVisible());

    // Row 1 now owns column 3. Row 0 loses columns 3 to 7 and keeps 0 to 2, 8 and 9; rows 2 to 7
    // lose columns 0 to 3 and keep 4 to 9.
    click(dialog, 1, 3);
    ASSERT_TRUE(dialog.row(1)->checkBox(3)->isChecked());
    for (int column = 0; column < 10; ++column) {
        const bool closedForRowZero = column >= 3 && column <= 7;
        EXPECT_EQ(closedForRowZero, grey(dialog.row(0)->checkBox(column))) << "row 0, column " << column;
        for (int row = 2; row < 8; ++row)
            EXPECT_EQ(column <= 3, grey(dialog.row(row)->checkBox(column)))
                << "row " << row << ", column " << column;
    }
    EXPECT_EQ(QColor(Qt::yellow), dialog.row(0)->checkBox(8)->palette().color(QPalette::WindowText));

    // Output 8 (the last detection's own) has no owner yet: refused, nothing written.
    const SystemParams before = edit;
    QString warning;
    // Registered before the confirm touch, because that touch opens the modal box and this handler
    // is what closes it.
    whenModalOpens([&warning](QWidget* box) {
        warning = static_cast<Warnbox*>(box)->text();
        touch(static_cast<Warnbox*>(box)->closeButton());
    });
    touch(dialog.confirmButton());
    EXPECT_EQ(textEntry(512), warning);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(before, edit);

    // Column 7 is output 8 counted from 1; once row 7 owns it the confirm goes through.
    click(dialog, 7, 7);
    touch(dialog.confirmButton());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(8, edit[228]);
    EXPECT_EQ(1, edit[229 + 3]);
    EXPECT_EQ(7, edit[229 + 7]);
    EXPECT_EQ(-1, edit[229 + 0]);
}

// On a panel smaller than the dialog's 1800 x 950 (the offscreen screen is
// smaller still) the dialog fits the screen and every control can be scrolled to.
TEST_F(IoDialogs, FitsASmallScreenWithEveryControlReachable)
{
    IOWidget dialog(edit);
    showActive(&dialog);
    const QSize screen = dialog.screen()->availableGeometry().size();
    ASSERT_LT(screen.width(), 1800);
    EXPECT_LE(dialog.width(), screen.width());
    EXPECT_LE(dialog.height(), screen.height());
    EXPECT_TRUE(dialog.rect().contains(dialog.confirmButton()->geometry()));
    for (QWidget* button :
        {static_cast<QWidget*>(dialog.confirmButton()), static_cast<QWidget*>(dialog.resetButton())})
        EXPECT_GE(button->height(), 44) << "a finger's height";

    QScrollArea* area = dialog.rowArea();
    for (QWidget* control : {static_cast<QWidget*>(dialog.row(7)->cutModeCombo()),
             static_cast<QWidget*>(dialog.row(7)->checkBox(9)),
             static_cast<QWidget*>(dialog.row(0)->triggerCombo())}) {
        // Zero margins replace Qt's default of 50 pixels, so just the control itself is asked for.
        area->ensureWidgetVisible(control, 0, 0);
        const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(area->viewport()->rect().contains(shown)) << control->objectName().toStdString();
    }
}

// A trigger change rebuilds the following rows' lists from the new trigger on.
TEST_F(IoDialogs, RaisingATriggerRebuildsTheNextRowsList)
{
    // Entries 239 and 240 are the starting triggers of rows 0 and 1.
    edit[239] = 0;
    edit[240] = 4;
    IOWidget dialog(edit);
    showActive(&dialog);
    ComboBox* second = dialog.row(1)->triggerCombo();
    ASSERT_EQ(10, second->count());
    EXPECT_EQ(4, second->currentData().toInt());

    // A row's list starts at the trigger of the row before: 10 entries from 0, 8 from 2.
    dialog.row(0)->triggerCombo()->setCurrentIndex(2);
    EXPECT_EQ(8, second->count());
    EXPECT_EQ(4, second->currentData().toInt()) << "the choice is kept where it still is in the list";
    dialog.row(0)->triggerCombo()->setCurrentIndex(6);
    // 4 lies below the new start of 6, so row 1 moves to the first entry, and the change carries
    // on down to row 7.
    EXPECT_EQ(6, second->itemData(0).toInt());
    EXPECT_EQ(6, second->currentData().toInt());
    EXPECT_EQ(6, dialog.assignment().trigger(7));
}

TEST_F(IoDialogs, AcceptedNamesRelabelTheAssignmentRows)
{
    // Built before the names change, so the new labels can reach it only through the connected
    // slot.
    IOWidget dialog(edit);
    CustomIONameWidget names(edit);
    QObject::connect(&names, &CustomIONameWidget::namesChanged, &dialog, &IOWidget::SlotRelabel);
    showActive(&names);
    names.inputCombo(0)->setCurrentIndex(6);
    names.outputCombo(2)->setCurrentIndex(9);
    touch(names.confirmButton());
    EXPECT_FALSE(names.isVisible());
    EXPECT_EQ(6, edit[270]);
    EXPECT_EQ(9, edit[282]);
    EXPECT_EQ(QStringLiteral("机械手"), dialog.row(0)->triggerCombo()->itemText(0));
    EXPECT_EQ(QStringLiteral("允许旋转"), dialog.row(3)->checkBox(2)->text());
}

} // namespace
