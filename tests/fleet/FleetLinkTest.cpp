// The fleet link against a real Mosquitto broker started by each test on a free
// loopback port: the messages and their fields, store and forward while the
// broker is away, a refused login, TLS.
#include "fleet/FleetLink.h"
#include "fleet/FleetReporter.h"
#include "results/HourlyCounterStore.h"
#include "tests/fleet/MosquittoBroker.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ManualClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QStringList>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// Collects the log lines of the test (the link logs through Qt's message handler).
class LogCapture {
public:
    // Qt's message handler is a plain function without an object, so the lines are kept in static
    // members. They outlive one capture and are cleared here, which means that a second capture
    // created inside the first would wipe its lines.
    LogCapture()
    {
        QMutexLocker lock(&mutex_);
        lines_.clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // Returns a copy taken under the lock, so a test can walk through it while other threads go on
    // logging.
    static QStringList lines()
    {
        QMutexLocker lock(&mutex_);
        return lines_;
    }
    static bool contains(const QString& text) { return lines().join('\n').contains(text); }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        QMutexLocker lock(&mutex_);
        lines_ << text;
    }
    // Qt calls the handler in whichever thread logs, so every access to the lines takes this
    // mutex.
    static inline QMutex mutex_;
    static inline QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

// Polls the condition until it holds or the time is up, and runs the event loop of the calling
// thread in between. Without that, queued signals and socket events belonging to the test thread
// would not be delivered and conditions that depend on them could not come true. The condition is
// tested before the clock, so one that already holds succeeds even with a timeout of 0.
bool settle(const std::function<bool()>& condition, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // spinning.
        QThread::msleep(10);
    }
    return true;
}

// GoogleTest builds a new fixture for each test, so no broker or subscriber is shared between
// tests. The subscriber is declared after the broker and is therefore destroyed before it.
class FleetLinkTest : public testing::Test {
protected:
    // Prefix and client id together form the start of each topic, "plant/hall2/press-07/", which
    // topic() repeats for the checks. The two must be changed together.
    FleetSettings settingsFor(int port) const
    {
        FleetSettings settings;
        settings.enabled = true;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = port;
        settings.clientId = QStringLiteral("press-07");
        settings.topicPrefix = QStringLiteral("plant/hall2");
        // Keeps the wait between connection attempts short, so that the tests which need several
        // attempts stay within their timeouts.
        settings.retryMax_s = 1;
        return settings;
    }
    static QString topic(const QString& leaf) { return "plant/hall2/press-07/" + leaf; }

    MosquittoBroker broker;
    TestSubscriber subscriber;
};

// Gives an empty object when nothing arrived on the topic, so the field checks that follow fail
// with a message where back() on an empty list would be undefined.
QJsonObject lastOn(TestSubscriber& subscriber, const QString& topic)
{
    const auto messages = subscriber.on(topic);
    return messages.empty() ? QJsonObject() : messages.back().json();
}

