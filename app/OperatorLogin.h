#pragma once

#include <QDateTime>
#include <QString>

class SystemParams;

// The level the password box grants for what the operator typed: 2 for the
// advanced code, 1 for the stored operator password, 0 for anything else.
//
// The advanced code is the installation's setting (handed in, never built in);
// with password protection (parameter 131) on, the month, day and hour of `now`
// ("MMddhh") follow it, so a code read off the panel expires within the hour.
// GUI thread only.
int loginLevelForEntry(
    const QString& entered, const SystemParams& params, const QString& advancedCode, const QDateTime& now);
