/*
 * Turns the display positions chosen for the running cameras into the eight stored slots and hands
 * them to the order table. Confirming checks for a repeated position first, then saves through the
 * same path as saveCameraOrder(). The "0" that fills unused slots is what orderByStoredSerials()
 * skips at the next start.
 */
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
        // A non-empty list shorter than the serials gives -1 for the missing cameras, which are
        // then dropped. Serials A, B with positions 2, 0 give B, "0", A and five more "0".
        const int position = positions.isEmpty() ? k : positions.value(k, -1);
        if (position < 0 || position >= CameraOrderTable::kSlots) {
            qWarning() << "camera" << k + 1 << "has no valid display position" << position << "- not stored";
            continue;
        }
        // With a repeated position the later camera overwrites the earlier one;
        // confirmCameraOrder() rules that out beforehand.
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

int firstRepeatedPosition(const QVector<int>& positions)
{
    // Positions 3, 1, 1, 3 return 3, since the first camera is compared with all others before the
    // second.
    for (int i = 0; i + 1 < positions.size(); ++i)
        for (int j = i + 1; j < positions.size(); ++j)
            if (positions[i] == positions[j])
                return positions[i];
    return -1;
}

CameraOrderOutcome confirmCameraOrder(CameraOrderTable& table, const QStringList& cameraSerials,
    const QVector<int>& positions, OperationRecord& record, int* repeatedPosition)
{
    const int repeated = firstRepeatedPosition(positions);
    if (repeatedPosition)
        *repeatedPosition = repeated;
    if (repeated >= 0)
        return CameraOrderOutcome::RepeatedPosition;
    if (!saveCameraOrder(table, cameraSerials, record, positions)) {
        qWarning() << "camera order chosen on the screen was not saved";
        return CameraOrderOutcome::NotStored;
    }
    return CameraOrderOutcome::Saved;
}
