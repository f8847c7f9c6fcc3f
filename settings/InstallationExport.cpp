/*
 * Runs one export from start to finish: it resolves both paths, makes the time-stamped folder,
 * compares the installation's size with the free space, copies, and only then verifies and empties
 * the original-image folders one at a time. Emptying comes last, so a return before that point
 * leaves the installation's own files in place. The caller mounts the stick beforehand and reports
 * from the returned outcome and error text.
 */
#include "settings/InstallationExport.h"

#include "settings/FileTree.h"
#include "settings/RemovableMedia.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

InstallationExport::Result InstallationExport::run(const QString& installDir, const QString& stick,
    const QDateTime& now, const QStringList& originalDirs, const RemovableMedia& media,
    const Progress& progress)
{
    Result result;
    const QString source = QFileInfo(installDir).canonicalFilePath();
    const QString target = QFileInfo(stick).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist. The added slash limits the test
    // to real subdirectories: with source /opt/mon, the target /opt/mon/usb is refused because the
    // copy would run into itself, while /opt/mon2 passes.
    if (source.isEmpty() || target.isEmpty() || target == source
        || target.startsWith(source + QLatin1Char('/'))) {
        result.error = QStringLiteral("the stick %1 cannot take a copy of %2").arg(stick, installDir);
        qWarning().noquote() << "export:" << result.error;
        return result;
    }
    const QString time = now.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    if (!QDir(target).mkpath(time)) {
        result.error = QStringLiteral("cannot make %1 on the stick").arg(time);
        qWarning().noquote() << "export:" << result.error;
        return result;
    }
    result.folder = target + QLatin1Char('/') + time + QLatin1Char('/') + QFileInfo(source).fileName();

    const qint64 total = filetree::size(source);
    if (total > media.bytesAvailable()) {
        result.outcome = Outcome::NoRoom;
        result.error
            = QStringLiteral("%1 bytes to copy, %2 free on the stick").arg(total).arg(media.bytesAvailable());
        qWarning().noquote() << "export:" << result.error << "; nothing copied, nothing emptied";
        return result;
    }
    bool full = false;
    const filetree::CopyResult copied = filetree::copy(
        source, result.folder, [&](qint64 done) { return !progress || progress(done, total); },
        [&](qint64 bytes) {
            // Remembers why the copy stopped, so that a full stick can be told from other failures
            // below. When the progress callback stops it instead, full stays false and the outcome
            // is Failed.
            full = bytes > media.bytesAvailable();
            return !full;
        });
    if (!copied.ok) {
        result.outcome = full ? Outcome::NoRoom : Outcome::Failed;
        result.error = copied.error;
        qWarning().noquote() << "export: the copy stopped at" << copied.bytes << "of" << total
                             << "bytes:" << copied.error << "; no original image is removed";
        return result;
    }

    for (const QString& dir : originalDirs) {
        const QString original = source + QLatin1Char('/') + dir;
        if (!QFileInfo(original).isDir())
            continue;
        QString difference;
        // A folder that differs is left out of emptied, but the outcome is still Done.
        if (!filetree::same(original, result.folder + QLatin1Char('/') + dir, &difference)) {
            qWarning().noquote() << "export: the copy of" << dir << "differs at" << difference
                                 << "; its original images are kept";
            continue;
        }
        if (filetree::empty(original))
            result.emptied << dir;
        else
            qWarning().noquote() << "export:" << dir << "could not be emptied completely";
    }
    result.outcome = Outcome::Done;
    qInfo().noquote() << "export: the installation was copied to" << result.folder << "(" << copied.bytes
                      << "bytes); emptied:" << result.emptied.join(QLatin1Char(' '));
    return result;
}
