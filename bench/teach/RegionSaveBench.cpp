// Each benchmark runs in its own temporary working directory, as the monitor does.

#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "app/SystemParams.h"
#include "teach/RegionChangeLog.h"
#include "teach/RegionSetSaver.h"
#include "teach/RetrainMarks.h"
#include "tests/support/ManualClock.h"
#include "vision/CameraDetectionState.h"
#include "vision/ClustomRect.h"
#include "vision/DetectionEngine.h"
#include "vision/RegionParamSet.h"

#include <QDir>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Relative paths such as PARAM.db resolve inside the temporary directory while this object lives.
// The destructor body runs before the members are destroyed, so the process has left the directory
// by the time it is deleted.
class WorkingDirectory {
public:
    WorkingDirectory()
        : previous_(QDir::currentPath())
    {
        QDir::setCurrent(dir_.path());
    }
    ~WorkingDirectory() { QDir::setCurrent(previous_); }

private:
    QString previous_;
    QTemporaryDir dir_;
};

// Agreeing to every confirmation keeps a save from being cancelled by a question or waiting for an
// operator.
class AlwaysYes : public OperatorPrompt {
public:
    bool confirm(const QString&) override { return true; }
    void notify(const QString&) override { }
    bool askPassword(QString&) override { return false; }
};

class CountingRecord : public OperationRecord {
public:
    void insertRecord(const QString&) override { ++rows; }
    int rows = 0;
};

// `regions` defect rectangles of 40 x 30 in a grid, in each of the first `detections` detections.
void fill(RegionParamSet& set, int detections, int regions)
{
    for (int d = 0; d < detections; ++d) {
        for (int i = 0; i < regions; ++i) {
            auto shape = std::make_unique<ClustomRect>();
            // Ten rectangles make a row. Index 49 starts at x = 550, y = 370 and ends at 589, 399,
            // so the 50 regions of the largest save benchmark fit in 640 x 480 without
            // overlapping.
            const int x = 10 + (i % 10) * 60;
            const int y = 10 + (i / 10) * 90;
            shape->setTopLeft(QPoint(x, y));
            shape->setBottomRight(QPoint(x + 39, y + 29));
            set.AppendRegion(d, std::move(shape), 3, 25, 100, kFunctionDefect);
        }
    }
}

// arg() replaces the lowest-numbered marker, so text(7) yields "[7] %2 %3 %4 %5 %6", with five
// markers left to be filled.
QString text(int row)
{
    return QStringLiteral("[%1] %2 %3 %4 %5 %6").arg(row);
}

// Every region of all eight detections changed: the longest record a save can write.
void BM_CompareEveryRegionChanged(benchmark::State& state)
{
    RegionParamSet active;
    fill(active, RegionParamSet::kDetections, RegionParamSet::kMaxRegions);
    RegionParamSet edit;
    // Starting from a copy makes p2 the one value set differently, so the comparison is not mixed
    // with added or removed regions.
    edit.CopyFrom(active);
    for (int d = 0; d < RegionParamSet::kDetections; ++d)
        for (int i = 0; i < RegionParamSet::kMaxRegions; ++i)
            edit.p2[d][i] = 30;
    const RegionChangeLog log(text, 0);
    for (auto _ : state) {
        auto changes = log.Compare(active, edit);
        benchmark::DoNotOptimize(changes.records.size());
    }
}
BENCHMARK(BM_CompareEveryRegionChanged)->Unit(benchmark::kMicrosecond);

// One camera, product and mould detection with state.range(0) defect regions each,
// a sensitivity changed in every region: compare, store, masks, training.
void BM_SaveOneCamera(benchmark::State& state)
{
    // Declared first so that the database file is created in the temporary directory and the
    // connection is closed before that directory disappears.
    WorkingDirectory dir;
    const int regions = static_cast<int>(state.range(0));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        db.open();
    }
    {
        // The inner scope destroys this handle and the objects given it before the connection is
        // removed below; Qt warns and leaves queries unusable if a connection is removed while
        // still in use.
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("bench"));
        SystemParams params;
        params[119] = 1;
        params[120] = 1;
        ManualClock clock;
        CameraDetectionState detection(0, kWidth, kHeight, false, 5);
        detection.LoadTemplates(2);
        RegionParamSet active(0);
        active.LoadRegionTable(db, kWidth, kHeight);
        RegionParamSet edit(0);
        fill(edit, 2, regions);
        DetectionEngine engine(detection, active, params, clock);
        AlwaysYes prompt;
        CountingRecord record;
        RetrainMarks marks;
        RegionSetSaver saver({&params, &prompt, &record, text}, db, 2);
        std::vector<RegionSetSaver::Camera> cameras{{&active, &edit, &engine}};
        // This first save, outside the timing, stores the newly added regions, so the loop
        // measures changes to existing regions.
        saver.SlotSaveData(cameras, marks);
        int sensitivity = 25;
        for (auto _ : state) {
            state.PauseTiming();
            // A new value for every pass, 26 then 27 and so on, keeps the edited set different
            // from the one saved before. With a constant, later passes would have no change to
            // save.
            ++sensitivity;
            for (int d = 0; d < 2; ++d)
                for (int i = 0; i < regions; ++i)
                    edit.p2[d][i] = sensitivity;
            state.ResumeTiming();
            if (saver.SlotSaveData(cameras, marks) != RegionSetSaver::Outcome::Saved)
                state.SkipWithError("not saved");
        }
    }
    QSqlDatabase::database(QStringLiteral("bench")).close();
    // The name must be free again because the benchmark function runs more than once per process,
    // for 10 and for 50 regions, and adds the same connection every time.
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}
BENCHMARK(BM_SaveOneCamera)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
