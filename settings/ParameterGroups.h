#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The parameter groups under paraGroup/: each a directory holding PARAM.db and
// the template directories cammer<camera><detection> as they were when it was
// saved. Every change is made so that a failure halfway leaves what was there:
// a backup is copied into a hidden folder and renamed into place when complete;
// a restore is copied (staged) first, and the current files are moved aside and
// the staged ones moved in only then, all moved back if one move fails.
//
// Paths are relative to `root` (the working directory). GUI thread only.
class ParameterGroups {
public:
    enum class NameProblem { None, Empty, Separator, DotDot, LeadingDot, TooLong, Control };
    static constexpr int kMaxNameLength = 64;
    // What the operator typed is checked before it touches the disk.
    static NameProblem checkName(const QString& name);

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
    bool commitRestore(QString* error);
    void discardRestore();

private:
    QString path(const QString& relative) const { return root_ + QLatin1Char('/') + relative; }
    QString stagingDir() const { return path(QStringLiteral(".paragroup-restore")); }
    QString previousDir() const { return path(QStringLiteral(".paragroup-previous")); }
    // Puts back what commitRestore moved; `moved` lists the names whose new copy is in place.
    void rollBack(const QStringList& asideNames, const QStringList& movedIn);

    int cameraCount_;
    int detectCount_;
    QString root_;
    QString groupDir_;
};
