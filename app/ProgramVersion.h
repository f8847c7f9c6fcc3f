#pragma once

#include <QString>

// The version of this program ("17.4.0.17"), the project's version in the build.
// A program package carries its own in its VERSION member.
inline QString programVersion()
{
    return QStringLiteral(MM_PROGRAM_VERSION);
}
