/*
 * Builds the five pages over one shared context, fits the window to the panel and carries the
 * pages' requests to the command and apply objects. The constructor creates and connects the
 * pages, sizes and styles the dialog, and loads the pages last. Pressing OK, changing the
 * language, powering off and leaving the program go through storeAndApply(), which first collects
 * the controls of every page. Only the style depends on further state: transparent_, set from the
 * camera page's display mode and read whenever the sheet is rebuilt.
 */
#include "settings/ui/SystemParamDialog.h"

#include "settings/SystemParamCommands.h"
#include "settings/ui/AdvanceParamWidget.h"
#include "settings/ui/CameraParamWidget.h"
#include "settings/ui/InputOutputParamWidget.h"
#include "settings/ui/RecordWidget.h"
#include "settings/ui/SystemParamWidget.h"
#include "widgets/DateTimePickers.h"
#include "widgets/Keypads.h"
#include "widgets/PanelArea.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The upper limit for a tab. At a dialog width of 1800 the share is (1800 - 16 - 4) / 5 = 356, so
// 335 is used; at 1280 it is 252 and the tabs shrink to that.
constexpr int kTabWidth = 335;
constexpr int kSideMargin = 8;
// Must agree with the number of entries in the system page's language box, whose index arrives in
// changeLanguage().
constexpr int kLanguages = 4;

// The # selectors work by object name: labVersion is set in the constructor below and sectionTitle
// in TabParamWidget::sectionLabel(). Renaming one side alone silently loses the look.
QString ownRules()
{
    return QStringLiteral(
        "QLabel#labVersion{color: white;font-size: 26px;background-color: rgb(80,80,80);padding-right: 20px;}"
        "QLabel#sectionTitle{color: #2687F2;font-size: 24px;border-bottom: 1px solid #707070;"
        "padding-bottom: 4px;}"
        "QPushButton{font-size: 22px;padding-left: 16px;padding-right: 16px;}"
        "QComboBox{background-color: #3A3F44;color: white;font-size: 22px;border: 1px solid #959595;"
        "border-radius: 4px;padding-left: 8px;padding-right: 8px;}"
        "QComboBox QAbstractItemView{background-color: #616161;color: white;"
        "selection-background-color: #2687F2;font-size: 22px;}"
        "QFrame#passwordManager{border: 1px solid #707070;border-radius: 4px;}"
        "QLineEdit{min-height: 46px;}");
}

// Simple display: the dialog and the page lose their backgrounds, so the live
// picture behind shows around the tuning boxes.
QString transparentRules()
{
    // Appended after the other rules, so that these win over earlier rules of equal weight. The
    // names tabWidget, pageScroll and pageBody are set in code and have to stay the same there.
    return QStringLiteral(
        "QDialog#systemParamDialog,QWidget#contentWgt,QTabWidget#tabWidget,QTabWidget::pane,"
        "QStackedWidget,QWidget#cameraParamWgt,QWidget#cameraButtons,QScrollArea#pageScroll,"
        "QWidget#qt_scrollarea_viewport,QWidget#pageBody{background-color: transparent;border: none;}");
}

} // namespace

SystemParamDialog::SystemParamDialog(const SystemParamDialogContext& context, QWidget* parent)
    : CComp_DialogFrame(tr("参数设置"), parent)
    , context_(context)
    , tabs_(new QTabWidget)
    , version_(new QLabel(QStringLiteral("17.4.0.17")))
{
    setObjectName(QStringLiteral("systemParamDialog"));

    version_->setObjectName(QStringLiteral("labVersion"));
    version_->setFixedHeight(60);
    // Inserting at the OK button's own index puts the version directly before it and moves the
    // button one place on. The cast gives null when the row is not a horizontal box, and the label
    // is then not inserted.
    if (auto* bar = qobject_cast<QHBoxLayout*>(okButton()->parentWidget()->layout()))
        bar->insertWidget(bar->indexOf(okButton()), version_);

    tabs_->setObjectName(QStringLiteral("tabWidget"));
    tabs_->setMovable(false);
    tabs_->setTabsClosable(false);
    tabs_->setUsesScrollButtons(false);
    auto* body = new QVBoxLayout(contentWidget());
    body->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    body->setSpacing(0);
    body->addWidget(tabs_);

    // The pages are created without a parent; addTab() below hands them to the tab widget, which
    // then owns them.
    system_ = new SystemParamWidget(context_);
    camera_ = new CameraParamWidget(context_);
    inputOutput_ = new InputOutputParamWidget(context_);
    advanced_ = new AdvanceParamWidget(context_);
    record_ = new RecordWidget(context_);
    // This order is the tab order and the order of loading and storing. The titles below are
    // picked by the same index, so both lists must change together.
    pages_ = {system_, camera_, inputOutput_, advanced_, record_};
    const QString titles[] = {tr("系统参数"), tr("相机参数"), tr("输入输出"), tr("高级参数"), tr("操作记录")};
    for (int i = 0; i < pages_.size(); ++i)
        tabs_->addTab(pages_.at(i), titles[i]);

    connect(tabs_, &QTabWidget::currentChanged, this, &SystemParamDialog::currentTabChanged);
    connect(camera_, &CameraParamWidget::showModeChange, this, &SystemParamDialog::showModeChange);
    connect(system_, &SystemParamWidget::languageChangeRequested, this, &SystemParamDialog::changeLanguage);
    connect(system_, &SystemParamWidget::powerOffRequested, this, &SystemParamDialog::powerOff);
    connect(advanced_, &AdvanceParamWidget::exitRequested, this, &SystemParamDialog::exitMonitor);
    // Lets the advanced page run the full step from within itself: all five pages are stored, not
    // just its own.
    advanced_->setStoreAndApply([this] { storeAndApply(); });

    // Loading comes after the connections, so a signal that a page sends while it fills its
    // controls already reaches the dialog.
    fitToScreen(parent);
    for (TabParamWidget* page : pages_)
        page->load();
}

