#pragma once

#include "app/Clock.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <future>
#include <memory>

class CameraInterface;
class OperationRecord;
class QThread;
class SystemParams;

// The camera view's hold on one camera: applies the stored camera parameters and
// watches the camera once a second, declaring it lost when frames stop and IsAlive
// agrees, or when a grabbing camera has sent no frame for the stream-silence limit
// whatever IsAlive says (a stream can die while the control channel still
// answers), and retrying it every second until Reconnect succeeds (then the
// parameters are applied again). The view owns one per camera and shows what it
// signals.
// A driver that gives a camera which came back (after a loss, or restarted by
// itself) its measurement points again says so with a signal
// sigMeasurementRestored(bool restarted); the supervisor logs it and records it.
//
// Letting go of a lost camera (StopAndClose) and bringing it back (Reconnect, a
// discovery on most drivers, and the stored parameters) can take seconds, so they
// run on the supervisor's own worker thread, one job at a time, and report back
// queued. While a job has the driver (driverBusy) nothing on the GUI thread calls
// it: the watch asks nothing, the camera is not live, and calls made through
// useDevice (and the apply* calls) wait until the driver is back. The frame
// hand-over is untouched: the driver's callback thread fills the frame buffer
// under the frame lock as ever, and the station does not grab while a job runs.
// Reconnects of drivers of one type run one at a time across all cameras: the
// drivers keep their last enumeration in process-wide tables.
//
// GUI thread, but for the jobs; the one-second tick and the silence come from the
// Clock. Reads the live parameter block at each application (a job gets a copy of
// it taken when it starts), so changed values are picked up on the next reconnect.
class CameraSupervisor : public QObject {
    Q_OBJECT
public:
    static constexpr int kWatchInterval_ms = 1000;
    // How often the frame counter is looked at between watches. A frame seen
    // there arrived after the previous look: its silence counts from that look,
    // so a silent stream is lost within this of the limit after its last frame
    // (never a whole look or watch later).
    static constexpr int kSilenceCheck_ms = 100;
    // A grabbing camera silent this long is lost. With one look that is 1.8 s,
    // and 0.2 s are left for a busy GUI thread and the record, so a pulled camera
    // is recorded within 2 s of its last frame. Our cameras send several frames a
    // second (the slowest frame-rate level is an eighth of the device's rate);
    // one whose frames come further apart is never judged on less than one and a
    // half of its own frame interval (see silenceLimit_ms). Below one watch
    // interval a tick would call a camera lost that missed one.
    static constexpr int kDefaultStreamSilence_ms = 1700;
    static constexpr int kMinStreamSilence_ms = kWatchInterval_ms;
    static constexpr int kMaxStreamSilence_ms = 60000;
    // The installation's limit: `streamSilenceMs` of the [cameras] group of the
    // settings file; the default when missing or not a number, clamped to the
    // bounds above (each with a log line).
    static int readStreamSilence_ms(const QString& settingsFile = QStringLiteral("moldmonitor.ini"));

    // lossRecordText: the operation-record sentence for a loss in the display
    // language, %1 = loss number (from 1, per camera, never reset), %2 = serial.
    CameraSupervisor(CameraInterface& camera, int cameraIndex, const SystemParams& params,
        OperationRecord& record, Clock& clock, QString lossRecordText, QObject* parent = nullptr);
    ~CameraSupervisor() override;

    // The stored parameters in their fixed order: free running, exposure, gain,
    // contrast, sharpness, gamma, wide dynamic range, frame rate (grab stopped and
    // restarted around it), mirror. Nothing happens while the camera is not present.
    void applyParameters();
    // The tuning alone (exposure, gain, contrast, sharpness, gamma, wide dynamic
    // range, mirror), as a declined settings change gives it back; grabbing goes on.
    void applyTuning();
    // The frame-rate step alone, as a changed "Speed" setting applies it.
    void applyFrameRate();
    // Starts acquisition and marks the view as grabbing.
    void startGrab();
    // The three above and applyTuning wait while a job has the driver.
    // Starts the once-a-second watch.
    void startWatch();
    // One watch pass (the view's TimerFPS).
    void tick();
    // Between watches: notes new frames and declares a counting camera whose
    // stream has been silent for the limit lost at once.
    void checkSilence();

    // The operation-record sentence for a camera that came back and has its settings
    // and measurement points again, in the display language: %1 = camera number
    // (from 1), %2 = serial. Empty (the default): only the log line.
    void setRestoredRecordText(QString text) { restoredRecordText_ = std::move(text); }

    // Clamped as readStreamSilence_ms clamps.
    void setStreamSilence_ms(int silence_ms);
    int streamSilence_ms() const { return streamSilence_ms_; }
    // The silence this camera is lost after: the limit, or for a camera whose
    // frames come further apart, one and a half of its longest recent frame
    // interval and one look, so a slow camera is not lost between two frames.
    // Until a first interval was seen (the first frames after start-up) twice
    // the limit: a camera slower than that needs a longer streamSilenceMs.
    int silenceLimit_ms() const;

