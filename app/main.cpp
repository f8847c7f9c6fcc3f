#include "app/AppState.h"
#include "app/Clock.h"
#include "app/LogManager.h"
#include "app/OperationRecordStore.h"
#include "app/OperatorLogin.h"
#include "app/ProgramVersion.h"
#include "app/ShutdownSignals.h"
#include "app/StagedUpdate.h"
#include "app/StartupFiles.h"
#include "app/TextTable.h"
#include "app/ui/MApplication.h"
#include "cameras/CameraSupervisor.h"
#include "fleet/FleetLink.h"
#include "fleet/FleetReporter.h"
#include "io/IOThread.h"
#include "monitor/CycleController.h"
#include "monitor/LiveCameraStation.h"
#include "monitor/ui/TaskManager.h"
#include "monitor/ui/VaReZerudu.h"
#include "resources/Resources.h"
#include "results/TemperatureChartData.h"
#include "settings/MachineActions.h"
#include "settings/MaintenanceText.h"
#include "settings/ParameterGroups.h"
#include "thermal/TemperatureStore.h"
#include "widgets/SharedImages.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QTextCodec>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {
constexpr int kRegularRecording_min = 307;
constexpr int kFleetQueueTroubleRecord = 1164;
constexpr int kFleetQueueBackRecord = 1165; // %1 messages lost meanwhile
const char* const kVersion = "17.4.0.17";
bool updateInstalled = false;
// A new program that has served its screen this long after start-up runs.
constexpr int kTrialConfirm_ms = 20000;

// One operation record entry before the program gives way to another (an
// update installed, or rolled back): nothing else is open yet.
void recordBeforeRestart(const QString& text)
{
    SystemClock clock;
    OperationRecordStore record(
        clock, [] { return 0; }, textEntry, QStringLiteral("dbRecordBeforeRestart"));
    if (record.open())
        record.insertRecord(text);
    record.close();
}

// The fleet link, when moldmonitor.ini switches it on: the reporter hears the
// controller (verdicts, alarms, camera health), the operation record and the
// camera watch, and only reports.
class Fleet {
public:
    Fleet(VaReZerudu& window, CycleController& controller, Clock& clock, int cameraCount)
        : window_(window)
        , controller_(controller)
    {
        const FleetSettings settings = FleetSettings::read();
        if (!settings.enabled)
            return;
        link_ = std::make_unique<FleetLink>(settings);
        // Once per episode: the disk stopped taking the link's messages, or takes them again.
        QObject::connect(
            link_.get(), &FleetLink::sigQueueTrouble, &window,
            [&window](bool started, qint64 lost) {
                window.startupFiles().record().insertRecord(started
                        ? textEntry(kFleetQueueTroubleRecord)
                        : textEntry(kFleetQueueBackRecord).arg(lost));
            },
            Qt::QueuedConnection);
        if (!link_->start()) {
            link_.reset();
            return;
        }
        FleetReporter::Sources sources;
        sources.version = QString::fromLatin1(kVersion);
        sources.cameraCount = cameraCount;
        sources.detectionMode = [&controller] { return controller.detectionMode(); };
        sources.counters = window.counters();
        reporter_ = std::make_unique<FleetReporter>(*link_, clock, sources);
        controller.setObserver(reporter_.get());
        window.startupFiles().record().setListener(
            [this](const QString& text) { reporter_->operation(text); });
        for (const auto& station : window.stations()) {
            const int camera = station->camera();
            QObject::connect(&station->supervisor(), &CameraSupervisor::sigCameraLost, link_.get(),
                [this, camera] { reporter_->cameraLost(camera); });
            QObject::connect(&station->supervisor(), &CameraSupervisor::sigReconnected, link_.get(),
                [this, camera] { reporter_->cameraFound(camera); });
        }
        QObject::connect(&controller, &CycleController::sigCameraHealth, link_.get(),
            [this](int camera, bool warning, unsigned findings, const QDateTime& since) {
                reporter_->cameraHealth(camera, warning, findings, since);
            });
        if (controller.displayState() == CycleController::kAlarmShown)
            reporter_->alarmRaised(controller.currentDetect(), {}, true);
        reporter_->start();
    }

    ~Fleet()
    {
        if (!reporter_)
            return;
        controller_.setObserver(nullptr);
        window_.startupFiles().record().setListener({});
    }

private:
    VaReZerudu& window_;
    CycleController& controller_;
    std::unique_ptr<FleetLink> link_;
    std::unique_ptr<FleetReporter> reporter_;
};

