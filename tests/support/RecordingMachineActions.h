#pragma once

#include "settings/MachineActions.h"

#include <QStringList>

// Stands in for the machine beyond the monitor: every action is kept as a line
// ("reboot", "setClock 2026-12-14 09:00:00") and nothing runs. A test makes an
// action fail by naming it in `refuse`.
class RecordingMachineActions : public MachineActions {
public:
    QStringList calls;
    QStringList refuse;

    bool powerOff() override { return act(QStringLiteral("powerOff")); }
    bool reboot() override { return act(QStringLiteral("reboot")); }
    bool setClock(const QDateTime& to) override
    {
        return act(QStringLiteral("setClock"), to.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    }
    bool calibrateTouch() override { return act(QStringLiteral("calibrateTouch")); }
    void exitProgram() override { act(QStringLiteral("exitProgram")); }
    void restartProgram() override { act(QStringLiteral("restartProgram")); }

private:
    bool act(const QString& name, const QString& argument = QString())
    {
        calls << (argument.isEmpty() ? name : name + QLatin1Char(' ') + argument);
        return !refuse.contains(name);
    }
};
