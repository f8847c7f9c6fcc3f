#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (what a service manager or kill sends) and SIGINT (Ctrl+C) into
// an orderly stop: the handler only writes the signal number to a socket pair,
// and the GUI thread, reading the other end, emits stopRequested. Crash
// signals stay with the crash handler and keep their stack traces.
//
// One per process, made in the GUI thread after the crash handler is installed
// (its SIGTERM handler is replaced).
class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

signals:
    void stopRequested(int signal);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};
