/*
 * Turns the parameter block edited in the dialog into the live one. apply() checks it, asks the
 * operator, records the changes, derives the dependent values, makes the block live, saves it and
 * then runs the camera actions that the changed values call for. The other methods mostly compare
 * two blocks, the one before and the one after. The order matters: the record is made while the
 * old values are still live, and the follow-up actions run once the new ones are, because the
 * targets may read the live block.
 */
#include "settings/SystemParamApply.h"

#include <QCoreApplication>

#include "app/AppState.h"
#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "app/ParamStore.h"
#include "app/SystemParams.h"
#include "settings/SettingsTargets.h"
#include "settings/SettingsText.h"

#include <QtDebug>

#include <algorithm>
#include <set>

namespace {

using namespace SettingsText;

// Parameters the apply step reads.
constexpr int kCameras = 8;
constexpr int kExposure = 0; // the five tuning values of camera k are k + 8 * i
constexpr int kThermalDistance = 56; // + k
constexpr int kThermalReflection = 64; // + k
constexpr int kProductDelay = 72;
constexpr int kMouldDelay = 73;
constexpr int kDerivedTriggerFirst = 81;
constexpr int kDerivedTriggerLast = 88;
constexpr int kOutput5State = 112;
constexpr int kDerivedRestFirst = 113; // outputs 6..10 rest as output 5, or follow the NG pulse
constexpr int kDerivedRestLast = 117;
constexpr int kEnabledFirst = 119;
constexpr int kEnabledLast = 126;
constexpr int kTwoSameParameters = 127;
constexpr int kMotionCorrection = 129; // 0 on, -1 off
constexpr int kProductDetection = 133;
constexpr int kStoredSerials = 134;
constexpr int kMaxTemplates = 135;
constexpr int kMaxNgImages = 136;
constexpr int kMaxOkImages = 137;
constexpr int kFrameRateLevel = 139;
constexpr int kAmplify = 140;
constexpr int kRedetects = 143;
constexpr int kNgEjectorPulse = 152;
constexpr int kOffset = 174;
constexpr int kSerialPort = 181;
constexpr int kColourCamera = 182;
constexpr int kGreyChannel = 183;
constexpr int kNoLensOptimisation = 184;
constexpr int kMachineType = 189;
constexpr int kSystemFunction = 190;
constexpr int kMouldSide = 191;
constexpr int kAutoExposure = 193;
constexpr int kShading = 194;
constexpr int kAngle = 200;
constexpr int kSpare = 201;
constexpr int kPasswordFirst = SystemParams::kPasswordFirst;
// The password is packed four bytes to a parameter; this index is the last one that belongs to it.
constexpr int kPasswordLast = SystemParams::kPasswordFirst + SystemParams::kPasswordBytes / 4 - 1;
constexpr int kLoadMarker = 290; // set at every load
constexpr int kExternalTrigger = 306;
constexpr int kParamGroup = 340; // kept in sysadd.txt by the parameter groups

constexpr int kMachineStandard = 0;

// A label in the record: a text table row, or a fixed text where the page shows one.
struct Label {
    // -1 selects `fixed`; for a row from 0 up, `fixed` is nullptr and is not read.
    int row;
    const char* fixed;
};

QString labelText(const Label& label, const SystemParamApply::TextLookup& text)
{
    // The context must be the one given to QT_TRANSLATE_NOOP in the tables below, or the
    // translation is not found.
    return label.row >= 0 ? text(label.row) : QCoreApplication::translate("SystemParamApply", label.fixed);
}

struct Labelled {
    int param;
    Label label;
};

// Values recorded as ", %1 is changed from %2 to %3", in record order.
const Labelled kValues[] = {
    {149, {22, nullptr}}, // "filter Size"
    {150, {24, nullptr}}, // "Area"
    {146, {336, nullptr}}, // "I-Time"
    {192, {166, nullptr}}, // "Pre-Cut"
    {144, {168, nullptr}}, // "Ejector P"
    {145, {169, nullptr}}, // "Clamp P"
    {153, {203, nullptr}}, // "Iuput 4 used for"
    {173, {334, nullptr}}, // "Output 4 used for"
    {108, {273, nullptr}},
    {109, {274, nullptr}},
    {110, {275, nullptr}},
    {111, {281, nullptr}},
    {141, {189, nullptr}}, // "A-Logout"
    {138, {243, nullptr}}, // "Scr Off"
    {185, {181, nullptr}}, // "Min Spot"
    {kAngle, {403, nullptr}},
    {kFrameRateLevel, {244, nullptr}}, // "Speed"
    {kMaxTemplates, {185, nullptr}},
    {kMaxNgImages, {186, nullptr}},
    {kMaxOkImages, {187, nullptr}},
};

// Switches recorded as ", %1 is changed to active/deactive", in record order.
const Labelled kSwitches[] = {
    {118, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "半自動")}},
    {kProductDetection, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "启用成品检测")}},
    {kMotionCorrection, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "运动矫正")}},
    {kTwoSameParameters, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "模腔参数同步成品参数")}},
    {132, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "模板自动更新")}},
    {kAutoExposure, {387, nullptr}},
    {179, {582, nullptr}},
    {kShading, {388, nullptr}},
    {kNoLensOptimisation, {337, nullptr}},
    {kExternalTrigger, {519, nullptr}},
    {165, {196, nullptr}},
    {166, {197, nullptr}},
    {167, {198, nullptr}},
    {168, {199, nullptr}},
    {169, {200, nullptr}},
    {180, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "角度矫正")}},
    {195, {390, nullptr}},
    {196, {391, nullptr}},
    {197, {520, nullptr}},
    {198, {570, nullptr}},
    {199, {397, nullptr}},
    {130, {178, nullptr}},
    {128, {179, nullptr}},
    {151, {192, nullptr}},
    {kNgEjectorPulse, {190, nullptr}},
    {154, {193, nullptr}},
    {155, {513, nullptr}},
    {156, {202, nullptr}},
    {157, {515, nullptr}},
    {158, {562, nullptr}},
    {164, {195, nullptr}},
    {170, {265, nullptr}},
    {161, {194, nullptr}},
    {162, {341, nullptr}},
    {131, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "启用密码保护")}},
    {kColourCamera, {270, nullptr}},
    {kGreyChannel, {271, nullptr}},
};

