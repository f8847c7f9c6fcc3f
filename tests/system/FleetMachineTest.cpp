// The whole machine reporting to the plant: the installed moldmonitor with the
// fleet link switched on in moldmonitor.ini, the board simulator, and a real
// Mosquitto broker. What the plant sees is judged at a subscriber, against the
// board's alarm output as the test watches it.
#include "tests/fleet/MosquittoBroker.h"
#include "tests/system/MachineRig.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QThread>

namespace {

using namespace machine;

const QSize kScreen(1280, 800);
const QPoint kProductSnapshot(kScreen.width() - 50, 61 + 5 * 101 + 50);
const QPoint kDontDetect(kScreen.width() - 50, 2 * 41 + 37);
constexpr int kInject_ms = 8000;
constexpr int kDwell_ms = 500;
constexpr qint64 kReportWithin_ms = 1000;

class FleetMachine : public MachineRig {
protected:
    void configure() override
    {
        ASSERT_TRUE(broker.start());
        ASSERT_TRUE(subscriber.start(broker.port(), "plant/press-07/#"));
        QFile ini("moldmonitor.ini");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write(QStringLiteral("\n[fleet]\nenabled=true\nhost=127.0.0.1\nport=%1\nclientId=press-07\n"
                                 "topicPrefix=plant\nretryMaxSeconds=1\n")
                      .arg(broker.port())
                      .toUtf8());
    }

    // Waits until the board's alarm output is `on` and a message on `leaf` with
    // event `event` has arrived; the time from the one to the other.
    qint64 reportDelay_ms(bool on, const QString& leaf, const QString& event, int timeout_ms)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 output_ms = -1;
        qint64 message_ms = -1;
        while (clock.elapsed() < timeout_ms && (output_ms < 0 || message_ms < 0)) {
            if (output_ms < 0 && alarmOn(stateAfter(readEvents()).relays) == on)
                output_ms = clock.elapsed();
            if (message_ms < 0)
                for (const auto& m : subscriber.on("plant/press-07/" + leaf))
                    if (m.json()["event"].toString() == event)
                        message_ms = clock.elapsed();
            QThread::msleep(20);
        }
        if (output_ms < 0 || message_ms < 0)
            return -1;
        return message_ms - output_ms;
    }

    MosquittoBroker broker;
    TestSubscriber subscriber;
};

TEST_F(FleetMachine, AStuckPartsAlarmAndItsClearingReachThePlantWithinASecond)
{
    ASSERT_NO_FATAL_FAILURE(startOnTheCleanMould(kScreen, kInject_ms, kDwell_ms));
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& messages) {
            for (const auto& m : messages)
                if (m.topic == "plant/press-07/status" && m.json()["state"] == "online")
                    return true;
            return false;
        },
        20000))
        << monitor.readAll().toStdString();
    ASSERT_TRUE(waitFor([] { return closedCycles(readEvents()) >= 1; }, 60000))
        << "the machine stopped cycling; record: " << recordText().toStdString();
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& messages) {
            for (const auto& m : messages)
                if (m.topic == "plant/press-07/cycle" && m.json()["verdict"] == "OK")
                    return true;
            return false;
        },
        10000));

    // A part stuck in one cavity of each camera's mould.
    ASSERT_TRUE(panel.tap(kProductSnapshot));
    const qint64 raised_ms = reportDelay_ms(true, "alarm", "raised", 30000);
    ASSERT_GE(raised_ms, -kReportWithin_ms)
        << "no alarm or no message; record: " << recordText().toStdString();
    EXPECT_LE(raised_ms, kReportWithin_ms);
    const QJsonObject raised = subscriber.on("plant/press-07/alarm").front().json();
    EXPECT_EQ(raised["detect"].toInt(), 2);
    EXPECT_EQ(raised["cameras"].toArray().size(), 2);

    // The operator lets the mould pass.
    QThread::msleep(1500);
    ASSERT_TRUE(panel.tap(kDontDetect));
    ASSERT_TRUE(questionShown(kScreen, true));
    ASSERT_TRUE(panel.tap(questionYes(kScreen)));
    const qint64 cleared_ms = reportDelay_ms(false, "alarm", "cleared", 20000);
    ASSERT_GE(cleared_ms, -kReportWithin_ms) << "not cleared; record: " << recordText().toStdString();
    EXPECT_LE(cleared_ms, kReportWithin_ms);
    EXPECT_EQ(subscriber.on("plant/press-07/alarm").back().json()["how"].toString(), "dontDetect");
    // The record's sentences come along, the alarm's among them.
    EXPECT_FALSE(subscriber.on("plant/press-07/operation").empty());

    // Killed as by a power cut: the broker tells the plant the monitor is offline.
    monitor.kill();
    monitor.waitForFinished(10000);
    EXPECT_TRUE(subscriber.waitFor(
        [](const auto& messages) {
            return !messages.empty() && messages.back().topic == "plant/press-07/status"
                && messages.back().json()["state"] == "offline";
        },
        10000));
}

} // namespace
