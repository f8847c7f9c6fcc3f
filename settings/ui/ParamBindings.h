#pragma once

#include <QPointer>

#include <vector>

class EditBox;
class QCheckBox;
class QComboBox;
class QWidget;
class SystemParams;

// The controls of a page that show one parameter each, as they are: a number
// box its value, a check box nonzero as checked (stored 1 or 0), a combo box the
// entry at the value's position. A stored value the control cannot show (a
// number outside the box's range, a position without an entry) is kept on
// store until the operator changes that control, so confirming the dialog
// never changes what nobody touched. Pages handle the controls with other
// rules themselves. GUI thread only.
class ParamBindings {
public:
    void bind(EditBox* box, int param);
    void bind(QCheckBox* check, int param);
    void bind(QComboBox* combo, int param);

    // Fills the controls without their change signals.
    void load(const SystemParams& params);
    void store(SystemParams& params);

private:
    enum class Kind { Box, Check, Combo };
    struct Binding {
        Kind kind;
        QPointer<QWidget> control;
        int param;
        int shown = 0; // a number box's value the edit copy agrees with
    };
    std::vector<Binding> bindings_;
};
