#pragma once

#include <QSqlError>

namespace sqliteerrors {

// Whether a failed statement may succeed later unchanged: the file is locked by
// another program, full, or cannot be reached for the moment. Rows that failed
// so are kept and written again; only a row the table itself refuses
// (constraint, type) is given up, since no retry would ever take it.
inline bool isTransient(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff; // extended codes carry the primary one
    if (!ok)
        return true; // no code: a driver or connection failure, not the row's fault
    constexpr int kTooBig = 18;
    constexpr int kConstraint = 19;
    constexpr int kMismatch = 20;
    constexpr int kRange = 25;
    return code != kTooBig && code != kConstraint && code != kMismatch && code != kRange;
}

} // namespace sqliteerrors
