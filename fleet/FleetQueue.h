#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Messages waiting for the broker, in a SQLite file (table outbox), oldest
// first. Each push is one transaction, so a power cut loses no message that
// was pushed and leaves none half-written. The queue is bounded: at the limit
// the oldest cycle message makes room; alarms, operator actions and the other
// events are never dropped (the queue outgrows its limit for them, with a log
// line). Dropped cycle messages are counted in the file.
//
// Threads: the fleet link's network thread only; owns its connection name.
class FleetQueue {
public:
    struct Message {
        qint64 id = 0; // rises with every push, across restarts: the message's "seq"
        QString topic;
        QByteArray payload;
    };

    FleetQueue(const QString& fileName, int limit, const QString& connectionName = QStringLiteral("dbFleet"));
    ~FleetQueue();
    FleetQueue(const FleetQueue&) = delete;
    FleetQueue& operator=(const FleetQueue&) = delete;

    bool open();
    // droppable: a cycle message, which may go to make room. 0 when the
    // message could not be stored (logged).
    qint64 push(const QString& topic, const QByteArray& payload, bool droppable);
    // Up to `count` messages after `afterId`, oldest first.
    QVector<Message> after(qint64 afterId, int count) const;
    // The broker has the message(s): removed in one transaction, one sync to
    // disk for many acknowledgements. A power cut before it sends them again.
    bool remove(qint64 id);
    bool remove(const QVector<qint64>& ids);

    int size() const { return size_; }
    qint64 dropped() const { return dropped_; }

private:
    bool exec(const QString& sql) const;

    QString fileName_;
    int limit_;
    QString connectionName_;
    int size_ = 0;
    qint64 dropped_ = 0;
    bool overLimitWarned_ = false;
};
