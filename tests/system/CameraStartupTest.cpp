#include "tests/support/MonitorProcess.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

bool logsContain(const QByteArray& text)
{
    const QString dir = QStringLiteral("cnt_net/workspace/LOG/");
    for (const QString& name : QDir(dir).entryList({QStringLiteral("log*.log")}, QDir::Files))
        if (testsupport::readFile(dir + name).contains(text))
            return true;
    return false;
}

TEST(CameraStartup, MachineWithoutCamerasRunsOnTwoSimulatedCameras)
{
    ASSERT_TRUE(MonitorProcess::installHere());
    MonitorProcess monitor;
    ASSERT_TRUE(monitor.start());
    EXPECT_TRUE(MonitorProcess::waitFor([] { return logsContain("cameras in use: 2 (simulated)"); }, 60000))
        << monitor.output().toStdString();
    EXPECT_TRUE(monitor.isRunning());
    monitor.kill();
}

} // namespace
