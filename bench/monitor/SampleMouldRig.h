#pragma once

// What the monitor benchmarks that run the controller headless share: a
// screen and an operator that do nothing (no question is ever answered yes),
// and the cavities of the two sample moulds the simulated cameras show, as
// rectangles for the taught regions.

#include "app/OperatorPrompt.h"
#include "monitor/MonitorScreen.h"
#include "vision/ClustomRect.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <algorithm>

#include <memory>
#include <vector>

namespace benchrig {

// The GUI thread's longest stall: a 1 ms timer that comes late. Made and
// started on the GUI thread; stalls count from measure() on.
class GuiStallProbe {
public:
    void start()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now_ms = clock_.elapsed();
            if (measuring_ && last_ms_ >= 0)
                longest_ms_ = std::max(longest_ms_, now_ms - last_ms_ - 1);
            last_ms_ = now_ms;
        });
        clock_.start();
        timer_.start();
    }
    void measure()
    {
        measuring_ = true;
        longest_ms_ = 0;
    }
    qint64 longest_ms() const { return longest_ms_; }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    bool measuring_ = false;
    qint64 last_ms_ = -1;
    qint64 longest_ms_ = 0;
};

class NoScreen : public MonitorScreen {
public:
    void showMessage(const QString&) override { }
    void hideMessage() override { }
    void showAlarm() override { }
    void clearAlarm() override { }
    void openRegionEditor() override { }
    void openRegionSettings() override { }
    void requestAlarmReCheck() override { }
    void repaintCountdowns() override { }
    void repaintTiles() override { }
};

class NoOperator : public OperatorPrompt {
public:
    bool confirm(const QString&) override { return false; }
    void notify(const QString&) override { }
    bool askPassword(QString&) override { return false; }
};

inline std::unique_ptr<ROIInterface> rectangle(const QRect& rect)
{
    auto shape = std::make_unique<ClustomRect>();
    shape->setRect(rect.x(), rect.y(), rect.width(), rect.height());
    return shape;
}

// The cavities of the two simulated moulds: four lids, eight caps.
inline std::vector<QRect> cavities(int mould)
{
    if (mould == 0)
        return {QRect(510, 230, 410, 280), QRect(1000, 230, 410, 280), QRect(510, 570, 410, 280),
            QRect(1000, 570, 410, 280)};
    std::vector<QRect> caps;
    for (int y : {380, 720})
        for (int x : {420, 780, 1140, 1500})
            caps.push_back(QRect(x - 100, y - 100, 200, 200));
    return caps;
}

} // namespace benchrig
