#pragma once

#include <QStringList>
#include <QVector>

class CameraOrderTable;
class OperationRecord;

// Saving and clearing the stored camera order (SN.db). The new order takes effect at
// the next start, when the factory orders the devices by it. GUI thread only.

// The eight display slots for the running cameras: camera k (serial cameraSerials[k])
// goes to slot positions[k], every other slot is "0". Without positions camera k keeps
// slot k, which is what re-training stores. A position outside 0..7 is dropped.
QStringList cameraOrderSlots(const QStringList& cameraSerials, const QVector<int>& positions = {});

// Writes the slots above and records "Save SN k: serial" for the first
// cameraSerials.size() slots. False when SN.db could not be written.
bool saveCameraOrder(CameraOrderTable& table, const QStringList& cameraSerials, OperationRecord& record,
    const QVector<int>& positions = {});

// Every slot becomes "0"; each running camera's slot is recorded with "0".
bool clearCameraOrder(CameraOrderTable& table, int cameraCount, OperationRecord& record);

// The first display position chosen for two cameras (checked in camera order,
// each against the ones after it), or -1 when every camera has its own.
int firstRepeatedPosition(const QVector<int>& positions);

enum class CameraOrderOutcome { Saved, RepeatedPosition, NotStored };

// Confirm of the camera order screen: camera k (serial cameraSerials[k]) to
// positions[k]. A position chosen twice saves nothing (repeatedPosition, when
// given, gets it); otherwise the order is saved as saveCameraOrder does.
CameraOrderOutcome confirmCameraOrder(CameraOrderTable& table, const QStringList& cameraSerials,
    const QVector<int>& positions, OperationRecord& record, int* repeatedPosition = nullptr);
