/*
 * Saves, deletes and restores parameter groups, each a directory holding PARAM.db and the template
 * directories. Work goes into hidden or separate directories first and takes effect by renames, so
 * what lies on the disk after a cut shows how far it got. A restore has two halves: stageRestore
 * copies and compares the group, then commitRestore writes a marker listing the moves and carries
 * them out through finishMoves, or takes them back through undoMoves. recoverInterrupted reads the
 * same marker and prefixes to complete or reverse whatever was cut off, and backup runs the backup
 * part of that recovery before it starts.
 */
#include "settings/ParameterGroups.h"

#include "app/SysAddFile.h"
#include "app/TextFile.h"
#include "settings/FileTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtDebug>

namespace {

const QString kParamFile = QStringLiteral("PARAM.db");
// The prefixes record how far a backup or delete got, and recoverBackups acts on them alone.
// checkName refuses a leading dot, so no group can be saved under such a name, and on Unix-like
// systems the dot also keeps these directories out of names().
const QString kBackupPrefix = QStringLiteral(".backup-");
const QString kReplacedPrefix = QStringLiteral(".replaced-");
const QString kRemovedPrefix = QStringLiteral(".removed-");

// QFileInfo::exists() follows links and is false for a link whose target is gone. Such a link
// still occupies its name and would block a rename, so it counts as present here.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Relative paths count from the working directory. Qt refuses the rename when the target name is
// taken, so callers must clear that name or move its holder aside first.
bool rename(const QString& from, const QString& to)
{
    return QDir().rename(from, to);
}

// Returns false so that a caller can report and leave in one statement. `error` may be null; the
// text still goes to the log.
bool failWith(QString* error, const QString& text)
{
    if (error)
        *error = text;
    qWarning().noquote() << "parameter group:" << text;
    return false;
}

} // namespace

// The first problem found is the one reported: "../x" gives Separator, "..x" gives DotDot. The
// name is judged as typed and not trimmed, so a leading blank passes while a trailing one is
// refused.
ParameterGroups::NameProblem ParameterGroups::checkName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return NameProblem::Empty;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return NameProblem::Separator;
    // Refused anywhere in the name, so "a..b" fails as well as a step to the parent directory.
    if (name.contains(QLatin1String("..")))
        return NameProblem::DotDot;
    if (name.startsWith(QLatin1Char('.')))
        return NameProblem::LeadingDot;
    // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    if (name.size() > kMaxNameLength)
        return NameProblem::TooLong;
    // Control and format characters such as a zero-width joiner do not show on the screen; with
    // them two different groups could look the same in the list.
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return NameProblem::Control;
    // FAT, exFAT and NTFS refuse these, and drop a final dot or blank: the
    // export to the stick could not hold the group.
    static const QString notOnStick = QStringLiteral(":*?\"<>|");
    for (const QChar c : name)
        if (notOnStick.contains(c))
            return NameProblem::NotOnStick;
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return NameProblem::NotOnStick;
    return NameProblem::None;
}

const QString& ParameterGroups::factoryGroup()
{
    static const QString name = QStringLiteral("default");
    return name;
}

// Looser than an exact match: " Default" counts as the factory group too, so a variant in case or
// outer blanks is also kept from backup and remove.
bool ParameterGroups::isFactoryGroup(const QString& name)
{
    return name.trimmed().compare(factoryGroup(), Qt::CaseInsensitive) == 0;
}

ParameterGroups::ParameterGroups(
    int cameraCount, int detectCount, const QString& root, const QString& groupDir)
    : cameraCount_(cameraCount)
    , detectCount_(detectCount)
    , root_(root)
    , groupDir_(groupDir)
{ }

