// The whole machine with network cameras: the installed moldmonitor on a virtual
// panel, two simulated GigE Vision cameras (tools/gigesim) serving the sample
// moulds over the real protocol on their own loopback addresses, and the board
// simulator playing the machine. Judged from outside: the board's event log, the
// monitor's record and log files.
#include "tests/system/MachineRig.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>

namespace {

using namespace machine;

const QSize kScreen(1280, 800);
const QStringList kSerials{"MSIM00001", "MSIM00002"};

// Searches the logs under the current directory. A missing log directory yields an empty list and
// so false, which lets callers poll this before the first log exists. A match from earlier in the
// run counts as well.
bool logsContain(const QByteArray& text)
{
    const QString dir = QStringLiteral("cnt_net/workspace/LOG/");
    for (const QString& name : QDir(dir).entryList({QStringLiteral("log*.log")}, QDir::Files))
        if (testsupport::readFile(dir + name).contains(text))
            return true;
    return false;
}

class GigeMachine : public MachineRig {
protected:
    void TearDown() override
    {
        // The cameras are children of this fixture alone, so they are stopped here before the
        // rig's own teardown. Waiting after the kill keeps a QProcess from being destroyed while
        // its process still runs.
        for (QProcess* camera : cameras) {
            camera->kill();
            camera->waitForFinished(10000);
            delete camera;
        }
        MachineRig::TearDown();
    }

