#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVector>

class QSqlQuery;

// The table res_report of ResStatistics.db: one row per judged detection. Its
// text forms (times, the two JSON columns) are what other installations, the
// statistics search and the exporter read, so they never change.
//
// Pure functions and short-lived connections; createResultFile uses its own
// connection name, so it may run on any thread, but only on one at a time.
namespace resreport {

extern const QString kFileName; // "ResStatistics.db", the current day's file
extern const QString kArchiveDir; // "ResStatistics", one file per earlier day
extern const QString kTimeFormat; // "yyyy-MM-dd hh:mm:ss.zzz"

// Column positions of "select *".
enum Column {
    kIdx = 0,
    kRoundStart = 1,
    kDetectStart = 2,
    kCamera = 3,
    kDetect = 4,
    kDetail = 5,
    kResult = 6,
    kVerdict = 7,
    kDescription = 8,
};

// The description of the rows the periodic timer marks.
extern const QString kRegularRecording; // "Regular recording"

QString createStatement();
// The writers' journal: truncated rather than deleted at each commit. The file
// is written after every detection; deleting and making the journal again (and
// syncing its directory) each time cost the GUI thread about 0.4 ms per commit.
// As safe as the default against a power cut; an empty ResStatistics.db-journal
// stays beside the file.
extern const QString kWriterJournalPragma; // "PRAGMA journal_mode=TRUNCATE"
// Runs the create statement on `fileName` through the connection "createResDB".
// Callers may ignore the result; a failure is logged.
bool createResultFile(const QString& fileName = kFileName);

QString timeText(const QDateTime& time);
QDateTime parseTime(const QString& text);

// The entry a row's region details end with when the monitor measured what it
// added to the detection: [kLatencyEntry, milliseconds, how the word went out
// (1 written, 2 already on the board, 3 held)]. It follows the regions' entries,
// so their positions and roi_result stay as they were; no region function has
// this code, and readers look only at codes they know.
constexpr int kLatencyEntry = 100;
QVector<int> latencyEntry(int latency_ms, int wordOut);

// Compact JSON: [[1,40,10,500,0,50],[],[0,3,30,100,3]] and [1,0,1].
QString detailsJson(const QVector<QVector<int>>& details);
QString resultsJson(const QVector<int>& results);
// False (and the output emptied) when the text is not an array of that shape.
bool parseDetails(const QString& json, QVector<QVector<int>>& details);
bool parseResults(const QString& json, QVector<int>& results);

// The INSERT of one row, its eight values bound in column order.
extern const QString kInsertStatement;
QVariantList rowValues(const QDateTime& cycleStart, const QDateTime& detectStart, int camera, int detect,
    const QVector<QVector<int>>& details, const QVector<int>& results, int verdict,
    const QString& description);

// A row query: the statement with placeholders and the values to bind in order.
struct Query {
    QString statement; // empty when the filter is invalid
    QVariantList values;
    bool isEmpty() const { return statement.isEmpty(); }
    // Prepares `query` with the statement and binds the values; false when empty or rejected.
    bool prepare(QSqlQuery& query) const;
};

// Rows whose cycle start lies in [from, to], for one camera and/or detection (-1 = all).
// A camera or detection below -1 gives an empty query.
Query buildQuery(const QDateTime& from, const QDateTime& to, int camera, int detect);

} // namespace resreport
