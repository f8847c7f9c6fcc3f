/*
 * Reads the link's settings from an INI file, tells whether they are usable and builds topic names
 * from them. read() itself refuses nothing: a bad number falls back with a warning, while an
 * unusable text is kept as it is. A caller therefore asks problem() before relying on topic(),
 * which joins its parts unchecked.
 */
#include "fleet/FleetSettings.h"

#include <QDebug>
#include <QSettings>
#include <QSysInfo>

namespace {

int positive(QSettings& settings, const char* key, int fallback)
{
    bool ok = false;
    const int value = settings.value(QLatin1String(key)).toInt(&ok);
    // A missing key fails the conversion too, so contains() limits the warning to values that are
    // present but bad: "abc" and "0" warn, an absent key takes the fallback silently.
    if (settings.contains(QLatin1String(key)) && (!ok || value <= 0))
        qWarning() << "moldmonitor.ini: fleet" << key << "is not a positive number; the default" << fallback
                   << "is used";
    return ok && value > 0 ? value : fallback;
}

} // namespace

FleetSettings FleetSettings::read(const QString& settingsFile)
{
    FleetSettings s;
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("fleet"));
    s.enabled = settings.value(QStringLiteral("enabled"), false).toBool();
    s.host = settings.value(QStringLiteral("host"), s.host).toString().trimmed();
    s.port = positive(settings, "port", s.port);
    // The host name stands in only for an absent key; one that is present but blank stays empty,
    // and problem() reports it.
    s.clientId = settings.value(QStringLiteral("clientId"), QSysInfo::machineHostName()).toString().trimmed();
    s.user = settings.value(QStringLiteral("user")).toString();
    s.password = settings.value(QStringLiteral("password")).toString();
    s.tls = settings.value(QStringLiteral("tls"), false).toBool();
    s.caFile = settings.value(QStringLiteral("caFile")).toString();
    s.topicPrefix = settings.value(QStringLiteral("topicPrefix"), s.topicPrefix).toString().trimmed();
    s.queueFile = settings.value(QStringLiteral("queueFile"), s.queueFile).toString();
    s.queueLimit = positive(settings, "queueLimit", s.queueLimit);
    s.keepAlive_s = positive(settings, "keepAliveSeconds", s.keepAlive_s);
    s.retryMax_s = positive(settings, "retryMaxSeconds", s.retryMax_s);
    s.ackTimeout_s = positive(settings, "ackTimeoutSeconds", s.ackTimeout_s);
    return s;
}

QString FleetSettings::topic(const QString& leaf) const
{
    return topicPrefix + QLatin1Char('/') + clientId + QLatin1Char('/') + leaf;
}

QString FleetSettings::problem() const
{
    auto wildcard = [](const QString& text) { return text.contains('+') || text.contains('#'); };
    if (host.isEmpty())
        return QStringLiteral("no broker host");
    // positive() has no upper bound, so a port of 70000 gets this far.
    if (port > 65535)
        return QStringLiteral("port %1 is not a TCP port").arg(port);
    if (clientId.isEmpty() || wildcard(clientId) || clientId.contains('/'))
        return QStringLiteral("client id \"%1\" cannot name a topic").arg(clientId);
    // Inner slashes are allowed, so "plant/hall2" passes; one at either end would make an empty
    // topic level.
    if (topicPrefix.isEmpty() || wildcard(topicPrefix) || topicPrefix.startsWith('/')
        || topicPrefix.endsWith('/'))
        return QStringLiteral("topic prefix \"%1\" cannot start a topic").arg(topicPrefix);
    if (tls && caFile.isEmpty())
        return QStringLiteral("TLS without a CA file");
    return {};
}