    // A job (letting go of the lost camera, or reconnecting it) has the driver.
    bool driverBusy() const { return job_.valid(); }
    // Runs `use` on the driver now, or, while a job has it, as soon as it is
    // back, in the order given.
    void useDevice(std::function<void(CameraInterface&)> use);
    // Blocks until a job in flight has ended and takes its outcome (at the end
    // of the run; tests).
    void waitForDriver();
    // What else may be calling the driver on another thread when a job starts
    // (the station's temperature reads on the detection pool): the job waits
    // for it before it touches the driver.
    void setOtherDriverUse(std::function<std::shared_future<void>()> pending)
    {
        otherDriverUse_ = std::move(pending);
    }

    void setCameraPresent(bool present) { present_ = present; }
    bool cameraPresent() const { return present_; }
    // False from the moment the camera is declared lost until a job brought it back.
    bool connected() const { return connected_; }
    bool grabbing() const { return grabbing_; }
    int lossCounter() const { return lossCounter_; }
    int framesPerSecond() const { return framesPerSecond_; }
    const QString& serial() const { return serial_; }

signals:
    void sigFramesPerSecond(int frames);
    // The camera was just declared lost (the view repaints).
    void sigCameraLost();
    void sigReconnected();

private slots:
    // Queued from the driver's thread.
    void SlotMeasurementRestored(bool restarted);

private:
    // The stored parameters of this camera, as the job gets them.
    struct Settings {
        bool present = true;
        int exposure = 0;
        int gain = 0;
        int contrast = 0;
        int sharpness = 0;
        int gamma = 0;
        bool wideDynamicRange = false;
        int frameRateLevel = 0;
        bool mirrorHorizontal = false;
        bool mirrorVertical = false;
    };
    Settings settings() const;
    static void applyLevels(CameraInterface& camera, const Settings& s);
    static void applyMirror(CameraInterface& camera, const Settings& s);
    // The whole sequence; grabbing is stopped around the frame rate.
    static void applySequence(CameraInterface& camera, const Settings& s);
    void grabStarted();
    // Hands the driver to the worker: StopAndClose first when the camera was
    // just declared lost, then Reconnect and, on success, the parameters.
    void startJob(bool stopFirst);
    // Records and announces a loss; sameLoss: the old loss going on (no new record).
    void declareLost(bool sameLoss);
    // Queued from the worker: the job's outcome, unless waitForDriver took it.
    void jobEnded(quint64 number);
    void takeOutcome(bool connected);
    // The look at now_ms saw `frames` new frames, which arrived after the look
    // at previousLook_ms.
    void framesSeen(qint64 previousLook_ms, qint64 now_ms, unsigned frames);

    class Worker;

    CameraInterface& camera_;
    Clock& clock_;
    int cameraIndex_;
    const SystemParams& params_;
    OperationRecord& record_;
    QString lossRecordText_;
    QString restoredRecordText_;
    QString serial_; // as the camera reported it when the view was built
    std::unique_ptr<ClockTimer> watchTimer_;
    std::unique_ptr<ClockTimer> silenceTimer_;
    std::unique_ptr<Worker> worker_; // started with the first job
    std::future<bool> job_; // of the job in flight: reconnected
    quint64 jobNumber_ = 0;
    bool jobApplies_ = false; // the job in flight applies the parameters after a reconnect
    std::deque<std::function<void(CameraInterface&)>> waiting_; // uses held back by a job
    std::function<std::shared_future<void>()> otherDriverUse_;

    bool present_ = true;
    bool connected_ = true;
    bool grabbing_ = false;
    int lossCounter_ = 1;
    int framesPerSecond_ = 0;
    int streamSilence_ms_ = kDefaultStreamSilence_ms;
    qint64 lastFrame_ms_ = 0; // monotonic: when new frames were last seen, or the start of grabbing
    unsigned lastCounter_ = 0; // the driver's frame counter when last looked at
    bool countsFrames_ = false; // a watch saw counted frames: silence can be judged between watches
    qint64 lastLook_ms_ = 0; // monotonic: the last look at the frame counter
    qint64 lastSighting_ms_
        = -1; // the look that last saw frames in this stream; -1: none since it (re)started
    // The frame intervals of the stream, as the looks saw them (the newest kIntervals).
    static constexpr int kIntervals = 16;
    qint64 intervals_ms_[kIntervals] = {};
    int nextInterval_ = 0;
    bool intervalKnown_ = false; // an interval was seen; kept across reconnects
    bool framesSinceLoss_ = true; // a tick saw frames since the camera was last declared lost
};
