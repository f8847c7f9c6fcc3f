#include "cameras/CameraSupervisor.h"

#include "app/OperationRecord.h"
#include "app/SystemParams.h"
#include "cameras/CameraInterface.h"

#include <QDebug>
#include <QMetaMethod>
#include <QSettings>

#include <algorithm>

namespace {

// Parameter numbers of the live block, per camera k where noted.
constexpr int kExposure = 0; // + k
constexpr int kGain = 8; // + k
constexpr int kSharpness = 16; // + k
constexpr int kContrast = 24; // + k
constexpr int kGamma = 32; // + k
constexpr int kMirrorHorizontal = 40; // + k
constexpr int kMirrorVertical = 48; // + k
constexpr int kFrameRateLevel = 139;
constexpr int kWideDynamicRange = 194;

} // namespace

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
{
    watchTimer_->setSingleShot(false);
    watchTimer_->setCallback([this] { tick(); });
    lastFrame_ms_ = clock_.monotonic_ms();
    // Only drivers that re-program a returning camera have the signal.
    const QMetaObject* driver = camera.metaObject();
    const int restored = driver->indexOfSignal("sigMeasurementRestored(bool)");
    if (restored >= 0) {
        const int slot = metaObject()->indexOfSlot("SlotMeasurementRestored(bool)");
        connect(&camera, driver->method(restored), this, metaObject()->method(slot), Qt::QueuedConnection);
    }
}

CameraSupervisor::~CameraSupervisor() = default;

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

void CameraSupervisor::grabStarted()
{
    // The silence counts from the moment frames are asked for.
    grabbing_ = true;
    lastFrame_ms_ = clock_.monotonic_ms();
}

void CameraSupervisor::SlotMeasurementRestored(bool restarted)
{
    qInfo() << "camera" << cameraIndex_ + 1 << serial_ << (restarted ? "restarted," : "came back,")
            << "its settings and measurement points were sent again";
    if (!restoredRecordText_.isEmpty())
        record_.insertRecord(restoredRecordText_.arg(QString::number(cameraIndex_ + 1), serial_));
}

void CameraSupervisor::applyParameters()
{
    if (!present_ || cameraIndex_ < 0 || cameraIndex_ >= 8)
        return;
    camera_.SetFreeRunning();
    applyLevels();
    applyFrameRate();
    applyMirror();
}

void CameraSupervisor::applyTuning()
{
    if (!present_ || cameraIndex_ < 0 || cameraIndex_ >= 8)
        return;
    applyLevels();
    applyMirror();
}

void CameraSupervisor::applyLevels()
{
    const int k = cameraIndex_;
    camera_.SetExposure(params_[kExposure + k]);
    camera_.SetGain(params_[kGain + k]);
    camera_.SetContrast(params_[kContrast + k]);
    camera_.SetSharpness(params_[kSharpness + k]);
    camera_.SetGamma(params_[kGamma + k]);
    camera_.SetWdr(params_[kWideDynamicRange] != 0);
}

void CameraSupervisor::applyMirror()
{
    const int k = cameraIndex_;
    camera_.SetMirror(params_[kMirrorHorizontal + k] != 0, params_[kMirrorVertical + k] != 0);
}

void CameraSupervisor::applyFrameRate()
{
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
    grabStarted();
    camera_.StartGrab();
}

void CameraSupervisor::startWatch()
{
    watchTimer_->start(kWatchInterval_ms);
}

void CameraSupervisor::tick()
{
    int delta = 0;
    // A driver that replays pictures reports frames without counting them.
    const bool frames = camera_.FrameDelta(delta) || delta != 0;
    framesPerSecond_ = delta;
    emit sigFramesPerSecond(delta);
    const qint64 now_ms = clock_.monotonic_ms();
    if (frames) {
        lastFrame_ms_ = now_ms;
        framesSinceLoss_ = true;
    }

    if (!frames && grabbing_ && connected_) {
        connected_ = camera_.IsAlive();
        bool sameLoss = false;
        const qint64 silent_ms = now_ms - lastFrame_ms_;
        if (connected_ && silent_ms >= streamSilence_ms_) {
            // Its control channel answers, but nothing it sends reaches us.
            connected_ = false;
            // A reconnect that brought no frame is the old loss going on, not a new one.
            sameLoss = !framesSinceLoss_;
            qWarning() << "camera" << cameraIndex_ + 1 << serial_ << "answers but sent no frame for"
                       << silent_ms << "ms";
        }
        if (!connected_) {
            // Recorded before the driver lets go of the device: on a camera
            // that vanished mid-stream that can take seconds.
            framesSinceLoss_ = false;
            if (!sameLoss) {
                qWarning() << "camera" << cameraIndex_ + 1 << serial_ << "lost, loss" << lossCounter_;
                record_.insertRecord(lossRecordText_.arg(QString::number(lossCounter_), serial_));
                ++lossCounter_;
            }
            camera_.StopAndClose();
            emit sigCameraLost();
        }
    }
    if (!connected_) {
        connected_ = camera_.Reconnect();
        if (connected_) {
            qInfo() << "camera" << cameraIndex_ + 1 << serial_ << "reconnected";
            applyParameters();
            emit sigReconnected();
        }
    }
}
