#include "app/CameraOrderTable.h"
#include "cameras/CameraFactory.h"
#include "cameras/CameraOrder.h"
#include "tests/cameras/FakeCamera.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

// The eight rows as another program reading SN.db sees them.
QStringList rowsOnDisk()
{
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QStringLiteral("SN.db"));
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        for (int i = 0; i < 8; ++i) {
            query.prepare(QStringLiteral("SELECT value FROM sysparam WHERE name = ?"));
            query.addBindValue(QStringLiteral("serialNB%1").arg(i));
            values.append(
                query.exec() && query.next() ? query.value(0).toString() : QStringLiteral("<missing>"));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return values;
}

// An SN.db as shipped: the eight rows, all "0".
void writeShippedFile()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(QStringLiteral("SN.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE sysparam(name TEXT, value TEXT)")));
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO sysparam VALUES('serialNB%1', '0')").arg(i)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
}

struct SaveCase {
    const char* name;
    QStringList cameraSerials;
    QVector<int> positions;
    QStringList expectedRows;
    QStringList expectedRecord;
};

class CameraOrderSave : public testing::TestWithParam<SaveCase> { };

TEST_P(CameraOrderSave, WritesTheSlotsAndRecordsEachRunningCamera)
{
    const SaveCase& c = GetParam();
    writeShippedFile();
    RecordedRows record;
    {
        CameraOrderTable table;
        ASSERT_TRUE(table.open());
        table.load();
        ASSERT_TRUE(saveCameraOrder(table, c.cameraSerials, record, c.positions));
    }
    EXPECT_EQ(c.expectedRows, rowsOnDisk());
    EXPECT_EQ(c.expectedRecord, record.rows);
}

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
    writeShippedFile();
    RecordedRows record;
    {
        CameraOrderTable table;
        ASSERT_TRUE(table.open());
        table.load();
        ASSERT_TRUE(saveCameraOrder(table, {"SNA000001", "SNB000002"}, record));
        record.rows.clear();
        ASSERT_TRUE(clearCameraOrder(table, 2, record));
    }
    EXPECT_EQ(QStringList({"0", "0", "0", "0", "0", "0", "0", "0"}), rowsOnDisk());
    EXPECT_EQ(QStringList({"Save SN 1: 0", "Save SN 2: 0"}), record.rows);
}

TEST(CameraOrderStore, SavedOrderOrdersTheCamerasAtTheNextStart)
{
    writeShippedFile();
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
        ASSERT_TRUE(saveCameraOrder(table, serials, record, {1, 2, 0}));
    }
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
    EXPECT_EQ(QStringList({"SNB000002", "0", "0", "0", "0", "0", "0", "0"}),
        cameraOrderSlots({"SNA000001", "SNB000002"}, {8, 0}));
    EXPECT_EQ(QStringList({"0", "0", "0", "0", "0", "0", "0", "0"}), cameraOrderSlots({"SNA000001"}, {-1}));
}

} // namespace