TEST_F(FleetLinkTest, EveryMessageKindArrivesWithItsDocumentedFields)
{
    ASSERT_TRUE(broker.start());
    // Subscribes before the link starts, so that no early message is missed. The # takes in all
    // topics below the machine's own.
    ASSERT_TRUE(subscriber.start(broker.port(), "plant/hall2/press-07/#"));
    // Two seconds before the full hour: advancing by 3 s below gives 10:00:01, which ends the 9
    // o'clock hour and brings out its counters message.
    ManualClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 59, 58)));
    HourlyCounterStore counters(clock, 2, 2);
    ASSERT_TRUE(counters.open());
    // One good and one NG count for hour 9. The counters message must show pass 1 and ng 1, with
    // the NG under the second camera.
    counters.count(9, true, 0, 1);
    counters.count(9, false, 1, 1);

    FleetLink link(settingsFor(broker.port()));
    ASSERT_TRUE(link.start());
    FleetReporter::Sources sources;
    sources.version = QStringLiteral("17.4.0.17");
    sources.cameraCount = 2;
    int mode = 1;
    // Captures the variable by reference, so the reporter sees the later change to 3 when it asks
    // again.
    sources.detectionMode = [&mode] { return mode; };
    sources.counters = &counters;
    FleetReporter reporter(link, clock, sources);
    reporter.start();

    // One cycle: the product detection OK, the mould detection NG on camera 2, regions 2 and 5.
    reporter.cycleStarted(clock.now());
    // Each verdict's word then reaches the wire: the product's unmeasured (no
    // board answered in time), the mould's first try written after 11 ms, its
    // final verdict held (closing forbidden was driven) 14 ms after its delay.
    const auto out = [&reporter](int detect, CycleLatency::WordOut how, qint64 latency_ms) {
        CycleLatency latency;
        latency.detect = detect;
        latency.out = how;
        latency.latency_ms = latency_ms;
        reporter.verdictOut(latency, GuiThreadCosts{});
    };
    // Detections and cameras are numbered from 0 in these calls and from 1 in the messages. The
    // last argument is the cycle time in tenths of a second, so 123 is sent as 12.3.
    reporter.detectionCombined(0, {{0, true, true, {}}, {1, true, true, {}}}, true, 123);
    out(0, CycleLatency::WordOut::kNone, -1);
    reporter.detectionCombined(1, {{0, true, true, {}}, {1, false, true, {2, 5}}}, false, 123);
    out(1, CycleLatency::WordOut::kWritten, 11);
    // A second verdict for the same detection in the same cycle. It must replace the first one in
    // the cycle message and not lead to a second message, so the message shows 14 ms and "held",
    // not 11 ms and the written word.
    reporter.detectionCombined(1, {{0, true, false, {}}, {1, false, true, {2, 5}}}, true, 123);
    reporter.alarmRaised(1, {1}, false);
    out(1, CycleLatency::WordOut::kHeld, 14);
    // Goes through the four ways of clearing. With the one raised event this makes the five alarm
    // messages counted below, and their order must be kept.
    for (auto how : {CycleObserver::ClearedBy::Redetect, CycleObserver::ClearedBy::DontDetect,
             CycleObserver::ClearedBy::AddAsTemplate, CycleObserver::ClearedBy::Door})
        reporter.alarmCleared(1, how);
    reporter.operation(QStringLiteral("相机1 检测2 区域3 参数改变"));
    reporter.cameraLost(1);
    reporter.cameraFound(1);
    const QDateTime fogged(QDate(2026, 3, 2), QTime(9, 40, 0));
    reporter.cameraHealth(0, true, (1u << 0) | (1u << 3), fogged); // blurred, low contrast
    reporter.cameraHealth(0, false, 0, fogged);
    // Has to change before the clock moves, because advancing the clock is what makes the reporter
    // look at the mode again.
    mode = 3;
    clock.advance(3000); // the hour ends; the mode is checked

    // Waits for all seven topics and also for the status that says "stopped". An earlier status
    // message already puts the status topic in the set, so the number of topics alone would not
    // show that the change of mode has arrived.
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& messages) {
            std::set<QString> leaves;
            bool stopped = false;
            for (const auto& m : messages) {
                leaves.insert(m.topic.section('/', -1));
                stopped = stopped || (m.topic.endsWith("/status") && m.json()["detection"] == "stopped");
            }
            return leaves.size() == 7 && messages.size() >= 14 && stopped;
        },
        10000))
        << broker.output().toStdString();

    for (const auto& message : subscriber.messages()) {
        SCOPED_TRACE(message.topic.toStdString() + " " + message.payload.toStdString());
        const QJsonObject body = message.json();
        EXPECT_EQ(body["machine"].toString(), "press-07");
        EXPECT_TRUE(QDateTime::fromString(body["time"].toString(), Qt::ISODateWithMs).isValid());
        // Status messages are left out of the check on the number; the other kinds must carry one
        // above 0.
        if (!message.topic.endsWith("/status")) {
            EXPECT_GT(body["seq"].toDouble(), 0);
        }
    }

    const QJsonObject cycle = lastOn(subscriber, topic("cycle"));
    EXPECT_EQ(subscriber.on(topic("cycle")).size(), 1u) << "one message per cycle, re-detections included";
    EXPECT_EQ(cycle["cycleStart"].toString(), "2026-03-02T09:59:58.000");
    EXPECT_DOUBLE_EQ(cycle["cycleTime_s"].toDouble(), 12.3);
    EXPECT_EQ(cycle["verdict"].toString(), "NG");
    const QJsonArray detections = cycle["detections"].toArray();
    ASSERT_EQ(detections.size(), 2);
    EXPECT_EQ(detections[0]["detect"].toInt(), 1);
    EXPECT_EQ(detections[1]["detect"].toInt(), 2);
    // Index 1 is the second camera, reported as 2. The region numbers are passed on as given, 2
    // and 5, without the shift by one that cameras and detections get.
    const QJsonObject ngCamera = detections[1]["cameras"].toArray()[1].toObject();
    EXPECT_EQ(ngCamera["camera"].toInt(), 2);
    EXPECT_EQ(ngCamera["verdict"].toString(), "NG");
    EXPECT_EQ(ngCamera["ngRegions"].toArray(), QJsonArray({2, 5}));
    EXPECT_EQ(detections[0]["cameras"].toArray()[0].toObject()["verdict"].toString(), "OK");
    // What the monitor added, per detection: the final verdict's figure, and how its word went out.
    EXPECT_FALSE(detections[0].toObject().contains("latency_ms")) << "nothing measured, no figure";
    EXPECT_EQ(detections[0]["wordOut"].toString(), "none");
    EXPECT_EQ(detections[1]["latency_ms"].toDouble(), 14);
    EXPECT_EQ(detections[1]["wordOut"].toString(), "held");

    const auto alarms = subscriber.on(topic("alarm"));
    ASSERT_EQ(alarms.size(), 5u);
    EXPECT_EQ(alarms[0].json()["event"].toString(), "raised");
    EXPECT_EQ(alarms[0].json()["detect"].toInt(), 2);
    EXPECT_EQ(alarms[0].json()["cameras"].toArray(), QJsonArray({2}));
    EXPECT_LT(alarms[0].json()["seq"].toDouble(), cycle["seq"].toDouble())
        << "the cycle message waits for its verdict's word, so the alarm raised with it comes first";
    QStringList how;
    for (size_t i = 1; i < alarms.size(); ++i) {
        EXPECT_EQ(alarms[i].json()["event"].toString(), "cleared");
        how << alarms[i].json()["how"].toString();
    }
    EXPECT_EQ(how, QStringList({"redetect", "dontDetect", "addAsTemplate", "door"}));

    EXPECT_EQ(lastOn(subscriber, topic("operation"))["text"].toString(),
        QStringLiteral("相机1 检测2 区域3 参数改变"));
    const auto camera = subscriber.on(topic("camera"));
    ASSERT_EQ(camera.size(), 4u);
    EXPECT_EQ(camera[0].json()["event"].toString(), "lost");
    EXPECT_EQ(camera[1].json()["event"].toString(), "found");
    EXPECT_EQ(camera[1].json()["camera"].toInt(), 2);
    EXPECT_EQ(camera[2].json()["event"].toString(), "healthWarning");
    EXPECT_EQ(camera[2].json()["camera"].toInt(), 1);
    EXPECT_EQ(camera[2].json()["findings"].toArray(), QJsonArray({"blurred", "lowContrast"}));
    EXPECT_EQ(camera[2].json()["since"].toString(), "2026-03-02T09:40:00.000");
    EXPECT_EQ(camera[3].json()["event"].toString(), "healthOk");
    EXPECT_EQ(camera[3].json()["findings"].toArray(), QJsonArray());

    const QJsonObject temperature = lastOn(subscriber, topic("temperature"));
    EXPECT_EQ(temperature["camera"].toInt(), 1);
    EXPECT_EQ(temperature["detect"].toInt(), 2);
    EXPECT_EQ(temperature["event"].toString(), "alarm");

    const QJsonObject hour = lastOn(subscriber, topic("counters"));
    // The hour is named by its start, although the clock already stands past ten when the message
    // is made.
    EXPECT_EQ(hour["hour"].toString(), "2026-03-02T09:00:00.000");
    EXPECT_EQ(hour["pass"].toInt(), 1);
    EXPECT_EQ(hour["ng"].toInt(), 1);
    ASSERT_EQ(hour["cameras"].toArray().size(), 2);
    EXPECT_EQ(hour["cameras"].toArray()[1].toObject()["ng"].toInt(), 1);

    const auto statuses = subscriber.on(topic("status"));
    // The number of status messages is not fixed, so only the last one is compared.
    ASSERT_GE(statuses.size(), 1u);
    const QJsonObject status = statuses.back().json();
    EXPECT_EQ(status["state"].toString(), "online");
    EXPECT_EQ(status["detection"].toString(), "stopped");
    EXPECT_EQ(status["version"].toString(), "17.4.0.17");
    EXPECT_EQ(status["cameras"].toInt(), 2);
    EXPECT_TRUE(status.contains("queued") && status.contains("droppedCycles")
        && status.contains("lostMessages") && status.contains("heldInMemory") && status.contains("epoch"));

    // Retained: a client arriving later is told the status at once.
    TestSubscriber late;
    ASSERT_TRUE(late.start(broker.port(), topic("status")));
    ASSERT_TRUE(late.waitFor([](const auto& m) { return !m.empty(); }, 5000));
    EXPECT_TRUE(late.messages().front().retained);
    EXPECT_EQ(late.messages().front().json()["detection"].toString(), "stopped");
}

