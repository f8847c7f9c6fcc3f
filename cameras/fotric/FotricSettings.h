#pragma once

#include <QString>
#include <QStringList>

// The [rest-thermal-camera] group of moldmonitor.ini: where the REST thermal cameras
// are looked for and how to log in. A missing "addresses" key gives the usual
// addresses 192.168.1.100 .. 192.168.4.100; an empty one looks for none. Each entry
// is an IPv4 address; the camera answers REST on port 10080 and streams on 10081.
// The password is kept here only; it is never logged or recorded.
struct FotricSettings {
    QStringList addresses = defaultAddresses(); // "addresses", comma-separated
    QString user; // "user"; empty: no login
    QString password; // "password"

    static QStringList defaultAddresses();
    static FotricSettings read(const QString& settingsFile = QStringLiteral("moldmonitor.ini"));
};
