/*
 * Builds the inputs-and-outputs page and carries its values between the controls and the edit
 * copy. Controls that stand for one parameter go through bindings_, while the later outputs and
 * the mould side do not map one to one and are handled by hand in load() and store(). The machine
 * type decides whether the mould side is visible, both when the operator changes it and after a
 * load.
 */
#include "settings/ui/InputOutputParamWidget.h"

#include "app/AppState.h"
#include "app/TextTable.h"
#include "settings/ui/ColumnsLayout.h"
#include "settings/ui/SettingsPageTexts.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"
#include "widgets/EditBox.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Six parameters, 112 to 117, for the six outputs 5 to 10; store() writes the whole range.
constexpr int kLaterOutputsFirst = 112; // output 5; outputs 6 to 10 follow it
constexpr int kLaterOutputsLast = 117;
constexpr int kMachineType = 190;
constexpr int kMouldSide = 191;
constexpr int kStandardMachine = 0;
constexpr int kAllMoulds = 2; // stored as 2 or 3

struct SwitchRow {
    int text;
    int param;
};

const SwitchRow kSwitches[] = {
    {PageText::StopClampingWhenStopped, 128},
    {PageText::CutEjectorWhenClamping, 130},
    {PageText::NoEjectorControlInProduct, 151},
    {PageText::EjectorPulseOnProductNg, 152},
    {PageText::OkNgOutputPulses, 156},
    {PageText::CutClampingAfterMouldOk, 154},
    {PageText::CutEjectorAfterProductOk, 155},
    {PageText::SafetyDoorTrigger, 170},
    {PageText::SafetyDoorLiftsAlarm, 164},
    {PageText::CutEjectorOnProductAlarm, 157},
    {PageText::CutClampOnMouldAlarm, 158},
};

// The order of the rows matters where the combo box is bound: the position of an entry is the
// value stored, starting at 0.
QStringList texts(std::initializer_list<int> rows)
{
    QStringList out;
    for (const int row : rows)
        out << textEntry(row);
    return out;
}

} // namespace

