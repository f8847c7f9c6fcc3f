/*
 * Keeps named copies of the parameter file and the template directories as subdirectories of the
 * group directory, and swaps them back into the installation. New contents are first copied and
 * compared in a separate directory, and the live names then change by rename, so a copy cut off
 * halfway does not appear under a live name. Restoring takes two calls in order: stageRestore()
 * copies and verifies, commitRestore() exchanges the files and calls rollBack() when a move fails.
 * What passes between the two lies on disk in the staging directory, not in the object.
 */
#include "settings/ParameterGroups.h"

#include "settings/FileTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

namespace {

const QString kParamFile = QStringLiteral("PARAM.db");

// Returns false so that callers can log, fill the error text and leave in one statement; error may
// be null.
bool failWith(QString* error, const QString& text)
{
    if (error)
        *error = text;
    qWarning().noquote() << "parameter group:" << text;
    return false;
}

} // namespace

ParameterGroups::NameProblem ParameterGroups::checkName(const QString& name)
{
    // The first rule that matches decides: blanks alone count as Empty, "a/../b" as Separator,
    // ".." as DotDot and ".x" as LeadingDot.
    if (name.trimmed().isEmpty())
        return NameProblem::Empty;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return NameProblem::Separator;
    if (name.contains(QLatin1String("..")))
        return NameProblem::DotDot;
    // Leading dots are reserved for the working directories .backup-, .replaced- and .removed-,
    // which names() must not list.
    if (name.startsWith(QLatin1Char('.')))
        return NameProblem::LeadingDot;
    if (name.size() > kMaxNameLength)
        return NameProblem::TooLong;
    // Control and format characters, such as a zero-width space, are invisible and would let two
    // different groups look the same in the list.
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return NameProblem::Control;
    return NameProblem::None;
}

ParameterGroups::ParameterGroups(
    int cameraCount, int detectCount, const QString& root, const QString& groupDir)
    : cameraCount_(cameraCount)
    , detectCount_(detectCount)
    , root_(root)
    , groupDir_(groupDir)
{ }

