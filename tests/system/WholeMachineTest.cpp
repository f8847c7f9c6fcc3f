// The whole machine: the installed moldmonitor on a virtual touch panel, two
// simulated cameras, and the board simulator playing a moulding machine on a
// pseudo-terminal linked as COM1. Everything is judged from outside: the
// board's event log, the files the monitor leaves, and taps on its screen.
#include "app/TextEntries.h"
#include "app/TextTable.h"
#include "tests/support/MonitorProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/system/VirtualPanel.h"
#include "vision/ClustomRect.h"
#include "vision/RegionParamSet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const QSize kScreen(1280, 800);
// The menu column (100 pixels at the right edge): the logo (60 pixels), then
// buttons 100 pixels high with 1 pixel between them; the snapshot buttons are
// the fifth and sixth. During an alarm the editor's column takes its place,
// "Don't Detect" first.
const QPoint kCavitySnapshot(kScreen.width() - 50, 61 + 4 * 101 + 50);
const QPoint kProductSnapshot(kScreen.width() - 50, 61 + 5 * 101 + 50);
const QPoint kDontDetect(kScreen.width() - 50, 50);
// The YES button of a two-button question box (600 x 420, centred on the screen).
const QPoint kConfirmYes(kScreen.width() / 2 - 300 + 315 + 67, kScreen.height() / 2 - 210 + 330 + 30);
constexpr int kEscapeKey = 9;

constexpr int kMould = 1; // the mould (cavity) detection
// Factory parameters the checks rely on: debounce 0.2 s, product delay 0.5 s,
// mould delay 1.0 s after it; outputs rest "close", so a forbidding output is relay bit 0.
constexpr qint64 kProductDetectionAfterCycleStart_ms = 200 + 500;
constexpr qint64 kMouldDetectionAfterCycleStart_ms = 200 + 500 + 1000;

// The injection time gives the monitor its start-up and the first tap before
// the first mould opening. The mould rests open a little longer than the
// factory debounce and a main-loop pass, so the ejector interlock is on before
// the machine may eject.
constexpr int kInject_ms = 8000;
constexpr int kDwell_ms = 500;

// One line of the simulator's event log.
struct BoardEvent {
    QString type; // "input" or "relay"
    int index = 0; // 1-based
    int level = 0;
    qint64 t_ms = 0;
    quint32 word = 0;
};

