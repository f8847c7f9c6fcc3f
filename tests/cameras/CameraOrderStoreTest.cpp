/*
 * Runs the save, clear, confirm and slot layout of the camera order, and compares the database
 * rows and the operation-record lines with expected lists. A database test writes a fresh SN.db
 * with writeShippedSnDb, opens and loads a CameraOrderTable, calls the function under test and
 * reads the file back with snDbRowsOnDisk. There are eight slots, and "0" marks an empty one.
 * Positions count from 0 while the record lines count from 1, so position 0 appears as "Save SN
 * 1". The restart test also passes the stored serials to a CameraFactory.
 */
#include "app/CameraOrderTable.h"
#include "cameras/CameraFactory.h"
#include "cameras/CameraOrder.h"
#include "tests/cameras/FakeCamera.h"
#include "tests/cameras/SnDbFile.h"

#include <gtest/gtest.h>

namespace {

struct SaveCase {
    const char* name;
    QStringList cameraSerials;
    // Zero-based target slot for the camera at the same index in cameraSerials. An empty list
    // leaves the cameras in the order given.
    QVector<int> positions;
    QStringList expectedRows;
    // One line per running camera, not per slot: line n tells what slot n holds after the save. A
    // single camera moved to position 2 therefore gives just "Save SN 1: 0".
    QStringList expectedRecord;
};

class CameraOrderSave : public testing::TestWithParam<SaveCase> { };

TEST_P(CameraOrderSave, WritesTheSlotsAndRecordsEachRunningCamera)
{
    const SaveCase& c = GetParam();
    writeShippedSnDb();
    RecordedRows record;
    {
        // The table lives in an inner block so that it is destroyed before the rows are read back.
        CameraOrderTable table;
        ASSERT_TRUE(table.open());
        table.load();
        ASSERT_TRUE(saveCameraOrder(table, c.cameraSerials, record, c.positions));
    }
    EXPECT_EQ(c.expectedRows, snDbRowsOnDisk());
    EXPECT_EQ(c.expectedRecord, record.rows);
}

// With positions {1, 0} the first serial goes to slot index 1 and the second to index 0, hence the
// crosswise rows. The quote in the last serial would end an SQL string literal if the text were
// pasted into a statement, so the row comes back whole only when the serial is handled as data.
INSTANTIATE_TEST_SUITE_P(Cases, CameraOrderSave,
    testing::Values(SaveCase{"RetrainKeepsDisplayOrder", {"SNA000001", "SNB000002", "SNC000003"}, {},
                        {"SNA000001", "SNB000002", "SNC000003", "0", "0", "0", "0", "0"},
                        {"Save SN 1: SNA000001", "Save SN 2: SNB000002", "Save SN 3: SNC000003"}},
        SaveCase{"SwappedPositionsWriteCrosswise", {"SNA000001", "SNB000002"}, {1, 0},
            {"SNB000002", "SNA000001", "0", "0", "0", "0", "0", "0"},
            {"Save SN 1: SNB000002", "Save SN 2: SNA000001"}},
        SaveCase{"OneCameraMovedToAnotherSlotLeavesItsOwnEmpty", {"SNA000001"}, {2},
            {"0", "0", "SNA000001", "0", "0", "0", "0", "0"}, {"Save SN 1: 0"}},
        SaveCase{"SerialWithAQuoteIsStoredAsItIs", {"SN'; DROP TABLE sysparam; --"}, {},
            {"SN'; DROP TABLE sysparam; --", "0", "0", "0", "0", "0", "0", "0"},
            {"Save SN 1: SN'; DROP TABLE sysparam; --"}}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST(CameraOrderStore, ClearSetsEverySlotToZeroAndRecordsTheRunningCameras)
{
    writeShippedSnDb();
    RecordedRows record;
    {
        CameraOrderTable table;
        ASSERT_TRUE(table.open());
        table.load();
        // Fills two slots first, so that the clear has something to erase.
        ASSERT_TRUE(saveCameraOrder(table, {"SNA000001", "SNB000002"}, record));
        // Drops the lines of the save; what is compared below comes from the clear alone.
        record.rows.clear();
        // The 2 is the number of running cameras: all eight slots become "0", but only two lines
        // are recorded.
        ASSERT_TRUE(clearCameraOrder(table, 2, record));
    }
    EXPECT_EQ(QStringList({"0", "0", "0", "0", "0", "0", "0", "0"}), snDbRowsOnDisk());
    EXPECT_EQ(QStringList({"Save SN 1: 0", "Save SN 2: 0"}), record.rows);
}

TEST(CameraOrderStore, SavedOrderOrdersTheCamerasAtTheNextStart)
{
    writeShippedSnDb();
    FakeCameraWorld world;
    world.devices = {fakeDevice("SNA000001"), fakeDevice("SNB000002"), fakeDevice("SNC000003")};
    RecordedRows record;
    {
        // First run: cameras in probe order; the operator puts the third first.
        CameraOrderTable table;
        ASSERT_TRUE(table.open());
        table.load();
        CameraFactory factory({fakeDriver(world)}, simulatedCameraDriver(), 1);
        factory.start(table.serials(), false);
        QStringList serials;
        for (CameraInterface* camera : factory.cameras())
            serials.append(camera->SerialNumber());
        // Camera 0 goes to slot 1, camera 1 to slot 2 and camera 2 to slot 0, which stores SNC,
        // SNA, SNB.
        ASSERT_TRUE(saveCameraOrder(table, serials, record, {1, 2, 0}));
    }
    // Second start: the table and the factory are new and the devices are still listed in probe
    // order, so the changed order can only have come through the file.
    CameraOrderTable table;
    ASSERT_TRUE(table.open());
    table.load();
    EXPECT_EQ(3, table.storedCount());
    CameraFactory factory({fakeDriver(world)}, simulatedCameraDriver(), 1);
    factory.start(table.serials(), false);
    QStringList order;
    for (CameraInterface* camera : factory.cameras())
        order.append(camera->SerialNumber());
    EXPECT_EQ(QStringList({"SNC000003", "SNA000001", "SNB000002"}), order);
}

TEST(CameraOrderSlots, PositionOutsideTheEightSlotsIsDropped)
{
    // Valid positions are 0 to 7. The 8 drops its own camera only; the second camera still reaches
    // slot 0.
    EXPECT_EQ(QStringList({"SNB000002", "0", "0", "0", "0", "0", "0", "0"}),
        cameraOrderSlots({"SNA000001", "SNB000002"}, {8, 0}));
    EXPECT_EQ(QStringList({"0", "0", "0", "0", "0", "0", "0", "0"}), cameraOrderSlots({"SNA000001"}, {-1}));
}

struct ConfirmCase {
    const char* name;
    QStringList cameraSerials;
    QVector<int> positions;
    CameraOrderOutcome outcome;
    // -1 when no position is used twice. {1, 0, 0, 1} holds two repeats, cameras 1 and 4 on
    // position 1 and cameras 2 and 3 on position 0, and the expected 1 comes from the first pair.
    int repeated;
    QStringList expectedRows;
    QStringList expectedRecord;
};

class CameraOrderConfirm : public testing::TestWithParam<ConfirmCase> { };

TEST_P(CameraOrderConfirm, SavesOnlyWhenEveryCameraHasItsOwnPosition)
{
    const ConfirmCase& c = GetParam();
    writeShippedSnDb();
    RecordedRows record;
    // No case expects -2, so a call that leaves the output unwritten is noticed.
    int repeated = -2;
    {
        CameraOrderTable table;
        ASSERT_TRUE(table.open());
        table.load();
        EXPECT_EQ(c.outcome, confirmCameraOrder(table, c.cameraSerials, c.positions, record, &repeated));
    }
    EXPECT_EQ(c.repeated, repeated);
    EXPECT_EQ(c.expectedRows, snDbRowsOnDisk());
    EXPECT_EQ(c.expectedRecord, record.rows);
}

// The rows before any save; cases that must store nothing expect to find them unchanged.
const QStringList kShipped{"0", "0", "0", "0", "0", "0", "0", "0"};

INSTANTIATE_TEST_SUITE_P(Cases, CameraOrderConfirm,
    testing::Values(ConfirmCase{"OneCamera", {"SNA000001"}, {0}, CameraOrderOutcome::Saved, -1,
                        {"SNA000001", "0", "0", "0", "0", "0", "0", "0"}, {"Save SN 1: SNA000001"}},
        ConfirmCase{"SwapWritesCrosswise", {"SNA000001", "SNB000002"}, {1, 0}, CameraOrderOutcome::Saved, -1,
            {"SNB000002", "SNA000001", "0", "0", "0", "0", "0", "0"},
            {"Save SN 1: SNB000002", "Save SN 2: SNA000001"}},
        ConfirmCase{"SamePositionTwiceSavesNothing", {"SNA000001", "SNB000002"}, {1, 1},
            CameraOrderOutcome::RepeatedPosition, 1, kShipped, {}},
        // Camera 1's position is compared with every later camera before camera 2's is.
        ConfirmCase{"TheFirstCamerasRepeatIsReported", {"SNA000001", "SNB000002", "SNC000003", "SND000004"},
            {1, 0, 0, 1}, CameraOrderOutcome::RepeatedPosition, 1, kShipped, {}},
        // Simulated cameras have no serial number: every slot is stored as "no camera".
        ConfirmCase{"SimulatedCamerasLeaveEverySlotEmpty", {"", ""}, {1, 0}, CameraOrderOutcome::Saved, -1,
            kShipped, {"Save SN 1: 0", "Save SN 2: 0"}}),
    [](const testing::TestParamInfo<ConfirmCase>& info) { return std::string(info.param.name); });

TEST(CameraOrderConfirmFailure, AnOrderThatCannotBeWrittenIsReportedNotSaved)
{
    writeShippedSnDb();
    RecordedRows record;
    CameraOrderTable table; // never opened: SN.db could not be used at start-up
    // The positions differ, so the repeat check cannot be what stops this save. The output pointer
    // for the repeat is left out here, as it is optional.
    EXPECT_EQ(
        CameraOrderOutcome::NotStored, confirmCameraOrder(table, {"SNA000001", "SNB000002"}, {1, 0}, record));
    EXPECT_TRUE(record.rows.isEmpty()) << "the record says only what was stored";
    EXPECT_EQ(kShipped, snDbRowsOnDisk());
}

} // namespace
