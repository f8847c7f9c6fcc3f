#pragma once

#include <QString>

#include <functional>
#include <vector>

struct AppState;
class OperationRecord;
class OperatorPrompt;
class SettingsTargets;
class SystemParams;

// The apply step of the system parameter dialog: checks the edit copy, asks
// whether to save, records every change in one sentence, derives the detection
// settings from the machine type, makes the edit copy live, saves it and runs
// the follow-up actions on the cameras; a declined save gives the cameras whose
// tuning was moved their live values back. Exit, power off and the language
// change run it too.
//
// GUI thread only (it reads and writes AppState's two parameter blocks).
class SystemParamApply {
public:
    using TextLookup = std::function<QString(int row)>;

    struct Services {
        AppState* state = nullptr;
        OperatorPrompt* prompt = nullptr;
        OperationRecord* record = nullptr;
        SettingsTargets* targets = nullptr;
        std::function<bool()> saveParameters; // the live block to PARAM.db; false when not written
        TextLookup text; // text entry in the display language
    };

    enum class Outcome {
        NoAlgorithm, // nothing enabled to detect with: warned, nothing saved
        Unchanged, // no question, no record
        Declined, // the live block stays, the edit copy is reset to it
        Saved,
        NotWritten, // live, but PARAM.db could not be written: warned
    };

    explicit SystemParamApply(const Services& services);

    Outcome apply();

    // Some detection algorithm is switched on (165, 166, 195..199).
    static bool anyAlgorithmEnabled(const SystemParams& params);
    // "Modify the system parameters" and one fragment per changed value.
    static QString changeRecord(
        const SystemParams& before, const SystemParams& after, int cameraCount, const TextLookup& text);
    // The machine type takes the chosen system function and the detections
    // follow from it; a standard machine's outputs 5..7 rest open unless the
    // ejector pulses on NG.
    static void deriveDetectionSettings(SystemParams& edit);
    // Cameras whose tuning differs between the blocks (all of them when the
    // shading or its companion switch differs).
    static std::vector<int> camerasWithMovedTuning(
        const SystemParams& live, const SystemParams& edit, int cameraCount);

private:
    void runFollowUps(const SystemParams& before, const SystemParams& after);
    void showRestartNotes(const SystemParams& before, const SystemParams& after);

    Services services_;
};