QStringList ParameterGroups::names() const
{
    // Without QDir::Hidden the dot directories of unfinished work stay out of the list. The order
    // is the one that positions refer to; it respects letter case, so "Zeta" comes before "alpha".
    return QDir(groupDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

int ParameterGroups::find(const QString& name) const
{
    const QStringList all = names();
    // Ignoring letter case lets backup() treat "mold1" and "Mold1" as one group, so it replaces
    // the old one instead of adding a near twin.
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList ParameterGroups::templateDirs() const
{
    QStringList dirs;
    // Two cameras with two detections give cammer11, cammer12, cammer21 and cammer22.
    for (int camera = 1; camera <= cameraCount_; ++camera)
        for (int detection = 1; detection <= detectCount_; ++detection)
            dirs << QStringLiteral("cammer%1%2").arg(camera).arg(detection);
    return dirs;
}

bool ParameterGroups::backup(const QString& name, QString* error)
{
    if (checkName(name) != NameProblem::None)
        return failWith(error, QStringLiteral("the name \"%1\" is not allowed").arg(name));
    if (!QDir().mkpath(groupDir()))
        return failWith(error, groupDir() + QStringLiteral(": cannot make the directory"));
    // Checked here because the loop below skips sources that do not exist; a group saved without
    // this file would later be refused by stageRestore().
    if (!QFileInfo(path(kParamFile)).isFile())
        return failWith(error, path(kParamFile) + QStringLiteral(": missing"));

    const QString fresh = groupDir() + QStringLiteral("/.backup-") + name;
    filetree::remove(fresh); // left by an earlier backup that was cut off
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
        if (!copied.ok || !filetree::same(path(source), fresh + QLatin1Char('/') + source, &difference)) {
            filetree::remove(fresh);
            return failWith(error, copied.ok ? difference + QStringLiteral(": copy differs") : copied.error);
        }
    }

    // The old group goes aside, the new one takes its place, then the old one goes.
    const int existing = find(name);
    // Takes the spelling found on disk, which may differ from the typed one. Saving "mold1" over
    // "Mold1" renames Mold1 to .replaced-mold1, then .backup-mold1 to mold1.
    const QString old = existing < 0 ? QString() : groupDir() + QLatin1Char('/') + names().at(existing);
    const QString aside = groupDir() + QStringLiteral("/.replaced-") + name;
    filetree::remove(aside);
    if (!old.isEmpty() && !QDir().rename(old, aside)) {
        filetree::remove(fresh);
        return failWith(error, old + QStringLiteral(": cannot be replaced"));
    }
    if (!QDir().rename(fresh, groupDir() + QLatin1Char('/') + name)) {
        // Puts the old group back under its own name, so a failed replacement does not cost the
        // operator the earlier backup.
        if (!old.isEmpty())
            QDir().rename(aside, old);
        filetree::remove(fresh);
        return failWith(error, fresh + QStringLiteral(": cannot be renamed to ") + name);
    }
    // The new group is already in place, so a leftover is only logged; the next backup under the
    // same name clears it.
    if (!old.isEmpty() && !filetree::remove(aside))
        qWarning().noquote() << "parameter group: the replaced copy" << aside << "could not be removed";
    qInfo().noquote() << "parameter group" << name << "saved";
    return true;
}

bool ParameterGroups::remove(const QString& name, QString* error)
{
    // Needs the exact spelling, unlike find(), because the name is used directly as a path below.
    if (checkName(name) != NameProblem::None || !names().contains(name))
        return failWith(error, QStringLiteral("no group \"%1\"").arg(name));
    // Renamed first, so a removal cut off halfway leaves no half group in the list.
    const QString doomed = groupDir() + QStringLiteral("/.removed-") + name;
    filetree::remove(doomed);
    if (!QDir().rename(groupDir() + QLatin1Char('/') + name, doomed))
        return failWith(error, name + QStringLiteral(": cannot be removed"));
    // Still a success: the group has left the list, and the next removal of the same name clears
    // the rest.
    if (!filetree::remove(doomed))
        qWarning().noquote() << "parameter group: the rest of" << doomed << "could not be removed";
    qInfo().noquote() << "parameter group" << name << "deleted";
    return true;
}

bool ParameterGroups::stageRestore(const QString& name, QString* error)
{
    // Empties the staging directory first, so that it holds this one group only and
    // commitRestore() cannot install files from an earlier attempt.
    discardRestore();
    const QString group = groupDir() + QLatin1Char('/') + name;
    if (checkName(name) != NameProblem::None || !QFileInfo(group).isDir())
        return failWith(error, QStringLiteral("no group \"%1\"").arg(name));
    // A group without the parameter file would bring in templates while the current parameters
    // stayed.
    if (!QFileInfo(group + QLatin1Char('/') + kParamFile).isFile())
        return failWith(error, group + QStringLiteral(" holds no ") + kParamFile);
    const filetree::CopyResult copied = filetree::copy(group, stagingDir());
    QString difference;
    if (!copied.ok || !filetree::same(group, stagingDir(), &difference)) {
        discardRestore();
        return failWith(error, copied.ok ? difference + QStringLiteral(": copy differs") : copied.error);
    }
    return true;
}

bool ParameterGroups::commitRestore(QString* error)
{
    // The caller must have staged a group and closed the databases, since PARAM.db itself is
    // exchanged. The returns before the loop leave the live files where they are.
    if (!QFileInfo(stagingDir()).isDir())
        return failWith(error, QStringLiteral("nothing staged"));
    // Left by a restore cut off halfway: the files it holds are the only copy of some.
    if (QFileInfo::exists(previousDir()) && !QDir(previousDir()).isEmpty())
        return failWith(
            error, previousDir() + QStringLiteral(" holds the files of an earlier restore; it is kept"));
    if (!QDir().mkpath(previousDir()))
        return failWith(error, previousDir() + QStringLiteral(": cannot make the directory"));

    // Everything the group brings, and the current template directories it
    // does not hold (the group had none for that camera and detection).
    QStringList replaced
        = QDir(stagingDir())
              .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    // If the group holds PARAM.db and cammer11 while cammer12 is also configured, cammer12 joins
    // the list: it is moved aside and nothing takes its place.
    for (const QString& dir : templateDirs())
        if (!replaced.contains(dir))
            replaced << dir;

    QStringList aside;
    QStringList movedIn;
    for (const QString& name : replaced) {
        const QFileInfo current(path(name));
        // exists() follows links and is false for a dangling one, which would still occupy the
        // name, so links are tested separately.
        if (current.exists() || current.isSymLink()) {
            if (!QDir().rename(path(name), previousDir() + QLatin1Char('/') + name)) {
                rollBack(aside, movedIn);
                return failWith(error, path(name) + QStringLiteral(": cannot be moved aside"));
            }
            // Noted right after the rename, so rollBack() gets exactly the moves that took place,
            // even when the second half of this name's exchange fails.
            aside << name;
        }
        const QString staged = stagingDir() + QLatin1Char('/') + name;
        if (!QFileInfo::exists(staged))
            continue;
        if (!QDir().rename(staged, path(name))) {
            rollBack(aside, movedIn);
            return failWith(error, staged + QStringLiteral(": cannot be moved into place"));
        }
        movedIn << name;
    }
    // Past this point there is no way back, so the replaced files go only after every name has
    // been exchanged.
    if (!filetree::remove(previousDir()))
        qWarning().noquote() << "parameter group: the replaced files in" << previousDir()
                             << "could not be removed";
    discardRestore();
    return true;
}

void ParameterGroups::rollBack(const QStringList& asideNames, const QStringList& movedIn)
{
    // The new files leave first because they occupy the names the old ones need. If PARAM.db was
    // exchanged and cammer11 only moved aside, PARAM.db returns to staging and then both old
    // entries go back.
    for (const QString& name : movedIn)
        QDir().rename(path(name), stagingDir() + QLatin1Char('/') + name);
    for (const QString& name : asideNames)
        if (!QDir().rename(previousDir() + QLatin1Char('/') + name, path(name)))
            qCritical().noquote() << "parameter group: could not put back" << name << "; it is kept in"
                                  << previousDir();
    // The directory stays while it still holds something that could not be put back, and
    // commitRestore() then refuses to run over it.
    if (QDir(previousDir()).isEmpty())
        filetree::remove(previousDir());
}

void ParameterGroups::discardRestore()
{
    filetree::remove(stagingDir());
}
