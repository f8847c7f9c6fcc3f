#pragma once

#include <QString>

// The start-up step that installs a staged program package (newupdate.tar.gz,
// newupdate.tar.xz or newupdate.rar in the installation directory, which is
// the working directory). main() runs it before the monitor starts:
//   - the package is checked (updatepackage::check: its signature first) and
//     unpacked beside the installation; a damaged or unsigned one is renamed to
//     <name>.damaged (its signature beside it) with a log line and the
//     installation starts as it was;
//   - each file it brings replaces the installation's file by a rename; the
//     replaced files are kept in .update-previous/ for one rollback (the one
//     kept before is dropped);
//   - a step that fails puts every replaced file back. A marker file says an
//     update is under way, so one cut off by a power cut is rolled back at the
//     next start and then tried again.
// Single-threaded: nothing else runs yet.
namespace stagedupdate {

enum class Outcome {
    Nothing, // no package staged
    Applied, // the new files are in place; the caller starts the new program
    SetAside, // the package was refused or failed; the installation is as it was
};

struct Result {
    Outcome outcome = Outcome::Nothing;
    bool signatureRefused = false; // set aside for its signature
    QString package; // the staged file's name
    QString message; // what was done, for the log
};

Result applyPending(const QString& installDir = QStringLiteral("."));
// Puts back the files the last applied update replaced and removes the ones it
// added. False when nothing is kept to roll back to or a file could not be moved.
bool rollBack(const QString& installDir = QStringLiteral("."), QString* error = nullptr);

} // namespace stagedupdate
