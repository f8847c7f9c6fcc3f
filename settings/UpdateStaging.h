#pragma once

#include <QString>

// Puts a program package in place for the start-up step: checked as a package
// (updatepackage::check: signed by a trusted key, readable), copied with its
// signature beside the installation under a temporary name, compared with its
// source, its signature verified again and only then renamed to
// newupdate.<kind> (and newupdate.<kind>.sig), replacing any package staged
// before. Any thread (the maintenance commands stage on a worker); one staging
// of an installation at a time.
class UpdateStaging {
public:
    enum class Outcome {
        Staged,
        NotAPackage, // the name is of no package kind (update.zip): nothing done
        Unsigned, // no signature, a wrong one or one by a key the installation does not trust
        Unreadable, // not a readable archive of its kind, or truncated
        NotWritten, // the installation could not take the copy
        AlreadyStaged, // stageIfNone: a package is waiting already
        Older, // its program is older than the installed one (or has no version): not staged
    };
    struct Result {
        Outcome outcome = Outcome::NotWritten;
        QString staged; // newupdate.tar.gz, ...
        QString error;
        QString version; // the package's VERSION, when it has one
    };

    // `installedVersion`: the running program's; empty compares no versions.
    explicit UpdateStaging(
        const QString& installDir = QStringLiteral("."), const QString& installedVersion = QString());

    // The package chosen on the stick or downloaded; the kind follows its name.
    // An older program is staged only with `allowOlder` (the advanced login
    // said so), marked for the start-up step.
    Result stage(const QString& package, bool allowOlder = false);
    // As stage, but a package already waiting is kept (the factory reset).
    Result stageIfNone(const QString& package, bool allowOlder = false);
    // A package is waiting for the next start.
    bool pending() const;
    // The staged packages are removed (before a download takes their place).
    bool removeStaged();

private:
    QString installDir_;
    QString installedVersion_;
};