// Width and height are limited separately: 1920 x 1080 gives 1800 x 950, while 1280 x 800 stays
// 1280 x 800.
QSize SystemParamDialog::fittedSize(const QSize& available)
{
    return available.boundedTo(QSize(kWidth, kHeight));
}

void SystemParamDialog::fitToScreen(QWidget* parent)
{
    const QRect area = panelArea(parent);
    const QSize size = fittedSize(area.size());
    // A widget cannot be resized below its minimum, so the minimum is lowered first where the
    // panel is smaller than it.
    setMinimumSize(minimumSize().boundedTo(size));
    resize(size);
    tabs_->setMinimumWidth(size.width() - 20);
    applyStyle();
    // Half of the free space goes on each side, counted from the area's own corner. In 1920 x 1080
    // the dialog sits 60 pixels in and 65 down.
    move(area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2));
}

// Rebuilds the whole sheet from its parts on each call, so leaving simple display needs no
// undoing. It reads width(), so fitToScreen() has to resize before calling it.
void SystemParamDialog::applyStyle()
{
    // Five tabs share the width the panel leaves them.
    const int tabWidth = std::min(kTabWidth, (width() - 2 * kSideMargin - 4) / 5);
    // arg() belongs to the last literal only, since a member call binds tighter than +. Percent
    // signs in the other rules are therefore left alone.
    QString style
        = commonStyleSheet() + ownRules() + QStringLiteral("QTabBar::tab{width: %1px;}").arg(tabWidth);
    if (transparent_)
        style += transparentRules();
    // Qt drops a new sheet's rules for a dialog not yet polished (the frame set
    // the common sheet already), so the dialog is polished first.
    ensurePolished();
    setStyleSheet(style);
}

void SystemParamDialog::currentTabChanged(int)
{ }

void SystemParamDialog::showModeChange(int mode)
{
    // Mode 1 is the simple display; any other value brings the backgrounds back.
    transparent_ = mode == 1;
    applyStyle();
}

void SystemParamDialog::storeAll()
{
    for (TabParamWidget* page : pages_)
        page->store();
}

// The pages are stored even when there is no apply object. The result is then Unchanged, which
// lets acceptDialog() close the dialog.
SystemParamApply::Outcome SystemParamDialog::storeAndApply()
{
    storeAll();
    return context_.apply ? context_.apply->apply() : SystemParamApply::Outcome::Unchanged;
}

void SystemParamDialog::acceptDialog()
{
    // Nothing to detect with: the operator was warned and mends the pages;
    // closing now would throw the edit away.
    if (storeAndApply() == SystemParamApply::Outcome::NoAlgorithm)
        return;
    closeKeypads();
    accept();
}

// The focused box is fetched and cleared before the keypads' pointer to it is reset, because
// afterwards it could no longer be found.
void SystemParamDialog::closeKeypads()
{
    TouchKeypads& keypads = touchKeypads();
    if (Edit* focused = keypads.focusedInput())
        focused->clearFocus();
    keypads.setFocusedInput(nullptr);
    keypads.closeCurrentPad();
    keypads.hideShared();
    closeOpenTimeRoller();
}

// Reached by presses that no child widget has taken, so a tap beside the controls puts the keypads
// away.
void SystemParamDialog::mousePressEvent(QMouseEvent* event)
{
    closeKeypads();
    CComp_DialogFrame::mousePressEvent(event);
}

// The store and apply step is passed as a callback, so the command object decides whether and when
// it runs.
void SystemParamDialog::changeLanguage(int language)
{
    if (context_.commands)
        context_.commands->changeLanguage(language, kLanguages, [this] { storeAndApply(); });
}

void SystemParamDialog::powerOff()
{
    if (!context_.commands)
        return;
    // Closing is part of the callback: if the command never calls it, the dialog stays open with
    // its edits.
    context_.commands->powerOff([this] {
        storeAndApply();
        closeKeypads();
        accept();
    });
}

void SystemParamDialog::exitMonitor()
{
    if (!context_.commands)
        return;
    // Here the return value decides about closing, not the callback, which only stores and
    // applies.
    if (context_.commands->exitMonitor([this] { storeAndApply(); })) {
        closeKeypads();
        accept();
    }
}
