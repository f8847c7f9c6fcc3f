/*
 * Lets the operator pick a name for each input and output, inputs on the left of a scrolling grid
 * and outputs on the right. A combo change goes at once into choices_, the dialog's working copy,
 * while edit_ is written only when accept() runs. load() fills choices_ and the combos from edit_,
 * in the constructor and again whenever the program shows the dialog, so choices that were never
 * confirmed are gone at the next opening.
 */
#include "io/ui/CustomIONameWidget.h"
#include "widgets/FingerScrolling.h"

#include "app/SystemParams.h"
#include "app/TextEntries.h"
#include "app/TextTable.h"
#include "io/ui/IoDialogLook.h"
#include "widgets/ColorButton.h"
#include "widgets/ComboBox.h"
#include "widgets/PanelArea.h"
#include "widgets/WidgetTexts.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QSize kWantedSize(1000, 760);

ComboBox* nameCombo(const QStringList& names)
{
    auto* combo = new ComboBox;
    combo->addItems(names);
    combo->setFixedSize(220, 40);
    return combo;
}

} // namespace

CustomIONameWidget::CustomIONameWidget(SystemParams& edit, QWidget* parent)
    : QDialog(parent)
    , edit_(edit)
    , scroll_(new QScrollArea)
    , confirm_(new ColorButton(textEntry(WidgetText::Confirm)))
{
    setObjectName(QStringLiteral("CustomIONameWidget"));
    setWindowTitle(textEntry(Text::IoName));
    setStyleSheet(ioDialogStyleSheet());

    // Read once: the name lists keep the language the dialog was built in.
    const int language = textTable().currentLanguage();
    auto* grid = new QWidget;
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(20);
    gridLayout->setVerticalSpacing(15);
    for (int i = 0; i < IoNameChoices::kInputs; ++i) {
        inputs_[i] = nameCombo(ioInputNames(language));
        gridLayout->addWidget(new QLabel(inputLabel(i)), i, 0);
        gridLayout->addWidget(inputs_[i], i, 1);
        // Connected after the combo is filled, because adding the first item already selects it
        // and signals index 0.
        connect(inputs_[i], QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, i](int choice) { choices_.setInput(i, choice); });
    }
    gridLayout->setColumnMinimumWidth(2, 40);
    for (int i = 0; i < IoNameChoices::kOutputs; ++i) {
        outputs_[i] = nameCombo(ioOutputNames(language));
        gridLayout->addWidget(new QLabel(outputLabel(i)), i, 3);
        gridLayout->addWidget(outputs_[i], i, 4);
        connect(outputs_[i], QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, i](int choice) { choices_.setOutput(i, choice); });
    }
    // The empty row below the last input takes the spare height, so the rows stay together at the
    // top.
    gridLayout->setRowStretch(IoNameChoices::kInputs, 1);
    scroll_->setWidget(grid);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    fingerscrolling::enable(scroll_);

    confirm_->setFixedSize(160, 50);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(confirm_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 20);
    layout->setSpacing(20);
    layout->addWidget(scroll_, 1);
    layout->addLayout(bottom);

    connect(confirm_, &QPushButton::clicked, this, &CustomIONameWidget::accept);
    resize(fitToPanel(kWantedSize, parent));
    load();
}

QString CustomIONameWidget::inputLabel(int input)
{
    // The board's input 2 is not among the ten inputs that take a name.
    return textEntry(Text::InputNumberedPadded).trimmed().arg(input == 0 ? 1 : input + 2);
}

QString CustomIONameWidget::outputLabel(int output)
{
    return textEntry(Text::OutputNumbered).arg(output + 1);
}

// Null for an index outside 0..kInputs-1, so a caller with an unchecked index has to test the
// result.
ComboBox* CustomIONameWidget::inputCombo(int input) const
{
    return input >= 0 && input < IoNameChoices::kInputs ? inputs_[input] : nullptr;
}

ComboBox* CustomIONameWidget::outputCombo(int output) const
{
    return output >= 0 && output < IoNameChoices::kOutputs ? outputs_[output] : nullptr;
}

void CustomIONameWidget::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored; reloading then would throw away choices still being made.
    if (!event->spontaneous()) {
        load();
        resize(fitToPanel(kWantedSize, parentWidget()));
        centreOnPanel(this);
    }
    QDialog::showEvent(event);
}

void CustomIONameWidget::load()
{
    choices_.load(edit_);
    for (int i = 0; i < IoNameChoices::kInputs; ++i) {
        // Without the blocker setCurrentIndex() would call back into choices_; a choice outside
        // the list would even come back as -1, no selection.
        const QSignalBlocker blocker(inputs_[i]);
        inputs_[i]->setCurrentIndex(choices_.input(i));
    }
    for (int i = 0; i < IoNameChoices::kOutputs; ++i) {
        const QSignalBlocker blocker(outputs_[i]);
        outputs_[i]->setCurrentIndex(choices_.output(i));
    }
}

void CustomIONameWidget::accept()
{
    // The order matters: IOWidget::SlotRelabel() reads the names from the edit copy, so they have
    // to be stored before namesChanged() goes out.
    choices_.store(edit_);
    emit namesChanged();
    QDialog::accept();
}
