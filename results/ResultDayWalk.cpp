/*
 * Reads stored result rows one day file at a time and turns their stored text into numbers. walk
 * cuts the range into days with dayRanges, passes over days without a file and gives each other
 * day to readDay, which opens a connection, runs the row query and hands the rows to the visitor
 * in turn. The time and array readers further down work on the text fields of such a row and don't
 * depend on a walk being in progress. StoredTimes remembers an hour between calls, so one object
 * must not serve two threads at once.
 */
#include "results/ResultDayWalk.h"

#include "results/ResReport.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace resultwalk {

namespace {

// Read-only: a search never creates or changes a day's file. The writer may be
// committing to today's file meanwhile, hence the short wait.
const QString kReadOptions = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=500");

// The columns in the positions of "select *", the unread ones as NULL.
QString selectedColumns(RowFields fields)
{
    // The NULL placeholders keep each remaining column at its position in resreport::Column, so
    // readDay uses the same indexes for every choice of fields and an unread column arrives as
    // empty text.
    switch (fields) {
    case RowFields::Verdicts:
        return QStringLiteral(
            "select idx, roundstart, detectstart, idx_camera, idx_detect, NULL, roi_result, "
            "result, NULL");
    case RowFields::Details:
        return QStringLiteral(
            "select idx, roundstart, detectstart, idx_camera, idx_detect, roi_detail, NULL, "
            "result, NULL");
    case RowFields::All:
        break;
    }
    return QStringLiteral("select *");
}

// Any day other than `today` maps to the archive folder: 2024-03-05 below root "data" gives
// data/ResStatistics/2024-03-05.db. An empty root means the working directory.
QString dayFile(const QDate& day, const QDate& today, const QString& root)
{
    const QDir dir(root.isEmpty() ? QStringLiteral(".") : root);
    if (day == today)
        return dir.filePath(resreport::kFileName);
    return dir.filePath(
        resreport::kArchiveDir + QLatin1Char('/') + day.toString(QStringLiteral("yyyy-MM-dd")) + ".db");
}

enum class DayResult { Read, Unreadable, Stopped };

// Adds to `rows` rather than setting it, so the count runs on across the days of a walk.
// Unreadable is returned only before the first row is visited; after Stopped, the rows already
// handed over stay counted.
DayResult readDay(const DayRange& range, const WalkOptions& options,
    const std::function<void(const StoredRow&)>& visit, int& rows)
{
    DayResult result = DayResult::Read;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), options.connectionName);
        db.setDatabaseName(range.file);
        db.setConnectOptions(kReadOptions);
        if (!db.open()) {
            qWarning() << "cannot open" << range.file << db.lastError().text();
            result = DayResult::Unreadable;
        } else {
            QSqlQuery query(db);
            // Rows are read once, front to back, so Qt need not keep earlier ones in memory.
            query.setForwardOnly(true);
            resreport::Query select
                = resreport::buildQuery(range.from, range.to, options.camera, options.detect);
            const QString all = QStringLiteral("select *");
            // Only the column list at the front is exchanged; the conditions and the order of the
            // bound values stay as built. An empty statement, as for a camera below -1, doesn't
            // match, stays empty and makes prepare fail, so the day counts as unreadable.
            if (select.statement.startsWith(all))
                select.statement.replace(0, all.size(), selectedColumns(options.fields));
            if (!select.prepare(query) || !query.exec()) {
                qWarning() << "cannot read" << range.file << query.lastError().text();
                result = DayResult::Unreadable;
            } else {
                // One object is refilled for every row, so a visitor that wants to keep a row must
                // copy it.
                StoredRow row;
                while (query.next()) {
                    // Checked after the fetch but before the visit: once the flag is seen, no
                    // further row reaches the visitor.
                    if (options.stop && options.stop->load(std::memory_order_relaxed)) {
                        result = DayResult::Stopped;
                        break;
                    }
                    row.roundStart = query.value(resreport::kRoundStart).toString();
                    row.detectStart = query.value(resreport::kDetectStart).toString();
                    row.camera = query.value(resreport::kCamera).toInt();
                    row.detect = query.value(resreport::kDetect).toInt();
                    row.detail = query.value(resreport::kDetail).toString();
                    row.results = query.value(resreport::kResult).toString();
                    row.verdict = query.value(resreport::kVerdict).toInt();
                    row.description = query.value(resreport::kDescription).toString();
                    ++rows;
                    visit(row);
                }
            }
        }
        db.close();
    }
    // The connection may be removed only when no QSqlDatabase or QSqlQuery uses it any more; the
    // inner block above ends their lifetime first. The name is then free for the next day.
    QSqlDatabase::removeDatabase(options.connectionName);
    return result;
}

} // namespace

