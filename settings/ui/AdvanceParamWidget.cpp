/*
 * Builds the advanced settings page and turns its buttons into calls on the command objects of the
 * dialog context. Values travel through an edit copy: load() fills the controls from it and
 * store() writes them back, for the most part by way of bindings_, while the save-all check box
 * goes through two context callbacks. Group, export, update and factory buttons need
 * context().maintenance; password, clock and calibration need context().commands; without the
 * object no command is run. Program copying and touch calibration are covered by a busy box that
 * the command shows and hides through a callback.
 */
#include "settings/ui/AdvanceParamWidget.h"

#include "app/AppState.h"
#include "app/OperationRecordStore.h"
#include "app/TextEntries.h"
#include "app/TextTable.h"
#include "settings/MaintenanceCommands.h"
#include "settings/MaintenanceText.h"
#include "settings/SystemParamCommands.h"
#include "settings/VersionLibrary.h"
#include "settings/ui/ColumnsLayout.h"
#include "settings/ui/SettingsPageTexts.h"
#include "settings/ui/VersionDownloadDialog.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"
#include "widgets/DateTimePickers.h"
#include "widgets/Edit.h"
#include "widgets/EditBox.h"
#include "widgets/Keypads.h"
#include "widgets/MessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QtDebug>

#include <memory>

