#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// Network cameras' addresses as the installation lists them in moldmonitor.ini.
namespace cameraaddresses {

bool isIpv4(const QString& text);

// The `addresses` entry of the settings' current group: one address or a
// comma-separated list. Anything that is not an IPv4 address is left out with
// a log line naming `group`, so a setting can never become part of a URL.
QStringList read(QSettings& settings, const QString& group);

} // namespace cameraaddresses