// Values the pages edit that the sentence above has no place for; they are
// recorded after it, so that every change the operator made is in the record.
const Labelled kMoreValues[] = {
    {kOffset, {213, nullptr}}, // "Offset"
    {kAmplify, {188, nullptr}}, // "Amplify"
    {147, {524, nullptr}}, // "Shake erase time"
    {148, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "报警时长")}},
    {341, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "一次延时")}},
    {342, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "二次延时")}},
    {kSystemFunction, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "系统功能")}},
    {kSerialPort, {269, nullptr}}, // "IO Port"
};
// Switches reported after the values above, by the same rule as the first table of switches.
const Labelled kMoreSwitches[] = {
    {159, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "检测信号分离")}},
    {160, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "温度检测报警不停机")}},
    {163, {556, nullptr}},
    {172, {-1, QT_TRANSLATE_NOOP("SystemParamApply", "启用结果统计")}},
    {175, {457, nullptr}},
    {176, {470, nullptr}},
    {177, {558, nullptr}},
    {186, {272, nullptr}},
    {187, {579, nullptr}},
    {188, {254, nullptr}},
};

// Values that follow from others (or live outside the dialog) and are never
// the operator's change.
bool derivedOrElsewhere(int n)
{
    // Asked for parameters that no table has dealt with. The machine type is left out because it
    // is copied from the system function, which is recorded itself; the password because its
    // change gets a sentence without the values.
    return (n >= kDerivedTriggerFirst && n <= kDerivedTriggerLast)
        || (n >= kDerivedRestFirst && n <= kDerivedRestLast) || (n >= kEnabledFirst && n <= kEnabledLast)
        || n == kMachineType || n == kStoredSerials || n == kSpare
        || (n >= kPasswordFirst && n <= kPasswordLast) || n == kLoadMarker || n == kParamGroup;
}

