// Soak of the mould-safety rule: a million random moulding cycles per machine
// type in simulated time (the property test's machine, cameras and operator),
// counting cycles, NG verdicts, alarms and violations. Run on demand:
//
//   build/bench/bench/monitor/bench_MouldSafetySoak
//
// MM_SOAK_CYCLES sets the cycles per machine type (default 1,000,000),
// MM_PROPERTY_SEED the seed base (default fresh, printed). Every violating
// seed is printed; it replays alone in the property test with
// MM_PROPERTY_SEED=<seed> MM_PROPERTY_RUNS=1.

#include "tests/monitor/MouldSafetyRun.h"
#include "tests/support/PropertySeeds.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kCyclesPerRun = 40;

void MouldSafetySoak(benchmark::State& state)
{
    const int machineType = static_cast<int>(state.range(0));
    bool ok = false;
    const qint64 wanted = qEnvironmentVariable("MM_SOAK_CYCLES").toLongLong(&ok);
    const qint64 cycles = ok && wanted > 0 ? wanted : 1000000;
    const testsupport::SeedBatch batch = testsupport::seedBatch(1);
    std::fprintf(stderr, "machine type %d: seed base %u\n", machineType, batch.base);

    MouldSafetyTotals totals;
    for (auto _ : state) {
        for (int i = 0; totals.cycles < cycles; ++i) {
            MouldSafetyRun run(machineType, batch.seed(i), totals);
            const QString violation = run.run(kCyclesPerRun);
            if (!violation.isEmpty())
                std::fprintf(stderr, "VIOLATION %s\n", qPrintable(violation));
        }
    }
    state.counters["runs"] = static_cast<double>(totals.runs);
    state.counters["cycles"] = static_cast<double>(totals.cycles);
    state.counters["mouldNG"] = static_cast<double>(totals.mouldNg);
    state.counters["productNG"] = static_cast<double>(totals.productNg);
    state.counters["alarms"] = static_cast<double>(totals.alarms);
    state.counters["operator"] = static_cast<double>(totals.operatorActions);
    state.counters["cameraLoss"] = static_cast<double>(totals.cameraLosses);
    state.counters["lateAnswers"] = static_cast<double>(totals.lateAnswers);
    state.counters["linkLoss"] = static_cast<double>(totals.linkLosses);
    state.counters["restarts"] = static_cast<double>(totals.restarts);
    state.counters["violations"] = static_cast<double>(totals.violations);
    if (totals.violations > 0)
        state.SkipWithError("the clamp or ejector interlock was released after an NG");
}

BENCHMARK(MouldSafetySoak)
    ->ArgName("machineType")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
