// The whole machine: the installed moldmonitor on a virtual touch panel, two
// simulated cameras, and the board simulator playing a moulding machine on a
// pseudo-terminal linked as COM1. Everything is judged from outside: the
// board's event log, the files the monitor leaves, and taps on its screen.
#include "tests/system/MachineRig.h"

#include <QThread>

namespace {

using namespace machine;

const QSize kScreen(1280, 800);
// The menu column (100 pixels at the right edge): the logo (60 pixels), then
// buttons 100 pixels high with 1 pixel between them; the snapshot buttons are
// the fifth and sixth. During an alarm the editor's column takes its place:
// the image source and camera choices (40 pixels each), then "Don't Detect"
// (74 pixels), 1 pixel apart.
const QPoint kProductSnapshot(kScreen.width() - 50, 61 + 5 * 101 + 50);
const QPoint kDontDetect(kScreen.width() - 50, 2 * 41 + 37);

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

class WholeMachine : public machine::MachineRig { };

TEST_F(WholeMachine, GoodCyclesRunAndAPartLeftInTheMouldStopsTheMachineUntilTheOperatorClearsIt)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheCleanMould(kScreen, kInject_ms, kDwell_ms));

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
    ASSERT_TRUE(questionShown(kScreen, true));
    ASSERT_TRUE(panel.tap(questionYes(kScreen)));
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
