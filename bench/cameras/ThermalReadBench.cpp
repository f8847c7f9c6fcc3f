// What temperature regions add to one detection: the REST thermal camera read for
// every temperature region of the detection (four points on detection 0), with the
// camera answering, answering slowly (300 ms), stalled (connections taken, nothing
// answered) and gone (connections refused). The controller waits for exactly these
// reads on the GUI thread, so this is the cycle's added time per detection.
// The simulator runs in-process on a loopback address of its own.
#include "cameras/ThermalRegions.h"
#include "cameras/fotric/CameraFotric.h"
#include "tests/cameras/LoopbackThermalCamera.h"
#include "tools/thermalsim/ThermalSimulator.h"

#include <QJsonObject>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRegions = 4;

void DetectionReads(benchmark::State& state)
{
    const auto fault = static_cast<ThermalSimulator::Fault>(state.range(0));
    auto simulator = loopback::startSimulator();
    if (!simulator) {
        state.SkipWithError("no free loopback address");
        return;
    }
    FotricSettings settings;
    settings.addresses = QStringList{QString::fromStdString(simulator->options().host)};
    CameraFotric prototype(settings);
    const QList<CameraDescriptor> found = prototype.Enumerate();
    if (found.size() != 1) {
        state.SkipWithError("the simulator was not found");
        return;
    }
    auto camera = prototype.Create(found.front());
    camera->Open();
    ThermalRegions regions;
    for (int i = 0; i < kRegions; ++i) {
        ThermalRegion r;
        r.detect = 0;
        r.region = i;
        r.rectangle = true;
        r.rect = QRect(10 + 20 * i, 10, 10, 10);
        regions.regions << r;
    }
    camera->SetTemperatureRegions(QVariant::fromValue(regions));
    QThread::msleep(300); // the first readings arrive
    simulator->setFault(fault, 300);
    // Long enough for every reading taken before the fault to have gone stale.
    QThread::msleep(fault == ThermalSimulator::Fault::None ? 0 : 2500);

    const char* names[] = {"answering", "refusing", "stalled", "slow 300 ms", "stream dropped"};
    state.SetLabel(names[static_cast<int>(fault)]);
    int failed = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRegions; ++i) {
            QVariant result;
            camera->ReadTemperature(QJsonObject{{"detect", 0}, {"funcNO", i}}, result);
            failed += result.isValid() ? 0 : 1; // no reading: an invalid value, never 0 degrees
        }
    }
    state.counters["failed_reads_per_detection"]
        = benchmark::Counter(failed, benchmark::Counter::kAvgIterations);
    simulator->setFault(ThermalSimulator::Fault::None);
    camera->Close();
}

} // namespace

BENCHMARK(DetectionReads)
    ->ArgName("fault")
    ->Arg(static_cast<int>(ThermalSimulator::Fault::None))
    ->Arg(static_cast<int>(ThermalSimulator::Fault::Slow))
    ->Arg(static_cast<int>(ThermalSimulator::Fault::Stall))
    ->Arg(static_cast<int>(ThermalSimulator::Fault::Refuse))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
