// The GUI thread also runs the interlock controller: while it is held, a mould
// that may close waits for its release. Measured here is the longest stall of
// the GUI thread (a 1 ms timer on it records the largest gap between two of its
// ticks) while
//   - a 300 MB program package is staged from the stick (checked, copied, checked again),
//   - the version library loads a listing of 100,000 archives, shows it and closes,
//   - a statistics filter combo changes over a full day of live verdicts
//     (8 cameras, a cycle every 10 s, 2 detections, 3 regions: 414,720 entries).
// The version server answers from a thread of its own on loopback: run this
// inside scripts/loopback-netns. MM_BENCH_PACKAGE_MB and MM_BENCH_LISTING
// shrink the package and the listing for a quick run.
#include "app/AppState.h"
#include "app/Clock.h"
#include "app/TextTable.h"
#include "results/DataThread.h"
#include "results/ExportLauncher.h"
#include "results/ProductionStatistics.h"
#include "results/TemperatureChartData.h"
#include "results/ui/StatisticsWidget.h"
#include "settings/MaintenanceCommands.h"
#include "settings/ui/VersionDownloadDialog.h"
#include "tests/settings/IndexServer.h"
#include "tests/settings/PackageFiles.h"
#include "tests/support/FolderRemovableMedia.h"
#include "tests/support/OperatorFakes.h"
#include "tests/support/RecordingMachineActions.h"
#include "widgets/ComboBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench_GuiThreadStallBench";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    static const bool texts = textTable().loadBuiltIn();
    (void)texts;
}

int environmentInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The largest gap between two ticks of a 1 ms timer on the GUI thread.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longest_ms_ = 0;
        clock_.start();
        last_ns_ = 0;
        timer_.start();
    }
    double stop()
    {
        tick();
        timer_.stop();
        return longest_ms_;
    }

private:
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        longest_ms_ = std::max(longest_ms_, (now - last_ns_) / 1e6);
        last_ns_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ns_ = 0;
    double longest_ms_ = 0;
};

