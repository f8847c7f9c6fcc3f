#include "monitor/ui/VaReZerudu.h"

#include "app/AppState.h"
#include "app/StartupFiles.h"
#include "app/TextEntries.h"
#include "app/TextTable.h"
#include "cameras/CameraFactory.h"
#include "cameras/CameraOrder.h"
#include "io/ControlPort.h"
#include "monitor/AlarmImageStore.h"
#include "monitor/CycleController.h"
#include "monitor/LiveCameraStation.h"
#include "monitor/ResultCycleRecorder.h"
#include "monitor/SaveFialImageThread.h"
#include "results/HourlyCounterStore.h"
#include "results/TemperatureChartData.h"
#include "widgets/SharedImages.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include <cmath>

namespace {

constexpr int kMenuWidth = 100;
constexpr int kMenuButtonHeight = 100;
constexpr int kDetectionsPerCamera = 8; // image directories exist for all of them

// Parameters read here.
constexpr int kDontDetectProtection = 161;
constexpr int kDoorLiftsAlarm = 164;

// Text table rows.
constexpr int kTextConfirmDontDetectAll = 102;
constexpr int kTextDontDetectAllRecord = 103;
constexpr int kTextOpenDoorFirst = 195;
constexpr int kTextProduct = 263;
constexpr int kTextMould = 264;
constexpr int kTextResStatisticsError = 544;

QPushButton* menuButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFixedSize(kMenuWidth, kMenuButtonHeight);
    button->setStyleSheet(QStringLiteral("QPushButton{background:#4F5963;color:white;font:16px 'SimHei';"
                                         "border:none;}QPushButton:pressed{background:#2687F2;}"));
    return button;
}

} // namespace

// One camera's picture with its title and verdict. It paints the picture it was
// last given; the title is asked for at every paint (the task manager repaints
// the tiles every 100 ms, so countdowns run).
class VaReZerudu::CameraTile : public QWidget {
public:
    using Title = TileTitle;

    CameraTile(std::function<Title()> title, QWidget* parent)
        : QWidget(parent)
        , title_(std::move(title))
    {
        setMinimumSize(160, 120);
    }

    void setPicture(const QImage& picture)
    {
        picture_ = picture;
        scaled_ = QPixmap();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const Title title = title_();
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x26, 0x2E, 0x34));
        const QRect titleBar(0, 0, width(), 40);
        const QRect picture = rect().adjusted(0, titleBar.height(), 0, 0);
        if (!picture_.isNull()) {
            // Scaled once per picture and size: the tile is repainted ten times a second.
            const QSize fitted = picture_.size().scaled(picture.size(), Qt::KeepAspectRatio);
            if (scaled_.size() != fitted)
                scaled_ = QPixmap::fromImage(
                    picture_.scaled(fitted, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            painter.drawPixmap(picture.x() + (picture.width() - fitted.width()) / 2,
                picture.y() + (picture.height() - fitted.height()) / 2, scaled_);
        }
        painter.fillRect(titleBar, QColor(0x35, 0x3D, 0x45));
        painter.setPen(title.colour);
        painter.setFont(QFont(QStringLiteral("SimHei"), 14));
        painter.drawText(titleBar.adjusted(10, 0, -90, 0), Qt::AlignVCenter | Qt::AlignLeft, title.text);
        const QRect badge(width() - 80, 0, 80, titleBar.height());
        painter.fillRect(badge, title.ok ? QColor(0x4C, 0xAF, 0x50) : QColor(0xF4, 0x43, 0x36));
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("SimHei"), 20, QFont::Bold));
        painter.drawText(badge, Qt::AlignCenter, title.ok ? QStringLiteral("OK") : QStringLiteral("NG"));
    }

private:
    std::function<Title()> title_;
    QImage picture_;
    QPixmap scaled_;
};

// The line above the grid: date and time, the last cycle time and the outputs,
// red while an alarm is shown. Composed at every paint.
class VaReZerudu::StatusLine : public QWidget {
public:
    StatusLine(std::function<QString()> text, std::function<bool()> alarm, QWidget* parent)
        : QWidget(parent)
        , text_(std::move(text))
        , alarm_(std::move(alarm))
    {
        setFixedHeight(40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), alarm_() ? QColor(0xF4, 0x43, 0x36) : QColor(0x35, 0x3D, 0x45));
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("SimHei"), 14));
        painter.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, text_());
    }

private:
    std::function<QString()> text_;
    std::function<bool()> alarm_;
};

