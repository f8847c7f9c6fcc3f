/*
 * Builds the camera page and keeps its controls, the edit copy and the live cameras in step.
 * Tuning boxes and mirrors belong to the camera in camera_: a change goes into the edit copy and
 * to the camera at once. The speed box and the switches are bound to fixed parameters and reach
 * the edit copy in store(). Switching cameras changes camera_ first, then the labels and ranges,
 * then the values, with signals blocked so that showing a value does not count as an edit.
 */
#include "settings/ui/CameraParamWidget.h"

#include "app/AppState.h"
#include "app/OperatorPrompt.h"
#include "app/TextTable.h"
#include "settings/SettingsTargets.h"
#include "settings/ui/ColumnsLayout.h"
#include "settings/ui/SettingsPageTexts.h"
#include "widgets/CheckBox.h"
#include "widgets/EditBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr int kCameraBlock = 8; // per-camera parameters: block k, 8 + k, ...
// First numbers of the mirror blocks, with the camera added: camera 2 has its mirrors in 42 and
// 50. The five tuning blocks of eight fill 0 to 39 just below.
constexpr int kHorizontalMirror = 40;
constexpr int kVerticalMirror = 48;
constexpr int kSpeed = 139;
constexpr int kShading = 194;
constexpr int kDisplayAll = 169;
// Index of the one tuning row whose maximum depends on the camera kind, 200 or 2. It must follow
// that row if the table changes.
constexpr int kTruthBox = 3;
constexpr int kTruthMaxVisible = 200;
constexpr int kTruthMaxThermal = 2;
// Switches that need every parameter on the screen to be set up.
constexpr int kNeedAllParams[] = {166, 196, 195, 197, 198};

struct TuningRow {
    const char* visible;
    const char* thermal;
    int minimum;
    int maximum;
};

// The order of the rows is part of the storage: row i of camera c is parameter i * 8 + c, so row 2
// of camera 3 is 19. The same index is cast to SettingsTargets::Tuning, so rows cannot be swapped
// freely.
const TuningRow kTuningRows[CameraParamWidget::kTuningBoxes] = {
    {QT_TRANSLATE_NOOP("CameraParamWidget", "曝光时间"), QT_TRANSLATE_NOOP("CameraParamWidget", "发射率"), 1,
        100},
    {QT_TRANSLATE_NOOP("CameraParamWidget", "增益调节"), QT_TRANSLATE_NOOP("CameraParamWidget", "反射温度"),
        0, 64},
    {QT_TRANSLATE_NOOP("CameraParamWidget", "清晰度"), QT_TRANSLATE_NOOP("CameraParamWidget", "大气温度"), 0,
        100},
    {QT_TRANSLATE_NOOP("CameraParamWidget", "真实度"), QT_TRANSLATE_NOOP("CameraParamWidget", "温度范围"), 0,
        kTruthMaxVisible},
    {"Gamma", QT_TRANSLATE_NOOP("CameraParamWidget", "目标距离"), 0, 250},
};

struct SwitchRow {
    int text;
    int param;
};

// Each row becomes a check box bound to its parameter and hidden in simple display. The
// kDisplayAll row has to stay, since it sets displayAll_, which store() uses without a null check.
const SwitchRow kSwitches[] = {
    {PageText::NoLensOptimization, 184},
    {PageText::ColorCamera, 182},
    {PageText::GrayChannel, 183},
    {PageText::ExternalTrigger, 306},
    {PageText::DisplayAllParams, kDisplayAll},
    {PageText::EnableDefect, 165},
    {PageText::EnableSpot, 166},
    {PageText::EnableIgnoreArea, 167},
    {PageText::EnableLocateEditing, 168},
    {PageText::EnableBlackArea, 195},
    {PageText::EnableWhiteArea, 196},
    {PageText::EnableSimilarity, 199},
    {PageText::EnableWhiteNumber, 197},
    {PageText::TemperatureAlarm, 198},
    {PageText::MatchBrightness, 179},
    {PageText::AngleCorrection, 180},
};

} // namespace

