#pragma once

#include <QString>
#include <QStringList>

// A program package: newupdate.tar.gz, newupdate.tar.xz or newupdate.rar,
// whose members are paths relative to the installation. Every way a package
// reaches the installation (the USB stick, the version library, the factory
// reset) and the start-up step that unpacks it pass it through check(), the one
// place that decides whether a package may be installed. A package is signed
// by whoever builds the monitor (app/PackageSignature.h): the signature is
// verified before any archive program reads the package.
//
// The archive programs run with argument lists: GNU tar for the tar kinds,
// bsdtar for rar. Any thread; each call waits for its program.
namespace updatepackage {

enum class Kind { None, TarGz, TarXz, Rar };

// The kind a chosen file name stands for: ".tar.gz" before ".tar.xz" before ".rar"
// anywhere in the name; Kind::None for anything else (update.zip).
Kind kindOfName(const QString& fileName);
// "newupdate.tar.gz", "newupdate.tar.xz", "newupdate.rar".
QString stagedName(Kind kind);
// The staged names in the order the start-up step looks for them.
QStringList stagedNames();

struct Check {
    bool ok = false;
    bool signatureRefused = false; // refused for its signature: missing, wrong or by an unknown key
    QString error; // why not, for the log and the operator
    QStringList members; // relative paths of the files and directories inside
    // The VERSION member ("17.4.0.18"), covered by the signature like every
    // byte of the package; empty when the package has none.
    QString version;
};

// The member that names a package's version, and the program a package may bring.
inline QString versionMember()
{
    return QStringLiteral("VERSION");
}
inline QString programMember()
{
    return QStringLiteral("moldmonitor");
}
// -1, 0, 1 as `a` is older, the same or newer than `b`, number by number
// ("17.4.0.9" < "17.4.0.18"); -2 when either is not such a version.
int compareVersions(const QString& a, const QString& b);
// An older program than `installedVersion`: a lower VERSION, or a program
// without one (nothing shows it is newer). A package without the program
// (the factory parameters) is never older.
bool isOlder(const Check& checked, const QString& installedVersion);

// Signed by a key of `keysDir` (packagesignature::trustedKeysDir of the
// installation), readable through to its end, of the kind given (its first
// bytes say so), and holding only plain files and directories under relative
// paths without "..".
Check check(const QString& path, Kind kind, const QString& keysDir);
// Unpacks a checked package into an empty directory; false (with `error`) when
// the archive program failed.
bool unpack(const QString& path, Kind kind, const QString& directory, QString* error);

} // namespace updatepackage
