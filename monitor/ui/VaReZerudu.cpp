/*
 * Assembles the main window and connects its parts: files, cameras, IO port, camera stations,
 * controller, region editor, settings and image saving. The constructor fixes the order, because
 * later parts keep pointers to earlier ones. While running, the controller calls the window to
 * show alarms, messages and editor pages, and the window passes button presses and timer slots on
 * to the controller. Repaints asked for by the controller are put off to the event loop, where the
 * display state is compared with the one last applied. The layout is remembered as a camera index,
 * or as the camera count when all cameras are shown.
 */
#include "monitor/ui/VaReZerudu.h"

#include "app/AppState.h"
#include "app/DiskKeeper.h"
#include "app/StartupFiles.h"
#include "app/TextEntries.h"
#include "app/TextTable.h"
#include "cameras/CameraFactory.h"
#include "cameras/CameraOrder.h"
#include "cameras/CameraSupervisor.h"
#include "cameras/ui/WidgetChangeCamera.h"
#include "io/ControlPort.h"
#include "io/ui/CustomIONameWidget.h"
#include "io/ui/IOWidget.h"
#include "monitor/AlarmImageStore.h"
#include "monitor/CycleController.h"
#include "monitor/LiveCameraStation.h"
#include "monitor/ResultCycleRecorder.h"
#include "monitor/SaveFialImageThread.h"
#include "monitor/ScreenTexts.h"
#include "monitor/WarningPlace.h"
#include "monitor/ZoomButtonPlaces.h"
#include "monitor/ui/AlarmBanner.h"
#include "monitor/ui/CameraWgtBox.h"
#include "monitor/ui/DottomDockWidget.h"
#include "monitor/ui/ImagePickForm.h"
#include "monitor/ui/MenuBtnWidget.h"
#include "results/DataThread.h"
#include "results/ExportLauncher.h"
#include "results/HourlyCounterStore.h"
#include "results/TemperatureChartData.h"
#include "results/ui/CameraReportForm.h"
#include "results/ui/StatisticsWidget.h"
#include "settings/MachineActions.h"
#include "settings/MaintenanceCommands.h"
#include "settings/RemovableMedia.h"
#include "settings/StationSettingsTargets.h"
#include "settings/SystemParamApply.h"
#include "settings/SystemParamCommands.h"
#include "settings/ui/SystemParamDialog.h"
#include "teach/RegionEditorSession.h"
#include "teach/ui/CammerWidget.h"
#include "teach/ui/DrawROIWidget.h"
#include "thermal/TemperatureStore.h"
#include "thermal/ui/TemperatureChartWidget.h"
#include "widgets/ColorButton.h"
#include "widgets/FolderPicker.h"
#include "widgets/Keypads.h"
#include "widgets/MessageBoxes.h"
#include "widgets/PanelArea.h"
#include "widgets/SharedImages.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSqlDatabase>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include <unistd.h>

namespace {

// First position of the zoom buttons; placeZoomButtons moves them over a camera view once one is
// visible.
constexpr int kZoomButtonsY = 80;
constexpr int kZoomButtonSize = 70;
// Idle time after which the opened zoom buttons fold back to one; presses on them restart it.
constexpr int kCollapse_ms = 30000;
constexpr int kHint_ms = 3000;
constexpr int kPickerWidth = 420;
constexpr int kDetectionsPerCamera = 8; // image directories exist for all of them

// Parameters read here.
constexpr int kPasswordProtection = 131;
// Indexes into state_.params, like the other parameter numbers here; they have to match the layout
// of the parameter file.
constexpr int kNgEjectorPulse = 152;
constexpr int kMachineType = 189;

// Text table rows.
constexpr int kTextResStatisticsError = 544;

} // namespace

