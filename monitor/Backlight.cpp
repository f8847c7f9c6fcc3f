/*
 * Switches the panel's light by starting a detached shell, so the GUI thread does not wait for the
 * write to finish.
 */
#include "monitor/Backlight.h"

#include <QProcess>
#include <QStringList>

void ShellBacklight::setPower(bool on)
{
    // bl_power 0 lights the panel, 1 switches it dark.
    const QString command = on ? QStringLiteral("echo 0 > /sys/class/backlight/intel_backlight/bl_power")
                               : QStringLiteral("echo 1 > /sys/class/backlight/intel_backlight/bl_power");
    QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), command});
}