// The order matters because a group's position in this list is what parameter 340 stores; adding
// or deleting a group can shift the ones after it. Hidden entries are not asked for, which leaves
// out the working directories of a backup or delete.
QStringList ParameterGroups::names() const
{
    return QDir(groupDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives the position in names(), or -1. Letter case is ignored, so "Line" finds an existing "line"
// and a backup replaces it instead of standing beside it.
int ParameterGroups::find(const QString& name) const
{
    const QStringList all = names();
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Two cameras with two detections give cammer11, cammer12, cammer21 and cammer22. These are the
// names looked for in the installation; a directory need not exist.
QStringList ParameterGroups::templateDirs() const
{
    QStringList dirs;
    for (int camera = 1; camera <= cameraCount_; ++camera)
        for (int detection = 1; detection <= detectCount_; ++detection)
            dirs << QStringLiteral("cammer%1%2").arg(camera).arg(detection);
    return dirs;
}

// Builds the whole copy under a hidden name, compares it with the source, and only then swaps it
// in by renames. Until the swap the old group is untouched, and a failed swap puts it back.
bool ParameterGroups::backup(const QString& name, QString* error)
{
    if (checkName(name) != NameProblem::None)
        return failWith(error, QStringLiteral("the name \"%1\" is not allowed").arg(name));
    if (isFactoryGroup(name))
        return failWith(
            error, QStringLiteral("\"%1\" holds the factory files; it is not replaced").arg(name));
    // An earlier cut-off backup may have left the only copy of a group under the replaced prefix.
    // It is settled first, so that the names used below are free and find() sees the true list.
    Recovery earlier;
    recoverBackups(earlier);
    if (!QDir().mkpath(groupDir()))
        return failWith(error, groupDir() + QStringLiteral(": cannot make the directory"));
    if (!QFileInfo(path(kParamFile)).isFile())
        return failWith(error, path(kParamFile) + QStringLiteral(": missing"));

    // Any remains under this name are cleared, since files left from another copy would mix with
    // the new one.
    const QString fresh = groupDir() + QLatin1Char('/') + kBackupPrefix + name;
    filetree::remove(fresh);
    step(QStringLiteral("backup: copy"));
    if (!QDir().mkpath(fresh))
        return failWith(error, fresh + QStringLiteral(": cannot make the directory"));
    QStringList sources = templateDirs();
    sources << kParamFile;
    for (const QString& source : sources) {
        // A camera that has no templates yet has no directory to save.
        if (!QFileInfo::exists(path(source)))
            continue;
        const filetree::CopyResult copied = filetree::copy(path(source), fresh + QLatin1Char('/') + source);
        QString difference;
        // A copy that reported success is still compared with its source; one difference drops the
        // whole new copy, before the old group has been touched.
        if (!copied.ok || !filetree::same(path(source), fresh + QLatin1Char('/') + source, &difference)) {
            filetree::remove(fresh);
            return failWith(error, copied.ok ? difference + QStringLiteral(": copy differs") : copied.error);
        }
    }

    // The copy is complete: from here a cut-off backup is finished at the next
    // start (the old group aside under its own name, the new one beside it).
    const int existing = find(name);
    // The spelling on the disk is kept, not the typed one: saving "Line" over "line" moves the old
    // group to ".replaced-line", and recovery can give it back its own name.
    const QString oldName = existing < 0 ? QString() : names().at(existing);
    const QString old = oldName.isEmpty() ? QString() : groupDir() + QLatin1Char('/') + oldName;
    const QString aside = groupDir() + QLatin1Char('/') + kReplacedPrefix + oldName;
    if (!old.isEmpty()) {
        step(QStringLiteral("backup: old aside"));
        if (!rename(old, aside)) {
            filetree::remove(fresh);
            return failWith(error, old + QStringLiteral(": cannot be replaced"));
        }
    }
    step(QStringLiteral("backup: new in place"));
    if (!rename(fresh, groupDir() + QLatin1Char('/') + name)) {
        // The old group returns to its name before the failed copy is dropped, so the list holds
        // it again.
        if (!old.isEmpty())
            rename(aside, old);
        filetree::remove(fresh);
        return failWith(error, fresh + QStringLiteral(": cannot be renamed to ") + name);
    }
    if (!old.isEmpty()) {
        step(QStringLiteral("backup: old removed"));
        // The new group is already in place, so a failure here only warns. The next recoverBackups
        // finds the group present and removes the leftover.
        if (!filetree::remove(aside))
            qWarning().noquote() << "parameter group: the replaced copy" << aside << "could not be removed";
    }
    qInfo().noquote() << "parameter group" << name << "saved";
    return true;
}

// Needs the exact spelling, unlike find(). Success means the group has left the list; files that
// could not be erased stay under the removed prefix until recoverBackups tries again.
bool ParameterGroups::remove(const QString& name, QString* error)
{
    if (checkName(name) != NameProblem::None || !names().contains(name))
        return failWith(error, QStringLiteral("no group \"%1\"").arg(name));
    if (isFactoryGroup(name))
        return failWith(error, QStringLiteral("\"%1\" holds the factory files; it is kept").arg(name));
    // Renamed first, so a removal cut off halfway leaves no half group in the list.
    const QString doomed = groupDir() + QLatin1Char('/') + kRemovedPrefix + name;
    // A leftover of an earlier delete of the same name would make the rename below fail.
    filetree::remove(doomed);
    step(QStringLiteral("delete: rename"));
    if (!rename(groupDir() + QLatin1Char('/') + name, doomed))
        return failWith(error, name + QStringLiteral(": cannot be removed"));
    step(QStringLiteral("delete: remove"));
    if (!filetree::remove(doomed))
        qWarning().noquote() << "parameter group: the rest of" << doomed << "could not be removed";
    qInfo().noquote() << "parameter group" << name << "deleted";
    return true;
}

// First half of a restore: only the staging directory is written, and the files in use stay as
// they are. commitRestore must follow to put the copy into effect.
bool ParameterGroups::stageRestore(const QString& name, QString* error)
{
    // With a marker present the staging directory may hold files that pending moves still need,
    // and discardRestore would delete them. The check therefore comes first.
    if (present(commitMarker()))
        return failWith(error, commitMarker() + QStringLiteral(": an earlier restore is not finished"));
    discardRestore();
    const QString group = groupDir() + QLatin1Char('/') + name;
    if (checkName(name) != NameProblem::None || !QFileInfo(group).isDir())
        return failWith(error, QStringLiteral("no group \"%1\"").arg(name));
    // Without PARAM.db the restore would bring templates but no parameters, so such a group is
    // refused before anything is copied.
    if (!QFileInfo(group + QLatin1Char('/') + kParamFile).isFile())
        return failWith(error, group + QStringLiteral(" holds no ") + kParamFile);
    const filetree::CopyResult copied = filetree::copy(group, stagingDir());
    QString difference;
    if (!copied.ok || !filetree::same(group, stagingDir(), &difference)) {
        discardRestore();
        return failWith(error, copied.ok ? difference + QStringLiteral(": copy differs") : copied.error);
    }
    // Kept for commitRestore, which writes it into the marker so that recovery can name the group
    // after a restart.
    stagedGroup_ = name;
    return true;
}

// The marker is compact JSON, for example
// {"done":false,"group":"A","moves":[["PARAM.db",true]],"position":2}. Each move pairs a name with
// whether something in the installation had that name before the restore. readPlan must stay in
// step with this layout.
bool ParameterGroups::writePlan(const Plan& plan)
{
    QJsonArray moves;
    for (const Move& move : plan.moves)
        moves.append(QJsonArray{move.name, move.replaces});
    const QJsonObject marker{{QStringLiteral("group"), plan.group},
        {QStringLiteral("position"), plan.position}, {QStringLiteral("moves"), moves},
        {QStringLiteral("done"), plan.done}};
    return textfile::writeAtomically(commitMarker(), QJsonDocument(marker).toJson(QJsonDocument::Compact));
}

// Broken JSON parses to an empty object and fails on the missing "moves". On false, `plan` may be
// partly filled and must not be used.
bool ParameterGroups::readPlan(Plan& plan) const
{
    QByteArray content;
    if (!textfile::read(commitMarker(), content))
        return false;
    const QJsonObject marker = QJsonDocument::fromJson(content).object();
    if (!marker.contains(QStringLiteral("moves")))
        return false;
    plan.group = marker.value(QStringLiteral("group")).toString();
    // A missing position becomes -1, which makes finishMoves leave sysadd.txt alone.
    plan.position = marker.value(QStringLiteral("position")).toInt(-1);
    plan.done = marker.value(QStringLiteral("done")).toBool();
    for (const QJsonValue& value : marker.value(QStringLiteral("moves")).toArray()) {
        const QJsonArray move = value.toArray();
        const QString name = move.at(0).toString();
        // Only names the restore itself writes: never a path out of the installation.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".")
            || name == QLatin1String(".."))
            return false;
        plan.moves.append({name, move.at(1).toBool()});
    }
    return true;
}

// Serves both the first run and a resumed one, because each move is judged by what lies where. If
// the cut came between the two renames, the old file is aside and the new one still staged: the
// first step is skipped and the second done. A failure returns at once and leaves the moves made
// so far for undoMoves.
bool ParameterGroups::finishMoves(const Plan& plan, QString* error)
{
    if (!QDir().mkpath(previousDir()))
        return failWith(error, previousDir() + QStringLiteral(": cannot make the directory"));
    for (const Move& move : plan.moves) {
        const QString current = path(move.name);
        const QString aside = previousDir() + QLatin1Char('/') + move.name;
        const QString staged = stagingDir() + QLatin1Char('/') + move.name;
        // An entry already aside is the original. What then stands under the current name may be
        // the restored file, which must not be taken for the old one.
        if (move.replaces && !present(aside)) {
            step(QStringLiteral("restore: aside ") + move.name);
            if (present(current) && !rename(current, aside))
                return failWith(error, current + QStringLiteral(": cannot be moved aside"));
        }
        // Nothing staged means the move was already completed, or the group holds no such template
        // directory and the old one only had to go aside.
        if (!present(staged))
            continue;
        // Something still holds the name although the old entry should have gone. The restore
        // stops here instead of overwriting it.
        if (present(current))
            return failWith(error, current + QStringLiteral(": is in the way"));
        step(QStringLiteral("restore: in ") + move.name);
        if (!rename(staged, current))
            return failWith(error, staged + QStringLiteral(": cannot be moved into place"));
    }
    // A negative position means the current group number is not to be changed. A failed write only
    // warns, as the files themselves are already in place.
    if (plan.position >= 0) {
        step(QStringLiteral("restore: sysadd.txt"));
        if (!sysadd::write(plan.position, path(QStringLiteral("sysadd.txt"))))
            qWarning() << "parameter group: sysadd.txt could not be written with" << plan.position;
    }
    // The mark makes recovery go straight to the cleanup. Without it, a cut after the old files
    // were deleted would make a resumed run see nothing aside, move the restored files there as if
    // they were old, and lose them.
    Plan done = plan;
    done.done = true;
    step(QStringLiteral("restore: done"));
    if (!writePlan(done))
        qWarning().noquote() << "parameter group:" << commitMarker() << "could not be marked done";
    return true;
}

// Walks the plan backwards and works out from the disk which renames took place, so it also fits a
// plan that stopped partway. If a step fails, the marker and both directories stay for another
// attempt.
bool ParameterGroups::undoMoves(const Plan& plan)
{
    bool ok = true;
    for (int i = plan.moves.size() - 1; i >= 0; --i) {
        const Move& move = plan.moves.at(i);
        const QString current = path(move.name);
        const QString aside = previousDir() + QLatin1Char('/') + move.name;
        const QString staged = stagingDir() + QLatin1Char('/') + move.name;
        const bool movedAside = move.replaces && present(aside);
        // The current entry is the restored one only if its staged copy is gone and the old one is
        // aside or never existed. With the staged copy still there, the second rename had not
        // happened and only the old entry has to come back.
        const bool movedIn = present(current) && (movedAside || !move.replaces) && !present(staged);
        // If it cannot go back to staging it is deleted instead: it is a copy, and the group
        // directory still has the source. When both fail, the old entry stays aside, because its
        // name is still taken.
        if (movedIn && !rename(current, staged) && !filetree::remove(current)) {
            ok = false;
            qCritical().noquote() << "parameter group: the restored" << current << "cannot be moved away";
            continue;
        }
        if (movedAside && !rename(aside, current)) {
            ok = false;
            qCritical().noquote() << "parameter group: could not put back" << move.name << "; it is kept in"
                                  << previousDir();
        }
    }
    if (ok) {
        filetree::remove(previousDir());
        discardRestore();
        QFile::remove(commitMarker());
    }
    return ok;
}

// The marker goes last, so a cleanup cut off here is taken up again at the next start through the
// done mark.
void ParameterGroups::dropRestoreLeftovers()
{
    step(QStringLiteral("restore: cleanup"));
    if (!filetree::remove(previousDir()))
        qWarning().noquote() << "parameter group: the replaced files in" << previousDir()
                             << "could not be removed";
    discardRestore();
    QFile::remove(commitMarker());
}

// Second half of a restore; needs a staged group. False means the restore did not take effect,
// with the moves undone where possible. With the default of no plan position given by the caller's
// value below zero, sysadd.txt is not written.
bool ParameterGroups::commitRestore(QString* error, int position)
{
    if (!QFileInfo(stagingDir()).isDir())
        return failWith(error, QStringLiteral("nothing staged"));
    if (present(commitMarker()))
        return failWith(error, commitMarker() + QStringLiteral(": an earlier restore is not finished"));
    // Left by a restore cut off halfway: the files it holds are the only copy of some.
    if (QFileInfo::exists(previousDir()) && !QDir(previousDir()).isEmpty())
        return failWith(
            error, previousDir() + QStringLiteral(" holds the files of an earlier restore; it is kept"));

    // Everything the group brings, and the current template directories it
    // does not hold (the group had none for that camera and detection).
    QStringList replaced
        = QDir(stagingDir())
              .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    // Template directories the group lacks are added so that the old ones go aside; otherwise
    // templates from before the restore would stay beside the new parameters.
    for (const QString& dir : templateDirs())
        if (!replaced.contains(dir))
            replaced << dir;
    Plan plan;
    plan.group = stagedGroup_;
    plan.position = position;
    for (const QString& name : replaced) {
        // Must be settled before the first rename, since afterwards the disk no longer tells a
        // replaced entry from a new one. If the group has cammer11 and the installation only
        // cammer12, the plan holds cammer11 with false and cammer12 with true; a name found in
        // neither place is left out.
        const bool replaces = present(path(name));
        if (replaces || present(stagingDir() + QLatin1Char('/') + name))
            plan.moves.append({name, replaces});
    }
    // Written before anything moves, so that a cut at any later point finds the plan. If it cannot
    // be written, the installation is still unchanged.
    step(QStringLiteral("restore: marker"));
    if (!writePlan(plan))
        return failWith(error, commitMarker() + QStringLiteral(": cannot be written"));
    if (!finishMoves(plan, error)) {
        if (!undoMoves(plan))
            qCritical().noquote()
                << "parameter group: the restore could not be undone; the next start tries again";
        return false;
    }
    dropRestoreLeftovers();
    return true;
}

// Settles each leftover by its prefix. A removed entry is deleted for good. For a replaced entry
// there are three cases: the group exists again, so the old copy goes; a new copy waits beside it,
// so that one is renamed into place; otherwise the old copy gets its name back.
void ParameterGroups::recoverBackups(Recovery& recovery)
{
    const QStringList hidden
        = QDir(groupDir()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    // Returns the new copy's own spelling, or an empty string. Case is ignored because a backup
    // typed as "Line" may be replacing "line".
    auto backupNamed = [&hidden](const QString& name) {
        for (const QString& entry : hidden)
            if (entry.startsWith(kBackupPrefix)
                && entry.mid(kBackupPrefix.size()).compare(name, Qt::CaseInsensitive) == 0)
                return entry.mid(kBackupPrefix.size());
        return QString();
    };
    QStringList finishedBackups;
    for (const QString& entry : hidden) {
        const QString full = groupDir() + QLatin1Char('/') + entry;
        if (entry.startsWith(kRemovedPrefix)) {
            filetree::remove(full);
            continue;
        }
        if (!entry.startsWith(kReplacedPrefix))
            continue;
        const QString oldName = entry.mid(kReplacedPrefix.size());
        if (oldName.isEmpty())
            continue;
        if (find(oldName) >= 0) {
            // The new copy took its place; only the old one's removal was cut off.
            filetree::remove(full);
            recovery.finished << names().at(find(oldName));
            continue;
        }
        // backup() moves the old group aside only after the new copy was compared, so a new copy
        // found beside a replaced one is complete and may be put in place.
        const QString fresh = backupNamed(oldName);
        if (!fresh.isEmpty()
            && rename(groupDir() + QLatin1Char('/') + kBackupPrefix + fresh,
                groupDir() + QLatin1Char('/') + fresh)) {
            filetree::remove(full);
            finishedBackups << fresh;
            recovery.finished << fresh;
            qWarning().noquote() << "parameter group: the backup of" << fresh
                                 << "cut off at its end was finished";
            continue;
        }
        // Reached when there is no new copy or it could not be renamed; the old group then takes
        // its name again.
        if (rename(full, groupDir() + QLatin1Char('/') + oldName)) {
            recovery.undone << oldName;
            qWarning().noquote() << "parameter group: a backup over" << oldName
                                 << "was cut off; the group is as it was";
        } else {
            recovery.ok = false;
            qCritical().noquote() << "parameter group:" << full << "cannot be put back as" << oldName;
        }
    }
    // Copies that never became a group: the backup was cut off before it was complete.
    for (const QString& entry :
        QDir(groupDir()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        // The directory is listed afresh for this loop, because the one above may have turned a
        // backup entry into a group.
        if (!entry.startsWith(kBackupPrefix))
            continue;
        filetree::remove(groupDir() + QLatin1Char('/') + entry);
        recovery.undone << entry.mid(kBackupPrefix.size());
        qWarning().noquote() << "parameter group: the backup of" << entry.mid(kBackupPrefix.size())
                             << "was cut off; it was dropped";
    }
}

// Backups are settled first, then the restore. With a marker the restore is finished if possible,
// otherwise undone; if neither works, `ok` turns false and the marker stays.
ParameterGroups::Recovery ParameterGroups::recoverInterrupted()
{
    Recovery recovery;
    recoverBackups(recovery);
    Plan plan;
    if (present(commitMarker())) {
        // Without a readable plan there is no telling old files from restored ones, so everything
        // is left where it lies.
        if (!readPlan(plan)) {
            qCritical().noquote() << "parameter group:" << commitMarker() << "is damaged; nothing is moved";
            recovery.ok = false;
            return recovery;
        }
        // All moves were made and only the cleanup was cut off, so the group is not listed under
        // `finished`.
        if (plan.done) {
            dropRestoreLeftovers();
            return recovery;
        }
        QString error;
        // Going forward is tried first: the staged files were compared with the group before the
        // marker was written.
        if (finishMoves(plan, &error)) {
            dropRestoreLeftovers();
            recovery.finished << plan.group;
            qWarning().noquote() << "parameter group: the restore of" << plan.group
                                 << "cut off halfway was finished";
        } else if (undoMoves(plan)) {
            recovery.undone << plan.group;
            qWarning().noquote() << "parameter group: the restore of" << plan.group
                                 << "cut off halfway was undone:" << error;
        } else {
            recovery.ok = false;
        }
        return recovery;
    }
    // Left by a restore of an earlier version, which kept no marker: what went
    // aside is the only copy, so it comes back.
    const QStringList aside
        = QDir(previousDir())
              .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : aside) {
        // The entry in the way is removed because the rename refuses a taken name.
        if (present(path(name)) && !filetree::remove(path(name))) {
            recovery.ok = false;
            continue;
        }
        if (!rename(previousDir() + QLatin1Char('/') + name, path(name))) {
            recovery.ok = false;
            qCritical().noquote() << "parameter group: could not put back" << name << "from" << previousDir();
        }
    }
    if (!aside.isEmpty() && recovery.ok) {
        // The empty entry reports an undone restore whose group is unknown, as no marker named it.
        recovery.undone << QString();
        qWarning().noquote() << "parameter group: files of a cut-off restore were put back from"
                             << previousDir();
    }
    // Removed only when empty, so an entry that could not be put back stays there.
    if (QDir(previousDir()).isEmpty())
        filetree::remove(previousDir());
    discardRestore();
    return recovery;
}

// Deletes only the staged copy, not the group it came from. It must not run while moves are
// pending, since finishMoves takes its files from there.
void ParameterGroups::discardRestore()
{
    filetree::remove(stagingDir());
}
