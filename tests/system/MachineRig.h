#pragma once

// What the whole-machine tests share: the board simulator's event log read as
// moulding cycles, peeks into the monitor's databases, the operator's teach of
// the simulated cavities, and a fixture that runs the installed monitor on a
// virtual panel against the board simulator.
#include "app/TextEntries.h"
#include "app/TextTable.h"
#include "tests/support/MonitorProcess.h"
#include "tests/support/TestSupport.h"
#include "tests/system/VirtualPanel.h"
#include "tools/demoteach/DemoMoulds.h"
#include "vision/ClustomRect.h"
#include "vision/RegionParamSet.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace machine {

constexpr int kMould = 1; // the mould (cavity) detection

// One line of the simulator's event log.
struct BoardEvent {
    QString type; // "input" or "relay"
    int index = 0; // 1-based
    int level = 0;
    qint64 t_ms = 0;
    quint32 word = 0;
};

inline std::vector<BoardEvent> readEvents()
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

inline bool clampForbidden(quint32 relays)
{
    return (relays & 1u) == 0;
}
inline bool ejectorForbidden(quint32 relays)
{
    return (relays & 2u) == 0;
}
inline bool alarmOn(quint32 relays)
{
    return (relays & 4u) == 0;
}

// The board as the log leaves it at the end of `events`.
struct BoardState {
    quint32 relays = 0;
    quint32 inputs = 0;
};
inline BoardState stateAfter(const std::vector<BoardEvent>& events)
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

inline std::vector<Cycle> cyclesOf(const std::vector<BoardEvent>& events)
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

inline int closedCycles(const std::vector<BoardEvent>& events)
{
    int closed = 0;
    for (const Cycle& cycle : cyclesOf(events))
        closed += cycle.closed_ms >= 0 ? 1 : 0;
    return closed;
}

inline bool waitFor(const std::function<bool()>& condition, int timeout_ms)
{
    return MonitorProcess::waitFor(condition, timeout_ms);
}

// One column of a query on a database the monitor owns, read without writing.
inline QStringList column(const QString& file, const QString& sql)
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

inline QStringList jpegs(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files);
}

// The operator's teach of both simulated moulds (the demonstration's, too).
inline bool teachTheCavities()
{
    return demomoulds::teachTheCavities();
}

// The buttons of a two-button question box (600 x 420, centred on the screen).
inline QPoint questionYes(QSize screen)
{
    return QPoint(screen.width() / 2 - 300 + 315 + 67, screen.height() / 2 - 210 + 330 + 30);
}
inline QPoint questionNo(QSize screen)
{
    return QPoint(screen.width() / 2 - 300 + 150 + 67, screen.height() / 2 - 210 + 330 + 30);
}

// A moulding machine for the installed monitor: the board simulator on COM1,
// the monitor on its own virtual panel, both stopped at the end of the test.
class MachineRig : public testing::Test {
protected:
    static constexpr int kShown_ms = 30000;
    static inline const QSize kQuestionBox{600, 420};

    void TearDown() override
    {
        for (QProcess* process : {&monitor, &board}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->kill();
            process->waitForFinished(10000);
        }
    }

    bool startBoard(int inject_ms, int dwell_ms)
    {
        board.setProcessChannelMode(QProcess::MergedChannels);
        board.start(testsupport::binaryDir() + "/tools/boardsim/boardsim",
            {"--dir", ".", "--port", "1", "--log", "events.jsonl", "--inject-ms", QString::number(inject_ms),
                "--dwell-ms", QString::number(dwell_ms)});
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

    // The taught monitor on its panel against the board simulator, started as
    // an operator would: the stored camera serial numbers kept, and the first
    // snapshot (the fifth button of the menu column) putting the clean mould
    // before both cameras before the machine first opens.
    void startOnTheCleanMould(QSize screen, int inject_ms, int dwell_ms)
    {
        ASSERT_TRUE(textTable().loadBuiltIn());
        ASSERT_TRUE(MonitorProcess::installHere());
        ASSERT_TRUE(teachTheCavities());
        ASSERT_NO_FATAL_FAILURE(configure());
        ASSERT_TRUE(panel.start(screen));
        ASSERT_TRUE(startBoard(inject_ms, dwell_ms));
        ASSERT_TRUE(startMonitor());
        ASSERT_TRUE(waitUntilReady()) << monitor.readAll().toStdString();
        // Simulated cameras: the start-up question whether to forget the stored
        // camera serial numbers waits for its answer; no. The box is up before
        // the window under it, and a touch then is lost.
        ASSERT_TRUE(questionShown(screen, true)) << "no start-up question on the screen";
        ASSERT_TRUE(panel.tap(questionNo(screen)));
        ASSERT_TRUE(questionShown(screen, false)) << "the start-up question stayed";
        ASSERT_TRUE(panel.tap(QPoint(screen.width() - 50, 61 + 4 * 101 + 50)));
        ASSERT_TRUE(cyclesOf(readEvents()).empty())
            << "the mould opened before the cameras had a picture: start-up took longer than the injection";
    }

    // Waits until a question box stands on top of the full-screen window
    // (shown), or until that window is on top again (not shown).
    bool questionShown(QSize screen, bool shown)
    {
        return waitFor(
            [&] {
                const QList<QRect> windows = panel.shownWindows();
                const bool windowUp = std::any_of(
                    windows.begin(), windows.end(), [&](const QRect& w) { return w.size() == screen; });
                return windowUp && windows.last().size() == (shown ? kQuestionBox : screen);
            },
            kShown_ms);
    }

    // After the installation and the teach, before the monitor starts (moldmonitor.ini).
    virtual void configure() { }

    VirtualPanel panel;
    QProcess board;
    QProcess monitor;
};

} // namespace machine
