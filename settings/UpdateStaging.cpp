/*
 * Takes a program package through check, copy, comparison and a second signature check under a
 * temporary name, and renames it to its staged name only when all of them pass. An earlier staged
 * package is left alone until the new copy has been verified, so a bad package does not cost the
 * operator the waiting one. The file names in the installation directory are the only state shared
 * between calls, which is why two stagings must not overlap.
 */
#include "settings/UpdateStaging.h"

#include "app/PackageSignature.h"
#include "app/StagedUpdate.h"
#include "app/TextFile.h"
#include "app/UpdatePackage.h"
#include "settings/FileTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cstdio>

namespace {

// Lies in the installation directory like the final names, because std::rename cannot move a file
// across file systems. The name is fixed, so leftovers of an interrupted staging are found and
// cleared by the next one.
const QString kPartial = QStringLiteral(".newupdate.part");

// Logs the reason and builds the failed result; staged and version stay empty unless the caller
// fills them in.
UpdateStaging::Result refused(UpdateStaging::Outcome outcome, const QString& error)
{
    qWarning().noquote() << "update:" << error;
    UpdateStaging::Result result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

} // namespace

UpdateStaging::UpdateStaging(const QString& installDir, const QString& installedVersion)
    : installDir_(installDir)
    , installedVersion_(installedVersion)
{ }

// Looks at package names only, so a signature or marker left without its package does not count as
// waiting.
bool UpdateStaging::pending() const
{
    for (const QString& name : updatepackage::stagedNames())
        if (QFileInfo::exists(installDir_ + QLatin1Char('/') + name))
            return true;
    return false;
}

// Goes on after a failure to clear as much as it can, and returns false if some file stayed. Files
// that are absent are no failure, so with nothing staged the result is true.
bool UpdateStaging::removeStaged()
{
    bool ok = true;
    for (const QString& name : updatepackage::stagedNames()) {
        const QString path = installDir_ + QLatin1Char('/') + name;
        // The package first: a signature left alone is never installed.
        for (const QString& file :
            {path, packagesignature::signatureFile(path), stagedupdate::olderMarker(path)}) {
            if (QFileInfo::exists(file) && !QFile::remove(file)) {
                qWarning().noquote() << "update: the staged" << QFileInfo(file).fileName()
                                     << "cannot be removed";
                ok = false;
            }
        }
    }
    return ok;
}

UpdateStaging::Result UpdateStaging::stageIfNone(const QString& package, bool allowOlder)
{
    // Tested before the new package is even opened. The test and the staging are separate steps
    // and rely on stagings not overlapping.
    if (pending())
        return refused(Outcome::AlreadyStaged,
            QStringLiteral("a package is waiting already; %1 is not staged").arg(package));
    return stage(package, allowOlder);
}

UpdateStaging::Result UpdateStaging::stage(const QString& package, bool allowOlder)
{
    const updatepackage::Kind kind = updatepackage::kindOfName(QFileInfo(package).fileName());
    if (kind == updatepackage::Kind::None)
        return refused(Outcome::NotAPackage, package + QStringLiteral(": not a program package by its name"));
    const QString keys = packagesignature::trustedKeysDir(installDir_);
    const updatepackage::Check checked = updatepackage::check(package, kind, keys);
    if (!checked.ok)
        return refused(checked.signatureRefused ? Outcome::Unsigned : Outcome::Unreadable, checked.error);
    // Stays true when allowOlder lets the package through, since it also decides below whether the
    // marker is written. With an empty installed version it is false, so nothing is refused as
    // older or marked.
    const bool older = !installedVersion_.isEmpty() && updatepackage::isOlder(checked, installedVersion_);
    if (older && !allowOlder) {
        Result result = refused(Outcome::Older,
            QStringLiteral("%1: its program (version %2) is older than the installed %3")
                .arg(package, checked.version.isEmpty() ? QStringLiteral("unknown") : checked.version,
                    installedVersion_));
        result.version = checked.version;
        return result;
    }

    const QString partial = installDir_ + QLatin1Char('/') + kPartial;
    const QString partialSignature = packagesignature::signatureFile(partial);
    auto removePartials = [&] {
        filetree::remove(partial);
        filetree::remove(partialSignature);
    };
    // Clears leftovers first, so the copies below start from free names.
    removePartials();
    for (const auto& [from, to] : {std::pair{package, partial},
             std::pair{packagesignature::signatureFile(package), partialSignature}}) {
        const filetree::CopyResult copied = filetree::copy(from, to);
        // The comparison runs only after a successful copy, so copied.ok in the message tells a
        // differing copy from a failed one. Either failure removes both partial files, including a
        // package that was already copied well.
        if (!copied.ok || !filetree::same(from, to)) {
            removePartials();
            return refused(
                Outcome::NotWritten, copied.ok ? to + QStringLiteral(": copy differs") : copied.error);
        }
    }
    // The copy is what the start installs: a stick that changed the file after
    // the check does not slip an unsigned one in.
    const packagesignature::Verdict copy = packagesignature::verify(partial, keys);
    // The last refusal that leaves an earlier staged package untouched; failures further down do
    // not bring it back.
    if (!copy.ok) {
        removePartials();
        return refused(Outcome::Unsigned, copy.error);
    }
    // Only one package waits: the newest choice.
    removeStaged();
    // The removal above also takes away an old marker, which would otherwise label this package as
    // older than the installed program.
    Result result;
    // Named by kind, not by the source file: a gzipped tar package with a longer name still
    // becomes newupdate.tar.gz.
    result.staged = updatepackage::stagedName(kind);
    result.version = checked.version;
    const QString target = installDir_ + QLatin1Char('/') + result.staged;
    // Marked before the package is in place: the start never meets it unmarked.
    if (older && !textfile::writeAtomically(stagedupdate::olderMarker(target), installedVersion_.toUtf8())) {
        removePartials();
        return refused(
            Outcome::NotWritten, stagedupdate::olderMarker(target) + QStringLiteral(": cannot be written"));
    }
    // The signature first: a package never waits without it.
    if (std::rename(QFile::encodeName(partialSignature).constData(),
            QFile::encodeName(packagesignature::signatureFile(target)).constData())
            != 0
        || std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        // If the signature was renamed and the package was not, the signature stays behind alone,
        // which pending() ignores.
        removePartials();
        return refused(Outcome::NotWritten, target + QStringLiteral(": cannot be written"));
    }
    // Set only after both renames; until then the result holds its default, NotWritten.
    result.outcome = Outcome::Staged;
    qInfo().noquote() << "update:" << package << "staged as" << result.staged << "for the next start";
    return result;
}
