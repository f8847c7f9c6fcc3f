#pragma once

// A simulated REST thermal camera on a loopback address of its own (127.x.y.z, so
// tests running side by side never share the fixed ports 10080 and 10081), and a
// poll helper with a generous deadline for what happens on other threads.
#include "tools/thermalsim/ThermalSimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>
#include <random>
#include <string>

namespace loopback {

inline std::unique_ptr<ThermalSimulator> startSimulator(ThermalSimulator::Options options = {})
{
    std::random_device entropy;
    std::uniform_int_distribution<int> part(1, 254);
    for (int attempt = 0; attempt < 50; ++attempt) {
        options.host = "127." + std::to_string(part(entropy)) + "." + std::to_string(part(entropy)) + "."
            + std::to_string(part(entropy));
        auto simulator = std::make_unique<ThermalSimulator>(options);
        if (simulator->start())
            return simulator;
    }
    return nullptr;
}

// An address nothing listens on.
inline QString deadAddress()
{
    std::random_device entropy;
    std::uniform_int_distribution<int> part(1, 254);
    return QStringLiteral("127.%1.%2.%3").arg(part(entropy)).arg(part(entropy)).arg(part(entropy));
}

inline bool eventually(const std::function<bool()>& condition, int deadline_ms = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline_ms)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

} // namespace loopback
