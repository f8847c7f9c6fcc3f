/*
 * Keeps outgoing messages in an SQLite file until they are reported as delivered, so they outlast
 * a restart. Opening restores the count, the highest number used and the epoch from the file;
 * pushing adds a row, reading returns rows in the order of their numbers, and removing deletes
 * them. Changes to the rows run in transactions, and the counters in memory follow only after a
 * commit, so they match the file. A row in the tally table tells whether the last run closed the
 * queue, which decides whether its epoch goes on.
 */
#include "fleet/FleetQueue.h"

#include <QDateTime>
#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

// No connection is made yet, so the object may be built on one thread and opened on another.
FleetQueue::FleetQueue(const QString& fileName, int limit, const QString& connectionName)
    : fileName_(fileName)
    , limit_(limit)
    , connectionName_(connectionName)
{ }

FleetQueue::~FleetQueue()
{
    close();
    if (QSqlDatabase::contains(connectionName_))
        QSqlDatabase::removeDatabase(connectionName_);
}

bool FleetQueue::isOpen() const
{
    // The false matters: by default QSqlDatabase::database() opens a closed connection, and merely
    // asking would reopen the queue.
    return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

void FleetQueue::close()
{
    if (!isOpen())
        return;
    // Written while the file is still open; the next open() reads this 0 as an orderly end and
    // keeps the epoch.
    exec(QStringLiteral("INSERT OR REPLACE INTO tally (name, value) VALUES ('running', 0)"));
    QSqlDatabase::database(connectionName_, false).close();
}

bool FleetQueue::exec(const QString& sql) const
{
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    if (query.exec(sql))
        return true;
    qWarning() << "fleet queue" << fileName_ << ":" << query.lastError().text();
    return false;
}

bool FleetQueue::open()
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName_)
        ? QSqlDatabase::database(connectionName_, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(fileName_);
    // Another holder of the file's lock delays a statement by about 200 ms at most before it
    // fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    if (!db.open()) {
        qWarning() << "fleet queue" << fileName_ << "cannot be opened:" << db.lastError().text();
        return false;
    }
    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL"))
        || !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS outbox (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                " topic TEXT NOT NULL, payload BLOB NOT NULL, droppable INTEGER NOT NULL)"))
        || !exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS tally (name TEXT PRIMARY KEY, value INTEGER NOT NULL)"))) {
        // Closed again, so that isOpen() does not report a queue without its tables.
        db.close();
        return false;
    }
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT COUNT(*) FROM outbox")) && query.next())
        size_ = query.value(0).toInt();
    if (query.exec(QStringLiteral("SELECT value FROM tally WHERE name = 'dropped'")) && query.next())
        dropped_ = query.value(0).toLongLong();
    qint64 stored = 0;
    if (query.exec(QStringLiteral("SELECT MAX(id) FROM outbox")) && query.next())
        stored = query.value(0).toLongLong();
    // AUTOINCREMENT remembers the highest id after the rows are gone. If messages up to 50 were
    // all delivered, MAX(id) is NULL and reads as 0, but this gives 50, and no number is used
    // twice.
    if (query.exec(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'outbox'")) && query.next())
        stored = std::max(stored, query.value(0).toLongLong());
    seq_ = std::max(seq_, stored);
    qint64 epoch = 0;
    bool endedInOrder = false;
    if (query.exec(QStringLiteral("SELECT value FROM tally WHERE name = 'epoch'")) && query.next())
        epoch = query.value(0).toLongLong();
    if (query.exec(QStringLiteral("SELECT value FROM tally WHERE name = 'running'")) && query.next())
        endedInOrder = query.value(0).toLongLong() == 0;
    // After a crash, numbers handed out but not stored could come again; a new epoch keeps the
    // pairs of epoch and seq distinct. It rises even if the clock was set back: with 5000 stored
    // and 4000 on the clock it becomes 5001.
    if (epoch == 0 || !endedInOrder) {
        // Milliseconds of the clock: a new epoch differs from the one before.
        const qint64 fresh = std::max(QDateTime::currentMSecsSinceEpoch(), epoch + 1);
        if (epoch != 0)
            qInfo() << "fleet queue: the last run did not end in order; new epoch" << fresh;
        epoch = fresh;
    }
    epoch_ = epoch;
    // One statement sets both rows. The 1 stays in the file until close(), so a run that dies
    // leaves it behind for the next open().
    query.prepare(
        QStringLiteral("INSERT OR REPLACE INTO tally (name, value) VALUES ('epoch', ?), ('running', 1)"));
    query.addBindValue(epoch_);
    if (!query.exec())
        qWarning() << "fleet queue: the epoch cannot be stored:" << query.lastError().text();
    if (size_ > 0)
        qInfo() << "fleet queue:" << size_ << "messages wait for the broker";
    return true;
}

qint64 FleetQueue::push(const QString& topic, const QByteArray& payload, bool droppable)
{
    // The number is used up even if storing fails, which leaves a gap; the 0 returned then means
    // not stored.
    const qint64 seq = takeSeq();
    return push(seq, topic, payload, droppable) ? seq : 0;
}

bool FleetQueue::push(qint64 seq, const QString& topic, const QByteArray& payload, bool droppable)
{
    if (!isOpen())
        return false;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    // Dropping an old message, counting it and storing the new one succeed or fail together.
    if (!db.transaction()) {
        qWarning() << "fleet queue: message to" << topic << "not stored:" << db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    bool ok = true;
    bool droppedOne = false;
    if (size_ >= limit_) {
        // With only events left, MIN(id) is NULL and the condition matches no row: nothing is
        // deleted, and the queue grows past its limit. Otherwise one row goes and one comes, so
        // 1000 stay 1000.
        ok = query.exec(QStringLiteral("DELETE FROM outbox WHERE id = "
                                       "(SELECT MIN(id) FROM outbox WHERE droppable = 1)"));
        droppedOne = ok && query.numRowsAffected() > 0;
        if (droppedOne) {
            query.prepare(QStringLiteral("INSERT OR REPLACE INTO tally (name, value) VALUES ('dropped', ?)"));
            query.addBindValue(dropped_ + 1);
            ok = query.exec();
        }
    }
    if (ok) {
        query.prepare(
            QStringLiteral("INSERT INTO outbox (id, topic, payload, droppable) VALUES (?, ?, ?, ?)"));
        query.addBindValue(seq);
        query.addBindValue(topic);
        query.addBindValue(payload);
        query.addBindValue(droppable ? 1 : 0);
        ok = query.exec();
    }
    if (!ok || !db.commit()) {
        // The error text is read first, because resetting the query and rolling back would replace
        // it. The reset ends the statement, which could otherwise hold up the rollback.
        lastError_ = query.lastError().isValid() ? query.lastError().text() : db.lastError().text();
        query = QSqlQuery();
        db.rollback();
        return false;
    }
    if (droppedOne) {
        ++dropped_;
        --size_;
        if (dropped_ == 1 || dropped_ % 1000 == 0)
            qWarning() << "fleet queue full:" << dropped_ << "cycle messages dropped so far";
    } else if (size_ >= limit_ && !overLimitWarned_) {
        // Said once; remove() allows it again when the queue is back under its limit.
        overLimitWarned_ = true;
        qWarning() << "fleet queue over its limit of" << limit_
                   << "messages: only events are left, none is dropped";
    }
    ++size_;
    return true;
}

QVector<FleetQueue::Message> FleetQueue::after(qint64 afterId, int count) const
{
    // Also returned empty when the query fails, so a caller cannot tell an error from an empty
    // queue.
    QVector<Message> messages;
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    query.prepare(QStringLiteral("SELECT id, topic, payload FROM outbox WHERE id > ? ORDER BY id LIMIT ?"));
    query.addBindValue(afterId);
    query.addBindValue(count);
    if (!query.exec()) {
        qWarning() << "fleet queue cannot be read:" << query.lastError().text();
        return messages;
    }
    while (query.next())
        messages.push_back(
            {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toByteArray()});
    return messages;
}

bool FleetQueue::remove(qint64 id)
{
    return remove(QVector<qint64>{id});
}

bool FleetQueue::remove(const QVector<qint64>& ids)
{
    if (ids.isEmpty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    // The whole list is deleted or none of it, and on failure the rows and size_ stay as they
    // were.
    if (!db.isOpen() || !db.transaction()) {
        qWarning() << "fleet queue: delivered messages stay queued:" << db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM outbox WHERE id = ?"));
    int removed = 0;
    for (const qint64 id : ids) {
        // After exec() binding starts over at the first placeholder, so the one prepared statement
        // serves the whole list.
        query.addBindValue(id);
        if (!query.exec()) {
            qWarning() << "fleet queue: delivered messages stay queued:" << query.lastError().text();
            db.rollback();
            return false;
        }
        // An id may have no row, because it was never stored or was dropped from a full queue,
        // which already lowered size_. For 7, 8 and 9 with 8 dropped before, removed is 2.
        removed += query.numRowsAffected() > 0 ? 1 : 0;
    }
    if (!db.commit()) {
        qWarning() << "fleet queue: delivered messages stay queued:" << db.lastError().text();
        db.rollback();
        return false;
    }
    size_ -= removed;
    if (size_ < limit_)
        overLimitWarned_ = false;
    return true;
}
