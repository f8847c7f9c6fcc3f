/*
 * Lets a test drive the monitor as a separate process: lay out the installation, start the binary,
 * poll for what it does, kill it and start it again. The steps meet in the current directory,
 * which the install, the settings file and the started process all use, so it must not change
 * between them.
 */
#include "tests/support/MonitorProcess.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

bool MonitorProcess::installHere()
{
    QProcess install;
    install.start(QStringLiteral("cmake"),
        {QStringLiteral("--install"), testsupport::binaryDir(), QStringLiteral("--prefix"),
            QDir::currentPath()});
    // Also false when cmake could not be started. The exit code means something only after a
    // normal exit, so the status is tested first.
    if (!install.waitForFinished(120000) || install.exitStatus() != QProcess::NormalExit
        || install.exitCode() != 0)
        return false;
    // The monitor under test acts on no machine: each action leaves a file named after it.
    return testsupport::writeFile(QStringLiteral("moldmonitor.ini"),
        "[machine-actions]\n"
        "powerOff=touch machine-action-powerOff\n"
        "reboot=touch machine-action-reboot\n"
        "setClock=touch machine-action-setClock\n"
        "setHardwareClock=touch machine-action-setHardwareClock\n"
        "calibrateTouch=touch machine-action-calibrateTouch\n"
        // No thermal camera is looked for on the network.
        "[rest-thermal-camera]\n"
        "addresses=\n"
        // The test machine's own screen is never darkened.
        "[display]\n"
        "backlight=none\n");
}

bool MonitorProcess::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(QDir::currentPath());
    // readAll() reads standard output only, so the error channel is merged in for output() to
    // return both.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    const QString binary = QFile::exists(QStringLiteral("./moldmonitor"))
        ? QStringLiteral("./moldmonitor")
        : testsupport::binaryDir() + "/moldmonitor";
    process_.start(binary, QStringList());
    // True says that the process runs, not that the monitor is ready; waitFor() is for that.
    return process_.waitForStarted(10000);
}

bool MonitorProcess::waitFor(const std::function<bool()>& condition, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Checked only after the condition has failed, so a condition that already holds succeeds
        // even with a timeout of 0.
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(50);
    }
    return true;
}

void MonitorProcess::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    // Waits for the end so that start() can be called again on the same QProcess.
    process_.waitForFinished(10000);
}

QString MonitorProcess::output()
{
    // readAll() empties the buffer, so the text is gathered in output_, which keeps it across
    // calls and restarts.
    output_ += QString::fromLocal8Bit(process_.readAll());
    return output_;
}
