#pragma once

// What the monitor benchmarks that run the controller headless share: a
// screen and an operator that do nothing (no question is ever answered yes),
// and the cavities of the two sample moulds the simulated cameras show, as
// rectangles for the taught regions.

#include "app/OperatorPrompt.h"
#include "monitor/MonitorScreen.h"
#include "vision/ClustomRect.h"

#include <QRect>

#include <memory>
#include <vector>

namespace benchrig {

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
