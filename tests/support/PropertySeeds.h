#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <random>

// Seeds of randomised tests. Every run draws a fresh seed base unless
// MM_PROPERTY_SEED names one; run i of a batch uses seed base + i, so a failing
// seed replays alone with MM_PROPERTY_SEED=<seed> MM_PROPERTY_RUNS=1.
namespace testsupport {

struct SeedBatch {
    uint32_t base = 0;
    int runs = 0;
    bool fresh = true; // drawn here, not given

    uint32_t seed(int run) const { return base + static_cast<uint32_t>(run); }
};

inline SeedBatch seedBatch(int defaultRuns)
{
    SeedBatch batch;
    bool ok = false;
    const uint32_t given = qEnvironmentVariable("MM_PROPERTY_SEED").toUInt(&ok);
    if (ok) {
        batch.base = given;
        batch.fresh = false;
    } else {
        // Below 2^31 so that base + runs never wraps and seeds read the same everywhere.
        batch.base = std::random_device{}() & 0x7fffffffu;
    }
    const int runs = qEnvironmentVariable("MM_PROPERTY_RUNS").toInt(&ok);
    batch.runs = ok && runs > 0 ? runs : defaultRuns;
    return batch;
}

} // namespace testsupport
