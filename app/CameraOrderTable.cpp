/*
 * Keeps eight camera serial numbers in memory and in a SQLite table, one row per slot. open() has
 * to succeed before load() or store() can reach the file. load() fills entries_ from the rows,
 * while store() writes the rows first and replaces entries_ only after the commit, so a failed
 * write leaves the memory copy as it was. The connection is looked up by name in each function and
 * no handle is kept as a member, which lets the destructor unregister it.
 */
#include "app/CameraOrderTable.h"

#include "app/OperationRecord.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// One character is below the minimum serial length, so countsAsSerial() rejects this value and an
// empty slot needs no test of its own.
const QString kNone = QStringLiteral("0");

QString rowName(int slot)
{
    return QStringLiteral("serialNB%1").arg(slot);
}

QStringList emptySlots()
{
    QStringList entries;
    for (int i = 0; i < CameraOrderTable::kSlots; ++i)
        entries << kNone;
    return entries;
}

} // namespace

CameraOrderTable::CameraOrderTable(const QString& connectionName)
    : connectionName_(connectionName)
    , entries_(emptySlots())
{ }

CameraOrderTable::~CameraOrderTable()
{
    close();
    // Qt wants no handle in use when a connection is removed; the one close() used has gone out of
    // scope by now.
    QSqlDatabase::removeDatabase(connectionName_);
}

bool CameraOrderTable::open(const QString& fileName)
{
    close();
    // A second open() reuses the registered connection. The false keeps database() from opening it
    // under the previous file name before the new one is set.
    QSqlDatabase db = QSqlDatabase::contains(connectionName_)
        ? QSqlDatabase::database(connectionName_, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db.setDatabaseName(fileName);
    if (!db.open()) {
        qWarning() << "cannot open camera order file" << fileName << db.lastError().text();
        return false;
    }
    // SQLite does not read the file when it opens it, so a file of another kind passes open() and
    // fails only at this first query.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        qWarning() << "camera order file" << fileName << "is not a database:" << probe.lastError().text();
        // The query is released before the close, so that no statement is left on the connection.
        probe = QSqlQuery();
        db.close();
        return false;
    }
    // A file that lost its table still takes the eight rows.
    if (!probe.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sysparam(name TEXT, value TEXT)")))
        qWarning() << "camera order file" << fileName << probe.lastError().text();
    return true;
}

void CameraOrderTable::close()
{
    if (!QSqlDatabase::contains(connectionName_))
        return;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (db.isOpen())
        db.close();
}

bool CameraOrderTable::isOpen() const
{
    return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

bool CameraOrderTable::countsAsSerial(const QString& value)
{
    // Only the length counts, both ends included: 9 and 99 characters pass, 8 and 100 do not.
    return value.size() >= kMinSerialChars && value.size() <= kMaxSerialChars;
}

void CameraOrderTable::load()
{
    // Reset first, so a closed file or an unreadable row leaves "0" in the slot and not the value
    // of an earlier load.
    entries_ = emptySlots();
    if (!isOpen())
        return;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    for (int slot = 0; slot < kSlots; ++slot) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("select value from sysparam where name=?"));
        query.addBindValue(rowName(slot));
        if (!query.exec()) {
            qWarning() << "cannot read camera order row" << rowName(slot) << query.lastError().text();
            continue;
        }
        if (query.next()) {
            // A value of unfitting length stays in the file as it is; only the slot in memory
            // reads "0".
            const QString value = query.value(0).toString();
            if (countsAsSerial(value))
                entries_[slot] = value;
            continue;
        }
        query.prepare(QStringLiteral("insert into sysparam values(?, ?)"));
        query.addBindValue(rowName(slot));
        query.addBindValue(kNone);
        if (!query.exec())
            qWarning() << "cannot add camera order row" << rowName(slot) << query.lastError().text();
    }
}

int CameraOrderTable::storedCount() const
{
    int count = 0;
    for (const QString& slot : entries_)
        count += countsAsSerial(slot) ? 1 : 0;
    return count;
}

bool CameraOrderTable::hasSerial(int slot) const
{
    // The range test must come first, as it guards the index. entries_ holds kSlots elements at
    // all times, because both emptySlots() and store() build it at that length.
    return slot >= 0 && slot < kSlots && countsAsSerial(entries_[slot]);
}

bool CameraOrderTable::store(const QStringList& slotSerials, int presentCameraCount, OperationRecord& record)
{
    // Starting from eight "0" entries makes a short list clear the rest: two serial numbers given
    // means slots 2 to 7 become "0". Entries past the eighth are ignored.
    QStringList entries = emptySlots();
    for (int i = 0; i < kSlots && i < slotSerials.size(); ++i)
        if (!slotSerials[i].isEmpty())
            entries[i] = slotSerials[i];

    bool written = false;
    if (isOpen()) {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        // Without the transaction a failure part way would leave a mix of old
        // and new slots, so no slot is written without it.
        written = db.transaction();
        if (!written)
            qWarning() << "camera order not stored:" << db.lastError().text();
        QSqlQuery update(db);
        update.prepare(QStringLiteral("update sysparam set value=? where name=?"));
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("insert into sysparam values(?, ?)"));
        for (int i = 0; i < kSlots && written; ++i) {
            update.addBindValue(entries[i]);
            update.addBindValue(rowName(i));
            written = update.exec();
            // SQLite counts a matched row as affected even when its value stays the same, so 0
            // means that the row does not exist.
            if (written && update.numRowsAffected() == 0) { // a row the file lost
                insert.addBindValue(rowName(i));
                insert.addBindValue(entries[i]);
                written = insert.exec();
            }
            if (!written)
                qWarning() << "camera order not stored:" << update.lastError().text()
                           << insert.lastError().text();
        }
        // Both statements are released before the commit or rollback, so neither is still active
        // when the transaction ends.
        update = QSqlQuery();
        insert = QSqlQuery();
        if (written && !db.commit()) {
            qWarning() << "camera order not stored:" << db.lastError().text();
            written = false;
        }
        // Reached after a failed commit too, which can leave the transaction open on the
        // connection.
        if (!written && db.isOpen())
            db.rollback();
    } else {
        qWarning() << "camera order not stored: the camera order file is not open";
    }

    if (!written)
        return false; // the record says only what was stored
    // The same length rule as in load(), so memory shows now what the next load would give.
    entries_.clear();
    for (const QString& slot : entries)
        entries_ << (countsAsSerial(slot) ? slot : kNone);
    // The record counts positions from 1, so slot 0 appears as "Save SN 1".
    for (int i = 0; i < kSlots && i < presentCameraCount; ++i)
        record.insertRecord(QStringLiteral("Save SN %1: %2").arg(i + 1).arg(entries[i]));
    return true;
}

bool CameraOrderTable::clear(int presentCameraCount, OperationRecord& record)
{
    // An empty list leaves "0" in every slot, so clearing uses the same transaction and recording
    // as storing.
    return store(QStringList(), presentCameraCount, record);
}
