#pragma once

#include "settings/ui/ParamBindings.h"
#include "settings/ui/TabParamWidget.h"

#include <QList>

class CheckBox;
class EditBox;
class QLabel;
class QPushButton;

// The camera page: the tuning of one camera at a time (the selected camera),
// which reaches the camera as the operator moves a box, the mirror switches of
// that camera and the detection switches. "Simple display" leaves only the
// boxes, over a see-through dialog, so the live picture behind can be watched
// while tuning.
class CameraParamWidget : public TabParamWidget {
    Q_OBJECT
public:
    static constexpr int kTuningBoxes = 5;

    explicit CameraParamWidget(const SystemParamDialogContext& context, QWidget* parent = nullptr);

    void load() override;
    void store() override;

    int selectedCamera() const { return camera_; }
    bool simpleDisplay() const { return simple_; }
    // Exposure, gain, clarity, truth, gamma (thermal: their thermal meanings).
    EditBox* tuningBox(int index) const { return tuning_[index]; }
    EditBox* speedBox() const { return speed_; }
    CheckBox* horizontalMirror() const { return horizontalMirror_; }
    CheckBox* verticalMirror() const { return verticalMirror_; }
    CheckBox* shadingCheck() const { return shading_; }
    // Over the tuning boxes: which camera they tune.
    QLabel* tunedCameraLabel() const { return tunedCamera_; }

public slots:
    // "Switch C": the next camera, after the last the first again.
    void selectNextCamera();
    void toggleShowMode();

signals:
    void showModeChange(int mode);

private:
    bool cameraValid() const;
    void showCameraKind();
    // The controls of the selected camera, from the edit copy.
    void loadCamera();
    void tuningChanged(int index, int value);
    void mirrorChanged();
    void restoreDefaults();

    ParamBindings bindings_;
    int camera_ = 0;
    bool simple_ = false;
    QPushButton* showMode_;
    QLabel* tunedCamera_;
    EditBox* tuning_[kTuningBoxes];
    EditBox* speed_;
    CheckBox* shading_;
    CheckBox* displayAll_ = nullptr;
    CheckBox* horizontalMirror_;
    CheckBox* verticalMirror_;
    // Hidden in simple display.
    QList<QWidget*> completeOnly_;
};