    // The camera order names both cameras, so no start-up question is asked.
    static bool storeCameraOrder()
    {
        if (!QFile::exists("SN.db") && !QFile::copy("paraGroup/default/SN.db", "SN.db"))
            return false;
        // The copy takes over the permissions of its source, which may be read-only, and the
        // updates below need to write.
        QFile::setPermissions("SN.db", QFile::ReadOwner | QFile::WriteOwner);
        bool ok = true;
        {
            // The inner block ends the life of both the query and the database handle before
            // removeDatabase, which Qt requires: a connection still referenced there is reported
            // as in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("order"));
            db.setDatabaseName(QStringLiteral("SN.db"));
            ok = db.open();
            QSqlQuery query(db);
            for (int i = 0; ok && i < 8; ++i) {
                query.prepare(QStringLiteral("UPDATE sysparam SET value = ? WHERE name = ?"));
                // Rows 0 and 1 receive the two serials; rows 2 to 7 fall past the end of the list
                // and receive "0".
                query.addBindValue(kSerials.value(i, QStringLiteral("0")));
                query.addBindValue(QStringLiteral("serialNB%1").arg(i));
                ok = query.exec();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("order"));
        return ok;
    }

    // Camera k (1, 2) looks into sample mould k and follows the file "mould".
    bool startCamera(int k)
    {
        const QString folder = QStringLiteral("cammer%1").arg(k == 1 ? 15 : 25);
        // Written before the process starts, so the camera begins with its link up. The test later
        // rewrites the same file to cut and restore the link.
        testsupport::writeFile(QStringLiteral("camera-%1.link").arg(k), "up\n");
        auto* camera = new QProcess;
        // Stored before the start, so that TearDown also disposes of a camera that never came up.
        cameras.push_back(camera);
        camera->setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Turns off leak checking in the child if it is built with AddressSanitizer. Any inherited
        // value of the variable is replaced.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        camera->setProcessEnvironment(env);
        camera->start(testsupport::binaryDir() + "/tools/gigesim/gigesim",
            {"--serial", kSerials[k - 1], "--address", QStringLiteral("127.0.0.%1").arg(k + 1), "--grey",
                "--fps", "8", "--max-fps", "8", "--clean", folder + "/template0.bmp", "--part",
                folder + "/template1.bmp", "--mould-file", "mould", "--link-file",
                QStringLiteral("camera-%1.link").arg(k)});
        // A started process is not yet a serving camera, so its announcement is awaited too.
        // Peeking leaves the output in the buffer, and each poll sees the text from its beginning.
        return camera->waitForStarted(10000)
            && waitFor([camera] { return camera->peek(4096).contains("gigesim: camera"); }, 20000);
    }

    bool startBoardWithoutParts()
    {
        board.setProcessChannelMode(QProcess::MergedChannels);
        board.start(testsupport::binaryDir() + "/tools/boardsim/boardsim",
            {"--dir", ".", "--port", "1", "--log", "events.jsonl", "--inject-ms", "8000", "--dwell-ms",
                "500"});
        // The appearance of COM1 in the current directory is the sign that the board can be
        // connected to.
        return board.waitForStarted(10000) && waitFor([] { return QFile::exists("COM1"); }, 10000);
    }

    bool recordHas(const QString& entry)
    {
        return column("RECORD.db", "SELECT remarks FROM RECORD").contains(entry);
    }

    std::vector<QProcess*> cameras;
};

TEST_F(GigeMachine, NetworkCamerasWatchTheMouldAndALostCameraComesBack)
{
    ASSERT_TRUE(textTable().loadBuiltIn());
    ASSERT_TRUE(MonitorProcess::installHere());
    ASSERT_TRUE(teachTheCavities());
    ASSERT_TRUE(storeCameraOrder());
    ASSERT_TRUE(testsupport::writeFile("mould", "clean\n"));
    ASSERT_TRUE(startCamera(1));
    ASSERT_TRUE(startCamera(2));
    ASSERT_TRUE(panel.start(kScreen));
    ASSERT_TRUE(startBoardWithoutParts());
    ASSERT_TRUE(startMonitor());
    ASSERT_TRUE(waitUntilReady()) << monitor.readAll().toStdString();
    EXPECT_TRUE(logsContain("cameras in use: 2"));
    EXPECT_FALSE(logsContain("(simulated)")) << "the network cameras were not found";

    // Good cycles on the clean mould: no alarm, the machine keeps cycling.
    ASSERT_TRUE(waitFor([] { return closedCycles(readEvents()) >= 2; }, 90000))
        << "the machine stopped cycling; record: " << recordText().toStdString();
    for (const Cycle& cycle : cyclesOf(readEvents()))
        EXPECT_FALSE(cycle.alarm);

    // Camera 2 off the network: recorded lost; back on: reopened and delivering.
    QStringList lost;
    for (int language = 0; language < TextTable::kLanguages; ++language)
        lost << textTable().cell(Text::CameraLostNumbered, language).arg(1).arg(kSerials[1]);
    ASSERT_TRUE(testsupport::writeFile("camera-2.link", "down\n"));
    QElapsedTimer sinceDown;
    sinceDown.start();
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QString& entry : lost)
                if (recordHas(entry))
                    return true;
            return false;
        },
        60000))
        << "record: " << recordText().toStdString();
    // A figure for the reader, not a limit: the ASan build and the polling add to it.
    std::printf("camera 2 recorded lost %lld ms after its link went down\n",
        static_cast<long long>(sinceDown.elapsed()));
    ASSERT_TRUE(testsupport::writeFile("camera-2.link", "up\n"));
    ASSERT_TRUE(waitFor([] { return logsContain("\"MSIM00002\" reconnected"); }, 60000));
    // A cycle judged between the stream's stop and the loss finds no new
    // picture of camera 2: that is no OK, it is an alarm that names why. The
    // operator lets that mould pass once the camera is back.
    QStringList notJudged;
    for (int language = 0; language < TextTable::kLanguages; ++language)
        notJudged << textTable().cell(1175, language).arg(2).arg(textTable().cell(1170, language));
    const bool alarmedUnjudged = std::any_of(
        notJudged.begin(), notJudged.end(), [&](const QString& entry) { return recordHas(entry); });
    if (alarmedUnjudged || alarmOn(stateAfter(readEvents()).relays)) {
        EXPECT_TRUE(alarmedUnjudged) << "an alarm while camera 2 was away: " << recordText().toStdString();
        EXPECT_TRUE(clampForbidden(stateAfter(readEvents()).relays));
        ASSERT_TRUE(panel.tap(QPoint(kScreen.width() - 50, 2 * 41 + 37))); // "Don't Detect"
        ASSERT_TRUE(questionShown(kScreen, true));
        ASSERT_TRUE(panel.tap(questionYes(kScreen)));
    }
    const int closedAfterReturn = closedCycles(readEvents());
    ASSERT_TRUE(waitFor([&] { return closedCycles(readEvents()) > closedAfterReturn; }, 60000))
        << "the machine did not cycle again; record: " << recordText().toStdString();

    // A part stuck in the mould: both cameras see it, the alarm sounds and
    // closing stays forbidden.
    const int closedBefore = closedCycles(readEvents());
    ASSERT_TRUE(testsupport::writeFile("mould", "part\n"));
    ASSERT_TRUE(waitFor([] { return alarmOn(stateAfter(readEvents()).relays); }, 60000))
        << "no alarm; record: " << recordText().toStdString();
    QThread::msleep(3000);
    const std::vector<BoardEvent> stopped = readEvents();
    const BoardState atAlarm = stateAfter(stopped);
    EXPECT_TRUE(alarmOn(atAlarm.relays));
    EXPECT_TRUE(clampForbidden(atAlarm.relays))
        << "closing must stay forbidden while the part is in the mould";
    EXPECT_LE(closedCycles(stopped), closedBefore + 1) << "the mould closed on the part";
    EXPECT_EQ(atAlarm.inputs & 1u, 1u) << "the mould stays open";
}

} // namespace