VaReZerudu::VaReZerudu(AppState& state, TemperatureChartData* results, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , results_(results)
{
    setObjectName(QStringLiteral("VaReZerudu"));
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
    state_.cameraCount = cameras_->cameraCount();
    // 10. Shared boxes.
    // 11. The IO link: opens the board's port, switches the clamp interlock on and publishes.
    controlPort_ = new ControlPort(state_, this);
    // 12. The screen, with one camera station (templates, regions, engine) per camera.
    buildStations();
    buildScreen();
    // 13. Camera presence check.
    checkCameraPresence();
    // 14. Layout: every camera in the grid.
    // 15. Image directories of every camera and detection.
    makeImageDirectories();
    // 16. The controller with its timers, the image slots (their buffers are made
    // when first filled) and the image saving thread.
    buildController();
    startImageSaving();
    // 17, 18: data folders, production day and its first day check, the statistics counters.
    files_->makeDataDirectories();
    files_->startProductionDay();
    openCounterStore();
    // 19, 20: detection starts; the main loop runs 5 ms after the event loop does.
    controller_->start();
    messageBox_->hide();
    // 21, 22: the 60 s day check, the start-up record entry, count.txt.
    files_->startDayCheck(state_.cameraCount);
    files_->readCounters();
    // 23: camera tiles (the screen-off timer started with detection).
    repaintTiles();
}

VaReZerudu::~VaReZerudu()
{
    // The saving thread reads the slots: it stops before anything else goes.
    saver_.reset();
}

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
    const QSqlDatabase regionDb = QSqlDatabase::database(files_->paramStore().connectionName(), false);
    bool intact = true;
    for (int c = 0; c < cameras_->cameraCount(); ++c) {
        stations_.push_back(std::make_unique<LiveCameraStation>(
            c, *cameras_->camera(c), regionDb, state_.detectCount, state_.startup.maxTemplates, services));
        intact = intact && stations_.back()->regionTableIntact();
    }
    if (!intact)
        prompt_.notifyLater(textEntry(Text::CameraParamFileError));
}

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
    prompt_.confirmLater(textEntry(Text::CameraCountChanged), [this](bool yes) {
        if (!yes)
            return;
        clearCameraOrder(files_->cameraOrder(), state_.cameraCount, files_->record());
        files_->closeAll();
        QThread::msleep(500);
        qWarning() << "camera count changed, stored camera order cleared, restarting";
        QProcess::startDetached(QStringLiteral("reboot"), QStringList());
    });
}

