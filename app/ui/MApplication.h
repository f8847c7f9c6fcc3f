#pragma once

#include "app/TouchLogThrottle.h"

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

// The application object. Watches every mouse press for the touch log line and
// hands it to the press handler (installed once the main window exists), which
// restarts the logout and screen-off timers and may swallow the press that only
// wakes the screen. GUI thread only.
class MApplication : public QApplication {
    Q_OBJECT
public:
    MApplication(int& argc, char** argv);

    // Returns true when the press must not be delivered.
    using PressHandler = std::function<bool(QObject* receiver)>;
    void setPressHandler(PressHandler handler) { pressHandler_ = std::move(handler); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    PressHandler pressHandler_;
    TouchLogThrottle touchLog_;
    QElapsedTimer sinceStart_;
};
