// The mould-safety rule over random moulding cycles (see MouldSafetyRun.h):
// the seeds that once broke it, then a fresh batch on every run.
//
// MM_PROPERTY_SEED=<base> and MM_PROPERTY_RUNS=<n> choose the fresh batch; a
// failing seed replays alone with MM_PROPERTY_SEED=<seed> MM_PROPERTY_RUNS=1
// and --gtest_filter='*MouldSafety*<machine type>'.

#include "tests/monitor/MouldSafetyRun.h"
#include "tests/support/PropertySeeds.h"

#include <QDebug>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kCyclesPerRun = 40;
constexpr int kFreshRuns = 250; // 10,000 cycles per machine type on every run

const char* machineName(int machineType)
{
    return machineType == 0 ? "Standard" : machineType == 1 ? "TwoColour" : "Turntable";
}

// Runs that released an interlock before their cause was fixed, by machine type.
std::vector<uint32_t> regressionSeeds(int machineType)
{
    switch (machineType) {
    case 0:
        return {1222512, 1480115, 2185087};
    case 1:
        return {3660230};
    default:
        return {3817691, 3724688, 3905903};
    }
}

// Runs of the wider world that released an interlock before their cause was
// fixed (a hold suspended by pulse mode: not brought back when it was switched
// off, or forgotten by a restart while it was on).
std::vector<uint32_t> wideRegressionSeeds(int machineType)
{
    switch (machineType) {
    case 1:
        return {545734192, 394119671};
    case 2:
        return {1086971675};
    default:
        return {};
    }
}

// Runs every seed and returns the violations, one line each.
QStringList runSeeds(int machineType, const std::vector<uint32_t>& seeds, MouldSafetyTotals& totals,
    MouldSafetyRun::Events events = MouldSafetyRun::Events::All)
{
    QStringList violations;
    for (uint32_t seed : seeds) {
        MouldSafetyRun run(machineType, seed, totals, events);
        const QString violation = run.run(kCyclesPerRun);
        if (!violation.isEmpty())
            violations << violation;
    }
    return violations;
}

void report(int machineType, const char* batch, const MouldSafetyTotals& totals)
{
    qInfo().noquote() << QStringLiteral(
        "%1 (%2): %3 runs, %4 cycles checked, %5 mould NG and %6 product NG verdicts, "
        "%7 alarms, %8 operator actions, %9 camera losses, %10 late answers, %11 link losses, %12 restarts "
        "(%13 with verdicts out), %14 not-judged verdicts, %15 settings changes, %16 verdicts from the pool "
        "between events, %17 chattering cycle starts, %18 camera count questions, %19 violations")
                             .arg(QLatin1String(machineName(machineType)), QLatin1String(batch))
                             .arg(totals.runs)
                             .arg(totals.cycles)
                             .arg(totals.mouldNg)
                             .arg(totals.productNg)
                             .arg(totals.alarms)
                             .arg(totals.operatorActions)
                             .arg(totals.cameraLosses)
                             .arg(totals.lateAnswers)
                             .arg(totals.linkLosses)
                             .arg(totals.restarts)
                             .arg(totals.restartsInRound)
                             .arg(totals.notJudged)
                             .arg(totals.settingsChanges)
                             .arg(totals.verdictsInFlight)
                             .arg(totals.strayInputs)
                             .arg(totals.cameraQuestions)
                             .arg(totals.violations);
}

class MouldSafety : public testing::TestWithParam<int> { };

TEST_P(MouldSafety, SeedsThatOnceReleasedAnInterlockStaySafe)
{
    const int machineType = GetParam();
    std::vector<uint32_t> seeds = regressionSeeds(machineType);
    // The batch this test always ran before its seeds were drawn fresh.
    for (uint32_t i = 0; i < 60; ++i)
        seeds.push_back(1000u * static_cast<uint32_t>(machineType + 1) + i);
    MouldSafetyTotals totals;
    // Replayed with the events they were found with.
    QStringList violations = runSeeds(machineType, seeds, totals, MouldSafetyRun::Events::Classic);
    violations << runSeeds(machineType, wideRegressionSeeds(machineType), totals);
    report(machineType, "regression seeds", totals);
    EXPECT_TRUE(violations.isEmpty()) << violations.join('\n').toStdString();
}

TEST_P(MouldSafety, InterlocksHoldAfterNgUntilClearedOverFreshRandomCycles)
{
    const int machineType = GetParam();
    const testsupport::SeedBatch batch = testsupport::seedBatch(kFreshRuns);
    qInfo().noquote() << QStringLiteral("%1: seed base %2 (%3), %4 runs")
                             .arg(QLatin1String(machineName(machineType)))
                             .arg(batch.base)
                             .arg(batch.fresh ? "fresh" : "MM_PROPERTY_SEED")
                             .arg(batch.runs);
    std::vector<uint32_t> seeds;
    for (int i = 0; i < batch.runs; ++i)
        seeds.push_back(batch.seed(i));
    MouldSafetyTotals totals;
    const QStringList violations = runSeeds(machineType, seeds, totals);
    report(machineType, "fresh seeds", totals);
    EXPECT_TRUE(violations.isEmpty()) << violations.size() << " of " << batch.runs
                                      << " runs broke the rule; replay one with MM_PROPERTY_SEED=<seed> "
                                         "MM_PROPERTY_RUNS=1:\n"
                                      << violations.join('\n').toStdString();

    // A batch whose machine hardly cycled or never alarmed proves little.
    if (batch.runs >= 60) {
        EXPECT_GE(totals.cycles, batch.runs * kCyclesPerRun / 2);
        EXPECT_GT(totals.mouldNg, batch.runs * 100 / 60);
        EXPECT_GT(totals.alarms, batch.runs * 20 / 60);
        EXPECT_GT(totals.lateAnswers, 0);
        EXPECT_GT(totals.linkLosses, 0);
        EXPECT_GT(totals.restarts, 0);
        EXPECT_GT(totals.notJudged, 0);
        EXPECT_GT(totals.settingsChanges, 0);
        EXPECT_GT(totals.verdictsInFlight, 0);
        EXPECT_GT(totals.strayInputs, 0);
        EXPECT_GT(totals.cameraQuestions, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(MachineTypes, MouldSafety, testing::Values(0, 1, 2),
    [](const testing::TestParamInfo<int>& info) { return std::string(machineName(info.param)); });

} // namespace
