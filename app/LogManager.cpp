#include "app/LogManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <glog/logging.h>

#include <string>

namespace {

void writeGlog(google::LogSeverity severity, const QString& text)
{
    google::LogMessage("logmanager", 0, severity).stream() << text.toUtf8().constData();
}

void messageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    switch (type) {
    case QtDebugMsg:
        return;
    case QtInfoMsg:
        writeGlog(google::GLOG_INFO, text);
        return;
    case QtWarningMsg:
        writeGlog(google::GLOG_WARNING, text);
        return;
    case QtCriticalMsg:
        writeGlog(google::GLOG_ERROR, text);
        return;
    case QtFatalMsg:
        writeGlog(google::GLOG_FATAL, text); // glog ends the process
        return;
    }
}

// The crash report of the failure signal handler, line by line, as ERROR messages.
void writeFailure(const char* data, size_t size)
{
    std::string line(data, size);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    google::LogMessage("logmanager", 0, google::GLOG_ERROR).stream() << line;
}

} // namespace

LogManager::LogManager(const char* programPath)
{
    QDir().mkpath(logDirectory());
    tidyLogDirectories(QDateTime::currentDateTime());

    qInstallMessageHandler(messageHandler);

    FLAGS_logbufsecs = 0;
    FLAGS_logbuflevel = -1; // no buffering at any severity
    FLAGS_max_log_size = 100;
    FLAGS_stop_logging_if_full_disk = true;
    FLAGS_logtostderr = false;
    FLAGS_alsologtostderr = false;
    google::InitGoogleLogging(programPath); // first, so the destinations know the program name
    google::SetLogFilenameExtension(".log");
    const std::string dir = logDirectory().toStdString();
    // Warnings go into the same "log" file through the INFO log, which takes
    // every severity; a second file of the same name could not be created.
    google::SetLogDestination(google::GLOG_INFO, (dir + "log").c_str());
    google::SetLogDestination(google::GLOG_WARNING, "");
    google::SetLogDestination(google::GLOG_ERROR, (dir + "ERROR_").c_str());
    google::SetLogDestination(google::GLOG_FATAL, (dir + "FATAL_").c_str());
    google::InstallFailureSignalHandler();
    google::InstallFailureWriter(writeFailure);
}

void LogManager::tidyLogDirectories(const QDateTime& now)
{
    QDir logs(logDirectory());
    const QString stem = QStringLiteral("glog_%1").arg(now.toString(QStringLiteral("yyyyMMdd_hhmmss")));
    // Oldest first, each under a name of its own: several logs of one run (glog
    // starts a new file every 100 MB) all survive, the newest with the highest number.
    const QStringList previous
        = logs.entryList({QStringLiteral("log*.log")}, QDir::Files, QDir::Time | QDir::Reversed);
    int n = 1;
    for (const QString& name : previous) {
        QString archiveName;
        do {
            archiveName
                = n == 1 ? stem + QStringLiteral(".txt") : QStringLiteral("%1-%2.txt").arg(stem).arg(n);
            ++n;
        } while (logs.exists(archiveName));
        logs.rename(name, archiveName);
    }
    trimDirectory(logDirectory(), 50);
    trimDirectory(stdoutDirectory(), 10);
}

void LogManager::trimDirectory(const QString& path, int keep)
{
    QDir dir(path);
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time); // newest first
    for (int i = keep; i < files.size(); ++i)
        QFile::remove(files[i].absoluteFilePath());
}
