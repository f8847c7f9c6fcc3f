#pragma once

#include "results/ResReport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVector>

// Daily result files as the monitor leaves them: ResStatistics.db for today and
// ResStatistics/<yyyy-MM-dd>.db for earlier days, real SQLite files written with
// the monitor's own create and insert statements.
namespace dayfiles {

struct Row {
    QDateTime cycleStart;
    QDateTime detectStart;
    int camera = 0;
    int detect = 0;
    QVector<QVector<int>> details;
    QVector<int> results;
    int verdict = 1;
    QString description;
};

inline QString archive(const QDate& day)
{
    return resreport::kArchiveDir + QLatin1Char('/') + day.toString(QStringLiteral("yyyy-MM-dd")) + ".db";
}

// Adds the rows to `file` (made with its table when missing) in one transaction.
inline bool write(const QString& file, const QVector<Row>& rows)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!resreport::createResultFile(file))
        return false;
    const QString name = QStringLiteral("dayFilesFixture");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open() && db.transaction()) {
            ok = true;
            QSqlQuery query(db);
            for (const Row& row : rows) {
                query.prepare(resreport::kInsertStatement);
                for (const QVariant& value : resreport::rowValues(row.cycleStart, row.detectStart, row.camera,
                         row.detect, row.details, row.results, row.verdict, row.description))
                    query.addBindValue(value);
                ok = query.exec() && ok;
            }
            ok = db.commit() && ok;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A row with raw JSON texts, for rows another program (or a fault) wrote.
inline bool writeRaw(const QString& file, const QString& roundStart, const QString& detectStart, int camera,
    int detect, const QString& detail, const QString& results, int verdict = 1)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!resreport::createResultFile(file))
        return false;
    const QString name = QStringLiteral("dayFilesFixture");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(resreport::kInsertStatement);
            for (const QVariant& value :
                QVariantList{roundStart, detectStart, camera, detect, detail, results, verdict, QString()})
                query.addBindValue(value);
            ok = query.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace dayfiles
