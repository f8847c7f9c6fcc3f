#pragma once

#include <QDateTime>
#include <QString>

// Sends every diagnostic message of the process to glog's files under
// ./cnt_net/workspace/LOG/. Created once, first thing in main(), on the GUI
// thread; the installed message handler is then called from any thread (glog
// serialises the writes itself).
class LogManager {
public:
    explicit LogManager(const char* programPath);

    static QString logDirectory() { return QStringLiteral("./cnt_net/workspace/LOG/"); }
    static QString stdoutDirectory() { return QStringLiteral("./cnt_net/workspace/log_stdout/"); }

    // Archives the previous run's "log*.log" files under "glog_<now>.txt" (the
    // second and later, by age, "glog_<now>-2.txt" and on) and trims both log
    // directories to their newest 50 and 10 files. Failures are ignored.
    static void tidyLogDirectories(const QDateTime& now);
    // Deletes the oldest files of a directory (by modification time) until at most keep remain.
    static void trimDirectory(const QString& path, int keep);
};
