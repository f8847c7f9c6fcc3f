#pragma once

#include "app/Clock.h"
#include "app/TextTable.h"
#include "monitor/AlarmNotice.h"
#include "monitor/Backlight.h"
#include "monitor/DetectionPool.h"
#include "monitor/MonitorScreen.h"
#include "monitor/ViewTransform.h"
#include "settings/SystemParamCommands.h"
#include "teach/EditorScreen.h"
#include "teach/EditorState.h"
#include "vision/CameraHealthWatch.h"
#include "widgets/TouchPrompt.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

struct AppState;
class AlarmBanner;
class AlarmImageStore;
class CameraFactory;
class CameraWgtBox;
class CammerWidget;
class DrawROIWidget;
class RegionEditorSession;
class CameraWgt_DataWidget;
class DottomDockWidget;
class ImagePickForm;
class Main_MenuBtnWidget;
class MenuBtnWidget;
class ControlPort;
class CycleController;
class HourlyCounterStore;
class LiveCameraStation;
class MachineActions;
class RemovableMedia;
class StationSettingsTargets;
class SystemParamApply;
class QLabel;
class QPushButton;
class QStackedWidget;
class ResultCycleRecorder;
class SaveFialImageThread;
class StartupFiles;
class TemperatureChartData;

// The main window: owns the monitoring controller, the camera stations and the
// image store, and shows the cameras. It builds itself in a fixed order because
// later steps read what earlier ones loaded (language, parameters, cameras).
//
// Top to bottom: the camera grid with the menu column (100 px) at its right,
// then the bottom bar (IO strip, date and cycle time, "重新取样", start/stop).
// The image picker and the seven zoom and move buttons float over the grid.
//
// GUI thread only.
class VaReZerudu : public QWidget, public MonitorScreen, public EditorScreen {
    Q_OBJECT
public:
    // results: the process-wide result store; main() opens it once the window is built.
    explicit VaReZerudu(AppState& state, TemperatureChartData* results = nullptr, QWidget* parent = nullptr);
    ~VaReZerudu() override;

    // The parameter, camera order and record files opened at start-up.
    StartupFiles& startupFiles() { return *files_; }
    // The IO link (made in step 11); the polling thread is started on it by main().
    ControlPort* controlPort() const { return controlPort_; }
    CycleController* controller() const { return controller_.get(); }
    // The orderly end of the program (a stop signal): closing forbidden, the
    // exit in the record and the counters on disk. main() then stops the IO thread.
    void shutdown();
    // What acts on the machine beyond the monitor (power, clocks, touch
    // calibration); production runs the installation's commands. Tests and
    // tours hand in one that only records.
    void setMachineActions(MachineActions& actions) { machine_ = &actions; }
    // The USB stick of the maintenance functions; production finds and mounts
    // a real one. Tests hand in a folder.
    void setRemovableMedia(RemovableMedia& media) { media_ = &media; }
    const std::vector<std::unique_ptr<LiveCameraStation>>& stations() const { return stations_; }
    // The hourly production counters (read by the fleet link's reporter).
    const HourlyCounterStore* counters() const { return counters_.get(); }
    // What the task manager repaints every 100 ms (visible tiles, the status area).
    std::vector<QWidget*> liveWidgets() const;
    // Tile titles and verdicts from the controller; the task manager calls it every 100 ms.
    void refreshTitles();

    CameraWgtBox* cameraGrid() const { return grid_; }
    DottomDockWidget* bottomBar() const { return bottom_; }
    // The alarm's words across the screen and its flashing frame.
    AlarmBanner* alarmBanner() const { return banner_; }
    const AlarmNotice& alarmNotice() const { return notice_; }
    ImagePickForm* imagePicker() const { return picker_; }
    const ViewTransform& viewTransform() const { return view_; }
    const std::vector<CammerWidget*>& cameraViews() const { return views_; }
    // The layout the window returns to: an index, or the camera count for all.
    int rememberedLayout() const { return rememberedLayout_; }

    // --- MonitorScreen ------------------------------------------------------------
    void showMessage(const QString& text) override;
    void hideMessage() override;
    void showAlarm() override;
    void clearAlarm() override;
    void openRegionEditor() override;
    void openRegionSettings() override;
    void requestAlarmReCheck() override;
    void repaintCountdowns() override;
    void repaintTiles() override;

    // --- EditorScreen -------------------------------------------------------------
    void showCamera(int camera) override;
    void applyDisplayState(int state) override;
    void repaintViews() override;
    void hideKeypads() override;
    void showDetection(int detect) override;

    RegionEditorSession* editorSession() const { return session_.get(); }
    DrawROIWidget* editorPanel() const { return drawRoi_; }

public slots:
    // The IO strip follows the board at once.
    void refreshIoStatus();

    // Zoom and move over the camera pictures.
    void ChangeCammer();
    void SlotReturn();
    void MScale(int delta);
    void MEnlargeScale();
    void MReductionScale();
    void MRecovery();
    void SlotMove(int dx, int dy);
    void SlotMoveT();
    void SlotMoveB();
    void SlotMoveL();
    void SlotMoveR();
    void MShowHide(int type);
    void MTimerScale();
    void SlotDrawHint();
    // Main menu.
    void SlotSystemPara();
    void SlotShowStatisticsWidget();
    void SlotTemperatureChart();
    // Closes SN.db, PARAM.db and RECORD.db and syncs the disk before the
    // machine powers off or restarts.
    void FLushAll();

