#pragma once

#include "settings/ui/ParamBindings.h"
#include "settings/ui/TabParamWidget.h"

class CheckBox;
class ComboBox;
class QPushButton;

// The system page: detection delays, re-checks, filter size and alarm area,
// the main switches, resetting the counts, the display language and power off.
// The language change and power off concern the whole dialog, so the page asks
// the dialog for them.
class SystemParamWidget : public TabParamWidget {
    Q_OBJECT
public:
    explicit SystemParamWidget(const SystemParamDialogContext& context, QWidget* parent = nullptr);

    void load() override;
    void store() override;

    ComboBox* languageCombo() const { return language_; }
    QPushButton* resetCountsButton() const { return resetCounts_; }
    QPushButton* powerOffButton() const { return powerOff_; }

signals:
    void languageChangeRequested(int language);
    void powerOffRequested();

private:
    void showDisplayLanguage();

    ParamBindings bindings_;
    CheckBox* motionCorrection_;
    ComboBox* language_;
    QPushButton* resetCounts_;
    QPushButton* powerOff_;
};