bool changed(const SystemParams& a, const SystemParams& b, std::initializer_list<int> params)
{
    return std::any_of(params.begin(), params.end(), [&](int n) { return a[n] != b[n]; });
}

} // namespace

// Every service is required: apply() and its helpers use them without a test. The assertion is
// compiled out where QT_NO_DEBUG is set, so the caller has to fill them all in.
SystemParamApply::SystemParamApply(const Services& services)
    : services_(services)
{
    Q_ASSERT(services_.state && services_.prompt && services_.record && services_.targets && services_.text
        && services_.saveParameters);
}

// One switch that is not 0 is enough; with all seven at 0, apply() refuses the block.
bool SystemParamApply::anyAlgorithmEnabled(const SystemParams& p)
{
    for (const int n : {165, 166, 196, 197, 195, 199, 198})
        if (p[n] != 0)
            return true;
    return false;
}

QString SystemParamApply::changeRecord(
    const SystemParams& before, const SystemParams& after, int cameraCount, const TextLookup& text)
{
    QString record = text(ModifySystemParams);
    // Holds every parameter dealt with so far, changed or not. The sweep at the end reports what
    // is missing from it, so a parameter given a sentence of its own must be entered here or it is
    // recorded twice.
    std::set<int> recorded;
    const auto value = [&](int n, const QString& label) {
        recorded.insert(n);
        if (before[n] != after[n])
            record += text(ValueChanged).arg(label).arg(before[n]).arg(after[n]);
    };
    // Any change of the number counts, even between two values that both mean on. Motion
    // correction going from -1 to 0 is recorded as active, while another switch going to 0 is
    // recorded as deactive.
    const auto toggle = [&](int n, const QString& label) {
        recorded.insert(n);
        if (before[n] == after[n])
            return;
        // Motion correction is on at 0 and off at -1.
        const bool on = n == kMotionCorrection ? after[n] == 0 : after[n] != 0;
        record += text(SwitchChanged).arg(label) + text(on ? Active : Deactive);
    };

    // The two delays share one sentence, with the name of the detection filled in.
    for (const int n : {kProductDelay, kMouldDelay}) {
        recorded.insert(n);
        if (before[n] != after[n])
            record += text(DelayChanged)
                          .arg(text(n == kProductDelay ? ProductDetection : MouldDetection))
                          .arg(before[n])
                          .arg(after[n]);
    }
    recorded.insert(kRedetects);
    if (before[kRedetects] != after[kRedetects])
        record += text(RedetectsChanged)
                      .arg(text(MouldDetection))
                      .arg(before[kRedetects])
                      .arg(after[kRedetects]);
    for (const Labelled& v : kValues)
        value(v.param, labelText(v.label, text));
    for (const Labelled& s : kSwitches)
        toggle(s.param, labelText(s.label, text));

    // Each block has room for eight cameras. A ninth (k = 8) would read parameter 8 as its
    // exposure, which is the gain of the first.
    const int cameras = std::clamp(cameraCount, 0, kCameras);
    // In the order of SettingsTargets::Tuning, as the same index picks the sentence and the
    // parameter block.
    const int tuningRows[] = {ExposureChanged, GainChanged, ClarityChanged, TruthChanged, GammaChanged};
    for (int k = 0; k < cameras; ++k) {
        for (int i = 0; i < SettingsTargets::TuningCount; ++i) {
            // The gain (i = 1) of the third camera (k = 2) is parameter 0 + 8 * 1 + 2 = 10.
            const int n = kExposure + 8 * i + k;
            recorded.insert(n);
            if (before[n] != after[n])
                record += text(tuningRows[i]).arg(k + 1).arg(before[n]).arg(after[n]);
        }
    }
    // A loop of its own, so these follow the tuning of all cameras in the record. For the third
    // camera (k = 2) the parameters are 58 and 66.
    for (int k = 0; k < cameras; ++k) {
        const std::pair<int, int> thermal[]
            = {{kThermalDistance, DistanceChanged}, {kThermalReflection, ReflectionChanged}};
        for (const auto& [first, row] : thermal) {
            const int n = first + k;
            recorded.insert(n);
            if (before[n] != after[n])
                record += text(row).arg(k + 1).arg(before[n]).arg(after[n]);
        }
    }
    // The record says that the password changed, without the old or the new one.
    if (before.password() != after.password())
        record += text(PasswordModified);

    for (const Labelled& v : kMoreValues)
        value(v.param, labelText(v.label, text));
    for (const Labelled& s : kMoreSwitches)
        toggle(s.param, labelText(s.label, text));
    // The label is a text row with the output number 5 filled in.
    if (before[kOutput5State] != after[kOutput5State])
        record
            += text(ValueChanged).arg(text(496).arg(5)).arg(before[kOutput5State]).arg(after[kOutput5State]);
    recorded.insert(kOutput5State);
    // Catches changes that have no sentence above, and records them by number. With two cameras, a
    // changed exposure of the third (parameter 2) ends up here, since the loops above stopped at
    // the second.
    for (int n = 0; n < SystemParams::kCount; ++n) {
        if (recorded.count(n) || derivedOrElsewhere(n) || before[n] == after[n])
            continue;
        record += text(ParameterChanged).arg(n).arg(before[n]).arg(after[n]);
    }
    return record;
}

