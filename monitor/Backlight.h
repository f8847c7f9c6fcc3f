#pragma once

#include <QString>

// Switches the panel's backlight. The switch is best effort (a panel without a
// backlight device stays lit); a failure is logged, never raised. GUI thread only.
class Backlight {
public:
    virtual ~Backlight() = default;
    virtual void setPower(bool on) = 0;
};

// Writes the kernel's backlight switch, <root>/<device>/bl_power ("0" lit,
// "1" dark), directly: no shell, no helper program. The device is the one
// `backlight` in the [display] group of moldmonitor.ini names ("none": the
// backlight is left alone, as on a development machine), or else the one
// found under the root (a firmware device before a platform one before a raw
// one, then by name), looked up on every switch, so a driver loaded late is
// found. A failure is logged once until it changes or the switch works again.
class SysfsBacklight : public Backlight {
public:
    struct Settings {
        QString device; // a directory name under the root; empty: the one found; "none": left alone
        static Settings read(const QString& settingsFile = QStringLiteral("moldmonitor.ini"));
    };

    explicit SysfsBacklight(
        Settings settings = Settings::read(), QString root = QStringLiteral("/sys/class/backlight"));

    void setPower(bool on) override;

    // The device's directory the next switch writes to, or empty with `why`.
    QString deviceDir(QString* why) const;

private:
    void failed(const QString& why);

    Settings settings_;
    QString root_;
    QString lastFailure_;
};
