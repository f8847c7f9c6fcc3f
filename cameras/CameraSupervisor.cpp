#include "cameras/CameraSupervisor.h"

#include "app/OperationRecord.h"
#include "app/SystemParams.h"
#include "cameras/CameraInterface.h"

#include <QDebug>
#include <QMetaMethod>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// Parameter numbers of the live block, per camera k where noted.
constexpr int kExposure = 0; // + k
// The per-camera blocks are eight numbers apart, so k must stay within 0..7 or it reaches the next
// block. Camera index 2 has its gain at 10 and its sharpness at 18.
constexpr int kGain = 8; // + k
constexpr int kSharpness = 16; // + k
constexpr int kContrast = 24; // + k
constexpr int kGamma = 32; // + k
constexpr int kMirrorHorizontal = 40; // + k
constexpr int kMirrorVertical = 48; // + k
// One value shared by all cameras, so applyFrameRate() needs no index check.
constexpr int kFrameRateLevel = 139;
constexpr int kWideDynamicRange = 194;

// One lock per driver type for its reconnects: a driver's enumeration fills a
// table that all its instances share.
std::mutex& reconnectLock(const QString& typeId)
{
    static std::mutex guard;
    static std::map<QString, std::unique_ptr<std::mutex>> locks;
    std::lock_guard<std::mutex> lock(guard);
    std::unique_ptr<std::mutex>& family = locks[typeId];
    if (!family)
        family = std::make_unique<std::mutex>();
    return *family;
}

} // namespace

// The supervisor's thread: runs the jobs posted to it one after another.
class CameraSupervisor::Worker {
public:
    explicit Worker(const QString& name)
    {
        thread_.setObjectName(name);
        context_.moveToThread(&thread_);
        thread_.start();
    }
    ~Worker()
    {
        thread_.quit();
        thread_.wait();
    }
    void post(std::function<void()> job)
    {
        QMetaObject::invokeMethod(&context_, std::move(job), Qt::QueuedConnection);
    }

private:
    QThread thread_;
    QObject context_; // lives in thread_
};

CameraSupervisor::CameraSupervisor(CameraInterface& camera, int cameraIndex, const SystemParams& params,
    OperationRecord& record, Clock& clock, QString lossRecordText, QObject* parent)
    : QObject(parent)
    , camera_(camera)
    , clock_(clock)
    , cameraIndex_(cameraIndex)
    , params_(params)
    , record_(record)
    , lossRecordText_(std::move(lossRecordText))
    , serial_(camera.SerialNumber())
    , watchTimer_(clock.createTimer())
    , silenceTimer_(clock.createTimer())
{
    watchTimer_->setSingleShot(false);
    watchTimer_->setCallback([this] { tick(); });
    silenceTimer_->setSingleShot(false);
    silenceTimer_->setCallback([this] { checkSilence(); });
    lastFrame_ms_ = clock_.monotonic_ms();
    lastLook_ms_ = lastFrame_ms_;
    lastCounter_ = camera.frameCounter();
    // Only drivers that re-program a returning camera have the signal.
    const QMetaObject* driver = camera.metaObject();
    const int restored = driver->indexOfSignal("sigMeasurementRestored(bool)");
    if (restored >= 0) {
        const int slot = metaObject()->indexOfSlot("SlotMeasurementRestored(bool)");
        connect(&camera, driver->method(restored), this, metaObject()->method(slot), Qt::QueuedConnection);
    }
}

CameraSupervisor::~CameraSupervisor()
{
    // The job must have let go of the driver before its owner can go; what
    // waited for the driver is of no use any more.
    if (job_.valid())
        job_.wait();
    waiting_.clear();
}

int CameraSupervisor::readStreamSilence_ms(const QString& settingsFile)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    const QString key = QStringLiteral("cameras/streamSilenceMs");
    if (!settings.contains(key))
        return kDefaultStreamSilence_ms;
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    if (!ok) {
        qWarning() << settingsFile << ": cameras streamSilenceMs is not a number; the default"
                   << kDefaultStreamSilence_ms << "ms is used";
        return kDefaultStreamSilence_ms;
    }
    const int clamped = std::clamp(value, kMinStreamSilence_ms, kMaxStreamSilence_ms);
    if (clamped != value)
        qWarning() << settingsFile << ": cameras streamSilenceMs" << value << "is outside"
                   << kMinStreamSilence_ms << ".." << kMaxStreamSilence_ms << ";" << clamped << "ms is used";
    return clamped;
}

void CameraSupervisor::setStreamSilence_ms(int silence_ms)
{
    streamSilence_ms_ = std::clamp(silence_ms, kMinStreamSilence_ms, kMaxStreamSilence_ms);
}

int CameraSupervisor::silenceLimit_ms() const
{
    const qint64 longest = *std::max_element(std::begin(intervals_ms_), std::end(intervals_ms_));
    if (!intervalKnown_)
        return std::min(2 * streamSilence_ms_, kMaxStreamSilence_ms);
    const qint64 own = longest + longest / 2 + kSilenceCheck_ms;
    return int(std::clamp<qint64>(own, streamSilence_ms_, kMaxStreamSilence_ms));
}