TEST_F(FleetLinkTest, TwoHundredCyclesWhileTheBrokerIsAwayArriveInOrderAndOnce)
{
    MosquittoBroker::Options options;
    options.persistent = true;
    ASSERT_TRUE(broker.start(options));
    ASSERT_TRUE(subscriber.start(broker.port(), topic("cycle"), true));
    FleetLink link(settingsFor(broker.port()));
    ASSERT_TRUE(link.start());
    // Gives each message a number of its own in the body, next to the link's seq. A gap, a repeat
    // or a swap then shows directly in n.
    auto post = [&link](int number) {
        link.post(QStringLiteral("cycle"), QJsonObject{{"n", number}}, FleetLink::Kind::Cycle);
    };
    for (int n = 1; n <= 5; ++n)
        post(n);
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return m.size() == 5; }, 10000));
    // Acknowledged: nothing of the first connection is left to send again.
    ASSERT_TRUE(settle([&link] { return link.queued() == 0; }, 5000));
    QThread::msleep(100);

    broker.stop(true);
    // The link must have noticed the loss before the next messages are posted, so that all of them
    // are posted while it is disconnected.
    ASSERT_TRUE(settle([&link] { return !link.connected(); }, 10000));
    for (int n = 6; n <= 205; ++n)
        post(n);
    // Messages 6 to 205 are 200, and none of the first five may still be among them.
    ASSERT_TRUE(settle([&link] { return link.queued() == 200; }, 10000)) << link.queued();
    ASSERT_TRUE(broker.start(options));
    // Accepts more than 205 so that a duplicate does not turn into a timeout here; the exact
    // number is checked after the pause.
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return m.size() >= 205; }, 30000))
        << subscriber.messages().size() << " arrived";
    ASSERT_TRUE(settle([&link] { return link.queued() == 0; }, 5000));
    QThread::msleep(300); // a duplicate would come now

    const auto messages = subscriber.messages();
    QStringList numbers;
    for (const auto& m : messages)
        numbers << QString::number(m.json()["n"].toInt());
    ASSERT_EQ(messages.size(), 205u) << numbers.join(' ').toStdString();
    // The numbers only have to rise here. That nothing is missing is shown by n, which must equal
    // the position plus one.
    qint64 lastSeq = 0;
    for (size_t i = 0; i < messages.size(); ++i) {
        const QJsonObject body = messages[i].json();
        EXPECT_EQ(body["n"].toInt(), static_cast<int>(i) + 1);
        EXPECT_GT(body["seq"].toDouble(), lastSeq);
        lastSeq = static_cast<qint64>(body["seq"].toDouble());
    }
    // The 200 waiting messages must fit into the default queue limit, since these are cycle
    // messages, the kind that a full queue drops.
    EXPECT_EQ(link.dropped(), 0);
}

