#include "settings/UpdateStaging.h"

#include "app/UpdatePackage.h"
#include "settings/FileTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cstdio>

namespace {

const QString kPartial = QStringLiteral(".newupdate.part");

UpdateStaging::Result refused(UpdateStaging::Outcome outcome, const QString& error)
{
    qWarning().noquote() << "update:" << error;
    UpdateStaging::Result result;
    result.outcome = outcome;
    result.error = error;
    return result;
}

} // namespace

UpdateStaging::UpdateStaging(const QString& installDir)
    : installDir_(installDir)
{ }

bool UpdateStaging::pending() const
{
    for (const QString& name : updatepackage::stagedNames())
        if (QFileInfo::exists(installDir_ + QLatin1Char('/') + name))
            return true;
    return false;
}

bool UpdateStaging::removeStaged()
{
    bool ok = true;
    for (const QString& name : updatepackage::stagedNames()) {
        const QString path = installDir_ + QLatin1Char('/') + name;
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            qWarning().noquote() << "update: the staged" << name << "cannot be removed";
            ok = false;
        }
    }
    return ok;
}

UpdateStaging::Result UpdateStaging::stageIfNone(const QString& package)
{
    if (pending())
        return refused(Outcome::AlreadyStaged,
            QStringLiteral("a package is waiting already; %1 is not staged").arg(package));
    return stage(package);
}

UpdateStaging::Result UpdateStaging::stage(const QString& package)
{
    const updatepackage::Kind kind = updatepackage::kindOfName(QFileInfo(package).fileName());
    if (kind == updatepackage::Kind::None)
        return refused(Outcome::NotAPackage, package + QStringLiteral(": not a program package by its name"));
    const updatepackage::Check checked = updatepackage::check(package, kind);
    if (!checked.ok)
        return refused(Outcome::Unreadable, checked.error);

    const QString partial = installDir_ + QLatin1Char('/') + kPartial;
    filetree::remove(partial);
    const filetree::CopyResult copied = filetree::copy(package, partial);
    QString difference;
    if (!copied.ok || !filetree::same(package, partial, &difference)) {
        filetree::remove(partial);
        return refused(
            Outcome::NotWritten, copied.ok ? partial + QStringLiteral(": copy differs") : copied.error);
    }
    // Only one package waits: the newest choice.
    removeStaged();
    Result result;
    result.staged = updatepackage::stagedName(kind);
    const QString target = installDir_ + QLatin1Char('/') + result.staged;
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        filetree::remove(partial);
        return refused(Outcome::NotWritten, target + QStringLiteral(": cannot be written"));
    }
    result.outcome = Outcome::Staged;
    qInfo().noquote() << "update:" << package << "staged as" << result.staged << "for the next start";
    return result;
}
