// The boardsim program as the monitor meets it: a COM link in the working
// directory, moulding cycles that wait for the interlocks, a JSON lines log.
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "io/SerialTransport.h"

#include "app/AppState.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Tests pred before the clock, so a condition that already holds returns at once. Events run
// between the checks because queued slots and the QProcess state changes waited for below are
// delivered through this thread's event loop.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

// Runs the simulator as a separate process for two cycles against the real IOThread and
// ControlPort, with a small lambda as the controller, then counts in the log what the machine did.
TEST(BoardsimTool, PlaysCyclesThatWaitForTheClampReleaseAndLogsEveryChange)
{
    QProcess sim;
    sim.start(testsupport::binaryDir() + "/tools/boardsim/boardsim",
        {"--dir", QDir::currentPath(), "--port", "3", "--cycles", "2", "--inject-ms", "40", "--open-ms", "20",
            "--dwell-ms", "20", "--eject-ms", "30", "--close-ms", "20", "--noise-every", "3", "--drop-every",
            "5", "--log", "events.jsonl"});
    ASSERT_TRUE(sim.waitForStarted());
    ASSERT_TRUE(waitUntil([] { return QFileInfo::exists("COM3"); }, 10s))
        << sim.readAllStandardError().constData();

    AppState state;
    auto transport = std::make_unique<SerialTransport>();
    ASSERT_TRUE(transport->open(SerialTransport::resolvePortPath(3, QDir::currentPath())));
    ControlPort port(state, std::move(transport)); // clamp interlock on from the start
    IOThread::Timing timing;
    // Nothing here calls heartbeat(), so a short limit would let the watchdog forbid closing in
    // the middle of a cycle.
    timing.heartbeatTimeout = std::chrono::hours(1);
    IOThread thread(state, port, timing);
    // A controller in miniature: hold the clamp from mould open until the ejector is back.
    QObject controller;
    // The queued connection with controller as context runs the lambda in the test thread, from
    // the processEvents() inside waitUntil(), not in the polling thread that emits the signal.
    QObject::connect(
        &thread, &IOThread::sigIOChange, &controller,
        [&port] {
            // An edge is reported once, so the whole pass is sampled into the array before any
            // output is switched.
            bool edges[ControlPort::kEdgeInputCount];
            for (int k = 0; k < ControlPort::kEdgeInputCount; ++k)
                edges[k] = port.inputEdge(k);
            if (edges[ControlPort::kMouldOpened])
                port.setOutput(ControlPort::kClampInterlock, true);
            if (edges[ControlPort::kEjectorBack])
                port.setOutput(ControlPort::kClampInterlock, false);
            // setOutput() changes just the desired word; the polling thread gets it with this
            // call.
            port.publish();
        },
        Qt::QueuedConnection);
    thread.start();

    // This wait also drives the controller lambda. Without its event processing no clamp release
    // would be published and the machine would keep waiting.
    ASSERT_TRUE(waitUntil([&] { return sim.state() == QProcess::NotRunning; }, 20s));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().constData();
    EXPECT_FALSE(QFileInfo::exists("COM3")) << "the link goes with the simulator";

    // Trimming the final newline keeps split() from adding an empty last element, which would fail
    // the JSON check below and hide the summary line.
    const QList<QByteArray> lines = testsupport::readFile("events.jsonl").trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    int mouldOpened = 0, clampReleases = 0;
    for (const QByteArray& line : lines) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        ASSERT_FALSE(event.isEmpty()) << line.constData();
        EXPECT_TRUE(event.contains("t_ms")) << line.constData();
        // The log counts inputs and relays from 1, so index 1 here is the input that
        // ControlPort::kMouldOpened addresses as 0.
        if (event["type"] == "input" && event["index"] == 1 && event["level"] == 1)
            ++mouldOpened;
        // Close polarity: relay 1 set again = clamp interlock released.
        if (event["type"] == "relay" && event["index"] == 1 && event["level"] == 1)
            ++clampReleases;
    }
    EXPECT_EQ(mouldOpened, 2);
    EXPECT_EQ(clampReleases, 2);
    const QJsonObject summary = QJsonDocument::fromJson(lines.last()).object();
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["cycles"], 2);
    EXPECT_GT(summary["clamp_wait_ms"].toInt(), 0) << "the machine waited for the release";
    EXPECT_GT(summary["polls"].toInt(), 0);
}

TEST(BoardsimTool, RejectsMalformedOptions)
{
    const QStringList bad[] = {{"--input", "100:11=1"}, {"--input", "x"}, {"--polarity", "11"},
        {"--stall-at", "5"}, {"--cycles", "-1"}};
    for (const QStringList& args : bad) {
        QProcess sim;
        sim.start(testsupport::binaryDir() + "/tools/boardsim/boardsim", args);
        ASSERT_TRUE(sim.waitForFinished(10000));
        EXPECT_EQ(sim.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists("COM1"));
    }
}

} // namespace

namespace {

// Run by hand in an installation, the simulator must not take over the real
// board's port: the monitor looks COM1 up again and would follow it.
TEST(BoardsimTool, LeavesALinkToARealDeviceAloneAndReplacesAStaleSimulatorLink)
{
    struct Case {
        const char* what;
        QString target;
        bool replaced;
    };
    const Case cases[] = {
        {"the installation's adapter", QStringLiteral("/dev/ttyUSB0"), false},
        {"an adapter by its id", QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"), false},
        {"an earlier simulator's terminal", QStringLiteral("/dev/pts/999"), true},
    };
    for (const Case& c : cases) {
        // QFile::link() does not overwrite, and the case before leaves its link behind.
        QFile::remove("COM1");
        ASSERT_TRUE(QFile::link(c.target, "COM1"));
        QProcess sim;
        sim.start(testsupport::binaryDir() + "/tools/boardsim/boardsim", {"--dir", QDir::currentPath(), "--port", "1"});
        ASSERT_TRUE(sim.waitForStarted());
        // exists() follows the link, so the stale /dev/pts/999 does not count as replaced by its
        // prefix alone. Where the link must stay, the condition should never hold and the full
        // second is spent watching.
        const bool replaced = waitUntil(
            [] { return QFileInfo("COM1").symLinkTarget().startsWith("/dev/pts/") && QFileInfo::exists("COM1"); },
            c.replaced ? 10s : 1s);
        EXPECT_EQ(c.replaced, replaced) << c.what;
        if (!c.replaced) {
            // waitForFinished() returns false for a process that has already ended, which may have
            // happened during the wait above, so the state is asked first.
            EXPECT_TRUE(sim.state() == QProcess::NotRunning || sim.waitForFinished(10000)) << c.what << ": it gives up";
            EXPECT_NE(sim.exitCode(), 0) << c.what;
            EXPECT_EQ(QFileInfo("COM1").symLinkTarget(), c.target) << c.what;
            const QByteArray said = sim.readAllStandardError();
            EXPECT_TRUE(said.contains("left alone")) << c.what << ": " << said.constData();
        }
        // A simulator that took the link is still running, as no cycle count was given. It is
        // ended here before its QProcess is destroyed.
        sim.terminate();
        sim.waitForFinished(5000);
    }
}

} // namespace