TEST_F(FleetLinkTest, ABrokerThatRefusesTheLoginIsLoggedAndTriedAgain)
{
    struct Case {
        const char* password;
        bool connects;
    };
    // Each case gets its own broker with the same login, and only the password given to the link
    // differs.
    for (const Case& c : {Case{"wrong-secret", false}, Case{"s3cret-pw", true}}) {
        SCOPED_TRACE(c.password);
        MosquittoBroker guarded;
        ASSERT_TRUE(guarded.start({QStringLiteral("press07"), QStringLiteral("s3cret-pw")}));
        // Created before the link and so destroyed after it, which means that lines the link logs
        // while it shuts down still go to this capture.
        LogCapture log;
        FleetSettings settings = settingsFor(guarded.port());
        settings.user = QStringLiteral("press07");
        settings.password = QString::fromLatin1(c.password);
        FleetLink link(settings);
        ASSERT_TRUE(link.start());
        if (c.connects) {
            EXPECT_TRUE(settle([&link] { return link.connected(); }, 10000));
        } else {
            // Three attempts show that the link goes on trying after a refusal, and does so more
            // than once.
            ASSERT_TRUE(settle([&link] { return link.connectionAttempts() >= 3; }, 15000));
            EXPECT_FALSE(link.connected());
            EXPECT_TRUE(LogCapture::contains("refused the connection: Connection Refused: not authorised"))
                << LogCapture::lines().join('\n').toStdString();
        }
        // Checked in both cases, because the password must stay out of the log whether the login
        // succeeds or fails.
        EXPECT_FALSE(LogCapture::contains(c.password)) << "the password was logged";
    }
}

