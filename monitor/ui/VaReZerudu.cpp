#include "monitor/ui/VaReZerudu.h"

#include "app/AppState.h"
#include "app/StartupFiles.h"
#include "app/TextEntries.h"
#include "app/TextTable.h"
#include "cameras/CameraFactory.h"
#include "cameras/CameraOrder.h"
#include "io/ControlPort.h"
#include "widgets/SharedImages.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopWidget>
#include <QEvent>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

VaReZerudu::VaReZerudu(AppState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setObjectName(QStringLiteral("VaReZerudu"));
    installEventFilter(this);

    // 1. Fixed to the screen; the language is not known yet, so the first words are fixed Chinese.
    setFixedSize(QApplication::primaryScreen()->geometry().size());
    showStartupMessage();

    // 2. Controller timers.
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
    // 12. The screen.
    buildScreen();
    // 13. Camera presence check.
    checkCameraPresence();
    // 14..16: layout, image folders, image store.
    // 17, 18: data folders, production day and its first day check.
    files_->makeDataDirectories();
    files_->startProductionDay();
    // 19, 20: start of detection, Run timer.
    // 21, 22: the 60 s day check, the start-up record entry, count.txt.
    files_->startDayCheck(state_.cameraCount);
    files_->readCounters();
    // 23: camera tiles, screen-off timer.

    startupMessage_->hide();
}

VaReZerudu::~VaReZerudu() = default;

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

void VaReZerudu::showStartupMessage()
{
    startupMessage_ = new QLabel(QStringLiteral("系统正在初始化，请稍后......"));
    startupMessage_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    startupMessage_->setAlignment(Qt::AlignCenter);
    startupMessage_->setStyleSheet(QStringLiteral(
        "background:#1d2733; color:white; font: 24px 'SimHei'; border:2px solid #4a90c2;"));
    startupMessage_->resize(600, 200);
    startupMessage_->show();
    QApplication::processEvents(); // paint it once before the slow steps
}

void VaReZerudu::buildScreen()
{
    auto* background = new QLabel(this);
    background->setPixmap(sharedImages().background);
    background->setScaledContents(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(background);
}

bool VaReZerudu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        setFocus();
    return QWidget::eventFilter(watched, event);
}