void CameraSupervisor::grabStarted()
{
    // The silence counts from the moment frames are asked for; the wait for the
    // first frame is no frame interval.
    grabbing_ = true;
    lastFrame_ms_ = clock_.monotonic_ms();
    lastSighting_ms_ = -1;
}

void CameraSupervisor::framesSeen(qint64 previousLook_ms, qint64 now_ms, unsigned frames)
{
    // They arrived after the previous look: judged from there, the silence is
    // never longer than the real one, and shorter by at most one look.
    lastFrame_ms_ = std::max(previousLook_ms, lastFrame_ms_);
    if (lastSighting_ms_ >= 0 && frames > 0) {
        intervals_ms_[nextInterval_] = (now_ms - lastSighting_ms_) / qint64(frames);
        nextInterval_ = (nextInterval_ + 1) % kIntervals;
        intervalKnown_ = true;
    }
    lastSighting_ms_ = now_ms;
    framesSinceLoss_ = true;
}

void CameraSupervisor::SlotMeasurementRestored(bool restarted)
{
    qInfo() << "camera" << cameraIndex_ + 1 << serial_ << (restarted ? "restarted," : "came back,")
            << "its settings and measurement points were sent again";
    if (!restoredRecordText_.isEmpty())
        record_.insertRecord(restoredRecordText_.arg(QString::number(cameraIndex_ + 1), serial_));
}

CameraSupervisor::Settings CameraSupervisor::settings() const
{
    Settings s;
    s.present = present_ && cameraIndex_ >= 0 && cameraIndex_ < 8;
    if (!s.present)
        return s;
    const int k = cameraIndex_;
    s.exposure = params_[kExposure + k];
    s.gain = params_[kGain + k];
    s.contrast = params_[kContrast + k];
    s.sharpness = params_[kSharpness + k];
    s.gamma = params_[kGamma + k];
    s.wideDynamicRange = params_[kWideDynamicRange] != 0;
    s.frameRateLevel = params_[kFrameRateLevel];
    s.mirrorHorizontal = params_[kMirrorHorizontal + k] != 0;
    s.mirrorVertical = params_[kMirrorVertical + k] != 0;
    return s;
}

void CameraSupervisor::applyLevels(CameraInterface& camera, const Settings& s)
{
    camera.SetExposure(s.exposure);
    camera.SetGain(s.gain);
    camera.SetContrast(s.contrast);
    camera.SetSharpness(s.sharpness);
    camera.SetGamma(s.gamma);
    camera.SetWdr(s.wideDynamicRange);
}

void CameraSupervisor::applyMirror(CameraInterface& camera, const Settings& s)
{
    camera.SetMirror(s.mirrorHorizontal, s.mirrorVertical);
}

void CameraSupervisor::applySequence(CameraInterface& camera, const Settings& s)
{
    camera.SetFreeRunning();
    applyLevels(camera, s);
    camera.StopGrab();
    camera.SetFrameRate(s.frameRateLevel);
    camera.StartGrab();
    applyMirror(camera, s);
}

void CameraSupervisor::applyParameters()
{
    if (driverBusy()) {
        waiting_.push_back([this](CameraInterface&) { applyParameters(); });
        return;
    }
    const Settings s = settings();
    if (!s.present)
        return;
    camera_.SetFreeRunning();
    applyLevels(camera_, s);
    applyFrameRate();
    applyMirror(camera_, s);
}

void CameraSupervisor::applyTuning()
{
    if (driverBusy()) {
        waiting_.push_back([this](CameraInterface&) { applyTuning(); });
        return;
    }
    const Settings s = settings();
    if (!s.present)
        return;
    applyLevels(camera_, s);
    applyMirror(camera_, s);
}

void CameraSupervisor::applyFrameRate()
{
    if (driverBusy()) {
        waiting_.push_back([this](CameraInterface&) { applyFrameRate(); });
        return;
    }
    if (!present_)
        return;
    grabbing_ = false;
    camera_.StopGrab();
    camera_.SetFrameRate(params_[kFrameRateLevel]);
    grabStarted();
    camera_.StartGrab();
}

void CameraSupervisor::startGrab()
{
    if (driverBusy()) {
        waiting_.push_back([this](CameraInterface&) { startGrab(); });
        return;
    }
    grabStarted();
    camera_.StartGrab();
}

void CameraSupervisor::useDevice(std::function<void(CameraInterface&)> use)
{
    if (!use)
        return;
    if (driverBusy()) {
        waiting_.push_back(std::move(use));
        return;
    }
    use(camera_);
}

void CameraSupervisor::startWatch()
{
    watchTimer_->start(kWatchInterval_ms);
    lastLook_ms_ = clock_.monotonic_ms();
    silenceTimer_->start(kSilenceCheck_ms);
}