TEST_F(FleetLinkTest, TlsConnectsWithTheBrokersCaAndRefusesAnother)
{
    ASSERT_TRUE(MosquittoBroker::makeTestCa());
    MosquittoBroker::Options options;
    options.tls = true;
    ASSERT_TRUE(broker.start(options)) << broker.output().toStdString();
    struct Case {
        const char* caFile;
        bool connects;
    };
    // Both cases use the same running broker and differ only in the CA file, so a failure to
    // connect comes from checking the certificate and not from the broker.
    for (const Case& c : {Case{"ca.crt", true}, Case{"other-ca.crt", false}}) {
        SCOPED_TRACE(c.caFile);
        LogCapture log;
        FleetSettings settings = settingsFor(broker.port());
        settings.tls = true;
        settings.caFile = QString::fromLatin1(c.caFile);
        FleetLink link(settings);
        ASSERT_TRUE(link.start());
        if (c.connects) {
            EXPECT_TRUE(settle([&link] { return link.connected(); }, 10000))
                << LogCapture::lines().join('\n').toStdString();
        } else {
            // Waiting for the second attempt means that the first has already ended, so its error
            // can be expected in the log.
            ASSERT_TRUE(settle([&link] { return link.connectionAttempts() >= 2; }, 15000));
            EXPECT_FALSE(link.connected());
            EXPECT_TRUE(LogCapture::contains("certificate verify failed"))
                << LogCapture::lines().join('\n').toStdString();
        }
    }
}

