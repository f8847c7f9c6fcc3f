#include "cameras/CameraSupervisor.h"

#include "app/OperationRecord.h"
#include "app/SystemParams.h"
#include "cameras/CameraInterface.h"

#include <QDebug>
#include <QMetaMethod>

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
    , cameraIndex_(cameraIndex)
    , params_(params)
    , record_(record)
    , lossRecordText_(std::move(lossRecordText))
    , serial_(camera.SerialNumber())
    , watchTimer_(clock.createTimer())
{
    watchTimer_->setSingleShot(false);
    watchTimer_->setCallback([this] { tick(); });
    // Only drivers that re-program a returning camera have the signal.
    const QMetaObject* driver = camera.metaObject();
    const int restored = driver->indexOfSignal("sigMeasurementRestored(bool)");
    if (restored >= 0) {
        const int slot = metaObject()->indexOfSlot("SlotMeasurementRestored(bool)");
        connect(&camera, driver->method(restored), this, metaObject()->method(slot), Qt::QueuedConnection);
    }
}

CameraSupervisor::~CameraSupervisor() = default;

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
    grabbing_ = true;
    camera_.StartGrab();
}

void CameraSupervisor::startGrab()
{
    grabbing_ = true;
    camera_.StartGrab();
}

void CameraSupervisor::startWatch()
{
    watchTimer_->start(kWatchInterval_ms);
}

void CameraSupervisor::tick()
{
    int delta = 0;
    camera_.FrameDelta(delta);
    framesPerSecond_ = delta;
    emit sigFramesPerSecond(delta);

    if (delta == 0 && grabbing_ && connected_) {
        connected_ = camera_.IsAlive();
        if (!connected_) {
            camera_.StopAndClose();
            emit sigCameraLost();
            qWarning() << "camera" << cameraIndex_ + 1 << serial_ << "lost, loss" << lossCounter_;
            record_.insertRecord(lossRecordText_.arg(QString::number(lossCounter_), serial_));
            ++lossCounter_;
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
