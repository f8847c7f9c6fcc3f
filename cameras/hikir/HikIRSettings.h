#pragma once

#include <QString>
#include <QStringList>

// The [hik-thermal-camera] group of moldmonitor.ini. Without "addresses" the camera
// is looked for at host 64 of each local /24 network (192.168.<n>.64 for a local
// address 192.168.<n>.x); with it, at exactly the listed IPv4 addresses (empty: none).
// The login's password is kept here only; it is never logged or recorded, and
// there is no built-in one.
struct HikIRSettings {
    bool addressesGiven = false;
    QStringList addresses; // "addresses", comma-separated
    QString user = QStringLiteral("admin"); // "user"
    QString password; // "password"

    // The camera's address for a local address ("" when it is not IPv4).
    static QString templateAddress(const QString& localAddress);
    static HikIRSettings read(const QString& settingsFile = QStringLiteral("moldmonitor.ini"));
};
