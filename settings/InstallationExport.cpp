/*
 * Copies an installation directory into a time-stamped folder on a stick and then empties the
 * original-image folders whose copies compare equal. The checks of paths, folder name and free
 * space come first; then the tree copy runs with callbacks for progress, room and files to leave
 * out. The leave-out callback collects the files that may hold secrets in result.withoutSecrets,
 * and a second pass works through that list and writes stripped versions where it can. Emptying
 * comes last, so each earlier return leaves the original images in place.
 */
#include "settings/InstallationExport.h"

#include "settings/FileTree.h"
#include "settings/RemovableMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtDebug>

namespace {

const QString kLoginFile = QStringLiteral("login.ini");
const QString kSettingsFile = QStringLiteral("moldmonitor.ini");
const QString kParamFile = QStringLiteral("PARAM.db");

// The two ini files are compared by their whole relative path, so they match only at the top of
// the installation. PARAM.db is compared by file name and matches at any depth, for example
// a/b/PARAM.db.
bool holdsSecrets(const QString& relative)
{
    return relative == kLoginFile || relative == kSettingsFile
        || QFileInfo(relative).fileName() == kParamFile;
}

// moldmonitor.ini line by line, every key naming a password emptied.
QByteArray withoutPasswords(const QByteArray& ini)
{
    // Group 1 is the key up to the first '='. Its first visible character may not be '=', ';', '#'
    // or '[', so comments and section headers do not match.
    static const QRegularExpression key(QStringLiteral("^(\\s*[^=;#\\[\\s][^=]*?\\s*)=.*$"));
    QList<QByteArray> lines = ini.split('\n');
    for (QByteArray& line : lines) {
        const QRegularExpressionMatch match = key.match(QString::fromUtf8(line));
        // Only the key is searched, in any case: "userPassword=abc" becomes "userPassword=", while
        // "hint=password" stays as it is.
        if (match.hasMatch() && match.captured(1).contains(QLatin1String("password"), Qt::CaseInsensitive))
            line = match.captured(1).toUtf8() + '=';
    }
    return lines.join('\n');
}

// A copy of PARAM.db without the operator password's digest, made on the
// installation's disk (secure_delete: no trace in free pages) and then copied.
// One that cannot be read as a parameter file stays behind (logged): it could
// hold the digest all the same. False only when the stick did not take it.
bool paramsWithoutPassword(const QString& from, const QString& to, QString* error)
{
    // The directory is deleted by its destructor on each return. The tree copy has ended before
    // this function is called, so the scratch directory is not copied along.
    QTemporaryDir work(QFileInfo(from).absolutePath() + QStringLiteral("/.export-XXXXXX"));
    const QString scratch = work.filePath(kParamFile);
    if (!work.isValid() || !QFile::copy(from, scratch)) {
        *error = from + QStringLiteral(": cannot be copied for the export");
        // Ends the export as failed, unlike a database that cannot be opened or changed, which is
        // left out further down while the export goes on.
        return false;
    }
    bool ok = false;
    {
        // The inner block destroys the query and the database handle before removeDatabase(),
        // which Qt requires for a connection that is no longer in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbExport"));
        db.setDatabaseName(scratch);
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(QStringLiteral("PRAGMA secure_delete=ON"))
                && query.exec(QStringLiteral("UPDATE sysparam SET value='' WHERE name='password'"))
                && query.exec(QStringLiteral("VACUUM"));
            if (!ok)
                *error = from + QStringLiteral(": ") + query.lastError().text();
        } else {
            *error = from + QStringLiteral(": ") + db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("dbExport"));
    if (!ok) {
        qWarning().noquote() << "export:" << *error << "- it is not exported";
        error->clear();
        return true;
    }
    const filetree::CopyResult copied = filetree::copy(scratch, to);
    if (!copied.ok)
        *error = copied.error;
    return copied.ok;
}

} // namespace

