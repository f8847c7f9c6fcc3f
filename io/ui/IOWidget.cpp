/*
 * Shows which input triggers each detection and which outputs it controls, one row per detection,
 * and feeds the operator's changes back. A row signals a tick or a new trigger, the slot here
 * applies it to assignment_, and the rows it can affect are then refreshed. The rows refer to that
 * same assignment_, so it has to change before they are refreshed. edit_ is read on opening and by
 * SlotRelabel(), and goes out to be written through accept().
 */
#include "io/ui/IOWidget.h"
#include "widgets/FingerScrolling.h"

#include "app/SystemParams.h"
#include "app/TextEntries.h"
#include "app/TextTable.h"
#include "io/ui/IOCheckComBO.h"
#include "io/ui/IoDialogLook.h"
#include "widgets/ColorButton.h"
#include "widgets/ComboBox.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PanelArea.h"
#include "widgets/WidgetTexts.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

const QSize kPartSize(1800, 950);

} // namespace

IOWidget::IOWidget(SystemParams& edit, QWidget* parent)
    : QDialog(parent)
    , edit_(edit)
    , count_(new ComboBox)
    , scroll_(new QScrollArea)
    , reset_(new ColorButton(textEntry(Text::IoReset)))
    , confirm_(new ColorButton(textEntry(WidgetText::Confirm)))
{
    setObjectName(QStringLiteral("IOWidget"));
    setWindowTitle(textEntry(Text::MultiDetectionIoSettings));
    setStyleSheet(ioDialogStyleSheet());
    assignment_.load(edit_);

    // Item index and count differ by kMinDetections, and the texts are numbered on from
    // DetectCountTwice: the count kMinDetections + 2 is item 2 with the text DetectCountTwice + 2.
    for (int count = IoAssignment::kMinDetections; count <= IoAssignment::kMaxDetections; ++count)
        count_->addItem(textEntry(Text::DetectCountTwice + count - IoAssignment::kMinDetections));
    count_->setFixedSize(150, 40);
    // The way out of the dialog, a gloved finger's height.
    reset_->setFixedSize(160, 48);
    confirm_->setFixedSize(160, 48);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(10, 0, 10, 0);
    top->addWidget(count_);
    top->addStretch();
    top->addWidget(reset_);
    top->addSpacing(20);
    top->addWidget(confirm_);

    auto* rowsBox = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rowsBox);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(30); // rows 40 high, one every 70 pixels
    // All kRows rows exist from the start; showAssignment() hides those beyond the count.
    for (int row = 0; row < kRows; ++row) {
        rows_[row] = new IOCheckComBO(row, assignment_, rowsBox);
        rowsLayout->addWidget(rows_[row]);
        connect(rows_[row], &IOCheckComBO::clickeCheckBox, this, &IOWidget::SlotClickCheckBox);
        connect(rows_[row], &IOCheckComBO::changeTrigin, this, &IOWidget::SlotChangeTrigin);
    }
    rowsLayout->addStretch();
    scroll_->setWidget(rowsBox);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    fingerscrolling::enable(scroll_);

    // The count at (40, 30) and the first row at (30, 100), as on the full-size panel.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 20);
    layout->setSpacing(30);
    layout->addLayout(top);
    layout->addWidget(scroll_, 1);

    // Connected once count_ has its items and the rows exist: adding the first item selects index
    // 0, which would replace the loaded count with kMinDetections and refresh rows not made yet.
    connect(
        count_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &IOWidget::SlotChangeDetectNum);
    connect(reset_, &QPushButton::clicked, this, &IOWidget::reset);
    connect(confirm_, &QPushButton::clicked, this, &IOWidget::accept);

    resize(fitToPanel(kPartSize, parent));
    showAssignment();
}

IOCheckComBO* IOWidget::row(int row) const
{
    return row >= 0 && row < kRows ? rows_[row] : nullptr;
}

void IOWidget::showEvent(QShowEvent* event)
{
    // A show that comes from the window system keeps the changes not yet confirmed; one asked for
    // by the program starts again from the edit copy.
    if (!event->spontaneous()) {
        load();
        resize(fitToPanel(kPartSize, parentWidget()));
        centreOnPanel(this);
    }
    QDialog::showEvent(event);
}

void IOWidget::load()
{
    assignment_.load(edit_);
    showAssignment();
}

void IOWidget::showAssignment()
{
    {
        // Blocked, since setCurrentIndex() would otherwise run SlotChangeDetectNum(), which comes
        // back here and tells listeners of a change the operator did not make.
        const QSignalBlocker blocker(count_);
        count_->setCurrentIndex(assignment_.detectCount() - IoAssignment::kMinDetections);
    }
    for (int row = 0; row < kRows; ++row) {
        rows_[row]->setVisible(row < assignment_.detectCount());
        rows_[row]->refresh();
    }
}

void IOWidget::accept()
{
    // Anything but kAcceptable is itself the number of the text that explains the refusal; the
    // dialog then stays open.
    const int refusal = assignment_.accept(edit_);
    if (refusal != IoAssignment::kAcceptable) {
        Warnbox box(this);
        box.setText(textEntry(refusal));
        box.exec();
        return;
    }
    QDialog::accept();
}

void IOWidget::reset()
{
    assignment_.clearTicks();
    showAssignment();
}

void IOWidget::SlotChangeDetectNum(int index)
{
    assignment_.setDetectCount(index + IoAssignment::kMinDetections);
    showAssignment();
    // Emitted last, so a listener that looks at assignment() finds the new count.
    emit currentIndexChanged(index);
}

void IOWidget::SlotClickCheckBox(int Detect, int NO, int state)
{
    // A partly checked state counts as ticked. The loop below leaves hidden rows out, as
    // showAssignment() refreshes them in full when the count grows.
    assignment_.setTicked(Detect, NO, state != Qt::Unchecked);
    // One tick opens or closes boxes in every row.
    for (int row = 0; row < assignment_.detectCount(); ++row)
        for (int column = 0; column < IoAssignment::kColumns; ++column)
            CheckStatus(row, column);
}

void IOWidget::CheckStatus(int Detect, int NO)
{
    if (IOCheckComBO* shown = row(Detect))
        shown->refreshBox(NO);
}

void IOWidget::SlotChangeTrigin(int Detect, int index)
{
    // Each trigger list depends on the row above, so one change can run down through the later
    // rows. They are rebuilt from the top down, hidden ones too; the changed row keeps its list.
    assignment_.setTrigger(Detect, index);
    for (int later = Detect + 1; later < kRows; ++later)
        rows_[later]->refreshTrigger();
}

void IOWidget::SlotRelabel()
{
    // Takes in the names alone: load() would also replace ticks, triggers and a count not yet
    // confirmed.
    assignment_.names().load(edit_);
    for (IOCheckComBO* shown : rows_)
        shown->refresh();
}
