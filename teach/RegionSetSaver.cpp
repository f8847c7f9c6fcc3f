/*
 * Commits edited regions camera by camera. Edit sets are compared with active sets first, so one
 * question covers all changed cameras. A changed camera is then copied, given the paired-detection
 * copy and written to the database, and is rolled back if that write fails. Only a stored camera
 * gets records, an engine update and a mark. Training of marked cameras comes last on every path,
 * because templates may have changed without any region changing.
 */
#include "teach/RegionSetSaver.h"

#include <QCoreApplication>

#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "app/SystemParams.h"
#include "teach/RetrainMarks.h"
#include "vision/DetectionEngine.h"
#include "vision/RegionParamSet.h"

#include <QtDebug>

#include <algorithm>

namespace {

// Parameters of the live block read here.
constexpr int kEnabledFirst = 119; // detection d is enabled by 119 + d
constexpr int kTwoSameParameters = 127;
constexpr int kProductDetection = 133;
constexpr int kMachineType = 189;

constexpr int kMachineStandard = 0;

} // namespace

// The clamp keeps every later loop over detections within what a region set can hold.
RegionSetSaver::RegionSetSaver(const Services& services, QSqlDatabase regionDb, int detectCount)
    : services_(services)
    , db_(std::move(regionDb))
    , detectCount_(std::clamp(detectCount, 0, RegionParamSet::kDetections))
{
    Q_ASSERT(services_.params && services_.prompt && services_.record && services_.text);
}

int RegionSetSaver::param(int n) const
{
    return (*services_.params)[n];
}

bool RegionSetSaver::Enabled(int detect) const
{
    return detect < detectCount_ && param(kEnabledFirst + detect) != 0;
}

bool RegionSetSaver::ParameterCopyApplies(const SystemParams& params)
{
    if (!params[kTwoSameParameters])
        return false;
    const int machine = params[kMachineType];
    return machine == 1 || machine == 2 || (machine == kMachineStandard && params[kProductDetection]);
}

RegionSetSaver::Outcome RegionSetSaver::SlotSaveData(const std::vector<Camera>& cameras, RetrainMarks& marks)
{
    std::vector<bool> changed(cameras.size(), false);
    bool anyChanged = false;
    for (size_t i = 0; i < cameras.size(); ++i) {
        changed[i] = !cameras[i].edit->IsEqual(*cameras[i].active);
        anyChanged |= changed[i];
    }
    if (!anyChanged) {
        TrainMarked(cameras, marks);
        return Outcome::NothingToSave;
    }
    if (!services_.prompt->confirm(QCoreApplication::translate("RegionSetSaver", "是否保存参数的修改？"))) {
        TrainMarked(cameras, marks);
        return Outcome::Declined;
    }

    bool allSaved = true;
    for (size_t i = 0; i < cameras.size(); ++i) {
        // The compound assignment does not short-circuit, so a failed camera does not stop later
        // ones. If camera 0 fails and camera 2 succeeds, camera 2 is in effect although the
        // outcome is SaveFailed.
        if (changed[i])
            allSaved &= SaveCamera(static_cast<int>(i), cameras[i], marks);
    }
    TrainMarked(cameras, marks);
    return allSaved ? Outcome::Saved : Outcome::SaveFailed;
}

bool RegionSetSaver::SaveCamera(int index, const Camera& camera, RetrainMarks& marks)
{
    RegionParamSet& active = *camera.active;
    RegionParamSet& edit = *camera.edit;
    // Must run before the copy below, after which both sets would be equal and no change would be
    // found.
    const RegionChangeLog::Changes changes
        = RegionChangeLog(services_.text, param(kMachineType)).Compare(active, edit);

    RegionParamSet previous(active.camera);
    previous.CopyFrom(active);
    active.CopyFrom(edit);
    if (ParameterCopyApplies(*services_.params)) {
        CopyPara(active, param(kMachineType));
        // Without this the edit set would lack the paired copy, and the next comparison could
        // report a change nobody made.
        edit.CopyFrom(active);
    }
    if (!active.SaveRegionTable(db_)) {
        // Detection keeps regions that match PARAM.db; the edits stay in the edit
        // set, so the next save asks again.
        qWarning() << "camera" << index + 1 << "regions not saved: detection keeps the stored regions";
        active.CopyFrom(previous);
        return false;
    }
    for (const QString& record : changes.records)
        services_.record->insertRecord(record);

    camera.engine->ActiveSetChanged();
    // The mark hands region training to TrainMarked, which runs after all cameras are saved.
    marks.Mark(index);
    if (changes.locateChanged) {
        for (int d = 0; d < detectCount_; ++d) {
            if (!Enabled(d))
                continue;
            camera.engine->TrainLocate(d);
            camera.engine->SetReference(d);
        }
    }
    return true;
}

void RegionSetSaver::TrainMarked(const std::vector<Camera>& cameras, RetrainMarks& marks)
{
    for (size_t i = 0; i < cameras.size(); ++i) {
        const int index = static_cast<int>(i);
        if (!marks.Marked(index))
            continue;
        // Disabled detections are skipped, yet the camera's mark is cleared afterwards all the
        // same.
        for (int d = 0; d < detectCount_; ++d) {
            if (Enabled(d))
                cameras[i].engine->TrainRegions(d);
        }
        marks.Clear(index);
    }
}

void CopyPara(RegionParamSet& active, int machineType, DetectionEngine* engine)
{
    if (machineType == 1 || machineType == 2) {
        active.CopyDetection(1, 3);
        active.CopyDetection(0, 2);
    } else {
        active.CopyDetection(0, 1);
    }
    // SaveCamera passes no engine, since it notifies the engine itself once the table is stored.
    if (engine)
        engine->ActiveSetChanged();
}