int runMonitor(int argc, char* argv[])
{
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    QLoggingCategory::defaultCategory()->setEnabled(QtInfoMsg, true);
    MApplication app(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    LogManager logManager(argv[0]);
    // Before the update step, whose record entries it words.
    if (QString error; !textTable().loadBuiltIn(&error))
        qCritical() << "text table:" << error;
    // A staged program package is installed before anything opens a file of the
    // installation; the new program then starts in this one's place.
    const stagedupdate::Result update = stagedupdate::applyPending(QStringLiteral("."), programVersion());
    if (update.outcome == stagedupdate::Outcome::Applied) {
        // Recorded by this program: the new one may be of a version that would not.
        recordBeforeRestart(
            textEntry(MaintenanceText::UpdateInstalledRecord)
                .arg(update.package, update.version.isEmpty() ? QStringLiteral("?") : update.version));
        updateInstalled = true;
        return 0;
    }
    // A new program that did not reach its running state twice is rolled back
    // here, before it opens anything, and the one before it starts instead.
    const stagedupdate::Attempt attempt = stagedupdate::beginAttempt();
    if (attempt.rolledBack) {
        recordBeforeRestart(textEntry(MaintenanceText::UpdateRolledBackRecord)
                                .arg(attempt.version.isEmpty() ? attempt.package : attempt.version));
        updateInstalled = true;
        return 0;
    }
    // A parameter group restore or backup cut off by a power cut is finished or
    // undone before PARAM.db and the templates are read.
    const ParameterGroups::Recovery groupRecovery = ParameterGroups(0, 0).recoverInterrupted();
    // After the crash handler: SIGTERM and SIGINT stop the program in order.
    ShutdownSignals stopSignals;
    QObject::connect(&stopSignals, &ShutdownSignals::stopRequested, &app, &QCoreApplication::quit);
    TaskManager taskManager;
    qInfo() << "application" << kVersion << " release";

    AppState state; // holds the IO lock and the image-slot lock
    initResources();
    sharedImages().load();
    state.advancedLoginCode = loadAdvancedLoginCode();

    // The result store exists before the window, whose detections hand it their
    // rows; it touches no file until step 11 opens it.
    SystemClock clock;
    TemperatureChartData results(clock);
    // The temperature curves of the day, fed from the start-up load and every detection.
    TemperatureStore::attachTo(results);
    VaReZerudu mainWindow(state, &results);
    CycleController& controller = *mainWindow.controller();
    if (update.outcome == stagedupdate::Outcome::SetAside && update.older)
        mainWindow.startupFiles().record().insertRecord(update.package + QStringLiteral(": ")
            + textEntry(MaintenanceText::OlderRefused)
                  .arg(update.version.isEmpty() ? QStringLiteral("?") : update.version, programVersion())
                  .simplified());
    else if (update.outcome == stagedupdate::Outcome::SetAside)
        mainWindow.startupFiles().record().insertRecord(textEntry(
            update.signatureRefused ? MaintenanceText::UnsignedRecord : MaintenanceText::SetAsideRecord)
                                                            .arg(update.package));
    for (const QString& group : groupRecovery.finished)
        mainWindow.startupFiles().record().insertRecord(
            textEntry(MaintenanceText::GroupStepFinishedRecord).arg(group));
    for (const QString& group : groupRecovery.undone)
        mainWindow.startupFiles().record().insertRecord(
            textEntry(MaintenanceText::GroupStepUndoneRecord).arg(group));

    // 11. The result and temperature store: today's rows, then regular recording.
    results.startupInit();
    results.setPeriodicInterval(state.params[kRegularRecording_min]);

    std::optional<Fleet> fleet;
    fleet.emplace(mainWindow, controller, clock, state.cameraCount);

    // 12. The IO polling thread on the main window's IO link; input changes run the main loop.
    IOThread ioThread(state, *mainWindow.controlPort());
    QObject::connect(
        &ioThread, &IOThread::sigIOChange, &controller, &CycleController::Run, Qt::QueuedConnection);
    QObject::connect(
        &ioThread, &IOThread::sigIOChange, &mainWindow, &VaReZerudu::refreshIoStatus, Qt::QueuedConnection);
    ioThread.start();

    // Every press restarts the logout and screen-off timers; a press that only
    // woke the screen is not delivered.
    app.setPressHandler([&controller](QObject*) { return controller.touch(); });

    mainWindow.showFullScreen();
    // Its running state: start-up done and the screen served for a while.
    if (attempt.onTrial)
        QTimer::singleShot(kTrialConfirm_ms, [] { stagedupdate::confirmRunning(); });
    for (QWidget* widget : mainWindow.liveWidgets())
        taskManager.addRepaintTarget(widget);
    taskManager.addRefresh([&mainWindow] { mainWindow.refreshTitles(); });
    taskManager.start();
    const int code = app.exec();
    // Then the IO thread, destroyed first, leaves the board with closing forbidden.
    mainWindow.shutdown();
    fleet.reset(); // the exit entry is queued; the broker hears "offline"
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    // Read first: once an update has replaced the program file, /proc/self/exe names the old one.
    char self[PATH_MAX] = {};
    const ssize_t selfLength = readlink("/proc/self/exe", self, sizeof(self) - 1);
    const int code = runMonitor(argc, argv);
    if (updateInstalled && selfLength > 0) {
        // A new program is watched through its first starts by this one, which
        // stays in memory whatever the new files hold, and rolled back when it
        // cannot reach its running state.
        if (stagedupdate::onTrial()) {
            bool rolledBack = false;
            const int trialCode = stagedupdate::superviseTrial(
                self, argv, QStringLiteral("."), [&rolledBack](const stagedupdate::Attempt& attempt) {
                    rolledBack = true;
                    recordBeforeRestart(
                        textEntry(MaintenanceText::UpdateRolledBackRecord)
                            .arg(attempt.version.isEmpty() ? attempt.package : attempt.version));
                });
            if (!rolledBack)
                return trialCode;
        }
        execv(self, argv);
        perror("moldmonitor: the updated program could not be started");
        return 1;
    }
    // Everything has been torn down (the serial port too): the new program can have it.
    if (CommandMachineActions::restartRequested()) {
        execv("/proc/self/exe", argv);
        perror("moldmonitor: restart failed");
    }
    return code;
}
