// The whole machine with a thermal camera: the installed moldmonitor (offscreen),
// the board simulator playing the moulding machine on COM1, and the thermal camera
// simulator on a loopback address of its own, found through moldmonitor.ini. A
// temperature region (80..120 degrees, emissivity 90) watches the mould's core on
// the product detection; the core's temperature is changed through the simulator.
#include "app/ParamStore.h"
#include "app/SystemParams.h"
#include "tests/system/MachineRig.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

namespace {

using namespace machine;

constexpr int kInject_ms = 3000;
constexpr int kDwell_ms = 500;
// Used both to store the region and to select its rows by idx_detect, so the two must agree.
constexpr int kProduct = 0;
constexpr int kTemperatureAlarmKeepsRunning = 160;

int packed(int high, int low)
{
    // Two 16-bit values in one int: packed(20, 120) is 20 * 65536 + 120 = 1310840. The mask keeps
    // the sign bits of a negative low half out of the high half.
    return (high << 16) | (low & 0xFFFF);
}

// Adds a simulated camera to the rig. A test calls install(), then startBoard(), then
// startMonitorOffscreen(), because the monitor needs the camera's address and the saved region in
// place when it starts. host_ and core_ outlive the camera process, so it can be restarted as it
// was.
class ThermalMachine : public MachineRig {
protected:
    void TearDown() override
    {
        stopCamera();
        MachineRig::TearDown();
    }

    // The installation with the camera's address and a temperature region over the core.
    void install(bool temperatureAlarmKeepsRunning, int core_C)
    {
        // The remarks awaited later are built from this table in each language.
        ASSERT_TRUE(textTable().loadBuiltIn());
        ASSERT_TRUE(MonitorProcess::installHere());
        core_ = core_C;
        // The camera starts before the settings are written, since its address is known only once
        // a start has succeeded.
        ASSERT_TRUE(startCamera(true)) << "no loopback address free for the camera";
        QByteArray ini = testsupport::readFile(QStringLiteral("moldmonitor.ini"));
        // This matches the section header directly followed by an empty address entry. If the
        // installed file differs there, nothing is replaced and it is written back unchanged.
        ini.replace(
            "[rest-thermal-camera]\naddresses=\n", "[rest-thermal-camera]\naddresses=" + host_ + "\n");
        ASSERT_TRUE(testsupport::writeFile(QStringLiteral("moldmonitor.ini"), ini));

        RegionParamSet regions(0);
        auto core = std::make_unique<ClustomRect>();
        // Taken as x, y, width and height, this lies inside the core area of the scene (40, 30,
        // 20, 20) with 5 pixels to spare on each side, so the 30 degree surroundings stay out of
        // the reading.
        core->setRect(45, 35, 10, 10);
        // The low halves carry emissivity 90, low limit 80 and high limit 120, the numbers the
        // result rows show again after the reading.
        regions.AppendRegion(
            kProduct, std::move(core), packed(0, 90), packed(1, 80), packed(20, 120), kFunctionTemperature);
        bool saved = false;
        {
            // The handle must be gone before removeDatabase(), as Qt warns about a connection
            // still in use; hence the inner block. The result is kept in saved and asserted after
            // the removal, so a failure does not skip the clean-up.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("thermal"));
            db.setDatabaseName(QStringLiteral("PARAM.db"));
            saved = db.open() && regions.SaveRegionTable(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("thermal"));
        ASSERT_TRUE(saved);
        {
            ParamStore store(QStringLiteral("thermalParams"));
            SystemParams params;
            ASSERT_TRUE(store.open());
            // Loading first keeps the other parameters and the language as installed when the set
            // is saved back with one value changed.
            const ParamStore::LoadResult loaded = store.load(params);
            params[kTemperatureAlarmKeepsRunning] = temperatureAlarmKeepsRunning ? 1 : 0;
            ASSERT_TRUE(store.save(params, loaded.language));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("thermalParams"));
    }

    // The camera simulator; a first start picks a free loopback address.
    bool startCamera(bool newAddress)
    {
        // The scene is written anew at each start from core_, so a restarted camera shows the
        // temperature last set rather than the first one.
        const QString scene = QStringLiteral(
            R"({"width": 160, "height": 120, "base": 30, "areas": [{"name": "core", "rect": [40, 30, 20, 20], "script": [[0, %1]]}]})")
                                  .arg(core_);
        if (!testsupport::writeFile(QStringLiteral("scene.json"), scene.toUtf8()))
            return false;
        // With newAddress each attempt draws another address, as the last one may be taken.
        // Without it the same address is tried up to 20 times, because the monitor's settings
        // already name it.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (newAddress || host_.isEmpty()) {
                QRandomGenerator* random = QRandomGenerator::global();
                // bounded() excludes its upper limit, so each part is 1 to 254.
                host_ = QStringLiteral("127.%1.%2.%3")
                            .arg(random->bounded(1, 255))
                            .arg(random->bounded(1, 255))
                            .arg(random->bounded(1, 255))
                            .toLatin1();
            }
            camera_.setProcessChannelMode(QProcess::MergedChannels);
            camera_.start(testsupport::binaryDir() + "/tools/thermalsim/thermalsim",
                {"--host", host_, "--scene", "scene.json", "--log", "camera-requests.log"});
            if (!camera_.waitForStarted(10000))
                return false;
            // The wait also ends when the simulator exits, for instance because it could not take
            // the address; the line read is then not the greeting and the next attempt follows.
            if (waitFor([this] { return camera_.canReadLine() || camera_.state() == QProcess::NotRunning; },
                    10000)
                && camera_.readLine().startsWith("listening"))
                return true;
            // The process must have ended before the same QProcess can be started again.
            camera_.kill();
            camera_.waitForFinished(5000);
            if (!newAddress)
                QThread::msleep(500); // the old listener's address is still being released
        }
        return false;
    }

