/*
 * Checks how machine actions such as setting the clock or rebooting become a program with an
 * argument list. The first test only inspects the default commands. The others write a settings
 * file to the working directory before building the object, then run real programs and judge them
 * by their return value and the files they leave.
 */
#include "settings/MachineActions.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Replaces the whole file on each call. The file closes when the function returns, so the text is
// on disk before the actions are built.
void writeSettings(const QString& text)
{
    QFile file(QStringLiteral("moldmonitor.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// Holds only while no moldmonitor.ini lies in the working directory.
TEST(CommandMachineActions, LinuxDefaultsWithoutASettingsFile)
{
    const CommandMachineActions actions;
    EXPECT_EQ("systemctl", actions.command(QStringLiteral("powerOff")).program.toStdString());
    EXPECT_EQ(QStringList{"poweroff"}, actions.command(QStringLiteral("powerOff")).arguments);
    EXPECT_EQ(QStringList{"reboot"}, actions.command(QStringLiteral("reboot")).arguments);
    EXPECT_EQ("date", actions.command(QStringLiteral("setClock")).program.toStdString());
    EXPECT_EQ(QStringList{"--systohc"}, actions.command(QStringLiteral("setHardwareClock")).arguments);
    EXPECT_EQ("./tsc", actions.command(QStringLiteral("calibrateTouch")).program.toStdString());
}

// The clock is set by a program the installation names; the date-time reaches
// it as one argument, whatever it holds, because no shell splits it again.
TEST(CommandMachineActions, RunsTheInstallationsArgumentListsWithoutAShell)
{
    // A stand-in program that keeps its arguments, one per field.
    QFile script(QStringLiteral("keep-arguments"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The first argument names the output file; each remaining one is printed followed by '|'.
    script.write("#!/bin/sh\nout=$1; shift; printf '%s|' \"$@\" > \"$out\"\n");
    // Linux refuses to execute a file that is still open for writing, so it is closed before it is
    // run.
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    writeSettings(QStringLiteral("[machine-actions]\n"
                                 "setClock=./keep-arguments clock.txt\n"
                                 "setHardwareClock=touch hwclock.txt\n"));
    CommandMachineActions actions;
    ASSERT_TRUE(actions.setClock(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7))));
    QFile written(QStringLiteral("clock.txt"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The single '|' at the end shows that date and time arrived as one argument despite the space
    // between them.
    EXPECT_EQ("2026-12-14 09:05:07|", written.readAll().toStdString());
    EXPECT_TRUE(QFile::exists(QStringLiteral("hwclock.txt")));
}

// The program "false" exits with an error, so setClock() fails before its second command could
// create hwclock.txt.
TEST(CommandMachineActions, FailureIsReportedAndStopsTheSequence)
{
    writeSettings(QStringLiteral("[machine-actions]\n"
                                 "setClock=false\n"
                                 "setHardwareClock=touch hwclock.txt\n"
                                 "reboot=no-such-program-here\n"));
    CommandMachineActions actions;
    EXPECT_FALSE(actions.setClock(QDateTime::currentDateTime()));
    EXPECT_FALSE(QFile::exists(QStringLiteral("hwclock.txt"))); // no hardware clock from a clock never set
    // A program that cannot be started counts as a failure too, and naming a missing one keeps the
    // test from rebooting the machine.
    EXPECT_FALSE(actions.reboot());
}

} // namespace
