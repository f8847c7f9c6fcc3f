// The fleet link's disk queue while the broker is away: the time to queue one
// cycle message (one SQLite transaction, on the link's thread, never the
// cycle's) and the disk the queue takes per 10,000 waiting cycles, with the
// cycle message of a two-camera standard machine.
#include "fleet/FleetQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kCycles = 10000;

QByteArray cycleMessage(int n)
{
    QJsonArray detections;
    for (int detect = 1; detect <= 2; ++detect) {
        QJsonArray cameras;
        for (int camera = 1; camera <= 2; ++camera)
            cameras.append(QJsonObject{{"camera", camera}, {"verdict", "OK"}, {"ngRegions", QJsonArray()}});
        detections.append(QJsonObject{{"detect", detect}, {"cameras", cameras}});
    }
    const QJsonObject body{{"machine", "press-07"}, {"time", "2026-03-02T10:15:42.318+01:00"},
        {"cycleStart", "2026-03-02T10:15:30.001+01:00"}, {"cycleTime_s", 12.3 + n % 7}, {"verdict", "OK"},
        {"detections", detections}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
}

// The SQLite driver is a plugin, loaded through the application object.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_FleetQueueBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

void BM_QueueTenThousandCycles(benchmark::State& state)
{
    ensureApplication();
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString file = dir.filePath("fleet.db");
        qint64 bytes = 0;
        {
            FleetQueue queue(file, 100000, "benchFleet");
            if (!queue.open()) {
                state.SkipWithError("the queue cannot be opened");
                return;
            }
            QElapsedTimer timer;
            timer.start();
            for (int n = 0; n < kCycles; ++n)
                queue.push("plant/press-07/cycle", cycleMessage(n), true);
            state.counters["us_per_message"] = static_cast<double>(timer.nsecsElapsed()) / 1000.0 / kCycles;
            bytes = fileSize(file) + fileSize(file + "-wal");
        }
        state.counters["disk_MB_per_10000_cycles"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
        state.counters["bytes_per_cycle"] = static_cast<double>(bytes) / kCycles;
    }
}
BENCHMARK(BM_QueueTenThousandCycles)->Iterations(1)->Unit(benchmark::kSecond);

// The backlog going out when the broker is back: acknowledgements removed one
// transaction each (batch 1) or as the link does, all those of one poll in one
// transaction (batch 20, the in-flight window).
void BM_DrainTenThousandCycles(benchmark::State& state)
{
    ensureApplication();
    const int batch = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    FleetQueue queue(dir.filePath("fleet.db"), 100000, "benchFleetDrain");
    if (!queue.open()) {
        state.SkipWithError("the queue cannot be opened");
        return;
    }
    QVector<qint64> ids;
    for (int n = 0; n < kCycles; ++n)
        ids << queue.push("plant/press-07/cycle", cycleMessage(n), true);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int at = 0; at < ids.size(); at += batch)
            queue.remove(ids.mid(at, batch));
        state.counters["messages_per_s"] = kCycles / (static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_DrainTenThousandCycles)
    ->ArgName("batch")
    ->Arg(1)
    ->Arg(20)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
