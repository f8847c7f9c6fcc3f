#pragma once

#include "teach/RegionChangeLog.h"

#include <QSqlDatabase>

#include <vector>

class DetectionEngine;
class OperationRecord;
class OperatorPrompt;
class RegionParamSet;
class RetrainMarks;
class SystemParams;

// Puts into effect what the operator edited: asks whether to keep the edits,
// writes one record per changed region, copies every camera's edit set into its
// active set (the set its engine reads), applies the paired-detection copy,
// stores the region tables in PARAM.db, rebuilds the active masks and trains
// again what the change touched.
//
// GUI thread only: the sets, the engines and the "dbIn" connection belong to it.
class RegionSetSaver {
public:
    // One camera as the editor holds it; index in the list = camera index.
    struct Camera {
        RegionParamSet* active = nullptr; // the set the engine reads (LiveCameraStation::activeRegions)
        RegionParamSet* edit = nullptr; // what the editor changed
        DetectionEngine* engine = nullptr;
    };

    struct Services {
        const SystemParams* params = nullptr; // the live block
        OperatorPrompt* prompt = nullptr;
        OperationRecord* record = nullptr;
        RegionChangeLog::TextLookup text; // text entry in the display language
    };

    enum class Outcome {
        NothingToSave, // every edit set equals its active set
        Declined, // the operator kept the old regions
        Saved,
        SaveFailed, // a camera's table could not be written: that camera keeps its old active set
    };

    // regionDb: the GUI thread's "dbIn" connection to PARAM.db.
    RegionSetSaver(const Services& services, QSqlDatabase regionDb, int detectCount);

    // Cameras marked in `marks` have their regions trained again whatever the
    // outcome (their templates changed even when their regions did not); the
    // marks of trained cameras are cleared.
    Outcome SlotSaveData(const std::vector<Camera>& cameras, RetrainMarks& marks);

    // Parameter 127 "Two same parameters" is on and applies to this machine
    // (product detection on a standard machine, always on two-colour and turntable).
    static bool ParameterCopyApplies(const SystemParams& params);

private:
    int param(int n) const;
    bool Enabled(int detect) const;
    // Copies, stores and re-teaches one camera; false when its table could not be written.
    bool SaveCamera(int index, const Camera& camera, RetrainMarks& marks);
    void TrainMarked(const std::vector<Camera>& cameras, RetrainMarks& marks);

    Services services_;
    QSqlDatabase db_;
    int detectCount_;
};

// The paired-detection copy of the active set: on a two-colour or turntable
// machine (machineType 1 or 2) detection 3 becomes a copy of 1 and 2 a copy of 0,
// on a standard machine 1 a copy of 0. With an engine its active masks follow.
void CopyPara(RegionParamSet& active, int machineType, DetectionEngine* engine = nullptr);
