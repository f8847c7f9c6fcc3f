#include "results/HourlyCounterStore.h"

#include "app/Clock.h"
#include "app/TextFile.h"
#include "results/ResReport.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace {

const QString kConnection = QStringLiteral("dbResStatistics");
const QString kMergeConnection = QStringLiteral("dbResStatisticsMerge");
// Counts are written on the GUI thread, which also runs the interlock loop: a
// lock held by another program is waited for briefly, then the write is tried
// again later (the counts stay in memory meanwhile).
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=50");
const QString kMergeOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=500");
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
constexpr int kHours = 24;
// The stored day start keeps its 08:00 form; which day it is follows the
// calendar, like the rotation at midnight.
constexpr int kDayStartHour = 8;
constexpr int kRetry_ms = 2000;
// %1 takes a schema prefix: empty for the file itself, "main." or "current." while two files are
// merged.
const QString kCreateCounters
    = QStringLiteral("CREATE TABLE IF NOT EXISTS %1resstatistics(name TEXT, value1 TEXT, value2 TEXT)");

// Each number is followed by a blank, also the last one; readCounts() skips empty parts, so this
// adds no extra hour.
QString countsText(const std::array<int, kHours>& counts)
{
    QString text;
    for (int value : counts)
        text += QStringLiteral("%1 ").arg(value);
    return text;
}

// Whitespace-separated integers from hour 0 on; a damaged value ends the list.
void readCounts(const QString& text, std::array<int, kHours>& counts)
{
    const QStringList values = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int hour = 0; hour < kHours && hour < values.size(); ++hour) {
        bool ok = false;
        const int value = values[hour].toInt(&ok);
        if (!ok)
            return;
        // Hours not reached keep what the array held: "3 x 7" sets hour 0 to 3 and leaves the
        // others alone, so callers pass in zeroed counts.
        counts[static_cast<size_t>(hour)] = value;
    }
}

} // namespace

const QString HourlyCounterStore::kDayFile = QStringLiteral("restime.txt");

HourlyCounterStore::HourlyCounterStore(
    Clock& clock, int cameraCount, int detectCount, std::function<void()> onDayChange)
    : clock_(clock)
    , cameraCount_(qBound(0, cameraCount, kAll))
    , detectCount_(qBound(0, detectCount, kAll))
    , onDayChange_(std::move(onDayChange))
    , retryTimer_(clock.createTimer())
{
    retryTimer_->setSingleShot(true);
    retryTimer_->setCallback([this] {
        if (dirty_)
            write();
    });
    joinTimer_ = clock.createTimer();
    joinTimer_->setSingleShot(true);
    joinTimer_->setCallback([this] {
        if (dirty_)
            write();
    });
}

HourlyCounterStore::~HourlyCounterStore()
{
    // Counts still in memory (left for the rows' transaction, or a write that
    // failed) get one more try rather than going with the program.
    if (dirty_)
        write();
    closeConnection();
    QSqlDatabase::removeDatabase(kConnection);
}

QString HourlyCounterStore::rowName(int camera, int detect)
{
    return QStringLiteral("C%1_D%2").arg(camera).arg(detect);
}

// Visits every stored row, totals included, so that load() and write() agree on the set. With 2
// cameras and 3 detections these are 2 x (3 + 1) + 3 + 1 = 12 rows.
template <class Visit> void HourlyCounterStore::forEachRow(Visit visit) const
{
    for (int c = 0; c < cameraCount_; ++c) {
        for (int d = 0; d < detectCount_; ++d)
            visit(c, d);
        visit(c, kAll);
    }
    for (int d = 0; d < detectCount_; ++d)
        visit(kAll, d);
    visit(kAll, kAll);
}