CameraParamWidget::CameraParamWidget(const SystemParamDialogContext& context, QWidget* parent)
    : TabParamWidget(context, parent)
    , camera_(context.currentCamera)
{
    setObjectName(QStringLiteral("cameraParamWgt"));
    // Falls back to 0 even when there are no cameras, so that camera_ can always be used as an
    // offset into the parameter blocks.
    if (!cameraValid())
        camera_ = 0;

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("cameraButtons"));
    auto* barLayout = new ColumnsLayout(bar);
    barLayout->setContentsMargins(12, 12, 12, 4);
    barLayout->setSpacing(16);
    barLayout->setReadingOrder(true);
    showMode_ = new QPushButton(textEntry(PageText::SimpleDisplay), bar);
    auto* switchCamera = new QPushButton(textEntry(PageText::SwitchCamera), bar);
    auto* autoExposure = new QPushButton(textEntry(PageText::AutoExposure), bar);
    auto* restore = new QPushButton(textEntry(PageText::RestoreDefaults), bar);
    const auto camera = ButtonPadding::Camera;
    styleIconButton(showMode_, QStringLiteral("pCButtonShowMode"), QStringLiteral(":/Display.png"), camera);
    styleIconButton(
        switchCamera, QStringLiteral("pCButtonCamera"), QStringLiteral(":/CameraSwitch.png"), camera);
    styleIconButton(
        autoExposure, QStringLiteral("pCButtonOpenAutoExposeTime"), QStringLiteral(":/Exposure.png"), camera);
    styleIconButton(
        restore, QStringLiteral("pCButtonRestoreDefaultSettings"), QStringLiteral(":/Resume.png"), camera);
    // The mode button fits either of its labels.
    showMode_->setText(textEntry(PageText::CompleteDisplay));
    const QSize completeSize = showMode_->minimumSize();
    showMode_->setText(textEntry(PageText::SimpleDisplay));
    showMode_->setMinimumSize(showMode_->minimumSize().expandedTo(completeSize));
    int column = 0;
    for (QPushButton* button : {showMode_, switchCamera, autoExposure, restore})
        barLayout->addWidgetAt(button, column++);
    pageLayout()->insertWidget(0, bar);

    QVBoxLayout* tuning = addSection(QString(), 0);
    // The boxes act on one camera of several: the page says which.
    tunedCamera_ = new QLabel(body());
    tunedCamera_->setObjectName(QStringLiteral("tunedCamera"));
    tunedCamera_->setStyleSheet(QStringLiteral("QLabel#tunedCamera{color: #FFC107;font-size: 28px;}"));
    tuning->addWidget(tunedCamera_);
    for (int i = 0; i < kTuningBoxes; ++i) {
        tuning_[i]
            = addBox(tuning, tr(kTuningRows[i].visible), kTuningRows[i].minimum, kTuningRows[i].maximum);
        // Connected after addBox() has set up the box, so its initial value is not taken for an
        // edit.
        connect(tuning_[i], &EditBox::valueChanged, this, [this, i](int value) { tuningChanged(i, value); });
    }
    speed_ = addBox(tuning, textEntry(PageText::Speed), 0, 32);
    bindings_.bind(speed_, kSpeed);

    QVBoxLayout* switches = addSection(QString(), 1);
    ColumnsLayout* grid = addCheckGrid(switches);
    shading_ = addCheck(grid, textEntry(PageText::AutomaticShading));
    bindings_.bind(shading_, kShading);
    completeOnly_ << shading_;
    for (const SwitchRow& row : kSwitches) {
        CheckBox* check = addCheck(grid, textEntry(row.text));
        bindings_.bind(check, row.param);
        completeOnly_ << check;
        if (row.param == kDisplayAll)
            displayAll_ = check;
    }
    horizontalMirror_ = addCheck(grid, tr("水平镜像"));
    verticalMirror_ = addCheck(grid, tr("垂直镜像"));
    completeOnly_ << horizontalMirror_ << verticalMirror_;

    QVBoxLayout* order = addSection(QString(), 1);
    QPushButton* sort = addButton(order, tr("排序"), textEntry(PageText::Reordering));
    completeOnly_ << sort;
    // The sort button's caption is a separate label that names the button as its buddy; it is
    // looked up here so that both are hidden together.
    for (QLabel* label : body()->findChildren<QLabel*>())
        if (label->buddy() == sort)
            completeOnly_ << label;

    connect(showMode_, &QPushButton::clicked, this, &CameraParamWidget::toggleShowMode);
    connect(switchCamera, &QPushButton::clicked, this, &CameraParamWidget::selectNextCamera);
    connect(autoExposure, &QPushButton::clicked, this, [this] {
        if (cameraValid())
            this->context().targets->autoExposure(camera_);
    });
    connect(restore, &QPushButton::clicked, this, &CameraParamWidget::restoreDefaults);
    connect(sort, &QPushButton::clicked, this, [this] {
        if (this->context().openCameraOrder)
            this->context().openCameraOrder();
    });
    // Shading acts on the targets at the toggle and without a camera number; its parameter follows
    // through bindings_ in store().
    connect(shading_, &QCheckBox::toggled, this, [this](bool on) {
        if (this->context().targets)
            this->context().targets->applyShading(on);
    });
    connect(horizontalMirror_, &QCheckBox::toggled, this, &CameraParamWidget::mirrorChanged);
    connect(verticalMirror_, &QCheckBox::toggled, this, &CameraParamWidget::mirrorChanged);
}

// Also guards the parameter blocks: camera 8 would give 0 * 8 + 8 = 8 for the first box, which is
// the second box of camera 0.
bool CameraParamWidget::cameraValid() const
{
    const SettingsTargets* targets = context().targets;
    return targets && camera_ >= 0 && camera_ < targets->cameraCount() && camera_ < kCameraBlock;
}

