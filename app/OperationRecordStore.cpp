#include "app/OperationRecordStore.h"

#include "app/Clock.h"
#include "app/TextFile.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kRecordFile = QStringLiteral("RECORD.db");
const QString kArchiveDir = QStringLiteral("RECORD");
// Entries that could not reach RECORD.db yet, so that a kill does not lose them.
const QString kWaitFile = QStringLiteral("RECORD.wait");
const QString kDayFile = QStringLiteral("time.txt");
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");
const QString kCreateTable = QStringLiteral("CREATE TABLE IF NOT EXISTS RECORD(recordtime     VARCHAR(255),"
                                            "recordpassword VARCHAR(255),remarks        VARCHAR(1024))");
const QString kFirstRow = QStringLiteral("INSERT INTO RECORD ('recordtime', 'recordpassword', 'remarks')"
                                         "VALUES ('00.00.00', 'auto', '自动条目,生成新的数据库')");
// A record file held locked by another program must not stall the machine's cycle.
const QString kConnectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=50");
// Entries waiting for a file that stays unwritable; past this the oldest are given up.
constexpr int kMaxPendingEntries = 10000;

// Entry numbers handed to the text lookup by userLevelText() for the three user levels.
constexpr int kEntryAdvanced = 154;
constexpr int kEntryPrimary = 155;
constexpr int kEntryUnlogged = 156;

// Rejects impossible dates as well as wrong formats: "2024-02-30" and an empty string are both no
// day.
bool isDay(const QString& text)
{
    return QDate::fromString(text, kDayFormat).isValid();
}

// Runs `work` on a short-lived connection to `fileName`.
bool withConnection(
    const QString& connectionName, const QString& fileName, const std::function<bool(QSqlDatabase&)>& work)
{
    bool ok = false;
    {
        // The inner scope destroys this handle before removeDatabase() runs. Qt warns and leaves
        // queries unusable when a connection is removed while a handle to it still exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(fileName);
        db.setConnectOptions(kConnectOptions);
        ok = db.open() && work(db);
        // The error is read before close(), while it still describes the failed step.
        if (!ok)
            qWarning() << fileName << db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return ok;
}

// Runs one unprepared statement; a failure is logged with the first 80 characters of the
// statement.
bool exec(QSqlQuery& query, const QString& statement)
{
    if (query.exec(statement))
        return true;
    qWarning() << statement.left(80) << query.lastError().text();
    return false;
}

} // namespace

OperationRecordStore::OperationRecordStore(
    Clock& clock, LoginLevel loginLevel, TextLookup text, const QString& connectionName)
    : clock_(clock)
    , loginLevel_(std::move(loginLevel))
    , text_(std::move(text))
    , connectionName_(connectionName)
{ }

OperationRecordStore::~OperationRecordStore()
{
    // close() lets go of its own handle on return, so none from here is left when the connection
    // name is removed.
    close();
    QSqlDatabase::removeDatabase(connectionName_);
}

bool OperationRecordStore::createRecordFile(const QString& fileName)
{
    return withConnection(QStringLiteral("dbRecordCreate"), fileName, [](QSqlDatabase& db) {
        QSqlQuery query(db);
        return exec(query, kCreateTable) && exec(query, kFirstRow);
    });
}

bool OperationRecordStore::open()
{
    if (!waitFileRead_)
        loadWaitingEntries();
    if (!QFileInfo::exists(kRecordFile) && !createRecordFile(kRecordFile))
        qWarning() << "cannot create" << kRecordFile;
    QSqlDatabase db = QSqlDatabase::contains(connectionName_)
        ? QSqlDatabase::database(connectionName_, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    if (db.isOpen())
        return true;
    db.setDatabaseName(kRecordFile);
    db.setConnectOptions(kConnectOptions);
    if (!db.open()) {
        qWarning() << "cannot open" << kRecordFile << db.lastError().text();
        return false;
    }
    // An empty file (cut off while it was being made) is a record file without its table.
    if (!db.tables().contains(QStringLiteral("RECORD"))) {
        QSqlQuery query(db);
        if (exec(query, kCreateTable) && exec(query, kFirstRow))
            qWarning() << kRecordFile << "had no record table; it was added";
    }
    return true;
}

void OperationRecordStore::close()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    // The connection stays registered under its name after closing, so open() can pick it up
    // again.
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (db.isOpen())
        db.close();
}

QString OperationRecordStore::userLevelText() const
{
    // Without a callback the level counts as 0. Level 2 gives entry 154, level 1 gives 155 and any
    // other value 156.
    const int level = loginLevel_ ? loginLevel_() : 0;
    const int entry = level == 2 ? kEntryAdvanced : level == 1 ? kEntryPrimary : kEntryUnlogged;
    return text_ ? text_(entry) : QString();
}

void OperationRecordStore::insertRecord(const QString& text)
{
    tryInsertRecord(text);
}

