#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

class OperationRecord;
class OperatorPrompt;

// Keeps the working directory's disk from filling up over months: daily
// archives (./RECORD, ./ResStatistics), pictures (./alarmimage, ./originalimage)
// and logs (./cnt_net/workspace/LOG, log_stdout) older than their retention are
// deleted; when free space falls below the low mark, the oldest pictures go
// first, then archived logs, then archives past the shortest retention, until
// the mark is passed with room to spare. The current files (RECORD.db,
// ResStatistics.db, the newest logs) and templates are never touched; what a
// kill left of an interrupted picture or template write goes after an hour.
//
// The retention comes from the [retention] group of moldmonitor.ini, with the
// defaults of Policy where a key is missing or not a positive number.
//
// Threads: run() touches only files, so it may run on any thread (the image
// saving thread runs it between pictures); one run at a time.
class DiskKeeper {
public:
    struct Policy {
        int archiveDays = 365; // "archiveDays"
        int pictureDays = 180; // "pictureDays"
        int logDays = 60; // "logDays"
        int logFiles = 50; // "logFiles": the log directory's newest files kept while running
        int keepArchiveDays = 31; // "keepArchiveDays": archives never pruned for space
        qint64 lowSpace_MB = 1024; // "lowSpaceMB"
        int checkMinutes = 10; // "checkMinutes"
    };
    static Policy readPolicy(const QString& settingsFile = QStringLiteral("moldmonitor.ini"));

    struct Report {
        int deletedFiles = 0;
        qint64 freedBytes = 0;
        qint64 freeBefore = -1; // bytes free when the run began; -1 unknown
        qint64 freeAfter = -1;
        bool lowSpace = false; // free space was below the low mark
    };

    // Bytes free on the working directory's file system; tests give their own.
    using FreeSpace = std::function<qint64()>;

    explicit DiskKeeper(const Policy& policy, FreeSpace freeSpace = {});

    Report run(const QDateTime& now);

    const Policy& policy() const { return policy_; }

private:
    Policy policy_;
    FreeSpace freeSpace_;
};

// Turns the keeper's reports into what the operator sees: a warning and a record
// entry when free space falls below the low mark, and a record entry when it
// is back, once each per episode. GUI thread only.
class DiskSpaceWarning {
public:
    using TextLookup = std::function<QString(int row)>;
    DiskSpaceWarning(OperatorPrompt& prompt, OperationRecord& record, TextLookup text);

    void take(const DiskKeeper::Report& report);
    bool warned() const { return warned_; }

private:
    OperatorPrompt& prompt_;
    OperationRecord& record_;
    TextLookup text_;
    bool warned_ = false;
};
