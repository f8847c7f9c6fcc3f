#pragma once

#include "app/CameraOrderTable.h"
#include "app/OperationRecordStore.h"
#include "app/ParamStore.h"

#include <QString>

struct AppState;
class Clock;
class OperatorPrompt;

// The parameter, camera order and record files as the main window opens them at
// start-up, with what happens when one is missing or broken: the default group's
// copy is brought in, a record file is recreated, the operator is told. Every
// file is relative to the working directory.
//
// Owns the "dbIn", "dbT" and "dbRecord" connections for the whole run.
// GUI thread only; no locking.
class StartupFiles {
public:
    static const QString kParamFile; // "PARAM.db"
    static const QString kCameraOrderFile; // "SN.db"
    static const QString kDefaultGroupDir; // "./paraGroup/default"

    StartupFiles(
        AppState& state, Clock& clock, OperatorPrompt& prompt, OperationRecordStore::TextLookup text);
    StartupFiles(const StartupFiles&) = delete;
    StartupFiles& operator=(const StartupFiles&) = delete;

    // A missing PARAM.db, or one without the documented tables (kept aside as
    // PARAM.db.damaged-<time>): the fixed message, then the default group's copy.
    // Then "dbIn" opens it; false leaves the built-in defaults.
    bool openParameterFile();
    // RECORD.db, recreated when missing, on "dbRecord".
    bool openRecordFile();
    // SN.db on "dbT". A file that cannot be used: text entry 160, and the default
    // copy is put in place for the next start (the broken file is kept aside).
    bool openCameraOrderFile();
    // Loads the live block (defaults first), the camera order (parameter 134),
    // sysadd.txt (parameter 340), sets the display language and detectCount.
    // Returns the display language.
    int loadParameters();
    // The values fixed for the whole run (serial port, image counts, switches).
    void copyStartupValues();
    // ./RECORD and ./ResStatistics.
    void makeDataDirectories();
    // time.txt and the first day check.
    void startProductionDay();
    // The 60 s day check and the record's start-up entry (text entry 150).
    void startDayCheck(int cameraCount);
    // count.txt into the counters.
    void readCounters();
    // Saves the live block with the current display language.
    bool saveParameters();
    // Closes SN.db, PARAM.db and RECORD.db (before exit or restart).
    void closeAll();

    ParamStore& paramStore() { return paramStore_; }
    CameraOrderTable& cameraOrder() { return cameraOrder_; }
    OperationRecordStore& record() { return record_; }
    int language() const { return language_; }

private:
    static bool copyFromDefaultGroup(const QString& fileName);

    AppState& state_;
    Clock& clock_;
    OperatorPrompt& prompt_;
    OperationRecordStore::TextLookup text_;
    ParamStore paramStore_;
    CameraOrderTable cameraOrder_;
    OperationRecordStore record_;
    int language_ = 0;
};
