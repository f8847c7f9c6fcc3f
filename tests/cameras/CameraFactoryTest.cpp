/*
 * Checks how the camera factory turns the devices found by its drivers and a table of stored
 * serials into a list of opened cameras. A table of cases pins down the ordering function alone.
 * The tests after it run start on a FakeCameraWorld, which holds the devices and the serials whose
 * opening fails, and read the outcome back through cameras, camera and devices. The last group
 * covers the fallback to two simulated cameras. Each test builds its own world and factory, so no
 * state passes between them.
 */
#include "cameras/CameraFactory.h"
#include "cameras/simulate/SimulateCamera.h"
#include "tests/cameras/FakeCamera.h"

#include <gtest/gtest.h>

namespace {

QList<CameraDescriptor> devicesWithSerials(const QList<QByteArray>& serials)
{
    QList<CameraDescriptor> devices;
    for (int i = 0; i < serials.size(); ++i) {
        CameraDescriptor device = fakeDevice(serials[i]);
        device.index = i; // tells devices with equal serials apart
        devices.append(device);
    }
    return devices;
}

// Joins serial and index, so a device probed second without a serial reads "#1". This keeps
// devices with equal or empty serials distinguishable in the expected lists.
QStringList describe(const QList<CameraDescriptor>& devices)
{
    QStringList out;
    for (const CameraDescriptor& device : devices)
        out.append(QStringLiteral("%1#%2").arg(QString::fromUtf8(device.serialText())).arg(device.index));
    return out;
}

QStringList serialsOf(const std::vector<CameraInterface*>& cameras)
{
    QStringList out;
    for (CameraInterface* camera : cameras)
        out.append(camera->SerialNumber());
    return out;
}

// The name becomes part of the test name, so it must be unique within the table and hold only
// letters, digits or underscores.
struct OrderCase {
    const char* name;
    QList<QByteArray> devices; // probe order
    QStringList stored; // display order
    QStringList expected; // serial#probe index
};

class CameraOrder : public testing::TestWithParam<OrderCase> { };

TEST_P(CameraOrder, PutsStoredSerialsFirstInTableOrder)
{
    const OrderCase& c = GetParam();
    EXPECT_EQ(c.expected, describe(orderByStoredSerials(devicesWithSerials(c.devices), c.stored)));
}

// A "0" entry stands for an unused place in the table of eight.
const QStringList kNoneStored{"0", "0", "0", "0", "0", "0", "0", "0"};

// The expected lists match a walk over the table from last entry to first that moves each matching
// device to the front. With A#0, D#1, B#2, D#3 and D stored, D#1 goes first and then D#3 passes
// it, giving D#3, D#1, A#0, B#2. The same walk leaves a serial listed twice at its lower entry.
// Empty and "0" entries match nothing, not even a device whose own serial is empty or "0".
INSTANTIATE_TEST_SUITE_P(Cases, CameraOrder,
    testing::Values(OrderCase{"NothingStoredKeepsProbeOrder", {"SNA000001", "SNB000002", "SNC000003"},
                        kNoneStored, {"SNA000001#0", "SNB000002#1", "SNC000003#2"}},
        OrderCase{"StoredDevicesFirstInTableOrderRestInProbeOrder",
            {"SNA000001", "SNB000002", "SNC000003", "SND000004"},
            {"SND000004", "SNB000002", "0", "0", "0", "0", "0", "0"},
            {"SND000004#3", "SNB000002#1", "SNA000001#0", "SNC000003#2"}},
        OrderCase{"EntriesNamingAbsentDevicesLeaveNoGaps", {"SNA000001", "SNB000002", "SNC000003"},
            {"SNX999999", "SNC000003", "SNY999999", "SNA000001", "0", "0", "0", "0"},
            {"SNC000003#2", "SNA000001#0", "SNB000002#1"}},
        OrderCase{"SerialInTwoEntriesEndsAtTheLowerOne", {"SNA000001", "SNB000002", "SNC000003"},
            {"SNB000002", "SNC000003", "SNA000001", "SNC000003", "0", "0", "0", "0"},
            {"SNB000002#1", "SNC000003#2", "SNA000001#0"}},
        OrderCase{"TwoDevicesSharingAStoredSerialBothMoveInReversedOrder",
            {"SNA000001", "SNDUP0000", "SNB000002", "SNDUP0000"},
            {"SNDUP0000", "0", "0", "0", "0", "0", "0", "0"},
            {"SNDUP0000#3", "SNDUP0000#1", "SNA000001#0", "SNB000002#2"}},
        OrderCase{"UnusedEntriesDoNotPullDevicesWithoutSerial", {"SNA000001", "", "0", "SNB000002"},
            {"SNB000002", "", "0", "", "", "", "", ""}, {"SNB000002#3", "SNA000001#0", "#1", "0#2"}},
        OrderCase{"SerialComparedExactly", {"SNA0000011", "SNA000001", "sna000001"},
            {"SNA000001", "0", "0", "0", "0", "0", "0", "0"}, {"SNA000001#1", "SNA0000011#0", "sna000001#2"}},
        OrderCase{"NineDevicesAllStoredDevicesFirst",
            {"SN1000001", "SN2000002", "SN3000003", "SN4000004", "SN5000005", "SN6000006", "SN7000007",
                "SN8000008", "SN9000009"},
            {"SN9000009", "SN8000008", "SN7000007", "SN6000006", "SN5000005", "SN4000004", "SN3000003",
                "SN2000002"},
            {"SN9000009#8", "SN8000008#7", "SN7000007#6", "SN6000006#5", "SN5000005#4", "SN4000004#3",
                "SN3000003#2", "SN2000002#1", "SN1000001#0"}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// For i = 3 this gives SN30000003, so the digit after SN is the probe position counted from one.
QStringList nineSerials()
{
    QStringList serials;
    for (int i = 1; i <= 9; ++i)
        serials.append(
            QStringLiteral("SN") + QString::number(i) + QStringLiteral("000000") + QString::number(i));
    return serials;
}

TEST(CameraFactory, NineDevicesGiveTheFirstEightAfterOrdering)
{
    FakeCameraWorld world;
    for (const QString& serial : nineSerials())
        world.devices.append(fakeDevice(serial.toUtf8()));
    CameraFactory factory({fakeDriver(world)}, simulatedCameraDriver(), 1);

    // The order becomes 9, 1, 2 up to 8, and the limit of eight then drops SN80000008, while
    // devices still reports all nine. If the limit came before the ordering, the stored camera
    // itself would be lost.
    factory.start({"SN90000009", "0", "0", "0", "0", "0", "0", "0"}, false);

    EXPECT_FALSE(factory.simulated());
    EXPECT_EQ(9, factory.devices().size());
    EXPECT_EQ(QStringList({"SN90000009", "SN10000001", "SN20000002", "SN30000003", "SN40000004", "SN50000005",
                  "SN60000006", "SN70000007"}),
        serialsOf(factory.cameras()));
}

TEST(CameraFactory, CameraThatFailsToOpenIsLeftOutAndTheNextMoveUp)
{
    FakeCameraWorld world;
    for (const QString& serial : nineSerials())
        world.devices.append(fakeDevice(serial.toUtf8()));
    world.failingOpen.insert("SN20000002");
    CameraFactory factory({fakeDriver(world)}, simulatedCameraDriver(), 1);

    factory.start(kNoneStored, false);

    // Only the first eight devices are tried, so the ninth does not fill the gap.
    EXPECT_EQ(QStringList({"SN10000001", "SN30000003", "SN40000004", "SN50000005", "SN60000006", "SN70000007",
                  "SN80000008"}),
        serialsOf(factory.cameras()));
    // Positions close up after a failed open: seven cameras fill 0 to 6, so position 7 gives null.
    EXPECT_EQ(factory.cameras()[1], factory.camera(1));
    EXPECT_EQ(nullptr, factory.camera(7));
}

TEST(CameraFactory, ProbesDriversInTableOrderAndOnlyThoseInTheMask)
{
    FakeCameraWorld world;
    // The third driver's device is listed first, so the expected order has to come from the driver
    // table and not from this list.
    world.devices = {fakeDevice("SNTHIRD01", "third_IID"), fakeDevice("SNFIRST01", "first_IID"),
        fakeDevice("SNMASKED1", "masked_IID"), fakeDevice("SNFIRST02", "first_IID")};
    // The mask 2 | 8 | 16 lacks bit 4, so that driver is passed over although its device is
    // present. The absent_IID entry is selected but its last field is null, and start must get
    // past it.
    CameraFactory factory({fakeDriver(world, "first_IID", 2), fakeDriver(world, "masked_IID", 4),
                              fakeDriver(world, "third_IID", 8), {QStringLiteral("absent_IID"), 16, nullptr}},
        simulatedCameraDriver(), 2 | 8 | 16);

    factory.start(kNoneStored, false);

    EXPECT_EQ(QStringList({"SNFIRST01", "SNFIRST02", "SNTHIRD01"}), serialsOf(factory.cameras()));
    EXPECT_NE(nullptr, factory.prototype("first_IID"));
    EXPECT_EQ(nullptr, factory.prototype("masked_IID"));
    EXPECT_EQ("third_IID", factory.cameras()[2]->TypeId());
}

TEST(CameraFactory, ColourOutputIsChosenBeforeOpen)
{
    FakeCameraWorld world;
    world.devices = {fakeDevice("SNCOLOUR1")};
    CameraFactory factory({fakeDriver(world)}, simulatedCameraDriver(), 1);

    // The flag has to reach the camera before it opens, because the frame length depends on it:
    // four bytes per pixel instead of one.
    factory.start(kNoneStored, true);

    ASSERT_EQ(1, factory.cameraCount());
    EXPECT_TRUE(factory.cameras()[0]->colorOutput());
    EXPECT_EQ(world.width * world.height * 4, factory.cameras()[0]->frameLength());
}

struct FallbackCase {
    const char* name;
    QList<QByteArray> devices;
    QSet<QByteArray> failing;
};

class CameraFallback : public testing::TestWithParam<FallbackCase> { };

TEST_P(CameraFallback, GivesTwoSimulatedCameras)
{
    FakeCameraWorld world;
    for (const QByteArray& serial : GetParam().devices)
        world.devices.append(fakeDevice(serial));
    world.failingOpen = GetParam().failing;
    CameraFactory factory({fakeDriver(world)}, simulatedCameraDriver(), 1);

    // Two real serials are stored, so the fallback must work with a filled table as well.
    factory.start({"SNA000001", "SNB000002", "0", "0", "0", "0", "0", "0"}, false);

    EXPECT_TRUE(factory.simulated());
    // This check is fatal because camera(k) gives null past the end and the loop dereferences it.
    ASSERT_EQ(2, factory.cameraCount());
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(SimulateCamera::kTypeId, factory.camera(k)->TypeId());
        EXPECT_EQ(CAMERA_SIMULATED, factory.camera(k)->Kind());
        // Simulated cameras have empty serials, so the index is what tells the two apart.
        EXPECT_EQ(k, factory.camera(k)->descriptor().index);
        EXPECT_EQ(QString(), factory.camera(k)->SerialNumber());
    }
    EXPECT_EQ(2, factory.devices().size());
    EXPECT_NE(nullptr, factory.prototype(SimulateCamera::kTypeId));
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraFallback,
    testing::Values(FallbackCase{"NoDeviceFound", {}, {}},
        FallbackCase{"NoDeviceOpens", {"SNA000001", "SNB000002"}, {"SNA000001", "SNB000002"}}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

} // namespace
