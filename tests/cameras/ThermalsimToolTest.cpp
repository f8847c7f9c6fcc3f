// The thermalsim program as a commissioning engineer starts it: in the
// background, from a script or a service, with nobody typing commands.
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Its address and a pair of ports of its own: other test runs on this machine
// may have a simulator up at the same time.
QStringList listenArguments()
{
    const int rest = 20000 + 2 * static_cast<int>(QRandomGenerator::global()->bounded(20000));
    return {"--host", "127.0.0.1", "--rest-port", QString::number(rest), "--stream-port", QString::number(rest + 1)};
}

TEST(ThermalsimTool, GoesOnServingWhenItsInputEndsUntilTerminated)
{
    QProcess sim;
    sim.start(testsupport::binaryDir() + "/tools/thermalsim/thermalsim",
        listenArguments());
    ASSERT_TRUE(sim.waitForStarted());
    ASSERT_TRUE(sim.waitForReadyRead(10000)) << sim.readAllStandardError().constData();
    ASSERT_TRUE(sim.readAllStandardOutput().contains("listening")) << sim.readAllStandardError().constData();

    sim.closeWriteChannel(); // standard input ends
    EXPECT_FALSE(sim.waitForFinished(1500)) << "it left with its input";
    EXPECT_EQ(QProcess::Running, sim.state());

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000)) << "SIGTERM stops it";
    EXPECT_EQ(QProcess::NormalExit, sim.exitStatus());
    EXPECT_EQ(0, sim.exitCode());
}

TEST(ThermalsimTool, QuitOnItsInputStillEndsIt)
{
    QProcess sim;
    sim.start(testsupport::binaryDir() + "/tools/thermalsim/thermalsim",
        listenArguments());
    ASSERT_TRUE(sim.waitForStarted());
    ASSERT_TRUE(sim.waitForReadyRead(10000));
    sim.write("quit\n");
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(0, sim.exitCode());
}

} // namespace
