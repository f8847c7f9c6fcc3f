#pragma once

#include "app/Clock.h"
#include "monitor/Backlight.h"
#include "monitor/MonitorScreen.h"
#include "monitor/ui/MessageBoxPrompt.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <vector>

struct AppState;
class AlarmImageStore;
class CameraFactory;
class ControlPort;
class CycleController;
class HourlyCounterStore;
class LiveCameraStation;
class QLabel;
class QStackedWidget;
class ResultCycleRecorder;
class SaveFialImageThread;
class StartupFiles;
class TemperatureChartData;

// The main window: owns the monitoring controller, the camera stations and the
// image store, and shows the cameras. It builds itself in a fixed order because
// later steps read what earlier ones loaded (language, parameters, cameras).
//
// Until the full screen arrives it shows a plain grid of the camera pictures
// with their verdicts, a status line, and a menu column 100 pixels wide at the
// right edge: the two snapshot buttons, and during an alarm "Don't Detect" for
// all cameras and "Re-detected" in their place (buttons 100 pixels high from the
// top of the column, in that order).
//
// GUI thread only.
class VaReZerudu : public QWidget, public MonitorScreen {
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
    const std::vector<std::unique_ptr<LiveCameraStation>>& stations() const { return stations_; }
    // What the task manager repaints every 100 ms (tile titles, the status line).
    std::vector<QWidget*> liveWidgets() const;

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

public slots:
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

private:
    class CameraTile;
    class StatusLine;
    // A camera tile's title line: camera, detection, state word and countdown.
    struct TileTitle {
        QString text;
        QColor colour;
        bool ok = true; // the camera's last verdict
    };
    TileTitle tileTitle(int camera) const;

    void showStartupMessage();
    void buildScreen();
    void buildStations();
    // Start-up questions about the stored camera order (simulated cameras, changed count).
    void checkCameraPresence();
    void makeImageDirectories();
    void buildController();
    void startImageSaving();
    void openCounterStore();
    void refreshStatus();
    QString statusText() const;
    void refreshTiles();
    // The alarm panel's stand-ins for the region editor's clearing actions.
    void dontDetectThisMould();
    void reCheckAlarm();

    AppState& state_;
    TemperatureChartData* results_;
    SystemClock clock_;
    MessageBoxPrompt prompt_{this};
    ShellBacklight backlight_;
    std::unique_ptr<StartupFiles> files_;
    std::unique_ptr<CameraFactory> cameras_; // the cameras, for the whole run
    std::unique_ptr<AlarmImageStore> images_;
    std::vector<std::unique_ptr<LiveCameraStation>> stations_; // display order
    std::unique_ptr<HourlyCounterStore> counters_;
    std::unique_ptr<ResultCycleRecorder> recorder_;
    std::unique_ptr<CycleController> controller_;
    std::unique_ptr<SaveFialImageThread> saver_; // stopped before the store it reads goes
    QLabel* messageBox_ = nullptr; // the shared non-modal message box (a tool window)
    ControlPort* controlPort_ = nullptr; // child
    StatusLine* status_ = nullptr;
    QStackedWidget* menu_ = nullptr;
    std::vector<CameraTile*> tiles_;
    bool tilesDue_ = false; // a tile refresh is queued
};
