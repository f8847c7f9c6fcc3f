/*
 * Installs a staged package over an installation by renames, keeps what it replaced, and gives a
 * new program a limited number of starts before the install is undone. applyPending chooses,
 * checks and unpacks the package and moves its files in; the trial functions then count starts and
 * call rollBack when these run out. Progress is kept in small files below .update-previous, so it
 * outlives a cut and is shared between a supervising process and its child. The order is
 * applyPending, then beginAttempt or superviseTrial, then confirmRunning.
 */
#include "app/StagedUpdate.h"

#include "app/PackageSignature.h"
#include "app/TextFile.h"
#include "app/UpdatePackage.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace stagedupdate {

namespace {

// Inside the installation, so that moving a file out of it is a rename within one directory tree;
// the .update- prefix is what reserved() matches.
const QString kUnpackDir = QStringLiteral(".update-unpack");
// Every path below lies in this directory, so removing it drops the kept files, the markers and
// the trial together.
const QString kPreviousDir = QStringLiteral(".update-previous");
const QString kPreviousFiles = QStringLiteral(".update-previous/files");
// One relative path a line, in UTF-8: files the update brings that did not exist before, which a
// rollback has to delete.
const QString kAddedList = QStringLiteral(".update-previous/added.txt");
// An empty file; its existence alone says that an update was begun and not finished.
const QString kUnderWay = QStringLiteral(".update-previous/incomplete");
// A new program's trial: package, version and the starts made so far, one a line.
const QString kTrial = QStringLiteral(".update-previous/trial");
// The pid of the program that supervises the trial's starts.
const QString kSupervisor = QStringLiteral(".update-previous/supervisor");

struct Paths {
    QString root;
    QString operator()(const QString& relative) const { return root + QLatin1Char('/') + relative; }
};

// rename(2): replaces an existing file in one step, unlike QFile::rename.
bool move(const QString& from, const QString& to)
{
    // rename(2) does not make directories, and a package may bring a file in a new subdirectory.
    if (!QDir().mkpath(QFileInfo(to).path()))
        return false;
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool writeText(const QString& path, const QByteArray& content)
{
    return textfile::writeAtomically(path, content);
}

// Files only, relative to `directory`, hidden ones included.
QStringList filesUnder(const QString& directory)
{
    QStringList files;
    const QDir base(QFileInfo(directory).absoluteFilePath());
    // Links to directories are not followed, so the walk stays inside the tree; a directory that
    // does not exist gives an empty list.
    QDirIterator it(base.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << base.relativeFilePath(it.next());
    files.sort();
    return files;
}

// Files the installation's own machinery keeps; a package never replaces them.
bool reserved(const QString& relative)
{
    // The first path component decides: "newupdate.tar.gz.sig" loses its ".sig" and matches a
    // staged name, while "docs/newupdate.tar.gz" has "docs" as its top and is installed.
    QString top = relative.section(QLatin1Char('/'), 0, 0);
    if (top.endsWith(QLatin1String(".sig")))
        top.chop(4);
    return top.startsWith(QLatin1String(".update-")) || updatepackage::stagedNames().contains(top)
        || top.endsWith(QLatin1String(".damaged"));
}

// A package and its signature move together.
bool movePackage(const Paths& at, const QString& from, const QString& to)
{
    // The signature goes first, and one that cannot be moved is deleted, so none stays behind
    // under the staged name. The result tells of the package alone.
    const QString signature = packagesignature::signatureFile(at(from));
    if (QFileInfo::exists(signature) && !move(signature, packagesignature::signatureFile(at(to))))
        QFile::remove(signature);
    return move(at(from), at(to));
}

// Only the newest package set aside is kept to look at: they are hundreds of MB.
void removeDamaged(const Paths& at, const QString& keep = QString())
{
    for (const QString& name : QDir(at.root).entryList(
             {QStringLiteral("*.damaged"), QStringLiteral("*.damaged.sig")}, QDir::Files)) {
        if (name == keep || name == keep + QStringLiteral(".sig"))
            continue;
        if (QFile::remove(at(name)))
            qInfo().noquote() << "update: the earlier" << name << "was removed";
    }
}

// The common end of a refused or failed package. It also clears the unpack directory, so callers
// can return its result directly.
Result setAside(const Paths& at, const QString& package, const QString& why, bool signatureRefused = false)
{
    const QString aside = package + QStringLiteral(".damaged");
    // The marker goes by file name, so one left here would also let through a later package staged
    // under the same name.
    QFile::remove(at(olderMarker(package)));
    removeDamaged(at);
    // Deleting is the fallback when the rename fails, as a package left under its staged name
    // would be found again at the next start.
    if (!movePackage(at, package, aside) && !QFile::remove(at(package)))
        qCritical().noquote() << "update:" << package << "can neither be set aside nor removed";
    QDir(at(kUnpackDir)).removeRecursively();
    Result result;
    result.outcome = Outcome::SetAside;
    result.signatureRefused = signatureRefused;
    result.package = package;
    result.message = QStringLiteral("%1 was not installed and is kept as %2: %3").arg(package, aside, why);
    qWarning().noquote() << "update:" << result.message;
    return result;
}

// The newest staged package; older ones are set aside (the newest was chosen last).
QString newestPackage(const Paths& at)
{
    QString newest;
    QDateTime newestTime;
    for (const QString& name : updatepackage::stagedNames()) {
        const QFileInfo info(at(name));
        if (!info.isFile())
            continue;
        // With equal times the name listed first wins, since only a strictly later one replaces
        // it.
        if (newest.isEmpty() || info.lastModified() > newestTime) {
            if (!newest.isEmpty())
                setAside(at, newest, QStringLiteral("a newer package was staged"));
            newest = name;
            newestTime = info.lastModified();
        } else {
            setAside(at, name, QStringLiteral("a newer package was staged"));
        }
    }
    return newest;
}

// Can be run again after a failure or a cut: listed files that are already gone are skipped, and
// files already put back are no longer under kPreviousFiles, so a second run handles what is left.
bool restorePrevious(const Paths& at, QString* error)
{
    bool ok = true;
    QByteArray added;
    QFile list(at(kAddedList));
    if (list.open(QIODevice::ReadOnly))
        added = list.readAll();
    for (const QByteArray& line : added.split('\n')) {
        const QString relative = QString::fromUtf8(line);
        if (!relative.isEmpty() && QFileInfo::exists(at(relative)) && !QFile::remove(at(relative))) {
            ok = false;
            qCritical().noquote() << "update rollback: cannot remove the added file" << relative;
        }
    }
    for (const QString& relative : filesUnder(at(kPreviousFiles))) {
        if (!move(at(kPreviousFiles + QLatin1Char('/') + relative), at(relative))) {
            ok = false;
            qCritical().noquote() << "update rollback: cannot put back" << relative << "; it stays in"
                                  << at(kPreviousFiles);
        }
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("some files could not be put back (see the log)");
        // The directory is kept, as it holds the remaining files and any marker that makes the
        // next start try again.
        return false;
    }
    QDir(at(kPreviousDir)).removeRecursively();
    return true;
}

} // namespace

QString olderMarker(const QString& package)
{
    return package + QStringLiteral(".older");
}

// Works once for each update: success removes kPreviousDir, and with it the trial, so a second
// call finds nothing kept and returns false.
bool rollBack(const QString& installDir, QString* error)
{
    const Paths at{installDir};
    if (!QFileInfo(at(kPreviousDir)).isDir()) {
        if (error)
            *error = QStringLiteral("no earlier version is kept");
        return false;
    }
    if (!restorePrevious(at, error))
        return false;
    qInfo() << "update: the files before the last update are back";
    return true;
}

Result applyPending(const QString& installDir, const QString& installedVersion)
{
    const Paths at{installDir};
    // Has to come before a package is chosen. The package is removed only after this marker, so
    // after a cut it is still staged and is installed anew further down in this same call.
    if (QFileInfo::exists(at(kUnderWay))) {
        QString error;
        if (restorePrevious(at, &error))
            qWarning() << "update: an update was cut off; the installation before it is back";
        else
            qCritical().noquote() << "update: an update was cut off and could not be rolled back:" << error;
    }

    const QString package = newestPackage(at);
    if (package.isEmpty())
        return {};
    const updatepackage::Kind kind = updatepackage::kindOfName(package);
    const updatepackage::Check checked
        = updatepackage::check(at(package), kind, packagesignature::trustedKeysDir(installDir));
    if (!checked.ok)
        return setAside(at, package, checked.error, checked.signatureRefused);
    // An empty installedVersion skips the comparison, and the .older file beside the package
    // overrides it; its content is not read.
    if (!installedVersion.isEmpty() && updatepackage::isOlder(checked, installedVersion)
        && !QFileInfo::exists(at(olderMarker(package)))) {
        Result refused = setAside(at, package,
            QStringLiteral(
                "its program (version %1) is older than the installed %2, and no advanced login allowed it")
                .arg(checked.version.isEmpty() ? QStringLiteral("unknown") : checked.version,
                    installedVersion));
        refused.older = true;
        refused.version = checked.version;
        return refused;
    }

    // What an earlier, cut-off unpacking left here would otherwise be listed below as part of this
    // package.
    QDir(at(kUnpackDir)).removeRecursively();
    QString error;
    if (!QDir().mkpath(at(kUnpackDir)) || !updatepackage::unpack(at(package), kind, at(kUnpackDir), &error))
        return setAside(at, package, error.isEmpty() ? QStringLiteral("cannot unpack") : error);
    QStringList files;
    for (const QString& relative : filesUnder(at(kUnpackDir))) {
        if (reserved(relative))
            qWarning().noquote() << "update:" << package << "brings" << relative << "which is not installed";
        else
            files << relative;
    }
    if (files.isEmpty())
        return setAside(at, package, QStringLiteral("it holds no files"));

    // The one rollback kept so far gives way to this update's.
    QDir(at(kPreviousDir)).removeRecursively();
    QByteArray added;
    // Must be found out before the first move, because afterwards an added file looks like one
    // that was there all along.
    for (const QString& relative : files)
        if (!QFileInfo::exists(at(relative)))
            added += relative.toUtf8() + '\n';
    // The marker is written last, so whenever it exists the list of added files is complete. That
    // list may name files not yet moved in, which restorePrevious skips.
    if (!QDir().mkpath(at(kPreviousFiles)) || !writeText(at(kAddedList), added)
        || !writeText(at(kUnderWay), QByteArray()))
        return setAside(at, package, QStringLiteral("cannot keep the files it replaces"));

    for (const QString& relative : files) {
        const bool replaces = QFileInfo::exists(at(relative));
        // Two renames for each file: "bin/tool" goes to ".update-previous/files/bin/tool", then
        // the unpacked one takes its place. If the second fails the path is empty for the moment,
        // and restorePrevious fills it again along with the files done before.
        if ((replaces && !move(at(relative), at(kPreviousFiles + QLatin1Char('/') + relative)))
            || !move(at(kUnpackDir + QLatin1Char('/') + relative), at(relative))) {
            const QString why = QStringLiteral("%1 could not be replaced").arg(relative);
            QString rollbackError;
            if (!restorePrevious(at, &rollbackError))
                qCritical().noquote() << "update: rollback incomplete:" << rollbackError;
            return setAside(at, package, why);
        }
    }
    // On trial until it runs; written before the marker goes, so a cut here
    // leaves an update that is rolled back or on trial, never one unwatched.
    const bool program = std::any_of(
        files.begin(), files.end(), [](const QString& f) { return f == updatepackage::programMember(); });
    // Only a package that brings the program itself starts a trial; the count begins at 0 because
    // nothing has been started yet.
    if (program
        && !writeText(
            at(kTrial), (package + QLatin1Char('\n') + checked.version + QStringLiteral("\n0\n")).toUtf8()))
        qCritical().noquote() << "update: the new program's trial cannot be written; it is not watched";
    // The update stands from here on: until this marker is gone, the next start undoes it.
    QFile::remove(at(kUnderWay));
    QDir(at(kUnpackDir)).removeRecursively();
    // Never installed twice: a package that cannot be removed is renamed.
    QFile::remove(packagesignature::signatureFile(at(package)));
    QFile::remove(at(olderMarker(package)));
    removeDamaged(at);
    if (!QFile::remove(at(package)) && !move(at(package), at(package + QStringLiteral(".installed"))))
        qCritical().noquote() << "update:" << package
                              << "was installed but can neither be removed nor renamed";
    Result result;
    result.outcome = Outcome::Applied;
    result.package = package;
    result.version = checked.version;
    result.message = QStringLiteral("%1 installed: %2 files; the replaced ones are kept for one rollback")
                         .arg(package)
                         .arg(files.size());
    qInfo().noquote() << "update:" << result.message;
    return result;
}

namespace {

Attempt readTrial(const Paths& at)
{
    Attempt attempt;
    QByteArray content;
    if (!QFileInfo::exists(at(kTrial)) || !textfile::read(at(kTrial), content))
        return attempt;
    // Read by position, so the order must match what writeTrial and applyPending write. Missing
    // lines give empty texts, and a count that is no number gives 0.
    const QList<QByteArray> lines = content.split('\n');
    attempt.onTrial = true;
    attempt.package = QString::fromUtf8(lines.value(0));
    attempt.version = QString::fromUtf8(lines.value(1));
    attempt.start = lines.value(2).toInt();
    return attempt;
}

bool writeTrial(const Paths& at, const Attempt& attempt)
{
    return writeText(at(kTrial),
        (attempt.package + QLatin1Char('\n') + attempt.version + QLatin1Char('\n')
            + QString::number(attempt.start) + QLatin1Char('\n'))
            .toUtf8());
}

// Counts one more start; at the one after kTrialStarts the files before are back.
Attempt countStart(const Paths& at)
{
    Attempt attempt = readTrial(at);
    if (!attempt.onTrial)
        return attempt;
    // Stored before the program gets to work, so a start that crashes is counted too. With
    // kTrialStarts at 2, the first call stores 1 and the second 2; the third reaches 3, stores
    // nothing and rolls back.
    ++attempt.start;
    if (attempt.start <= kTrialStarts) {
        if (!writeTrial(at, attempt))
            qCritical() << "update: the new program's start cannot be counted";
        qInfo().noquote() << QStringLiteral("update: start %1 of the new program (%2) on trial")
                                 .arg(attempt.start)
                                 .arg(attempt.version.isEmpty() ? attempt.package : attempt.version);
        return attempt;
    }
    attempt.onTrial = false;
    QString error;
    if (!rollBack(at.root, &error)) {
        qCritical().noquote() << "update: the new program did not start" << kTrialStarts
                              << "times and cannot be rolled back:" << error;
        // Ends the trial although the rollback failed, otherwise each later start would attempt it
        // again. rolledBack stays false, so superviseTrial starts the program once more and,
        // finding no trial file, returns however it ends.
        QFile::remove(at(kTrial));
        return attempt;
    }
    QFile::remove(at(kTrial));
    attempt.rolledBack = true;
    qCritical().noquote() << QStringLiteral("update: the new program (%1) did not reach its running state in "
                                            "%2 starts; the version before it is back")
                                 .arg(attempt.version.isEmpty() ? attempt.package : attempt.version)
                                 .arg(kTrialStarts);
    return attempt;
}

} // namespace

Attempt beginAttempt(const QString& installDir)
{
    const Paths at{installDir};
    QByteArray supervisor;
    // The parent has already counted this start if its pid is the one noted; counting here as well
    // would use up two starts at once. A pid left by some other process does not match, and the
    // start is counted here.
    if (textfile::read(at(kSupervisor), supervisor) && supervisor.trimmed().toLongLong() == getppid()) {
        Attempt attempt = readTrial(at);
        attempt.start = std::max(1, attempt.start);
        return attempt;
    }
    return countStart(at);
}

// The file is the only record of a trial, which lets a parent process see that its child has
// called confirmRunning.
bool onTrial(const QString& installDir)
{
    return QFileInfo::exists(Paths{installDir}(kTrial));
}

namespace {
// A type that a signal handler may write; it is not reset, so one request holds for the rest of
// the run.
volatile std::sig_atomic_t stopAsked = 0;
}

// Returns -1 after a rollback, once rolledBack has been called, 1 when no child could be made, and
// otherwise the child's own result.
int superviseTrial(const char* program, char* const argv[], const QString& installDir,
    const std::function<void(const Attempt&)>& rolledBack)
{
    const Paths at{installDir};
    // The new program's stop is its own; this one only notes that it was asked for.
    std::signal(SIGTERM, [](int) { stopAsked = 1; });
    std::signal(SIGINT, [](int) { stopAsked = 1; });
    // Has to be there before the first fork, since the child's beginAttempt compares it with its
    // parent's pid.
    writeText(at(kSupervisor), QByteArray::number(static_cast<qint64>(getpid())));
    for (;;) {
        const Attempt before = countStart(at);
        if (before.rolledBack) {
            rolledBack(before);
            return -1;
        }
        const pid_t child = fork();
        if (child < 0) {
            qCritical() << "update: the new program cannot be started:" << strerror(errno);
            return 1;
        }
        if (child == 0) {
            // The handlers are inherited through fork. With the default back, a stop that reaches
            // the child before execv ends it, instead of setting the child's own copy of
            // stopAsked.
            std::signal(SIGTERM, SIG_DFL);
            std::signal(SIGINT, SIG_DFL);
            execv(program, argv);
            std::perror("moldmonitor: the updated program could not be started");
            // Leaves without running the exit handlers copied from the parent. The trial file is
            // untouched, so 127 is taken as a failed start and leads to the next one.
            _exit(127);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            if (stopAsked)
                kill(child, SIGTERM);
        }
        const bool running = !onTrial(installDir);
        const bool stopped = stopAsked || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Another start follows only if the trial file is still there, nobody asked for a stop and
        // the child ended with a failure code or by a signal.
        if (running || stopped || !QFileInfo::exists(at(kPreviousDir))) {
            QFile::remove(at(kSupervisor));
            // A child ended by a signal is reported as shells do it: signal 11 gives 128 + 11 =
            // 139.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        qWarning().noquote() << QStringLiteral("update: start %1 of the new program ended before it ran (%2)")
                                    .arg(before.start)
                                    .arg(WIFEXITED(status)
                                            ? QStringLiteral("exit code %1").arg(WEXITSTATUS(status))
                                            : QStringLiteral("signal %1").arg(WTERMSIG(status)));
    }
}

// From here a crash no longer leads to a rollback, so it should be called only once the program
// has reached its running state. Without a trial it does nothing.
void confirmRunning(const QString& installDir)
{
    const Paths at{installDir};
    if (QFileInfo::exists(at(kTrial)) && QFile::remove(at(kTrial)))
        qInfo() << "update: the new program runs; its trial is over";
}

} // namespace stagedupdate
