/*
 * Decides whether a program package may be installed, and unpacks it. check() goes from cheap to
 * costly: file size, signature, first bytes, two listings by an external archive program, then
 * each member's type and path, and last the VERSION text; the first failure fills the error and
 * ends it. The other functions build on its result: isOlder() reads the members and version it
 * collected, and unpack() repeats none of its tests, so check() must have passed first. No state
 * is kept between calls.
 */
#include "app/UpdatePackage.h"

#include "app/PackageSignature.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QVector>

#include <algorithm>
#include <utility>

namespace updatepackage {

namespace {

// A package of a year's images still lists in well under this.
constexpr int kArchiveTimeout_ms = 10 * 60 * 1000;

// The archive program for one kind and its arguments for each task. Each list ends in the option
// that takes the archive's file name, so the package path must come directly after it.
struct Tool {
    QString program;
    QStringList list; // arguments before the package path
    QStringList listVerbose;
    QStringList extract; // before the package path; "-C <dir>" follows it
    QStringList print; // before the package path and a member: the member to standard output
};

// Kind::None gives a Tool with an empty program name, which check() and unpack() test for before
// they run anything.
Tool toolFor(Kind kind)
{
    switch (kind) {
    case Kind::TarGz:
        return {QStringLiteral("tar"), {QStringLiteral("-tzf")}, {QStringLiteral("-tvzf")},
            {QStringLiteral("--no-same-owner"), QStringLiteral("-xzf")}, {QStringLiteral("-xzOf")}};
    case Kind::TarXz:
        return {QStringLiteral("tar"), {QStringLiteral("-tJf")}, {QStringLiteral("-tvJf")},
            {QStringLiteral("--no-same-owner"), QStringLiteral("-xJf")}, {QStringLiteral("-xJOf")}};
    case Kind::Rar:
        return {QStringLiteral("bsdtar"), {QStringLiteral("-tf")}, {QStringLiteral("-tvf")},
            {QStringLiteral("--no-same-owner"), QStringLiteral("-xf")}, {QStringLiteral("-xOf")}};
    case Kind::None:
        break;
    }
    return {};
}

// Runs one program to its end and succeeds only on a normal exit with code 0. error must not be
// null, since each failure writes to it; output may be null when the text is not wanted, as in
// unpack().
bool run(const QString& program, const QStringList& arguments, QByteArray* output, QString* error)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        *error = program + QStringLiteral(" could not start: ") + process.errorString();
        return false;
    }
    if (!process.waitForFinished(kArchiveTimeout_ms)) {
        // The killed process is waited for briefly, so that it is gone before the QProcess object
        // is destroyed.
        process.kill();
        process.waitForFinished(1000);
        *error = program + QStringLiteral(" did not finish in time");
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ")
            + QString::fromLocal8Bit(process.readAllStandardError()).trimmed().left(300);
        return false;
    }
    return true;
}

bool startsAs(const QString& path, Kind kind)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than its signature yields fewer bytes and simply fails to match.
    const QByteArray head = file.read(8);
    switch (kind) {
    case Kind::TarGz:
        return head.startsWith("\x1f\x8b");
    case Kind::TarXz:
        // The literal is split because the hex escape would otherwise take in the 7 that follows.
        // The length is given because the signature ends in a zero byte, which a plain C string
        // would drop.
        return head.startsWith(QByteArray("\xfd"
                                          "7zXZ\0",
            6));
    case Kind::Rar:
        return head.startsWith(QByteArray("Rar!\x1a\x07", 6));
    case Kind::None:
        break;
    }
    return false;
}

