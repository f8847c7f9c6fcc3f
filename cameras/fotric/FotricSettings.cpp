/*
 * Reads the camera addresses and the login from one group of an INI file; a missing user or
 * password comes back as an empty string.
 */
#include "cameras/fotric/FotricSettings.h"

#include "cameras/CameraAddresses.h"

#include <QSettings>

FotricSettings FotricSettings::read(const QString& settingsFile)
{
    FotricSettings s;
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("rest-thermal-camera"));
    s.addresses = cameraaddresses::read(settings, settings.group());
    s.user = settings.value(QStringLiteral("user")).toString();
    s.password = settings.value(QStringLiteral("password")).toString();
    return s;
}
