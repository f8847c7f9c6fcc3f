#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

// Reading stored result rows over a time range: one file per day, the current
// day's ResStatistics.db and ./ResStatistics/<yyyy-MM-dd>.db for earlier days.
// Used by the statistics and temperature searches on the search worker and by
// the exporter program.
//
// Each walk opens its files read-only through its own connection name, so it
// may run on any thread; two walks at once need two names.
namespace resultwalk {

// One day of a walk: the file that holds it and the part of the range it covers.
struct DayRange {
    QDate day;
    QString file;
    QDateTime from;
    QDateTime to;
};

// The days from `from` to `to`: each day's file below `root` (the current file
// for `today`), from the range start (then midnight) to the range end on its last
// day, else to 23:59:59.999.
QVector<DayRange> dayRanges(
    const QDateTime& from, const QDateTime& to, const QDate& today, const QString& root);

// One stored row, as text where the table holds text.
struct StoredRow {
    QString roundStart;
    QString detectStart;
    int camera = 0;
    int detect = 0;
    QString detail; // roi_detail JSON
    QString results; // roi_result JSON
    int verdict = 1;
    QString description;
};

struct WalkReport {
    int days = 0; // days in the range
    int daysRead = 0;
    int daysMissing = 0; // no file: nothing was recorded that day
    QString unreadableFile; // the first file that could not be read, if any
    int rows = 0;
    bool stopped = false; // asked to stop before the end
    bool complete() const { return unreadableFile.isEmpty() && !stopped; }
};

// Which columns a walk reads; the others stay empty. Turning every stored text
// into a QString is most of a walk's cost.
enum class RowFields {
    All,
    Verdicts, // times, camera, detection, roi_result, result
    Details, // times, camera, detection, roi_detail
};

struct WalkOptions {
    int camera = -1; // -1 all
    int detect = -1; // -1 all
    RowFields fields = RowFields::All;
    QString connectionName = QStringLiteral("ResDB");
    // The searches end at the first file they cannot read, as the operator
    // expects the days in order; the exporter goes on and reports it.
    bool stopAtUnreadable = true;
    const std::atomic<bool>* stop = nullptr; // checked between rows
    // Called after each day (read, missing or not) with the days done and the day count.
    std::function<void(int done, int total)> progress;
};

// Runs the row query of every day of the range and hands each row to `visit`.
WalkReport walk(const QDateTime& from, const QDateTime& to, const QDate& today, const QString& root,
    const WalkOptions& options, const std::function<void(const StoredRow&)>& visit);

// The stored time text "yyyy-MM-dd hh:mm:ss.zzz" as milliseconds since 1970 (UTC)
// for a local time; false when the text is not in that form. Much faster than
// parsing a QDateTime, which a search over a month of rows would feel.
class StoredTimes {
public:
    bool toMs(const QString& text, qint64& ms);
    // The same for a local date-time: converting each one on its own looks the
    // time zone up every time.
    qint64 toMs(const QDateTime& time);

private:
    qint64 hourStart_ms(const QDate& day, int hour);

    QDate cachedDay_;
    int cachedHour_ = -1;
    qint64 cachedHour_ms_ = 0;
};

// Integer arrays as the writer stores them ([1,0,1] and [[9,80,60,120,90],[]]),
// read without building JSON documents; false (and emptied) on anything else,
// so the caller can fall back to the JSON reader.
bool parseIntArray(const QString& text, QVector<int>& values);
bool parseIntArrays(const QString& text, QVector<QVector<int>>& arrays);
// The fast readers, then the JSON reader for forms they do not know.
bool readResults(const QString& text, QVector<int>& values);
bool readDetails(const QString& text, QVector<QVector<int>>& arrays);

} // namespace resultwalk