bool OperationRecordStore::tryInsertRecord(const QString& text)
{
    // The 60 s day check may not have run yet: an entry after midnight must not
    // go into the old day's file.
    if (isDay(productionDay_))
        checkDate();
    pending_.append({clock_.now().toString(QStringLiteral("hh.mm.ss")), userLevelText(), text});
    waitFileStale_ = true;
    if (listener_)
        listener_(text);
    if (pending_.size() > kMaxPendingEntries) {
        qWarning() << "operation record entry given up:" << pending_.first().text;
        pending_.removeFirst();
    }
    return writePending();
}

void OperationRecordStore::loadWaitingEntries()
{
    waitFileRead_ = true;
    QByteArray content;
    if (!QFileInfo::exists(kWaitFile) || !textfile::read(kWaitFile, content))
        return;
    const QJsonArray rows = QJsonDocument::fromJson(content).array();
    QVector<Entry> waiting;
    for (const QJsonValue& row : rows) {
        const QJsonArray fields = row.toArray();
        if (fields.size() == 3)
            waiting.append({fields[0].toString(), fields[1].toString(), fields[2].toString()});
    }
    if (waiting.isEmpty() && !content.trimmed().isEmpty())
        qWarning() << kWaitFile << "is damaged; its entries are lost";
    else if (!waiting.isEmpty())
        qWarning() << waiting.size() << "operation record entries from" << kWaitFile << "are written now";
    pending_ = waiting + pending_;
    waitFileStale_ = false;
    // Written within a second, whether or not another entry comes.
    if (!waiting.isEmpty())
        keepWaiting();
}

// The waiting entries go to RECORD.wait at once and the retry timer runs until
// RECORD.db takes them: an alarm must not wait for the next entry, nor die with
// the process.
void OperationRecordStore::keepWaiting()
{
    if (waitFileStale_) {
        QJsonArray rows;
        for (const Entry& entry : pending_)
            rows.append(QJsonArray{entry.time, entry.level, entry.text});
        if (textfile::writeAtomically(kWaitFile, QJsonDocument(rows).toJson(QJsonDocument::Compact)))
            waitFileStale_ = false;
        else if (!waiting_)
            qWarning() << "cannot write" << kWaitFile << "-" << pending_.size()
                       << "operation record entries wait in memory only";
    }
    waiting_ = true;
    if (!retryTimer_) {
        retryTimer_ = clock_.createTimer();
        retryTimer_->setSingleShot(true);
        retryTimer_->setCallback([this] { writePending(); });
    }
    if (!retryTimer_->isActive())
        retryTimer_->start(kRetryInterval_ms);
}

bool OperationRecordStore::writePending()
{
    if (!open()) {
        if (!waiting_)
            qWarning() << pending_.size() << "operation record entries wait for" << kRecordFile;
        keepWaiting();
        return false;
    }
    const bool hadWaiting = QFileInfo::exists(kWaitFile);
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    // One transaction: the waiting entries are in RECORD.db all together or
    // not at all, so RECORD.wait never holds half of them twice.
    const bool batch = pending_.size() > 1 && db.transaction();
    QSqlQuery query(db);
    for (const Entry& entry : qAsConst(pending_)) {
        query.prepare(
            QStringLiteral("INSERT INTO RECORD(recordtime, recordpassword, remarks) VALUES(?, ?, ?)"));
        query.addBindValue(entry.time);
        query.addBindValue(entry.level);
        query.addBindValue(entry.text);
        if (!query.exec() || (&entry == &pending_.constLast() && batch && !db.commit())) {
            // Kept, in order, and tried again: a lock or a full disk loses nothing.
            if (!waiting_)
                qWarning() << "operation record entry waits:" << entry.text
                           << (query.lastError().isValid() ? query.lastError() : db.lastError()).text();
            query = QSqlQuery();
            if (batch)
                db.rollback();
            keepWaiting();
            return false;
        }
    }
    pending_.clear();
    if (waiting_)
        qWarning() << "operation record entries that waited are written";
    waiting_ = false;
    waitFileStale_ = false;
    if (retryTimer_)
        retryTimer_->stop();
    // An entry can be in RECORD.db and still in RECORD.wait only if the process
    // dies right here: a repeated row then, never a lost one.
    if (hadWaiting && !QFile::remove(kWaitFile))
        qWarning() << "cannot remove" << kWaitFile;
    return true;
}

// Empties the table but not the queue: entries still waiting are written by a later
// writePending().
bool OperationRecordStore::clearRecord()
{
    if (!open())
        return false;
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    return exec(query, QStringLiteral("DELETE FROM RECORD"));
}

QString OperationRecordStore::today() const
{
    return clock_.now().date().toString(kDayFormat);
}

void OperationRecordStore::startProductionDay()
{
    QByteArray content;
    const QString stored
        = textfile::read(kDayFile, content) ? QString::fromLatin1(content.trimmed()) : QString();
    // A stored day is taken even if it is long past. The checkDate() call at the end then archives
    // the file under that day, not under yesterday.
    if (isDay(stored)) {
        productionDay_ = stored;
    } else {
        // A damaged day would name the archive file, so it is never used as one.
        if (!content.isEmpty())
            qWarning() << kDayFile << "is damaged:" << content.left(100)
                       << "- the production day restarts today";
        productionDay_ = today();
        textfile::writeAtomically(kDayFile, productionDay_.toLatin1());
    }
    checkDate();
}