InstallationExport::Result InstallationExport::run(const QString& installDir, const QString& stick,
    const QDateTime& now, const QStringList& originalDirs, const RemovableMedia& media,
    const Progress& progress)
{
    Result result;
    // The canonical path is empty for a path that does not exist and has symbolic links resolved,
    // so the comparison below sees real locations.
    const QString source = QFileInfo(installDir).canonicalFilePath();
    const QString target = QFileInfo(stick).canonicalFilePath();
    // A target inside the source would make the copy run into itself. The added '/' keeps /opt/mm2
    // from counting as inside /opt/mm.
    if (source.isEmpty() || target.isEmpty() || target == source
        || target.startsWith(source + QLatin1Char('/'))) {
        result.error = QStringLiteral("the stick %1 cannot take a copy of %2").arg(stick, installDir);
        qWarning().noquote() << "export:" << result.error;
        return result;
    }
    // Gives for example 2024-03-05_14.07.09; dots stand between the time parts because FAT file
    // systems do not allow colons in names.
    const QString time = now.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
    const QString timeFolder = target + QLatin1Char('/') + time;
    // A copy that could not be finished is removed: no half installation on the stick.
    auto dropHalfCopy = [&] {
        if (filetree::remove(timeFolder))
            qWarning().noquote() << "export: the unfinished copy" << timeFolder
                                 << "was removed from the stick";
        else
            qWarning().noquote() << "export: the unfinished copy" << timeFolder << "could not be removed";
    };
    // An existing folder is refused before anything is made, so dropHalfCopy() can only remove a
    // folder made by this run.
    if (QFileInfo::exists(timeFolder)) {
        result.error = QStringLiteral("%1 is on the stick already").arg(time);
        qWarning().noquote() << "export:" << result.error;
        return result;
    }
    if (!QDir(target).mkpath(time)) {
        result.error = QStringLiteral("cannot make %1 on the stick").arg(time);
        qWarning().noquote() << "export:" << result.error;
        return result;
    }
    // Only the time folder exists at this point. The last part must not be made here, because
    // filetree::copy() wants a target that does not exist yet.
    result.folder = target + QLatin1Char('/') + time + QLatin1Char('/') + QFileInfo(source).fileName();

    // Counts the whole source, including what the copy leaves out, so the progress may end below
    // this total.
    const qint64 total = filetree::size(source);
    if (total > media.bytesAvailable()) {
        result.outcome = Outcome::NoRoom;
        result.error
            = QStringLiteral("%1 bytes to copy, %2 free on the stick").arg(total).arg(media.bytesAvailable());
        qWarning().noquote() << "export:" << result.error << "; nothing copied, nothing emptied";
        dropHalfCopy();
        return result;
    }
    // CopyResult has no field for the reason of a stop, so this flag remembers that the room
    // callback caused it and later selects NoRoom over Failed.
    bool full = false;
    const filetree::CopyResult copied = filetree::copy(
        source, result.folder, [&](qint64 done) { return !progress || progress(done, total); },
        [&](qint64 bytes) {
            full = bytes > media.bytesAvailable();
            return !full;
        },
        [&](const QString& relative) {
            // The version library's backup of this installation: the copy is the installation.
            if (relative == QLatin1String("version-backup"))
                return true;
            if (holdsSecrets(relative))
                result.withoutSecrets << relative;
            return holdsSecrets(relative);
        });
    QString error = copied.error;
    bool ok = copied.ok;
    for (const QString& relative : result.withoutSecrets) {
        if (!ok)
            break;
        const QString from = source + QLatin1Char('/') + relative;
        const QString to = result.folder + QLatin1Char('/') + relative;
        // login.ini gets no stripped version at all. It stays in withoutSecrets, which also lists
        // what was left behind.
        if (relative == kLoginFile || !QFileInfo(from).isFile())
            continue;
        if (relative == kSettingsFile) {
            QFile in(from);
            QFile out(to);
            ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
            const QByteArray content = ok ? withoutPasswords(in.readAll()) : QByteArray();
            // The flush is part of the test because a write may only have reached the buffer; a
            // full stick can show up as late as here.
            ok = ok && out.write(content) == content.size() && out.flush();
            if (!ok)
                error = to + QStringLiteral(": ") + out.errorString();
        } else {
            ok = paramsWithoutPassword(from, to, &error);
        }
    }
    if (!ok) {
        result.outcome = full ? Outcome::NoRoom : Outcome::Failed;
        result.error = error;
        qWarning().noquote() << "export: the copy stopped at" << copied.bytes << "of" << total
                             << "bytes:" << error << "; no original image is removed";
        dropHalfCopy();
        return result;
    }
    qInfo().noquote() << "export: without their secrets:" << result.withoutSecrets.join(QLatin1Char(' '));

    // A folder that differs or cannot be emptied does not change the outcome, which is still Done.
    // Only result.emptied tells which folders were cleared.
    for (const QString& dir : originalDirs) {
        const QString original = source + QLatin1Char('/') + dir;
        if (!QFileInfo(original).isDir())
            continue;
        QString difference;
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
