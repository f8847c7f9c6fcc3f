// The cameras of a detection judged side by side on the detection pool: the
// controller hands the work over when a delay ends and goes on; each verdict is
// taken as it comes back, the combined verdict follows the last, and nothing
// else reaches the controller in between.
#include "monitor/DetectionPool.h"
#include "tests/monitor/ControllerRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace {

// A scripted camera whose judging runs as work on a worker: the work waits for
// its gate (open unless a test closes it) and notes its thread; the verdict is
// taken on the GUI thread when the controller finishes the judging.
class PoolStation : public ScriptedStation {
public:
    std::function<void()> judgingWork(int) override
    {
        std::shared_future<void> gate = gate_;
        return [this, gate] {
            if (gate.valid())
                gate.wait();
            std::lock_guard<std::mutex> lock(mutex_);
            workThreads.push_back(QThread::currentThread());
        };
    }
    void finishJudging(int detect) override { runDetection(detect); }
    void recordResults(int detect) override
    {
        if (onRow)
            onRow(detect);
    }

    void closeGate()
    {
        opener_ = std::promise<void>();
        gate_ = opener_.get_future().share();
    }
    void openGate()
    {
        opener_.set_value();
        gate_ = {};
    }
    std::vector<QThread*> threads()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return workThreads;
    }

    std::function<void(int detect)> onRow; // recordResults(detect)

private:
    std::mutex mutex_;
    std::vector<QThread*> workThreads;
    std::promise<void> opener_;
    std::shared_future<void> gate_;
};

// The standard machine of the controller tests: product detection at 650 ms,
// mould detection at 1450 ms; no re-detections, so a mould NG alarms at once.
constexpr qint64 kProduct_ms = 650;
constexpr qint64 kMould_ms = 1450;

class PooledCycle : public testing::Test {
protected:
    void SetUp() override
    {
        rig.p()[133] = 1;
        rig.p()[72] = 5;
        rig.p()[73] = 8;
        rig.p()[143] = 0;
        rig.p()[147] = 1;
        rig.state.cameraCount = 2;
        rig.state.detectCount = ParamStore::deriveDetections(rig.state.params);
        for (int c = 0; c < 2; ++c)
            rig.stations.push_back(std::make_unique<PoolStation>());
        rig.pool = &pool;
        rig.makeController();
        rig.controller->start();
        rig.advance(50);
        rig.setInput(0, true);
    }
    PoolStation& camera(int c) { return static_cast<PoolStation&>(rig.camera(c)); }
    void at(qint64 t_ms) { rig.advance(t_ms - rig.clock.monotonic_ms()); }
    // Delivers the verdicts that came back, until `done` or 5 s.
    bool pumpUntil(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    DetectionPool pool{2};
    ControllerRig rig;
};

TEST_F(PooledCycle, AnNgHoldsTheMachineWhenItsCameraComesBackAndTheAlarmFollowsTheLast)
{
    camera(1).verdict = [](int d) { return d != 1; };
    at(kProduct_ms);
    ASSERT_TRUE(pumpUntil([&] { return camera(0).runs(0) == 1 && camera(1).runs(0) == 1; }));
    EXPECT_FALSE(rig.ejectorOn()) << "product OK on both cameras";

    camera(0).closeGate();
    at(kMould_ms);
    ASSERT_TRUE(pumpUntil([&] { return camera(1).runs(1) == 1; }));
    EXPECT_TRUE(rig.alarmOn()) << "camera 2's NG switches the alarm on before camera 1 has answered";
    EXPECT_TRUE(rig.clampOn());
    EXPECT_EQ(camera(0).runs(1), 0);
    EXPECT_NE(rig.controller->displayState(), CycleController::kAlarmShown)
        << "the verdicts are combined when the last camera has answered";

    camera(0).openGate();
    ASSERT_TRUE(pumpUntil([&] { return camera(0).runs(1) == 1; }));
    EXPECT_EQ(rig.controller->displayState(), CycleController::kAlarmShown);
    EXPECT_TRUE(rig.alarmOn());
    EXPECT_TRUE(rig.clampOn());
    for (int c = 0; c < 2; ++c)
        for (QThread* thread : camera(c).threads())
            EXPECT_NE(thread, QThread::currentThread()) << "camera " << c + 1 << " judged on the GUI thread";
}

TEST_F(PooledCycle, NothingElseReachesTheControllerUntilTheVerdictIsIn)
{
    at(kProduct_ms);
    ASSERT_TRUE(pumpUntil([&] { return camera(1).runs(0) == 1; }));
    camera(0).closeGate();
    at(kMould_ms);
    ASSERT_TRUE(pumpUntil([&] { return camera(1).runs(1) == 1; }));

    // A pass the input change asks for and a timer that comes due wait.
    const quint64 passes = rig.controller->passesRun();
    rig.setInput(0, false);
    rig.advance(200);
    EXPECT_EQ(rig.controller->passesRun(), passes);
    EXPECT_EQ(camera(0).runs(1), 0);

    // The operator's stop first waits for the last camera and takes its verdict.
    std::thread opener([&] {
        QThread::msleep(50);
        camera(0).openGate();
    });
    rig.prompt.confirmWith = [](const QString&) { return true; };
    rig.controller->SlotStartStop();
    opener.join();
    EXPECT_EQ(camera(0).runs(1), 1);
    EXPECT_EQ(rig.controller->detectionMode(), CycleController::kStopped);
    // The verdict still queued for that camera is not taken again.
    QCoreApplication::processEvents();
    rig.advance(200);
    EXPECT_EQ(camera(0).runs(1), 1);
}

TEST_F(PooledCycle, ResultRowsAreWrittenAfterTheInterlockWordIsOut)
{
    std::vector<bool> clampAtRow;
    for (int c = 0; c < 2; ++c)
        camera(c).onRow = [&](int detect) {
            if (detect == 1)
                clampAtRow.push_back(rig.clampOn());
        };
    at(kMould_ms);
    ASSERT_TRUE(pumpUntil([&] { return clampAtRow.size() == 2; }));
    EXPECT_EQ(clampAtRow, (std::vector<bool>{false, false})) << "the clamp was released before the rows";
}

TEST(DetectionPool, RunAllUsesOnlyTheWorkersAndDoneComesOnTheReceiversThread)
{
    DetectionPool pool(2);
    std::mutex mutex;
    std::vector<QThread*> threads;
    std::vector<std::function<void()>> works(5, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(QThread::currentThread());
    });
    pool.runAll(works);
    ASSERT_EQ(threads.size(), 5u);
    for (QThread* thread : threads)
        EXPECT_NE(thread, QThread::currentThread());

    QObject receiver;
    std::atomic<bool> worked{false};
    QThread* doneOn = nullptr;
    std::shared_future<void> ended
        = pool.start([&] { worked = true; }, &receiver, [&] { doneOn = QThread::currentThread(); });
    ended.wait();
    EXPECT_TRUE(worked);
    QElapsedTimer waited;
    waited.start();
    while (!doneOn && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(doneOn, QThread::currentThread());
}

} // namespace
