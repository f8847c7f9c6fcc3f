// gigesim: one simulated GigE Vision camera looking into the mould, served on a
// network address until the program is stopped (SIGINT or SIGTERM).
//
//   gigesim --serial SN [--address 127.0.0.1] [--vendor NAME] [--model NAME] [--grey]
//           [--clean FILE] [--part FILE] [--fps N] [--max-fps N] [--mould-file FILE]
//           [--link-file FILE]
//
// --fps, --max-fps  the rate it starts at, and the top of the range a driver may
//                   ask for (default 25 and 30 frames a second).
// --mould-file  "clean" or "part" in the file chooses the picture (the board
//               simulator writes it as the machine leaves a part in the mould).
// --link-file   "down" in the file takes the camera off the network, anything
//               else (or no file) puts it back: a pulled and replugged cable.
#include "tools/gigesim/GigeCameraSim.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::atomic<bool> stopRequested{false};

void onSignal(int)
{
    stopRequested = true;
}

std::string firstWord(const std::string& path)
{
    std::ifstream file(path);
    std::string word;
    file >> word;
    return word;
}

int usage()
{
    std::fprintf(stderr,
        "usage: gigesim --serial SN [--address A] [--vendor V] [--model M] [--grey] [--clean FILE]\n"
        "               [--part FILE] [--fps N] [--max-fps N] [--mould-file FILE] [--link-file FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    gigesim::CameraOptions options;
    std::string mouldFile, linkFile;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--grey") {
            options.colour = false;
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (name == "--serial")
            options.serial = value;
        else if (name == "--address")
            options.address = value;
        else if (name == "--vendor")
            options.vendor = value;
        else if (name == "--model")
            options.model = value;
        else if (name == "--clean")
            options.cleanImage = value;
        else if (name == "--part")
            options.partImage = value;
        else if (name == "--fps")
            options.framesPerSecond = std::atof(value.c_str());
        else if (name == "--max-fps")
            options.maxFramesPerSecond = std::atof(value.c_str());
        else if (name == "--mould-file")
            mouldFile = value;
        else if (name == "--link-file")
            linkFile = value;
        else
            return usage();
    }
    if (!options.colour && options.model == gigesim::CameraOptions().model)
        options.model = "MS-200GM";

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    gigesim::GigeCameraSim camera(options);
    bool linkUp = linkFile.empty() || firstWord(linkFile) != "down";
    if (linkUp && !camera.start()) {
        std::fprintf(stderr, "gigesim: %s\n", camera.error().c_str());
        return 1;
    }
    std::printf("gigesim: camera %s (%s %s, %s) on %s\n", options.serial.c_str(), options.vendor.c_str(),
        options.model.c_str(), options.colour ? "BayerRG8" : "Mono8", options.address.c_str());
    std::fflush(stdout);

    while (!stopRequested) {
        if (!mouldFile.empty())
            camera.showPicture(firstWord(mouldFile) == "part" ? 1 : 0);
        const bool wantUp = linkFile.empty() || firstWord(linkFile) != "down";
        if (wantUp != linkUp) {
            if (wantUp && !camera.start()) {
                std::fprintf(stderr, "gigesim: %s\n", camera.error().c_str());
            } else {
                if (!wantUp)
                    camera.stop();
                linkUp = wantUp;
                std::printf("gigesim: camera %s %s\n", options.serial.c_str(),
                    linkUp ? "back on the network" : "off the network");
                std::fflush(stdout);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    camera.stop();
    return 0;
}
