#pragma once

#include "settings/ui/ParamBindings.h"
#include "settings/ui/TabParamWidget.h"

#include <functional>

class CheckBox;
class ComboBox;
class Edit;
class QPushButton;

// The advanced page: parameter groups and the maintenance functions, detection
// limits, the operator password, the display and protection switches, leaving
// the monitor, the clock and the touch calibration. Leaving the monitor stores
// the whole dialog, so the page asks the dialog for it.
class AdvanceParamWidget : public TabParamWidget {
    Q_OBJECT
public:
    explicit AdvanceParamWidget(const SystemParamDialogContext& context, QWidget* parent = nullptr);

    void load() override;
    void store() override;

    Edit* groupName() const { return groupName_; }
    ComboBox* groupCombo() const { return groups_; }
    Edit* newPassword() const { return newPassword_; }
    Edit* confirmPassword() const { return confirmPassword_; }
    CheckBox* saveAllAsTestImages() const { return saveAll_; }
    QPushButton* versionLibraryButton() const { return versions_; }
    // Over the screen while a program package is checked and copied.
    static QString stagingText(); // "正在检查并复制程序包..."
    // The dialog stores all pages and runs its apply step before a backup.
    void setStoreAndApply(std::function<void()> storeAndApply) { storeAndApply_ = std::move(storeAndApply); }

signals:
    void exitRequested();

public slots:
    void SlotParaGroupBackup();
    void SlotParaGroupRestore();
    void SlotParaGroupDelete();
    void SlotExportData();
    void SlotUpdateApp();
    void SlotRestoreFactorySet();
    void SlotToVerion();
    void changePassword();
    void modifyTime();
    void calibrateTouch();

private:
    void fillGroups();
    QPushButton* iconButton(const QString& text, const QString& objectName, const QString& icon);

    ParamBindings bindings_;
    Edit* groupName_;
    ComboBox* groups_;
    Edit* newPassword_;
    Edit* confirmPassword_;
    CheckBox* saveAll_;
    QPushButton* versions_;
    std::function<void()> storeAndApply_;
};