void SystemParamApply::deriveDetectionSettings(SystemParams& edit)
{
    // The page edits the system function; the machine type follows it, and is set first because
    // the outputs below depend on it.
    edit[kMachineType] = edit[kSystemFunction];
    ParamStore::deriveDetections(edit);
    if (edit[kMachineType] == kMachineStandard) {
        // With the NG ejector pulse on, the outputs rest at 0, with it off at 1. The loop writes
        // 113 to 115; 116 and 117 are not touched here, nor is any of them on other machine types.
        const int rest = edit[kNgEjectorPulse] != 0 ? 0 : 1;
        for (int n = kDerivedRestFirst; n <= 115; ++n)
            edit[n] = rest;
    }
}

// Finds the cameras whose picture settings differ between the two blocks. Both blocks must still
// be as the operator left them: once they are equal, the list is empty.
std::vector<int> SystemParamApply::camerasWithMovedTuning(
    const SystemParams& live, const SystemParams& edit, int cameraCount)
{
    std::vector<int> cameras;
    // Automatic exposure and shading have one parameter for all cameras, so a change of either
    // counts for each of them.
    const bool all = changed(live, edit, {kAutoExposure, kShading});
    for (int k = 0; k < std::clamp(cameraCount, 0, kCameras); ++k) {
        bool moved = all || changed(live, edit, {kThermalDistance + k, kThermalReflection + k});
        // Stops at the first difference; one is enough to put the camera on the list.
        for (int i = 0; i < SettingsTargets::TuningCount && !moved; ++i)
            moved = live[kExposure + 8 * i + k] != edit[kExposure + 8 * i + k];
        if (moved)
            cameras.push_back(k);
    }
    return cameras;
}

SystemParamApply::Outcome SystemParamApply::apply()
{
    AppState& state = *services_.state;
    SettingsTargets& targets = *services_.targets;
    // Comes before the comparison, so a block without an algorithm is refused even when nothing
    // was changed. The edits stay as they are and can be corrected.
    if (!anyAlgorithmEnabled(state.editParams)) {
        services_.prompt->notify(services_.text(NoAlgorithmEnabled));
        return Outcome::NoAlgorithm;
    }
    if (state.editParams == state.params) {
        targets.repaintViews();
        return Outcome::Unchanged;
    }
    if (!services_.prompt->confirm(services_.text(SaveQuestion))) {
        // The camera page tuned the cameras live; they get the live values back.
        const std::vector<int> moved
            = camerasWithMovedTuning(state.params, state.editParams, targets.cameraCount());
        // The list above has to be taken before this line, which makes the two blocks equal.
        state.editParams = state.params;
        for (const int k : moved)
            targets.reapplyLiveTuning(k);
        targets.repaintViews();
        qInfo() << "system parameters: the operator kept the stored values";
        return Outcome::Declined;
    }

    // Recorded ahead of the derivation, while the edited block still holds what the operator
    // entered and the live one the old values.
    services_.record->insertRecord(
        changeRecord(state.params, state.editParams, targets.cameraCount(), services_.text));
    // Derived in the edited block rather than the live one, so that both are equal after the copy
    // below and the next apply() does not take derived values for a change.
    deriveDetectionSettings(state.editParams);
    // A copy, not a reference: the next line overwrites the live block, and the follow-up actions
    // need the old values to compare with.
    const SystemParams before = state.params;
    state.params = state.editParams;
    // Runs on every accepted change for such a machine, whether or not the side itself was
    // changed.
    if (state.params[kMachineType] != kMachineStandard
        && (state.params[kMouldSide] == 0 || state.params[kMouldSide] == 1))
        targets.followMouldSide();
    // Saved after the values went live; a failure does not take them back.
    const bool written = services_.saveParameters();
    if (!written) {
        // The values are live, but a restart would lose them: say so now.
        qWarning() << "system parameters: PARAM.db could not be written; the changes are live until the "
                      "monitor stops";
        services_.record->insertRecord(services_.text(ParametersNotSaved));
        services_.prompt->warn(services_.text(ParametersNotSaved));
    }
    // Runs even when the file was not written: the new values are live and the cameras have to
    // match them.
    runFollowUps(before, state.params);
    showRestartNotes(before, state.params);
    targets.repaintViews();
    return written ? Outcome::Saved : Outcome::NotWritten;
}

