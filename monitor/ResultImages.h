#pragma once

#include <array>
#include <functional>
#include <vector>

class AlarmImageStore;
class CameraRound;
class CameraStation;
class Clock;
class CycleRecorder;

// What happens to each camera's picture of each detection (imageState).
struct ImageStates {
    enum ImageState {
        kImageNone = 0,
        kImageFresh = 1,
        kImageOkDue = 2,
        kImageNgHeld = 3, // held while its alarm is open
        kImageDontDetect = 4, // the alarm was cleared this way; stamped at the next verdict
        kImageAddedAsTemplate = 5,
        kImageSwitchedToMould = 6,
        kImageRedetected = 7,
        kImageOkRedetect = 8,
        kImageNgDue = 9,
        kImageBothDue = 10,
    };
};

// The result pictures of every camera and detection: which are fresh, which
// the image store must write (OK, NG, both) and which NG picture is held while
// its alarm is open, with the stamp of how the alarm was cleared. The pictures
// themselves come from the stations; the store writes them.
//
// GUI thread only (the store takes the image-slot lock inside).
class ResultImages : public ImageStates {
public:
    static constexpr int kMaxCameras = 8;
    static constexpr int kMaxDetections = 8;

    struct Services {
        std::vector<CameraStation*> cameras;
        AlarmImageStore* store = nullptr; // optional: nothing is written without it
        CycleRecorder* recorder = nullptr; // optional: the hourly image counts
        Clock* clock = nullptr;
        int maxNgImages = 0; // "NG-Rec" at start-up: 0 keeps none
        int maxOkImages = 0; // "OK-Rec" at start-up
        std::function<bool()> countImages; // result statistics (172) on
        std::function<void()> writeCounters; // count.txt, after a cycle's last detection (optional)
    };

    explicit ResultImages(Services services);

    int state(int camera, int detect) const;
    void setState(int camera, int detect, int state);
    void markFresh(int detect);
    void clearFresh();

    // After a combined verdict: each camera's picture goes into the store's OK
    // or NG slot as its state and the camera's verdict say, and a clearing is
    // stamped. finalTry: no re-detection follows; ngImageDue: the NG picture is
    // written at once (an NG pulse, pulse mode) instead of held.
    void judge(int detect, const CameraRound& round, bool finalTry, bool ngImageDue, bool doorTriggered);
    // The pictures the last judge made due go to the store.
    void flagDue(int detect);
    // What writing the hourly counts and count.txt took in the last judge and
    // flagDue (steady clock).
    double lastCounts_ms() const { return counts_ms_; }

private:
    int cameraCount() const { return static_cast<int>(services_.cameras.size()); }

    Services services_;
    std::array<std::array<int, kMaxDetections>, kMaxCameras> state_{};
    double counts_ms_ = 0;
};
