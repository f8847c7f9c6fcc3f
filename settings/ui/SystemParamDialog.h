#pragma once

#include "settings/SystemParamApply.h"
#include "settings/ui/SystemParamDialogContext.h"
#include "widgets/DialogFrame.h"

#include <QList>

class AdvanceParamWidget;
class CameraParamWidget;
class InputOutputParamWidget;
class QLabel;
class QTabWidget;
class RecordWidget;
class SystemParamWidget;
class TabParamWidget;

// The system parameter dialog: five pages over the edit copy of the system
// parameters. OK stores every page and runs the apply step, which asks whether
// to save and makes the edit copy live. Built anew for every opening and run
// modally by the main window. GUI thread only.
class SystemParamDialog : public CComp_DialogFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 1800;
    static constexpr int kHeight = 950;

    explicit SystemParamDialog(const SystemParamDialogContext& context, QWidget* parent = nullptr);

    // The full size where it fits, else the area it gets (a 1280 x 800 panel).
    static QSize fittedSize(const QSize& available);

    QTabWidget* tabWidget() const { return tabs_; }
    QLabel* versionLabel() const { return version_; }
    // In tab order.
    const QList<TabParamWidget*>& pages() const { return pages_; }
    SystemParamWidget* systemPage() const { return system_; }
    CameraParamWidget* cameraPage() const { return camera_; }
    InputOutputParamWidget* inputOutputPage() const { return inputOutput_; }
    AdvanceParamWidget* advancedPage() const { return advanced_; }
    RecordWidget* recordPage() const { return record_; }
    bool transparent() const { return transparent_; }

public slots:
    void acceptDialog() override;
    void currentTabChanged(int index);
    void showModeChange(int mode);
    // "关闭电源": also the camera order dialog's question, so that a new order
    // takes effect at once.
    void powerOff();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fitToScreen(QWidget* parent);
    void applyStyle();
    void storeAll();
    SystemParamApply::Outcome storeAndApply();
    // The on-screen keypads, the edited field's focus and the time roller.
    void closeKeypads();
    void changeLanguage(int language);
    void exitMonitor();

    SystemParamDialogContext context_;
    QTabWidget* tabs_;
    QLabel* version_;
    QList<TabParamWidget*> pages_;
    SystemParamWidget* system_;
    CameraParamWidget* camera_;
    InputOutputParamWidget* inputOutput_;
    AdvanceParamWidget* advanced_;
    RecordWidget* record_;
    bool transparent_ = false;
};
