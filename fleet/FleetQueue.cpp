/*
 * Keeps outgoing messages in an SQLite table, numbered in push order, until the caller reports
 * them delivered. open() has to succeed first; push() then appends, after() reads a batch without
 * taking it out, and remove() deletes what was acknowledged, so a message read but not removed is
 * still there after a restart. size_ and dropped_ are loaded by open() and afterwards change only
 * once a transaction has committed, which keeps them in step with the file when a write fails.
 */
#include "fleet/FleetQueue.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

FleetQueue::FleetQueue(const QString& fileName, int limit, const QString& connectionName)
    : fileName_(fileName)
    , limit_(limit)
    , connectionName_(connectionName)
{ }

FleetQueue::~FleetQueue()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    // The handle is a temporary that is gone when the statement ends, because Qt warns if
    // removeDatabase() finds the connection still in use. Passing false keeps the lookup from
    // opening a closed database.
    QSqlDatabase::database(connectionName_, false).close();
    QSqlDatabase::removeDatabase(connectionName_);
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
    // A repeated open() takes the registered connection again; addDatabase() with a name already
    // in use would replace it.
    QSqlDatabase db = QSqlDatabase::contains(connectionName_)
        ? QSqlDatabase::database(connectionName_, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(fileName_);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
    if (!db.open()) {
        qWarning() << "fleet queue" << fileName_ << "cannot be opened:" << db.lastError().text();
        return false;
    }
    // AUTOINCREMENT keeps SQLite from giving out an id again after the table has been emptied, so
    // ids can serve as sequence numbers.
    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL"))
        || !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS outbox (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                " topic TEXT NOT NULL, payload BLOB NOT NULL, droppable INTEGER NOT NULL)"))
        || !exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS tally (name TEXT PRIMARY KEY, value INTEGER NOT NULL)")))
        return false;
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("SELECT COUNT(*) FROM outbox")) && query.next())
        size_ = query.value(0).toInt();
    // The row does not exist until the first drop, which leaves dropped_ at 0.
    if (query.exec(QStringLiteral("SELECT value FROM tally WHERE name = 'dropped'")) && query.next())
        dropped_ = query.value(0).toLongLong();
    if (size_ > 0)
        qInfo() << "fleet queue:" << size_ << "messages wait for the broker";
    return true;
}

// Eviction, tally and insert share one transaction, so a cycle message is given up only if the new
// one is stored. With limit 3 and ids 1 (event), 2 and 3 (cycle), a push deletes 2, counts one
// drop and inserts 4: the size stays 3.
qint64 FleetQueue::push(const QString& topic, const QByteArray& payload, bool droppable)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.isOpen() || !db.transaction()) {
        qWarning() << "fleet queue: message to" << topic << "not stored:" << db.lastError().text();
        return 0;
    }
    QSqlQuery query(db);
    bool ok = true;
    bool droppedOne = false;
    if (size_ >= limit_) {
        ok = query.exec(QStringLiteral("DELETE FROM outbox WHERE id = "
                                       "(SELECT MIN(id) FROM outbox WHERE droppable = 1)"));
        // No row is affected when only events are stored; the insert then goes ahead and the queue
        // grows.
        droppedOne = ok && query.numRowsAffected() > 0;
        if (droppedOne) {
            query.prepare(QStringLiteral("INSERT OR REPLACE INTO tally (name, value) VALUES ('dropped', ?)"));
            query.addBindValue(dropped_ + 1);
            ok = query.exec();
        }
    }
    // Ids start at 1, which leaves 0 free to mean "not stored".
    qint64 id = 0;
    if (ok) {
        query.prepare(QStringLiteral("INSERT INTO outbox (topic, payload, droppable) VALUES (?, ?, ?)"));
        query.addBindValue(topic);
        query.addBindValue(payload);
        query.addBindValue(droppable ? 1 : 0);
        ok = query.exec();
        id = query.lastInsertId().toLongLong();
    }
    if (!ok || !db.commit()) {
        qWarning() << "fleet queue: message to" << topic << "not stored:" << query.lastError().text()
                   << db.lastError().text();
        db.rollback();
        return 0;
    }
    if (droppedOne) {
        ++dropped_;
        --size_;
        if (dropped_ == 1 || dropped_ % 1000 == 0)
            qWarning() << "fleet queue full:" << dropped_ << "cycle messages dropped so far";
    } else if (size_ >= limit_ && !overLimitWarned_) {
        // Warns once per spell over the limit; remove() arms it again when the size falls below
        // the limit.
        overLimitWarned_ = true;
        qWarning() << "fleet queue over its limit of" << limit_
                   << "messages: only events are left, none is dropped";
    }
    ++size_;
    return id;
}

// Pass 0 to start at the oldest message, then the last id received to go on. An empty result means
// either nothing newer or a failed read, which is logged.
QVector<FleetQueue::Message> FleetQueue::after(qint64 afterId, int count) const
{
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

// All or nothing: one failing delete rolls the others back and leaves size_ as it was.
bool FleetQueue::remove(const QVector<qint64>& ids)
{
    if (ids.isEmpty())
        return true;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.isOpen() || !db.transaction()) {
        qWarning() << "fleet queue: delivered messages stay queued:" << db.lastError().text();
        return false;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM outbox WHERE id = ?"));
    int removed = 0;
    for (const qint64 id : ids) {
        // Binding starts again at the first placeholder after each exec(), so the statement is
        // prepared once for all ids.
        query.addBindValue(id);
        if (!query.exec()) {
            qWarning() << "fleet queue: delivered messages stay queued:" << query.lastError().text();
            db.rollback();
            return false;
        }
        // Counts rows really deleted, so an unknown or repeated id does not shrink size_: {5, 5,
        // 6} with both stored removes 2.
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
