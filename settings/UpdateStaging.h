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
    };
    struct Result {
        Outcome outcome = Outcome::NotWritten;
        QString staged; // newupdate.tar.gz, ...
        QString error;
    };

    explicit UpdateStaging(const QString& installDir = QStringLiteral("."));

    // The package chosen on the stick or downloaded; the kind follows its name.
    Result stage(const QString& package);
    // As stage, but a package already waiting is kept (the factory reset).
    Result stageIfNone(const QString& package);
    // A package is waiting for the next start.
    bool pending() const;
    // The staged packages are removed (before a download takes their place).
    bool removeStaged();

private:
    QString installDir_;
};