// Takes just the actions whose parameters differ. The targets look up switches and machine type in
// the live block, so apply() must have replaced it before.
void SystemParamApply::runFollowUps(const SystemParams& before, const SystemParams& after)
{
    SettingsTargets& targets = *services_.targets;
    const int cameras = targets.cameraCount();
    if (changed(before, after, {kExternalTrigger}))
        for (int k = 0; k < cameras; ++k)
            targets.setTriggerMode(k);
    if (changed(before, after, {kFrameRateLevel}))
        for (int k = 0; k < cameras; ++k)
            targets.retimeAcquisition(k);

    // Kept in a variable because the retraining below leaves out the location when it has been
    // taught here.
    const bool reteach = changed(before, after, {kMotionCorrection, kAngle, kMouldSide, kOffset});
    if (reteach)
        for (int k = 0; k < cameras; ++k)
            targets.reteachLocation(k);

    const int machine = after[kMachineType];
    // Judged by the new values: switching the copying off copies nothing. A standard machine also
    // needs product detection on, machine types 1 and 2 do not.
    const bool copyApplies = after[kTwoSameParameters] != 0
        && ((machine == kMachineStandard && after[kProductDetection] != 0) || machine == 1 || machine == 2);
    if (copyApplies && changed(before, after, {kProductDetection, kTwoSameParameters, kMouldSide})) {
        for (int k = 0; k < cameras; ++k) {
            // A table that was not saved is logged and no more; the camera is still retrained
            // below.
            if (!targets.copyPairedDetections(k))
                qWarning() << "camera" << k + 1 << ": the copied region parameters could not be saved";
            // If just the same-parameters switch went from 0 to 1, no location was taught above,
            // so it is taught here first. If the mould side changed too, that has been done
            // already and false is passed.
            targets.retrainEnabled(k, !reteach);
        }
    } else if (changed(before, after, {kAmplify})) {
        // Reached when nothing was copied; the branch above retrains the enabled detections
        // anyway, so a change of this value is covered there.
        for (int k = 0; k < cameras; ++k)
            targets.retrainEnabled(k, false);
    }
}

// These values are saved and live by now; the operator is told about the restart, nothing is
// restarted here. Each group has its own note, so one save can bring up several in turn.
void SystemParamApply::showRestartNotes(const SystemParams& before, const SystemParams& after)
{
    if (changed(before, after, {kMaxTemplates, kMaxNgImages, kMaxOkImages}))
        services_.prompt->notify(services_.text(RestartNoteImages));
    if (changed(before, after, {kSerialPort, kColourCamera, kGreyChannel, kNoLensOptimisation}))
        services_.prompt->notify(services_.text(RestartNoteHardware));
    // The machine type is compared after the derivation, so a new system function shows up here.
    if (changed(before, after, {kMachineType}))
        services_.prompt->notify(services_.text(RestartNoteMachine));
}
