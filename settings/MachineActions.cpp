/*
 * Runs the external programs that act on the machine, and ends or restarts the monitor itself. The
 * constructor reads the commands once from the settings file; the action methods hand them to
 * run(), which blocks the calling thread until the program has ended or its time is up. Leaving
 * and restarting start no program: both quit the Qt event loop, and a restart first sets a
 * process-wide flag that restartRequested() reports afterwards.
 */
#include "settings/MachineActions.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QtDebug>

#include <atomic>

namespace {

// Kept outside the class so that the static restartRequested() can still be asked when no actions
// object exists.
std::atomic<bool> restartAfterStop{false};

CommandMachineActions::Command readCommand(
    QSettings& settings, const QString& key, const QString& fallback, int timeout_ms)
{
    QString line = settings.value(key).toString().trimmed();
    if (line.isEmpty())
        line = fallback;
    QStringList words = QProcess::splitCommand(line);
    // takeFirst() below needs at least one word, so a value that splits into none gives way to the
    // default. "systemctl poweroff" becomes the program systemctl with the single argument
    // poweroff.
    if (words.isEmpty()) {
        qWarning() << "moldmonitor.ini: machine action" << key << "cannot be read; the default" << fallback
                   << "is used";
        words = QProcess::splitCommand(fallback);
    }
    CommandMachineActions::Command command;
    command.program = words.takeFirst();
    command.arguments = words;
    command.timeout_ms = timeout_ms;
    return command;
}

} // namespace

CommandMachineActions::CommandMachineActions(const QString& settingsFile)
    : settingsFile_(settingsFile)
{
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("machine-actions"));
    powerOff_
        = readCommand(settings, QStringLiteral("powerOff"), QStringLiteral("systemctl poweroff"), 10000);
    reboot_ = readCommand(settings, QStringLiteral("reboot"), QStringLiteral("systemctl reboot"), 10000);
    // The clocks are given 3 s each, as long as a panel computer ever needs.
    setClock_ = readCommand(settings, QStringLiteral("setClock"), QStringLiteral("date -s"), 3000);
    setHardwareClock_ = readCommand(
        settings, QStringLiteral("setHardwareClock"), QStringLiteral("hwclock --systohc"), 3000);
    calibrateTouch_ = readCommand(settings, QStringLiteral("calibrateTouch"), QStringLiteral("./tsc"), 0);
}

// The key is compared exactly, letter case included; one that matches none of the first four names
// gives the calibration command.
const CommandMachineActions::Command& CommandMachineActions::command(const QString& key) const
{
    if (key == QLatin1String("powerOff"))
        return powerOff_;
    if (key == QLatin1String("reboot"))
        return reboot_;
    if (key == QLatin1String("setClock"))
        return setClock_;
    if (key == QLatin1String("setHardwareClock"))
        return setHardwareClock_;
    return calibrateTouch_;
}

bool CommandMachineActions::run(const Command& command, const QStringList& extraArguments)
{
    const QStringList arguments = command.arguments + extraArguments;
    qInfo().noquote() << "machine action:" << command.program << arguments.join(QLatin1Char(' '));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.program, arguments);
    if (!process.waitForStarted(3000)) {
        qWarning().noquote() << "machine action" << command.program
                             << "could not start:" << process.errorString();
        return false;
    }
    // waitForFinished(0) would return at once, so a timeout of 0 is turned into -1, which waits
    // without limit; the touch calibration relies on this because its length depends on the
    // operator.
    if (!process.waitForFinished(command.timeout_ms > 0 ? command.timeout_ms : -1)) {
        qWarning().noquote() << "machine action" << command.program
                             << "did not finish in time; it is stopped";
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // The exit code only means something after a normal exit, so a crash is tested first. With
    // merged channels the logged output includes what the program wrote to stderr.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "machine action" << command.program << "failed with exit code"
                             << process.exitCode() << (output.isEmpty() ? QString() : ": " + output);
        return false;
    }
    return true;
}

bool CommandMachineActions::powerOff()
{
    return run(powerOff_);
}

bool CommandMachineActions::reboot()
{
    return run(reboot_);
}

bool CommandMachineActions::setClock(const QDateTime& to)
{
    // The system clock goes first because the second command copies from it. When only that second
    // step fails, the result is false although the system clock has already changed.
    if (!run(setClock_, {to.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))}))
        return false;
    return run(setHardwareClock_);
}

bool CommandMachineActions::calibrateTouch()
{
    return run(calibrateTouch_);
}

void CommandMachineActions::exitProgram()
{
    qInfo() << "the operator leaves the monitor";
    QCoreApplication::quit();
}

void CommandMachineActions::restartProgram()
{
    qInfo() << "the monitor restarts";
    restartAfterStop = true;
    QCoreApplication::quit();
}

bool CommandMachineActions::restartRequested()
{
    return restartAfterStop;
}
