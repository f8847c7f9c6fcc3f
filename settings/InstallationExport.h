#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class RemovableMedia;

// Copies the whole installation to the USB stick, into <stick>/<time>/<name of
// the installation directory>, time as yyyy-MM-dd_hh.mm.ss. Then each
// original-image folder whose copy is verified (same files, same content) is
// emptied; when the copy stopped (the stick is full, a file could not be
// written) nothing is emptied. A year of images takes minutes: the progress
// callback runs after every megabyte. GUI thread only.
class InstallationExport {
public:
    // Bytes copied and bytes to copy; false stops the export.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    enum class Outcome { Done, NoRoom, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString folder; // the copy on the stick
        QStringList emptied; // the original-image folders emptied
        QString error;
    };

    // `originalDirs` relative to `installDir` (originalimage/cammer11, ...).
    static Result run(const QString& installDir, const QString& stick, const QDateTime& now,
        const QStringList& originalDirs, const RemovableMedia& media, const Progress& progress = {});
};