    void stopCamera()
    {
        // Makes a second call harmless, such as the one from TearDown() after a test that has
        // already stopped the camera.
        if (camera_.state() == QProcess::NotRunning)
            return;
        camera_.kill();
        camera_.waitForFinished(10000);
    }

    void setCore(int core_C)
    {
        // Remembered as well as sent, so a later startCamera() writes the same temperature into
        // its scene.
        core_ = core_C;
        camera_.write(QStringLiteral("set core %1\n").arg(core_C).toLatin1());
        camera_.waitForBytesWritten(5000);
    }

    bool startMonitorOffscreen()
    {
        // Setting an environment replaces the inherited one, so the additions are made to a copy
        // of the system's.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Switches off the leak check at exit in a build with AddressSanitizer; other builds
        // ignore the variable.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        monitor.setProcessEnvironment(env);
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        monitor.start(QStringLiteral("./moldmonitor"), QStringList());
        if (!monitor.waitForStarted(10000))
            return false;
        // Ready with one camera, the thermal one (whatever the display language).
        QStringList ready;
        for (int language = 0; language < TextTable::kLanguages; ++language)
            ready << textTable().cell(Text::SystemReady, language).arg(1);
        return waitFor(
            [&] {
                const QStringList remarks = column("RECORD.db", "SELECT remarks FROM RECORD");
                return std::any_of(
                    ready.begin(), ready.end(), [&](const QString& r) { return remarks.contains(r); });
            },
            60000);
    }

    QStringList productRows(const QString& columns)
    {
        // columns is put into the query as it stands, so a caller may pass an expression that
        // joins several columns into one string.
        return column(QStringLiteral("ResStatistics.db"),
            QStringLiteral("SELECT %1 FROM res_report WHERE idx_camera = 0 AND idx_detect = %2")
                .arg(columns)
                .arg(kProduct));
    }

    bool rowsHold(const QString& entry, int result)
    {
        // The entry and the result must be in the same row. The separator marks where the result
        // begins: a row ending in "[9,130,80,120,90]|0" matches result 0.
        for (const QString& row : productRows(QStringLiteral("roi_detail || '|' || result")))
            if (row.contains(entry) && row.endsWith(QStringLiteral("|%1").arg(result)))
                return true;
        return false;
    }

    QByteArray host_;
    int core_ = 100;
    QProcess camera_;
};