// Keep the order of the steps. The parameters decide how stations and screen are built, the number
// of cameras sizes the grid, the directories and the counters, and the controller takes pointers
// to the port, the stations and the image store.
VaReZerudu::VaReZerudu(AppState& state, TemperatureChartData* results, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , results_(results)
{
    setObjectName(QStringLiteral("VaReZerudu"));
    // The window filters its own events; see eventFilter for what a release does.
    installEventFilter(this);

    // 1. Fixed to the screen; the language is not known yet, so the first words are fixed Chinese.
    setFixedSize(QApplication::primaryScreen()->geometry().size());
    showStartupMessage();

    // 2. The controller's timers come with the controller (step 16), once the IO
    // link, the cameras and the image store it drives exist; nothing can start
    // one before step 19.
    // 3..8: parameter file, record, camera order, the parameters and the values fixed for this run.
    files_ = std::make_unique<StartupFiles>(state_, clock_, prompt_, &textEntry);
    files_->openParameterFile();
    files_->openRecordFile();
    files_->openCameraOrderFile();
    files_->loadParameters();
    files_->copyStartupValues();
    // 9. Cameras: stored serial numbers first, at most eight; two simulated cameras when none opens.
    cameras_ = std::make_unique<CameraFactory>();
    cameras_->start(files_->cameraOrder().serials(), state_.startup.colour);
    // Set before the stations and the screen are built, since the grid, the picker and the
    // remembered layout read it.
    state_.cameraCount = cameras_->cameraCount();
    // 10. Shared boxes.
    // 11. The IO link: opens the board's port, switches the clamp interlock on and publishes.
    controlPort_ = new ControlPort(state_, this);
    // 12. The screen, with one camera station (templates, regions, engine) per camera.
    buildStations();
    // There is no controller yet: the refresh functions that run while the screen is built return
    // early, and the titles get their first texts later.
    buildScreen();
    // 13. Camera presence check.
    checkCameraPresence();
    // 14. Layout: every camera in the grid.
    // 15. Image directories of every camera and detection.
    makeImageDirectories();
    // 16. The controller with its timers, the image slots (their buffers are made
    // when first filled) and the image saving thread.
    buildController();
    // The question was queued before the controller existed, so the hold is set now. An answer
    // given in between has already cleared the flag.
    if (cameraCountAsked_)
        controller_->holdForCameraCheck(true);
    buildEditor();
    buildSettings();
    startImageSaving();
    // 17, 18: data folders, production day and its first day check, the statistics counters.
    files_->makeDataDirectories();
    files_->startProductionDay();
    // Follows the start of the production day, as the store does its own day check when it opens.
    openCounterStore();
    // 19, 20: detection starts; the main loop runs 5 ms after the event loop does.
    controller_->start();
    messageBox_->hide();
    // 21, 22: the 60 s day check, the start-up record entry, count.txt.
    files_->startDayCheck(state_.cameraCount);
    files_->readCounters();
    // 23: the on-screen keypads belong to this window; camera tiles (the
    // screen-off timer started with detection).
    touchKeypads().setHome(this);
    // Only queues the refresh; the tiles are updated when the event loop runs.
    repaintTiles();
}

VaReZerudu::~VaReZerudu()
{
    // The saving thread reads the slots: it stops before anything else goes.
    saver_.reset();
    // The editor panel unhooks itself from the session when it goes; child
    // widgets would otherwise go only after the session member is destroyed.
    delete drawRoi_;
    // Deleting a widget takes it out of its Qt parent's child list, so the parent does not delete
    // it a second time.
    drawRoi_ = nullptr;
    // The result store outlives the window; the counters do not.
    if (results_)
        results_->joinCounters(nullptr);
}

// The image store comes first because the stations keep a pointer to it. The stations also share
// the address of state_.params, so they read changed parameters without being built again.
void VaReZerudu::buildStations()
{
    images_ = std::make_unique<AlarmImageStore>(state_.imageSlotLock);
    LiveCameraStation::Services services;
    services.params = &state_.params;
    services.clock = &clock_;
    services.record = &files_->record();
    services.results = results_;
    services.images = images_.get();
    services.text = &textEntry;
    services.health = health_;
    services.pool = pool_.get();
    services.streamSilence_ms = CameraSupervisor::readStreamSilence_ms();
    // The second argument false returns the connection of that name without trying to open it.
    const QSqlDatabase regionDb = QSqlDatabase::database(files_->paramStore().connectionName(), false);
    bool intact = true;
    for (int c = 0; c < cameras_->cameraCount(); ++c) {
        stations_.push_back(std::make_unique<LiveCameraStation>(
            c, *cameras_->camera(c), regionDb, state_.detectCount, state_.startup.maxTemplates, services));
        // After the first damaged table the rest are not asked, and a single warning covers them
        // all.
        intact = intact && stations_.back()->regionTableIntact();
    }
    if (!intact)
        prompt_.warnLater(textEntry(Text::CameraParamFileError));
}

// With simulated cameras the operator is only asked whether to clear the stored order. With real
// ones, a stored count that is neither 0 nor the number found asks whether to go on: 4 stored and
// 3 found asks, 0 stored does not.
void VaReZerudu::checkCameraPresence()
{
    CameraOrderTable& order = files_->cameraOrder();
    if (cameras_->simulated()) {
        prompt_.confirmLater(textEntry(Text::CameraLostClearSerials), [this](bool yes) {
            if (yes)
                clearCameraOrder(files_->cameraOrder(), state_.cameraCount, files_->record());
        });
        return;
    }
    const int stored = order.storedCount();
    if (stored == 0 || stored == state_.cameraCount)
        return;
    // The controller holds the machine while the question is open (see buildController).
    cameraCountAsked_ = true;
    prompt_.confirmLater(textEntry(Text::CameraCountChanged), [this](bool yes) { answerCameraCount(yes); });
}

void VaReZerudu::answerCameraCount(bool yes)
{
    // Cleared first, so a hold not yet set is not set after the answer.
    cameraCountAsked_ = false;
    const int stored = files_->cameraOrder().storedCount();
    if (yes) {
        clearCameraOrder(files_->cameraOrder(), state_.cameraCount, files_->record());
        qWarning() << "camera count changed, stored camera order cleared, restarting";
        // Through the machine actions; when the machine refuses, the monitor
        // goes on with its files open and keeps holding: the operator is told.
        SystemParamCommands(commandServices()).flushAndReboot();
        return;
    }
    qWarning().noquote() << QStringLiteral("camera count changed (%1 found, %2 taught): the operator runs on")
                                .arg(state_.cameraCount)
                                .arg(stored);
    // Running on is written to the record with both numbers, and then the hold is released. The
    // yes branch returns earlier and keeps it.
    files_->record().insertRecord(textEntry(Text::CameraCountKept).arg(state_.cameraCount).arg(stored));
    if (controller_)
        controller_->holdForCameraCheck(false);
}

// A directory that cannot be made is logged and the others are still tried.
void VaReZerudu::makeImageDirectories()
{
    const QString alarmRoot = QStringLiteral("./alarmimage");
    const QString testRoot = QStringLiteral("./originalimage");
    QDir dir;
    for (int c = 1; c <= state_.cameraCount; ++c) {
        for (int d = 1; d <= kDetectionsPerCamera; ++d) {
            // Camera 2 with detection 3 gives ./alarmimage//camera2//detect3//NG and the same with
            // OK, then ./cammer23 and ./originalimage//cammer23. Both numbers start at 1, which is
            // how ImagePickForm builds its path too.
            for (const QString& path :
                {QStringLiteral("%1//camera%2//detect%3//NG").arg(alarmRoot).arg(c).arg(d),
                    QStringLiteral("%1//camera%2//detect%3//OK").arg(alarmRoot).arg(c).arg(d),
                    QStringLiteral("./cammer%1%2").arg(c).arg(d),
                    QStringLiteral("%1//cammer%2%3").arg(testRoot).arg(c).arg(d)}) {
                if (!dir.exists(path) && !dir.mkpath(path))
                    qWarning() << "cannot create" << path;
            }
        }
    }
}

// Counters first, then the recorder that refers to them, then the controller that gets the
// recorder. Without a result store there is no recorder and the controller is given a null
// pointer.
void VaReZerudu::buildController()
{
    // The callback lets the counter store have the day maps of the results cleared, so that both
    // change together.
    counters_ = std::make_unique<HourlyCounterStore>(clock_, state_.cameraCount, state_.detectCount, [this] {
        if (results_)
            results_->clearDayMaps();
    });
    if (results_) {
        recorder_ = std::make_unique<ResultCycleRecorder>(*results_, *counters_);
        // A verdict's counts go in its rows' commit: one file commit after it, not two.
        results_->joinCounters(counters_.get());
    }

    CycleController::Services services;
    services.state = &state_;
    services.clock = &clock_;
    services.port = controlPort_;
    // The position in this list is the camera index used throughout the window, so it must follow
    // stations_.
    for (const auto& station : stations_)
        services.cameras.push_back(station.get());
    services.images = images_.get();
    services.screen = this;
    services.prompt = &prompt_;
    services.record = &files_->record();
    services.backlight = &backlight_;
    services.recorder = recorder_.get();
    services.pool = pool_.get();
    services.text = &textEntry;
    // Runs when the controller asks for it and stores the serial numbers in the present order of
    // the cameras.
    services.storeCameraSerials = [this] {
        QStringList serials;
        for (CameraInterface* camera : cameras_->cameras())
            serials << camera->SerialNumber();
        saveCameraOrder(files_->cameraOrder(), serials, files_->record());
    };
    // count.txt is rewritten by the image saving thread, where its counters change.
    services.advancedCode = state_.advancedLoginCode;
    services.health = health_;
    controller_ = std::make_unique<CycleController>(services);
    // A warning that starts or ends shows on its tile at once.
    connect(controller_.get(), &CycleController::sigCameraHealth, this, [this] { refreshTitles(); });
    // The views were made with the screen, before there was a controller, and receive it here.
    for (CammerWidget* view : views_)
        view->setController(controller_.get());
    // The IO strip follows the outputs once the controller's pass is done.
    connect(
        controlPort_, &ControlPort::sigIOChange, this, &VaReZerudu::refreshIoStatus, Qt::QueuedConnection);
}

// Needs the controller, the views and the menu. The session is made before the panel because the
// panel holds a reference to it.
void VaReZerudu::buildEditor()
{
    std::vector<RegionEditorSession::Camera> cameras;
    for (size_t c = 0; c < views_.size(); ++c) {
        CammerWidget* view = views_[c];
        // Ties station c to view c; the lambda lets the session refresh a view's parameters and
        // picture without knowing the widget.
        cameras.push_back(
            {stations_[c].get(), &view->regionEditor(), &view->shownTemplate, &view->shownNg, [view] {
                 view->ShowParameters();
                 view->update();
             }});
    }
    RegionEditorSession::Services services;
    services.app = &state_;
    services.controller = controller_.get();
    services.port = controlPort_;
    services.editor = &editor_;
    services.screen = this;
    services.prompt = &prompt_;
    services.record = &files_->record();
    services.text = &textEntry;
    services.regionDb = QSqlDatabase::database(files_->paramStore().connectionName(), false);
    session_ = std::make_unique<RegionEditorSession>(services, std::move(cameras));
    drawRoi_ = new DrawROIWidget(*session_, &textEntry, machineType());
    // The menu column was built with an empty editor page, which is filled here.
    menu_->setEditor(drawRoi_);
    // Only real choices arrive over these connections. The mark methods of the picker emit
    // nothing, so the editor can update the picker without being called back.
    connect(picker_, &ImagePickForm::sourceChange, drawRoi_, &DrawROIWidget::SlotChangeSource);
    connect(picker_, &ImagePickForm::cameraChange, drawRoi_, &DrawROIWidget::SlotChangeCamera);
    connect(picker_, &ImagePickForm::detectChange, drawRoi_, &DrawROIWidget::SlotChangeDetect);
    connect(picker_, &ImagePickForm::imageChange, drawRoi_, &DrawROIWidget::SlotTempList);
    connect(drawRoi_, &DrawROIWidget::recentNgImg, this, [this](const QString& info) {
        for (CameraWgt_DataWidget* tile : tiles_)
            tile->setRoiTitle()->setPictureInfo(info);
    });
}

// The limits come from the startup values, so they stay the same for this run.
void VaReZerudu::startImageSaving()
{
    SaveFialImageThread::Config config;
    config.cameraCount = state_.cameraCount;
    config.detectCount = state_.detectCount;
    config.maxNgImages = state_.startup.maxNgImages;
    config.maxOkImages = state_.startup.maxOkImages;
    config.countFile = QStringLiteral("count.txt");
    saver_ = std::make_unique<SaveFialImageThread>(*images_, state_.counters, clock_, config);
    // Retention runs on the saving thread (file work, off the interlock loop); what
    // the operator must hear of it comes back to this thread.
    auto keeper = std::make_shared<DiskKeeper>(DiskKeeper::readPolicy());
    auto warning = std::make_shared<DiskSpaceWarning>(prompt_, files_->record(), &textEntry);
    // The lambda runs on the saving thread; its shared pointers keep keeper and warning alive as
    // long as it exists. The interval is in milliseconds, 10 minutes being 600000, and is worked
    // out in 64 bits because an int would overflow above 35791 minutes.
    saver_->setHousekeeping(
        [this, keeper, warning] {
            const DiskKeeper::Report report = keeper->run(QDateTime::currentDateTime());
            // The report is copied into a queued call on the window's thread, where message boxes
            // are allowed.
            QMetaObject::invokeMethod(
                this, [warning, report] { warning->take(report); }, Qt::QueuedConnection);
        },
        qint64(keeper->policy().checkMinutes) * 60 * 1000);
    // Started last, when the housekeeping is already in place.
    saver_->start();
}

void VaReZerudu::openCounterStore()
{
    // The day check needs an open database, so a failure returns before it.
    if (!counters_->open()) {
        // The operator is told; the monitor goes on guarding the mould without statistics.
        qCritical() << "ResStatistics.db cannot be opened";
        prompt_.warnLater(textEntry(kTextResStatisticsError));
        return;
    }
    counters_->dayCheck();
}

// --- the screen ---------------------------------------------------------------------

void VaReZerudu::showStartupMessage()
{
    // Without a parent it is a window of its own and can be seen before the main window.
    // showMessage and hideMessage use the same label later.
    messageBox_ = new QLabel(tr("系统正在初始化，请稍后......"));
    messageBox_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    messageBox_->setAlignment(Qt::AlignCenter);
    messageBox_->setStyleSheet(
        QStringLiteral("background:#1d2733; color:white; font: 24px 'SimHei'; border:2px solid #4a90c2;"));
    messageBox_->resize(600, 200);
    messageBox_->show();
    QApplication::processEvents(); // paint it once before the slow steps
}

// Needs the stations and the IO port. It creates the widgets, connects them, and only at the end
// applies the first layout and display state, since that step touches the grid, menu, picker and
// bottom bar together.
void VaReZerudu::buildScreen()
{
    setStyleSheet(QStringLiteral("VaReZerudu{background:#262E34;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    grid_ = new CameraWgtBox(this);
    // The lambdas look up grid_ and hintTimer_ when they are called. The timer is made further
    // down, so the views must not ask about the hint before this function is through.
    CammerWidgetContext context;
    context.editor = &editor_;
    context.view = &view_;
    context.app = &state_;
    context.prompt = &prompt_;
    context.text = &textEntry;
    // With a single camera this is false even when the grid counts as showing all, as there is no
    // other tile to choose from.
    context.gridShowsAll = [this] { return grid_->shownAlone() < 0 && state_.cameraCount > 1; };
    // While all are shown, camera 0 stands in as the current one.
    context.currentCamera = [this] { return grid_->shownAlone() < 0 ? 0 : grid_->shownAlone(); };
    context.restartHint = [this] { hintTimer_->start(kHint_ms); };
    context.hintActive = [this] { return hintTimer_->isActive(); };
    context.zoomMode = [this] { return view_.buttonState() == 2; };
    // View, tile and station of a camera share one index; other functions of the window rely on
    // the three lists running in step.
    for (int c = 0; c < static_cast<int>(stations_.size()); ++c) {
        auto* view = new CammerWidget(*stations_[static_cast<size_t>(c)], context);
        view->setObjectName(QStringLiteral("camera%1").arg(c));
        // A press while every camera is shown brings that camera alone.
        connect(view, &CammerWidget::click, grid_, &CameraWgtBox::slotChangeCameraLayout);
        views_.push_back(view);
        auto* tile = new CameraWgt_DataWidget(c, view);
        tiles_.push_back(tile);
        // The station pushes its rows straight to the report form of its own tile.
        stations_[static_cast<size_t>(c)]->setReportListener(
            [tile](const QList<ReportRow>& rows) { tile->reportForm()->setRows(rows); });
    }
    grid_->setTiles(tiles_);
    // An alarmed camera stays on the screen whatever is tapped or chosen.
    grid_->setLayoutRule([this](int requested) {
        // The notice is brought up to date first, so that the rule judges by the alarm as it is
        // now and not as it was at the last refresh.
        refreshAlarmNotice();
        return notice_.allowedLayout(requested);
    });
    for (CameraWgt_DataWidget* tile : tiles_) {
        // A tap on the title of a camera shown alone is the way back to all of
        // them (the grid shows them; SlotReturn also resets a single camera's zoom).
        connect(tile, &CameraWgt_DataWidget::sigChangeCameraLayout, this, [this](int index) {
            // The grid was connected to the same signal first, in setTiles, and so has already
            // changed the layout. A tap that asks for one camera needs nothing more.
            if (index < 0)
                SlotReturn();
        });
    }
    // Stores what the grid really shows, which the rule may have changed. Tiles that were hidden
    // are skipped by refreshTitles, so newly shown ones get their texts here.
    connect(grid_, &CameraWgtBox::layoutChanged, this, [this](int remembered) {
        rememberedLayout_ = remembered;
        refreshTitles();
    });
    // During an alarm its words stand across the top, over the pictures, with
    // a flashing border round both; the menu column keeps its place, so the
    // editor's buttons stay where they are.
    auto* pictures = new AlarmFrame(grid_, this);
    banner_ = pictures->banner();
    row->addWidget(pictures, 1);

    mainMenu_ = new Main_MenuBtnWidget(this);
    connect(mainMenu_, &Main_MenuBtnWidget::systemParameters, this, &VaReZerudu::SlotSystemPara);
    connect(mainMenu_, &Main_MenuBtnWidget::regionSettings, this, &VaReZerudu::SlotAdjustArea);
    connect(mainMenu_, &Main_MenuBtnWidget::statistics, this, &VaReZerudu::SlotShowStatisticsWidget);
    connect(mainMenu_, &Main_MenuBtnWidget::temperatureChart, this, &VaReZerudu::SlotTemperatureChart);
    // The two snapshot buttons differ only in the detection index: 1 for the cavity, 0 for the
    // product.
    connect(mainMenu_, &Main_MenuBtnWidget::cavitySnapshot, this, [this] { SlotManualTrig(1); });
    connect(mainMenu_, &Main_MenuBtnWidget::productSnapshot, this, [this] { SlotManualTrig(0); });
    // The image picker stands between the grid and the menu column in the region settings.
    picker_ = new ImagePickForm(state_.cameraCount, machineType(), this);
    picker_->setFixedWidth(kPickerWidth);
    picker_->hide();
    row->addWidget(picker_);
    menu_ = new MenuBtnWidget(mainMenu_, nullptr, this);
    row->addWidget(menu_);
    column->addLayout(row, 1);

    // The bar keeps these functions and asks them for fresh values, so port and clock are read
    // when it refreshes.
    bottom_ = new DottomDockWidget(
        [this] {
            return IOStatusWidget_2::Bits{controlPort_->sampledInputWord(), controlPort_->desiredWord()};
        },
        [this] { return clock_.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); },
        [this] {
            // The setter (advanced login) also sees what the monitor added to the newest verdict.
            if (!controller_)
                return screentexts::cycleTimeText(0);
            return screentexts::cycleTimeText(
                controller_->cycleTime_tenths(), controller_->lastLatency(), state_.loginLevel == 2);
        },
        this);
    bottom_->setFixedHeight(2 * 60 + 2 + 4);
    // With a name.txt present, the built-in names are not put over those of the operator.
    if (!QFile::exists(QStringLiteral("name.txt")))
        bottom_->ioStatus()->setNames(screentexts::inputNames(machineType(), &textEntry),
            screentexts::outputNames(machineType(), &textEntry));
    bottom_->ioStatus()->showExtraOutputs(state_.params[kNgEjectorPulse] != 0);
    connect(bottom_, &DottomDockWidget::repickClicked, this, &VaReZerudu::SlotReTrain);
    connect(bottom_, &DottomDockWidget::startStopClicked, this, [this] {
        // The button's look is taken from the controller's mode after the call, not assumed from
        // the press.
        SlotStartStop();
        bottom_->showRunning(controller_->detectionMode() != CycleController::kStopped);
    });
    column->addWidget(bottom_);

    buildZoomButtons();
    hintTimer_ = new QTimer(this);
    hintTimer_->setSingleShot(true);
    connect(hintTimer_, &QTimer::timeout, this, &VaReZerudu::SlotDrawHint);
    // The camera count stands for "all cameras", the same value the grid sends with layoutChanged.
    rememberedLayout_ = state_.cameraCount;
    grid_->slotChangeCameraLayout(-1);
    applyDisplayState(CycleController::kNormal);
}

// The order matters: MShowHide treats the first entry as the one that stays visible when the row
// is folded.
void VaReZerudu::buildZoomButtons()
{
    struct Entry {
        const char* picture;
        void (VaReZerudu::*slot)();
    };
    const Entry entries[] = {
        {"./images/EnlargeScale.png", &VaReZerudu::MEnlargeScale},
        {"./images/Origin.png", &VaReZerudu::MRecovery},
        {"./images/ReductionScale.png", &VaReZerudu::MReductionScale},
        {"./images/MoveUp.png", &VaReZerudu::SlotMoveT},
        {"./images/MoveDown.png", &VaReZerudu::SlotMoveB},
        {"./images/MoveLeft.png", &VaReZerudu::SlotMoveL},
        {"./images/MoveRight.png", &VaReZerudu::SlotMoveR},
    };
    // Seven buttons in steps of 75 px, from x = 300 to x = 750, until placeZoomButtons gives them
    // a place.
    int x = 300;
    for (const Entry& entry : entries) {
        auto* button = new ColorButton(QPixmap(QString::fromLatin1(entry.picture)), this);
        button->setGeometry(x, kZoomButtonsY, kZoomButtonSize, kZoomButtonSize);
        connect(button, &QPushButton::clicked, this, entry.slot);
        zoomButtons_.push_back(button);
        x += 75;
    }
    scaleTimer_ = new QTimer(this);
    scaleTimer_->setSingleShot(true);
    connect(scaleTimer_, &QTimer::timeout, this, &VaReZerudu::MTimerScale);
    MShowHide(1);
}

int VaReZerudu::machineType() const
{
    return state_.params[kMachineType];
}

// If no view is visible yet, the buttons stay where they are and a later refresh moves them.
void VaReZerudu::placeZoomButtons()
{
    // Over the first camera view shown, never over the report form beside it.
    for (size_t c = 0; c < tiles_.size() && c < views_.size(); ++c) {
        if (tiles_[c]->isHidden() || !views_[c]->isVisible())
            continue;
        // The buttons are children of the window, so the view's rectangle is converted to window
        // coordinates.
        const QRect view(views_[c]->mapTo(this, QPoint(0, 0)), views_[c]->size());
        const std::vector<QRect> places = zoomButtonPlaces(view, static_cast<int>(zoomButtons_.size()));
        for (size_t i = 0; i < zoomButtons_.size(); ++i)
            if (zoomButtons_[i]->geometry() != places[i])
                zoomButtons_[i]->setGeometry(places[i]);
        return;
    }
}

// Does nothing until controller and banner exist. Only showAlarm passes a regions argument; the
// other calls use the default.
void VaReZerudu::refreshAlarmNotice(AlarmNotice::Regions regions)
{
    if (!controller_ || !banner_)
        return;
    std::vector<CameraStation*> stations;
    for (const auto& station : stations_)
        stations.push_back(station.get());
    // One time value serves the notice and the banner, so both work from the same moment.
    const qint64 now_ms = clock_.monotonic_ms();
    notice_.refresh(*controller_, stations, machineType(), now_ms, regions);
    banner_->showNotice(notice_, now_ms);
}

// Updates the alarm notice and the button places before the tile texts. It also runs on each
// layout change and must not change the layout itself, or it would call itself again.
void VaReZerudu::refreshTitles()
{
    if (!controller_)
        return;
    refreshAlarmNotice();
    placeZoomButtons();
    for (size_t c = 0; c < tiles_.size(); ++c) {
        CameraWgt_DataWidget* tile = tiles_[c];
        // A hidden tile keeps its old texts until layoutChanged calls this again after it is
        // shown.
        if (tile->isHidden())
            continue;
        const int camera = static_cast<int>(c);
        tile->normalTitle()->setTexts(screentexts::tileTitle(*controller_, camera, machineType(), &textEntry),
            screentexts::tileCounters(
                stations_[c]->framesPerSecond(), state_.counters.ng(camera), state_.counters.total(camera)));
        // The badge depends on the controller's state and on whether the station is live, so a
        // lost camera need not keep an old verdict.
        const screentexts::TileBadge badge
            = screentexts::tileBadge(*controller_, camera, stations_[c]->isLive());
        tile->showBadge(badge, screentexts::tileBadgeText(badge, &textEntry));
        const CameraHealthWatch::Status& health = controller_->cameraHealth(camera);
        tile->showHealthWarning(screentexts::healthWarning(
            health.warning, health.findings, health.since, clock_.now(), &textEntry));
    }
}

// Reached by a queued signal from the port, so it runs after the code that switched the output has
// returned.
void VaReZerudu::refreshIoStatus()
{
    if (bottom_)
        bottom_->ioStatus()->refresh();
}

// The views come first, then the status area of the bottom bar. Tile titles are missing because
// refreshTitles looks after them.
std::vector<QWidget*> VaReZerudu::liveWidgets() const
{
    std::vector<QWidget*> widgets(views_.begin(), views_.end());
    if (bottom_)
        widgets.push_back(bottom_->describe());
    return widgets;
}

void VaReZerudu::showMessage(const QString& text)
{
    messageBox_->setText(text);
    messageBox_->adjustSize();
    // Grows with the text but does not fall below 600 by 200: a text needing 450 by 90 gets 600 by
    // 200, one needing 700 by 150 gets 700 by 200.
    messageBox_->resize(qMax(600, messageBox_->width()), qMax(200, messageBox_->height()));
    // A question or notice open at the time (the start-up questions do not
    // wait) stays readable and on top: the warning stands beside it.
    std::vector<QRect> open;
    QList<QWidget*> boxes;
    // Collects the visible boxes twice: their rectangles for finding a free place, the widgets for
    // raising them later.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<PanelBox*>(widget) && widget->isVisible()) {
            open.push_back(widget->frameGeometry());
            boxes << widget;
        }
    }
    messageBox_->setGeometry(warningPlace(geometry(), messageBox_->size(), open));
    messageBox_->show();
    // The message is raised first and the boxes after it, so a question still waiting for an
    // answer ends on top where they overlap.
    messageBox_->raise();
    for (QWidget* box : boxes)
        box->raise();
}

