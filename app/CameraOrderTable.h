#pragma once

#include <QString>
#include <QStringList>

class OperationRecord;

// The camera order store SN.db: rows "serialNB0".."serialNB7" of its table
// sysparam hold the serial number of the camera shown at each display position,
// or "0" for none. Cameras found at start-up are ordered by it.
//
// Owns the "dbT" connection. GUI thread only; no locking.
class CameraOrderTable {
public:
    static constexpr int kSlots = 8;
    static constexpr int kMinSerialChars = 9; // shorter values are not serial numbers
    static constexpr int kMaxSerialChars = 99; // the slot holds 100 bytes with its zero

    explicit CameraOrderTable(const QString& connectionName = QStringLiteral("dbT"));
    ~CameraOrderTable();
    CameraOrderTable(const CameraOrderTable&) = delete;
    CameraOrderTable& operator=(const CameraOrderTable&) = delete;

    // Opens the file and checks that it is a database; false when it cannot be
    // used (the connection then stays closed for this run).
    bool open(const QString& fileName = QStringLiteral("SN.db"));
    void close();
    bool isOpen() const;

    // Reads the eight rows; missing rows are added with "0". Without an open
    // file every slot is empty.
    void load();
    // The number of stored serial numbers (parameter 134).
    int storedCount() const;
    // The eight slots in display order; "0" where no serial number is stored.
    QStringList serials() const { return entries_; }
    bool hasSerial(int slot) const;

    // Stores the given serial numbers by display slot (a missing or empty entry
    // becomes "0") in one transaction and records "Save SN %1: %2" for every
    // slot below presentCameraCount. False when nothing could be written.
    bool store(const QStringList& slotSerials, int presentCameraCount, OperationRecord& record);
    bool store(const QStringList& serialsInDisplayOrder, OperationRecord& record)
    {
        return store(serialsInDisplayOrder, static_cast<int>(serialsInDisplayOrder.size()), record);
    }
    // Every slot becomes "0"; every present camera is recorded with "0".
    bool clear(int presentCameraCount, OperationRecord& record);

    static bool countsAsSerial(const QString& value);

private:
    QString connectionName_;
    QStringList entries_;
};
