/*
 * Reads camera addresses from the settings, keeping in stored order the entries that parse as
 * IPv4; blank ones are dropped silently, others with a warning.
 */
#include "cameras/CameraAddresses.h"

#include <QDebug>
#include <QSettings>

#include <arpa/inet.h>

namespace cameraaddresses {

bool isIpv4(const QString& text)
{
    in_addr parsed{};
    return inet_pton(AF_INET, text.toLatin1().constData(), &parsed) == 1;
}

// The key is looked up in whatever group the caller has open on settings; group only labels the
// warning. A missing key gives an empty list.
QStringList read(QSettings& settings, const QString& group)
{
    // One entry reads as a string, several as a list.
    const QVariant value = settings.value(QStringLiteral("addresses"));
    const QStringList entries
        = value.type() == QVariant::StringList ? value.toStringList() : QStringList{value.toString()};
    QStringList addresses;
    for (const QString& entry : entries) {
        const QString address = entry.trimmed();
        if (address.isEmpty())
            continue;
        if (!isIpv4(address)) {
            qWarning() << "moldmonitor.ini:" << group << "address" << address << "is not an IPv4 address; left out";
            continue;
        }
        addresses << address;
    }
    return addresses;
}

} // namespace cameraaddresses