void VaReZerudu::hideMessage()
{
    messageBox_->hide();
}

// Sets tiles, layout, bottom bar, menu page and picker for one state. Alarm and region settings
// both use the editor page, but only the region settings show the picker and hide the bottom bar.
void VaReZerudu::applyDisplayState(int s)
{
    // Stored before the work begins; refreshTiles compares with it to decide whether a state still
    // has to be applied.
    appliedState_ = s;
    const bool editor = s == CycleController::kAlarmShown || s == CycleController::kRegionSettings;
    for (CameraWgt_DataWidget* tile : tiles_)
        tile->applyDisplayState(s);
    applyLayout(rememberedLayout_);
    // The bottom bar stays during an alarm: the IO states and the buttons are
    // what the operator checks and needs while the machine stands.
    bottom_->setVisible(s != CycleController::kRegionSettings);
    menu_->showEditor(editor);
    picker_->setVisible(s == CycleController::kRegionSettings);
    // Raised again after the layout has changed, because the buttons lie over the pictures as
    // siblings of the grid's frame.
    for (QPushButton* button : zoomButtons_)
        button->raise();
    refreshTitles();
}

// Turns the remembered value into a grid request. With four cameras, 4 becomes -1 for all and 2
// stays camera 2.
void VaReZerudu::applyLayout(int remembered)
{
    grid_->slotChangeCameraLayout(remembered >= state_.cameraCount ? -1 : remembered);
}

