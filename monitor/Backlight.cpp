/*
 * Switches a panel's backlight by writing to a sysfs attribute. Each setPower resolves the device
 * directory anew, opens its bl_power and writes one value; a step that fails hands its reason to
 * failed and ends the switch. The last reason is kept between calls, so the same one is not logged
 * again until a switch works or another reason comes between.
 */
#include "monitor/Backlight.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtDebug>

#include <algorithm>

namespace {

// The kernel's advice for picking among several: firmware, platform, raw.
int typeRank(const QString& deviceDir)
{
    // A device whose type cannot be read or is unknown ranks 3, behind the raw ones, but stays a
    // candidate.
    QFile file(deviceDir + QStringLiteral("/type"));
    if (!file.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray type = file.readAll().trimmed();
    if (type == "firmware")
        return 0;
    if (type == "platform")
        return 1;
    return type == "raw" ? 2 : 3;
}

} // namespace

SysfsBacklight::Settings SysfsBacklight::Settings::read(const QString& settingsFile)
{
    Settings s;
    QSettings settings(settingsFile, QSettings::IniFormat);
    // A missing file or key gives an empty name, which makes deviceDir pick a device itself.
    s.device = settings.value(QStringLiteral("display/backlight")).toString().trimmed();
    return s;
}

SysfsBacklight::SysfsBacklight(Settings settings, QString root)
    : settings_(std::move(settings))
    , root_(std::move(root))
{ }

QString SysfsBacklight::deviceDir(QString* why) const
{
    const QDir root(root_);
    if (!settings_.device.isEmpty()) {
        // A name, never a path: the setting must not point the write elsewhere.
        if (settings_.device.contains(QLatin1Char('/')) || settings_.device == QLatin1String(".")
            || settings_.device == QLatin1String("..")) {
            *why = QStringLiteral("[display] backlight=%1 is not a device name under %2")
                       .arg(settings_.device, root_);
            return {};
        }
        if (!QFileInfo(root.filePath(settings_.device)).isDir()) {
            *why = QStringLiteral("the backlight device %1 named in [display] is not under %2")
                       .arg(settings_.device, root_);
            return {};
        }
        return root.filePath(settings_.device);
    }
    QStringList devices = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (devices.isEmpty()) {
        *why = QStringLiteral("no backlight device under %1").arg(root_);
        return {};
    }
    // The list arrives sorted by name and the stable sort keeps that order within a rank: raw "a",
    // platform "b" and platform "c" give "b".
    std::stable_sort(devices.begin(), devices.end(), [&](const QString& a, const QString& b) {
        return typeRank(root.filePath(a)) < typeRank(root.filePath(b));
    });
    return root.filePath(devices.first());
}

void SysfsBacklight::setPower(bool on)
{
    // Checked before the lookup, which would take "none" for a device name.
    if (settings_.device == QLatin1String("none"))
        return;
    QString why;
    const QString dir = deviceDir(&why);
    if (dir.isEmpty()) {
        failed(why);
        return;
    }
    QFile file(dir + QStringLiteral("/bl_power"));
    // A sysfs attribute takes the value in one write; it is no file to replace.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        failed(QStringLiteral("%1 cannot be opened: %2").arg(file.fileName(), file.errorString()));
        return;
    }
    const QByteArray value = on ? QByteArrayLiteral("0\n") : QByteArrayLiteral("1\n");
    // The file is unbuffered, so the write reaches the driver in this call and a refusal shows in
    // the returned count.
    if (file.write(value) != value.size()) {
        failed(QStringLiteral("%1 refused %2: %3")
                   .arg(file.fileName(), QString::fromLatin1(value.trimmed()), file.errorString()));
        return;
    }
    if (!lastFailure_.isEmpty())
        qInfo().noquote() << "backlight: switched through" << file.fileName() << "again";
    lastFailure_.clear();
}

void SysfsBacklight::failed(const QString& why)
{
    // The whole text is compared, so another cause or another device path is logged at once.
    if (why == lastFailure_)
        return;
    lastFailure_ = why;
    qWarning().noquote() << "backlight: cannot switch the panel's backlight:" << why;
}
