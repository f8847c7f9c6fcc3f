/*
 * Carries a stop signal from the asynchronous handler into the Qt event loop. The handler writes
 * the signal's number as one byte into a socket pair kept at file scope, where a plain C function
 * can reach it; the notifier on the other end wakes readSignal, which emits stopRequested.
 */
#include "app/ShutdownSignals.h"

#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    // Nothing else is safe in a signal handler; a full pipe drops a repeat.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &number, 1);
}

} // namespace

ShutdownSignals::ShutdownSignals(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        qWarning("stop signals: no socket pair; SIGTERM and SIGINT end the program at once");
        return;
    }
    // Made before the handlers are installed, so the first signal already has a reader.
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ShutdownSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

ShutdownSignals::~ShutdownSignals()
{
    if (!notifier_)
        return;
    // Default handling returns before the sockets close, so a later signal does not write to a
    // closed descriptor.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void ShutdownSignals::readSignal()
{
    unsigned char number = 0;
    if (::read(signalPipe[1], &number, 1) != 1)
        return;
    qInfo() << "signal" << number << "received: stopping in order";
    emit stopRequested(number);
}