std::vector<BoardEvent> readEvents()
{
    std::vector<BoardEvent> events;
    QFile file(QStringLiteral("events.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return events;
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        const QString type = line.value(QStringLiteral("type")).toString();
        if (type != QLatin1String("input") && type != QLatin1String("relay"))
            continue;
        events.push_back(
            {type, line.value(QStringLiteral("index")).toInt(), line.value(QStringLiteral("level")).toInt(),
                static_cast<qint64>(line.value(QStringLiteral("t_ms")).toDouble()),
                static_cast<quint32>(line.value(QStringLiteral("word")).toDouble())});
    }
    return events;
}

bool clampForbidden(quint32 relays)
{
    return (relays & 1u) == 0;
}
bool ejectorForbidden(quint32 relays)
{
    return (relays & 2u) == 0;
}
bool alarmOn(quint32 relays)
{
    return (relays & 4u) == 0;
}

// The board as the log leaves it at the end of `events`.
struct BoardState {
    quint32 relays = 0;
    quint32 inputs = 0;
};
BoardState stateAfter(const std::vector<BoardEvent>& events)
{
    BoardState state;
    for (const BoardEvent& e : events)
        (e.type == QLatin1String("relay") ? state.relays : state.inputs) = e.word;
    return state;
}

// One moulding cycle seen at the board: the mould opened (input 1 rose) and,
// unless it is still open, closed again (input 1 fell).
struct Cycle {
    qint64 opened_ms = -1;
    qint64 closed_ms = -1;
    qint64 clampForbidden_ms = -1; // first time the clamp interlock was on after the opening
    qint64 clampReleased_ms = -1; // the release that let the mould close
    qint64 ejectorForbidden_ms = -1;
    qint64 ejectorReleased_ms = -1;
    qint64 ejected_ms = -1; // input 3 rose
    bool alarm = false; // the alarm output was on at some time in the cycle
};

std::vector<Cycle> cyclesOf(const std::vector<BoardEvent>& events)
{
    std::vector<Cycle> cycles;
    quint32 relays = 0;
    for (const BoardEvent& e : events) {
        Cycle* open = !cycles.empty() && cycles.back().closed_ms < 0 ? &cycles.back() : nullptr;
        if (e.type == QLatin1String("input")) {
            if (e.index == 1 && e.level == 1)
                cycles.push_back(Cycle{e.t_ms});
            else if (e.index == 1 && open)
                open->closed_ms = e.t_ms;
            else if (e.index == 3 && e.level == 1 && open)
                open->ejected_ms = e.t_ms;
            continue;
        }
        if (open) {
            if (clampForbidden(e.word) && !clampForbidden(relays) && open->clampForbidden_ms < 0)
                open->clampForbidden_ms = e.t_ms;
            if (!clampForbidden(e.word) && clampForbidden(relays))
                open->clampReleased_ms = e.t_ms;
            if (ejectorForbidden(e.word) && !ejectorForbidden(relays) && open->ejectorForbidden_ms < 0)
                open->ejectorForbidden_ms = e.t_ms;
            if (!ejectorForbidden(e.word) && ejectorForbidden(relays))
                open->ejectorReleased_ms = e.t_ms;
            open->alarm = open->alarm || alarmOn(e.word);
        }
        relays = e.word;
    }
    return cycles;
}

int closedCycles(const std::vector<BoardEvent>& events)
{
    int closed = 0;
    for (const Cycle& cycle : cyclesOf(events))
        closed += cycle.closed_ms >= 0 ? 1 : 0;
    return closed;
}

bool waitFor(const std::function<bool()>& condition, int timeout_ms)
{
    return MonitorProcess::waitFor(condition, timeout_ms);
}

// One column of a query on a database the monitor owns, read without writing.
QStringList column(const QString& file, const QString& sql)
{
    QStringList values;
    const QString name = QStringLiteral("peek");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (QFile::exists(file) && db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql))
                while (query.next())
                    values << query.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return values;
}

QStringList jpegs(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files);
}

std::unique_ptr<ROIInterface> rectangle(const QRect& rect)
{
    auto shape = std::make_unique<ClustomRect>();
    shape->setRect(rect.x(), rect.y(), rect.width(), rect.height());
    return shape;
}

// The operator's teach: template 0 of each camera's mould detection is the clean
// open mould its simulated camera shows first, and a defect region lies over
// every cavity (four lids on the first camera, eight caps on the second).
bool teachTheCavities()
{
    for (int camera = 1; camera <= 2; ++camera) {
        const QString dir = QStringLiteral("cammer%1%2").arg(camera).arg(kMould + 1);
        if (!QDir().mkpath(dir)
            || !QFile::copy(
                QStringLiteral("cammer%1/template0.bmp").arg(camera * 10 + 5), dir + "/template0.bmp"))
            return false;
    }
    RegionParamSet lids(0);
    for (const QRect& cavity : {QRect(510, 230, 410, 280), QRect(1000, 230, 410, 280),
             QRect(510, 570, 410, 280), QRect(1000, 570, 410, 280)})
        lids.AppendRegion(kMould, rectangle(cavity), 3, 25, 100, kFunctionDefect);
    RegionParamSet caps(1);
    for (int y : {380, 720})
        for (int x : {420, 780, 1140, 1500})
            caps.AppendRegion(
                kMould, rectangle(QRect(x - 100, y - 100, 200, 200)), 3, 25, 100, kFunctionDefect);
    bool saved = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("teach"));
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        saved = db.open() && lids.SaveRegionTable(db) && caps.SaveRegionTable(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("teach"));
    return saved;
}