void VaReZerudu::showAlarm()
{
    // The controller raises the alarm with every verdict in: the stations' regions may be read.
    refreshAlarmNotice(AlarmNotice::Regions::kRead);
    // A single camera is shown as index 0, several as all; the picker accepts the count as its
    // button for all cameras.
    rememberedLayout_ = state_.cameraCount == 1 ? 0 : state_.cameraCount;
    // Opened before the picks below, because their clicks reach the editor panel at once.
    session_->OpenEditor(false);
    // Chosen by clicks, so the editor follows: the live image of every camera.
    picker_->selectSource(EditorState::kLive);
    picker_->selectCamera(rememberedLayout_);
    applyDisplayState(CycleController::kAlarmShown);
    repaintTiles();
}

// Leaves the display state to the queued refresh, which reads it from the controller and switches
// the screen back.
void VaReZerudu::clearAlarm()
{
    session_->CloseEditor();
    repaintTiles();
}

void VaReZerudu::repaintTiles()
{
    // The controller calls this in the middle of its work (the alarm output, for
    // one, is switched after the screen is told): the pictures are made after it.
    if (tilesDue_)
        return;
    // Further requests before the event loop runs are dropped, so a burst of calls gives one
    // refresh.
    tilesDue_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a request made during it queues another one and is not
        // lost.
        tilesDue_ = false;
        refreshTiles();
    });
}