// From March 30 10:00 to April 1 08:00 gives three entries: 10:00 to the end of the 30th, the
// whole 31st, and midnight to 08:00. An invalid end or a start after the end gives none.
QVector<DayRange> dayRanges(
    const QDateTime& from, const QDateTime& to, const QDate& today, const QString& root)
{
    QVector<DayRange> days;
    if (!from.isValid() || !to.isValid())
        return days;
    QDateTime at = from;
    while (at <= to) {
        const QDate day = at.date();
        // The whole date, not only the day of the month: a range of more than a
        // month meets the end's day of month before its last day.
        const QDateTime end = day == to.date() ? to : QDateTime(day, QTime(23, 59, 59, 999));
        days.append(DayRange{day, dayFile(day, today, root), at, end});
        at = QDateTime(day.addDays(1), QTime(0, 0));
    }
    return days;
}

WalkReport walk(const QDateTime& from, const QDateTime& to, const QDate& today, const QString& root,
    const WalkOptions& options, const std::function<void(const StoredRow&)>& visit)
{
    WalkReport report;
    const QVector<DayRange> days = dayRanges(from, to, today, root);
    // Set before the loop, so after an early end daysRead and daysMissing together can be less
    // than days.
    report.days = days.size();
    for (int i = 0; i < days.size(); ++i) {
        if (options.stop && options.stop->load(std::memory_order_relaxed)) {
            report.stopped = true;
            break;
        }
        const DayRange& range = days[i];
        // Tested before opening, because a read-only open of an absent file fails and would count
        // the day as unreadable instead of missing.
        if (!QFileInfo::exists(range.file)) {
            ++report.daysMissing;
        } else {
            const DayResult result = readDay(range, options, visit, report.rows);
            // Leaves before the progress call, so a day cut short is not reported as done.
            if (result == DayResult::Stopped) {
                report.stopped = true;
                break;
            }
            if (result == DayResult::Unreadable) {
                if (report.unreadableFile.isEmpty())
                    report.unreadableFile = range.file;
                if (options.stopAtUnreadable)
                    break;
            } else {
                ++report.daysRead;
            }
        }
        if (options.progress)
            options.progress(i + 1, days.size());
    }
    return report;
}

// --- stored times --------------------------------------------------------------------

