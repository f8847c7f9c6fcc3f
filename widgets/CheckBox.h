#pragma once

#include <QCheckBox>

// A check box large enough for a gloved finger. It remembers that the operator
// pressed it, so an owner can tell a touch from a change made by the program.
// GUI thread only.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    CheckBox(QWidget* parent, const QString& text);

    bool wasPressed() const { return pressed_; }
    void clearPressed() { pressed_ = false; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};
