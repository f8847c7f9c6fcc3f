/*
 * Starts the exporter as a child process and turns its text output and its end into signals.
 * start() makes the result folder and connects the process, readOutput() cuts the output into
 * lines, and finished() or failed() gives the outcome. process_ doubles as the busy flag, so both
 * ways of ending clear it before the outcome is signalled. Success needs the finishing line in the
 * output as well as a clean exit.
 */
#include "results/ExportLauncher.h"

#include "results/ResReport.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

const QString ExportLauncher::kProgram
    = QStringLiteral("./cnt_net/export_temperature/temperature_export.exe");
const QString ExportLauncher::kFinishedMark = QStringLiteral("export finished\r\n");

namespace {

// One line of the exporter's output per finished day: "progress 3/30".
const QRegularExpression kProgressLine(QStringLiteral("^progress (\\d+)/(\\d+)\\s*$"));

// For reading in the log only: quotes inside a part are not escaped, and the process gets the
// separate arguments instead.
QString quotedForLog(const QStringList& parts)
{
    QStringList shown;
    for (const QString& part : parts)
        shown << (part.contains(QLatin1Char(' ')) || part.isEmpty()
                ? QLatin1Char('"') + part + QLatin1Char('"')
                : part);
    return shown.join(QLatin1Char(' '));
}

} // namespace

ExportLauncher::ExportLauncher(QObject* parent)
    : QObject(parent)
{ }

ExportLauncher::~ExportLauncher()
{
    // The program ends while an export runs: the exporter is not left behind
    // writing into a folder nobody will be told about.
    if (process_) {
        // Disconnected first, because waitForFinished() would otherwise call finished() and emit
        // signals from a launcher being destroyed. The wait can hold up the exit for 3 seconds.
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(3000);
    }
}

// The milliseconds keep exports started in the same second apart, and dots replace the colons of
// the time, which some file systems refuse.
QString ExportLauncher::resultFolderPath(const QString& directory, const QDateTime& startedAt)
{
    return directory + QLatin1Char('/') + startedAt.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss.zzz"))
        + QStringLiteral("_result");
}

QStringList ExportLauncher::arguments(
    const ExportRequest& request, const QString& resultFolder, const QString& workDir)
{
    QStringList args{QStringLiteral("-t"), resreport::timeText(request.from), resreport::timeText(request.to),
        QStringLiteral("-c"), QString::number(request.camera), QStringLiteral("-d"),
        QString::number(request.detect), QStringLiteral("-dir"), resultFolder + QLatin1Char('/'),
        QStringLiteral("-w"), workDir + QLatin1Char('/')};
    if (request.regularOnly)
        args << QStringLiteral("-detail") << resreport::kRegularRecording;
    return args;
}

ExportLauncher::Start ExportLauncher::start(const ExportRequest& request)
{
    if (busy())
        return Start::Busy;
    const QString folder = QDir(resultFolderPath(request.directory, request.startedAt)).absolutePath();
    if (!QDir().mkpath(folder)) {
        qWarning() << "export: cannot make the result folder" << folder;
        return Start::FolderFailed;
    }
    resultFolder_ = folder;
    const QString program = QDir::cleanPath(QDir::current().absoluteFilePath(kProgram));
    const QStringList args = arguments(request, folder, QDir::currentPath());
    qInfo().noquote() << "export:" << quotedForLog(QStringList{program} + args);

    // Both values may be left over from the last export; an old finishedSeen_ would let a failed
    // run pass as finished.
    pendingLine_.clear();
    finishedSeen_ = false;
    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // Connected before the process starts, since a failure can be signalled inside
    // QProcess::start(). In that case process_ is already null on return, and Started is still the
    // answer.
    connect(process_, &QProcess::readyRead, this, &ExportLauncher::readOutput);
    connect(
        process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &ExportLauncher::finished);
    connect(process_, &QProcess::errorOccurred, this, &ExportLauncher::failed);
    process_->start(program, args, QIODevice::ReadWrite);
    return Start::Started;
}

void ExportLauncher::readOutput()
{
    if (!process_)
        return;
    const QByteArray output = process_->readAll();
    if (output.isEmpty())
        return;
    qInfo().noquote() << "exporter:" << QString::fromUtf8(output).trimmed();
    pendingLine_ += output;
    // Whole lines only, so a mark split across two reads is still seen.
    int end = 0;
    while ((end = pendingLine_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pendingLine_.left(end + 1));
        // What follows the last newline stays for the next read: "progress 3/30\nexp" reports 3 of
        // 30 and keeps "exp".
        pendingLine_.remove(0, end + 1);
        // The line still has its ending here, because the mark includes "\r\n"; the same words
        // with a bare "\n" do not count.
        if (line == kFinishedMark)
            finishedSeen_ = true;
        const QRegularExpressionMatch match = kProgressLine.match(line);
        if (match.hasMatch())
            emit exportProgress(match.captured(1).toInt(), match.captured(2).toInt());
    }
    qInfo() << (finishedSeen_ ? "true" : "false");
}

void ExportLauncher::finished(int exitCode, QProcess::ExitStatus status)
{
    // The last lines may still be unread when the process ends, and the finishing mark is among
    // them, so they are taken in before the verdict.
    readOutput();
    const bool ok = status == QProcess::NormalExit && exitCode == 0 && finishedSeen_;
    if (ok)
        qInfo() << "export finished into" << resultFolder_;
    else
        qWarning() << "export failed: exit" << exitCode << (status == QProcess::NormalExit ? "" : "(crashed)")
                   << "into" << resultFolder_;
    // deleteLater() because this runs inside a signal of the process itself. process_ is cleared
    // before the emit, so a receiver may start the next export at once.
    process_->deleteLater();
    process_ = nullptr;
    emit exportFinish(ok);
}

void ExportLauncher::failed(QProcess::ProcessError error)
{
    // Only a failed start never reaches finished(); every other error does.
    if (error != QProcess::FailedToStart || !process_)
        return;
    const QString reason = process_->errorString();
    qWarning() << "export: the exporter could not start:" << reason;
    process_->deleteLater();
    process_ = nullptr;
    // Said from the event loop: the start may fail inside start(), before its
    // caller has shown that an export runs.
    QMetaObject::invokeMethod(
        this, [this, reason] { emit exportFailed(reason); }, Qt::QueuedConnection);
}

// The launcher is found again by its type among the direct children of the owner, which also
// deletes it.
ExportLauncher& ExportLauncher::of(QObject& owner)
{
    if (auto* launcher = owner.findChild<ExportLauncher*>(QString(), Qt::FindDirectChildrenOnly))
        return *launcher;
    return *new ExportLauncher(&owner);
}