InputOutputParamWidget::InputOutputParamWidget(const SystemParamDialogContext& context, QWidget* parent)
    : TabParamWidget(context, parent)
{
    setObjectName(QStringLiteral("inputOutputParamWgt"));
    const QString seconds = textEntry(PageText::Seconds);

    QVBoxLayout* delays = addSection(textEntry(PageText::Delay), 0);
    bindings_.bind(addBox(delays, textEntry(PageText::InputTime), 0, 10000, seconds), 146);
    bindings_.bind(addBox(delays, textEntry(PageText::EjectorPulse), 0, 1000, seconds, 10), 144);
    bindings_.bind(addBox(delays, textEntry(PageText::ClampPulse), 0, 1000, seconds, 10), 145);
    bindings_.bind(addBox(delays, textEntry(PageText::PreCut), 0, 100, seconds, 10), 192);
    bindings_.bind(addBox(delays, textEntry(PageText::ShakeEraseTime), 0, 100, seconds, 10), 147);
    bindings_.bind(addBox(delays, tr("报警时长"), 0, 100, seconds, 10), 148);

    QVBoxLayout* ports = addSection(QString(), 1);
    // By position, the reserved entry is stored as 0 and the last one, InputBack, as 3. Inserting
    // an entry in between would change the meaning of stored values.
    bindings_.bind(
        addCombo(ports, textEntry(PageText::Input4UsedFor),
            texts({PageText::PortReserved, PageText::InputOpen, PageText::InputSafety, PageText::InputBack})),
        153);
    bindings_.bind(addCombo(ports, textEntry(PageText::Output4UsedFor),
                       texts({PageText::PortReserved, PageText::OutputClamp, PageText::OutputThimble,
                           PageText::OutputAlarm})),
        173);
    const QStringList states = texts({PageText::StateBreak, PageText::StateClose});
    bindings_.bind(addCombo(ports, textEntry(PageText::Output1InitialState), states), 108);
    bindings_.bind(addCombo(ports, textEntry(PageText::Output2InitialState), states), 109);
    bindings_.bind(addCombo(ports, textEntry(PageText::AlarmInitialState), states), 110);
    bindings_.bind(addCombo(ports, textEntry(PageText::Output4InitialState), states), 111);
    // Not bound, because one choice here stands for six parameters.
    laterOutputs_ = addCombo(ports, textEntry(PageText::OutputInitialState).arg(5), states);

    QVBoxLayout* switches = addSection(tr("参数开关"), 0);
    ColumnsLayout* grid = addCheckGrid(switches);
    for (const SwitchRow& row : kSwitches)
        bindings_.bind(addCheck(grid, textEntry(row.text)), row.param);

    QVBoxLayout* adjustment = addSection(tr("参数调整"), 0);
    ColumnsLayout* adjustGrid = addCheckGrid(adjustment);
    bindings_.bind(addCheck(adjustGrid, tr("检测信号分离")), 159);
    bindings_.bind(addCheck(adjustGrid, tr("温度检测报警不停机")), 160);

    QVBoxLayout* system = addSection(tr("系统功能"), 1);
    // The first entry has to stay the standard machine, as showMouldSide() compares the position
    // with kStandardMachine.
    machineType_ = addCombo(system, QString(), {tr("  标准"), tr(" 双色机"), tr(" 转盘机")});
    bindings_.bind(machineType_, kMachineType);
    // Not bound, because its three entries stand for four stored values.
    mouldSide_ = addCombo(
        system, QString(), texts({PageText::LeftMould, PageText::RightMould, PageText::AllMoulds}));

    QVBoxLayout* port = addSection(tr("通讯端口"), 1);
    QStringList comPorts;
    // The stored value is the position, so COM1 is 0 and COM9 is 8.
    for (int n = 1; n <= 9; ++n)
        comPorts << QStringLiteral("  COM%1").arg(n);
    bindings_.bind(addCombo(port, QString(), comPorts), 181);

    QVBoxLayout* dialogs = addSection(QString(), 1);
    ioAssignment_ = addButton(dialogs, textEntry(PageText::IoAssignment));
    ioNames_ = addButton(dialogs, textEntry(PageText::IoName));

    // Connected after both combo boxes exist, since the slot uses the two of them.
    connect(machineType_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &InputOutputParamWidget::showMouldSide);
    // The plain name context would mean the constructor's parameter here, which the lambda does
    // not capture, so the member function is called through this. A callback that is not set makes
    // the click do nothing.
    connect(ioAssignment_, &QPushButton::clicked, this, [this] {
        if (this->context().openIoAssignment)
            this->context().openIoAssignment();
    });
    connect(ioNames_, &QPushButton::clicked, this, [this] {
        if (this->context().openIoNames)
            this->context().openIoNames();
    });
    showMouldSide();
}

void InputOutputParamWidget::showMouldSide()
{
    const int type = machineType_->currentIndex();
    // A type without an entry has index -1 and hides the mould side as well. Hiding affects the
    // display alone: store() still writes the selected side.
    mouldSide_->setVisible(type > kStandardMachine);
}

void InputOutputParamWidget::load()
{
    bindings_.load(edit());
    {
        const QSignalBlocker blocker(laterOutputs_);
        // Output 5 speaks for the whole group. A value other than 0 or 1 selects no entry, and
        // store() then leaves all six parameters as they are.
        const int state = edit()[kLaterOutputsFirst];
        laterOutputs_->setCurrentIndex(state == 0 || state == 1 ? state : -1);
    }
    {
        const QSignalBlocker blocker(mouldSide_);
        // The raw value is remembered because 2 and 3 both show entry 2, and store() could not
        // tell them apart afterwards. Values outside 0 to 3 select nothing and are not
        // overwritten.
        loadedMouldSide_ = edit()[kMouldSide];
        const int side = loadedMouldSide_;
        mouldSide_->setCurrentIndex(side >= 0 && side <= 3 ? std::min(side, kAllMoulds) : -1);
    }
    // The bindings fill the machine type with its signals blocked, so the connected slot has not
    // run and the visibility is set here.
    showMouldSide();
}

void InputOutputParamWidget::store()
{
    bindings_.store(edit());
    if (const int state = laterOutputs_->currentIndex(); state >= 0)
        for (int param = kLaterOutputsFirst; param <= kLaterOutputsLast; ++param)
            edit()[param] = state;
    const int side = mouldSide_->currentIndex();
    // "All moulds" stands for 2 and 3 alike: an unchanged 3 stays 3.
    if (side >= 0 && !(side == kAllMoulds && loadedMouldSide_ == kAllMoulds + 1))
        edit()[kMouldSide] = side;
}
