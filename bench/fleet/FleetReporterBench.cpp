// What the fleet link costs the cycle's own thread: the reporter building one
// cycle's message (two detections, two cameras) and handing it to the link's
// thread, which queues it on disk while the broker is away. The disk and the
// network are the link thread's; only the hand-over is the cycle's.
#include "app/Clock.h"
#include "fleet/FleetLink.h"
#include "fleet/FleetReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

void BM_ReporterHandsOverOneCycle(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_FleetReporterBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    FleetSettings settings;
    settings.enabled = true;
    settings.host = QStringLiteral("127.0.0.1");
    {
        QTcpServer probe; // a free port nobody listens on: the broker is away
        probe.listen(QHostAddress::LocalHost, 0);
        settings.port = probe.serverPort();
    }
    settings.clientId = QStringLiteral("bench");
    settings.queueFile = dir.filePath(QStringLiteral("fleet.db"));
    FleetLink link(settings);
    if (!link.start()) {
        state.SkipWithError("the link did not start");
        return;
    }
    SystemClock clock;
    FleetReporter::Sources sources;
    sources.cameraCount = 2;
    FleetReporter reporter(link, clock, sources);
    const std::vector<CycleObserver::CameraVerdict> good = {{0, true, true, {}}, {1, true, true, {}}};
    const std::vector<CycleObserver::CameraVerdict> stuck = {{0, true, true, {}}, {1, false, true, {6}}};
    int cycle = 0;
    for (auto _ : state) {
        reporter.cycleStarted(clock.now());
        reporter.detectionCombined(0, good, true, 123);
        reporter.detectionCombined(1, ++cycle % 10 ? good : stuck, true, 123);
        // The link's thread catches up now and then, as it would between real cycles.
        if (cycle % 256 == 0) {
            state.PauseTiming();
            while (link.queued() < cycle)
                QThread::msleep(1);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ReporterHandsOverOneCycle)->Unit(benchmark::kMicrosecond)->Iterations(2048);

} // namespace
