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
// written) nothing is emptied and the half copy is removed from the stick. A
// year of images takes minutes: the progress callback runs after every megabyte.
//
// A stick leaves the plant: no secret goes on it. login.ini (the advanced
// code's digest) stays behind; moldmonitor.ini goes with every password
// emptied; every PARAM.db goes without the operator password's digest. GUI
// thread only.
class InstallationExport {
public:
    // Bytes copied and bytes to copy; false stops the export.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    enum class Outcome { Done, NoRoom, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString folder; // the copy on the stick
        QStringList emptied; // the original-image folders emptied
        QStringList withoutSecrets; // what went with its secrets left out, or stayed behind
        QString error;
    };

    // `originalDirs` relative to `installDir` (originalimage/cammer11, ...).
    static Result run(const QString& installDir, const QString& stick, const QDateTime& now,
        const QStringList& originalDirs, const RemovableMedia& media, const Progress& progress = {});
};
