// thermalsim: a REST thermal camera on one address, for trying the monitor without
// one. REST on port 10080 and the raw frame stream on 10081 of --host (a loopback
// address by default), showing the scene of --scene (see ThermalScene.h); --log
// appends every REST request to a file.
//
// Commands on standard input, one a line:
//   set <area> <degrees>      fix an area's temperature (its script no longer counts)
//   fault none|refuse|stall|drop
//   fault slow <ms>
//   restart                   the camera restarts: measurement objects and
//                             configuration forgotten, a new boot id
//   answer <method> <path prefix> <status> [body]   answer such requests so
//   answer clear                                    from now on / as usual again
//   quit
// Standard input that ends (started in the background, from a service or a
// script) leaves the camera running, as a real one would, until SIGINT or
// SIGTERM.
#include "tools/thermalsim/ThermalSimulator.h"

#include <json/reader.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int)
{
    stopRequested = 1;
}

// The returned 2 becomes the exit status for bad arguments, as it is for unreadable files; failing
// to listen gives 1.
int usage()
{
    std::cerr << "usage: thermalsim [--host 127.0.0.1] [--scene scene.json] [--rest-port 10080]\n"
                 "                  [--stream-port 10081] [--user name --password-file file]\n"
                 "                  [--log requests.log]\n";
    return 2;
}

bool readFile(const std::string& path, std::string& text)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    ThermalSimulator::Options options;
    std::string scenePath;
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (arg == "--host")
            options.host = value;
        else if (arg == "--scene")
            scenePath = value;
        else if (arg == "--log")
            logPath = value;
        else if (arg == "--rest-port")
            options.restPort = std::stoi(value);
        else if (arg == "--stream-port")
            options.streamPort = std::stoi(value);
        else if (arg == "--user")
            options.user = value;
        else if (arg == "--password-file") {
            if (!readFile(value, options.password)) {
                std::cerr << "thermalsim: cannot read " << value << "\n";
                return 2;
            }
            while (!options.password.empty()
                && (options.password.back() == '\n' || options.password.back() == '\r'))
                options.password.pop_back();
        } else
            return usage();
    }

    // One line per REST request: method, path and body, for whoever watches the camera.
    std::ofstream log;
    std::mutex logLock;
    if (!logPath.empty()) {
        log.open(logPath, std::ios::app);
        options.onRequest = [&](const ThermalSimulator::Request& r) {
            std::lock_guard<std::mutex> guard(logLock);
            log << r.method << ' ' << r.path << ' ' << r.body << std::endl;
        };
    }
    ThermalSimulator simulator(options);
    if (!scenePath.empty()) {
        std::string text, error;
        Json::Value description;
        Json::CharReaderBuilder builder;
        std::istringstream in;
        if (!readFile(scenePath, text)) {
            std::cerr << "thermalsim: cannot read " << scenePath << "\n";
            return 2;
        }
        in.str(text);
        if (!Json::parseFromStream(builder, in, &description, &error)
            || !simulator.scene().load(description, error)) {
            std::cerr << "thermalsim: " << scenePath << ": " << error << "\n";
            return 2;
        }
    }
    if (!simulator.start()) {
        std::cerr << "thermalsim: cannot listen on " << options.host << " ports " << options.restPort << ", "
                  << options.streamPort << "\n";
        return 1;
    }
    std::cout << "listening " << options.host << std::endl;

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::string line;
    bool quit = false;
    while (!stopRequested && std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, what;
        words >> command >> what;
        if (command == "quit") {
            quit = true;
            break;
        }
        if (command == "set") {
            double degrees = 0;
            if (!(words >> degrees) || !simulator.scene().setTemperature(what, degrees))
                std::cerr << "thermalsim: no area " << what << "\n";
        } else if (command == "fault") {
            int delay_ms = 0;
            words >> delay_ms;
            using F = ThermalSimulator::Fault;
            const F fault = what == "refuse" ? F::Refuse
                : what == "stall"            ? F::Stall
                : what == "slow"             ? F::Slow
                : what == "drop"             ? F::DropStream
                                             : F::None;
            simulator.setFault(fault, delay_ms);
        } else if (command == "restart") {
            if (!simulator.restart()) {
                std::cerr << "thermalsim: cannot listen again on " << options.host << "\n";
                return 1;
            }
        } else if (command == "answer") {
            if (what == "clear") {
                simulator.clearScripts();
            } else {
                std::string prefix, body;
                int status = 0;
                if (!(words >> prefix >> status)) {
                    std::cerr << "thermalsim: answer <method> <path prefix> <status> [body]\n";
                    continue;
                }
                std::getline(words >> std::ws, body);
                simulator.script(what, prefix, status, body);
            }
        } else if (!command.empty()) {
            std::cerr << "thermalsim: unknown command " << command << "\n";
            continue;
        }
        std::cout << "ok " << command << std::endl;
    }
    // Commands ended without "quit": go on serving until told to stop.
    while (!quit && !stopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    simulator.stop();
    return 0;
}
