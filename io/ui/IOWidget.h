#pragma once

#include "io/IoAssignment.h"

#include <QDialog>

#include <array>

class ColorButton;
class ComboBox;
class IOCheckComBO;
class QScrollArea;
class SystemParams;

// The multi-detection IO settings: how many detections run, the input that
// triggers each and the outputs each controls. It edits the parameter edit
// copy: opening copies parameters 228..258 and the IO names in, Confirm writes
// 228..258 back. The rules live in IoAssignment; this dialog shows them.
//
// 1800 x 950 where the screen allows it, smaller on a smaller panel, with the
// rows scrolling in whatever does not fit. GUI thread only.
class IOWidget : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRows = IoAssignment::kRows;

    explicit IOWidget(SystemParams& edit, QWidget* parent = nullptr);

    const IoAssignment& assignment() const { return assignment_; }
    ComboBox* detectCountCombo() const { return count_; }
    IOCheckComBO* row(int row) const;
    ColorButton* confirmButton() const { return confirm_; }
    ColorButton* resetButton() const { return reset_; }
    QScrollArea* rowArea() const { return scroll_; }

signals:
    void currentIndexChanged(int index);

public slots:
    // Refuses, with a warning, while the last running detection's own output has
    // no owner; otherwise writes the edit copy and hides.
    void accept() override;
    // Every box clear and open again.
    void reset();
    void SlotChangeDetectNum(int index);
    void SlotClickCheckBox(int Detect, int NO, int state);
    void CheckStatus(int Detect, int NO);
    void SlotChangeTrigin(int Detect, int index);
    // The IO names again from the edit copy (after the name editor accepted).
    void SlotRelabel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Copies the edit copy in and shows it.
    void load();
    void showAssignment();

    SystemParams& edit_;
    IoAssignment assignment_;
    ComboBox* count_;
    QScrollArea* scroll_;
    std::array<IOCheckComBO*, kRows> rows_{};
    ColorButton* reset_;
    ColorButton* confirm_;
};
