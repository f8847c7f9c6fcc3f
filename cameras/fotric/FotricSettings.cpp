/*
 * Reads where the REST thermal cameras are and their login from one group of an INI file, starting
 * from the built-in addresses and replacing them only if the file has the key.
 */
#include "cameras/fotric/FotricSettings.h"

#include "cameras/CameraAddresses.h"

#include <QSettings>

QStringList FotricSettings::defaultAddresses()
{
    QStringList addresses;
    for (int n = 1; n <= 4; ++n)
        addresses << QStringLiteral("192.168.%1.100").arg(n);
    return addresses;
}

FotricSettings FotricSettings::read(const QString& settingsFile)
{
    FotricSettings s;
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("rest-thermal-camera"));
    // The key's presence decides, not its content, so that an empty list can replace the defaults.
    if (settings.contains(QStringLiteral("addresses")))
        s.addresses = cameraaddresses::read(settings, settings.group());
    s.user = settings.value(QStringLiteral("user")).toString();
    s.password = settings.value(QStringLiteral("password")).toString();
    return s;
}