// Backslashes count as separators too: "a\..\b" splits into "a", "..", "b" and is refused, while
// "a..b" is one ordinary name and passes.
bool safeMember(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    const QStringList parts
        = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

QStringList lines(const QByteArray& output)
{
    QStringList all = QString::fromUtf8(output).split(QLatin1Char('\n'));
    // Only empty lines at the end go. One in the middle stays, because check() pairs two listings
    // by index.
    while (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    return all;
}

} // namespace

// The match is case-sensitive and looks at the name alone; check() later compares the file's first
// bytes with the kind found here.
Kind kindOfName(const QString& fileName)
{
    if (fileName.contains(QLatin1String(".tar.gz")))
        return Kind::TarGz;
    if (fileName.contains(QLatin1String(".tar.xz")))
        return Kind::TarXz;
    if (fileName.contains(QLatin1String(".rar")))
        return Kind::Rar;
    return Kind::None;
}

QString stagedName(Kind kind)
{
    switch (kind) {
    case Kind::TarGz:
        return QStringLiteral("newupdate.tar.gz");
    case Kind::TarXz:
        return QStringLiteral("newupdate.tar.xz");
    case Kind::Rar:
        return QStringLiteral("newupdate.rar");
    case Kind::None:
        break;
    }
    return QString();
}

QStringList stagedNames()
{
    return {stagedName(Kind::TarGz), stagedName(Kind::TarXz), stagedName(Kind::Rar)};
}

Check check(const QString& path, Kind kind, const QString& keysDir)
{
    Check result;
    const Tool tool = toolFor(kind);
    if (tool.program.isEmpty()) {
        result.error = path + QStringLiteral(": not a kind of program package");
        return result;
    }
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0) {
        result.error = path + QStringLiteral(": missing or empty");
        return result;
    }
    // Nothing of an unsigned package is read by an archive program.
    const packagesignature::Verdict signature = packagesignature::verify(path, keysDir);
    // The flag is set for this refusal alone, so a caller can tell it from a damaged or unsuitable
    // archive.
    if (!signature.ok) {
        result.signatureRefused = true;
        result.error = signature.error;
        return result;
    }
    if (!startsAs(path, kind)) {
        result.error = path + QStringLiteral(": not an archive of the kind its name says");
        return result;
    }
    // Listing reads the archive through to its end, so a truncated one fails here.
    QByteArray names;
    QByteArray details;
    if (!run(tool.program, tool.list + QStringList{path}, &names, &result.error)
        || !run(tool.program, tool.listVerbose + QStringList{path}, &details, &result.error)) {
        result.error = path + QStringLiteral(": ") + result.error;
        return result;
    }
    const QStringList members = lines(names);
    const QStringList types = lines(details);
    // The names come from one listing and the types from the other, so line i of both must
    // describe the same member; unequal counts would break that pairing.
    if (members.isEmpty() || members.size() != types.size()) {
        result.error = path + QStringLiteral(": the archive lists no files or cannot be read as a list");
        return result;
    }
    for (int i = 0; i < members.size(); ++i) {
        // Links could make a later member land outside the installation.
        const QChar type = types.at(i).isEmpty() ? QChar() : types.at(i).at(0);
        // A verbose line begins with the mode, such as "-rw-r--r--" for a file or "drwxr-xr-x" for
        // a directory. An empty line gives a null character and is refused as well.
        if (type != QLatin1Char('-') && type != QLatin1Char('d')) {
            result.error = path + QStringLiteral(": holds a link or a special file: ") + members.at(i);
            return result;
        }
        if (!safeMember(members.at(i))) {
            result.error = path + QStringLiteral(": holds a path outside the installation: ") + members.at(i);
            return result;
        }
    }
    result.members = members;
    // An archive packed from "." lists its members with a leading "./". The member is then asked
    // for in the spelling the archive lists.
    if (members.contains(versionMember()) || members.contains(QStringLiteral("./") + versionMember())) {
        const QString member
            = members.contains(versionMember()) ? versionMember() : QStringLiteral("./") + versionMember();
        QByteArray content;
        if (!run(tool.program, tool.print + QStringList{path, member}, &content, &result.error)) {
            result.error = path + QStringLiteral(": its VERSION cannot be read: ") + result.error;
            return result;
        }
        result.version = QString::fromLatin1(content.trimmed());
        // Comparing the text with itself tests its form: a well-formed version gives 0, a
        // malformed one -2. An empty VERSION is malformed too, so after a passed check an empty
        // version means the member is absent.
        if (compareVersions(result.version, result.version) != 0) {
            result.error = path + QStringLiteral(": its VERSION is no version: ")
                + QString::fromLatin1(content.left(40));
            return result;
        }
    }
    result.ok = true;
    return result;
}

// The first differing number decides: "17.10" against "17.9" ties on 17, then 10 > 9 gives 1.
int compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    QVector<qint64> x;
    QVector<qint64> y;
    for (const auto& [parts, numbers] : {std::pair{&left, &x}, std::pair{&right, &y}}) {
        if (parts->size() > 8)
            return -2;
        for (const QString& part : *parts) {
            bool ok = false;
            const qint64 number = part.toLongLong(&ok);
            // At most nine characters a part keeps each number far inside qint64. The plus sign is
            // refused separately because toLongLong accepts it.
            if (!ok || number < 0 || part.isEmpty() || part.size() > 9 || part.startsWith(QLatin1Char('+')))
                return -2;
            numbers->push_back(number);
        }
    }
    const int length = std::max(x.size(), y.size());
    for (int i = 0; i < length; ++i) {
        // Missing trailing parts count as 0, so "17.4" equals "17.4.0".
        const qint64 p = i < x.size() ? x.at(i) : 0;
        const qint64 q = i < y.size() ? y.at(i) : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return 0;
}

bool isOlder(const Check& checked, const QString& installedVersion)
{
    const bool program = checked.members.contains(programMember())
        || checked.members.contains(QStringLiteral("./") + programMember());
    if (checked.version.isEmpty())
        return program;
    // The -2 for an unreadable installedVersion is also below 0, so the package then counts as
    // older.
    return compareVersions(checked.version, installedVersion) < 0;
}

// The directory must already exist, as -C only changes into it. After a failure, members unpacked
// so far may remain there.
bool unpack(const QString& path, Kind kind, const QString& directory, QString* error)
{
    const Tool tool = toolFor(kind);
    QString why;
    if (tool.program.isEmpty()
        || !run(
            tool.program, tool.extract + QStringList{path, QStringLiteral("-C"), directory}, nullptr, &why)) {
        if (error)
            *error = path + QStringLiteral(": cannot be unpacked: ") + why;
        return false;
    }
    return true;
}

} // namespace updatepackage
