/*
 * Keeps parameter 340 in step with a one-number text file: an existing file overrides the value in
 * the parameter block, a missing one is created from it.
 */
#include "app/SysAddFile.h"

#include "app/SystemParams.h"
#include "app/TextFile.h"

#include <QDebug>
#include <QFileInfo>

namespace sysadd {

bool read(SystemParams& params, const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return write(params[340], fileName);
    QByteArray content;
    // ok covers both failures: an unreadable file skips the parse, and toInt clears it for text
    // such as "3x".
    bool ok = textfile::read(fileName, content);
    const int value = ok ? content.trimmed().toInt(&ok) : 0;
    if (!ok) {
        qWarning() << fileName << "is damaged:" << content.left(100) << "- parameter group index kept at"
                   << params[340];
        return false;
    }
    params[340] = value;
    return true;
}

bool write(int groupIndex, const QString& fileName)
{
    return textfile::writeAtomically(fileName, QByteArray::number(groupIndex) + '\n');
}

} // namespace sysadd