// The disk refuses every write (full): alarms and operations wait in memory and
// reach the broker in their place in the numbering, the trouble is told once,
// and when the disk takes messages again that is told too.
TEST_F(FleetLinkTest, MessagesTheDiskRefusesWaitInMemoryAndStillArriveInOrder)
{
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(subscriber.start(broker.port(), "plant/hall2/press-07/#"));
    FleetLink link(settingsFor(broker.port()));
    QStringList trouble;
    // The connection is queued with the link as context, so the lambda runs from the event loop of
    // the thread the link object belongs to, not inside the emitting call. The list therefore
    // fills only while events are processed, as settle() does. An entry "1 0" means that the
    // trouble started and nothing was lost; "0 0" means that it ended.
    QObject::connect(
        &link, &FleetLink::sigQueueTrouble, &link,
        [&trouble](bool started, qint64 lost) { trouble << QStringLiteral("%1 %2").arg(started).arg(lost); },
        Qt::QueuedConnection);
    ASSERT_TRUE(link.start());
    // Connects before the disk starts to refuse, so that the events below have a way out to the
    // broker that does not need the disk.
    ASSERT_TRUE(settle([&link] { return link.connected(); }, 10000));
    link.post(QStringLiteral("cycle"), QJsonObject{{"n", 1}}, FleetLink::Kind::Cycle);
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return m.size() >= 2; }, 10000)); // status, cycle
    {
        LogCapture log;
        // Holds until the end of the block. It is declared after the log capture, so the limit is
        // lifted first.
        testsupport::FileSizeLimit full(1);
        link.post(QStringLiteral("alarm"), QJsonObject{{"event", "raised"}}, FleetLink::Kind::Event);
        link.post(QStringLiteral("operation"), QJsonObject{{"text", "停止检测"}}, FleetLink::Kind::Event);
        // Counts only what is neither status nor cycle, which leaves the alarm and the operation.
        // Both must arrive while the disk still refuses them.
        EXPECT_TRUE(subscriber.waitFor(
            [](const auto& m) {
                int events = 0;
                for (const auto& message : m)
                    events += !message.topic.endsWith("/status") && !message.topic.endsWith("/cycle");
                return events == 2;
            },
            10000));
        // Compares the whole list, so a second report for the second refused message would fail
        // the test as well.
        EXPECT_TRUE(settle([&trouble] { return trouble == QStringList{"1 0"}; }, 5000))
            << trouble.join(',').toStdString();
        int told = 0;
        for (const QString& line : LogCapture::lines())
            told += line.contains("does not take messages");
        EXPECT_EQ(told, 1) << LogCapture::lines().join('\n').toStdString();
    }
    // Nothing may be left in memory before the next post, so that the following cycle message is
    // the one that finds the disk working again.
    ASSERT_TRUE(settle([&link] { return link.held() == 0; }, 5000)) << link.held();
    link.post(QStringLiteral("cycle"), QJsonObject{{"n", 2}}, FleetLink::Kind::Cycle);
    ASSERT_TRUE(subscriber.waitFor(
        [](const auto& m) {
            // Four without the status: two cycle messages, one alarm and one operation.
            return std::count_if(m.begin(), m.end(), [](const auto& x) {
                return !x.topic.endsWith("/status");
            }) == 4;
        },
        10000));
    EXPECT_TRUE(settle([&trouble] { return trouble.size() == 2; }, 5000));
    EXPECT_EQ(trouble, (QStringList{"1 0", "0 0"})) << "the disk took a message again";

    std::vector<qint64> seqs;
    qint64 epoch = 0;
    for (const auto& message : subscriber.messages()) {
        if (message.topic.endsWith("/status"))
            continue;
        seqs.push_back(static_cast<qint64>(message.json()["seq"].toDouble()));
        // Takes the epoch from the first message and keeps it, with 0 standing for not yet set.
        // The later ones must carry the same, because a changed epoch would tell a receiver that
        // the numbering is a different one.
        epoch = epoch ? epoch : static_cast<qint64>(message.json()["epoch"].toDouble());
        EXPECT_EQ(static_cast<qint64>(message.json()["epoch"].toDouble()), epoch);
    }
    // The two events that never reached the disk must still have taken numbers 2 and 3, or the
    // second cycle message would not be 4.
    EXPECT_EQ(seqs, (std::vector<qint64>{1, 2, 3, 4})) << "in order, no gap";
    EXPECT_GT(epoch, 0);
    EXPECT_EQ(link.lost(), 0);
}

