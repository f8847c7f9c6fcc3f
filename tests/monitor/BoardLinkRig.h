#pragma once

// The real controller, ControlPort and IOThread against the board simulator on
// a pseudo-terminal, in real time (system clock, Qt timers, queued signals),
// wired as the monitor wires them. Cameras, screen, operator and record are
// the scripted ones of ControllerRig. A test sets parameters, calls
// startBoard() and startMonitor(), drives the board's inputs and waits with
// runUntil(); the board's relays are what the machine would obey.

#include "app/Clock.h"
#include "io/IOThread.h"
#include "tests/monitor/ControllerRig.h"
#include "tools/boardsim/PtyBoardServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QThread>

#include <chrono>
#include <mutex>

class BoardLinkRig : public ScriptedSurroundings {
public:
    AppState state;
    SystemClock clock;
    std::unique_ptr<PtyBoardServer> board;
    std::unique_ptr<ControlPort> port;
    std::unique_ptr<AlarmImageStore> images;
    std::unique_ptr<CycleController> controller;
    std::unique_ptr<IOThread> io;
    IOThread::Timing timing; // a test may shorten the watchdog before startMonitor()
    int wakeUps = 0; // input-change signals delivered to the GUI thread

    BoardLinkRig()
    {
        state.params[147] = 0; // no debounce: an edge acts in its own pass
        state.startup.maxNgImages = 5;
    }
    ~BoardLinkRig()
    {
        stopMonitor();
        board.reset();
    }

    SystemParams& p() { return state.params; }

    // The simulated board (no machine: the test sets its inputs) linked as COM1.
    void startBoard()
    {
        BoardSimulator::Options options;
        options.machineEnabled = false;
        board = std::make_unique<PtyBoardServer>(options, [this](const QJsonObject& event) {
            if (event.value(QStringLiteral("type")).toString() != QStringLiteral("relay"))
                return;
            std::lock_guard<std::mutex> lock(relayMutex_);
            relayHistory_.push_back(static_cast<uint32_t>(event.value(QStringLiteral("word")).toInt()));
        });
        QString error;
        if (!board->open(QDir::currentPath(), 1, &error))
            qFatal("board simulator: %s", qPrintable(error));
        board->start();
    }

    // The monitor as it starts: the port on COM1, the controller started, then
    // the polling thread whose input changes run the main loop. Returns once the
    // board's first answer is in: inputs on then are no edges, later rises are.
    void startMonitor(int cameras = 1)
    {
        state.cameraCount = cameras;
        state.detectCount = ParamStore::deriveDetections(state.params);
        if (stations.empty())
            makeStations(cameras);
        port = std::make_unique<ControlPort>(state);
        images = std::make_unique<AlarmImageStore>(state.imageSlotLock);
        CycleController::Services s;
        s.state = &state;
        s.clock = &clock;
        s.port = port.get();
        s.images = images.get();
        wireInto(s);
        s.text = [](int row) {
            // Rows that take an argument keep their placeholder.
            if (row == 151 || row == 1027)
                return QStringLiteral("T%1 %2").arg(row).arg(QStringLiteral("%1"));
            return QStringLiteral("T%1").arg(row);
        };
        controller = std::make_unique<CycleController>(s);
        controller->start();
        io = std::make_unique<IOThread>(state, *port, timing);
        QObject::connect(
            io.get(), &IOThread::sigIOChange, controller.get(), &CycleController::Run, Qt::QueuedConnection);
        QObject::connect(
            io.get(), &IOThread::sigIOChange, controller.get(), [this] { ++wakeUps; }, Qt::QueuedConnection);
        io->start();
        if (!runUntil([this] { return port->inputsKnown(); }, std::chrono::seconds(3)))
            qWarning("board simulator: no answer within 3 s of the start");
    }

    // The program ends (the polling thread's end sends its last word).
    void stopMonitor()
    {
        io.reset();
        controller.reset();
        images.reset();
        port.reset();
    }

    // Runs the GUI thread's events until pred holds or the time is up.
    static bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }
    static void runFor(std::chrono::milliseconds duration)
    {
        runUntil([] { return false; }, duration);
    }
    // The GUI thread busy with something else: no event is processed.
    static void busyFor(std::chrono::milliseconds duration)
    {
        QThread::msleep(static_cast<unsigned long>(duration.count()));
    }

    void setBoardInput(int k, bool level)
    {
        board->with([k, level](BoardSimulator& b, int64_t now) {
            b.setInput(k, level, now);
            return 0;
        });
    }
    uint32_t boardRelays()
    {
        return board->with([](BoardSimulator& b, int64_t) { return b.relays(); });
    }
    BoardSimulator::Stats boardStats()
    {
        return board->with([](BoardSimulator& b, int64_t) { return b.stats(); });
    }
    // Logical state of output k at the board, through its relay polarity.
    bool boardOutputOn(int k) { return ((boardRelays() >> k) & 1u) != (state.params[108 + k] != 0); }
    bool boardClampForbidden() { return boardOutputOn(ControlPort::kClampInterlock); }
    // Every relay word the board was set to since the last call.
    std::vector<uint32_t> takeRelayHistory()
    {
        std::lock_guard<std::mutex> lock(relayMutex_);
        return std::exchange(relayHistory_, {});
    }
    bool clampForbiddenIn(uint32_t relays) const { return (relays & 1u) != (state.params[108] != 0); }

private:
    std::mutex relayMutex_;
    std::vector<uint32_t> relayHistory_;
};
