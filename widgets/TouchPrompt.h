#pragma once

#include "app/OperatorPrompt.h"

#include <QPointer>

struct AppState;
class Clock;
class QWidget;

// The operator questions of the logic, answered on the touch panel's own boxes:
// a two-button `tipbox` (600 x 420) for confirm, a one-button `tipbox` with its
// "确定" for a notice, a `Warnbox` only for a warning, the password box
// `inputbox` for askPassword, which sets the login level itself and hands back
// only entries that logged in. GUI thread only.
class TouchPrompt : public OperatorPrompt {
public:
    TouchPrompt(AppState& state, Clock& clock, QWidget* parent = nullptr);

    bool confirm(const QString& text) override;
    void notify(const QString& text) override;
    void warn(const QString& text) override;
    bool askPassword(QString& entered) override;
    // The same boxes without waiting: start-up goes on while they are open.
    void confirmLater(const QString& text, std::function<void(bool yes)> onAnswer) override;
    void notifyLater(const QString& text) override;
    void warnLater(const QString& text) override;

private:
    AppState& state_;
    Clock& clock_;
    QPointer<QWidget> parent_;
};