// With the broker away as well, a message the disk refused waits in memory,
// goes to the disk when it takes messages again, and out when the broker is back.
TEST_F(FleetLinkTest, AMessageHeldWhileEverythingIsAwayIsSentWhenPossible)
{
    MosquittoBroker::Options options;
    options.persistent = true;
    ASSERT_TRUE(broker.start(options));
    ASSERT_TRUE(subscriber.start(broker.port(), topic("alarm"), true));
    // Noted while the broker runs, because the link is started after the broker has stopped. The
    // broker must come back on this same port for the link to find it.
    const int port = broker.port();
    broker.stop(true);
    FleetLink link(settingsFor(port));
    // Succeeds with no broker listening: start() does not report whether a connection was made,
    // which is why the tests wait for connected() or count attempts.
    ASSERT_TRUE(link.start());
    ASSERT_TRUE(settle([&link] { return link.connectionAttempts() >= 1; }, 5000)); // the queue is open
    {
        testsupport::FileSizeLimit full(1);
        link.post(QStringLiteral("alarm"), QJsonObject{{"event", "raised"}}, FleetLink::Kind::Event);
        // The block may end only after the message is held in memory. If the limit were lifted
        // earlier, the write might succeed and the refusal would not be tested.
        ASSERT_TRUE(settle([&link] { return link.held() == 1; }, 5000));
    }
    // Nothing new is posted here, so the link has to move the message from memory to the disk on
    // its own.
    ASSERT_TRUE(settle([&link] { return link.held() == 0 && link.queued() == 1; }, 5000));
    ASSERT_TRUE(broker.start(options));
    ASSERT_TRUE(subscriber.waitFor([](const auto& m) { return m.size() == 1; }, 20000));
    EXPECT_EQ(subscriber.messages().front().json()["event"].toString(), "raised");
    EXPECT_TRUE(settle([&link] { return link.queued() == 0; }, 5000));
}

// A broker that accepts the connection and then never acknowledges a publish:
// it answers CONNECT with a CONNACK and PINGREQ with a PINGRESP (so keep-alive
// alone never notices) and swallows everything else.
TEST(FleetLinkStall, APublishNeverAcknowledgedCountsAsALostConnection)
{
    // Port 0 lets the system choose a free one; the settings below ask the server which it was.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    // TCP keeps no packet borders, so each connection collects its bytes here until a whole packet
    // is present.
    std::map<QTcpSocket*, QByteArray> buffers;
    // The server lives in the test thread and answers only while settle() processes events.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &buffers] {
                QByteArray& buffer = buffers[socket];
                buffer += socket->readAll();
                // MQTT packets: a type byte, the remaining length (7 bits a byte), the rest.
                for (;;) {
                    int length = 0;
                    int shift = 0;
                    int header = 1;
                    bool complete = false;
                    // Each length byte carries seven bits, the lowest group first, and its top bit
                    // says that another follows. The bytes c1 02 give 0x41 + (2 << 7) = 65 + 256 =
                    // 321, and header ends at 3. The length takes at most four bytes, positions 1
                    // to 4.
                    while (header < buffer.size() && header <= 4) {
                        const auto byte = static_cast<unsigned char>(buffer[header++]);
                        length |= (byte & 0x7f) << shift;
                        shift += 7;
                        if (!(byte & 0x80)) {
                            complete = true;
                            break;
                        }
                    }
                    // Leaves the bytes in the buffer when the length or the body is still
                    // incomplete; the next readyRead starts again from the type byte.
                    if (!complete || buffer.size() < header + length)
                        return;
                    // The packet type is in the upper four bits; the lower four are flags.
                    const auto type = static_cast<unsigned char>(buffer[0]) >> 4;
                    if (type == 1)
                        socket->write(QByteArray::fromHex("20020000")); // CONNACK, accepted
                    else if (type == 12)
                        socket->write(QByteArray::fromHex("d000")); // PINGRESP
                    // Removes each finished packet, answered or not. Otherwise the loop would read
                    // the same one for ever, and a packet that arrived together with it would not
                    // be reached.
                    buffer.remove(0, header + length);
                }
            });
        }
    });

    LogCapture log;
    FleetSettings settings;
    settings.enabled = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = server.serverPort();
    settings.clientId = QStringLiteral("press-07");
    settings.retryMax_s = 1;
    // This one second is also the figure expected in the log line below.
    settings.ackTimeout_s = 1;
    FleetLink link(settings);
    ASSERT_TRUE(link.start());
    ASSERT_TRUE(settle([&link] { return link.connected(); }, 10000));
    link.post(QStringLiteral("alarm"), QJsonObject{{"event", "raised"}}, FleetLink::Kind::Event);
    // The first connection is still open and answers pings, so a second one can only come from the
    // link giving up on the first.
    EXPECT_TRUE(settle([&] { return connections >= 2; }, 10000)) << "no new connection";
    EXPECT_TRUE(LogCapture::contains("acknowledged nothing for 1 s"))
        << LogCapture::lines().join('\n').toStdString();
    // The message had been handed to the first connection, yet without an acknowledgement it must
    // not leave the queue.
    EXPECT_EQ(link.queued(), 1) << "the alarm stays queued for the next connection";
}

