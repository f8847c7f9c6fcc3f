/*
 * Each timer tick runs the refresh callbacks first and then schedules repaints of the visible
 * targets; a target deleted meanwhile is skipped through its QPointer.
 */
#include "monitor/ui/TaskManager.h"

TaskManager::TaskManager(QObject* parent)
    : QObject(parent)
{
    connect(&timer_, &QTimer::timeout, this, &TaskManager::SlotLoopShowTask);
}

void TaskManager::addRepaintTarget(QWidget* widget)
{
    targets_.emplace_back(widget);
}

void TaskManager::SlotLoopShowTask()
{
    for (const auto& refresh : refreshes_)
        refresh();
    for (const QPointer<QWidget>& widget : targets_)
        if (widget && widget->isVisible())
            widget->update();
}
