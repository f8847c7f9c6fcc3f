#pragma once

#include "app/OperationRecord.h"
#include "cameras/CameraDrivers.h"

#include <QSet>
#include <QStringList>

#include <ostream>

// Readable failure messages for the Qt strings the tests compare.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// A driver family for tests. The devices it "finds" and how they behave come from a
// FakeCameraWorld the test fills in; every call a camera receives is appended to the
// world's call log ("SetGain 12"), so a test can check what was applied and in which
// order. Frames are pushed by the test with pushFrame, as an SDK callback would.
struct FakeCameraWorld {
    QList<CameraDescriptor> devices; // what Enumerate reports, per type id
    QSet<QByteArray> failingOpen; // serials whose Open fails
    int width = 64;
    int height = 48;
    bool reconnectSucceeds = false;
    QStringList calls;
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
        connected_ = false;
    }
    bool Reconnect() override
    {
        log(QStringLiteral("Reconnect"));
        connected_ = world_.reconnectSucceeds;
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
    void log(const QString& call) { world_.calls.append(call); }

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