TEST(FleetSettings, UnusableTopicNamesKeepTheLinkOff)
{
    struct Case {
        const char* clientId;
        const char* prefix;
        bool usable;
    };
    // In MQTT a slash separates topic levels, and + and # are wildcards that may not appear in a
    // topic published to. The client id must be a single level and may not be empty. The prefix
    // may have several levels but may not begin with a slash.
    for (const Case& c : {Case{"press-07", "plant/hall2", true}, Case{"press/07", "plant", false},
             Case{"press+", "plant", false}, Case{"press#", "plant", false}, Case{"", "plant", false},
             Case{"press-07", "plant/#", false}, Case{"press-07", "/plant", false}}) {
        SCOPED_TRACE(std::string(c.clientId) + " under " + c.prefix);
        FleetSettings settings;
        settings.clientId = QString::fromLatin1(c.clientId);
        settings.topicPrefix = QString::fromLatin1(c.prefix);
        // problem() and start() must agree: an empty text goes with a link that starts, and any
        // other text with one that stays off.
        EXPECT_EQ(settings.problem().isEmpty(), c.usable) << settings.problem().toStdString();
        EXPECT_EQ(FleetLink(settings).start(), c.usable);
    }
}

TEST(FleetSettings, ReadFromTheInstallationsIniWithDefaultsForMissingKeys)
{
    // read() without an argument looks for this name, so the test writes the file into its working
    // directory. The file must be closed before reading, or the text could still sit in the
    // buffer.
    QFile ini("moldmonitor.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[fleet]\nenabled=true\nhost=broker.plant\nport=8883\ntls=true\ncaFile=/etc/ca.pem\nqueueLimit=-5\n");
    ini.close();
    const FleetSettings settings = FleetSettings::read();
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.host, "broker.plant");
    EXPECT_EQ(settings.port, 8883);
    EXPECT_TRUE(settings.tls);
    EXPECT_EQ(settings.caFile, "/etc/ca.pem");
    // The negative limit in the file must be replaced by the default and not taken over.
    EXPECT_EQ(settings.queueLimit, FleetSettings().queueLimit);
    // The file gives neither a client id nor a prefix, so the machine's host name and a fixed
    // prefix are used.
    EXPECT_EQ(settings.clientId, QSysInfo::machineHostName());
    EXPECT_EQ(settings.topicPrefix, "moldmonitor");
    EXPECT_FALSE(FleetSettings::read("missing.ini").enabled);
}

} // namespace
