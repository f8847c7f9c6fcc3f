#pragma once

#include <QWidget>

#include <array>

class CheckBox;
class ComboBox;
class IoAssignment;

// One detection's row of the multi-detection IO settings: the trigger input,
// one box per output and the cut mode. It shows row `row` of the assignment and
// reports the operator's changes; the owning IOWidget applies ticks and
// triggers to the assignment, the cut mode goes straight to it.
// GUI thread only.
class IOCheckComBO : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 10;

    IOCheckComBO(int row, IoAssignment& assignment, QWidget* parent = nullptr);

    int row() const { return row_; }
    ComboBox* triggerCombo() const { return trigger_; }
    CheckBox* checkBox(int column) const;
    ComboBox* cutModeCombo() const { return cutMode_; }

    // Everything from the assignment: names, trigger list, boxes, cut mode.
    void refresh();
    // The trigger list, rebuilt from the previous row's trigger onward.
    void refreshTrigger();
    // One box: ticked, open (tickable, yellow label) or closed (grey label).
    void refreshBox(int column);

signals:
    void clickeCheckBox(int row, int column, int state);
    void changeTrigin(int row, int input);

public slots:
    void Slotclick0(int state);
    void Slotclick1(int state);
    void Slotclick2(int state);
    void Slotclick3(int state);
    void Slotclick4(int state);
    void Slotclick5(int state);
    void Slotclick6(int state);
    void Slotclick7(int state);
    void Slotclick8(int state);
    void Slotclick9(int state);
    void SlotChangeTrigin(int index);
    void SlotChangeCutMode(int mode);

private:
    int row_;
    IoAssignment& assignment_;
    ComboBox* trigger_;
    std::array<CheckBox*, kColumns> boxes_{};
    ComboBox* cutMode_;
};
