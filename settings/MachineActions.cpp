/*
 * Runs the configured programs that power off, reboot, set the clocks and calibrate the touch
 * screen, and ends or restarts the monitor itself. The constructor reads the command lines once;
 * power off, reboot and the clocks then go through run(), which blocks until the program ends or
 * its time is up. The calibration is asynchronous: signals of a process and a timer lead to
 * endCalibration(), which posts the result to the event loop, and calibrateTouch() waits for that
 * post. A restart is a flag set before quitting, which restartRequested() reads.
 */
#include "settings/MachineActions.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QtDebug>

#include <atomic>
#include <optional>

namespace {

// Lives outside the class, so the request can still be read after the actions object is gone.
// Nothing sets it back to false.
std::atomic<bool> restartAfterStop{false};

// An absent or blank value takes the fallback; if that is empty too, the result is a Command with
// an empty program, which stands for a step that does not exist.
CommandMachineActions::Command readCommand(
    QSettings& settings, const QString& key, const QString& fallback, int timeout_ms)
{
    QString line = settings.value(key).toString().trimmed();
    if (line.isEmpty())
        line = fallback;
    if (line.isEmpty())
        return {}; // no such step
    QStringList words = QProcess::splitCommand(line);
    if (words.isEmpty()) {
        qWarning() << "moldmonitor.ini: machine action" << key << "cannot be read; the default" << fallback
                   << "is used";
        words = QProcess::splitCommand(fallback);
    }
    CommandMachineActions::Command command;
    // The first word is the program and the rest its arguments: "timedatectl --no-ask-password
    // set-time" gives timedatectl and two arguments.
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
    // The defaults go through logind and timedated, which the package's polkit
    // rule opens to the monitor's user, and never wait for a password prompt.
    powerOff_ = readCommand(
        settings, QStringLiteral("powerOff"), QStringLiteral("systemctl --no-ask-password poweroff"), 10000);
    reboot_ = readCommand(
        settings, QStringLiteral("reboot"), QStringLiteral("systemctl --no-ask-password reboot"), 10000);
    // The clocks are given 3 s each, as long as a panel computer ever needs.
    // timedated writes the hardware clock with the system clock, so by default
    // there is no second step.
    setClock_ = readCommand(
        settings, QStringLiteral("setClock"), QStringLiteral("timedatectl --no-ask-password set-time"), 3000);
    // With no default, an absent key leaves the program empty, and setClock() then skips this
    // step.
    setHardwareClock_ = readCommand(settings, QStringLiteral("setHardwareClock"), QString(), 3000);
    // The calibration waits for the operator's touches, but not for ever: a
    // program that hangs would leave the screen behind its busy box.
    bool numeric = false;
    int limit_s
        = settings.value(QStringLiteral("calibrateTouchLimit_s"), kDefaultCalibrationLimit_s).toInt(&numeric);
    // Text such as "2min" fails the conversion, and zero or less is refused as well; both end at
    // 120 s. A value of 90 becomes a limit of 90000 ms.
    if (!numeric || limit_s <= 0) {
        qWarning() << "moldmonitor.ini: calibrateTouchLimit_s is no positive number of seconds; the default"
                   << kDefaultCalibrationLimit_s << "is used";
        limit_s = kDefaultCalibrationLimit_s;
    }
    calibrateTouch_
        = readCommand(settings, QStringLiteral("calibrateTouch"), QStringLiteral("./tsc"), limit_s * 1000);
}

// The state of one calibration run. It lives on the heap because the signal handlers keep a plain
// pointer to it, which must stay valid when ownership moves from calibration_ to
// endedCalibration_.
struct CommandMachineActions::Calibration {
    QProcess process;
    QTimer limit;
    std::function<void(bool)> done;
    bool stopped = false; // killed at the time limit
    // Set once the outcome is decided; a signal that arrives later returns at it, so `done` is
    // posted once per run.
    bool ended = false;
};

CommandMachineActions::~CommandMachineActions()
{
    if (calibration_ && calibration_->process.state() != QProcess::NotRunning) {
        qWarning().noquote() << "machine action" << calibrateTouch_.program
                             << "still runs as the monitor ends; it is stopped";
        // Disconnected before the kill, so that finished() cannot call into an object being
        // destroyed. `done` is not called for a run stopped here.
        calibration_->process.disconnect();
        calibration_->process.kill();
        calibration_->process.waitForFinished(1000);
    }
}

// Looks a command up by its ini key. A key that matches none of the four names gives the
// calibration command, and the reference is valid as long as this object.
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
    // Merged, so that the failure log line below also holds what the program wrote to its error
    // output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.program, arguments);
    if (!process.waitForStarted(3000)) {
        qWarning().noquote() << "machine action" << command.program
                             << "could not start:" << process.errorString();
        return false;
    }
    // QProcess takes -1 as no limit, which is how a timeout_ms of 0 comes to wait as long as it
    // takes.
    if (!process.waitForFinished(command.timeout_ms > 0 ? command.timeout_ms : -1)) {
        qWarning().noquote() << "machine action" << command.program
                             << "did not finish in time; it is stopped";
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // The exit code means something only after a normal exit, so a crash is tested for first.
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
    if (!run(setClock_, {to.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))}))
        return false;
    // Reached only when the system clock was set, since the hardware clock is to follow it. No
    // configured program counts as success.
    return setHardwareClock_.program.isEmpty() || run(setHardwareClock_);
}

