#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// What acts on the machine beyond the monitor: power off, restart, the system
// and hardware clocks, touch calibration, leaving and restarting the program.
// Production runs fixed argument lists (CommandMachineActions); tests and the
// screenshot tour record the calls, so nothing ever powers off a development
// machine. Each call returns false when the action could not be done (and has
// logged why). GUI thread only.
class MachineActions {
public:
    virtual ~MachineActions() = default;
    virtual bool powerOff() = 0;
    virtual bool reboot() = 0;
    // The system clock to `to`, then the hardware clock from it.
    virtual bool setClock(const QDateTime& to) = 0;
    // The touch calibration program; returns when it has ended (or was stopped
    // at its time limit). The GUI thread's events go on being served meanwhile.
    virtual bool calibrateTouch() = 0;
    // Leaves the main loop; main() then stops the monitor in order.
    virtual void exitProgram() = 0;
    // As exitProgram, and the program starts again once stopped.
    virtual void restartProgram() = 0;
};

// The production actions: each runs one program with an argument list, never
// through a shell. An installation changes them in the [machine-actions] group
// of moldmonitor.ini (a value is a program and its arguments, split like a
// command line, with no shell in between):
//   powerOff=systemctl --no-ask-password poweroff
//   reboot=systemctl --no-ask-password reboot
//   setClock=timedatectl --no-ask-password set-time   (the date-time is appended as one argument)
//   setHardwareClock=                  (none: timedated sets it; e.g. hwclock --systohc)
//   calibrateTouch=./tsc
//   calibrateTouchLimit_s=120          (then the calibration program is stopped)
// Power off, restart and the clocks wait for their program on the calling
// thread (seconds at most, and the files are closed by then); the touch
// calibration, which waits for the operator, runs asynchronously.
class CommandMachineActions : public MachineActions {
public:
    struct Command {
        QString program;
        QStringList arguments;
        int timeout_ms = 0; // 0: wait as long as it takes
    };
    static constexpr int kDefaultCalibrationLimit_s = 120;

    explicit CommandMachineActions(const QString& settingsFile = QStringLiteral("moldmonitor.ini"));
    ~CommandMachineActions() override;

    bool powerOff() override;
    bool reboot() override;
    bool setClock(const QDateTime& to) override;
    // Starts the calibration program and waits for startTouchCalibration's
    // report while serving the GUI thread's events.
    bool calibrateTouch() override;
    // Starts the calibration program and returns at once; `done` is called
    // later, on this thread through its event loop, with true when the program
    // exited with 0, false when it failed, could not start or outlived its
    // time limit (it is then killed). Each failure is logged. False (and no
    // call of `done`) while a calibration still runs.
    bool startTouchCalibration(std::function<void(bool ok)> done);
    void exitProgram() override;
    void restartProgram() override;

    const Command& command(const QString& key) const;
    // Set by restartProgram(); main() starts the program again after its orderly stop.
    static bool restartRequested();

    // Runs the command with extra arguments appended; false (and a log line with
    // the exit code and what it printed) unless it ran and exited with 0.
    static bool run(const Command& command, const QStringList& extraArguments = {});

private:
    struct Calibration;
    void endCalibration(bool ok);

    QString settingsFile_;
    Command powerOff_;
    Command reboot_;
    Command setClock_;
    Command setHardwareClock_;
    Command calibrateTouch_;
    std::unique_ptr<Calibration> calibration_; // the one running
    // The one that ended, kept until the next start: it is never deleted
    // inside one of its own process's signals.
    std::unique_ptr<Calibration> endedCalibration_;
};