// Runs before loadCamera(), because the range must fit the new camera before its value is set: a
// 150 does not fit the thermal range of 0 to 2.
void CameraParamWidget::showCameraKind()
{
    const bool thermal = cameraValid() && context().targets->thermal(camera_);
    for (int i = 0; i < kTuningBoxes; ++i)
        tuning_[i]->setText(tr(thermal ? kTuningRows[i].thermal : kTuningRows[i].visible));
    tuning_[kTruthBox]->setRange(0, thermal ? kTruthMaxThermal : kTruthMaxVisible);
    // Hidden for a thermal camera, yet still bound, so its value is loaded and stored as usual.
    speed_->setVisible(!thermal);
    const int cameras = context().targets ? std::min(context().targets->cameraCount(), kCameraBlock) : 0;
    // Counted from 1 for the operator: camera_ 1 of four gives 2 and 4. Without cameras the total
    // is shown as 1.
    tunedCamera_->setText(textEntry(PageText::TunedCamera).arg(camera_ + 1).arg(std::max(cameras, 1)));
}

void CameraParamWidget::loadCamera()
{
    for (int i = 0; i < kTuningBoxes; ++i) {
        const QSignalBlocker blocker(tuning_[i]);
        tuning_[i]->setValue(edit()[i * kCameraBlock + camera_]);
    }
    // Both are blocked before either is set. Otherwise the first setChecked() would run
    // mirrorChanged() with the previous camera's other mirror and save that for this camera.
    const QSignalBlocker horizontal(horizontalMirror_);
    const QSignalBlocker vertical(verticalMirror_);
    horizontalMirror_->setChecked(edit()[kHorizontalMirror + camera_] != 0);
    verticalMirror_->setChecked(edit()[kVerticalMirror + camera_] != 0);
}

void CameraParamWidget::load()
{
    showCameraKind();
    bindings_.load(edit());
    loadCamera();
}

void CameraParamWidget::store()
{
    // The tuning boxes and the mirrors wrote the edit copy as they changed; a
    // value the box only shows clamped (a camera never tuned) stays as stored.
    bindings_.store(edit());
    // One of these switches is enough to force the display of all parameters. This must follow
    // bindings_.store(), which would otherwise overwrite the 1 with the state of the box.
    for (const int param : kNeedAllParams) {
        if (edit()[param] != 0) {
            displayAll_->setChecked(true);
            edit()[kDisplayAll] = 1;
            break;
        }
    }
}

// The edit copy is written even without a valid camera, so values can be set while none is
// connected; only the live call is skipped.
void CameraParamWidget::tuningChanged(int index, int value)
{
    edit()[index * kCameraBlock + camera_] = value;
    if (cameraValid())
        context().targets->applyTuning(camera_, static_cast<SettingsTargets::Tuning>(index), value);
}

// Shared by both boxes, since applyMirror() takes the two states together; each toggle writes both
// parameters.
void CameraParamWidget::mirrorChanged()
{
    const bool horizontal = horizontalMirror_->isChecked();
    const bool vertical = verticalMirror_->isChecked();
    edit()[kHorizontalMirror + camera_] = horizontal ? 1 : 0;
    edit()[kVerticalMirror + camera_] = vertical ? 1 : 0;
    if (cameraValid())
        context().targets->applyMirror(camera_, horizontal, vertical);
}

void CameraParamWidget::selectNextCamera()
{
    const SettingsTargets* targets = context().targets;
    // A count of 0 must not get past here, as it would be the divisor of the modulo below.
    if (!targets || targets->cameraCount() <= 0)
        return;
    // With three cameras the order is 0, 1, 2, 0. With ten, 7 is followed by 0, because the blocks
    // hold eight.
    camera_ = (camera_ + 1) % std::min(targets->cameraCount(), kCameraBlock);
    context().targets->showCamera(camera_);
    showCameraKind();
    // Only the selected camera's controls: switches the operator changed and
    // has not confirmed yet stay as they are.
    loadCamera();
}

void CameraParamWidget::restoreDefaults()
{
    if (!cameraValid() || !context().prompt)
        return;
    if (!context().prompt->confirm(textEntry(PageText::RestoreDefaultsQuestion)))
        return;
    // The edit copy is passed along, and loadCamera() then shows what it holds for this camera.
    context().targets->restoreDefaults(camera_, edit());
    loadCamera();
}

void CameraParamWidget::toggleShowMode()
{
    simple_ = !simple_;
    for (QWidget* widget : completeOnly_)
        widget->setVisible(!simple_);
    // The label names the mode the next press leads to, not the present one.
    showMode_->setText(textEntry(simple_ ? PageText::CompleteDisplay : PageText::SimpleDisplay));
    emit showModeChange(simple_ ? 1 : 0);
}
