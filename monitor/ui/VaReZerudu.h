#pragma once

#include <QWidget>

struct AppState;
class ControlPort;
class QLabel;

// The main window: owns the monitoring controller and shows the camera grid.
// It builds itself in a fixed order because later steps read what earlier ones
// loaded (language, parameters, cameras). GUI thread only.
class VaReZerudu : public QWidget {
    Q_OBJECT
public:
    explicit VaReZerudu(AppState& state, QWidget* parent = nullptr);

    // The IO link (made in step 11); the polling thread is started on it by main().
    ControlPort* controlPort() const { return controlPort_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStartupMessage();
    void buildScreen();

    AppState& state_;
    QLabel* startupMessage_ = nullptr;
    ControlPort* controlPort_ = nullptr; // child
};
