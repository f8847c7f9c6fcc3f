#pragma once

#include "app/ProgramVersion.h"
#include "settings/InstallationExport.h"
#include "settings/UpdateStaging.h"

#include <QDateTime>
#include <QString>

#include <functional>

struct AppState;
class MachineActions;
class ParameterGroups;
class OperationRecord;
class OperatorPrompt;
class RemovableMedia;

// The maintenance functions of the advanced page as the operator runs them:
// the parameter groups (backup, restore, delete), the data export to the USB
// stick, the program update from the stick and the factory reset. Each asks
// where the operator must confirm, checks what it was given before it touches
// the disk, records what it did and tells the operator what failed; nothing
// that was there is lost when a step fails (see ParameterGroups,
// InstallationExport, UpdateStaging).
//
// GUI thread only (it writes parameter 340 of AppState's two blocks). A
// package's checks and copy run on a worker (see offthread::run) while the GUI
// thread goes on serving the cycle; `Busy` is told when that starts (true) and
// ends (false), so the screen can stand a box over itself meanwhile.
class MaintenanceCommands {
public:
    using TextLookup = std::function<QString(int row)>;
    using Busy = std::function<void(bool working)>;

    struct Services {
        AppState* state = nullptr;
        OperatorPrompt* prompt = nullptr;
        OperationRecord* record = nullptr;
        MachineActions* actions = nullptr; // the restart after a restore
        RemovableMedia* media = nullptr;
        std::function<void()> flushFiles; // closes SN.db, PARAM.db and RECORD.db, syncs the disk
        std::function<void()> reopenFiles; // undoes flushFiles when the restore did not happen
        std::function<QDateTime()> now; // the export folder's name
        TextLookup text;
        QString installDir = QStringLiteral("."); // the working directory
        QString groupDir = QStringLiteral("paraGroup");
        // The running program's; an older package needs the advanced login.
        QString installedVersion = programVersion();
    };

    explicit MaintenanceCommands(const Services& services);

    // The groups' names, sorted; the position is parameter 340.
    QStringList groupNames() const;

    // "Backup" with the typed name: the name is checked, the operator asked,
    // the dialog's pages stored and applied (storeAndApply), an existing group
    // of the same name in any letter case replaced only on a second yes.
    // Returns the new group's position (now parameter 340 and sysadd.txt), or -1.
    int backupGroup(const QString& typed, const std::function<void()>& storeAndApply);
    // "Restore": the group at `position` replaces PARAM.db and the template
    // directories, and the program restarts. False when nothing changed.
    bool restoreGroup(int position);
    // "Delete": the group at `position` is removed; parameter 340 follows the
    // current group to its new position.
    bool deleteGroup(int position);

    // "Export DT": asks, mounts the stick, copies, empties the verified
    // original-image folders, unmounts and reports.
    bool exportData(const InstallationExport::Progress& progress = {});
    // Mounts the stick; asks whether to retry while there is none. Empty when
    // the operator gave up.
    QString mountStick();
    // Writes everything out and unmounts; tells the operator when it stays mounted.
    void releaseStick();
    // "Update PG" after the file chooser: asks, checks the chosen package and
    // stages it for the next start. A name of no package kind does nothing. An
    // older program is staged only when the advanced login is on and the
    // operator confirms it; otherwise refused with a message and a record.
    bool updateFrom(const QString& chosen, const Busy& busy = {});
    // "restore factory set": stages the factory package unless a package is waiting.
    bool restoreFactorySet(const Busy& busy = {});

    QString factoryPackage() const;
    // originalimage/cammer11, ... of the configured cameras and detections.
    QStringList originalImageDirs() const;

private:
    QString text(int row) const { return services_.text(row); }
    ParameterGroups groups() const;
    // The group at `position` of `names`; empty, after telling the operator to
    // choose one, when there is none there.
    QString chosenGroup(const QStringList& names, int position);
    void reportRestoreFailed();
    void setCurrentGroup(int position);
    // UpdateStaging on a worker, the GUI thread serving its events meanwhile.
    UpdateStaging::Result stage(
        const QString& package, bool keepWaiting, const Busy& busy, bool allowOlder = false) const;
    // An older package: asked (advanced login) or refused; true when the operator allowed it.
    bool allowOlder(const QString& package, const UpdateStaging::Result& refused);

    Services services_;
};