void VaReZerudu::openRegionEditor()
{
    openRegionSettings();
}

// Marks the choices and does not click them, since the session sets its own state here and needs
// no signals.
void VaReZerudu::openRegionSettings()
{
    picker_->markSource(EditorState::kTemplate);
    session_->OpenEditor(false);
    // Read after OpenEditor, so the picker shows the camera and detection that the session has
    // settled on.
    picker_->markCamera(editor_.editCamera);
    picker_->markDetect(editor_.editDetect);
    applyDisplayState(CycleController::kRegionSettings);
    repaintTiles();
}

void VaReZerudu::requestAlarmReCheck()
{
    session_->SlotReCheck();
}

// --- EditorScreen ------------------------------------------------------------------------

void VaReZerudu::showCamera(int camera)
{
    // Only the wish at this point: if the layout rule allows something else, layoutChanged writes
    // the real layout over it.
    rememberedLayout_ = camera;
    applyLayout(camera);
    picker_->markCamera(camera);
}

void VaReZerudu::repaintViews()
{
    for (CammerWidget* view : views_)
        view->update();
}

void VaReZerudu::hideKeypads()
{
    touchKeypads().hideShared();
}

void VaReZerudu::showDetection(int detect)
{
    picker_->markDetect(detect);
}

void VaReZerudu::repaintCountdowns()
{
    refreshTitles();
}