namespace {

// The caller must make sure that `count` characters exist. Only ASCII digits pass; on false,
// `value` holds a partial number.
bool digits(const QChar* text, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const ushort c = text[i].unicode();
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

bool StoredTimes::toMs(const QString& text, qint64& ms)
{
    if (text.size() != 23)
        return false;
    const QChar* c = text.constData();
    if (c[4] != QLatin1Char('-') || c[7] != QLatin1Char('-') || c[10] != QLatin1Char(' ')
        || c[13] != QLatin1Char(':') || c[16] != QLatin1Char(':') || c[19] != QLatin1Char('.'))
        return false;
    int year, month, day, hour, minute, second, milli;
    if (!digits(c, 4, year) || !digits(c + 5, 2, month) || !digits(c + 8, 2, day) || !digits(c + 11, 2, hour)
        || !digits(c + 14, 2, minute) || !digits(c + 17, 2, second) || !digits(c + 20, 3, milli))
        return false;
    // Without this test the sum below would silently carry a minute of 75 into the next hour.
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    ms = hourStart_ms(date, hour) + minute * 60000LL + second * 1000LL + milli;
    return true;
}

qint64 StoredTimes::toMs(const QDateTime& time)
{
    // The cached hour is in local time, so other time specs are converted directly.
    if (time.timeSpec() != Qt::LocalTime)
        return time.toMSecsSinceEpoch();
    const QTime t = time.time();
    return hourStart_ms(time.date(), t.hour()) + t.minute() * 60000LL + t.second() * 1000LL + t.msec();
}

qint64 StoredTimes::hourStart_ms(const QDate& day, int hour)
{
    // Rows come in time order, so nearly every row falls in the hour before it;
    // local time only shifts (daylight saving) on whole hours.
    if (day != cachedDay_ || hour != cachedHour_) {
        cachedDay_ = day;
        cachedHour_ = hour;
        cachedHour_ms_ = QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch();
    }
    return cachedHour_ms_;
}

// --- integer arrays ------------------------------------------------------------------

namespace {

// Points into the caller's text, which must outlive it. Each reader skips blanks first. A failed
// read doesn't restore the position, so callers give up instead of trying another form.
struct Cursor {
    const QChar* at;
    const QChar* end;

    void skipBlanks()
    {
        while (at < end
            && (*at == QLatin1Char(' ') || *at == QLatin1Char('\t') || *at == QLatin1Char('\n')
                || *at == QLatin1Char('\r')))
            ++at;
    }
    bool take(char c)
    {
        skipBlanks();
        if (at < end && *at == QLatin1Char(c)) {
            ++at;
            return true;
        }
        return false;
    }
    bool peek(char c)
    {
        skipBlanks();
        return at < end && *at == QLatin1Char(c);
    }
    // Up to nine digits, so no value overflows; longer numbers go to the JSON reader.
    bool integer(int& value)
    {
        skipBlanks();
        bool negative = false;
        if (at < end && *at == QLatin1Char('-')) {
            negative = true;
            ++at;
        }
        int count = 0;
        value = 0;
        while (at < end && at->unicode() >= '0' && at->unicode() <= '9') {
            if (++count > 9)
                return false;
            value = value * 10 + (at->unicode() - '0');
            ++at;
        }
        // Rejects a lone minus sign and a missing number, which also makes "[1,]" fail.
        if (count == 0)
            return false;
        if (negative)
            value = -value;
        return true;
    }
    // The empty array is settled before the loop, since each round demands a number. On false,
    // `values` may be partly filled; parseIntArray and parseIntArrays clear their output then.
    bool array(QVector<int>& values)
    {
        values.clear();
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        for (;;) {
            int value = 0;
            if (!integer(value))
                return false;
            values.append(value);
            if (take(']'))
                return true;
            if (!take(','))
                return false;
        }
    }
    bool atEnd()
    {
        skipBlanks();
        return at == end;
    }
};

} // namespace

bool parseIntArray(const QString& text, QVector<int>& values)
{
    Cursor cursor{text.constData(), text.constData() + text.size()};
    // The atEnd test refuses text after the closing bracket, such as "[1] 2".
    if (cursor.array(values) && cursor.atEnd())
        return true;
    values.clear();
    return false;
}

// For "[[9,80],[]]" the first round appends 9,80 and takes the comma, the second appends an empty
// array and takes the outer bracket. Empty inner arrays are kept, so an array's index matches its
// place in the text.
bool parseIntArrays(const QString& text, QVector<QVector<int>>& arrays)
{
    arrays.clear();
    Cursor cursor{text.constData(), text.constData() + text.size()};
    bool ok = cursor.take('[');
    if (ok && !cursor.take(']')) {
        QVector<int> inner;
        for (;;) {
            if (!cursor.peek('[') || !cursor.array(inner)) {
                ok = false;
                break;
            }
            arrays.append(inner);
            if (cursor.take(']'))
                break;
            if (!cursor.take(',')) {
                ok = false;
                break;
            }
        }
    }
    if (ok && cursor.atEnd())
        return true;
    arrays.clear();
    return false;
}

bool readResults(const QString& text, QVector<int>& values)
{
    // The JSON reader runs only when the fast one refuses, for example at a ten-digit number.
    return parseIntArray(text, values) || resreport::parseResults(text, values);
}

bool readDetails(const QString& text, QVector<QVector<int>>& arrays)
{
    return parseIntArrays(text, arrays) || resreport::parseDetails(text, arrays);
}

} // namespace resultwalk
