#pragma once

#include "settings/ui/ParamBindings.h"
#include "settings/ui/TabParamWidget.h"

class ComboBox;
class QPushButton;

// The inputs-and-outputs page: pulse and delay times, what input 4 and output 4
// stand for, the outputs' initial states, the interlock switches, the machine
// type with its mould side, and the IO board's port. Opens the IO assignment
// and IO name dialogs.
class InputOutputParamWidget : public TabParamWidget {
    Q_OBJECT
public:
    explicit InputOutputParamWidget(const SystemParamDialogContext& context, QWidget* parent = nullptr);

    void load() override;
    void store() override;

    ComboBox* machineTypeCombo() const { return machineType_; }
    ComboBox* mouldSideCombo() const { return mouldSide_; }
    ComboBox* laterOutputsCombo() const { return laterOutputs_; }
    QPushButton* ioAssignmentButton() const { return ioAssignment_; }
    QPushButton* ioNamesButton() const { return ioNames_; }

private:
    void showMouldSide();

    ParamBindings bindings_;
    ComboBox* laterOutputs_; // outputs 5 to 10 share one initial state
    ComboBox* machineType_;
    ComboBox* mouldSide_;
    int loadedMouldSide_ = 0;
    QPushButton* ioAssignment_;
    QPushButton* ioNames_;
};
