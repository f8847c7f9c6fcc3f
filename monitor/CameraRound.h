#pragma once

#include "monitor/CameraStation.h"

#include <QObject>

#include <array>
#include <functional>
#include <future>
#include <utility>
#include <vector>

class ControlPort;
class CycleRecorder;
class DetectionPool;

// One detection judged on some cameras, and what each camera's verdict rests
// on. Given a pool, each camera's frame-bound work runs there side by side
// (start): the GUI thread goes on, each verdict is taken as it comes back
// (queued to the receiver), and the last one finishes the round. Without a
// pool, or for a station that judges only on the GUI thread, the camera is
// judged at once, in turn (judgeAll waits for every camera).
//
// For each camera the caller's hooks run around the judging: `before` may say
// the camera is not judged (it then sets the verdict itself), `after` takes
// the camera's verdict into the outputs. The cameras' pictures wait until
// the caller has published its combined verdict (composePictures, or the
// next round's start), so the output word never waits for them; so do the
// result rows (recordDueRows).
//
// Threads: GUI thread; the work handed to the pool touches only its station,
// which the round keeps away from everyone else until the verdict is taken.
class CameraRound {
public:
    static constexpr int kMaxCameras = 8;

    // What a camera's verdict of the round rests on.
    struct Verdict {
        CameraStation::Evidence evidence = CameraStation::Evidence::kNotRun;
        bool ok = false; // judged OK on fresh evidence
        bool letThrough = false; // "Don't Detect", "Add As Temp" or a resample
        bool nothingTaught = false; // judged OK as a detection with nothing to judge
        bool passes() const { return ok || letThrough; }
    };

    struct Hooks {
        std::function<bool(int camera, int detect)> before; // false: not judged
        std::function<void(int camera, int detect)> after; // the verdict is in
        std::function<void()> finishedByItself; // the last verdict came back queued
    };

    CameraRound(std::vector<CameraStation*> cameras, DetectionPool* pool, ControlPort& port,
        QObject& receiver, CycleRecorder* recorder, Hooks hooks);
    // The stations' work must not outlive the round that handed it out.
    ~CameraRound();

    // Every camera of `cameras` judged; returns with every verdict taken.
    void judgeAll(int detect, const std::vector<int>& cameras);
    // The same on the pool; returns at once; `then` follows the last verdict.
    void start(int detect, const std::vector<int>& cameras, std::function<void()> then);
    bool active() const { return active_; }
    // Waits for the work still out and takes its verdicts, then runs `then`.
    // Returns false when no round was active.
    bool finish();

    Verdict& verdict(int camera) { return verdicts_[static_cast<size_t>(camera)]; }
    const Verdict& verdict(int camera) const;
    bool allPass() const;
    bool allJudgedOk() const;
    // The link was up from the round's start to now, in the epoch it started in.
    bool linkSteady() const;
    quint64 linkEpoch() const { return linkEpoch_; }
    // Forgets every verdict: the next combination rests on new ones only.
    void forget();

    // The result rows of the cameras judged, once the verdict is out.
    void recordDueRows();
    // The pictures of the cameras judged (CameraStation::composePicture), once
    // the verdict's outputs are published: on the stations' workers.
    void composePictures();
    // How long the newest verdict taken from the pool took to commit into its
    // station and the outputs (steady clock).
    double lastCommit_ms() const { return lastCommit_ms_; }

private:
    int cameraCount() const { return static_cast<int>(cameras_.size()); }
    // The camera's judging as work for the pool; empty when it was judged
    // here already (no pool, or a station that judges only here) or not at all.
    std::function<void()> workFor(int camera, int detect);
    void take(int camera, int detect); // a verdict of work that ran on the pool
    void arrived(unsigned round, int camera);

    std::vector<CameraStation*> cameras_;
    DetectionPool* pool_;
    ControlPort& port_;
    QObject& receiver_;
    CycleRecorder* recorder_;
    Hooks hooks_;

    std::array<Verdict, kMaxCameras> verdicts_{};
    quint64 linkEpoch_ = 0;
    bool linkUpAtStart_ = true;

    bool active_ = false;
    unsigned number_ = 0; // verdicts of an earlier round are not taken again
    int detect_ = 0;
    std::vector<int> waiting_; // cameras whose verdict has not come back
    std::vector<std::shared_future<void>> work_;
    std::function<void()> then_;
    double lastCommit_ms_ = 0;
    std::vector<std::pair<int, int>> rowsDue_; // (camera, detect) whose result row waits for the verdict
    std::vector<std::pair<int, int>> picturesDue_; // (camera, detect) whose picture waits for the verdict
};
