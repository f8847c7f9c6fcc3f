#pragma once

#include <QString>

class SystemParams;

// sysadd.txt holds parameter 340, the index of the current parameter group. It
// lives outside PARAM.db because restoring a group replaces PARAM.db.
// GUI thread only.
namespace sysadd {

// Reads the file into parameter 340; creates it from the current value when
// missing. A damaged file leaves parameter 340 unchanged (and is logged).
bool read(SystemParams& params, const QString& fileName = QStringLiteral("sysadd.txt"));
// Rewrites the file with `groupIndex` and a line end, in one step.
bool write(int groupIndex, const QString& fileName = QStringLiteral("sysadd.txt"));

} // namespace sysadd