bool CommandMachineActions::calibrateTouch()
{
    // Empty until the report arrives. The callback shares ownership, so the value does not depend
    // on this stack frame.
    auto outcome = std::make_shared<std::optional<bool>>();
    if (!startTouchCalibration([outcome](bool ok) { *outcome = ok; }))
        return false;
    // Not a QEventLoop: QCoreApplication::exit() would end that one early.
    while (!outcome->has_value())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return **outcome;
}

bool CommandMachineActions::startTouchCalibration(std::function<void(bool ok)> done)
{
    // One run at a time. calibrateTouch() serves events while it waits, so a second request can
    // arrive here in the middle of a run.
    if (calibration_) {
        qWarning() << "machine action: the touch calibration runs already";
        return false;
    }
    endedCalibration_.reset();
    const Command& command = calibrateTouch_;
    qInfo().noquote() << "machine action:" << command.program << command.arguments.join(QLatin1Char(' '))
                      << "(stopped after" << command.timeout_ms / 1000 << "s)";
    calibration_ = std::make_unique<Calibration>();
    Calibration* running = calibration_.get();
    running->done = std::move(done);
    running->process.setProcessChannelMode(QProcess::MergedChannels);
    // The handlers are connected before start(), so a failure reported from within that call is
    // not missed.
    QObject::connect(
        &running->process, &QProcess::errorOccurred, [this, running](QProcess::ProcessError error) {
            // A crash or the kill at the limit also ends in finished(); only a start that failed does not.
            if (error != QProcess::FailedToStart || running->ended)
                return;
            qWarning().noquote() << "machine action" << calibrateTouch_.program
                                 << "could not start:" << running->process.errorString();
            endCalibration(false);
        });
    QObject::connect(&running->process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
        [this, running](int exitCode, QProcess::ExitStatus status) {
            if (running->ended)
                return;
            const QString output = QString::fromLocal8Bit(running->process.readAll()).trimmed();
            // The timer has already logged the stop, so only the result is passed on.
            if (running->stopped) {
                endCalibration(false);
                return;
            }
            if (status != QProcess::NormalExit || exitCode != 0) {
                qWarning().noquote() << "machine action" << calibrateTouch_.program << "failed with exit code"
                                     << exitCode << (output.isEmpty() ? QString() : ": " + output);
                endCalibration(false);
                return;
            }
            endCalibration(true);
        });
    running->limit.setSingleShot(true);
    QObject::connect(&running->limit, &QTimer::timeout, [this, running] {
        if (running->ended)
            return;
        // Set before the kill, so that finished() recognises the stop. The run is not ended here
        // but when the process has really gone.
        running->stopped = true;
        qWarning().noquote() << "machine action" << calibrateTouch_.program << "did not finish within"
                             << calibrateTouch_.timeout_ms / 1000 << "s; it is stopped";
        running->process.kill();
    });
    running->process.start(command.program, command.arguments);
    // A start that failed at once has reported already.
    if (!running->ended)
        running->limit.start(command.timeout_ms);
    // Also true when the program could not start; the caller learns of that through `done`.
    return true;
}

// Callers test `ended` first, because calibration_ is null after this has run. Moving the run to
// endedCalibration_ frees the slot for a new start while the handler's pointer stays valid.
void CommandMachineActions::endCalibration(bool ok)
{
    calibration_->ended = true;
    calibration_->limit.stop();
    // Told through the event loop: the receiver may start the next one at once,
    // and this process's own signal is still on the stack here.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done = std::move(calibration_->done), ok] { done(ok); },
        Qt::QueuedConnection);
    endedCalibration_ = std::move(calibration_);
}

void CommandMachineActions::exitProgram()
{
    qInfo() << "the operator leaves the monitor";
    QCoreApplication::quit();
}

void CommandMachineActions::restartProgram()
{
    qInfo() << "the monitor restarts";
    // Set before quit(), so that the flag is in place by the time the event loop returns.
    restartAfterStop = true;
    QCoreApplication::quit();
}

bool CommandMachineActions::restartRequested()
{
    return restartAfterStop;
}
