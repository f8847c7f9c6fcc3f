/*
 * Carries out the operator's maintenance commands: backing up, restoring and deleting parameter
 * groups, exporting the installation to a stick, and staging an update or the factory package.
 * Each command asks for confirmation, hands the work to a helper class and reports through the
 * prompt and the operation record. Groups are addressed by their position in the name list, and
 * setCurrentGroup() keeps the current position the same in memory and in sysadd.txt. Both package
 * commands share stage(), which works off the calling thread, and allowOlder(), which deals with a
 * package refused for its version.
 */
#include "settings/MaintenanceCommands.h"

#include "app/AppState.h"
#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "app/SysAddFile.h"
#include "settings/MachineActions.h"
#include "settings/MaintenanceText.h"
#include "settings/OffThread.h"
#include "settings/ParameterGroups.h"
#include "settings/RemovableMedia.h"
#include "settings/UpdateStaging.h"

#include <QFileInfo>
#include <QtDebug>

namespace {

using namespace MaintenanceText;

// The slot in params and editParams that holds the position of the current parameter group; -1
// means none.
constexpr int kCurrentGroup = 340;

} // namespace

MaintenanceCommands::MaintenanceCommands(const Services& services)
    : services_(services)
{
    // Checked in debug builds only. The clock is the one service that may be left out; it is
    // filled in below.
    Q_ASSERT(services_.state && services_.prompt && services_.record && services_.actions && services_.media
        && services_.flushFiles && services_.reopenFiles && services_.text);
    if (!services_.now)
        services_.now = [] { return QDateTime::currentDateTime(); };
}

// Built anew for each use, so it follows the camera and detection counts as they are at that
// moment.
ParameterGroups MaintenanceCommands::groups() const
{
    return ParameterGroups(
        services_.state->cameraCount, services_.state->detectCount, services_.installDir, services_.groupDir);
}

QStringList MaintenanceCommands::groupNames() const
{
    return groups().names();
}

// A position outside the list, such as -1, tells the operator to choose a group and gives an empty
// name, at which both callers stop.
QString MaintenanceCommands::chosenGroup(const QStringList& names, int position)
{
    if (position >= 0 && position < names.size())
        return names.at(position);
    services_.prompt->notify(text(ChooseGroup));
    return QString();
}

void MaintenanceCommands::reportRestoreFailed()
{
    // simplified() turns line breaks in the screen text into single spaces, so the record entry
    // stays on one line.
    services_.record->insertRecord(text(RestoreFailed).simplified());
    services_.prompt->warn(text(RestoreFailed));
}

// Changes both parameter arrays together, so the edited and the active values agree on the group.
// A failed write to sysadd.txt is only logged, and the new position still holds in memory.
void MaintenanceCommands::setCurrentGroup(int position)
{
    services_.state->params[kCurrentGroup] = position;
    services_.state->editParams[kCurrentGroup] = position;
    if (!sysadd::write(position, services_.installDir + QStringLiteral("/sysadd.txt")))
        qWarning() << "sysadd.txt could not be written with the parameter group index" << position;
}

// Returns the position of the saved group, or -1 when the name is refused, the operator declines
// or the backup fails. The name is checked before any question is asked.
int MaintenanceCommands::backupGroup(const QString& typed, const std::function<void()>& storeAndApply)
{
    const ParameterGroups::NameProblem problem = ParameterGroups::checkName(typed);
    if (problem == ParameterGroups::NameProblem::Empty) {
        services_.prompt->notify(text(GroupNameEmpty));
        return -1;
    }
    if (problem != ParameterGroups::NameProblem::None) {
        qInfo().noquote() << "parameter group name refused:" << typed;
        services_.prompt->notify(text(
            problem == ParameterGroups::NameProblem::NotOnStick ? GroupNameNotOnStick : GroupNameInvalid));
        return -1;
    }
    if (ParameterGroups::isFactoryGroup(typed)) {
        qInfo().noquote() << "parameter group name refused: the factory group" << typed;
        services_.prompt->notify(text(FactoryGroupKept));
        return -1;
    }
    if (!services_.prompt->confirm(text(BackupQuestion)))
        return -1;
    // The group keeps what the pages show now.
    if (storeAndApply)
        storeAndApply();
    // Made after storeAndApply(), so it uses the counts that hold then. A no to the overwrite
    // question stops the backup but does not undo what was stored.
    ParameterGroups groups = this->groups();
    if (groups.find(typed) >= 0 && !services_.prompt->confirm(text(OverwriteQuestion)))
        return -1;
    QString error;
    if (!groups.backup(typed, &error)) {
        services_.record->insertRecord(text(BackupFailed).simplified());
        services_.prompt->warn(text(BackupFailed));
        return -1;
    }
    services_.record->insertRecord(text(BackupRecord).arg(typed));
    // Looked up again, because a new group has a position only once the backup has made it.
    const int position = groups.find(typed);
    setCurrentGroup(position);
    return position;
}

