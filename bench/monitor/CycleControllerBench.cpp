#include "app/ImageCounters.h"
#include "monitor/SaveFialImageThread.h"
#include "tests/monitor/ControllerRig.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// One main-loop pass with nothing to do: frame flags, eight edge tests, publish.
void BM_IdleRunPass(benchmark::State& state)
{
    ControllerRig rig;
    rig.p()[133] = 1;
    rig.build(static_cast<int>(state.range(0)));
    for (auto _ : state)
        rig.controller->Run();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IdleRunPass)->Arg(1)->Arg(2)->Arg(8);

// A whole standard cycle without delays: mould open, cycle start, product and
// mould detection on every camera, verdicts, interlocks released, images due.
void BM_MouldingCycle(benchmark::State& state)
{
    ControllerRig rig;
    rig.p()[133] = 1;
    rig.state.startup.maxNgImages = 10;
    rig.state.startup.maxOkImages = 10;
    rig.build(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rig.setInput(0, true);
        rig.setInput(0, false);
    }
    if (rig.clampOn())
        state.SkipWithError("the cycle did not release the clamp");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MouldingCycle)->Arg(2)->Arg(8);

// The saving thread's work for one full-HD colour image: copy out of the slot,
// directory listing and trim, JPEG encoding and writing.
void BM_SaveOneImage(benchmark::State& state)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkpath("alarmimage/camera1/detect1/NG");
    QMutex lock;
    AlarmImageStore store(lock);
    ImageCounters counters;
    ManualClock clock;
    SaveFialImageThread::Config config;
    config.cameraCount = 1;
    config.maxNgImages = static_cast<int>(state.range(0));
    SaveFialImageThread saver(store, counters, clock, config);
    QImage frame(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            frame.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    store.putImage(0, 0, AlarmImageStore::kNgSlot, frame);
    for (auto _ : state) {
        store.markDue(0, 0, true, false);
        saver.savePass();
        clock.advance(1000); // a new file name each time
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SaveOneImage)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace
