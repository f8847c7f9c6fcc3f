#pragma once

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

// Program packages made for a test with the real tar: `files` (relative path →
// content) packed into `archive`, relative to the test's working directory.
// `tarOptions` come before the archive name (e.g. "-czPf" to keep "../" names).
namespace packages {

inline bool runTar(const QStringList& arguments, const QString& directory)
{
    QProcess tar;
    tar.setWorkingDirectory(directory);
    tar.start(QStringLiteral("tar"), arguments);
    return tar.waitForFinished(30000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}

inline bool make(const QString& archive, const QMap<QString, QByteArray>& files,
    const QString& tarOptions = QStringLiteral("-czf"))
{
    QTemporaryDir source(QDir::tempPath() + QStringLiteral("/moldmonitor-package-XXXXXX"));
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = source.path() + QLatin1Char('/') + it.key();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size())
            return false;
    }
    QDir().mkpath(QFileInfo(archive).absolutePath());
    return runTar(
        QStringList{tarOptions, QFileInfo(archive).absoluteFilePath()} + files.keys(), source.path());
}

// The first half of a good package: a copy cut off midway.
inline bool makeTruncated(const QString& archive)
{
    QMap<QString, QByteArray> files;
    // Incompressible content, so half the archive is half the data.
    QByteArray noise(200000, '\0');
    quint32 x = 12345;
    for (char& c : noise) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    files.insert(QStringLiteral("moldmonitor"), noise);
    if (!make(archive, files))
        return false;
    QFile file(archive);
    return file.resize(file.size() / 2);
}

} // namespace packages
