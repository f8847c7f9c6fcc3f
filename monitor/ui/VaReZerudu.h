#pragma once

#include "app/Clock.h"
#include "monitor/ui/MessageBoxPrompt.h"

#include <QWidget>

#include <memory>

struct AppState;
class CameraFactory;
class ControlPort;
class QLabel;
class StartupFiles;

// The main window: owns the monitoring controller and shows the camera grid.
// It builds itself in a fixed order because later steps read what earlier ones
// loaded (language, parameters, cameras). GUI thread only.
class VaReZerudu : public QWidget {
    Q_OBJECT
public:
    explicit VaReZerudu(AppState& state, QWidget* parent = nullptr);
    ~VaReZerudu() override;

    // The parameter, camera order and record files opened at start-up.
    StartupFiles& startupFiles() { return *files_; }
    // The IO link (made in step 11); the polling thread is started on it by main().
    ControlPort* controlPort() const { return controlPort_; }

public slots:
    // The operation record and the image counters (count.txt).
    void InsertRecord(QString s);
    void ClearRecord();
    void CountRead();
    void CountWrite();
    // The day check: archives the record at a new date.
    void SlotCheckDate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStartupMessage();
    void buildScreen();
    // Start-up questions about the stored camera order (simulated cameras, changed count).
    void checkCameraPresence();

    AppState& state_;
    SystemClock clock_;
    MessageBoxPrompt prompt_{this};
    std::unique_ptr<StartupFiles> files_;
    std::unique_ptr<CameraFactory> cameras_; // the cameras, for the whole run
    QLabel* startupMessage_ = nullptr;
    ControlPort* controlPort_ = nullptr; // child
};
