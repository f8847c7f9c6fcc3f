#pragma once

#include "tools/thermalsim/ThermalScene.h"

#include <json/value.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// Stands in for a REST thermal camera on one address: the REST interface on port
// 10080 (cpp-httplib) and the raw frame stream on port 10081 (the streamsdk wire
// format), both showing a ThermalScene. Tests run it in-process on a loopback
// address of their own (127.x.y.z) and script it through the calls below: the
// scene's temperatures, faults on demand, answers of their own for chosen requests,
// and restarts (the camera forgets what it was told and reports a new boot id).
// Every REST request is logged.
//
// Threads: the HTTP server's workers, one stream acceptor and one thread per stream
// client; the public calls may come from any thread.
class ThermalSimulator {
public:
    enum class Fault {
        None,
        Refuse, // nothing listens: connections are refused
        Stall, // connections are taken but nothing is answered, no frames are sent
        Slow, // every answer waits slowDelay_ms first
        DropStream, // stream connections are closed and refused; REST still answers
    };
    struct Request {
        std::string method;
        std::string path; // with the query, as sent
        std::string body;
    };
    struct Options {
        std::string host = "127.0.0.1";
        int restPort = 10080;
        int streamPort = 10081;
        int frameInterval_ms = 100;
        std::string user; // empty: no login asked
        std::string password;
        // Told of every request as it arrives (on a server thread).
        std::function<void(const Request&)> onRequest;
    };

    explicit ThermalSimulator(Options options);
    ThermalSimulator();
    ~ThermalSimulator();
    ThermalSimulator(const ThermalSimulator&) = delete;
    ThermalSimulator& operator=(const ThermalSimulator&) = delete;

    // Listens on both ports; false (and nothing listening) when either is taken.
    // A stop and start is the camera unreachable for a while: it keeps its state.
    bool start();
    void stop();
    // The camera restarts: it stops, forgets its measurement objects, configuration
    // and calibration mode, comes up holding `objects` (by "points/P0", as object()
    // names them) and, unless keepBootId, under a new boot id. False as start().
    bool restart(std::map<std::string, Json::Value> objects = {}, bool keepBootId = false);
    std::string bootId() const;

    ThermalScene& scene() { return scene_; }
    void setFault(Fault fault, int slowDelay_ms = 0);

    // From now on every request of `method` whose path (with its query) begins with
    // `pathPrefix` is answered with `status` and `body` as it stands (no JSON check),
    // after the fault. A later script for the same method and prefix replaces it.
    void script(const std::string& method, const std::string& pathPrefix, int status, std::string body);
    void clearScripts();

    std::vector<Request> requests() const;
    void clearRequests();
    // The measurement objects the camera holds, by "points/P0" or "regions/R1".
    Json::Value object(const std::string& kindAndLabel) const;
    Json::Value configuration() const;
    int calibrations() const { return calibrations_.load(); }
    std::string calibrationMode() const;
    unsigned framesSent() const { return framesSent_.load(); }
    const Options& options() const { return options_; }

private:
    struct Scripted {
        std::string method, pathPrefix;
        int status = 200;
        std::string body;
    };
    void buildServer();
    void resetState();
    // The scripted answer of a request, if any.
    bool scripted(const std::string& method, const std::string& path, Scripted& out) const;
    bool listenRest();
    void stopRest();
    bool listenStream();
    void stopStream();
    void acceptStream();
    void serveStream(int fd);
    // Holds a handler while the fault says so; false when the simulator is stopping.
    bool waitOutFault();
    double sceneTime_s() const;

    Options options_;
    ThermalScene scene_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

    mutable std::mutex lock_;
    std::condition_variable faultChanged_;
    Fault fault_ = Fault::None;
    int slowDelay_ms_ = 0;
    bool stopping_ = false;
    std::vector<Request> requests_;
    std::map<std::string, Json::Value> objects_;
    Json::Value configuration_;
    std::string calibrationMode_;
    std::string bootId_;
    std::vector<Scripted> scripts_;
    std::atomic<int> calibrations_{0};
    std::atomic<unsigned> framesSent_{0};

    std::unique_ptr<httplib::Server> server_;
    std::thread restThread_;
    int streamListener_ = -1;
    std::atomic<bool> streamOpen_{false};
    std::thread streamAcceptor_;
    std::mutex clientsLock_;
    std::vector<std::thread> clients_;
    std::vector<int> clientSockets_;
};
