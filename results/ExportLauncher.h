#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

// What an export asks for: the stored rows of a range, for one camera and/or
// detection (-1 all), optionally only the regular-recording rows, into a new
// folder below `directory` named by `startedAt`.
struct ExportRequest {
    QDateTime from;
    QDateTime to;
    int camera = -1;
    int detect = -1;
    bool regularOnly = false;
    QString directory;
    QDateTime startedAt;
};

// Runs the exporter program beside the monitor (one export at a time) and
// follows it: its output goes to the log, progress lines become a signal, and
// its end says whether it finished. The program is started with an argument
// list, never a command string, so no path can change what runs.
//
// GUI thread only. One launcher serves the whole run: of() keeps it with the
// process-wide result store.
class ExportLauncher : public QObject {
    Q_OBJECT
public:
    static const QString kProgram; // relative to the working directory
    static const QString kFinishedMark; // what the exporter prints when done

    enum class Start { Started, Busy, FolderFailed };

    explicit ExportLauncher(QObject* parent = nullptr);
    ~ExportLauncher() override;

    // Makes the result folder and starts the exporter. A program that cannot
    // start is reported by exportFailed(), after which another export may start.
    Start start(const ExportRequest& request);
    bool busy() const { return process_ != nullptr; }
    // The folder of the running or the last export.
    QString resultFolder() const { return resultFolder_; }

    // "<directory>/yyyy-MM-dd_hh.mm.ss.zzz_result".
    static QString resultFolderPath(const QString& directory, const QDateTime& startedAt);
    // -t <from> <to> -c <camera> -d <detect> -dir <folder>/ -w <working folder>/ [-detail "Regular
    // recording"]
    static QStringList arguments(
        const ExportRequest& request, const QString& resultFolder, const QString& workDir);

    static ExportLauncher& of(QObject& owner);

signals:
    // The exporter ended; ok when it said it finished and exited with 0.
    void exportFinish(bool ok);
    // The exporter could not be started (missing, not executable).
    void exportFailed(const QString& reason);
    void exportProgress(int done, int total);

private:
    void readOutput();
    void finished(int exitCode, QProcess::ExitStatus status);
    void failed(QProcess::ProcessError error);

    QPointer<QProcess> process_;
    QString resultFolder_;
    QByteArray pendingLine_; // output not yet ended by a newline
    bool finishedSeen_ = false;
};
