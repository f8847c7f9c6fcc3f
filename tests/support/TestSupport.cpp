/*
 * Finds the source and build trees, which environment variables can override, and reads and writes
 * whole files for the tests.
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

QString sourceDir()
{
    return qEnvironmentVariable("MM_SOURCE_DIR", QStringLiteral(MM_SOURCE_DIR_DEFAULT));
}

QString binaryDir()
{
    return qEnvironmentVariable("MM_BINARY_DIR", QStringLiteral(MM_BINARY_DIR_DEFAULT));
}

QString workDir()
{
    return QDir::currentPath();
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a caller cannot tell a missing file from an
    // empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace testsupport
