#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

// Refreshes the tile titles and repaints the bottom bar's status area and the visible camera tiles every 100
// ms, so the cycle time and IO states stay live without each widget running a timer.
class TaskManager : public QObject {
    Q_OBJECT
public:
    explicit TaskManager(QObject* parent = nullptr);

    void addRepaintTarget(QWidget* widget);
    // Runs before the repaint: texts that follow the controller (tile titles).
    void addRefresh(std::function<void()> refresh) { refreshes_.push_back(std::move(refresh)); }
    void start() { timer_.start(100); }

public slots:
    void SlotLoopShowTask();

private:
    QTimer timer_;
    std::vector<QPointer<QWidget>> targets_;
    std::vector<std::function<void()>> refreshes_;
};
