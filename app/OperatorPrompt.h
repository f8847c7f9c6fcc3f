#pragma once

#include <QString>

#include <functional>

// The questions the logic puts to the operator. Production shows the modal boxes
// of the touch panel; tests answer from a script. Logic never creates a widget.
// Called from the GUI thread only; every call returns when the operator answered.
class OperatorPrompt {
public:
    virtual ~OperatorPrompt() = default;
    // A yes/no question; true on yes.
    virtual bool confirm(const QString& text) = 0;
    // A harmless notice the operator acknowledges ("the password was changed").
    virtual void notify(const QString& text) = 0;
    // A fault or a danger the operator acknowledges (a damaged file, a refused
    // machine action). Scripted prompts take it as a notice.
    virtual void warn(const QString& text) { notify(text); }
    // The password box: false when the operator cancelled, else the typed text.
    virtual bool askPassword(QString& entered) = 0;

    // The start-up questions and warnings do not hold the machine up: the monitor
    // goes on starting (and holding its interlocks) while the box is open, and
    // onAnswer runs when the operator answers. Scripted prompts answer at once.
    virtual void confirmLater(const QString& text, std::function<void(bool yes)> onAnswer)
    {
        onAnswer(confirm(text));
    }
    virtual void notifyLater(const QString& text) { notify(text); }
    virtual void warnLater(const QString& text) { notifyLater(text); }
};
