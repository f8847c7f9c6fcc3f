#pragma once

#include <QString>

// What the cycle controller asks of the screen. The main window implements it;
// tests record the calls. GUI thread only; none of these may call back into the
// controller except requestAlarmReCheck, which runs the editor's re-check.
class MonitorScreen {
public:
    virtual ~MonitorScreen() = default;

    // The shared non-modal message box (camera lost, no input signal).
    virtual void showMessage(const QString& text) = 0;
    virtual void hideMessage() = 0;

    // An alarm was raised: all cameras, the live image, the region editor on
    // the current detection, alarm layout.
    virtual void showAlarm() = 0;
    // The alarm ended: editor closed, every view deselected, normal layout.
    virtual void clearAlarm() = 0;
    // Region settings after a resample (editor on the current detection).
    virtual void openRegionEditor() = 0;
    // Region settings from the menu (templates of the camera of the layout).
    virtual void openRegionSettings() = 0;
    // The region editor re-checks the alarm image (its re-check action).
    virtual void requestAlarmReCheck() = 0;

    // Countdowns in the tile titles changed.
    virtual void repaintCountdowns() = 0;
    // The result display started or ended, or the tiles need a refresh.
    virtual void repaintTiles() = 0;
};
