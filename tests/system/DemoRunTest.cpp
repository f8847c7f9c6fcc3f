// The demonstration as ./scripts/run lays it out: the installed monitor in a
// working directory taught by demoteach, the board simulator leaving a part in
// the mould every tenth cycle and telling the simulated cameras so. Nobody
// touches the screen: the pictures alone decide.
#include "tests/system/MachineRig.h"

#include <QFileInfo>
#include <QImage>

namespace {

using namespace machine;

constexpr int kPartLeftEvery = 10;
constexpr int kTextAlarmRestored = 1028; // "the alarm open when the program last ended"

class DemoRun : public testing::Test {
protected:
    ~DemoRun() override
    {
        if (board.state() != QProcess::NotRunning) {
            board.terminate();
            if (!board.waitForFinished(10000))
                board.kill();
        }
    }

    QProcess board;
    MonitorProcess monitor;
};

TEST_F(DemoRun, NineGoodCyclesAreJudgedOnTheMouldPicturesAndTheLeftPartStopsTheMachine)
{
    ASSERT_TRUE(textTable().loadBuiltIn());
    ASSERT_TRUE(MonitorProcess::installHere());
    QProcess teach;
    teach.start(testsupport::binaryDir() + "/tools/demoteach/demoteach", {QStringLiteral(".")});
    ASSERT_TRUE(teach.waitForFinished(30000) && teach.exitCode() == 0) << teach.readAll().toStdString();

    // Short strokes; the first injection gives the monitor its start-up. The
    // installed mould detection comes 1.7 s after the opening at the earliest
    // (debounce, product and mould delays); the ejection that leaves a part
    // must be over before it, as on a machine set up right: the mould rests
    // open 1 s and ejects in 0.3 s, after the product detection allows it.
    board.setProcessChannelMode(QProcess::MergedChannels);
    board.start(testsupport::binaryDir() + "/tools/boardsim/boardsim",
        {"--dir", ".", "--port", "1", "--log", "events.jsonl", "--first-inject-ms", "8000", "--inject-ms",
            "800", "--open-ms", "200", "--dwell-ms", "1000", "--eject-ms", "300", "--close-ms", "200",
            "--part-left-every", QString::number(kPartLeftEvery), "--mould-file", "simulated-mould"});
    ASSERT_TRUE(board.waitForStarted(10000));
    ASSERT_TRUE(MonitorProcess::waitFor([] { return QFile::exists("COM1"); }, 10000));
    ASSERT_TRUE(monitor.start());

    // The alarm of a cycle (before the monitor first drives the board, the relays read as all off).
    ASSERT_TRUE(MonitorProcess::waitFor(
        [] {
            const std::vector<Cycle> cycles = cyclesOf(readEvents());
            return !cycles.empty() && cycles.back().alarm;
        },
        kPartLeftEvery * 20000))
        << "no alarm; cycles closed: " << closedCycles(readEvents()) << "\n"
        << monitor.output().toStdString();
    const std::vector<BoardEvent> atAlarm = readEvents();
    const std::vector<Cycle> cycles = cyclesOf(atAlarm);
    EXPECT_EQ(kPartLeftEvery - 1, closedCycles(atAlarm)) << "the alarm came in the wrong cycle";
    for (const Cycle& cycle : cycles) {
        if (cycle.closed_ms >= 0) {
            EXPECT_FALSE(cycle.alarm) << "a good cycle at " << cycle.opened_ms << " ms was stopped";
        }
    }

    // The simulator's own word: from the part being left to now, the mould never closed.
    qint64 partLeft_ms = -1;
    QFile log(QStringLiteral("events.jsonl"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    while (!log.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(log.readLine()).object();
        if (line.value("type").toString() == QLatin1String("mould") && line.value("part_left").toBool())
            partLeft_ms = static_cast<qint64>(line.value("t_ms").toDouble());
    }
    ASSERT_GE(partLeft_ms, 0) << "no part was left";
    for (const BoardEvent& e : readEvents())
        EXPECT_FALSE(e.t_ms > partLeft_ms && e.type == QLatin1String("input") && e.index == 1 && e.level == 0)
            << "the mould closed at " << e.t_ms << " ms on the part left at " << partLeft_ms << " ms";

    // The machine stands open with the part in it: closing stays forbidden.
    QThread::msleep(1500);
    const BoardState held = stateAfter(readEvents());
    EXPECT_TRUE(clampForbidden(held.relays));
    EXPECT_EQ(kPartLeftEvery - 1, closedCycles(readEvents())) << "the mould closed on the part";

    // Every good cycle's mould detection judged the taught cavities of both
    // cameras (4 lids, 8 caps) OK on the clean pictures; the left part made one NG.
    for (const auto& [camera, regions] : {std::pair{0, 4}, std::pair{1, 8}}) {
        SCOPED_TRACE(testing::Message() << "camera " << camera + 1);
        const QString rows = QStringLiteral(
            "SELECT count(*) FROM res_report WHERE idx_camera = %1 AND idx_detect = %2 AND result = %3");
        EXPECT_GE(column("ResStatistics.db", rows.arg(camera).arg(kMould).arg(1)).value(0).toInt(),
            kPartLeftEvery - 1);
        EXPECT_GE(column("ResStatistics.db", rows.arg(camera).arg(kMould).arg(0)).value(0).toInt(), 1);
        // The first good cycle's verdicts: one passing entry per taught cavity.
        const QStringList verdicts = column("ResStatistics.db",
            QStringLiteral("SELECT roi_result FROM res_report WHERE idx_camera = %1 AND idx_detect = %2 "
                           "AND result = 1 ORDER BY idx")
                .arg(camera)
                .arg(kMould));
        ASSERT_FALSE(verdicts.isEmpty());
        QStringList ones;
        for (int region = 0; region < regions; ++region)
            ones << QStringLiteral("1");
        EXPECT_EQ("[" + ones.join(',') + "]", verdicts.first());
    }

    // Cut off while the alarm waits for the operator: the NG pictures judged
    // are on disk already, and the next start keeps them and shows the alarm.
    QThread::msleep(1000);
    monitor.kill();
    QStringList pictures;
    for (int camera = 1; camera <= 2; ++camera) {
        const QString dir = QStringLiteral("alarmimage/camera%1/detect%2/NG").arg(camera).arg(kMould + 1);
        for (const QString& name : QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files))
            if (!QImage(dir + QLatin1Char('/') + name).isNull())
                pictures << dir + QLatin1Char('/') + name;
    }
    EXPECT_FALSE(pictures.isEmpty()) << "no NG picture of the held alarm on disk";
    ASSERT_TRUE(monitor.start());
    QStringList restored;
    for (int language = 0; language < TextTable::kLanguages; ++language)
        restored << textTable().cell(kTextAlarmRestored, language);
    EXPECT_TRUE(MonitorProcess::waitFor(
        [&] {
            for (const QString& remark : column("RECORD.db", "SELECT remarks FROM RECORD"))
                if (restored.contains(remark))
                    return true;
            return false;
        },
        60000));
    for (const QString& picture : pictures)
        EXPECT_TRUE(QFileInfo::exists(picture)) << picture.toStdString();
}

} // namespace