TEST_F(ThermalMachine, ATooHotMouldStopsTheMachineAndALostCameraIsFoundAgain)
{
    // 100 degrees lies midway between the limits 80 and 120, so the first cycles must be judged
    // OK.
    ASSERT_NO_FATAL_FAILURE(install(false, 100));
    ASSERT_TRUE(startBoard(kInject_ms, kDwell_ms));
    ASSERT_TRUE(startMonitorOffscreen()) << monitor.readAll().toStdString();

    // In the band: the machine cycles, each product row holds the reading and its limits.
    ASSERT_TRUE(waitFor([] { return closedCycles(readEvents()) >= 2; }, 90000))
        << "record: " << recordText().toStdString();
    EXPECT_TRUE(waitFor([this] { return rowsHold(QStringLiteral("[9,100,80,120,90]"), 1); }, 10000))
        << productRows(QStringLiteral("roi_detail")).join(' ').toStdString();

    // Past the high limit: the product detection is NG, the alarm sounds and
    // closing stays forbidden.
    setCore(130);
    ASSERT_TRUE(waitFor([] { return alarmOn(stateAfter(readEvents()).relays); }, 60000))
        << "no alarm; record: " << recordText().toStdString();
    // Counted once the alarm is on. The 3 s that follow are six times the 500 ms dwell, enough for
    // a machine allowed to close to do so and raise the count.
    const int closedAtAlarm = closedCycles(readEvents());
    QThread::msleep(3000);
    // One snapshot serves both checks, so they judge the same moment.
    const std::vector<BoardEvent> held = readEvents();
    EXPECT_TRUE(clampForbidden(stateAfter(held).relays)) << "closing must stay forbidden on a too hot mould";
    EXPECT_EQ(closedCycles(held), closedAtAlarm) << "the mould closed";
    EXPECT_TRUE(rowsHold(QStringLiteral("[9,130,80,120,90]"), 0))
        << productRows(QStringLiteral("roi_detail || result")).join(' ').toStdString();

    // The camera goes away: the record says it is lost; it comes back at the same
    // address and is found again (the monitor sends it its settings once more).
    stopCamera();
    QStringList lost;
    // Camera number 1 and its address fill the two places of the text, giving one candidate for
    // each language.
    for (int language = 0; language < TextTable::kLanguages; ++language)
        lost << textTable().cell(Text::CameraLostNumbered, language).arg(1).arg(QString::fromLatin1(host_));
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList remarks = column("RECORD.db", "SELECT remarks FROM RECORD");
            return std::any_of(
                lost.begin(), lost.end(), [&](const QString& l) { return remarks.contains(l); });
        },
        30000))
        << "record: " << recordText().toStdString();
    // Removed while no camera is running, so a settings request found below must come from after
    // the restart, not from the first connection.
    QFile::remove(QStringLiteral("camera-requests.log"));
    ASSERT_TRUE(startCamera(false)) << "the camera's address could not be taken again";
    EXPECT_TRUE(waitFor(
        [] {
            return testsupport::readFile(QStringLiteral("camera-requests.log"))
                .contains("PUT /isp/instrument/jconfig");
        },
        30000))
        << "the found camera did not get its settings; record: " << recordText().toStdString();
    EXPECT_EQ(monitor.state(), QProcess::Running);
}

TEST_F(ThermalMachine, WithTheSeparateTemperatureAlarmOnlyTheAlarmOutputPulses)
{
    // The core is above the limit of 120 from the first cycle on, so the three cycles awaited
    // below run with an out-of-band reading.
    ASSERT_NO_FATAL_FAILURE(install(true, 130));
    ASSERT_TRUE(startBoard(kInject_ms, kDwell_ms));
    ASSERT_TRUE(startMonitorOffscreen()) << monitor.readAll().toStdString();

    ASSERT_TRUE(waitFor([] { return closedCycles(readEvents()) >= 3; }, 90000))
        << "the machine stopped cycling; record: " << recordText().toStdString();
    const std::vector<BoardEvent> events = readEvents();
    int alarmed = 0;
    for (const Cycle& cycle : cyclesOf(events)) {
        // A cycle still in progress has no closing time yet and may lack its release, so it is not
        // judged.
        if (cycle.closed_ms < 0)
            continue;
        EXPECT_GE(cycle.clampReleased_ms, cycle.opened_ms) << "closing was never allowed";
        alarmed += cycle.alarm ? 1 : 0;
    }
    EXPECT_GE(alarmed, 1) << "the alarm output never pulsed";
    // A pulse, not a held alarm: it goes off again.
    EXPECT_TRUE(waitFor([] { return !alarmOn(stateAfter(readEvents()).relays); }, 20000));
    // The detection stays OK; the row keeps the out-of-band reading.
    EXPECT_TRUE(rowsHold(QStringLiteral("[9,130,80,120,90]"), 1))
        << productRows(QStringLiteral("roi_detail || result")).join(' ').toStdString();
}

} // namespace
