#pragma once

#include <QString>

// The [fleet] group of moldmonitor.ini: where the monitor reports to. Off unless
// "enabled" is true. Keys missing or unusable fall back to the defaults below;
// an unusable client id or topic prefix (empty, or holding "+", "#" or, in the
// id, "/") turns the link off, as it would publish to the wrong topics.
// The password is kept here only; it is never logged.
struct FleetSettings {
    bool enabled = false; // "enabled"
    QString host = QStringLiteral("localhost"); // "host"
    int port = 1883; // "port"; 8883 is usual with TLS
    QString clientId; // "clientId"; default: the machine's host name
    QString user; // "user"; empty: no login
    QString password; // "password"
    bool tls = false; // "tls"
    QString caFile; // "caFile": the CA that signed the broker's certificate
    QString topicPrefix = QStringLiteral("moldmonitor"); // "topicPrefix"
    QString queueFile = QStringLiteral("fleet.db"); // "queueFile": messages waiting for the broker
    int queueLimit = 100000; // "queueLimit": messages kept while the broker is away
    int keepAlive_s = 30; // "keepAliveSeconds"
    int retryMax_s = 30; // "retryMaxSeconds": longest wait between connection attempts
    // "ackTimeoutSeconds": a publish the broker has not acknowledged for this
    // long counts as a lost connection (a broker that accepts and then stalls).
    int ackTimeout_s = 30;

    static FleetSettings read(const QString& settingsFile = QStringLiteral("moldmonitor.ini"));

    // "<prefix>/<clientId>/<leaf>"
    QString topic(const QString& leaf) const;
    // Empty when usable, otherwise why not.
    QString problem() const;
};