void OperationRecordStore::checkDate()
{
    // startProductionDay() calls back into this method, but only after setting a valid day, so the
    // mutual call ends there.
    if (!isDay(productionDay_)) {
        startProductionDay();
        return;
    }
    const QString now = today();
    // Any difference counts, so a clock set back also changes the file. With production day
    // 2024-03-01 and today 2024-03-02, RECORD.db becomes RECORD/2024-03-01.db.
    if (now == productionDay_)
        return;

    // Entries made before midnight that waited for a locked file belong to the old day.
    if (!pending_.isEmpty())
        writePending();
    // The file must be closed before it is moved: Windows refuses to rename an open file, and
    // elsewhere the connection would follow the moved file.
    close();
    if (archiveCurrentFile(productionDay_)) {
        if (!createRecordFile(kRecordFile))
            qWarning() << "cannot start a new" << kRecordFile;
    } else {
        qWarning() << kRecordFile << "could not be archived; the day" << now << "continues in it";
    }
    // The day advances even when archiving failed; otherwise every entry and every timer tick
    // would try the move again.
    productionDay_ = now;
    textfile::writeAtomically(kDayFile, productionDay_.toLatin1());
    // The next entry reopens the connection on the new file.
}

void OperationRecordStore::startDayCheckTimer()
{
    dayTimer_ = clock_.createTimer();
    dayTimer_->setSingleShot(false);
    // Capturing this is sound because the timer belongs to this object.
    dayTimer_->setCallback([this] { checkDate(); });
    dayTimer_->start(60 * 1000);
}

// Returns true when the current file is out of the way, including when there was none, so that
// checkDate() may create a new one. False means the old file stays in use.
bool OperationRecordStore::archiveCurrentFile(const QString& day)
{
    if (!QFileInfo::exists(kRecordFile))
        return true;
    if (!QDir().mkpath(kArchiveDir)) {
        qWarning() << "cannot make" << kArchiveDir;
        return false;
    }
    const QString dir = QFileInfo(kArchiveDir).absoluteFilePath();
    const QString archive = QStringLiteral("%1/%2.db").arg(dir, day);
    if (!QFileInfo::exists(archive)) {
        if (QFile::rename(kRecordFile, archive))
            return true;
        qWarning() << "cannot move" << kRecordFile << "to" << archive;
        return false;
    }
    // The same day again (the clock was set back): its rows join the day's archive,
    // leaving the current file in the same transaction.
    if (mergeInto(archive)) {
        if (QFile::remove(kRecordFile))
            return true;
        qWarning() << "rows archived to" << archive << "but" << kRecordFile << "cannot be removed";
        return false;
    }
    // If merging failed, the whole file is kept beside the archive under the first free number,
    // such as 2024-03-01-1.db.
    for (int n = 1; n < 1000; ++n) {
        const QString other = QStringLiteral("%1/%2-%3.db").arg(dir, day).arg(n);
        if (!QFileInfo::exists(other))
            return QFile::rename(kRecordFile, other);
    }
    return false;
}

// Opens the archive as the main database and attaches the current file to it, so that one
// transaction can span both.
bool OperationRecordStore::mergeInto(const QString& archive)
{
    const QString current = QFileInfo(kRecordFile).absoluteFilePath();
    return withConnection(QStringLiteral("dbRecordArchive"), archive, [&current](QSqlDatabase& db) {
        QSqlQuery query(db);
        // Attached before the transaction starts, and detached after it ends, because SQLite does
        // not detach a database in the middle of a transaction.
        query.prepare(QStringLiteral("ATTACH DATABASE ? AS current"));
        query.addBindValue(current);
        if (!query.exec()) {
            qWarning() << "cannot attach" << current << query.lastError().text();
            return false;
        }
        // The chain stops at the first failing step, and the rollback below then leaves the rows
        // in the current file.
        bool ok = db.transaction()
            && exec(query,
                QStringLiteral("CREATE TABLE IF NOT EXISTS main.RECORD(recordtime     VARCHAR(255),"
                               "recordpassword VARCHAR(255),remarks        VARCHAR(1024))"))
            && exec(query,
                QStringLiteral(
                    "INSERT INTO main.RECORD(recordtime, recordpassword, remarks) "
                    "SELECT recordtime, recordpassword, remarks FROM current.RECORD ORDER BY rowid"))
            // Merged rows leave the current file in the same commit: a crash before
            // the file is removed must not merge them a second time.
            && exec(query, QStringLiteral("DELETE FROM current.RECORD"));
        ok = ok && db.commit();
        if (!ok)
            db.rollback();
        exec(query, QStringLiteral("DETACH DATABASE current"));
        return ok;
    });
}
