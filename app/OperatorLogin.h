#pragma once

#include <QDateTime>
#include <QString>

class SystemParams;

// The level the password box grants for what the operator typed: 2 for the
// advanced code, 1 for the stored operator password, 0 for anything else.
//
// The advanced code is the installation's setting (handed in, never built in),
// kept as a digest (app/OperatorPassword.h) or, from a hand-edited file, in the
// clear; empty means no advanced login. With password protection (parameter 131)
// on, the month, day and hour of `now` ("MMddhh") follow the code, so a code read
// off the panel expires within the hour. GUI thread only.
int loginLevelForEntry(
    const QString& entered, const SystemParams& params, const QString& advancedCode, const QDateTime& now);

// The settings file of the advanced login code, relative to the working directory.
QString advancedLoginCodeFile();

// Reads the advanced login code from `path` (a line "advancedCode=<value>").
// A missing file or line gives the factory code; an empty value switches the
// advanced login off. A code found in the clear, or the factory code of a missing
// file, is written back as a digest (temporary file renamed over the old one), so
// the file never holds the code in the clear. The code is never logged.
// Called once at start-up on the GUI thread.
QString loadAdvancedLoginCode(const QString& path = advancedLoginCodeFile());