// The delayed half of repaintTiles. It asks the controller for its present state, so a state that
// came and went in between is not applied.
void VaReZerudu::refreshTiles()
{
    if (!controller_)
        return;
    const int state = controller_->displayState();
    // Applying a state lays out the whole window again, so it is left out when nothing changed.
    if (state != appliedState_)
        applyDisplayState(state);
    for (CammerWidget* view : views_)
        view->update();
    refreshTitles();
    bottom_->showRunning(controller_->detectionMode() != CycleController::kStopped);
}

// --- zoom and move ----------------------------------------------------------------------

void VaReZerudu::ChangeCammer()
{
    view_.reset();
    applyLayout(rememberedLayout_);
    update();
}

// Ignored during an alarm and in the region settings, where the editor depends on the layout. With
// several cameras it returns to all of them; a single camera has no such step, so its zoom is
// reset.
void VaReZerudu::SlotReturn()
{
    if (controller_
        && (controller_->displayState() == CycleController::kAlarmShown
            || controller_->displayState() == CycleController::kRegionSettings))
        return;
    if (state_.cameraCount > 1) {
        rememberedLayout_ = state_.cameraCount;
        applyLayout(rememberedLayout_);
    } else {
        view_.reset();
    }
    update();
}

// The views share one zoom state through their context, so all of them are redrawn, not only the
// one in front.
void VaReZerudu::MScale(int delta)
{
    view_.scale(delta);
    for (CammerWidget* view : views_)
        view->update();
}

void VaReZerudu::MEnlargeScale()
{
    scaleTimer_->start(kCollapse_ms);
    // While the row is folded, the first press only opens it and leaves the picture alone; from
    // the second press on it enlarges.
    if (view_.buttonState() == 1) {
        MShowHide(2);
        return;
    }
    MScale(+1);
}

void VaReZerudu::MReductionScale()
{
    scaleTimer_->start(kCollapse_ms);
    MScale(-1);
}

// Resets the picture but leaves the buttons open, with their time starting anew.
void VaReZerudu::MRecovery()
{
    scaleTimer_->start(kCollapse_ms);
    view_.reset();
    for (CammerWidget* view : views_)
        view->update();
}

// dx and dy give a direction in single steps, with -1 for up or left; view_ turns a step into a
// distance.
void VaReZerudu::SlotMove(int dx, int dy)
{
    scaleTimer_->start(kCollapse_ms);
    view_.move(dx, dy);
    for (CammerWidget* view : views_)
        view->update();
}

void VaReZerudu::SlotMoveT()
{
    SlotMove(0, -1);
}
void VaReZerudu::SlotMoveB()
{
    SlotMove(0, 1);
}
void VaReZerudu::SlotMoveL()
{
    SlotMove(-1, 0);
}
void VaReZerudu::SlotMoveR()
{
    SlotMove(1, 0);
}

// Type 2 opens the whole row, other values leave only the first button. The type is also stored in
// view_, where zoomMode and MEnlargeScale read it.
void VaReZerudu::MShowHide(int type)
{
    view_.setButtonState(type);
    for (size_t i = 0; i < zoomButtons_.size(); ++i)
        zoomButtons_[i]->setVisible(type == 2 || i == 0);
}

// Folds the row after the idle time; the zoom itself stays as it was set.
void VaReZerudu::MTimerScale()
{
    if (view_.buttonState() == 2)
        MShowHide(1);
}

void VaReZerudu::SlotDrawHint()
{
    // After a timeout the single-shot timer has already stopped; the call matters when the slot is
    // used directly. The repaint removes the hint, because hintActive is false by then.
    hintTimer_->stop();
    for (CammerWidget* view : views_)
        view->update();
}

// --- main menu ------------------------------------------------------------------------------

