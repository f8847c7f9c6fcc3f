/*
 * Loads the thermal camera's login and address list from an INI file, and derives an address to
 * try from one of the computer's own addresses.
 */
#include "cameras/hikir/HikIRSettings.h"

#include "cameras/CameraAddresses.h"

#include <QSettings>

QString HikIRSettings::templateAddress(const QString& localAddress)
{
    const QStringList parts = localAddress.split(QLatin1Char('.'));
    if (!cameraaddresses::isIpv4(localAddress) || parts.size() != 4)
        return QString();
    // Just the third part comes from the local address: a 5 there gives a 5 here.
    return QStringLiteral("192.168.%1.64").arg(parts.at(2));
}

HikIRSettings HikIRSettings::read(const QString& settingsFile)
{
    HikIRSettings s;
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("hik-thermal-camera"));
    if (settings.contains(QStringLiteral("addresses"))) {
        s.addressesGiven = true;
        s.addresses = cameraaddresses::read(settings, settings.group());
    }
    s.user = settings.value(QStringLiteral("user"), s.user).toString();
    s.password = settings.value(QStringLiteral("password")).toString();
    return s;
}
