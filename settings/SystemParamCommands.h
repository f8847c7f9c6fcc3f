#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

struct AppState;
class MachineActions;
class OperationRecord;
class OperatorPrompt;

// The commands of the parameter pages that reach beyond the parameter block:
// changing the password, resetting the counts, the language change, power off,
// leaving the monitor, setting the clock and calibrating the touch screen. Each
// asks first where the operator must confirm, records what it did, and says so
// when the machine refused an action (the files are opened again and the
// monitor goes on).
//
// GUI thread only.
class SystemParamCommands {
public:
    using TextLookup = std::function<QString(int row)>;

    struct Services {
        AppState* state = nullptr;
        OperatorPrompt* prompt = nullptr;
        OperationRecord* record = nullptr;
        MachineActions* actions = nullptr;
        std::function<bool()> saveParameters; // the live block to PARAM.db
        std::function<void()> flushFiles; // closes SN.db, PARAM.db and RECORD.db, syncs the disk
        std::function<void()> reopenFiles; // undoes flushFiles when the machine stays up
        std::function<int()> language; // the display language
        std::function<void(int)> setLanguage; // stored with the next save
        TextLookup text;
    };

    enum class PasswordChange { Empty, Mismatch, Changed };

    explicit SystemParamCommands(const Services& services);

    // "Change PWD": both fields filled and equal; the digest of the first
    // 32 Latin-1 characters goes into the edit copy (saved by the apply step).
    PasswordChange changePassword(const QString& typed, const QString& confirmed);
    // "清零": asks, then every camera's detection counts become 0 and count.txt is rewritten.
    bool resetCounts();
    // The language selector: asks in the old language, records, stores the
    // pages and applies them (storeAndApply), saves with the new language and
    // restarts the computer. False when nothing happened.
    bool changeLanguage(int language, int choices, const std::function<void()>& storeAndApply);
    // "关闭电源": asks; acceptDialog stores, applies and closes the dialog;
    // then record, flush, and restart or power off as the operator answers.
    bool powerOff(const std::function<void()>& acceptDialog);
    // "Exit": asks, records, stores and applies, saves, says goodbye and leaves.
    bool exitMonitor(const std::function<void()>& storeAndApply);
    // "Modify Time": asks, sets both clocks and restarts the computer.
    bool modifyTime(const QDateTime& to);
    // "calibrate touch screen": the calibration program, then a restart.
    // busy(true) once the operator said yes, busy(false) when the calibration ended.
    bool calibrateTouch(const std::function<void(bool working)>& busy = {});
    // The files closed and synced, then the computer restarts (also after the
    // camera count question). False: the machine refused, the files are open
    // again and the operator was told.
    bool flushAndReboot();

private:
    QString text(int row) const;
    // The machine refused: the files come back and the operator is told.
    void machineRefused(const QString& what);

    Services services_;
};