bool HourlyCounterStore::openConnection()
{
    QSqlDatabase db = QSqlDatabase::contains(kConnection)
        ? QSqlDatabase::database(kConnection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    if (db.isOpen())
        return true;
    db.setDatabaseName(resreport::kFileName);
    db.setConnectOptions(kConnectOptions);
    if (!db.open()) {
        qWarning() << "cannot open" << resreport::kFileName << db.lastError().text();
        return false;
    }
    QSqlQuery(db).exec(resreport::kWriterJournalPragma);
    return true;
}

// The connection stays registered under its name, so openConnection() can reuse it; only the
// destructor removes it.
void HourlyCounterStore::closeConnection()
{
    if (QSqlDatabase::contains(kConnection))
        QSqlDatabase::database(kConnection, false).close();
}

bool HourlyCounterStore::open()
{
    if (!QFileInfo::exists(resreport::kFileName))
        resreport::createResultFile(resreport::kFileName);
    if (!openConnection())
        return false;
    // load() leaves the block of a missing row untouched, so all blocks are zeroed first.
    blocks_ = {};
    // These counts may belong to an earlier day. They stay in place until the dayCheck() of the
    // next count() archives their file and clears them.
    load();
    closeConnection();
    readDayStart();
    return true;
}

void HourlyCounterStore::load()
{
    QSqlQuery query(QSqlDatabase::database(kConnection, false));
    forEachRow([&](int camera, int detect) {
        query.prepare(QStringLiteral("select value1 ,value2 from resstatistics where name=?"));
        query.addBindValue(rowName(camera, detect));
        if (!query.exec() || !query.next())
            return; // a missing row (or table) counts from zero
        HourlyCounts& block = blocks_[index(camera, detect)];
        readCounts(query.value(0).toString(), block.pass);
        readCounts(query.value(1).toString(), block.ng);
    });
}

bool HourlyCounterStore::write()
{
    dirty_ = true;
    if (!openConnection()) {
        retryTimer_->start(kRetry_ms);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    // All rows or none, so the file never holds a half-written set of counters.
    bool written = db.transaction();
    if (!written)
        qWarning() << "cannot write the counters" << db.lastError().text();
    written = written && writeRows(db);
    if (written && !db.commit()) {
        qWarning() << "cannot commit the counters" << db.lastError().text();
        written = false;
    }
    if (!written) {
        db.rollback();
        // The counts stay in memory and go with the next count or the retry.
        closeConnection();
        retryTimer_->start(kRetry_ms);
        return false;
    }
    dirty_ = false;
    joinTimer_->stop();
    return true;
}

bool HourlyCounterStore::writeWithin(QSqlDatabase& db)
{
    return !dirty_ || writeRows(db);
}

void HourlyCounterStore::joinedWriteCommitted()
{
    dirty_ = false;
    joinTimer_->stop();
}

bool HourlyCounterStore::writeRows(QSqlDatabase& db)
{
    QSqlQuery query(db);
    // A new day's file has only res_report: the counters get their table and rows back.
    query.exec(kCreateCounters.arg(QString()));
    // One update statement for every row: preparing it for each cost as much as the update.
    QSqlQuery update(db);
    if (!update.prepare(QStringLiteral("update resstatistics set value1 = ?, value2 = ? where name = ?"))) {
        qWarning() << "cannot write the counters" << update.lastError().text();
        return false;
    }
    // The first failure ends the try (each further one would wait for the lock too).
    bool written = true;
    forEachRow([&](int camera, int detect) {
        if (!written)
            return;
        const HourlyCounts& block = blocks_[index(camera, detect)];
        const QString name = rowName(camera, detect);
        update.bindValue(0, countsText(block.pass));
        update.bindValue(1, countsText(block.ng));
        update.bindValue(2, name);
        const bool updated = update.exec();
        if (updated && update.numRowsAffected() > 0)
            return;
        QString error = update.lastError().text();
        if (updated) { // a row the file lacks
            query.prepare(QStringLiteral("insert into resstatistics(name, value1, value2) values(?, ?, ?)"));
            query.addBindValue(name);
            query.addBindValue(countsText(block.pass));
            query.addBindValue(countsText(block.ng));
            if (query.exec())
                return;
            error = query.lastError().text();
        }
        qWarning() << "cannot write the counters of" << name << error;
        written = false;
    });
    return written;
}

void HourlyCounterStore::countsChanged()
{
    dirty_ = true;
    if (joined_) {
        // The rows of this verdict follow; the counts go in their transaction.
        if (!joinTimer_->isActive())
            joinTimer_->start(kJoinWait_ms);
        return;
    }
    write();
}

bool HourlyCounterStore::count(int hour, bool passed, int camera, int detect)
{
    dayCheck();
    if (hour < 0 || hour >= kHours || camera < 0 || camera >= cameraCount_ || detect < 0
        || detect >= detectCount_) {
        qWarning() << "count ignored: hour" << hour << "camera" << camera << "detect" << detect;
        return false;
    }
    // The rows for all detections and all cameras add up what their names say.
    for (int block : {index(camera, detect), index(camera, kAll), index(kAll, detect), index(kAll, kAll)}) {
        HourlyCounts& counts = blocks_[static_cast<size_t>(block)];
        ++(passed ? counts.pass : counts.ng)[static_cast<size_t>(hour)];
    }
    if (held_) {
        dirty_ = true;
        return true;
    }
    if (joined_) {
        countsChanged();
        return true;
    }
    return write();
}

void HourlyCounterStore::holdWrites(bool hold)
{
    held_ = hold;
    if (!hold && dirty_)
        countsChanged();
}

QDateTime HourlyCounterStore::dayStartFor(const QDate& day)
{
    return QDateTime(day, QTime(kDayStartHour, 0));
}

QDate HourlyCounterStore::dayOfCurrentFile()
{
    // Without restime.txt the file's own rows tell its day; a file without rows
    // is today's. A start before 08:00 must not file today's rows under yesterday.
    QDate day = clock_.now().date();
    if (!openConnection())
        return day;
    {
        QSqlQuery query(QSqlDatabase::database(kConnection, false));
        // max() gives one row even for an empty table, with a null in it, so it is isValid() and
        // not next() that tells whether a time was found. The query must be gone before
        // closeConnection(), hence the block.
        if (query.exec(QStringLiteral("select max(roundstart) from res_report")) && query.next()) {
            const QDateTime newest = resreport::parseTime(query.value(0).toString());
            if (newest.isValid())
                day = newest.date();
        }
    }
    closeConnection();
    return day;
}

void HourlyCounterStore::readDayStart()
{
    QByteArray content;
    if (textfile::read(kDayFile, content)) {
        bool ok = false;
        const qint64 seconds = content.trimmed().toLongLong(&ok);
        // Zero and negative numbers are treated as damaged too.
        if (ok && seconds > 0) {
            dayStart_ = QDateTime::fromSecsSinceEpoch(seconds);
            return;
        }
        // A damaged value would name the archive file after a wrong day.
        qWarning() << kDayFile << "is damaged:" << content.left(100) << "- the statistics day restarts";
    }
    // Stored at once, so the next start reads the day from restime.txt and need not work it out
    // from the rows again.
    storeDayStart(dayStartFor(dayOfCurrentFile()));
}

void HourlyCounterStore::storeDayStart(const QDateTime& start)
{
    dayStart_ = start;
    if (!textfile::writeAtomically(kDayFile, QByteArray::number(start.toSecsSinceEpoch())))
        qWarning() << "cannot write" << kDayFile;
}

void HourlyCounterStore::dayCheck()
{
    if (!dayStart_.isValid())
        readDayStart();
    const QDate today = clock_.now().date();
    if (dayStart_.date() == today)
        return;

    // Counts still waiting for a row belong to the day that ended.
    if (dirty_)
        write();
    closeConnection();
    const QString dir = QFileInfo(resreport::kArchiveDir).absoluteFilePath();
    const QString archive = QStringLiteral("%1/%2.db").arg(dir, dayStart_.date().toString(kDayFormat));
    qInfo() << "statistics day ends, moving" << resreport::kFileName << "to" << archive;
    if (archiveCurrentFile(archive)) {
        qInfo() << QStringLiteral("rename %1.db success").arg(dayStart_.date().toString(kDayFormat));
        resreport::createResultFile(resreport::kFileName);
        // The new file starts the day with empty counters.
        blocks_ = {};
        dirty_ = false;
        if (onDayChange_)
            onDayChange_();
    } else {
        qWarning() << "fail rename";
    }
    storeDayStart(dayStartFor(today));
}

bool HourlyCounterStore::archiveCurrentFile(const QString& archive)
{
    // Nothing to archive counts as success, so dayCheck() goes on to make a new file and clear the
    // counts.
    if (!QFileInfo::exists(resreport::kFileName))
        return true;
    if (!QDir().mkpath(QFileInfo(archive).absolutePath()))
        return false;
    if (!QFileInfo::exists(archive))
        return QFile::rename(resreport::kFileName, archive);

    // The same day again (clock set back, restime.txt lost): the rows and the
    // counts join that day's file, where a search for the day looks for them.
    // What is merged leaves the current file in the same transaction, so a crash
    // before the file is removed cannot merge it twice at the next start.
    const QString current = QFileInfo(resreport::kFileName).absoluteFilePath();
    bool merged = false;
    {
        // The connection and its query are confined to this block, since removeDatabase() below
        // needs every user of the connection to be gone.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kMergeConnection);
        db.setDatabaseName(archive);
        db.setConnectOptions(kMergeOptions);
        if (db.open()) {
            QSqlQuery query(db);
            // Puts both files under one connection: "main" is the archive and "current" the result
            // file, so one transaction can cover them. This is done before the transaction begins,
            // and the detach waits until it has ended.
            query.prepare(QStringLiteral("ATTACH DATABASE ? AS current"));
            query.addBindValue(current);
            if (query.exec()) {
                // The chain stops at the first failure, so the commit is reached only after every
                // step worked. The second create statement is made by text replacement and relies
                // on createStatement() containing "EXISTS res_report" exactly. The idx of the
                // current file only sets the order of the copied rows and is not copied itself.
                merged = db.transaction() && query.exec(resreport::createStatement())
                    && query.exec(resreport::createStatement().replace(
                        QLatin1String("EXISTS res_report"), QLatin1String("EXISTS current.res_report")))
                    && query.exec(QStringLiteral(
                        "INSERT INTO main.res_report(roundstart, detectstart, idx_camera, idx_detect, "
                        "roi_detail, roi_result, result, description) SELECT roundstart, detectstart, "
                        "idx_camera, idx_detect, roi_detail, roi_result, result, description "
                        "FROM current.res_report ORDER BY idx"))
                    && query.exec(QStringLiteral("DELETE FROM current.res_report")) && mergeCounters(query)
                    && db.commit();
                if (!merged) {
                    qWarning() << "cannot merge into" << archive << query.lastError().text()
                               << db.lastError().text();
                    db.rollback();
                }
                query.exec(QStringLiteral("DETACH DATABASE current"));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kMergeConnection);
    return merged && QFile::remove(resreport::kFileName);
}

// Adds the counters of the current file to those of the archive, row by row. It runs inside the
// transaction of archiveCurrentFile(), so returning false midway has the rows already changed
// rolled back.
bool HourlyCounterStore::mergeCounters(QSqlQuery& query)
{
    // Either file may lack the table, and the statements below would fail without it.
    if (!query.exec(kCreateCounters.arg(QStringLiteral("main.")))
        || !query.exec(kCreateCounters.arg(QStringLiteral("current."))))
        return false;
    struct Row {
        QString name;
        HourlyCounts counts;
    };
    // All rows are read before any is written, because the loop below prepares new statements on
    // the same query object, which ends the running SELECT.
    QVector<Row> rows;
    if (!query.exec(QStringLiteral("SELECT name, value1, value2 FROM current.resstatistics ORDER BY rowid")))
        return false;
    while (query.next()) {
        Row row{query.value(0).toString(), {}};
        readCounts(query.value(1).toString(), row.counts.pass);
        readCounts(query.value(2).toString(), row.counts.ng);
        rows.append(row);
    }
    for (Row& row : rows) {
        query.prepare(QStringLiteral("SELECT value1, value2 FROM main.resstatistics WHERE name = ?"));
        query.addBindValue(row.name);
        if (!query.exec())
            return false;
        const bool stored = query.next();
        if (stored) {
            HourlyCounts earlier;
            readCounts(query.value(0).toString(), earlier.pass);
            readCounts(query.value(1).toString(), earlier.ng);
            for (int hour = 0; hour < kHours; ++hour) {
                // Hour by hour: "3 1" in the archive and "2 0" in the current file give 5 and 1,
                // and hours missing from a short list count as 0.
                row.counts.pass[static_cast<size_t>(hour)] += earlier.pass[static_cast<size_t>(hour)];
                row.counts.ng[static_cast<size_t>(hour)] += earlier.ng[static_cast<size_t>(hour)];
            }
        }
        // Both statements take the two values first and the name last, so the same three bindings
        // fit either one.
        query.prepare(stored
                ? QStringLiteral("UPDATE main.resstatistics SET value1 = ?, value2 = ? WHERE name = ?")
                : QStringLiteral("INSERT INTO main.resstatistics(value1, value2, name) VALUES(?, ?, ?)"));
        query.addBindValue(countsText(row.counts.pass));
        query.addBindValue(countsText(row.counts.ng));
        query.addBindValue(row.name);
        if (!query.exec())
            return false;
    }
    // Emptied in the same transaction as the additions, so merging this file once more would add
    // nothing.
    return query.exec(QStringLiteral("DELETE FROM current.resstatistics"));
}
