#pragma once

// Switches the panel's backlight. Fire-and-forget: the result is not looked at.
// GUI thread only.
class Backlight {
public:
    virtual ~Backlight() = default;
    virtual void setPower(bool on) = 0;
};

// Writes the panel's sysfs backlight switch through the shell with a fixed
// command (no outside text reaches it). Has no effect where the file is missing.
class ShellBacklight : public Backlight {
public:
    void setPower(bool on) override;
};
