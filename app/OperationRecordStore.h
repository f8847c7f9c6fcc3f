#pragma once

#include "app/OperationRecord.h"

#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class Clock;
class ClockTimer;

// The operation record: one row per operator action or event in RECORD.db (table
// RECORD: time of day, user level, text), one file per production day. At the
// day change the file moves to ./RECORD/<day>.db and a new one starts; time.txt
// holds the current production day.
//
// Owns the "dbRecord" connection and the 60 s day-check timer (from the clock).
// GUI thread only; no locking.
class OperationRecordStore : public OperationRecord {
public:
    using LoginLevel = std::function<int()>; // 0 none, 1 operator, 2 advanced
    using TextLookup = std::function<QString(int)>; // text entry in the display language

    OperationRecordStore(Clock& clock, LoginLevel loginLevel, TextLookup text,
        const QString& connectionName = QStringLiteral("dbRecord"));
    ~OperationRecordStore() override;
    OperationRecordStore(const OperationRecordStore&) = delete;
    OperationRecordStore& operator=(const OperationRecordStore&) = delete;

    // Recreates RECORD.db with its first row when missing, then opens it.
    bool open();
    void close();

    // InsertRecord: one row with the time of day and the user level, after the
    // day check (an entry just past midnight goes into the new day's file). An
    // entry that cannot be written now (the file locked or full) keeps its time
    // and waits, in order, in RECORD.wait (so a kill or power cut does not lose
    // it) and is tried again every second by its own timer; false then. Entries
    // found in RECORD.wait at open() are written first.
    void insertRecord(const QString& text) override;
    bool tryInsertRecord(const QString& text);
    // Told every entry's text as it is made (the fleet link reports them);
    // it only reads.
    void setListener(std::function<void(const QString& text)> listener) { listener_ = std::move(listener); }
    int pendingEntryCount() const { return pending_.size(); }
    static constexpr int kRetryInterval_ms = 1000;
    // ClearRecord: deletes every row of the current file.
    bool clearRecord();

    // Start-up: the production day from time.txt (today, written, when the file
    // is missing or damaged), then one day check.
    void startProductionDay();
    // SlotCheckDate: at a new date (forwards or backwards) the current file is
    // archived under the old day and a new file starts.
    void checkDate();
    // Runs checkDate every 60 s of the clock.
    void startDayCheckTimer();

    QString productionDay() const { return productionDay_; }
    QString userLevelText() const;

    // A new record file with the table and its first row; false if it cannot be made.
    static bool createRecordFile(const QString& fileName = QStringLiteral("RECORD.db"));

private:
    struct Entry {
        QString time; // "hh.mm.ss" when it was made
        QString level;
        QString text;
    };
    bool writePending();
    void keepWaiting();
    void loadWaitingEntries();
    bool archiveCurrentFile(const QString& day);
    bool mergeInto(const QString& archive);
    QString today() const;

    Clock& clock_;
    std::function<void(const QString&)> listener_;
    LoginLevel loginLevel_;
    TextLookup text_;
    QString connectionName_;
    QString productionDay_;
    QVector<Entry> pending_; // entries not yet in the file, oldest first
    std::unique_ptr<ClockTimer> dayTimer_;
    std::unique_ptr<ClockTimer> retryTimer_;
    bool waitFileRead_ = false;
    bool waitFileStale_ = false; // pending_ changed since RECORD.wait was written
    bool waiting_ = false; // a waiting episode is under way (logged once)
};
