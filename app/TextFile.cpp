/*
 * Reads small files whole and replaces them through a QSaveFile, whose temporary file is dropped
 * when a step fails.
 */
#include "app/TextFile.h"

#include <QDebug>
#include <QFile>
#include <QSaveFile>

namespace textfile {

bool read(const QString& fileName, QByteArray& content)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    content = file.readAll();
    // readAll() returns an empty array on failure too, so only the error state tells a failed read
    // from an empty file.
    return file.error() == QFileDevice::NoError;
}

bool writeAtomically(const QString& fileName, const QByteArray& content)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !commit(file)) {
        qWarning() << "cannot write" << fileName << file.errorString();
        return false;
    }
    return true;
}

bool commit(QSaveFile& file)
{
    if (!file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace textfile
