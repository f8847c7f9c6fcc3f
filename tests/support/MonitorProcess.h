#pragma once

#include <QProcess>
#include <QString>

#include <functional>

// Runs the real moldmonitor binary of the build tree in the test's working
// directory, on the offscreen platform. installHere() first lays out the
// installation there exactly as `cmake --install` does for a machine.
class MonitorProcess {
public:
    ~MonitorProcess() { kill(); }

    static bool installHere();

    bool start();
    // Polls the condition (every 50 ms) until it holds or the time runs out.
    static bool waitFor(const std::function<bool()>& condition, int timeout_ms);
    // SIGKILL, as a power cut would (SIGTERM stops the monitor in order).
    void kill();
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }
    QString output();

private:
    QProcess process_;
    QString output_;
};
