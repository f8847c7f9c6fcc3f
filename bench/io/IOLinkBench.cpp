// The IO link end to end over a pseudo-terminal: the real polling thread at its
// production timing against the board simulator. Reports the poll rate and the
// medians of two latencies: an input change at the board until sigIOChange is
// handled in the GUI thread, and publish() until the relay word changes at the board.
#include "io/ControlPort.h"
#include "io/IOThread.h"
#include "io/SerialTransport.h"

#include "app/AppState.h"
#include "tools/boardsim/PtyBoardServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// QCoreApplication keeps references to argc and argv and allows one instance per process, so all
// of these are function statics: the first Link creates them and later calls do nothing.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_IOLinkBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Board simulator on a pty in a temporary directory, ControlPort and IOThread on it.
struct Link {
    // The board must be open before the transport, which finds its port by looking in the same
    // directory. A failure leaves ok false and later opens are skipped, but the port and thread
    // are still built, so a benchmark has to test ok before it measures.
    Link()
    {
        ensureApplication();
        BoardSimulator::Options options;
        options.machineEnabled = false;
        // This runs outside the benchmark's thread, so the time goes into an atomic as raw
        // steady_clock ticks, directly comparable with Clock::now() taken there.
        server = std::make_unique<PtyBoardServer>(options, [this](const QJsonObject& event) {
            if (event["type"] == "relay")
                relayChanged = Clock::now().time_since_epoch().count();
        });
        QString error;
        ok = server->open(dir.path(), 1, &error);
        server->start();
        auto transport = std::make_unique<SerialTransport>();
        ok = ok && transport->open(SerialTransport::resolvePortPath(1, dir.path()));
        port = std::make_unique<ControlPort>(state, std::move(transport));
        IOThread::Timing timing;
        // An hour outlasts the whole benchmark, so this timeout cannot expire while the main
        // thread sleeps. The other timings keep their defaults.
        timing.heartbeatTimeout = std::chrono::hours(1);
        thread = std::make_unique<IOThread>(state, *port, timing);
        thread->start();
    }
    // Users go before what they use: the thread holds a reference to the port, and the port's
    // transport is connected to the server's pty. The directory, declared first, is removed last.
    ~Link()
    {
        thread.reset();
        port.reset();
        server.reset();
    }
    void setBoardInput(int input, bool level)
    {
        server->with([&](BoardSimulator& board, int64_t now) {
            board.setInput(input, level, now);
            return 0;
        });
    }

    QTemporaryDir dir;
    AppState state;
    std::unique_ptr<PtyBoardServer> server;
    std::unique_ptr<ControlPort> port;
    std::unique_ptr<IOThread> thread;
    // Zero means that no relay event has come since the last reset.
    std::atomic<Clock::rep> relayChanged{0};
    bool ok = false;
};

// The rank is truncated, not interpolated: with 200 samples p = 0.5 gives 99.5, hence index 99,
// and p = 1.0 gives index 199, the largest. Sorting works on the by-value copy. The empty case
// returns early because size() - 1 would wrap around.
double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[static_cast<size_t>(p * double(samples.size() - 1))];
}

void report(benchmark::State& state, const std::vector<double>& latencies_ms)
{
    state.counters["median_ms"] = percentile(latencies_ms, 0.5);
    state.counters["p90_ms"] = percentile(latencies_ms, 0.9);
    state.counters["max_ms"] = percentile(latencies_ms, 1.0);
    state.counters["samples"] = double(latencies_ms.size());
}

void BM_PollRate(benchmark::State& state)
{
    Link link;
    if (!link.ok) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    for (auto _ : state) {
        const uint64_t before = link.thread->pollCount();
        const auto start = Clock::now();
        std::this_thread::sleep_for(2s);
        // The elapsed time is measured because sleep_for may overrun. As an example, 400 polls in
        // 2.0 s would give 200 polls per second and 5 ms per poll.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["polls_per_s"] = double(link.thread->pollCount() - before) / seconds;
        state.counters["ms_per_poll"] = 1000.0 * seconds / double(link.thread->pollCount() - before);
    }
}
BENCHMARK(BM_PollRate)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_InputChangeToSigIOChange(benchmark::State& state)
{
    Link link;
    if (!link.ok) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::vector<double> latencies_ms;
    QEventLoop loop;
    Clock::time_point handled;
    // The queued connection with the loop as context runs the handler in this thread, so handled
    // needs no lock. A signal emitted before exec() waits in the event queue and is not lost. The
    // loop is destroyed before link, which ends the connection while the thread still exists.
    QObject::connect(
        link.thread.get(), &IOThread::sigIOChange, &loop,
        [&] {
            handled = Clock::now();
            loop.quit();
        },
        Qt::QueuedConnection);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    bool level = false;
    for (auto _ : state) {
        for (int sample = 0; sample < 200; ++sample) {
            // Changes land anywhere within a poll period, as a machine's would.
            std::this_thread::sleep_for(std::chrono::microseconds(1000 + 997 * sample % 5000));
            level = !level;
            const auto changed = Clock::now();
            // The epoch value marks "not handled". If the guard ends the loop after a second, it
            // is still there and the sample is dropped, so a samples counter below 200 reveals
            // timeouts.
            handled = {};
            link.setBoardInput(0, level);
            // Starting a running timer restarts it, so the remainder of the previous sample's
            // second cannot cut this one short.
            guard.start(1000);
            loop.exec();
            if (handled != Clock::time_point{})
                latencies_ms.push_back(std::chrono::duration<double, std::milli>(handled - changed).count());
        }
    }
    report(state, latencies_ms);
}
BENCHMARK(BM_InputChangeToSigIOChange)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PublishToRelayFrame(benchmark::State& state)
{
    Link link;
    if (!link.ok) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    std::this_thread::sleep_for(100ms); // the start word is on the board
    std::vector<double> latencies_ms;
    bool on = false;
    for (auto _ : state) {
        for (int sample = 0; sample < 200; ++sample) {
            std::this_thread::sleep_for(std::chrono::microseconds(1000 + 997 * sample % 5000));
            on = !on;
            // The reset must precede publish(): a stamp left from the previous sample would end
            // the wait at once and give a negative latency.
            link.relayChanged = 0;
            link.port->setOutput(ControlPort::kAlarm, on);
            const auto published = Clock::now();
            link.port->publish();
            const auto deadline = published + 1s;
            // The 50 us polling step does not enter the result, since the latency uses the time
            // stamped by the board's callback. After one second without a change the sample is
            // left out.
            while (link.relayChanged.load() == 0 && Clock::now() < deadline)
                std::this_thread::sleep_for(50us);
            const Clock::rep changed = link.relayChanged.load();
            if (changed != 0)
                latencies_ms.push_back(std::chrono::duration<double, std::milli>(
                    Clock::duration(changed) - published.time_since_epoch())
                                           .count());
        }
    }
    report(state, latencies_ms);
}
BENCHMARK(BM_PublishToRelayFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