void VaReZerudu::makeImageDirectories()
{
    const QString alarmRoot = QStringLiteral("./alarmimage");
    const QString testRoot = QStringLiteral("./originalimage");
    QDir dir;
    for (int c = 1; c <= state_.cameraCount; ++c) {
        for (int d = 1; d <= kDetectionsPerCamera; ++d) {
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

void VaReZerudu::buildController()
{
    counters_ = std::make_unique<HourlyCounterStore>(clock_, state_.cameraCount, state_.detectCount, [this] {
        if (results_)
            results_->clearDayMaps();
    });
    if (results_)
        recorder_ = std::make_unique<ResultCycleRecorder>(*results_, *counters_);

    CycleController::Services services;
    services.state = &state_;
    services.clock = &clock_;
    services.port = controlPort_;
    for (const auto& station : stations_)
        services.cameras.push_back(station.get());
    services.images = images_.get();
    services.screen = this;
    services.prompt = &prompt_;
    services.record = &files_->record();
    services.backlight = &backlight_;
    services.recorder = recorder_.get();
    services.text = &textEntry;
    services.storeCameraSerials = [this] {
        QStringList serials;
        for (CameraInterface* camera : cameras_->cameras())
            serials << camera->SerialNumber();
        saveCameraOrder(files_->cameraOrder(), serials, files_->record());
    };
    services.writeCounters = [this] { state_.counters.write(); };
    services.advancedCode = state_.advancedLoginCode;
    controller_ = std::make_unique<CycleController>(services);
    // The status line follows the outputs once the controller's pass is done.
    connect(controlPort_, &ControlPort::sigIOChange, this, &VaReZerudu::refreshStatus, Qt::QueuedConnection);
}

void VaReZerudu::startImageSaving()
{
    SaveFialImageThread::Config config;
    config.cameraCount = state_.cameraCount;
    config.detectCount = state_.detectCount;
    config.maxNgImages = state_.startup.maxNgImages;
    config.maxOkImages = state_.startup.maxOkImages;
    saver_ = std::make_unique<SaveFialImageThread>(*images_, state_.counters, clock_, config);
    saver_->start();
}

void VaReZerudu::openCounterStore()
{
    if (!counters_->open()) {
        // The operator is told; the monitor goes on guarding the mould without statistics.
        qCritical() << "ResStatistics.db cannot be opened";
        prompt_.notifyLater(textEntry(kTextResStatisticsError));
        return;
    }
    counters_->dayCheck();
}

// --- the screen ---------------------------------------------------------------------

void VaReZerudu::showStartupMessage()
{
    messageBox_ = new QLabel(QStringLiteral("系统正在初始化，请稍后......"));
    messageBox_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    messageBox_->setAlignment(Qt::AlignCenter);
    messageBox_->setStyleSheet(
        QStringLiteral("background:#1d2733; color:white; font: 24px 'SimHei'; border:2px solid #4a90c2;"));
    messageBox_->resize(600, 200);
    messageBox_->show();
    QApplication::processEvents(); // paint it once before the slow steps
}

void VaReZerudu::buildScreen()
{
    setStyleSheet(QStringLiteral("VaReZerudu{background:#262E34;}"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(3);
    status_ = new StatusLine([this] { return statusText(); },
        [this] { return controller_ && controller_->displayState() == CycleController::kAlarmShown; }, this);
    status_->setObjectName(QStringLiteral("status"));
    left->addWidget(status_);
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    const int count = static_cast<int>(stations_.size());
    // Tiles per row: all of up to three, the square root's integer part up to six, rounded up beyond.
    int perRow = count;
    if (count >= 4 && count <= 6)
        perRow = static_cast<int>(std::sqrt(count));
    else if (count >= 7)
        perRow = static_cast<int>(std::ceil(std::sqrt(count)));
    for (int c = 0; c < count; ++c) {
        auto* tile = new CameraTile([this, c] { return tileTitle(c); }, this);
        tile->setObjectName(QStringLiteral("camera%1").arg(c));
        tiles_.push_back(tile);
        grid->addWidget(tile, c / std::max(perRow, 1), c % std::max(perRow, 1));
    }
    left->addLayout(grid, 1);
    row->addLayout(left, 1);

    menu_ = new QStackedWidget(this);
    menu_->setObjectName(QStringLiteral("MenuBtnWidget"));
    menu_->setFixedWidth(kMenuWidth);
    menu_->setStyleSheet(QStringLiteral("background:#353D45;"));
    auto page = [this](const std::vector<QPushButton*>& buttons) {
        auto* widget = new QWidget(menu_);
        auto* column = new QVBoxLayout(widget);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (QPushButton* button : buttons) {
            button->setParent(widget);
            column->addWidget(button);
        }
        column->addStretch(1);
        menu_->addWidget(widget);
    };
    QPushButton* cavity
        = menuButton(QStringLiteral("模腔手动抓拍"), QStringLiteral("pBtnCavityManual"), this);
    QPushButton* product
        = menuButton(QStringLiteral("成品手动抓拍"), QStringLiteral("pBtnProductManual"), this);
    connect(cavity, &QPushButton::clicked, this, [this] { SlotManualTrig(1); });
    connect(product, &QPushButton::clicked, this, [this] { SlotManualTrig(0); });
    page({cavity, product});
    QPushButton* dontDetect
        = menuButton(QStringLiteral("不检测此模"), QStringLiteral("pCButtonNoCheckCur"), this);
    QPushButton* reCheck = menuButton(QStringLiteral("重新检测"), QStringLiteral("pCButtonReCheck"), this);
    connect(dontDetect, &QPushButton::clicked, this, &VaReZerudu::dontDetectThisMould);
    connect(reCheck, &QPushButton::clicked, this, &VaReZerudu::reCheckAlarm);
    page({dontDetect, reCheck});
    row->addWidget(menu_);
}

VaReZerudu::TileTitle VaReZerudu::tileTitle(int camera) const
{
    TileTitle title{QString(), QColor(0x00, 0xFF, 0x00), true};
    if (!controller_ || camera < 0 || camera >= static_cast<int>(stations_.size()))
        return title;
    const CycleController& c = *controller_;
    QString word;
    if (c.detectionMode() == CycleController::kResampling) {
        word = QStringLiteral("取样中");
        title.colour = Qt::cyan;
    } else if (c.detectionMode() == CycleController::kStopped) {
        word = QStringLiteral("停止中");
        title.colour = QColor(0xFF, 0x00, 0x00);
    } else if (c.cyclePhase() == CycleController::kDelayRunning) {
        word = QStringLiteral("检测中");
    } else if (c.cyclePhase() == CycleController::kDetectionDone) {
        word = QStringLiteral("检测完");
    } else if (c.cyclePhase() == CycleController::kWaiting) {
        word = QStringLiteral("等待中");
    }
    for (int k = 0; k < CycleController::kMaxDetections; ++k) {
        if (c.delayRunning(k) && c.remainingDelay_s(k) > 0.02) {
            word += QStringLiteral(" %1").arg(c.remainingDelay_s(k), 0, 'g', 3);
            break;
        }
    }
    const QString detection = textEntry(c.currentDetect() % 2 == 0 ? kTextProduct : kTextMould);
    title.text = QStringLiteral("%1号相机 %2 %3").arg(camera + 1).arg(detection, word);
    title.ok = stations_[static_cast<size_t>(camera)]->cameraOk();
    return title;
}

QString VaReZerudu::statusText() const
{
    if (!controller_)
        return QString();
    QString outputs;
    for (int k = 0; k < 5; ++k)
        outputs += QStringLiteral(" O%1:%2").arg(k + 1).arg(controlPort_->outputOn(k) ? 1 : 0);
    return QStringLiteral("%1  周期%2秒 %3")
        .arg(clock_.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
        .arg(controller_->cycleTime_tenths() / 10.0, 4, 'f', 1)
        .arg(outputs);
}

void VaReZerudu::refreshStatus()
{
    if (status_)
        status_->update();
    for (CameraTile* tile : tiles_)
        tile->update();
}

std::vector<QWidget*> VaReZerudu::liveWidgets() const
{
    std::vector<QWidget*> widgets(tiles_.begin(), tiles_.end());
    if (status_)
        widgets.push_back(status_);
    return widgets;
}

void VaReZerudu::showMessage(const QString& text)
{
    messageBox_->setText(text);
    messageBox_->adjustSize();
    messageBox_->resize(qMax(600, messageBox_->width()), qMax(200, messageBox_->height()));
    messageBox_->move(geometry().center() - messageBox_->rect().center());
    messageBox_->show();
    messageBox_->raise();
}

void VaReZerudu::hideMessage()
{
    messageBox_->hide();
}

void VaReZerudu::showAlarm()
{
    menu_->setCurrentIndex(1);
    repaintTiles();
}

void VaReZerudu::clearAlarm()
{
    menu_->setCurrentIndex(0);
    repaintTiles();
}

void VaReZerudu::repaintTiles()
{
    // The controller calls this in the middle of its work (the alarm output, for
    // one, is switched after the screen is told): the pictures are made after it.
    if (tilesDue_)
        return;
    tilesDue_ = true;
    QTimer::singleShot(0, this, [this] {
        tilesDue_ = false;
        refreshTiles();
    });
}

void VaReZerudu::openRegionEditor()
{
    // No region editor yet: the settings close at once and the controller takes over again.
    QTimer::singleShot(0, this, [this] {
        if (controller_)
            controller_->editorReturned();
        repaintTiles();
    });
}

void VaReZerudu::openRegionSettings()
{
    openRegionEditor();
}

void VaReZerudu::requestAlarmReCheck()
{
    reCheckAlarm();
}

void VaReZerudu::repaintCountdowns()
{
    refreshStatus();
}

void VaReZerudu::refreshTiles()
{
    if (!controller_)
        return;
    const int state = controller_->displayState();
    const int detect = controller_->currentDetect();
    for (size_t i = 0; i < tiles_.size() && i < stations_.size(); ++i) {
        LiveCameraStation& station = *stations_[i];
        // A shown result or an alarm shows the regions in their verdict colours.
        const bool result = state == CycleController::kResultShown || state == CycleController::kAlarmShown;
        tiles_[i]->setPicture(
            result ? station.resultImage(detect, station.cameraOk(), false) : station.displayImage());
    }
    refreshStatus();
}

// --- alarm panel ----------------------------------------------------------------------

void VaReZerudu::dontDetectThisMould()
{
    if (!controller_ || controller_->displayState() != CycleController::kAlarmShown)
        return;
    if (!controller_->loginCheck(kDontDetectProtection))
        return;
    if (state_.params[kDoorLiftsAlarm] && !controlPort_->doorOpened()) {
        prompt_.notify(textEntry(kTextOpenDoorFirst));
        return;
    }
    if (!prompt_.confirm(textEntry(kTextConfirmDontDetectAll)))
        return;
    controller_->editorDontDetectAll();
    InsertRecord(textEntry(kTextDontDetectAllRecord));
}

void VaReZerudu::reCheckAlarm()
{
    if (!controller_)
        return;
    controller_->editorReCheck();
}

// --- record and counters ----------------------------------------------------------------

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

bool VaReZerudu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        setFocus();
    return QWidget::eventFilter(watched, event);
}