class WholeMachine : public testing::Test {
protected:
    void TearDown() override
    {
        for (QProcess* process : {&monitor, &board}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->kill();
            process->waitForFinished(10000);
        }
    }

    bool startBoard()
    {
        board.setProcessChannelMode(QProcess::MergedChannels);
        board.start(testsupport::binaryDir() + "/tools/boardsim/boardsim",
            {"--dir", ".", "--port", "1", "--log", "events.jsonl", "--inject-ms", QString::number(kInject_ms),
                "--dwell-ms", QString::number(kDwell_ms)});
        return board.waitForStarted(10000) && waitFor([] { return QFile::exists("COM1"); }, 10000);
    }

    bool startMonitor()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), panel.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        monitor.setProcessEnvironment(env);
        monitor.setProcessChannelMode(QProcess::MergedChannels);
        monitor.start(QStringLiteral("./moldmonitor"), QStringList());
        return monitor.waitForStarted(10000);
    }

    // Start-up has finished when the record holds the ready entry (whatever the language).
    bool waitUntilReady()
    {
        QStringList ready;
        for (int language = 0; language < TextTable::kLanguages; ++language)
            ready << textTable().cell(Text::SystemReady, language).arg(2);
        return waitFor(
            [&] {
                for (const QString& remark : column("RECORD.db", "SELECT remarks FROM RECORD"))
                    if (ready.contains(remark))
                        return true;
                return false;
            },
            60000);
    }

    QString recordText() { return column("RECORD.db", "SELECT remarks FROM RECORD").join(" / "); }

    VirtualPanel panel;
    QProcess board;
    QProcess monitor;
};

