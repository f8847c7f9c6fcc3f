/*
 * Runs the operator commands that reach past the parameter block, mostly as confirm, record, act,
 * returning false when the operator says no or the machine refuses. What must survive a restart is
 * saved and recorded before flushFiles closes the databases, and the restart is requested only
 * after that. A refused restart or power-off goes through machineRefused, which reopens the files
 * so that the monitor can carry on.
 */
#include "settings/SystemParamCommands.h"

#include <QCoreApplication>

#include "app/AppState.h"
#include "app/OperationRecord.h"
#include "app/OperatorPassword.h"
#include "app/OperatorPrompt.h"
#include "settings/MachineActions.h"
#include "settings/SettingsText.h"

#include <QtDebug>

namespace {

using namespace SettingsText;

constexpr int kPasswordChars = 32; // the field's limit, kept for stored files elsewhere

} // namespace

SystemParamCommands::SystemParamCommands(const Services& services)
    : services_(services)
{
    // Q_ASSERT is compiled out where QT_NO_DEBUG is set; an unset callback then shows up only when
    // it is called, as std::bad_function_call.
    Q_ASSERT(services_.state && services_.prompt && services_.record && services_.actions && services_.text
        && services_.saveParameters && services_.flushFiles && services_.reopenFiles && services_.language
        && services_.setLanguage);
}

QString SystemParamCommands::text(int row) const
{
    return services_.text(row);
}

// The entries are compared in full and cut afterwards: two 40-character entries that differ at
// character 35 are a mismatch, while equal ones are hashed from their first 32 characters. The
// live block keeps the old digest until the apply step runs.
SystemParamCommands::PasswordChange SystemParamCommands::changePassword(
    const QString& typed, const QString& confirmed)
{
    if (typed.isEmpty() || confirmed.isEmpty()) {
        services_.prompt->notify(text(PasswordEmpty));
        return PasswordChange::Empty;
    }
    if (typed != confirmed) {
        services_.prompt->notify(text(PasswordsDiffer));
        return PasswordChange::Mismatch;
    }
    // Only the salted digest is kept; the apply step writes it to the file.
    const QByteArray digest = hashOperatorPassword(typed.left(kPasswordChars).toLatin1());
    if (!services_.state->editParams.setPassword(digest)) {
        qWarning() << "the new password's digest does not fit the parameter block";
        return PasswordChange::Empty;
    }
    qInfo() << "the operator password was changed in the edit copy";
    services_.prompt->notify(text(PasswordChanged));
    return PasswordChange::Changed;
}

bool SystemParamCommands::resetCounts()
{
    if (!services_.prompt->confirm(QCoreApplication::translate("SystemParamCommands", "确定要清零计数吗？")))
        return false;
    // Zeroed in memory first, so the reset holds for the running monitor and the method returns
    // true even when count.txt cannot be written.
    services_.state->counters.reset();
    services_.record->insertRecord(QCoreApplication::translate("SystemParamCommands", "检测计数已被清零"));
    if (!services_.state->counters.write())
        qWarning() << "count.txt could not be written after the counts were reset";
    return true;
}

bool SystemParamCommands::changeLanguage(
    int language, int choices, const std::function<void()>& storeAndApply)
{
    // The current language or an index outside the list ends here without a question; with choices
    // = 3 only 0, 1 and 2 can pass.
    if (language == services_.language() || language < 0 || language >= choices)
        return false;
    if (!services_.prompt->confirm(text(LanguageQuestion)))
        return false;
    services_.record->insertRecord(text(LanguageRecord));
    // Must precede the save below, which carries the new language into PARAM.db whatever
    // storeAndApply has written.
    services_.setLanguage(language);
    storeAndApply();
    if (!services_.saveParameters())
        qWarning() << "PARAM.db could not be written with the new display language";
    return flushAndReboot();
}

bool SystemParamCommands::powerOff(const std::function<void()>& acceptDialog)
{
    if (!services_.prompt->confirm(text(PowerOffQuestion)))
        return false;
    acceptDialog();
    if (!services_.saveParameters())
        qWarning() << "PARAM.db could not be written before powering off";
    // Has to come before flushFiles, which closes RECORD.db.
    services_.record->insertRecord(text(PowerOffRecord));
    services_.flushFiles();
    // Power-off is already agreed to, so "no" here means power off, not cancel. The files are
    // closed while this question stands; nothing may be saved or recorded until the machine has
    // refused and they are open again.
    const bool restart = services_.prompt->confirm(text(RestartQuestion));
    const bool done = restart ? services_.actions->reboot() : services_.actions->powerOff();
    if (!done) {
        machineRefused(restart ? QStringLiteral("reboot") : QStringLiteral("power off"));
        return false;
    }
    return true;
}

bool SystemParamCommands::exitMonitor(const std::function<void()>& storeAndApply)
{
    if (!services_.prompt->confirm(text(ExitQuestion)))
        return false;
    services_.record->insertRecord(text(ExitRecord));
    storeAndApply();
    if (!services_.saveParameters())
        qWarning() << "PARAM.db could not be written before leaving the monitor";
    // A failed save is only logged; it does not keep the operator in the monitor.
    services_.prompt->notify(text(ExitConfirm));
    services_.actions->exitProgram();
    return true;
}

bool SystemParamCommands::modifyTime(const QDateTime& to)
{
    // Validity is tested first, so an invalid time returns false without a question.
    if (!to.isValid() || !services_.prompt->confirm(text(ModifyTimeQuestion)))
        return false;
    services_.record->insertRecord(
        text(ModifyTime) + QLatin1Char(' ') + to.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // The files are still open at this point, so a refusal needs only a warning and no reopening.
    // The record above stays either way.
    if (!services_.actions->setClock(to)) {
        services_.prompt->warn(text(MachineRefused).arg(text(ModifyTime)));
        return false;
    }
    return flushAndReboot();
}

bool SystemParamCommands::calibrateTouch(const std::function<void(bool working)>& busy)
{
    // The panel restarts after the calibration: the operator says so first.
    if (!services_.prompt->confirm(text(CalibrateTouchQuestion)))
        return false;
    services_.record->insertRecord(text(CalibrateTouch).simplified());
    // busy is empty by default, and calling an empty std::function throws.
    if (busy)
        busy(true);
    const bool calibrated = services_.actions->calibrateTouch();
    // Ended before the result is examined, so a failed calibration clears the busy state ahead of
    // its warning.
    if (busy)
        busy(false);
    if (!calibrated) {
        services_.prompt->warn(text(MachineRefused).arg(text(CalibrateTouch).simplified()));
        return false;
    }
    return flushAndReboot();
}

// True means the reboot was accepted and the files stay closed, so callers return at once without
// touching the databases.
bool SystemParamCommands::flushAndReboot()
{
    services_.flushFiles();
    if (!services_.actions->reboot()) {
        machineRefused(QStringLiteral("reboot"));
        return false;
    }
    return true;
}

void SystemParamCommands::machineRefused(const QString& what)
{
    // Comes first because the record below goes to RECORD.db, which flushFiles closed.
    services_.reopenFiles();
    qWarning().noquote() << "the machine did not carry out" << what << "; the monitor goes on";
    services_.record->insertRecord(text(MachineRefused).arg(what));
    services_.prompt->warn(text(MachineRefused).arg(what));
}
