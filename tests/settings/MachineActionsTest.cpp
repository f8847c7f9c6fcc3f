/*
 * Runs CommandMachineActions against real child processes: a test writes a small settings file and
 * sometimes a shell script, calls an action, then reads back the files the program left behind.
 * Paths are relative, so the tests share state through the working directory and need it without
 * leftovers: one test expects hwclock.txt to exist, another expects it not to. Calibration is
 * tested both as a call that waits for its outcome and as a start that reports through a callback,
 * and both need a running Qt event loop.
 */
#include "settings/MachineActions.h"

#include "tests/support/ThreadProbes.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>

namespace {

// Writes the file that a default-constructed CommandMachineActions reads, so call it before
// constructing one. The file closes on return, which flushes the text. A failed ASSERT leaves this
// helper but not the test that called it.
void writeSettings(const QString& text)
{
    QFile file(QStringLiteral("moldmonitor.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

TEST(CommandMachineActions, LinuxDefaultsWithoutASettingsFile)
{
    const CommandMachineActions actions;
    // What the package's polkit rule lets the monitor's user do, never waiting for a password.
    EXPECT_EQ("systemctl", actions.command(QStringLiteral("powerOff")).program.toStdString());
    EXPECT_EQ(QStringList({"--no-ask-password", "poweroff"}), actions.command(QStringLiteral("powerOff")).arguments);
    EXPECT_EQ(QStringList({"--no-ask-password", "reboot"}), actions.command(QStringLiteral("reboot")).arguments);
    EXPECT_EQ("timedatectl", actions.command(QStringLiteral("setClock")).program.toStdString());
    EXPECT_EQ(QStringList({"--no-ask-password", "set-time"}), actions.command(QStringLiteral("setClock")).arguments);
    // An empty program stands for a step that is not configured; setClock() then makes one call
    // instead of two.
    EXPECT_TRUE(actions.command(QStringLiteral("setHardwareClock")).program.isEmpty()) << "timedated sets it";
    EXPECT_EQ("./tsc", actions.command(QStringLiteral("calibrateTouch")).program.toStdString());
    EXPECT_EQ(120000, actions.command(QStringLiteral("calibrateTouch")).timeout_ms);
}

// The clock is set by a program the installation names; the date-time reaches
// it as one argument, whatever it holds, because no shell splits it again.
TEST(CommandMachineActions, RunsTheInstallationsArgumentListsWithoutAShell)
{
    // A stand-in program that keeps its arguments, one per field.
    QFile script(QStringLiteral("keep-arguments"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The first argument names the output file; printf then repeats its format for each one left,
    // so every argument ends in a bar. A date-time split at its space would read
    // "2026-12-14|09:05:07|".
    script.write("#!/bin/sh\nout=$1; shift; printf '%s|' \"$@\" > \"$out\"\n");
    // Closed before the run: the text must be on disk, and Linux refuses to execute a file that is
    // still open for writing.
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    writeSettings(QStringLiteral("[machine-actions]\n"
                                 "setClock=./keep-arguments clock.txt\n"
                                 "setHardwareClock=touch hwclock.txt\n"));
    CommandMachineActions actions;
    ASSERT_TRUE(actions.setClock(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7))));
    QFile written(QStringLiteral("clock.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ("2026-12-14 09:05:07|", written.readAll().toStdString());
    EXPECT_TRUE(QFile::exists(QStringLiteral("hwclock.txt")));
}

TEST(CommandMachineActions, ClockWithoutAHardwareClockStepIsOneCall)
{
    // The configured words come first and the date-time is appended, so touch creates two files:
    // clock.txt and one named after the date-time.
    writeSettings(QStringLiteral("[machine-actions]\nsetClock=touch clock.txt\n"));
    CommandMachineActions actions;
    EXPECT_TRUE(actions.setClock(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7))));
    EXPECT_TRUE(QFile::exists(QStringLiteral("2026-12-14 09:05:07"))) << "touch got the date-time as its file";
}

TEST(CommandMachineActions, FailureIsReportedAndStopsTheSequence)
{
    // Two kinds of failure: `false` starts and exits with 1, while the reboot program cannot be
    // started at all.
    writeSettings(QStringLiteral("[machine-actions]\n"
                                 "setClock=false\n"
                                 "setHardwareClock=touch hwclock.txt\n"
                                 "reboot=no-such-program-here\n"));
    CommandMachineActions actions;
    EXPECT_FALSE(actions.setClock(QDateTime::currentDateTime()));
    EXPECT_FALSE(QFile::exists(QStringLiteral("hwclock.txt"))); // no hardware clock from a clock never set
    EXPECT_FALSE(actions.reboot());
}

void writeScript(const QString& name, const QByteArray& text)
{
    QFile script(name);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(text);
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

TEST(CommandMachineActions, CalibrationLimitComesFromTheSettingsOrItsDefault)
{
    // Seconds become milliseconds, 5 giving 5000; zero, a negative number and text that is no
    // number fall back to the default of 120000.
    const struct {
        const char* value;
        int expected_ms;
    } cases[] = {{"5", 5000}, {"0", 120000}, {"-3", 120000}, {"soon", 120000}};
    for (const auto& c : cases) {
        // A file per case: QSettings would take a rewrite of the same size in the same second for the old
        // one.
        const QString file = QStringLiteral("limit-%1.ini").arg(c.value);
        QFile ini(file);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[machine-actions]\ncalibrateTouchLimit_s=%1\n").arg(c.value).toUtf8());
        ini.close();
        const CommandMachineActions actions(file);
        EXPECT_EQ(c.expected_ms, actions.command(QStringLiteral("calibrateTouch")).timeout_ms) << c.value;
    }
}

// A calibration program that hangs: stopped at the limit, reported as a
// failure and logged, while the GUI thread went on serving its timers.
TEST(CommandMachineActions, CalibrationThatOutlivesItsLimitIsStoppedReportedAndLogged)
{
    // exec turns the shell into sleep under the same pid, so tsc.pid names the process that really
    // hangs. Without it sleep would be a child that could outlive the stopped shell.
    writeScript(QStringLiteral("hanging-tsc"), "#!/bin/sh\necho $$ > tsc.pid\nexec sleep 30\n");
    writeSettings(
        QStringLiteral("[machine-actions]\ncalibrateTouch=./hanging-tsc\ncalibrateTouchLimit_s=1\n"));
    CommandMachineActions actions;
    int ticks = 0;
    QTimer guiThread;
    QObject::connect(&guiThread, &QTimer::timeout, [&ticks] { ++ticks; });
    // At 10 ms a limit of 1 s leaves room for about 100 ticks; asking for more than 10 tolerates a
    // slow machine yet fails if the wait blocks the event loop.
    guiThread.start(10);
    LogCapture log;

    EXPECT_FALSE(actions.calibrateTouch());
    EXPECT_GT(ticks, 10) << "the GUI thread served its timer while the program ran";
    EXPECT_TRUE(log.contains(QStringLiteral("did not finish within 1 s; it is stopped")))
        << log.lines().join('\n').toStdString();
    QFile pidFile(QStringLiteral("tsc.pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pidFile.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and just looks the pid up. An exited child that was not yet reaped
    // would still be found, so ESRCH also shows that it was collected.
    EXPECT_EQ(-1, ::kill(pid, 0)) << "the calibration program still runs";
    EXPECT_EQ(ESRCH, errno);
}

// Started and reported later through the event loop, never on the caller's stack.
TEST(CommandMachineActions, CalibrationReportsItsOutcomeThroughTheEventLoop)
{
    const struct {
        const char* program;
        bool ok;
    } cases[] = {{"true", true}, {"false", false}, {"./no-such-calibration", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        // Named by the case's index, because a program such as ./no-such-calibration has a slash
        // that cannot stand in a file name.
        const QString file = QStringLiteral("calibration-%1.ini").arg(&c - cases);
        QFile ini(file);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[machine-actions]\ncalibrateTouch=%1\n").arg(c.program).toUtf8());
        ini.close();
        CommandMachineActions actions(file);
        int reports = 0;
        // Begins as the opposite of the expected outcome, so a callback that does not set it
        // cannot pass.
        bool ok = !c.ok;
        // Accepted even for the program that does not exist: that failure arrives through the
        // callback as well.
        ASSERT_TRUE(actions.startTouchCalibration([&](bool outcome) {
            ++reports;
            ok = outcome;
        }));
        EXPECT_EQ(0, reports);
        EXPECT_FALSE(actions.startTouchCalibration([](bool) {})) << "one calibration at a time";
        EXPECT_TRUE(QTest::qWaitFor([&] { return reports > 0; }, 10000));
        EXPECT_EQ(c.ok, ok);
        // Leaves time for a second, unwanted report to show up before the count is checked.
        QTest::qWait(20);
        EXPECT_EQ(1, reports);
        EXPECT_TRUE(actions.startTouchCalibration([&](bool) { ++reports; })) << "the next one may start";
        // Waits the second run out, since its callback writes to the local `reports`.
        EXPECT_TRUE(QTest::qWaitFor([&] { return reports > 1; }, 10000));
    }
}

} // namespace
