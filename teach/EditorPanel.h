#pragma once

#include <QString>

// What the region editor session tells its panel: the status text of the shown
// picture and "read my state again" (visible controls, button texts, combo box
// choices). The DrawROIWidget implements it. GUI thread only.
class EditorPanel {
public:
    virtual ~EditorPanel() = default;
    virtual void statusChanged(const QString& imgInfo) = 0;
    virtual void controlsChanged() = 0;
};
