#include "cameras/CameraOrder.h"

#include "app/CameraOrderTable.h"

#include <QDebug>

#include <algorithm>

QStringList cameraOrderSlots(const QStringList& cameraSerials, const QVector<int>& positions)
{
    QStringList slotSerials;
    for (int i = 0; i < CameraOrderTable::kSlots; ++i)
        slotSerials.append(QStringLiteral("0"));
    const int cameras = std::min<int>(CameraOrderTable::kSlots, cameraSerials.size());
    for (int k = 0; k < cameras; ++k) {
        const int position = positions.isEmpty() ? k : positions.value(k, -1);
        if (position < 0 || position >= CameraOrderTable::kSlots) {
            qWarning() << "camera" << k + 1 << "has no valid display position" << position << "- not stored";
            continue;
        }
        slotSerials[position] = cameraSerials.at(k);
    }
    return slotSerials;
}

bool saveCameraOrder(CameraOrderTable& table, const QStringList& cameraSerials, OperationRecord& record,
    const QVector<int>& positions)
{
    const int cameras = std::min<int>(CameraOrderTable::kSlots, cameraSerials.size());
    return table.store(cameraOrderSlots(cameraSerials, positions), cameras, record);
}

bool clearCameraOrder(CameraOrderTable& table, int cameraCount, OperationRecord& record)
{
    return table.clear(std::min(cameraCount, static_cast<int>(CameraOrderTable::kSlots)), record);
}
