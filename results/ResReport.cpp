/*
 * Turns result rows into the text SQLite stores and back, and builds the statements that create,
 * fill and filter res_report. On the way in, rowValues formats times and integer lists and returns
 * values ready to bind to kInsertStatement. On the way out, buildQuery pairs a select with its
 * bind values, Query::prepare loads both into a QSqlQuery, and the parse functions decode the text
 * columns. Only createResultFile opens a database itself; the other functions work on their
 * arguments and keep nothing between calls.
 */
#include "results/ResReport.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace resreport {

const QString kFileName = QStringLiteral("ResStatistics.db");
const QString kArchiveDir = QStringLiteral("ResStatistics");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
const QString kRegularRecording = QStringLiteral("Regular recording");
// This mode belongs to the connection, not the file, so flush runs it again after each open.
const QString kWriterJournalPragma = QStringLiteral("PRAGMA journal_mode=TRUNCATE");

// idx is left out, so SQLite assigns it. The placeholders follow the order of rowValues; a change
// to one must be made in both.
const QString kInsertStatement = QStringLiteral("INSERT INTO res_report (roundstart, detectstart, "
                                                "idx_camera, idx_detect, roi_detail, roi_result, result, "
                                                "description) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");

QString createStatement()
{
    // Readers use "select *" with the Column positions, so the order of these columns must match
    // that enum. IF NOT EXISTS leaves an existing table and its rows alone and still succeeds.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS res_report("
                          "idx           INTEGER PRIMARY KEY,"
                          "roundstart    VARCHAR(32) NOT NULL,"
                          "detectstart   VARCHAR(32) NOT NULL,"
                          "idx_camera    INT NOT NULL,"
                          "idx_detect    INT NOT NULL,"
                          "roi_detail    TEXT NOT NULL,"
                          "roi_result    TEXT NOT NULL,"
                          "result        tinyint NOT NULL,"
                          "description   TEXT)");
}

bool createResultFile(const QString& fileName)
{
    const QString name = QStringLiteral("createResDB");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(fileName);
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(createStatement());
            if (!ok)
                qWarning() << "cannot create res_report in" << fileName << query.lastError().text();
        } else {
            qWarning() << "cannot open" << fileName << db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QString timeText(const QDateTime& time)
{
    return time.toString(kTimeFormat);
}

QDateTime parseTime(const QString& text)
{
    // Text in another form gives an invalid QDateTime rather than an error.
    return QDateTime::fromString(text, kTimeFormat);
}

QVector<int> latencyEntry(int latency_ms, int wordOut)
{
    // For 42 ms and a word written now the entry is {100, 42, 1}.
    return {kLatencyEntry, latency_ms, wordOut};
}

QString detailsJson(const QVector<QVector<int>>& details)
{
    QJsonArray outer;
    for (const QVector<int>& region : details) {
        QJsonArray inner;
        for (int value : region)
            inner.append(value);
        // An empty region is still appended as [], because readers take the region number from the
        // position in the outer array.
        outer.append(inner);
    }
    return QString::fromUtf8(QJsonDocument(outer).toJson(QJsonDocument::Compact));
}

QString resultsJson(const QVector<int>& results)
{
    QJsonArray array;
    for (int value : results)
        array.append(value);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

namespace {

// Stops at the first element that is not a number and leaves the earlier ones in `out`: [1,"a"]
// returns false with {1}. The callers discard that remainder.
bool toInts(const QJsonArray& array, QVector<int>& out)
{
    out.clear();
    out.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isDouble())
            return false;
        out.append(value.toInt());
    }
    return true;
}

} // namespace

bool parseDetails(const QString& json, QVector<QVector<int>>& details)
{
    details.clear();
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    // Empty or malformed text gives a null document and fails here, while "[]" succeeds with no
    // regions.
    if (!doc.isArray())
        return false;
    const QJsonArray outer = doc.array();
    details.reserve(outer.size());
    for (const QJsonValue& value : outer) {
        QVector<int> inner;
        if (!value.isArray() || !toInts(value.toArray(), inner)) {
            details.clear();
            return false;
        }
        details.append(inner);
    }
    return true;
}

bool parseResults(const QString& json, QVector<int>& results)
{
    results.clear();
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isArray() || !toInts(doc.array(), results)) {
        results.clear();
        return false;
    }
    return true;
}

QVariantList rowValues(const QDateTime& cycleStart, const QDateTime& detectStart, int camera, int detect,
    const QVector<QVector<int>>& details, const QVector<int>& results, int verdict,
    const QString& description)
{
    // Without idx, each value sits one place before its Column number: the verdict is at 6 here
    // and kVerdict is 7.
    return {timeText(cycleStart), timeText(detectStart), camera, detect, detailsJson(details),
        resultsJson(results), verdict, description};
}

bool Query::prepare(QSqlQuery& query) const
{
    // Preparing comes first because addBindValue fills the placeholders of the prepared statement
    // by position.
    if (isEmpty() || !query.prepare(statement))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return true;
}

Query buildQuery(const QDateTime& from, const QDateTime& to, int camera, int detect)
{
    Query query;
    // The statement is still empty here, so Query::prepare refuses the result.
    if (camera < -1 || detect < -1)
        return query;
    // The stored times are fixed-width text, so comparing text compares times; the
    // bounds keep their milliseconds so that a range ending at 23:59:59.999 holds
    // the rows of the day's last second.
    query.statement = QStringLiteral("select * from res_report where roundstart between ? and ?");
    // Both bounds are inclusive, and a `from` later than `to` matches no rows.
    query.values = {timeText(from), timeText(to)};
    // Each filter adds its placeholder and its value together, which keeps the two in step. Camera
    // 2 with detect -1 gives three placeholders and the values {from, to, 2}; 0 is a real filter,
    // not "all".
    if (detect != -1) {
        query.statement += QStringLiteral(" and idx_detect = ?");
        query.values.append(detect);
    }
    if (camera != -1) {
        query.statement += QStringLiteral(" and idx_camera = ?");
        query.values.append(camera);
    }
    return query;
}

} // namespace resreport
