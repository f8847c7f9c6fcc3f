#pragma once

#include <QString>

// The questions the logic puts to the operator. Production shows the modal boxes
// of the touch panel; tests answer from a script. Logic never creates a widget.
// Called from the GUI thread only; every call returns when the operator answered.
class OperatorPrompt {
public:
    virtual ~OperatorPrompt() = default;
    // A yes/no question; true on yes.
    virtual bool confirm(const QString& text) = 0;
    // A message the operator acknowledges.
    virtual void notify(const QString& text) = 0;
    // The password box: false when the operator cancelled, else the typed text.
    virtual bool askPassword(QString& entered) = 0;
};
