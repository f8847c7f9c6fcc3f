#pragma once

#include <QString>

#include <functional>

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
    bool older = false; // set aside as older than the installed program
    QString package; // the staged file's name
    QString version; // the package's VERSION, when it has one
    QString message; // what was done, for the log
};

// Beside a staged package: the advanced login allowed an older program.
QString olderMarker(const QString& package);

Result applyPending(
    const QString& installDir = QStringLiteral("."), const QString& installedVersion = QString());

// Starts of a new program before it reaches its running state.
constexpr int kTrialStarts = 2;
struct Attempt {
    bool onTrial = false; // a new program's start, not yet confirmed
    int start = 0; // which start of the trial this is (1, 2)
    bool rolledBack = false; // it failed kTrialStarts times: the files before it are back
    QString package;
    QString version;
};
// At every start, after applyPending: counts a start of a program on trial,
// and rolls it back when it failed kTrialStarts starts in a row. A start
// supervised by the program that installed it (its parent, see
// superviseTrial) is counted by that one instead.
Attempt beginAttempt(const QString& installDir = QStringLiteral("."));
// The program runs as it should: its trial ends (the rollback stays possible by hand).
void confirmRunning(const QString& installDir = QStringLiteral("."));
bool onTrial(const QString& installDir = QStringLiteral("."));
// Run by the program that installed an update, in place of starting the new
// one: starts it as a child and waits; a start that ends (a crash, an exit
// with a failure code) before confirmRunning is counted, the new program
// started again, and after kTrialStarts such starts the files are rolled back
// and `rolledBack` is told (its caller then starts the program before it).
// Once the new program runs, waits for its end and returns its exit code; a
// stop asked for (SIGTERM, SIGINT) is no failed start. Even a program that
// cannot be executed at all is rolled back so.
int superviseTrial(const char* program, char* const argv[], const QString& installDir,
    const std::function<void(const Attempt&)>& rolledBack);
// Puts back the files the last applied update replaced and removes the ones it
// added. False when nothing is kept to roll back to or a file could not be moved.
bool rollBack(const QString& installDir = QStringLiteral("."), QString* error = nullptr);

} // namespace stagedupdate
