/*
 * Checks how the camera serial numbers in slots 0 to 7 are loaded from, stored to and cleared in
 * an SQLite table, and which lines go to the operation record. Most tests prepare the file first,
 * then open and load the table, act on it, and compare both its own view and the rows in the file.
 * Slot numbers start at 0, while the recorded lines count cameras from 1.
 */
#include "app/CameraOrderTable.h"
#include "app/OperationRecord.h"
#include "tests/app/SqliteFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString kFile = QStringLiteral("SN.db");

// Keeps the recorded lines in memory in the order they arrive, so tests can compare text and order
// together.
class RecordedLines : public OperationRecord {
public:
    void insertRecord(const QString& text) override { lines << text; }
    QStringList lines;
};

// Reads the row from the file itself, so a check proves what was written and not merely what the
// table remembers.
QString serialRow(int slot)
{
    return sqlitefiles::value(kFile, QStringLiteral("sysparam"), QStringLiteral("serialNB%1").arg(slot));
}

} // namespace

TEST(CameraOrderTable, CountsValuesOfNineToNinetyNineCharactersAsSerialNumbers)
{
    ASSERT_TRUE(sqlitefiles::writeTable(kFile, QStringLiteral("sysparam"),
        {{"serialNB0", "DA1234567"}, // 9: counts
            {"serialNB1", "12345678"}, // 8: does not
            {"serialNB2", QString(99, 'S')}, // counts
            {"serialNB3", QString(100, 'S')}, // too long
            {"serialNB4", "0"}, {"serialNB5", "00J'12345"}, // a quote is just a character
            {"serialNB6", ""}, {"serialNB7", "0"}}));
    CameraOrderTable table;
    ASSERT_TRUE(table.open());
    table.load();
    // Slots 0, 2 and 5 count; the value in slot 5 has exactly nine characters with its quote. The
    // rejected values read back as "0" below.
    EXPECT_EQ(3, table.storedCount());
    EXPECT_EQ(
        (QStringList{"DA1234567", "0", QString(99, 'S'), "0", "0", "00J'12345", "0", "0"}), table.serials());
    EXPECT_TRUE(table.hasSerial(0));
    EXPECT_FALSE(table.hasSerial(1));
}

TEST(CameraOrderTable, MissingRowsAreAddedAsZero)
{
    ASSERT_TRUE(sqlitefiles::writeTable(kFile, QStringLiteral("sysparam"), {{"serialNB3", "CAM000003"}}));
    CameraOrderTable table;
    ASSERT_TRUE(table.open());
    table.load();
    EXPECT_EQ(1, table.storedCount());
    // Slot 3 is left out because its existing row must survive, which the last check confirms.
    for (int slot : {0, 1, 2, 4, 5, 6, 7})
        EXPECT_EQ(QStringLiteral("0"), serialRow(slot)) << slot;
    EXPECT_EQ(QStringLiteral("CAM000003"), serialRow(3));
}

TEST(CameraOrderTable, StoreWritesEverySlotAndRecordsEachPresentCamera)
{
    ASSERT_TRUE(sqlitefiles::writeTable(
        kFile, QStringLiteral("sysparam"), {{"serialNB0", "OLD000000"}, {"serialNB1", "OLD000001"}}));
    CameraOrderTable table;
    ASSERT_TRUE(table.open());
    table.load();
    RecordedLines record;
    // Both kinds of quote must reach the file unchanged; SQL text pasted together from the values
    // would break on them.
    ASSERT_TRUE(table.store({QStringLiteral("K'2-000001"), QStringLiteral("K2\"000002")}, record));

    EXPECT_EQ(QStringLiteral("K'2-000001"), serialRow(0));
    EXPECT_EQ(QStringLiteral("K2\"000002"), serialRow(1));
    for (int slot = 2; slot < 8; ++slot)
        EXPECT_EQ(QStringLiteral("0"), serialRow(slot)) << slot;
    EXPECT_EQ((QStringList{"Save SN 1: K'2-000001", "Save SN 2: K2\"000002"}), record.lines);
    EXPECT_EQ(2, table.storedCount());
}

TEST(CameraOrderTable, StoreBySlotLeavesGapsAsZero)
{
    CameraOrderTable table;
    ASSERT_TRUE(table.open());
    table.load();
    RecordedLines record;
    // The count of 2 makes the record cover the empty first slot as well, so it gets a line with
    // "0".
    ASSERT_TRUE(table.store({QString(), QStringLiteral("CAMERA0002")}, 2, record));
    EXPECT_EQ(QStringLiteral("0"), serialRow(0));
    EXPECT_EQ(QStringLiteral("CAMERA0002"), serialRow(1));
    EXPECT_EQ((QStringList{"Save SN 1: 0", "Save SN 2: CAMERA0002"}), record.lines);
}

TEST(CameraOrderTable, ClearSetsEverySlotToZeroAndRecordsThePresentCameras)
{
    ASSERT_TRUE(sqlitefiles::writeTable(kFile, QStringLiteral("sysparam"),
        {{"serialNB0", "CAM000000"}, {"serialNB1", "CAM000001"}, {"serialNB2", "CAM000002"}}));
    CameraOrderTable table;
    ASSERT_TRUE(table.open());
    table.load();
    RecordedLines record;
    // Three serials are stored but the count is 2: all eight rows become "0", yet the third camera
    // gets no line.
    ASSERT_TRUE(table.clear(2, record));
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(QStringLiteral("0"), serialRow(slot)) << slot;
    EXPECT_EQ((QStringList{"Save SN 1: 0", "Save SN 2: 0"}), record.lines);
    EXPECT_EQ(0, table.storedCount());
}

TEST(CameraOrderTable, FileThatIsNotADatabaseCannotBeOpenedAndStoresNothing)
{
    // SQLite accepts an empty file as a new database, so the file needs content without a valid
    // header.
    const QByteArray garbage = QByteArray("\x01\x02 not sqlite ").repeated(300);
    ASSERT_TRUE(testsupport::writeFile(kFile, garbage));
    CameraOrderTable table;
    EXPECT_FALSE(table.open());
    // Loading after a failed open must be harmless and leave nothing counted.
    table.load();
    EXPECT_EQ(0, table.storedCount());
    RecordedLines record;
    EXPECT_FALSE(table.store({QStringLiteral("CAM000000")}, record));
    EXPECT_TRUE(record.lines.isEmpty()) << "nothing stored, nothing recorded";
    // The byte comparison shows that neither the failed open nor the refused store touched the
    // file.
    EXPECT_EQ(garbage, testsupport::readFile(kFile));
}