void CameraSupervisor::checkSilence()
{
    if (driverBusy())
        return;
    const qint64 now_ms = clock_.monotonic_ms();
    const unsigned counter = camera_.frameCounter();
    const qint64 previousLook_ms = lastLook_ms_;
    lastLook_ms_ = now_ms;
    if (counter != lastCounter_) {
        const unsigned frames = counter - lastCounter_;
        lastCounter_ = counter;
        framesSeen(previousLook_ms, now_ms, frames);
        return;
    }
    // A driver that replays pictures without counting is judged by the watch alone.
    if (!countsFrames_ || !grabbing_ || !connected_)
        return;
    const qint64 silent_ms = now_ms - lastFrame_ms_;
    if (silent_ms < silenceLimit_ms())
        return;
    connected_ = false;
    lastSighting_ms_ = -1; // the outage is no frame interval
    qWarning() << "camera" << cameraIndex_ + 1 << serial_ << "sent no frame for" << silent_ms << "ms";
    declareLost(!framesSinceLoss_);
    startJob(true);
}

void CameraSupervisor::declareLost(bool sameLoss)
{
    // Recorded before the driver lets go of the device: on a camera that
    // vanished mid-stream that takes seconds.
    framesSinceLoss_ = false;
    if (!sameLoss) {
        qWarning() << "camera" << cameraIndex_ + 1 << serial_ << "lost, loss" << lossCounter_;
        record_.insertRecord(lossRecordText_.arg(QString::number(lossCounter_), serial_));
        ++lossCounter_;
    }
    emit sigCameraLost();
}

void CameraSupervisor::tick()
{
    if (driverBusy()) {
        // The worker has the driver: nothing is asked of it until the job ends.
        framesPerSecond_ = 0;
        emit sigFramesPerSecond(0);
        return;
    }
    int delta = 0;
    // A driver that replays pictures reports frames without counting them.
    const bool frames = camera_.FrameDelta(delta) || delta != 0;
    // Frames with a count: the counter tells of every frame between watches.
    // A driver that replays pictures reports frames without one (its counter
    // moves only when it changes its picture).
    if (frames)
        countsFrames_ = delta > 0;
    framesPerSecond_ = delta;
    emit sigFramesPerSecond(delta);
    const qint64 now_ms = clock_.monotonic_ms();
    if (frames) {
        // A counting driver's frames were timed when they were seen between watches.
        if (!countsFrames_)
            lastFrame_ms_ = now_ms;
        framesSinceLoss_ = true;
    }

    bool justLost = false;
    if (!frames && grabbing_ && connected_) {
        connected_ = camera_.IsAlive();
        bool sameLoss = false;
        const qint64 silent_ms = now_ms - lastFrame_ms_;
        if (connected_ && silent_ms >= silenceLimit_ms()) {
            // Its control channel answers, but nothing it sends reaches us.
            connected_ = false;
            // A reconnect that brought no frame is the old loss going on, not a new one.
            sameLoss = !framesSinceLoss_;
            qWarning() << "camera" << cameraIndex_ + 1 << serial_ << "answers but sent no frame for"
                       << silent_ms << "ms";
        }
        if (!connected_) {
            lastSighting_ms_ = -1;
            declareLost(sameLoss);
            justLost = true;
        }
    }
    if (!connected_)
        startJob(justLost);
}

void CameraSupervisor::startJob(bool stopFirst)
{
    if (!worker_)
        worker_ = std::make_unique<Worker>(QStringLiteral("camera %1 watch").arg(cameraIndex_ + 1));
    const Settings applied = settings();
    jobApplies_ = applied.present;
    const std::shared_future<void> other = otherDriverUse_ ? otherDriverUse_() : std::shared_future<void>();
    auto outcome = std::make_shared<std::promise<bool>>();
    job_ = outcome->get_future();
    const quint64 number = ++jobNumber_;
    CameraInterface* camera = &camera_;
    std::mutex* family = &reconnectLock(camera_.TypeId());
    worker_->post([this, camera, family, stopFirst, applied, other, outcome, number] {
        if (other.valid())
            other.wait();
        if (stopFirst)
            camera->StopAndClose();
        bool connected = false;
        {
            std::lock_guard<std::mutex> lock(*family);
            connected = camera->Reconnect();
        }
        if (connected && applied.present)
            applySequence(*camera, applied);
        // Posted before the outcome is set: until then this object waits for
        // the job (its destructor does) and is still there to post to.
        QMetaObject::invokeMethod(
            this, [this, number] { jobEnded(number); }, Qt::QueuedConnection);
        outcome->set_value(connected);
    });
}

void CameraSupervisor::jobEnded(quint64 number)
{
    if (!job_.valid() || number != jobNumber_)
        return; // waitForDriver took it
    takeOutcome(job_.get());
}

void CameraSupervisor::waitForDriver()
{
    if (job_.valid())
        takeOutcome(job_.get());
}

void CameraSupervisor::takeOutcome(bool connected)
{
    connected_ = connected;
    if (connected) {
        qInfo() << "camera" << cameraIndex_ + 1 << serial_ << "reconnected";
        // The parameters restarted the stream: the silence counts from there.
        if (jobApplies_)
            grabStarted();
        emit sigReconnected();
    }
    // What waited for the driver, in its order.
    while (!waiting_.empty() && !driverBusy()) {
        std::function<void(CameraInterface&)> use = std::move(waiting_.front());
        waiting_.pop_front();
        use(camera_);
    }
}
