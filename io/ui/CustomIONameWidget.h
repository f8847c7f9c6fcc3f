#pragma once

#include "io/IoAssignment.h"

#include <QDialog>

#include <array>

class ColorButton;
class ComboBox;
class QScrollArea;
class SystemParams;

// The IO name editor: gives each of the ten inputs and ten outputs a name from
// the fixed lists. Opening copies parameters 270..289 of the edit copy in;
// Confirm writes them back and says so with namesChanged(), which the
// multi-detection IO settings take to relabel their rows (IOWidget::SlotRelabel).
// GUI thread only.
class CustomIONameWidget : public QDialog {
    Q_OBJECT
public:
    explicit CustomIONameWidget(SystemParams& edit, QWidget* parent = nullptr);

    const IoNameChoices& choices() const { return choices_; }
    ComboBox* inputCombo(int input) const;
    ComboBox* outputCombo(int output) const;
    ColorButton* confirmButton() const { return confirm_; }

    // The fixed label of input `input` (0..9): "Input 1", then "Input 3" to
    // "Input 11"; of output `output`: "Output 1" to "Output 10". Display language.
    static QString inputLabel(int input);
    static QString outputLabel(int output);

signals:
    void namesChanged();

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();

    SystemParams& edit_;
    IoNameChoices choices_;
    std::array<ComboBox*, IoNameChoices::kInputs> inputs_{};
    std::array<ComboBox*, IoNameChoices::kOutputs> outputs_{};
    QScrollArea* scroll_;
    ColorButton* confirm_;
};