namespace {

// A relative path, so the groups are looked up under the working directory of the process. Each
// subdirectory is one group and its name is the group's name.
const QString kGroupDir = QStringLiteral("paraGroup");
// The parameter that holds the current group as a position in the name-sorted directory list, not
// as a name. With groups A, B and C the value 1 means B.
constexpr int kCurrentGroup = 340;

struct SwitchRow {
    int text; // -1: the fixed text below
    int param; // -1: not stored
};

// A box without buttons over the screen while slow work runs off the GUI
// thread: the screen and the cycle go on, the operator's touches wait for it.
std::unique_ptr<tipbox> busyBox(QWidget* parent, const QString& text)
{
    auto box = std::make_unique<tipbox>(1, parent);
    box->setObjectName(QStringLiteral("maintenanceBusyBox"));
    box->okButton()->hide();
    box->setText(text);
    // Set while the box is still hidden, because Qt applies a changed modality only when the
    // window is shown the next time.
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

// The returned function keeps a reference to the box, so the box must outlive it. The slots hold
// the box in a local unique_ptr until the command has returned, and a command must not call the
// function later than that.
MaintenanceCommands::Busy showWhileWorking(tipbox& box)
{
    return [&box](bool working) {
        box.setVisible(working);
        if (working)
            box.raise();
    };
}

} // namespace

AdvanceParamWidget::AdvanceParamWidget(const SystemParamDialogContext& context, QWidget* parent)
    : TabParamWidget(context, parent)
{
    setObjectName(QStringLiteral("advanceParamWgt"));

    // Parameter groups and maintenance.
    QVBoxLayout* groups = addSection(tr("参数组"), 1);
    auto* groupRow = new QHBoxLayout;
    groupRow->setSpacing(12);
    groupName_ = new Edit(Edit::Keyboard, body());
    groupName_->setMinimumSize(260, 50);
    groups_ = new ComboBox(body());
    groups_->setMinimumSize(200, 50);
    groupRow->addWidget(groupName_, 1);
    groupRow->addWidget(groups_, 1);
    groups->addLayout(groupRow);
    ColumnsLayout* maintenance = addCheckGrid(groups);
    maintenance->setSpacing(12);
    // Buttons stack in their column in the order they are added: backup, delete, update, time on
    // the left and restore, export, exit, calibrate on the right. Changing the order of these
    // calls changes the order on the screen.
    auto add = [&](QPushButton* button, int column) {
        maintenance->addWidgetAt(button, column);
        return button;
    };
    QPushButton* backup = add(iconButton(textEntry(PageText::Backup), QStringLiteral("pCButtonBackup"),
                                  QStringLiteral(":/Backup.png")),
        0);
    QPushButton* restore = add(iconButton(textEntry(PageText::RestoreGroup),
                                   QStringLiteral("pCButtonRestore"), QStringLiteral(":/Restore.png")),
        1);
    QPushButton* remove = add(iconButton(textEntry(PageText::DeleteGroup), QStringLiteral("pCButtonDelete"),
                                  QStringLiteral(":/Delete.png")),
        0);
    QPushButton* exportData = add(iconButton(textEntry(PageText::ExportData),
                                      QStringLiteral("pCButtonExportData"), QStringLiteral(":/Export.png")),
        1);
    QPushButton* update = add(iconButton(textEntry(PageText::UpdateProgram),
                                  QStringLiteral("pCButtonUpdateApp"), QStringLiteral(":/Update.png")),
        0);
    QPushButton* exit = add(iconButton(textEntry(PageText::Exit), QStringLiteral("pCButtonExit"),
                                QStringLiteral(":/Shutoff.png")),
        1);
    QPushButton* time = add(iconButton(textEntry(PageText::ModifyTime), QStringLiteral("pBtnModifyTime"),
                                QStringLiteral(":/ModifyTime.png")),
        0);
    QPushButton* calibrate = add(iconButton(textEntry(PageText::CalibrateTouch),
                                     QStringLiteral("pBtnCalibrateTouch"), QStringLiteral(":/Calibrate.png")),
        1);

    // Detection limits.
    QVBoxLayout* limits = addSection(tr("参数编辑"), 0);
    const QString seconds = textEntry(PageText::Seconds);
    // The two numbers given to addBox are the box's range, the last one is the parameter it is
    // bound to. A bound control is covered by bindings_.load() and bindings_.store(), so it needs
    // no line of its own in load() or store().
    bindings_.bind(addBox(limits, textEntry(PageText::Offset), 1, 8000), 174);
    bindings_.bind(addBox(limits, textEntry(PageText::Amplify), 0, 4), 140);
    bindings_.bind(addBox(limits, textEntry(PageText::MinSpot), 1, 20), 185);
    bindings_.bind(addBox(limits, textEntry(PageText::Angle), 0, 180), 200);
    // The range starts at 30, so 0 lies outside it and has to be allowed separately: 0 and 30 to
    // 9999 are valid, 1 to 29 are not.
    EditBox* screenOff = addBox(limits, textEntry(PageText::ScreenOff), 30, 9999, seconds);
    screenOff->setZeroAllowed(true); // 0: the screen never goes off
    bindings_.bind(screenOff, 138);
    bindings_.bind(addBox(limits, textEntry(PageText::AutoLogout), 0, 1000, seconds), 141);
    bindings_.bind(addBox(limits, textEntry(PageText::TemplateCount), 1, 100), 135);
    bindings_.bind(addBox(limits, textEntry(PageText::NgRecords), 0, 500), 136);
    bindings_.bind(addBox(limits, textEntry(PageText::OkRecords), 0, 500), 137);

    // The operator password: digits, like the password box takes them.
    QVBoxLayout* passwordSection = addSection(QString(), 0);
    auto* password = new QFrame(body());
    password->setObjectName(QStringLiteral("passwordManager"));
    auto* passwordLayout = new QGridLayout(password);
    passwordLayout->setContentsMargins(16, 12, 16, 12);
    passwordLayout->setHorizontalSpacing(12);
    passwordLayout->setVerticalSpacing(10);
    // Neither password field is bound to a parameter. Their text is read in changePassword()
    // alone, so storing the page does not change the password.
    newPassword_ = new Edit(Edit::PlaceInParent, password);
    confirmPassword_ = new Edit(Edit::PlaceInParent, password);
    int row = 0;
    for (auto [label, field] :
        {std::pair{tr("新密码"), newPassword_}, std::pair{tr("确认密码"), confirmPassword_}}) {
        auto* name = new QLabel(label, password);
        name->setBuddy(field);
        field->setMinimumSize(260, 50);
        passwordLayout->addWidget(name, row, 0);
        passwordLayout->addWidget(field, row, 1);
        ++row;
    }
    auto* change = new QPushButton(textEntry(PageText::ChangePassword), password);
    change->setObjectName(QStringLiteral("pCButtonChangePassword"));
    // Leaves 40 pixels around a long translation but keeps a minimum for short ones: a hint of 150
    // gives 190, a hint of 100 gives 160.
    change->setMinimumSize(std::max(160, change->sizeHint().width() + 40), 60);
    passwordLayout->addWidget(change, row, 1, Qt::AlignLeft);
    passwordSection->addWidget(password);

    // Switches.
    QVBoxLayout* switches = addSection(tr("参数开关"), 1);
    ColumnsLayout* grid = addCheckGrid(switches);
    bindings_.bind(addCheck(grid, textEntry(PageText::DisplayFactoryParams)), 188);
    bindings_.bind(addCheck(grid, textEntry(PageText::DisplayManualSnapshot)), 186);
    bindings_.bind(addCheck(grid, textEntry(PageText::DontDetectProtection)), 161);
    bindings_.bind(addCheck(grid, textEntry(PageText::AddTemplateProtection)), 162);
    bindings_.bind(addCheck(grid, textEntry(PageText::StopDetectProtection)), 163);
    // Not bound, because this switch has no parameter number here; load() and store() move it
    // through the context callbacks.
    saveAll_ = addCheck(grid, textEntry(PageText::SaveAllAsTestImages));
    bindings_.bind(addCheck(grid, textEntry(PageText::NgImage)), 175);
    bindings_.bind(addCheck(grid, textEntry(PageText::RealTimeRoi)), 176);
    bindings_.bind(addCheck(grid, tr("启用结果统计")), 172);
    bindings_.bind(addCheck(grid, textEntry(PageText::UseLog)), 177);
    bindings_.bind(addCheck(grid, textEntry(PageText::TemperatureWaveform)), 187);

    QVBoxLayout* factory = addSection(QString(), 1);
    ColumnsLayout* factoryButtons = addCheckGrid(factory);
    factoryButtons->setSpacing(12);
    QPushButton* factorySet = iconButton(textEntry(PageText::RestoreFactory),
        QStringLiteral("pCButtonResoryFactorySet"), QStringLiteral(":/Reset.png"));
    versions_ = iconButton(textEntry(PageText::VersionLibrary), QStringLiteral("pCButtonVersionLibrary"),
        QStringLiteral(":/Version.png"));
    factoryButtons->addWidgetAt(factorySet, 0);
    factoryButtons->addWidgetAt(versions_, 1);

    // activated comes from the operator's choice and not from setCurrentIndex(), which is why
    // fillGroups() has to set the name field itself.
    connect(groups_, QOverload<int>::of(&QComboBox::activated), this,
        [this](int index) { groupName_->setText(groups_->itemText(index)); });
    connect(backup, &QPushButton::clicked, this, &AdvanceParamWidget::SlotParaGroupBackup);
    connect(restore, &QPushButton::clicked, this, &AdvanceParamWidget::SlotParaGroupRestore);
    connect(remove, &QPushButton::clicked, this, &AdvanceParamWidget::SlotParaGroupDelete);
    connect(exportData, &QPushButton::clicked, this, &AdvanceParamWidget::SlotExportData);
    connect(update, &QPushButton::clicked, this, &AdvanceParamWidget::SlotUpdateApp);
    connect(factorySet, &QPushButton::clicked, this, &AdvanceParamWidget::SlotRestoreFactorySet);
    connect(versions_, &QPushButton::clicked, this, &AdvanceParamWidget::SlotToVerion);
    // Signal to signal: the page does nothing on exit itself, so the receiver has to store the
    // dialog and leave.
    connect(exit, &QPushButton::clicked, this, &AdvanceParamWidget::exitRequested);
    connect(time, &QPushButton::clicked, this, &AdvanceParamWidget::modifyTime);
    connect(calibrate, &QPushButton::clicked, this, &AdvanceParamWidget::calibrateTouch);
    connect(change, &QPushButton::clicked, this, &AdvanceParamWidget::changePassword);
}

// Creates and styles the button but does not place it; the caller adds it to a layout. body() is
// the parent and deletes it.
QPushButton* AdvanceParamWidget::iconButton(
    const QString& text, const QString& objectName, const QString& icon)
{
    auto* button = new QPushButton(text, body());
    styleIconButton(button, objectName, icon, ButtonPadding::Advanced);
    return button;
}

// Reads the group directories again. It runs on load and after a successful backup or delete, so
// that the positions in the box match the directories on disk.
void AdvanceParamWidget::fillGroups()
{
    // A failure is only logged: the list below then comes out empty and the page still opens, with
    // no group selected.
    if (!QDir(kGroupDir).exists() && !QDir().mkpath(kGroupDir))
        qWarning().noquote() << "cannot make the parameter group directory" << kGroupDir;
    const QStringList names = QDir(kGroupDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Clearing and refilling moves the current index several times; the blocker keeps these steps
    // from reaching listeners of the box.
    const QSignalBlocker blocker(groups_);
    groups_->clear();
    // The item data is the position in the sorted list, the same numbering as the current-group
    // parameter. Restore and delete pass this number on.
    for (int i = 0; i < names.size(); ++i)
        groups_->addItem(names.at(i), i);
    const int current = edit()[kCurrentGroup];
    // The stored position can lie outside the list, for example 3 when only two directories are
    // left. Then nothing is selected and the name field keeps its text.
    if (current >= 0 && current < names.size()) {
        groups_->setCurrentIndex(current);
        groupName_->setText(names.at(current));
    } else {
        groups_->setCurrentIndex(-1);
    }
}

void AdvanceParamWidget::load()
{
    fillGroups();
    bindings_.load(edit());
    const QSignalBlocker blocker(saveAll_);
    // Without the callback the box is shown unchecked. The blocker above keeps setting it from
    // looking like a click by the operator.
    saveAll_->setChecked(context().saveAllAsTestImages && context().saveAllAsTestImages());
}

void AdvanceParamWidget::store()
{
    bindings_.store(edit());
    if (context().setSaveAllAsTestImages)
        context().setSaveAllAsTestImages(saveAll_->isChecked());
}

void AdvanceParamWidget::changePassword()
{
    if (!context().commands)
        return;
    // The commands warn about empty and differing entries and confirm a change.
    if (context().commands->changePassword(newPassword_->text(), confirmPassword_->text())
        == SystemParamCommands::PasswordChange::Changed) {
        // The fields are emptied only after a real change; with any other result the entries stay,
        // so the operator can correct them.
        newPassword_->clear();
        confirmPassword_->clear();
    }
}

void AdvanceParamWidget::modifyTime()
{
    if (!context().commands)
        return;
    QWidget* over = window();
    modifyTimeWidget picker(over);
    // Centres the picker on the window: the global centre less half the picker's size. For a
    // window of 1280 x 800 at the origin the centre is 639, 399, and a picker of 400 x 300 goes to
    // 439, 249.
    picker.move(over->mapToGlobal(over->rect().center()) - QPoint(picker.width() / 2, picker.height() / 2));
    // Stays invalid unless the picker sends a time, so an accepted picker that sent nothing
    // changes no clock.
    QDateTime chosen;
    connect(&picker, &modifyTimeWidget::sendModifyTime, this, [&chosen](QDateTime time) { chosen = time; });
    // The question comes after the picker has closed, never on top of it.
    if (picker.exec() == QDialog::Accepted && chosen.isValid())
        context().commands->modifyTime(chosen);
}

void AdvanceParamWidget::calibrateTouch()
{
    if (!context().commands)
        return;
    // The calibration program has the touch screen now; touches on the monitor's window go nowhere.
    // The question first; the busy box only while the calibration runs.
    const std::unique_ptr<tipbox> busy = busyBox(this, textEntry(Text::TouchCalibrationStart));
    context().commands->calibrateTouch([&busy](bool working) {
        busy->setVisible(working);
        if (working)
            busy->raise();
    });
}

void AdvanceParamWidget::SlotParaGroupBackup()
{
    touchKeypads().hideShared();
    if (!context().maintenance)
        return;
    // storeAndApply_ is empty until setStoreAndApply() has been called, and it is handed on as it
    // is. A result of 0 or more refills the list, which can replace the typed name with that of
    // the current group; a negative one leaves both as they are.
    if (context().maintenance->backupGroup(groupName_->text(), storeAndApply_) >= 0)
        fillGroups();
}

void AdvanceParamWidget::SlotParaGroupRestore()
{
    // Without a selection currentData() is an invalid variant and toInt() would give 0, the number
    // of the first group. The explicit -1 keeps "nothing selected" apart from it.
    if (context().maintenance)
        context().maintenance->restoreGroup(
            groups_->currentIndex() < 0 ? -1 : groups_->currentData().toInt());
}

void AdvanceParamWidget::SlotParaGroupDelete()
{
    if (!context().maintenance)
        return;
    // The same -1 for no selection as in the restore; here a mix-up with 0 would name the first
    // group for deletion. The list is read again only when the command reports success, since the
    // positions after the deleted group move up by one.
    if (context().maintenance->deleteGroup(groups_->currentIndex() < 0 ? -1 : groups_->currentData().toInt()))
        fillGroups();
}

void AdvanceParamWidget::SlotExportData()
{
    if (!context().maintenance)
        return;
    // The copy runs on this thread; the bar's repaint lets the screen and the
    // monitor's timers run between chunks.
    std::unique_ptr<QProgressDialog> bar;
    // The bar is made on the first progress call, so an export that ends before copying shows
    // none. The callback holds a reference to the local pointer and may be used only during
    // exportData().
    context().maintenance->exportData([this, &bar](qint64 done, qint64 total) {
        if (!bar) {
            // The null button text leaves out the cancel button. The scale is fixed at 1000 steps
            // because byte counts can exceed the bar's int range.
            bar = std::make_unique<QProgressDialog>(
                textEntry(MaintenanceText::Exporting), QString(), 0, 1000, this);
            bar->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
            bar->setWindowModality(Qt::ApplicationModal);
            bar->setMinimumDuration(0);
            bar->setMinimumSize(600, 160);
        }
        // Multiplied before dividing, in 64 bits, to keep the fraction: 512 of 2048 bytes gives
        // 250. A total of 0 is shown as 0 instead of dividing by it.
        bar->setValue(total > 0 ? int(done * 1000 / total) : 0);
        // User input is left out, so a touch during the copy cannot start another function from
        // inside this callback.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (done >= total)
            bar.reset(); // the verdict's box follows
        return true;
    });
}

void AdvanceParamWidget::SlotUpdateApp()
{
    if (!context().maintenance)
        return;
    const QString stick = context().maintenance->mountStick();
    // An empty path ends the slot before anything is opened. releaseStick() is therefore called
    // only after a mount that gave a path.
    if (stick.isEmpty())
        return;
    QFileDialog chooser(this, tr("选择投影数据文件目录"), stick, QStringLiteral("*.[r,t]ar*"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    // AnyFile also accepts a typed name with no file behind it, so the chosen path need not exist.
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setViewMode(QFileDialog::List);
    chooser.setFont(QFont(QStringLiteral("SimHei"), 20));
    // Leaves a margin on the primary screen: 1280 x 800 gives a chooser of 1230 x 700.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        chooser.resize(screen->size() - QSize(50, 100));
    // A cancelled chooser gives an empty string. It still goes through updateFrom(), and the slot
    // then reaches releaseStick() as after a choice, so an early return here would leave the stick
    // mounted.
    const QString chosen = chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty()
        ? chooser.selectedFiles().first()
        : QString();
    const std::unique_ptr<tipbox> busy = busyBox(this, stagingText());
    context().maintenance->updateFrom(chosen, showWhileWorking(*busy));
    context().maintenance->releaseStick();
}

void AdvanceParamWidget::SlotRestoreFactorySet()
{
    if (!context().maintenance)
        return;
    const std::unique_ptr<tipbox> busy = busyBox(this, stagingText());
    context().maintenance->restoreFactorySet(showWhileWorking(*busy));
}

QString AdvanceParamWidget::stagingText()
{
    return tr("正在检查并复制程序包...");
}

void AdvanceParamWidget::SlotToVerion()
{
    versions_->setEnabled(false);
    // The library settings are read at each click, not kept by the page.
    VersionDownloadDialog dialog(
        VersionLibrary::Settings::read(), QStringLiteral("."), context().record, this);
    if (!dialog.networkOK()) {
        Warnbox box(this);
        box.setText(tr("网络异常无法访问"));
        box.exec();
        return;
    }
    // Asked only after the network check, so a library that cannot be reached is reported as a
    // network fault and not as an empty one.
    if (dialog.libraryEmpty()) {
        Warnbox box(this);
        box.setText(textEntry(MaintenanceText::LibraryEmpty));
        box.exec();
        versions_->setEnabled(true);
        return;
    }
    // Only the exit button gives the button back while this dialog is open.
    if (dialog.exec() == 1)
        versions_->setEnabled(true);
}