// Serves the GUI thread's events for `ms`.
void serveEvents(int ms)
{
    QElapsedTimer spent;
    spent.start();
    while (spent.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The longest stall while `act` runs and until `done` holds (at most `limit_ms`).
template <class Act, class Done> double longestStall(Act act, Done done, int limit_ms = 600000)
{
    StallMeter meter;
    meter.start();
    serveEvents(20);
    act();
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < limit_ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    serveEvents(20);
    return meter.stop();
}

// --- staging ---------------------------------------------------------------------------

// A signed package of one incompressible file of `mb` MB on a folder standing
// for the stick, and an installation that trusts its maker.
struct StickPackage {
    QTemporaryDir root{QDir::tempPath() + QStringLiteral("/moldmonitor-bench-XXXXXX")};
    QString install = root.filePath(QStringLiteral("install"));
    QString stick = root.filePath(QStringLiteral("stick"));
    QString package = root.filePath(QStringLiteral("stick/V17.9.0.1.tar.gz"));
    bool ok = false;

    explicit StickPackage(int mb)
    {
        QDir().mkpath(install);
        QDir().mkpath(stick);
        const QString payload = root.filePath(QStringLiteral("payload/moldmonitor"));
        QDir().mkpath(QFileInfo(payload).path());
        QFile file(payload);
        if (!file.open(QIODevice::WriteOnly))
            return;
        QByteArray chunk(1 << 20, '\0');
        quint64 x = 88172645463325252ull;
        for (int i = 0; i < mb; ++i) {
            for (int j = 0; j < chunk.size(); j += 8) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                memcpy(chunk.data() + j, &x, 8);
            }
            file.write(chunk);
        }
        file.close();
        // A program package names its version, newer than the installed one.
        const QString version = QFileInfo(payload).path() + QStringLiteral("/VERSION");
        QFile versionFile(version);
        if (!versionFile.open(QIODevice::WriteOnly) || versionFile.write("99.0.0.0\n") != 9)
            return;
        versionFile.close();
        // Fast compression: the payload does not compress anyway.
        ok = packages::runTar({QStringLiteral("--use-compress-program=gzip -1"), QStringLiteral("-cf"),
                                  package, QStringLiteral("moldmonitor"), QStringLiteral("VERSION")},
                 QFileInfo(payload).path())
            && packages::sign(package) && packages::trust(install);
        QFile::remove(payload);
        QFile::remove(version);
    }
};

void BM_StageProgramPackageFromStick(benchmark::State& state)
{
    ensureApplication();
    const int mb = environmentInt("MM_BENCH_PACKAGE_MB", 300);
    StickPackage stick(mb);
    if (!stick.ok) {
        state.SkipWithError("the package could not be made");
        return;
    }
    AppState app;
    fakes::ScriptedPrompt prompt;
    fakes::RecordingRecord record;
    RecordingMachineActions machine;
    FolderRemovableMedia media(stick.stick);
    MaintenanceCommands::Services services;
    services.state = &app;
    services.prompt = &prompt;
    services.record = &record;
    services.actions = &machine;
    services.media = &media;
    services.flushFiles = [] {};
    services.reopenFiles = [] {};
    services.text = &textEntry;
    services.installDir = stick.install;
    MaintenanceCommands commands(services);
    double longest = 0;
    bool staged = false;
    for (auto _ : state) {
        prompt.answers = {true};
        longest = std::max(
            longest, longestStall([&] { staged = commands.updateFrom(stick.package); }, [] { return true; }));
    }
    if (!staged || !QFileInfo::exists(stick.install + QStringLiteral("/newupdate.tar.gz")))
        state.SkipWithError("the package was not staged");
    state.counters["package_MB"] = mb;
    state.counters["stall_longest_ms"] = longest;
}
BENCHMARK(BM_StageProgramPackageFromStick)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// --- version listing -------------------------------------------------------------------

// The version server on a thread of its own, so serving a big listing costs
// the GUI thread nothing: one answer per connection, bodies by path.
class ListingServer {
public:
    explicit ListingServer(std::map<std::string, QByteArray> bodies)
        : bodies_(std::move(bodies))
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 16);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ListingServer()
    {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    void serve()
    {
        while (!stop_) {
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = read(client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
            }
            const size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            const auto found = bodies_.find(path);
            const QByteArray body = found == bodies_.end() ? QByteArray() : found->second;
            const QByteArray head = (found == bodies_.end() ? QByteArray("HTTP/1.1 404 Not Found\r\n")
                                                            : QByteArray("HTTP/1.1 200 OK\r\n"))
                + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
            const QByteArray answer = head + body;
            for (qint64 sent = 0; sent < answer.size();) {
                const ssize_t wrote = write(client, answer.constData() + sent, size_t(answer.size() - sent));
                if (wrote <= 0)
                    break;
                sent += wrote;
            }
            close(client);
        }
    }

    std::map<std::string, QByteArray> bodies_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_VersionLibraryHugeListing(benchmark::State& state)
{
    ensureApplication();
    const int entries = environmentInt("MM_BENCH_LISTING", 100000);
    QStringList archives;
    archives.reserve(entries);
    for (int i = 0; i < entries; ++i)
        archives << QStringLiteral("V17.%1.%2.%3.tar.gz").arg(i / 10000).arg(i / 100 % 100).arg(i % 100);
    ListingServer server({{"/monitor/", IndexServer::indexPage(QStringLiteral("/monitor/"), {"product"}, {})},
        {"/monitor/product/", IndexServer::indexPage(QStringLiteral("/monitor/product/"), {}, archives)}});
    QTemporaryDir install;
    VersionLibrary::Settings settings;
    settings.port = server.port();
    settings.listingTimeout_ms = 30000;
    double longest = 0;
    qint64 build_ms = 0;
    qint64 close_ms = 0;
    int listed = 0;
    for (auto _ : state) {
        std::unique_ptr<VersionDownloadDialog> dialog;
        QElapsedTimer wall;
        longest = std::max(longest,
            longestStall(
                [&] {
                    wall.start();
                    dialog = std::make_unique<VersionDownloadDialog>(settings, install.path(), nullptr);
                    dialog->show();
                },
                [&] { return dialog && dialog->columnCount() > 0; }));
        build_ms = wall.elapsed();
        listed = dialog->columnCount() ? dialog->library().columns().first().names.size() : 0;
        longest = std::max(longest,
            longestStall(
                [&] {
                    wall.start();
                    dialog.reset();
                    // What the main loop then deletes (the replies and their buffers) belongs to the close.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                },
                [] { return true; }));
        close_ms = wall.elapsed();
    }
    state.counters["entries_served"] = entries;
    state.counters["entries_listed"] = listed;
    state.counters["build_ms"] = build_ms;
    state.counters["close_ms"] = close_ms;
    state.counters["stall_longest_ms"] = longest;
}
BENCHMARK(BM_VersionLibraryHugeListing)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// --- live statistics -------------------------------------------------------------------

class NoQuestions : public OperatorPrompt {
public:
    bool confirm(const QString&) override { return false; }
    void notify(const QString&) override { }
    bool askPassword(QString&) override { return false; }
};

void BM_StatisticsComboChangeFullDay(benchmark::State& state)
{
    ensureApplication();
    constexpr int kCameras = 8;
    ResultMap live;
    const QDate today = QDate::currentDate();
    const QDateTime midnight(today, QTime(0, 0));
    for (int cycle = 0; cycle < 24 * 3600 / 10; ++cycle) {
        const QDateTime start = midnight.addSecs(qint64(cycle) * 10);
        for (int detect = 0; detect < 2; ++detect)
            for (int camera = 0; camera < kCameras; ++camera)
                for (int region = 0; region < 3; ++region)
                    live.insert(resultKey(start.addMSecs(detect ? 6000 : 1500), camera, detect, region),
                        ResultEntry{(cycle * 31 + camera) % 997 == 0 && region == 1 ? 0 : 1,
                            start.addMSecs(detect ? 6000 : 1500), start});
    }
    SystemClock clock;
    dataThread worker;
    ExportLauncher exporter;
    NoQuestions prompt;
    StatisticsWidgetContext context;
    context.live = &live;
    context.worker = &worker;
    context.exporter = &exporter;
    context.clock = &clock;
    context.prompt = &prompt;
    context.cameraCount = kCameras;
    StatisticsWidget dialog(context);
    dialog.resize(1800, 950);
    dialog.show();
    // The NG count each camera choice must end up showing.
    const StatisticsBuckets buckets = todayBuckets(today);
    QStringList expected;
    for (int camera = -1; camera < kCameras; ++camera)
        expected << QString::number(computeStatistics(live,
            StatisticsFilter{camera, -1, -1, midnight, QDateTime(today, QTime(23, 59, 59, 999))}, buckets)
                                        .ngCycles);
    auto* ngCount = dialog.findChild<QLabel*>(QStringLiteral("totalNGCount"));
    serveEvents(200); // the opening's figures
    double longest = 0;
    int change = 0;
    for (auto _ : state) {
        // All cameras, then one, then all again: every change shows another NG count.
        const int choice = change++ % 2 == 0 ? (change / 2) % kCameras + 1 : 0;
        longest = std::max(longest,
            longestStall([&] { dialog.cameraCombo()->setCurrentIndex(choice); },
                [&] { return ngCount->text() == expected.at(choice); }, 30000));
        if (ngCount->text() != expected.at(choice)) {
            state.SkipWithError("the figures did not follow the combo");
            break;
        }
    }
    state.counters["entries"] = live.size();
    state.counters["stall_longest_ms"] = longest;
}
BENCHMARK(BM_StatisticsComboChangeFullDay)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

} // namespace
