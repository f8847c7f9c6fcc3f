#pragma once

#include <QString>
#include <QStringList>

#include <QVector>

#include <functional>

// The parameter groups under paraGroup/: each a directory holding PARAM.db and
// the template directories cammer<camera><detection> as they were when it was
// saved. Every change is made so that a failure halfway, or a power cut at any
// step, leaves what was there or what was asked for, never a mix:
//   - a backup is copied into paraGroup/.backup-<name> and checked; an old group
//     of that name is renamed to .replaced-<old name>, the new one into place,
//     then the old one removed. Those names are the step's marker: at start
//     recoverInterrupted() finishes a backup whose copy was complete and drops
//     one that was not;
//   - a restore is copied (staged) into .paragroup-restore and checked first;
//     then .paragroup-commit lists what it moves, the current files move aside
//     into .paragroup-previous and the staged ones in, sysadd.txt takes the
//     group's position and the marker says done. At start recoverInterrupted()
//     finishes a restore the marker names, or moves everything back when a move
//     fails; a failure while running moves everything back at once.
// The group "default" holds the factory files (PARAM.db, SN.db, the factory
// package): it is never backed up over or deleted, in any letter case.
//
// Paths are relative to `root` (the working directory). GUI thread only.
class ParameterGroups {
public:
    enum class NameProblem { None, Empty, Separator, DotDot, LeadingDot, TooLong, Control, NotOnStick };
    static constexpr int kMaxNameLength = 64;
    // What the operator typed is checked before it touches the disk. NotOnStick:
    // a character a FAT or NTFS stick refuses (: * ? " < > |) or a final dot or
    // blank, so the export of the installation could not hold the group.
    static NameProblem checkName(const QString& name);
    static const QString& factoryGroup(); // "default"
    static bool isFactoryGroup(const QString& name);

    // Told the name of every step before it is taken; the power-cut drill and
    // the tests stop there. Production sets none.
    using StepObserver = std::function<void(const QString& step)>;
    void setStepObserver(StepObserver observer) { observer_ = std::move(observer); }

    struct Recovery {
        QStringList finished; // groups whose restore or backup was completed
        QStringList undone; // groups whose restore or backup was undone
        bool ok = true; // false: something could not be put right (logged)
    };
    // At start, before PARAM.db is opened: a restore or backup cut off by a
    // power cut or a kill is finished, or undone where it cannot be finished.
    Recovery recoverInterrupted();

    ParameterGroups(int cameraCount, int detectCount, const QString& root = QStringLiteral("."),
        const QString& groupDir = QStringLiteral("paraGroup"));

    QString groupDir() const { return root_ + QLatin1Char('/') + groupDir_; }
    // Directory names only, sorted by name; the position is parameter 340.
    QStringList names() const;
    // The position of the group with this name in any letter case; -1 when none.
    int find(const QString& name) const;
    // cammer11, cammer12, ... of the configured cameras and detections.
    QStringList templateDirs() const;

    // Saves PARAM.db and the template directories under `name`; an existing
    // group of the same name in any letter case is replaced only after the new
    // copy is complete. False (the groups unchanged) with `error` set.
    bool backup(const QString& name, QString* error);
    bool remove(const QString& name, QString* error);

    // Restore, in two steps so the caller can close its files in between:
    // stage copies the group beside the installation and checks the copy;
    // commit moves the current files aside and the staged ones in, or puts
    // everything back. A staged copy is dropped by discardRestore().
    bool stageRestore(const QString& name, QString* error);
    // `position` (the group's place in the list, parameter 340) goes to
    // sysadd.txt as part of the step; -1 leaves sysadd.txt alone.
    bool commitRestore(QString* error, int position = -1);
    void discardRestore();

private:
    QString path(const QString& relative) const { return root_ + QLatin1Char('/') + relative; }
    QString stagingDir() const { return path(QStringLiteral(".paragroup-restore")); }
    QString previousDir() const { return path(QStringLiteral(".paragroup-previous")); }
    QString commitMarker() const { return path(QStringLiteral(".paragroup-commit")); }
    struct Move {
        QString name;
        bool replaces = false; // a current file or directory of this name goes aside
    };
    struct Plan {
        QString group;
        int position = -1;
        QVector<Move> moves;
        bool done = false;
    };
    bool writePlan(const Plan& plan);
    bool readPlan(Plan& plan) const;
    void step(const QString& name) const
    {
        if (observer_)
            observer_(name);
    }
    // Takes the moves that are not done yet; false (nothing undone) when one fails.
    bool finishMoves(const Plan& plan, QString* error);
    // Puts every name of the plan back as it was; false when one could not be.
    bool undoMoves(const Plan& plan);
    void dropRestoreLeftovers();
    void recoverBackups(Recovery& recovery);

    int cameraCount_;
    int detectCount_;
    QString root_;
    QString groupDir_;
    QString stagedGroup_;
    StepObserver observer_;
};
