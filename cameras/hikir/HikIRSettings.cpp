#include "cameras/hikir/HikIRSettings.h"

#include <QDebug>
#include <QSettings>

#include <arpa/inet.h>

namespace {

bool ipv4(const QString& text)
{
    in_addr parsed{};
    return inet_pton(AF_INET, text.toLatin1().constData(), &parsed) == 1;
}

} // namespace

QString HikIRSettings::templateAddress(const QString& localAddress)
{
    const QStringList parts = localAddress.split(QLatin1Char('.'));
    if (!ipv4(localAddress) || parts.size() != 4)
        return QString();
    return QStringLiteral("192.168.%1.64").arg(parts.at(2));
}

HikIRSettings HikIRSettings::read(const QString& settingsFile)
{
    HikIRSettings s;
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("hik-thermal-camera"));
    if (settings.contains(QStringLiteral("addresses"))) {
        s.addressesGiven = true;
        const QVariant value = settings.value(QStringLiteral("addresses"));
        const QStringList entries
            = value.type() == QVariant::StringList ? value.toStringList() : QStringList{value.toString()};
        for (const QString& entry : entries) {
            const QString address = entry.trimmed();
            if (address.isEmpty())
                continue;
            if (!ipv4(address)) {
                qWarning() << "moldmonitor.ini: hik-thermal-camera address" << address
                           << "is not an IPv4 address; left out";
                continue;
            }
            s.addresses << address;
        }
    }
    s.user = settings.value(QStringLiteral("user"), s.user).toString();
    s.password = settings.value(QStringLiteral("password")).toString();
    return s;
}
