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
// Every message is numbered: `seq` rises with every message given a number
// (the queue's row id is the message's seq), and `epoch` names the numbering.
// A new epoch starts when the file is new (removed, or a first start) and
// after a run that did not end in order (a crash, a kill, a power cut): numbers
// that run gave to messages the disk never took are then not given again.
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
    bool isOpen() const;
    // The end in order: the next open keeps the epoch.
    void close();
    // The next message's number; taken whether or not the message is stored.
    qint64 takeSeq() { return ++seq_; }
    qint64 epoch() const { return epoch_; }
    // Stores a message under its number (from takeSeq(); an older number
    // than the last stored one is fine, for messages that waited). droppable:
    // a cycle message, which may go to make room. False when it could not be
    // stored (logged by the caller, once per episode).
    bool push(qint64 seq, const QString& topic, const QByteArray& payload, bool droppable);
    // takeSeq() and push(): the number, or 0 when not stored.
    qint64 push(const QString& topic, const QByteArray& payload, bool droppable);
    // Up to `count` messages after `afterId`, oldest first.
    QVector<Message> after(qint64 afterId, int count) const;
    // The broker has the message(s): removed in one transaction, one sync to
    // disk for many acknowledgements. A power cut before it sends them again.
    bool remove(qint64 id);
    bool remove(const QVector<qint64>& ids);

    int size() const { return size_; }
    QString lastError() const { return lastError_; } // why the last push failed
    qint64 dropped() const { return dropped_; }

private:
    bool exec(const QString& sql) const;

    QString fileName_;
    int limit_;
    QString connectionName_;
    int size_ = 0;
    qint64 dropped_ = 0;
    qint64 seq_ = 0;
    qint64 epoch_ = 0;
    bool overLimitWarned_ = false;
    QString lastError_;
};
