#pragma once

#include <QString>
#include <QStringList>

// The [rest-thermal-camera] group of moldmonitor.ini: where the REST thermal cameras
// are looked for and how to log in. Only the listed addresses are asked: without
// the key (a fresh installation) none is, so the monitor probes no host of the
// plant's network it was not told about. Each entry is an IPv4 address; the
// camera answers REST on port 10080 and streams on 10081.
// The password is kept here only; it is never logged or recorded.
struct FotricSettings {
    QStringList addresses; // "addresses", comma-separated
    QString user; // "user"; empty: no login
    QString password; // "password"

    static FotricSettings read(const QString& settingsFile = QStringLiteral("moldmonitor.ini"));
};
