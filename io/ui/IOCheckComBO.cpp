/*
 * Draws one row of the assignment and passes on the operator's changes. A tick or trigger goes out
 * as a signal, the owner changes the assignment, and the refresh methods read the result back into
 * the widgets. They set values with signals blocked, so a refresh is never reported as an
 * operator's change. The cut mode skips this round trip.
 */
#include "io/ui/IOCheckComBO.h"

#include "app/TextEntries.h"
#include "app/TextTable.h"
#include "io/IoAssignment.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>

IOCheckComBO::IOCheckComBO(int row, IoAssignment& assignment, QWidget* parent)
    : QWidget(parent)
    , row_(row)
    , assignment_(assignment)
    , trigger_(new ComboBox)
    , cutMode_(new ComboBox)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    trigger_->setFixedSize(150, 40);
    layout->addWidget(trigger_);
    layout->addSpacing(6);
    for (int column = 0; column < kColumns; ++column) {
        auto* box = new CheckBox(this, QString());
        box->setObjectName(QStringLiteral("output%1").arg(column));
        // The dialog's sheet sizes the boxes to fit ten in a row; the touch box's own one would not.
        box->setStyleSheet(QString());
        box->setFixedHeight(40);
        box->setMinimumWidth(120);
        box->setMaximumWidth(155);
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        boxes_[column] = box;
        layout->addWidget(box);
    }
    layout->addSpacing(6);
    // Listed in the order of IoAssignment::CutMode, so the combo index is the mode itself: index 1
    // is CutSelf.
    cutMode_->addItems({textEntry(Text::CutAll), textEntry(Text::CutSelf), textEntry(Text::NotCut)});
    cutMode_->setFixedSize(185, 40);
    layout->addWidget(cutMode_);

    // stateChanged carries only the state, so each column has a slot with its number fixed in it.
    // The table must stay in column order, or a click would be reported for another output.
    void (IOCheckComBO::*clicks[kColumns])(int) = {&IOCheckComBO::Slotclick0, &IOCheckComBO::Slotclick1,
        &IOCheckComBO::Slotclick2, &IOCheckComBO::Slotclick3, &IOCheckComBO::Slotclick4,
        &IOCheckComBO::Slotclick5, &IOCheckComBO::Slotclick6, &IOCheckComBO::Slotclick7,
        &IOCheckComBO::Slotclick8, &IOCheckComBO::Slotclick9};
    for (int column = 0; column < kColumns; ++column)
        connect(boxes_[column], &QCheckBox::stateChanged, this, clicks[column]);
    connect(
        trigger_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &IOCheckComBO::SlotChangeTrigin);
    connect(cutMode_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &IOCheckComBO::SlotChangeCutMode);
    refresh();
}

CheckBox* IOCheckComBO::checkBox(int column) const
{
    return column >= 0 && column < kColumns ? boxes_[column] : nullptr;
}

void IOCheckComBO::refresh()
{
    const int language = textTable().currentLanguage();
    for (int column = 0; column < kColumns; ++column) {
        boxes_[column]->setText(assignment_.names().outputName(column, language));
        refreshBox(column);
    }
    refreshTrigger();
    const QSignalBlocker blocker(cutMode_);
    cutMode_->setCurrentIndex(assignment_.cutMode(row_));
}

void IOCheckComBO::refreshTrigger()
{
    const int language = textTable().currentLanguage();
    // Blocked because the first addItem after clear() makes item 0 current, which would report the
    // lowest allowed input as a new trigger and overwrite the stored one.
    const QSignalBlocker blocker(trigger_);
    trigger_->clear();
    for (int input : assignment_.triggerChoices(row_))
        trigger_->addItem(assignment_.names().inputName(input, language), input);
    // Looked up by input number, as the list need not start at input 0: with a previous trigger of
    // 3 the items are 3..9, and trigger 5 sits at index 2.
    trigger_->setCurrentIndex(trigger_->findData(assignment_.trigger(row_)));
}

void IOCheckComBO::refreshBox(int column)
{
    CheckBox* box = checkBox(column);
    if (!box)
        return;
    const bool ticked = assignment_.isTicked(row_, column);
    // A ticked box counts as open in any case, so that the operator can still clear it.
    const bool open = ticked || assignment_.isOpen(row_, column);
    {
        const QSignalBlocker blocker(box);
        box->setChecked(ticked);
    }
    box->setEnabled(open);
    // Skips the re-polish when nothing changed. The isValid() test lets the first call through
    // even for a closed box: an unset property also reads as false and would look unchanged.
    if (box->property("open").isValid() && box->property("open").toBool() == open)
        return;
    box->setProperty("open", open);
    // The label colour comes from a property selector, which only a re-polish applies.
    box->style()->unpolish(box);
    box->style()->polish(box);
}

void IOCheckComBO::Slotclick0(int state)
{
    emit clickeCheckBox(row_, 0, state);
}

void IOCheckComBO::Slotclick1(int state)
{
    emit clickeCheckBox(row_, 1, state);
}

void IOCheckComBO::Slotclick2(int state)
{
    emit clickeCheckBox(row_, 2, state);
}

void IOCheckComBO::Slotclick3(int state)
{
    emit clickeCheckBox(row_, 3, state);
}

void IOCheckComBO::Slotclick4(int state)
{
    emit clickeCheckBox(row_, 4, state);
}

void IOCheckComBO::Slotclick5(int state)
{
    emit clickeCheckBox(row_, 5, state);
}

void IOCheckComBO::Slotclick6(int state)
{
    emit clickeCheckBox(row_, 6, state);
}

void IOCheckComBO::Slotclick7(int state)
{
    emit clickeCheckBox(row_, 7, state);
}

void IOCheckComBO::Slotclick8(int state)
{
    emit clickeCheckBox(row_, 8, state);
}

void IOCheckComBO::Slotclick9(int state)
{
    emit clickeCheckBox(row_, 9, state);
}

void IOCheckComBO::SlotChangeTrigin(int index)
{
    // Index -1 means no selection and reports nothing. What goes out is the input number kept with
    // the item, not its position in the list.
    if (index >= 0)
        emit changeTrigin(row_, trigger_->itemData(index).toInt());
}

void IOCheckComBO::SlotChangeCutMode(int mode)
{
    // Written directly because no other row's display depends on it; setCutMode() ignores the -1
    // of an empty selection.
    assignment_.setCutMode(row_, mode);
}
