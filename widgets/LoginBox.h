#pragma once

#include "widgets/MessageBoxes.h"

struct AppState;
class Clock;
class Edit;

// The password box. OK grants the login level of what was typed (app/OperatorLogin.h:
// the advanced code, then the operator password through its stored digest) and
// writes it to the process's login level; a wrong entry sets level 0 and keeps
// the box open with the field emptied. Cancel empties the field and closes the
// box without touching the level. GUI thread only.
class inputbox : public PanelBox {
    Q_OBJECT
public:
    // `type` goes to the password field's Edit type bits; callers pass 1.
    inputbox(int type, AppState& state, Clock& clock, QWidget* parent = nullptr);

    Edit* passwordField() const { return field_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    // The level the last OK granted.
    int loginLevel() const { return level_; }
    // 2 after a wrong entry, 0 after a good one.
    int failureMarker() const { return failure_; }
    // What was typed when the box accepted (for the prompt seam).
    QString acceptedEntry() const { return accepted_; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppState& state_;
    Clock& clock_;
    Edit* field_;
    okbtn* ok_;
    cancelbtn* cancel_;
    int level_ = 0;
    int failure_ = 0;
    QString accepted_;
};
