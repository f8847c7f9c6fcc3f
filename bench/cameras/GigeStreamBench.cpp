// Frames a network camera delivers to GrabFrame at 1920 x 1080, grey and Bayer
// colour, over the real GigE Vision protocol on loopback (one simulated camera on
// 127.0.0.1), and what the generic driver itself costs per frame beside a plain
// copy of the same frame.
//
//   GigeStream/<rate>/<colour>: the camera sends at <rate> frames a second for the
//     run; counters: fps (frames that reached GrabFrame per second of wall time),
//     dropped (frames the camera sent that never reached the frame buffer) and
//     failed (frames the stream gave up on).
//   DriverFrame/<colour>: one frame through the driver (conversion and copy under
//     the frame lock) and out through GrabFrame; counter memcpy_ratio = that time
//     over one memcpy of the frame buffer's length.
#include "cameras/genicam/GenicamCamera.h"
#include "sdk/genicam/GenicamDevice.h"
#include "tools/gigesim/GigeCameraSim.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

gigesim::CameraOptions benchCamera(bool colour, double rate)
{
    gigesim::CameraOptions options;
    options.serial = colour ? "BENCHC01" : "BENCHG01";
    options.address = "127.0.0.1";
    options.vendor = "MouldSim";
    options.model = colour ? "MS-200GC" : "MS-200GM";
    options.colour = colour;
    options.width = 1920;
    options.height = 1080;
    options.framesPerSecond = rate;
    options.maxFramesPerSecond = rate;
    return options;
}

std::unique_ptr<CameraInterface> openCamera(const char* serial, bool colour)
{
    GenicamCamera prototype;
    for (const CameraDescriptor& descriptor : prototype.Enumerate()) {
        if (descriptor.serialText() != serial)
            continue;
        auto camera = prototype.Create(descriptor);
        camera->SetColorOutput(colour);
        if (camera->Open())
            return camera;
    }
    return nullptr;
}

void GigeStream(benchmark::State& state)
{
    const double rate = static_cast<double>(state.range(0));
    const bool colour = state.range(1) != 0;
    gigesim::GigeCameraSim sim(benchCamera(colour, rate));
    if (!sim.start()) {
        state.SkipWithError(sim.error().c_str());
        return;
    }
    auto camera = openCamera(sim.options().serial.c_str(), colour);
    if (!camera || !camera->StartGrab()) {
        state.SkipWithError("the camera did not open");
        return;
    }
    std::vector<uint8_t> frame(static_cast<size_t>(camera->frameLength()));
    // Let the stream settle before counting.
    const auto settle = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < settle)
        camera->GrabFrame(frame.data());

    const unsigned counterStart = camera->frameCounter();
    const uint64_t sentStart = sim.framesSent();
    const auto start = Clock::now();
    int64_t grabbed = 0;
    for (auto _ : state) {
        while (!camera->GrabFrame(frame.data()))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++grabbed;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    camera->StopGrab();
    const uint64_t sent = sim.framesSent() - sentStart;
    const uint64_t delivered = camera->frameCounter() - counterStart;
    state.counters["fps"] = static_cast<double>(delivered) / seconds;
    state.counters["grabbed"] = static_cast<double>(grabbed);
    // Frames still on the wire when the run ended are not dropped: allow one.
    state.counters["dropped"] = sent > delivered + 1 ? static_cast<double>(sent - delivered - 1) : 0.0;
}
BENCHMARK(GigeStream)
    ->ArgsProduct({{25, 50, 100}, {0, 1}})
    ->ArgNames({"rate", "colour"})
    ->Iterations(150)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void DriverFrame(benchmark::State& state)
{
    const bool colour = state.range(0) != 0;
    gigesim::GigeCameraSim sim(benchCamera(colour, 5));
    if (!sim.start()) {
        state.SkipWithError(sim.error().c_str());
        return;
    }
    auto camera = openCamera(sim.options().serial.c_str(), colour);
    if (!camera) {
        state.SkipWithError("the camera did not open");
        return;
    }
    auto* driver = static_cast<GenicamCamera*>(camera.get());
    const int width = 1920, height = 1080;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(i * 7);
    genicam::Frame frame;
    frame.data = raw.data();
    frame.bytes = raw.size();
    frame.width = width;
    frame.height = height;
    frame.pixelFormat = colour ? genicam::kBayerRG8 : genicam::kMono8;
    std::vector<uint8_t> out(static_cast<size_t>(camera->frameLength()));

    // The yardstick: one plain copy of a frame buffer's length.
    std::vector<uint8_t> copy(out.size());
    constexpr int kCopies = 50;
    const auto copyStart = Clock::now();
    for (int i = 0; i < kCopies; ++i) {
        std::memcpy(copy.data(), out.data(), out.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    const double memcpy_ns
        = std::chrono::duration<double, std::nano>(Clock::now() - copyStart).count() / kCopies;

    const auto start = Clock::now();
    for (auto _ : state) {
        driver->deliverStreamFrame(frame);
        benchmark::DoNotOptimize(camera->GrabFrame(out.data()));
        benchmark::ClobberMemory();
    }
    const double frame_ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count()
        / static_cast<double>(state.iterations());
    state.counters["memcpy_us"] = memcpy_ns / 1000;
    state.counters["memcpy_ratio"] = frame_ns / memcpy_ns;
}
BENCHMARK(DriverFrame)->Arg(0)->Arg(1)->ArgName("colour")->Unit(benchmark::kMicrosecond);

} // namespace
