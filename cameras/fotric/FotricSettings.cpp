#include "cameras/fotric/FotricSettings.h"

#include <QDebug>
#include <QSettings>

#include <arpa/inet.h>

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
    if (settings.contains(QStringLiteral("addresses"))) {
        s.addresses.clear();
        // One entry reads as a string, several as a list.
        const QVariant value = settings.value(QStringLiteral("addresses"));
        const QStringList entries
            = value.type() == QVariant::StringList ? value.toStringList() : QStringList{value.toString()};
        for (const QString& entry : entries) {
            const QString address = entry.trimmed();
            if (address.isEmpty())
                continue;
            in_addr parsed{};
            if (inet_pton(AF_INET, address.toLatin1().constData(), &parsed) != 1) {
                qWarning() << "moldmonitor.ini: rest-thermal-camera address" << address
                           << "is not an IPv4 address; left out";
                continue;
            }
            s.addresses << address;
        }
    }
    s.user = settings.value(QStringLiteral("user")).toString();
    s.password = settings.value(QStringLiteral("password")).toString();
    return s;
}
