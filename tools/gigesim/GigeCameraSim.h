#pragma once

// A GigE Vision industrial camera that looks into a mould, for machines and tests
// without one. It stands in for a real camera on the network: Aravis's fake GigE
// Vision camera answers discovery, control and streaming on a chosen interface
// address, with our own GenICam description (the standard feature names a camera
// driver uses: Width, Height, WidthMax, PixelFormat, ExposureTime, Gain, Gamma,
// Sharpness, Contrast, GainAuto, TriggerMode, AcquisitionFrameRate, the user sets,
// the device identity), and every frame is cut from one of two pictures: the clean
// mould (0) or the mould with a part left in it (1), as Mono8 or as a BayerRG8
// mosaic for a colour camera.
//
// How a test drives it: start() puts the camera on the network, stop() pulls it
// off (a driver then loses its control link), start() again brings it back with
// the same identity and picture. showPicture() switches the picture at once. The
// register accessors read what a driver wrote, straight from the camera's memory.
//
// Several cameras need one address each: on loopback that means 127.0.0.1,
// 127.0.0.2, ... added to lo (the tests run in a private network namespace).
//
// Threads: the control calls come from one thread; frames are filled on the
// fake camera's own thread, which only reads the pictures under a lock.

#include <cstdint>
#include <memory>
#include <string>

namespace gigesim {

struct CameraOptions {
    std::string address = "127.0.0.1";
    std::string serial = "SIM00001";
    std::string vendor = "MouldSim";
    std::string model = "MS-200GC"; // a model name ending in "M" reads as a grey camera
    bool colour = true; // BayerRG8 and Mono8 offered; else Mono8 only
    std::string cleanImage; // picture 0
    std::string partImage; // picture 1
    int width = 1920; // used when no picture is given (a flat grey frame)
    int height = 1080;
    double framesPerSecond = 25.0;
    // The top of AcquisitionFrameRate's range: what a driver's fastest level asks for.
    double maxFramesPerSecond = 30.0;
};

class GigeCameraSim {
public:
    explicit GigeCameraSim(CameraOptions options);
    ~GigeCameraSim();
    GigeCameraSim(const GigeCameraSim&) = delete;
    GigeCameraSim& operator=(const GigeCameraSim&) = delete;

    // False (with error()) when the pictures cannot be read or the address is taken.
    bool start();
    void stop();
    bool online() const;
    const std::string& error() const;
    const CameraOptions& options() const;

    void showPicture(int picture);
    // Changes the frame size behind the driver's back, as a camera reconfigured
    // by another program would: the next frames come at the new size.
    void resize(int width, int height);
    int picture() const;
    // Frames handed to the network since start().
    uint64_t framesSent() const;

    // What the camera holds now (what a driver wrote), in the features' units.
    double exposureUs() const;
    double gain() const;
    double gamma() const;
    int64_t sharpness() const;
    int64_t contrast() const;
    uint32_t pixelFormat() const;
    bool triggerMode() const;
    double frameRate() const;

    // Feature ranges of the description, for tests that check a level's scaling.
    static constexpr double kGainMin = 0.0, kGainMax = 24.0;
    static constexpr double kGammaMin = 0.25, kGammaMax = 4.0;
    static constexpr int64_t kSharpnessMin = 0, kSharpnessMax = 200;
    static constexpr int64_t kContrastMin = 0, kContrastMax = 400;
    static constexpr double kExposureMinUs = 20.0, kExposureMaxUs = 1000000.0;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The GenICam description the simulated camera publishes.
std::string genicamXml(const CameraOptions& options);

} // namespace gigesim