void VaReZerudu::SlotSystemPara()
{
    if (!controller_ || controller_->displayState() == CycleController::kAlarmShown
        || controller_->displayState() == CycleController::kRegionSettings)
        return;
    // An advanced login does not carry over to the next opening: level 2 falls to 1 with password
    // protection on and to 0 without, before loginCheck decides.
    if (state_.loginLevel == 2)
        state_.loginLevel = state_.params[kPasswordProtection] ? 1 : 0;
    if (!controller_->loginCheck())
        return;
    // A fresh copy at each opening, so values edited earlier but not taken over do not come back.
    // The IO pages work on this copy as well.
    state_.editParams = state_.params;

    SystemParamCommands commands(commandServices());
    MaintenanceCommands::Services maintenanceServices;
    maintenanceServices.state = &state_;
    maintenanceServices.prompt = &prompt_;
    maintenanceServices.record = &files_->record();
    // machine_ is filled by commandServices, which ran a few lines above; moving this before that
    // call could pass a null pointer.
    maintenanceServices.actions = machine_;
    maintenanceServices.media = &removableMedia();
    maintenanceServices.flushFiles = [this] { FLushAll(); };
    maintenanceServices.reopenFiles = [this] {
        files_->openParameterFile();
        files_->openRecordFile();
        files_->openCameraOrderFile();
    };
    maintenanceServices.now = [this] { return clock_.now(); };
    maintenanceServices.text = &textEntry;
    MaintenanceCommands maintenance(maintenanceServices);
    // Captured by reference and still null at this point. The lambdas read it when a page button
    // is pressed, and by then the dialog has been stored in it.
    SystemParamDialog* shown = nullptr; // the dialogs opened from its pages stand over it
    SystemParamDialogContext context;
    context.state = &state_;
    context.targets = settingsTargets_.get();
    context.apply = settingsApply_.get();
    context.commands = &commands;
    context.maintenance = &maintenance;
    context.prompt = &prompt_;
    context.record = &files_->record();
    // When all cameras are shown, the remembered value equals the count, so the pages start with
    // camera 0.
    context.currentCamera = rememberedLayout_ < state_.cameraCount ? rememberedLayout_ : 0;
    context.openIoAssignment = [this, &shown] { openIoAssignment(shown); };
    context.openIoNames = [this, &shown] { openIoNames(shown); };
    context.openCameraOrder = [this, &shown] { openCameraOrder(shown, [&shown] { shown->powerOff(); }); };
    context.saveAllAsTestImages = [this] { return controller_->saveAllAsTestImages(); };
    context.setSaveAllAsTestImages = [this](bool on) { controller_->setSaveAllAsTestImages(on); };
    SystemParamDialog dialog(context, this);
    shown = &dialog;
    dialog.exec();
    // Called however the dialog was closed, so the controller takes up the settings in each case.
    controller_->settingsApplied();
    touchKeypads().hideShared();
    bottom_->ioStatus()->showExtraOutputs(state_.params[kNgEjectorPulse] != 0);
    repaintTiles();
}

// Edits the dialog's copy of the parameters; the box is modal over the settings dialog and gone
// when this returns.
void VaReZerudu::openIoAssignment(QWidget* over)
{
    IOWidget dialog(state_.editParams, over);
    dialog.exec();
}

void VaReZerudu::openIoNames(QWidget* over)
{
    CustomIONameWidget dialog(state_.editParams, over);
    dialog.exec();
}

// The serial numbers are listed in the present camera order, the same order storeCameraSerials
// saves. The power-off question is passed in because it belongs to the settings dialog.
void VaReZerudu::openCameraOrder(QWidget* over, const std::function<void()>& powerOffQuestion)
{
    QStringList serials;
    for (CameraInterface* camera : cameras_->cameras())
        serials << camera->SerialNumber();
    WidgetChangeCamera dialog(serials, files_->cameraOrder(), files_->record(), textTable().currentLanguage(),
        powerOffQuestion, over);
    dialog.exec();
}

// Runs after the controller is built, since followMouldSide calls it without a check. The targets
// come first because the apply step keeps a pointer to them.
void VaReZerudu::buildSettings()
{
    StationSettingsTargets::Window window;
    window.showCamera = [this](int camera) { showCamera(camera); };
    window.followMouldSide = [this] { controller_->followMouldSide(); };
    window.repaintViews = [this] { repaintViews(); };
    settingsTargets_ = std::make_unique<StationSettingsTargets>(stations_, state_.params,
        QSqlDatabase::database(files_->paramStore().connectionName(), false), state_.detectCount, window);

    SystemParamApply::Services apply;
    apply.state = &state_;
    apply.prompt = &prompt_;
    apply.record = &files_->record();
    apply.targets = settingsTargets_.get();
    apply.saveParameters = [this] { return files_->saveParameters(); };
    apply.text = &textEntry;
    settingsApply_ = std::make_unique<SystemParamApply>(apply);
}

SystemParamCommands::Services VaReZerudu::commandServices()
{
    // The real machine actions are made on first use and only if none have been set; machine_ then
    // stays valid for later calls.
    if (!machine_) {
        commandActions_ = std::make_unique<CommandMachineActions>();
        machine_ = commandActions_.get();
    }
    SystemParamCommands::Services commands;
    commands.state = &state_;
    commands.prompt = &prompt_;
    commands.record = &files_->record();
    commands.actions = machine_;
    commands.saveParameters = [this] { return files_->saveParameters(); };
    commands.flushFiles = [this] { FLushAll(); };
    // Opens the same three files as at start-up, for the case that the machine refuses after
    // flushFiles has closed them.
    commands.reopenFiles = [this] {
        files_->openParameterFile();
        files_->openRecordFile();
        files_->openCameraOrderFile();
    };
    commands.language = [] { return textTable().currentLanguage(); };
    commands.setLanguage = [](int language) { textTable().setCurrentLanguage(language); };
    commands.text = &textEntry;
    return commands;
}

// Closing comes first so that the files' own buffers are written out; sync then has the system
// write its caches to the disk.
void VaReZerudu::FLushAll()
{
    files_->closeAll();
    ::sync();
}

// Three conditions in turn: the feature is switched on, a result store exists and today's results
// are loaded. Each refusal is logged and shown to the operator.
void VaReZerudu::SlotShowStatisticsWidget()
{
    constexpr int kResultStatistics = 172;
    if (!state_.params[kResultStatistics]) {
        qInfo() << "production statistics not opened: switched off";
        prompt_.notify(tr("生产统计未启用\n请前往高级参数设置"));
        return;
    }
    // Until today's rows are in, the live statistics would count only part of the day.
    if (!results_ || !results_->loaded()) {
        qInfo() << "production statistics not opened: today's results are still loading";
        tipbox box(1, this, 600, 420);
        box.setText(tr("数据还未加载完成.."));
        box.exec();
        return;
    }
    // The dialog is made once, stays a child of the window and is found again by its type;
    // resetForOpening prepares it for reuse.
    auto* dialog = findChild<StatisticsWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialog) {
        StatisticsWidgetContext context;
        context.live = &results_->liveResults();
        context.worker = &dataThread::of(*results_);
        context.exporter = &ExportLauncher::of(*results_);
        context.clock = &clock_;
        context.prompt = &prompt_;
        context.record = &files_->record();
        context.cameraCount = state_.cameraCount;
        context.detectCount = state_.detectCount;
        context.chooseDirectory = [this](QWidget* over) { return chooseExportFolder(over); };
        dialog = new StatisticsWidget(context, this);
    }
    qInfo() << "production statistics opened";
    dialog->resetForOpening();
    dialog->exec();
}