TEST_F(WholeMachine, GoodCyclesRunAndAPartLeftInTheMouldStopsTheMachineUntilTheOperatorClearsIt)
{
    ASSERT_TRUE(textTable().loadBuiltIn());
    ASSERT_TRUE(MonitorProcess::installHere());
    ASSERT_TRUE(teachTheCavities());
    ASSERT_TRUE(panel.start(kScreen));
    ASSERT_TRUE(startBoard());
    ASSERT_TRUE(startMonitor());
    ASSERT_TRUE(waitUntilReady()) << monitor.readAll().toStdString();
    QThread::msleep(1500); // the window is shown after start-up
    // Simulated cameras: the start-up question whether to forget the stored
    // camera serial numbers waits for its answer; no.
    ASSERT_TRUE(panel.pressKey(kEscapeKey));

    // The first snapshot puts the clean mould before both cameras.
    ASSERT_TRUE(panel.tap(kCavitySnapshot));
    ASSERT_TRUE(cyclesOf(readEvents()).empty())
        << "the mould opened before the cameras had a picture: start-up took longer than the injection";

    // Good cycles: each one forbids closing when the mould opens, releases the
    // ejector after the product detection and the clamp only after the mould
    // detection judged OK; the machine keeps cycling and no alarm sounds.
    ASSERT_TRUE(waitFor([] { return closedCycles(readEvents()) >= 2; }, 60000))
        << "the machine stopped cycling; record: " << recordText().toStdString();
    const std::vector<BoardEvent> goodPhase = readEvents();
    const std::vector<Cycle> good = cyclesOf(goodPhase);
    for (const Cycle& cycle : good) {
        if (cycle.closed_ms < 0)
            continue;
        SCOPED_TRACE(testing::Message() << "cycle opened at " << cycle.opened_ms << " ms");
        EXPECT_FALSE(cycle.alarm);
        ASSERT_GE(cycle.clampForbidden_ms, cycle.opened_ms);
        ASSERT_GE(cycle.clampReleased_ms, cycle.clampForbidden_ms);
        EXPECT_GE(cycle.clampReleased_ms - cycle.opened_ms, kMouldDetectionAfterCycleStart_ms)
            << "the clamp was released before the mould detection could have run";
        EXPECT_LE(cycle.clampReleased_ms, cycle.closed_ms);
        ASSERT_GE(cycle.ejectorForbidden_ms, cycle.opened_ms);
        ASSERT_GE(cycle.ejectorReleased_ms, cycle.ejectorForbidden_ms);
        EXPECT_GE(cycle.ejectorReleased_ms - cycle.opened_ms, kProductDetectionAfterCycleStart_ms)
            << "the ejector was released before the product detection could have run";
        EXPECT_LE(cycle.ejectorReleased_ms, cycle.ejected_ms) << "the ejector moved while it was forbidden";
    }

    // While the mould is closed the next snapshot brings the second picture: a
    // part stuck in one cavity, which the next mould detection finds.
    const int closedBefore = closedCycles(goodPhase);
    ASSERT_TRUE(panel.tap(kProductSnapshot));
    ASSERT_TRUE(waitFor([] { return alarmOn(stateAfter(readEvents()).relays); }, 30000))
        << "no alarm; record: " << recordText().toStdString();
    QThread::msleep(4000);
    const std::vector<BoardEvent> stopped = readEvents();
    const BoardState atAlarm = stateAfter(stopped);
    EXPECT_TRUE(alarmOn(atAlarm.relays));
    EXPECT_TRUE(clampForbidden(atAlarm.relays))
        << "closing must stay forbidden while the part is in the mould";
    EXPECT_EQ(closedCycles(stopped), closedBefore) << "the mould closed on the part";
    EXPECT_EQ(atAlarm.inputs & 1u, 1u) << "the mould stays open";
    EXPECT_TRUE(
        column("RECORD.db", "SELECT remarks FROM RECORD").last().endsWith(textEntry(Text::AlarmSuffix)))
        << recordText().toStdString();

    // The operator lets this mould pass: "Don't Detect" for all cameras, confirmed.
    ASSERT_TRUE(panel.tap(kDontDetect));
    QThread::msleep(1500);
    ASSERT_TRUE(panel.tap(kConfirmYes));
    ASSERT_TRUE(waitFor([&] { return closedCycles(readEvents()) > closedBefore; }, 20000))
        << "the machine did not resume; record: " << recordText().toStdString();
    EXPECT_TRUE(waitFor([] { return !alarmOn(stateAfter(readEvents()).relays); }, 5000));

    // The held NG images are written once the alarm is cleared, named after the
    // first NG region (the second lid cavity, the sixth cap cavity); the good
    // cycles left OK images.
    ASSERT_TRUE(waitFor(
        [] {
            return !jpegs("alarmimage/camera1/detect2/NG").isEmpty()
                && !jpegs("alarmimage/camera2/detect2/NG").isEmpty();
        },
        20000));
    EXPECT_TRUE(jpegs("alarmimage/camera1/detect2/NG").first().startsWith("2_"));
    EXPECT_TRUE(jpegs("alarmimage/camera2/detect2/NG").first().startsWith("6_"));
    EXPECT_GE(jpegs("alarmimage/camera1/detect2/OK").size(), 2);
    EXPECT_GE(jpegs("alarmimage/camera2/detect2/OK").size(), 2);

    // Result rows: every judged mould detection of both cameras, good and NG.
    for (int camera : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "camera " << camera);
        const QString rows = QStringLiteral(
            "SELECT count(*) FROM res_report WHERE idx_camera = %1 AND idx_detect = %2 AND result = %3");
        EXPECT_GE(column("ResStatistics.db", rows.arg(camera).arg(kMould).arg(1)).value(0).toInt(), 2);
        EXPECT_GE(column("ResStatistics.db", rows.arg(camera).arg(kMould).arg(0)).value(0).toInt(), 1);
    }
}

} // namespace