// Works in two phases: staging may fail without any change, and only the commit replaces files.
// True means that the restart has been requested.
bool MaintenanceCommands::restoreGroup(int position)
{
    ParameterGroups groups = this->groups();
    const QString name = chosenGroup(groups.names(), position);
    if (name.isEmpty() || !services_.prompt->confirm(text(RestoreQuestion)))
        return false;
    QString error;
    // Copied first: a group that cannot be read completely changes nothing.
    if (!groups.stageRestore(name, &error)) {
        reportRestoreFailed();
        return false;
    }
    // Recorded before flushFiles(); on failure reopenFiles() comes before the next record. So no
    // record is inserted between those two calls.
    services_.record->insertRecord(text(RestoreRecord).arg(name));
    services_.flushFiles();
    if (!groups.commitRestore(&error, position)) {
        services_.reopenFiles();
        reportRestoreFailed();
        return false;
    }
    // Only after the commit, so a failed restore keeps the old group as current. The files are not
    // reopened here because the program restarts.
    setCurrentGroup(position);
    qInfo().noquote() << "parameter group" << name << "restored; the monitor restarts";
    services_.actions->restartProgram();
    return true;
}

bool MaintenanceCommands::deleteGroup(int position)
{
    ParameterGroups groups = this->groups();
    const QString name = chosenGroup(groups.names(), position);
    if (name.isEmpty())
        return false;
    if (ParameterGroups::isFactoryGroup(name)) {
        services_.prompt->notify(text(FactoryGroupKept));
        return false;
    }
    if (!services_.prompt->confirm(text(DeleteQuestion)))
        return false;
    QString error;
    if (!groups.remove(name, &error)) {
        services_.prompt->warn(text(DeleteFailed));
        return false;
    }
    services_.record->insertRecord(text(DeleteRecord).arg(name));
    // The groups after it moved up by one; the deleted one is nobody's current group.
    const int current = services_.state->params[kCurrentGroup];
    // With the current group at 3, deleting 1 makes it 2 and deleting 3 makes it -1. With the
    // current group at 0, deleting 1 changes nothing.
    if (current == position)
        setCurrentGroup(-1);
    else if (current > position)
        setCurrentGroup(current - 1);
    return true;
}

// Tries again for as long as the operator confirms; an empty result means that the operator gave
// up.
QString MaintenanceCommands::mountStick()
{
    for (;;) {
        const QString stick = services_.media->mount();
        if (!stick.isEmpty())
            return stick;
        if (!services_.prompt->confirm(text(NoStickRetry)))
            return QString();
    }
}

void MaintenanceCommands::releaseStick()
{
    if (!services_.media->unmount())
        services_.prompt->notify(text(StickNotRemoved));
}

// The paths are relative to the installation directory, as InstallationExport::run() expects them:
// cammer11 becomes originalimage/cammer11.
QStringList MaintenanceCommands::originalImageDirs() const
{
    QStringList dirs;
    for (const QString& dir : groups().templateDirs())
        dirs << QStringLiteral("originalimage/") + dir;
    return dirs;
}

bool MaintenanceCommands::exportData(const InstallationExport::Progress& progress)
{
    if (!services_.prompt->confirm(text(ExportQuestion)))
        return false;
    const QString stick = mountStick();
    if (stick.isEmpty())
        return false;
    const InstallationExport::Result result = InstallationExport::run(
        services_.installDir, stick, services_.now(), originalImageDirs(), *services_.media, progress);
    // Unmounted whatever the outcome, and before any message, so the operator reads the result
    // only after the release has been tried.
    const bool unmounted = services_.media->unmount();
    if (result.outcome == InstallationExport::Outcome::Done) {
        // path() drops the last part, so the record names the time folder and not the installation
        // folder inside it.
        services_.record->insertRecord(text(ExportRecord).arg(QFileInfo(result.folder).path()));
        services_.prompt->notify(text(ExportDone));
    } else {
        services_.record->insertRecord(text(ExportNotCompleted));
        services_.prompt->notify(
            text(result.outcome == InstallationExport::Outcome::NoRoom ? ExportNoRoom : ExportFailed));
    }
    if (!unmounted)
        services_.prompt->notify(text(StickNotRemoved));
    // Depends on the copy alone; a stick that could not be unmounted only adds a notice.
    return result.outcome == InstallationExport::Outcome::Done;
}

UpdateStaging::Result MaintenanceCommands::stage(
    const QString& package, bool keepWaiting, const Busy& busy, bool allowOlder) const
{
    if (busy)
        busy(true);
    // Copied into locals so that the worker captures plain values and does not touch services_
    // from another thread.
    const QString installDir = services_.installDir;
    const QString installed = services_.installedVersion;
    // Hundreds of MB are read several times: seconds the cycle must not wait for.
    const UpdateStaging::Result result
        = offthread::run<UpdateStaging::Result>([installDir, installed, package, keepWaiting, allowOlder] {
              UpdateStaging staging(installDir, installed);
              // With keepWaiting the call can answer AlreadyStaged, which restoreFactorySet()
              // reports as a package that is already waiting.
              return keepWaiting ? staging.stageIfNone(package, allowOlder)
                                 : staging.stage(package, allowOlder);
          });
    if (busy)
        busy(false);
    return result;
}