// Checks the same conditions as the statistics, with its own parameter for switching it on.
void VaReZerudu::SlotTemperatureChart()
{
    constexpr int kTemperatureWaveform = 187;
    if (!state_.params[kTemperatureWaveform]) {
        qInfo() << "temperature chart not opened: switched off";
        prompt_.notify(tr("温度波形图未启用\n请前往高级参数设置"));
        return;
    }
    if (!results_ || !results_->loaded()) {
        qInfo() << "temperature chart not opened: today's results are still loading";
        tipbox box(1, this, 600, 420);
        box.setText(tr("数据还未加载完成.."));
        box.exec();
        return;
    }
    // Like the statistics dialog, the chart is created at the first opening and reused after that.
    auto* chart = findChild<TemperatureChartWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (!chart) {
        TemperatureChartContext context;
        context.state = &state_;
        context.store = &TemperatureStore::attachTo(*results_);
        context.worker = &dataThread::of(*results_);
        context.exporter = &ExportLauncher::of(*results_);
        context.clock = &clock_;
        context.prompt = &prompt_;
        context.record = &files_->record();
        context.saveParameters = [this] { return files_->saveParameters(); };
        context.setRegularInterval = [this](int minutes) { results_->setPeriodicInterval(minutes); };
        context.chooseDirectory = [this](QWidget* over) { return chooseExportFolder(over); };
        chart = new TemperatureChartWidget(context, this);
    }
    qInfo() << "temperature chart opened";
    chart->openLive();
}

// Media set beforehand is used as it is; the system's own is made only when nothing is there. The
// reference stays valid as long as the window.
RemovableMedia& VaReZerudu::removableMedia()
{
    if (!media_) {
        systemMedia_ = std::make_unique<SystemRemovableMedia>();
        media_ = systemMedia_.get();
    }
    return *media_;
}

// Returns an empty string when the operator cancels, which callers have to tell apart from a
// folder.
QString VaReZerudu::chooseExportFolder(QWidget* over)
{
    constexpr int kTextStick = 1204;
    constexpr int kTextExportFolder = 1205;
    constexpr int kTextNoStick = 1210;
    QSettings settings(QStringLiteral("moldmonitor.ini"), QSettings::IniFormat);
    const QString folder
        = settings.value(QStringLiteral("export/folder"), QStringLiteral("./export")).toString();
    // A failure is only logged: the folder is still offered, and the picker opens either way.
    if (!QDir().mkpath(folder))
        qWarning().noquote() << "cannot make the export folder" << folder;
    QVector<FolderPicker::Place> places;
    // The stick stays mounted: the export writes to it after the choice.
    const QString stick = removableMedia().mount();
    // An empty mount path means that no stick was found; only the export folder is offered then,
    // with a note saying why.
    if (!stick.isEmpty())
        places.push_back({textEntry(kTextStick), stick});
    else
        qInfo() << "export folder: no USB stick found";
    places.push_back({textEntry(kTextExportFolder), folder});
    FolderPicker picker(places, over);
    if (stick.isEmpty())
        picker.setNote(textEntry(kTextNoStick));
    centreOnPanel(&picker);
    if (picker.exec() != QDialog::Accepted)
        return QString();
    return picker.chosenFolder();
}

// --- record and counters ----------------------------------------------------------------

void VaReZerudu::shutdown()
{
    // The controller stops first, so the counters written at the end are no longer changed by its
    // work.
    controller_->shutdown();
    files_->record().insertRecord(textEntry(Text::ExitManually));
    state_.counters.write();
}

void VaReZerudu::InsertRecord(QString s)
{
    files_->record().insertRecord(s);
}

void VaReZerudu::ClearRecord()
{
    files_->record().clearRecord();
}

void VaReZerudu::CountRead()
{
    state_.counters.read();
}

void VaReZerudu::CountWrite()
{
    state_.counters.write();
}

void VaReZerudu::SlotCheckDate()
{
    files_->record().checkDate();
}

// --- the controller's slots ---------------------------------------------------------------

void VaReZerudu::Run()
{
    controller_->Run();
}
void VaReZerudu::TimerUp(int value)
{
    controller_->TimerUp(value);
}
void VaReZerudu::RunAlgorithm(int camera, int detect)
{
    controller_->RunAlgorithm(camera, detect);
}
void VaReZerudu::CheckNG()
{
    controller_->CheckNG();
}
void VaReZerudu::ReCheck()
{
    controller_->ReCheck();
}
void VaReZerudu::StartDetect()
{
    controller_->StartDetect();
}
void VaReZerudu::StopDetect()
{
    controller_->StopDetect();
}
void VaReZerudu::SetStopDetect()
{
    controller_->SetStopDetect();
}
void VaReZerudu::ResetRun()
{
    controller_->ResetRun();
}
// detect is the detection index; the menu's snapshot buttons come through here with 1 or 0.
void VaReZerudu::SlotManualTrig(int detect)
{
    controller_->SlotManualTrig(detect);
}
void VaReZerudu::SlotStartStop()
{
    controller_->SlotStartStop();
}
void VaReZerudu::SlotReTrain()
{
    controller_->SlotReTrain();
}
void VaReZerudu::BackTrain()
{
    controller_->BackTrain();
}
void VaReZerudu::CheckArea()
{
    controller_->CheckArea();
}
// The menu's region button leads here and not to openRegionSettings, so the request goes through
// the controller first.
void VaReZerudu::SlotAdjustArea()
{
    controller_->SlotAdjustArea();
}
void VaReZerudu::TimerCheckInput0()
{
    controller_->TimerCheckInput0();
}
void VaReZerudu::TimerCheckInput1()
{
    controller_->TimerCheckInput1();
}
void VaReZerudu::TimerCheckInput2()
{
    controller_->TimerCheckInput2();
}
void VaReZerudu::TimerCheckInput3()
{
    controller_->TimerCheckInput3();
}
void VaReZerudu::TimerCheckInput4()
{
    controller_->TimerCheckInput4();
}
void VaReZerudu::TimerCheckInput5()
{
    controller_->TimerCheckInput5();
}
void VaReZerudu::TimerCheckInput6()
{
    controller_->TimerCheckInput6();
}
void VaReZerudu::TimerCheckInput7()
{
    controller_->TimerCheckInput7();
}
void VaReZerudu::InCheck()
{
    controller_->InCheck();
}
void VaReZerudu::TimerShow()
{
    controller_->TimerShow();
}
void VaReZerudu::OutTimerOutNG()
{
    controller_->OutTimerOutNG();
}
void VaReZerudu::OutTimerNotAllowClose()
{
    controller_->OutTimerNotAllowClose();
}
void VaReZerudu::OutTimerNotAllowThimble()
{
    controller_->OutTimerNotAllowThimble();
}
void VaReZerudu::TimerLogout()
{
    controller_->TimerLogout();
}
void VaReZerudu::TimerLCD()
{
    controller_->TimerLCD();
}

void VaReZerudu::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Waits one turn of the event loop, until this window has come up, and then lifts the other
    // visible windows over it. Without that, the start-up message and early questions could end up
    // behind the main window.
    QTimer::singleShot(0, this, [this] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != this && window->isVisible())
                window->raise();
    });
}

bool VaReZerudu::eventFilter(QObject* watched, QEvent* event)
{
    // A release that reaches the window itself takes the keyboard focus away from whichever field
    // had it. The event still goes on to its normal handling.
    if (event->type() == QEvent::MouseButtonRelease)
        setFocus();
    return QWidget::eventFilter(watched, event);
}
