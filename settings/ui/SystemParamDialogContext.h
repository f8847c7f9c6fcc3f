#pragma once

#include <QString>

#include <functional>

struct AppState;
class MaintenanceCommands;
class OperationRecordStore;
class OperatorPrompt;
class SettingsTargets;
class SystemParamApply;
class SystemParamCommands;

// What the system parameter dialog and its pages work with. The main window
// fills it; every pointer outlives the dialog. GUI thread only.
struct SystemParamDialogContext {
    AppState* state = nullptr; // the pages edit state->editParams
    SettingsTargets* targets = nullptr;
    SystemParamApply* apply = nullptr;
    SystemParamCommands* commands = nullptr;
    MaintenanceCommands* maintenance = nullptr; // the parameter groups and the maintenance buttons
    OperatorPrompt* prompt = nullptr; // the camera page's restore question
    // The current RECORD.db, opened again before the record page reads it
    // through its connection.
    OperationRecordStore* record = nullptr;
    QString recordConnection = QStringLiteral("dbRecord");
    int currentCamera = 0; // the camera the main window shows

    // Dialogs of other screens, opened from buttons of the pages.
    std::function<void()> openIoAssignment;
    std::function<void()> openIoNames;
    std::function<void()> openCameraOrder;
    // The main window's "Save all as test images" switch (held only while it runs).
    std::function<bool()> saveAllAsTestImages;
    std::function<void(bool)> setSaveAllAsTestImages;
};
