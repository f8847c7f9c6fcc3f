/*
 * Lays out the system page in two columns and moves its values between the controls and the edit
 * copy. Most controls are tied to a numbered entry once, in the constructor, and load() and
 * store() then run through those bindings. Motion correction is converted by hand, because its on
 * and off values are special. The language is not stored here at all: a choice leaves as a signal,
 * and the box goes back to the language in use.
 */
#include "settings/ui/SystemParamWidget.h"

#include "app/AppState.h"
#include "app/TextTable.h"
#include "settings/SystemParamCommands.h"
#include "settings/ui/ColumnsLayout.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"
#include "widgets/EditBox.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The entry holds -1 for off and 0 for on, so a plain reading of zero as unchecked would turn the
// meaning round.
constexpr int kMotionCorrection = 129;
constexpr int kMotionCorrectionOff = -1;
constexpr int kMotionCorrectionOn = 0;

} // namespace

SystemParamWidget::SystemParamWidget(const SystemParamDialogContext& context, QWidget* parent)
    : TabParamWidget(context, parent)
{
    setObjectName(QStringLiteral("systemWgt"));
    const QString seconds = tr("秒");

    QVBoxLayout* delays = addSection(tr("延时参数"), 0);
    // The number given to bind() is the entry of the edit copy the box works on. The last argument
    // of addBox(), 10, is a divisor and selects the divided number format; the boxes below without
    // it are plain.
    bindings_.bind(addBox(delays, tr("成品延時"), 0, 10000, seconds, 10), 72);
    bindings_.bind(addBox(delays, tr("模腔延时"), 0, 10000, seconds, 10), 73);
    bindings_.bind(addBox(delays, tr("一次延时"), 0, 10000, seconds, 10), 341);
    bindings_.bind(addBox(delays, tr("二次延时"), 0, 10000, seconds, 10), 342);

    QVBoxLayout* recheck = addSection(tr("NG时自动重检次数"), 0);
    bindings_.bind(addBox(recheck, tr("模腔重檢"), 0, 10), 143);

    QVBoxLayout* functions = addSection(tr("功能设置"), 0);
    bindings_.bind(addBox(functions, tr("过滤尺寸"), 1, 10), 149);
    bindings_.bind(addBox(functions, tr("报警面积"), 0, 1000), 150);

    QVBoxLayout* switches = addSection(tr("参数开关"), 1);
    ColumnsLayout* grid = addCheckGrid(switches);
    bindings_.bind(addCheck(grid, tr("启用成品检测"), 1), 133);
    bindings_.bind(addCheck(grid, tr("半自動"), 1), 118);
    // Left out of the bindings on purpose: load() and store() translate this box themselves.
    motionCorrection_ = addCheck(grid, tr("运动矫正"), 1);
    bindings_.bind(addCheck(grid, tr("模腔参数同步成品参数"), 1), 127);
    bindings_.bind(addCheck(grid, tr("启用密码保护"), 1), 131);
    bindings_.bind(addCheck(grid, tr("模板自动更新"), 1), 132);

    QVBoxLayout* management = addSection(tr("参数管理"), 1);
    resetCounts_ = addButton(management, tr("清零"), tr("计数清零"));

    QVBoxLayout* languageSection = addSection(tr("系统语言"), 1);
    // The position in this list is the language number, both in the signal and when the current
    // language is shown, so entries must not be reordered. The dialog passes on a matching count
    // of four.
    language_ = addCombo(languageSection, QString(),
        {QStringLiteral("简体中文"), QStringLiteral("English"), QStringLiteral("繁體中文"),
            QStringLiteral("日文")});
    language_->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    language_->setFixedSize(150, 50);

    QVBoxLayout* power = addSection(tr("电源管理"), 1);
    powerOff_ = addButton(power, tr("关闭电源"));

    connect(resetCounts_, &QPushButton::clicked, this, [this] {
        if (this->context().commands)
            this->context().commands->resetCounts();
    });
    connect(powerOff_, &QPushButton::clicked, this, &SystemParamWidget::powerOffRequested);
    // The operator's choice only: the page setting the entry itself starts nothing.
    connect(language_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        // Picking the language already in use asks for nothing. With language 0 active, picking
        // the second entry sends 1.
        if (index != textTable().currentLanguage())
            emit languageChangeRequested(index);
        // Either the machine restarts in the new language, or the old one stays.
        showDisplayLanguage();
    });
}

void SystemParamWidget::showDisplayLanguage()
{
    // Blocks the box's signals for the length of this call, so listeners do not take the update
    // for a change.
    const QSignalBlocker blocker(language_);
    language_->setCurrentIndex(textTable().currentLanguage());
}

void SystemParamWidget::load()
{
    bindings_.load(edit());
    const QSignalBlocker blocker(motionCorrection_);
    // Any value other than -1 counts as on. A 7 would show as checked and be written back as 0 by
    // store().
    motionCorrection_->setChecked(edit()[kMotionCorrection] != kMotionCorrectionOff);
    showDisplayLanguage();
}

void SystemParamWidget::store()
{
    bindings_.store(edit());
    edit()[kMotionCorrection] = motionCorrection_->isChecked() ? kMotionCorrectionOn : kMotionCorrectionOff;
}