    // The operation record and the image counters (count.txt).
    void InsertRecord(QString s);
    void ClearRecord();
    void CountRead();
    void CountWrite();
    // The day check: archives the record at a new date.
    void SlotCheckDate();

    // The controller's slots, under the names the rest of the screen uses.
    void Run();
    void TimerUp(int value);
    void RunAlgorithm(int camera, int detect);
    void CheckNG();
    void ReCheck();
    void StartDetect();
    void StopDetect();
    void SetStopDetect();
    void ResetRun();
    void SlotManualTrig(int detect);
    void SlotStartStop();
    void SlotReTrain();
    void BackTrain();
    void CheckArea();
    void SlotAdjustArea();
    void TimerCheckInput0();
    void TimerCheckInput1();
    void TimerCheckInput2();
    void TimerCheckInput3();
    void TimerCheckInput4();
    void TimerCheckInput5();
    void TimerCheckInput6();
    void TimerCheckInput7();
    void InCheck();
    void TimerShow();
    void OutTimerOutNG();
    void OutTimerNotAllowClose();
    void OutTimerNotAllowThimble();
    void TimerLogout();
    void TimerLCD();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Boxes opened during start-up were mapped before this window: the panel
    // has no window manager to keep them on top, so they are raised again.
    void showEvent(QShowEvent* event) override;

private:
    // The exports' folder: on the USB stick, when one is found, or in the set
    // export folder ([export] folder in moldmonitor.ini, default ./export).
    QString chooseExportFolder(QWidget* over);
    RemovableMedia& removableMedia();
    void showStartupMessage();
    void buildScreen();
    void buildStations();
    // Start-up questions about the stored camera order (simulated cameras, changed count).
    void checkCameraPresence();
    // The operator's answer to the camera count question.
    void answerCameraCount(bool yes);
    void makeImageDirectories();
    void buildController();
    void startImageSaving();
    void openCounterStore();
    void buildZoomButtons();
    void placeZoomButtons();
    // The region editor over the views, the stations and the controller.
    void buildEditor();
    // The system parameter dialog's logic over the stations and this window.
    void buildSettings();
    // What the parameter pages' commands act through; the machine actions are
    // production's unless setMachineActions() handed in others.
    SystemParamCommands::Services commandServices();
    // The settings dialogs reached from the parameter pages.
    void openIoAssignment(QWidget* over);
    void openIoNames(QWidget* over);
    void openCameraOrder(QWidget* over, const std::function<void()>& powerOffQuestion);
    void applyLayout(int remembered);
    int machineType() const;
    void refreshTiles();
    // The alarm banner and frame follow the controller's alarm; the NG regions
    // are read from the stations only when the alarm is raised (kRead).
    void refreshAlarmNotice(AlarmNotice::Regions regions = AlarmNotice::Regions::kKeep);

    AppState& state_;
    TemperatureChartData* results_;
    SystemClock clock_;
    const HealthSettings health_ = HealthSettings::read(); // the [health] group of moldmonitor.ini
    TouchPrompt prompt_{state_, clock_, this};
    SysfsBacklight backlight_; // the [display] group of moldmonitor.ini
    std::unique_ptr<StartupFiles> files_;
    std::unique_ptr<CameraFactory> cameras_; // the cameras, for the whole run
    std::unique_ptr<AlarmImageStore> images_;
    // The cameras' frame-bound work; each station waits for its own on the way out.
    std::unique_ptr<DetectionPool> pool_ = std::make_unique<DetectionPool>();
    std::vector<std::unique_ptr<LiveCameraStation>> stations_; // display order
    std::unique_ptr<HourlyCounterStore> counters_;
    std::unique_ptr<ResultCycleRecorder> recorder_;
    std::unique_ptr<CycleController> controller_;
    std::unique_ptr<SaveFialImageThread> saver_; // stopped before the store it reads goes
    std::unique_ptr<RegionEditorSession> session_;
    std::unique_ptr<MachineActions> commandActions_; // production's, unless a test hands in its own
    MachineActions* machine_ = nullptr;
    bool cameraCountAsked_ = false; // the camera count question waits for its answer
    std::unique_ptr<RemovableMedia> systemMedia_; // production's, unless a test hands in its own
    RemovableMedia* media_ = nullptr;
    std::unique_ptr<StationSettingsTargets> settingsTargets_;
    std::unique_ptr<SystemParamApply> settingsApply_;
    DrawROIWidget* drawRoi_ = nullptr; // page 1 of the menu column
    QLabel* messageBox_ = nullptr; // the shared non-modal message box (a tool window)
    ControlPort* controlPort_ = nullptr; // child
    CameraWgtBox* grid_ = nullptr;
    std::vector<CameraWgt_DataWidget*> tiles_;
    std::vector<CammerWidget*> views_;
    Main_MenuBtnWidget* mainMenu_ = nullptr;
    MenuBtnWidget* menu_ = nullptr;
    DottomDockWidget* bottom_ = nullptr;
    AlarmNotice notice_{&textEntry};
    AlarmBanner* banner_ = nullptr;
    ImagePickForm* picker_ = nullptr;
    std::vector<QPushButton*> zoomButtons_; // enlarge, restore, reduce, up, down, left, right
    QTimer* scaleTimer_ = nullptr; // collapses the zoom buttons 30 s after the last use
    QTimer* hintTimer_ = nullptr; // the parameter hint of the camera view, 3 s
    ViewTransform view_;
    EditorState editor_; // the region editor's choices, read by every camera view
    int rememberedLayout_ = 0;
    int appliedState_ = -1;
    bool tilesDue_ = false; // a tile refresh is queued
};
