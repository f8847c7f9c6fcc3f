#pragma once

#include "app/OperationRecord.h"
#include "cameras/CameraDrivers.h"

#include <QSet>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>

// Readable failure messages for the Qt strings the tests compare.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Holds a driver call, on whatever thread makes it, for as long as the test keeps
// the gate closed, as a slow SDK would (a vanished camera's stop, a discovery).
// Open by default. A held call gives up after a minute, so a test that gets it
// wrong fails instead of hanging.
class CallGate {
public:
    void close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = false;
        changed_.notify_all();
    }
    // The driver's side.
    void pass()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::minutes(1), [this] { return !closed_; });
        --waiting_;
    }
    bool holding() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_ > 0;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int waiting_ = 0;
};

// A driver family for tests. The devices it "finds" and how they behave come from a
// FakeCameraWorld the test fills in; every call a camera receives is appended to the
// world's call log ("SetGain 12") with the thread it came from, so a test can check
// what was applied, in which order and where. Frames are pushed by the test with
// pushFrame, as an SDK callback would. StopAndClose and Reconnect pass the world's
// gates, which a test closes to make them slow.
struct FakeCameraWorld {
    QList<CameraDescriptor> devices; // what Enumerate reports, per type id
    QSet<QByteArray> failingOpen; // serials whose Open fails
    int width = 64;
    int height = 48;
    std::atomic<bool> reconnectSucceeds{false};
    QStringList calls;
    QList<Qt::HANDLE> callThreads; // of each call
    CallGate stopGate;
    CallGate reconnectGate;
    mutable std::mutex callLock; // guards calls and callThreads

    void log(const QString& call)
    {
        std::lock_guard<std::mutex> lock(callLock);
        calls.append(call);
        callThreads.append(QThread::currentThreadId());
    }
    QStringList callsNow() const
    {
        std::lock_guard<std::mutex> lock(callLock);
        return calls;
    }
    void clearCalls()
    {
        std::lock_guard<std::mutex> lock(callLock);
        calls.clear();
        callThreads.clear();
    }
};

inline CameraDescriptor fakeDevice(
    const QByteArray& serial, const QString& typeId = QStringLiteral("fakecamera_IID"))
{
    CameraDescriptor descriptor;
    descriptor.typeId = typeId;
    descriptor.setSerial(serial);
    return descriptor;
}

class FakeCamera : public CameraInterface {
public:
    FakeCamera(FakeCameraWorld& world, QString typeId)
        : world_(world)
        , typeId_(std::move(typeId))
    { }

    bool Open() override
    {
        log(QStringLiteral("Open"));
        if (world_.failingOpen.contains(descriptor_.serialText()))
            return false;
        allocateFrameBuffer(world_.width, world_.height);
        connected_ = true;
        return true;
    }
    void Close() override { log(QStringLiteral("Close")); }
    bool StartGrab() override
    {
        log(QStringLiteral("StartGrab"));
        return true;
    }
    void StopGrab() override { log(QStringLiteral("StopGrab")); }
    void StopAndClose() override
    {
        log(QStringLiteral("StopAndClose"));
        world_.stopGate.pass();
        connected_ = false;
    }
    bool Reconnect() override
    {
        log(QStringLiteral("Reconnect"));
        world_.reconnectGate.pass();
        connected_ = world_.reconnectSucceeds.load();
        return connected_;
    }
    void SetExposure(int v) override { log(QStringLiteral("SetExposure %1").arg(v)); }
    void SetGain(int v) override { log(QStringLiteral("SetGain %1").arg(v)); }
    void SetSharpness(int v) override { log(QStringLiteral("SetSharpness %1").arg(v)); }
    void SetContrast(int v) override { log(QStringLiteral("SetContrast %1").arg(v)); }
    void SetGamma(int v) override { log(QStringLiteral("SetGamma %1").arg(v)); }
    void SetWdr(bool on) override { log(QStringLiteral("SetWdr %1").arg(on)); }
    void SetMirror(bool h, bool v) override { log(QStringLiteral("SetMirror %1 %2").arg(h).arg(v)); }
    void SetFrameRate(int v) override { log(QStringLiteral("SetFrameRate %1").arg(v)); }
    void SetFreeRunning() override { log(QStringLiteral("SetFreeRunning")); }
    QString TypeId() const override { return typeId_; }
    int Kind() const override { return CAMERA_VISIBLE; }
    bool IsAlive() override
    {
        log(QStringLiteral("IsAlive"));
        return connected_.load();
    }
    QList<CameraDescriptor> Enumerate() override
    {
        QList<CameraDescriptor> found;
        for (const CameraDescriptor& device : world_.devices)
            if (device.typeId == typeId_)
                found.append(device);
        return found;
    }
    std::unique_ptr<CameraInterface> Create(const CameraDescriptor& descriptor) override
    {
        auto camera = std::make_unique<FakeCamera>(world_, typeId_);
        camera->initFrom(descriptor);
        return camera;
    }

    void pushFrame(const QByteArray& bytes)
    {
        deliverFrame(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size());
    }
    // As an SDK's disconnect callback does: only the connected state changes.
    void unplug() { connected_ = false; }

private:
    void log(const QString& call) { world_.log(call); }

    FakeCameraWorld& world_;
    QString typeId_;
};

inline CameraDriverEntry fakeDriver(
    FakeCameraWorld& world, const QString& typeId = QStringLiteral("fakecamera_IID"), unsigned maskBit = 1)
{
    return {typeId, maskBit, [&world, typeId] { return std::make_unique<FakeCamera>(world, typeId); }};
}

// Keeps the operation-record rows in memory.
class RecordedRows : public OperationRecord {
public:
    void insertRecord(const QString& text) override { rows.append(text); }
    QStringList rows;
};
