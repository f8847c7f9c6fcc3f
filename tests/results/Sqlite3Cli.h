#pragma once

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// Reads and prepares result files the way an operator or another program would:
// with the sqlite3 command-line tool, so the stored text is checked as it lies
// on disk, not as our own reader would parse it.
namespace sqlite3cli {

// The rows of `sql` on `file`, one line each, columns joined by '|'.
inline QStringList query(const QString& file, const QString& sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {file, sql});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {QStringLiteral("sqlite3 failed: ") + QString::fromUtf8(process.readAllStandardError())};
    return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs statements on `file`; false when sqlite3 reports an error.
inline bool run(const QString& file, const QString& sql)
{
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {file, sql});
    return process.waitForFinished(10000) && process.exitCode() == 0
        && process.readAllStandardError().isEmpty();
}

} // namespace sqlite3cli