// True only when the login level is 2 and the operator confirms. Every other way out is recorded
// as a refusal.
bool MaintenanceCommands::allowOlder(const QString& package, const UpdateStaging::Result& refused)
{
    const QString version = refused.version.isEmpty() ? QStringLiteral("?") : refused.version;
    const QString name = QFileInfo(package).fileName();
    if (services_.state->loginLevel == 2
        && services_.prompt->confirm(text(OlderQuestion).arg(version, services_.installedVersion))) {
        qInfo().noquote() << "update: the advanced login allows the older" << name << "(version" << version
                          << ")";
        return true;
    }
    const QString refusal = text(OlderRefused).arg(version, services_.installedVersion);
    services_.record->insertRecord(name + QStringLiteral(": ") + refusal.simplified());
    // At level 2 the operator has just declined the question, so the refusal needs no further
    // message.
    if (services_.state->loginLevel != 2)
        services_.prompt->notify(refusal);
    return false;
}

bool MaintenanceCommands::updateFrom(const QString& chosen, const Busy& busy)
{
    // A name of two characters or fewer ends here without a message or a question.
    if (chosen.size() <= 2 || !services_.prompt->confirm(text(UpdateQuestion)))
        return false;
    UpdateStaging::Result staged = stage(chosen, false, busy);
    if (staged.outcome == UpdateStaging::Outcome::Older) {
        if (!allowOlder(chosen, staged))
            return false;
        // The first attempt never permits an older version; after consent the package is staged a
        // second time with the permission, and that result replaces the first.
        staged = stage(chosen, false, busy, true);
    }
    switch (staged.outcome) {
    case UpdateStaging::Outcome::Staged:
        services_.record->insertRecord(text(UpdateRecord).arg(QFileInfo(chosen).fileName()));
        return true;
    case UpdateStaging::Outcome::NotAPackage:
        // The chooser shows packages only; a typed name of another kind does nothing.
        return false;
    case UpdateStaging::Outcome::Unsigned:
        services_.record->insertRecord(text(UnsignedRecord).arg(QFileInfo(chosen).fileName()));
        services_.prompt->warn(text(PackageUnsigned));
        return false;
    case UpdateStaging::Outcome::Unreadable:
        services_.prompt->warn(text(PackageUnreadable));
        return false;
    // Without a default label the compiler can warn when a new outcome has no case here. These
    // three share the message below the switch.
    case UpdateStaging::Outcome::NotWritten:
    case UpdateStaging::Outcome::AlreadyStaged:
    case UpdateStaging::Outcome::Older:
        break;
    }
    services_.prompt->warn(text(PackageNotWritten));
    return false;
}

QString MaintenanceCommands::factoryPackage() const
{
    return services_.installDir + QLatin1Char('/') + services_.groupDir
        + QStringLiteral("/default/20clearsh.tar.gz");
}

bool MaintenanceCommands::restoreFactorySet(const Busy& busy)
{
    if (!services_.prompt->confirm(text(RestoreFactory) + QLatin1Char('?')))
        return false;
    // Tested before staging, so that a missing file gets its own message instead of a general one.
    if (!QFileInfo(factoryPackage()).isFile()) {
        qWarning().noquote() << "restore factory set:" << factoryPackage() << "is missing";
        services_.prompt->warn(text(FactoryPackageMissing));
        return false;
    }
    const UpdateStaging::Result staged = stage(factoryPackage(), true, busy);
    switch (staged.outcome) {
    case UpdateStaging::Outcome::Staged:
        services_.record->insertRecord(text(FactoryRecord));
        return true;
    case UpdateStaging::Outcome::AlreadyStaged:
        services_.prompt->notify(text(PackageWaiting));
        return false;
    case UpdateStaging::Outcome::Unsigned:
        services_.record->insertRecord(text(UnsignedRecord).arg(QFileInfo(factoryPackage()).fileName()));
        services_.prompt->warn(text(PackageUnsigned));
        return false;
    // The path is fixed here and not typed by the operator, so NotAPackage also gets a message,
    // while updateFrom() stays silent on it.
    case UpdateStaging::Outcome::Unreadable:
    case UpdateStaging::Outcome::NotAPackage:
        services_.prompt->warn(text(PackageUnreadable));
        return false;
    case UpdateStaging::Outcome::Older:
        allowOlder(factoryPackage(), staged);
        return false;
    case UpdateStaging::Outcome::NotWritten:
        break;
    }
    services_.prompt->warn(text(PackageNotWritten));
    return false;
}
