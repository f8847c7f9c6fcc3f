/*
 * Drives the Fotric driver against a thermal camera simulated on loopback addresses, and checks
 * both what the driver reports and what the simulator received. The base fixture starts a
 * simulator with a known scene, finds it by enumeration and creates the driver. A test then opens
 * the camera, makes a call and polls until the effect shows, because settings and readings travel
 * in the background. Faults and scripted answers are set on the simulator, whose request log and
 * stored objects serve as evidence. A second fixture adds a supervisor to follow the camera
 * through a restart and a loss.
 */
#include "cameras/fotric/CameraFotric.h"
#include "app/SystemParams.h"
#include "cameras/CameraSupervisor.h"
#include "cameras/ThermalRegions.h"
#include "cameras/fotric/FotricPalette.h"
#include "cameras/fotric/FotricSettings.h"
#include "tests/cameras/FakeCamera.h"
#include "tests/cameras/LoopbackThermalCamera.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"

#include <QJsonObject>

#include <json/reader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

namespace {

using loopback::eventually;

// User and password keep the values FotricSettings starts with; a test that needs a login sets
// them afterwards.
FotricSettings settingsFor(const QStringList& addresses)
{
    FotricSettings settings;
    settings.addresses = addresses;
    return settings;
}

// The driver reports a camera's address as its serial number, so this is also the text expected
// from SerialNumber() and in the descriptors.
QString addressOf(const ThermalSimulator& simulator)
{
    return QString::fromStdString(simulator.options().host);
}

// The error text is dropped: a body that does not parse shows up in the caller's comparison with
// the expected object.
Json::Value parsed(const std::string& text)
{
    Json::Value value;
    std::istringstream in(text);
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, in, &value, &errors);
    return value;
}

// The keys must be spelled as the driver looks them up: without "funcNO" a request names no region
// and gets an invalid result.
QVariant request(int detect, int region)
{
    return QJsonObject{{QStringLiteral("detect"), detect}, {QStringLiteral("funcNO"), region}};
}

// For an area of detection 1 the type picks the statistic: 1 the average, 2 the maximum, 3 the
// minimum. A region with rectangle false is not programmed into the camera.
ThermalRegion region(int detect, int index, QRect rect, int type = 1, bool rectangle = true)
{
    ThermalRegion r;
    r.detect = detect;
    r.region = index;
    r.rect = rect;
    r.type = type;
    r.rectangle = rectangle;
    return r;
}

// One simulated camera with a hot core in a 30 degree mould, and the driver opened on it.
class FotricCamera : public testing::Test {
protected:
    // Leaves the camera created but not yet opened, so that a test can set a fault or the colour
    // output before it calls Open().
    void SetUp() override
    {
        simulator = loopback::startSimulator();
        ASSERT_TRUE(simulator) << "no free loopback address";
        ThermalScene::Area core;
        core.name = "core";
        // The core covers columns 40 to 59 and rows 30 to 49; the rectangles in the tests are
        // placed against these edges.
        core.x = 40;
        core.y = 30;
        core.width = 20;
        core.height = 20;
        core.fixed = true;
        core.fixed_C = 100;
        simulator->scene().addArea(core);
        // The prototype ends with this function while the camera made from it lives on, so the
        // created driver must not depend on it.
        CameraFotric prototype(settingsFor({addressOf(*simulator)}));
        const QList<CameraDescriptor> found = prototype.Enumerate();
        ASSERT_EQ(found.size(), 1);
        owned = prototype.Create(found.front());
        camera = static_cast<CameraFotric*>(owned.get());
    }

    // Compares the whole path and takes any method, so a GET and a PUT to the same path both
    // count.
    std::vector<ThermalSimulator::Request> requestsTo(const std::string& path) const
    {
        std::vector<ThermalSimulator::Request> matching;
        for (const auto& r : simulator->requests())
            if (r.path == path)
                matching.push_back(r);
        return matching;
    }

    // The reading as a detection gets it: nothing, or degrees as a double.
    std::optional<double> read(int detect, int index)
    {
        QVariant result(-273); // whatever the caller held: the driver must overwrite it
        camera->ReadTemperature(request(detect, index), result);
        // An empty optional keeps "no reading" apart from a reading of 0.0, which the tests must
        // be able to tell from each other.
        if (!result.isValid())
            return std::nullopt;
        EXPECT_EQ(result.userType(), QMetaType::Double);
        return result.toDouble();
    }

    // rfind with position 0 can match only at the start, which makes it a prefix test. The paths
    // keep the order of the request log, so a test can compare the sequence.
    std::vector<std::string> putPaths() const
    {
        std::vector<std::string> sent;
        for (const auto& r : simulator->requests())
            if (r.method == "PUT" && r.path.rfind("/isp/instrument/objects/", 0) == 0)
                sent.push_back(r.path);
        return sent;
    }

    // A point on the 100 degree core and an area half on it, read by its maximum.
    void programCoreAndArea()
    {
        // The point's rectangle has its centre at (49, 39), inside the core. The area covers
        // columns 30 to 49, of which 40 to 49 are core, so its maximum is 100 too. Detection 0
        // region 0 becomes P0 on the camera, detection 1 region 1 becomes R1.
        ThermalRegions regions;
        regions.regions << region(0, 0, QRect(45, 35, 10, 10)) << region(1, 1, QRect(30, 30, 20, 20), 2);
        camera->SetTemperatureRegions(QVariant::fromValue(regions));
    }

    // Members are destroyed in reverse order, so the driver ends before the simulator it talks to.
    // The raw pointer below owns nothing; it gives access to the driver's own methods on the
    // object held by owned.
    std::unique_ptr<ThermalSimulator> simulator;
    std::unique_ptr<CameraInterface> owned;
    CameraFotric* camera = nullptr;
};

TEST(FotricEnumeration, FindsTheAnsweringAddressesInListOrder)
{
    auto first = loopback::startSimulator();
    auto second = loopback::startSimulator();
    ASSERT_TRUE(first && second);
    // Dead addresses stand before and between the answering ones, which sit at positions 1 and 3.
    // A descriptor's index counts the cameras found, not the positions in the list: found[1] has
    // index 1 but is addresses[3].
    const QStringList addresses{
        loopback::deadAddress(), addressOf(*first), loopback::deadAddress(), addressOf(*second)};

    const QList<CameraDescriptor> found = CameraFotric(settingsFor(addresses)).Enumerate();

    ASSERT_EQ(found.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString address = addresses.at(2 * i + 1);
        EXPECT_EQ(found[i].index, i);
        EXPECT_EQ(found[i].typeId, QStringLiteral("fotriccamera_IID"));
        EXPECT_EQ(found[i].serialText(), address.toLatin1());
        EXPECT_EQ(found[i].addressText(), address.toLatin1());
    }
}

TEST(FotricEnumeration, AnEmptyAddressListLooksForNothing)
{
    EXPECT_TRUE(CameraFotric(settingsFor({})).Enumerate().isEmpty());
}

TEST(FotricSettingsFile, AddressesAndLoginComeFromTheInstallationFile)
{
    struct Case {
        const char* ini;
        QStringList addresses;
    };
    // The last case must stay last: the checks after the loop read its user and password from the
    // file it leaves behind. It also shows that an entry that is no address is dropped while its
    // neighbours on both sides are kept.
    const Case cases[] = {
        {"", {}}, // a fresh installation: no host of the plant's network is asked
        {"[rest-thermal-camera]\nuser=u\n", {}},
        {"[rest-thermal-camera]\naddresses=192.168.1.100, 192.168.2.100\n", {"192.168.1.100", "192.168.2.100"}},
        {"[rest-thermal-camera]\naddresses=\n", {}},
        {"[rest-thermal-camera]\naddresses=127.0.0.7\n", {"127.0.0.7"}},
        {"[rest-thermal-camera]\naddresses=10.0.0.1, bad&rm, 10.0.0.2\nuser=u\npassword=p\n",
            {"10.0.0.1", "10.0.0.2"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::writeFile(QStringLiteral("moldmonitor.ini"), c.ini));
        const FotricSettings settings = FotricSettings::read();
        EXPECT_EQ(settings.addresses, c.addresses) << c.ini;
    }
    EXPECT_EQ(FotricSettings::read().user, QStringLiteral("u"));
    EXPECT_EQ(FotricSettings::read().password, QStringLiteral("p"));
}

TEST_F(FotricCamera, OpenReadsTheSizeAndSetsAutomaticCalibration)
{
    ASSERT_TRUE(camera->Open());
    int width = 0, height = 0;
    camera->ImageSize(width, height);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 120);
    // Without colour output a frame takes one byte a pixel, here 19200 bytes.
    EXPECT_EQ(camera->frameLength(), 160 * 120);
    EXPECT_EQ(camera->SerialNumber(), addressOf(*simulator));
    EXPECT_EQ(simulator->calibrationMode(), "auto");
    EXPECT_EQ(camera->Kind(), CAMERA_THERMAL);
}

TEST_F(FotricCamera, OpenFailsWhenTheCameraIsGoneOrRefusesTheLogin)
{
    simulator->setFault(ThermalSimulator::Fault::Refuse);
    EXPECT_FALSE(camera->Open());
    EXPECT_FALSE(camera->connected());

    // A camera that asks for a login the installation does not give.
    ThermalSimulator::Options guarded;
    guarded.user = "operator";
    guarded.password = "s3cret";
    auto locked = loopback::startSimulator(guarded);
    ASSERT_TRUE(locked);
    // Built by hand instead of enumerated: the type and the serial, which carries the address, are
    // enough for Create(). The settings' address list can therefore stay empty.
    CameraDescriptor device;
    device.typeId = CameraFotric::kTypeId;
    device.setSerial(locked->options().host.c_str());
    // The two settings differ in the password alone, and the camera made by Create() logs in with
    // those of the driver it was made from. The different outcome of Open() thus comes from the
    // password.
    FotricSettings wrong = settingsFor({});
    wrong.user = "operator";
    wrong.password = "guess";
    EXPECT_FALSE(CameraFotric(wrong).Create(device)->Open());
    FotricSettings right = wrong;
    right.password = "s3cret";
    EXPECT_TRUE(CameraFotric(right).Create(device)->Open());
}

// The driver reads the whole configuration, changes one key and writes it all back. Exposure and
// gamma arrive as hundredths, so 95 becomes 0.95 and 150 becomes 1.5; gain and sharpness go
// through unchanged.
TEST_F(FotricCamera, EverySetterChangesOneKeyOfTheConfiguration)
{
    struct Case {
        std::function<void(CameraFotric&)> set;
        const char* key;
        Json::Value value;
    };
    const Case cases[] = {
        {[](CameraFotric& c) { c.SetExposure(95); }, "emissivity", 0.95},
        {[](CameraFotric& c) { c.SetGain(25); }, "reflect-t", 25},
        {[](CameraFotric& c) { c.SetSharpness(22); }, "ambient-t", 22},
        {[](CameraFotric& c) { c.SetGamma(150); }, "distance", 1.5},
    };
    ASSERT_TRUE(camera->Open());
    for (const Case& c : cases) {
        // Taken anew in each pass, because the setter before has already changed the
        // configuration.
        const Json::Value before = simulator->configuration();
        simulator->clearRequests();
        c.set(*camera);
        ASSERT_TRUE(eventually([&] { return requestsTo("/isp/instrument/jconfig").size() >= 2; })) << c.key;
        const auto puts = requestsTo("/isp/instrument/jconfig");
        ASSERT_EQ(puts.size(), 2u) << c.key; // the GET, then the PUT
        EXPECT_EQ(puts[1].method, "PUT");
        // Comparing the whole object also catches a key that got lost or was added. Json::Value
        // equality includes the number's type, so 25 has to be sent as an integer, not as 25.0.
        Json::Value expected = before;
        expected[c.key] = c.value;
        EXPECT_EQ(parsed(puts[1].body), expected) << c.key << ": " << puts[1].body;
    }

    simulator->clearRequests();
    camera->AutoExposure();
    EXPECT_TRUE(eventually([&] { return simulator->calibrations() == 1; }));
    EXPECT_EQ(requestsTo("/sensor/cali").at(0).method, "POST");
}

TEST_F(FotricCamera, SettingsWaitForACameraThatDoesNotAnswerAndGoWhenItDoes)
{
    ASSERT_TRUE(camera->Open());
    simulator->setFault(ThermalSimulator::Fault::Stall);
    // Taken at once, sent from the driver's own thread, tried again until the camera answers.
    camera->SetExposure(80);
    camera->SetGamma(250);
    // Neither setter waits for the camera: right after the calls it still holds the emissivity it
    // started with.
    EXPECT_DOUBLE_EQ(simulator->configuration()["emissivity"].asDouble(), 0.95);
    // A request must have reached the stalled camera before the fault is lifted; otherwise a first
    // attempt made afterwards would pass for a retry.
    ASSERT_TRUE(eventually([&] { return !requestsTo("/isp/instrument/jconfig").empty(); }));
    simulator->setFault(ThermalSimulator::Fault::None);
    // Both values are looked for in one snapshot, so writing the second must not undo the first.
    EXPECT_TRUE(eventually([&] {
        const Json::Value c = simulator->configuration();
        return c["emissivity"].asDouble() == 0.8 && c["distance"].asDouble() == 2.5;
    })) << simulator->configuration().toStyledString();
}

// Detection 0 is measured as points and detection 1 as areas, with the region number in the
// object's name: region 3 of detection 0 is P3. The region of detection 2 and the one that is no
// rectangle must lead to no request.
TEST_F(FotricCamera, ProgramsRectanglesOfTheFirstTwoDetectionsOnly)
{
    ASSERT_TRUE(camera->Open());
    // Comes before the regions because the objects take their distance from this setting. The
    // object holds 150 as given, while the camera's configuration holds it as 1.5.
    camera->SetGamma(150);
    ThermalRegions regions;
    ThermalRegion point = region(0, 3, QRect(40, 30, 20, 10));
    point.emissivity = 95;
    point.compensation = -4;
    point.reflection = 25;
    regions.regions << point << region(1, 1, QRect(10, 20, 30, 40)) << region(2, 0, QRect(0, 0, 10, 10))
                    << region(1, 2, QRect(0, 0, 10, 10), 1, false);
    simulator->clearRequests();

    camera->SetTemperatureRegions(QVariant::fromValue(regions));

    const std::vector<std::string> expected{
        "/isp/instrument/objects/points/P3", "/isp/instrument/objects/regions/R1"};
    ASSERT_TRUE(eventually([&] { return putPaths().size() >= expected.size(); }));
    EXPECT_EQ(putPaths(), expected);

    const Json::Value p = simulator->object("points/P3");
    // The point is the centre of the rectangle in whole pixels. Columns 40 to 59 give (40 + 59) /
    // 2 = 49, rows 30 to 39 give 34.
    EXPECT_EQ(p["pos"]["x"].asInt(), 49);
    EXPECT_EQ(p["pos"]["y"].asInt(), 34);
    EXPECT_DOUBLE_EQ(p["emissivity"].asDouble(), 0.95);
    EXPECT_EQ(p["offset"].asInt(), -4);
    EXPECT_EQ(p["reflect-t"].asInt(), 25);
    EXPECT_EQ(p["distance"].asInt(), 150);
    EXPECT_EQ(p["alarm-t"].asInt(), 100);

    const Json::Value r = simulator->object("regions/R1");
    // The far corners are x + width and y + height, here 10 + 30 = 40 and 20 + 40 = 60, not
    // QRect's right() and bottom(), which are one less. The order of the corners is checked as
    // well.
    const double corners[4][2] = {{10, 20}, {10, 60}, {40, 60}, {40, 20}};
    ASSERT_EQ(r["polygon"].size(), 4u);
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(r["polygon"][i]["x"].asDouble(), corners[i][0]) << i;
        EXPECT_DOUBLE_EQ(r["polygon"][i]["y"].asDouble(), corners[i][1]) << i;
    }
    EXPECT_TRUE(r["avg"].asBool() && r["max"].asBool() && r["min"].asBool());
}

TEST_F(FotricCamera, ReadsThePointOrTheRegionStatisticOfItsType)
{
    ASSERT_TRUE(camera->Open());
    // Region 0 lies half on the 100 degree core, half on the 30 degree mould.
    const QRect halfHot(30, 30, 20, 20);
    ThermalRegions regions;
    // The three areas share one rectangle and differ in type, so their readings differ by the
    // statistic alone: average (100 + 30) / 2 = 65, maximum 100, minimum 30.
    regions.regions << region(0, 0, QRect(45, 35, 10, 10)) << region(1, 0, halfHot, 1)
                    << region(1, 1, halfHot, 2) << region(1, 2, halfHot, 3);
    camera->SetTemperatureRegions(QVariant::fromValue(regions));

    struct Case {
        int detect, region;
        double expected;
    };
    // An empty reading never equals a number, so the wait simply goes on until the first value has
    // been fetched.
    for (const Case& c : {Case{0, 0, 100}, Case{1, 0, 65}, Case{1, 1, 100}, Case{1, 2, 30}}) {
        EXPECT_TRUE(eventually([&] { return read(c.detect, c.region) == c.expected; }))
            << "detection " << c.detect << " region " << c.region << " reads "
            << read(c.detect, c.region).value_or(NAN);
    }
    // Detection 2 is never programmed: the camera's R0 belongs to detection 1 and
    // measures somewhere else, so it is no reading of this region.
    EXPECT_EQ(read(2, 0), std::nullopt);
    // Neither is a request that names no region.
    QVariant result(5);
    camera->ReadTemperature(QJsonObject{{QStringLiteral("detect"), 0}}, result);
    EXPECT_FALSE(result.isValid());
}

TEST_F(FotricCamera, AFailedReadingIsNoReadingNotZero)
{
    ASSERT_TRUE(camera->Open());
    programCoreAndArea();
    // Good readings come first, so that their absence later is the effect of the fault.
    ASSERT_TRUE(eventually([&] { return read(0, 0) == 100.0; }));

    for (auto fault : {ThermalSimulator::Fault::Stall, ThermalSimulator::Fault::Refuse}) {
        simulator->setFault(fault);
        // The negation asks whether the optional is empty. A reading of 0.0 would count as a value
        // and keep this from passing. Point and area must both be empty in the same pass.
        EXPECT_TRUE(eventually([&] { return !read(0, 0) && !read(1, 1); }, 5000)) << int(fault);
        simulator->setFault(ThermalSimulator::Fault::None);
        EXPECT_TRUE(eventually([&] { return read(0, 0) == 100.0 && read(1, 1) == 100.0; })) << int(fault);
    }
}

TEST_F(FotricCamera, AnswersThatAreNoTemperatureGiveNoReading)
{
    ASSERT_TRUE(camera->Open());
    programCoreAndArea();
    const std::string pointValue = "/isp/instrument/objects/points/P0?value";
    const std::string areaValue = "/isp/instrument/objects/regions/R1?value";
    struct Case {
        const char* what;
        std::string path; // the scripted value request
        int status;
        std::string body;
        std::optional<double> expected;
    };
    // The range includes its ends: -40 and 2000 are readings, -41 and 2001 are not. 4294967396 is
    // 2^32 + 100, so a conversion through a 32-bit integer could turn it into a plausible 100. The
    // HTTP 500 case carries a good body, so there the status alone must rule it out. An area's
    // statistic has to be an object with its own "t".
    const Case cases[] = {
        {"NaN", pointValue, 200, R"({"t": NaN})", std::nullopt},
        {"infinite", pointValue, 200, R"({"t": 1e999})", std::nullopt},
        {"minus infinity", pointValue, 200, R"({"t": -Infinity})", std::nullopt},
        {"wraps to 100 as an int", pointValue, 200, R"({"t": 4294967396.0})", std::nullopt},
        {"below the range", pointValue, 200, R"({"t": -41})", std::nullopt},
        {"above the range", pointValue, 200, R"({"t": 2001})", std::nullopt},
        {"a string", pointValue, 200, R"({"t": "100"})", std::nullopt},
        {"null", pointValue, 200, R"({"t": null})", std::nullopt},
        {"missing field", pointValue, 200, R"({"temp": 100})", std::nullopt},
        {"not JSON", pointValue, 200, "hot", std::nullopt},
        {"HTTP 500", pointValue, 500, R"({"t": 100})", std::nullopt},
        {"point gone from the camera", pointValue, 404, "", std::nullopt},
        {"area without the statistic", areaValue, 200, R"({"avg": {"t": 65}, "min": {"t": 30}})",
            std::nullopt},
        {"area statistic a number", areaValue, 200, R"({"max": 100})", std::nullopt},
        {"lowest possible", pointValue, 200, R"({"t": -40})", -40.0},
        {"highest possible", pointValue, 200, R"({"t": 2000})", 2000.0},
        {"fractions kept", pointValue, 200, R"({"t": 99.6})", 99.6},
    };
    for (const Case& c : cases) {
        // Leads back from the scripted path to what programCoreAndArea() set up: the point is
        // detection 0 region 0, the area detection 1 region 1.
        const int detect = c.path == pointValue ? 0 : 1;
        const int index = detect == 0 ? 0 : 1;
        // Starts from the real 100 degrees, so what is read next can be put down to the script.
        ASSERT_TRUE(eventually([&] { return read(detect, index) == 100.0; })) << c.what;
        simulator->script("GET", c.path, c.status, c.body);
        EXPECT_TRUE(eventually([&] { return read(detect, index) == c.expected; }, 5000))
            << c.what << ": reads " << read(detect, index).value_or(NAN);
        // And it stays so while the camera answers so.
        for (int i = 0; i < 5; ++i) {
            QThread::msleep(TemperaturePoller::kInterval_ms);
            EXPECT_EQ(read(detect, index), c.expected) << c.what;
        }
        // Without this the scripted answer would stay in place and the next case could not get
        // back to 100.
        simulator->clearScripts();
    }
    // A request that times out is no reading either.
    ASSERT_TRUE(eventually([&] { return read(0, 0) == 100.0; }));
    // The camera does answer, but only after three times the request timeout, when the driver has
    // long given the request up.
    simulator->setFault(ThermalSimulator::Fault::Slow, 3 * TemperaturePoller::kRequestTimeout_ms);
    EXPECT_TRUE(eventually([&] { return !read(0, 0); }, 5000));
    simulator->setFault(ThermalSimulator::Fault::None);
}

// A camera that restarts comes up without the measurement objects it was given
// (or with others of its own): until it has ours again, nothing it reads counts.
class FotricComeback : public FotricCamera {
protected:
    void SetUp() override
    {
        FotricCamera::SetUp();
        // A failed assertion in the base SetUp() returns from that function only, so this one
        // would go on with a null camera.
        ASSERT_NE(camera, nullptr);
        // The slots of one camera lie eight apart: camera index 0 uses 0, 8, 16 and 32, where
        // index 1 would use 1, 9, 17 and 33.
        params[0] = 95; // emissivity
        params[8] = 25; // reflected temperature
        params[16] = 22; // ambient temperature
        params[32] = 150; // distance
        supervisor = std::make_unique<CameraSupervisor>(
            *camera, 0, params, record, clock, QStringLiteral("camera %1 lost, %2"));
        supervisor->setRestoredRecordText(QStringLiteral("camera %1 restored, %2"));
        ASSERT_TRUE(camera->Open());
        // The parameters go on before the regions, because a programmed object carries the
        // distance set at that time.
        supervisor->applyParameters();
        programCoreAndArea();
        ASSERT_TRUE(eventually([&] { return read(0, 0) == 100.0 && read(1, 1) == 100.0; }));
        // Taken after both readings are right, when the objects are known to have arrived.
        given.point = simulator->object("points/P0");
        given.area = simulator->object("regions/R1");
        given.configuration = simulator->configuration();
    }

    int putsOf(const std::string& path) const
    {
        const auto sent = putPaths();
        return static_cast<int>(std::count(sent.begin(), sent.end(), path));
    }

    // Waits for the readings first: they show that the objects are back, so the comparisons after
    // them need no wait of their own. The record row is waited for separately.
    void expectEverythingGivenAgain()
    {
        EXPECT_TRUE(eventually([&] { return read(0, 0) == 100.0 && read(1, 1) == 100.0; }));
        EXPECT_EQ(simulator->object("points/P0"), given.point);
        EXPECT_EQ(simulator->object("regions/R1"), given.area);
        EXPECT_EQ(simulator->configuration(), given.configuration);
        const QString restored = QStringLiteral("camera 1 restored, ") + addressOf(*simulator);
        EXPECT_TRUE(eventually([&] { return record.rows.contains(restored); }))
            << record.rows.join(" | ").toStdString();
    }

    // The supervisor is built on the parameters, the record and the clock; declared after them, it
    // is destroyed before them.
    SystemParams params;
    RecordedRows record;
    ManualClock clock;
    std::unique_ptr<CameraSupervisor> supervisor;
    struct {
        Json::Value point, area, configuration;
    } given;
};

TEST_F(FotricComeback, ARestartedCameraReadsNothingUntilItHasItsPointsAndSettingsAgain)
{
    // It comes up with a point P0 of its own on the cold mould, and takes no objects for a while.
    Json::Value factoryPoint = given.point;
    factoryPoint["pos"]["x"] = 5;
    factoryPoint["pos"]["y"] = 5;
    simulator->script("PUT", "/isp/instrument/objects/", 500, "");
    // Drops the requests of the set-up, so that a point sent from here on is sent because of the
    // restart.
    simulator->clearRequests();
    const std::string before = simulator->bootId();
    ASSERT_TRUE(simulator->restart({{"points/P0", factoryPoint}}));
    ASSERT_NE(simulator->bootId(), before);

    // Noticed by its boot id: the points go again and again. Meanwhile nothing reads
    // but what was measured before the restart, and not even that once it is noticed.
    std::optional<double> wrong;
    const bool retried = eventually([&] {
        // Must be looked up before the readings. The other way round, a reading of 100 taken just
        // before the driver noticed the restart could be counted as wrong.
        const bool noticed = putsOf("/isp/instrument/objects/points/P0") >= 1;
        for (const std::optional<double>& r : {read(0, 0), read(1, 1)})
            if (r && (noticed || *r != 100.0))
                wrong = r;
        // Ends at the first wrong reading or at the second attempt to send the point, so the two
        // outcomes are checked separately below.
        return wrong || putsOf("/isp/instrument/objects/points/P0") >= 2;
    });
    EXPECT_EQ(wrong, std::nullopt) << "read while the camera held other points or none";
    EXPECT_TRUE(retried) << "the points were not sent again";

    simulator->clearScripts();
    expectEverythingGivenAgain();
}

TEST_F(FotricComeback, ACameraBackAfterALossGetsItsPointsAgainEvenUnderTheSameBootId)
{
    supervisor->startGrab();
    supervisor->startWatch();
    int delta = 0;
    // A frame has to arrive first: a camera that is not yet streaming could not be seen to fall
    // silent.
    ASSERT_TRUE(eventually([&] { return camera->FrameDelta(delta); }));

    // Restarted without a new boot id, its stream away long enough to be declared lost.
    simulator->setFault(ThermalSimulator::Fault::DropStream);
    // With the boot id unchanged, the loss of the stream is the one sign that the objects are
    // gone.
    ASSERT_TRUE(simulator->restart({}, true));
    ASSERT_TRUE(eventually([&] {
        // The watches follow the manual clock and happen only as it is advanced; the short sleep
        // gives the driver real time to work in between.
        clock.advance(CameraSupervisor::kWatchInterval_ms);
        QThread::msleep(50);
        return !supervisor->connected();
    }));
    EXPECT_EQ(read(0, 0), std::nullopt);

    simulator->setFault(ThermalSimulator::Fault::None);
    ASSERT_TRUE(eventually([&] {
        clock.advance(CameraSupervisor::kWatchInterval_ms);
        return supervisor->connected();
    }));
    expectEverythingGivenAgain();
}

TEST(FotricPalette, TellingEntriesAndEqualValues)
{
    struct Anchor {
        int index, red, green, blue;
    };
    const Anchor anchors[] = {{0, 0, 15, 20}, {16, 18, 0, 102}, {32, 74, 0, 145}, {64, 161, 8, 154},
        {96, 215, 54, 93}, {128, 220, 114, 22}, {160, 220, 178, 0}, {192, 220, 230, 65}, {224, 220, 230, 189},
        {255, 220, 230, 220}};
    // A ramp 1000..1255 spreads one raw step onto one palette entry.
    std::vector<uint16_t> ramp(256);
    for (int i = 0; i < 256; ++i)
        ramp[static_cast<size_t>(i)] = static_cast<uint16_t>(1000 + i);
    std::vector<uint8_t> out(256 * 4);
    falseColour(ramp.data(), 256, out.data());
    for (const Anchor& a : anchors) {
        const uint8_t* pixel = &out[static_cast<size_t>(a.index) * 4];
        // Pixels are four bytes in the order blue, green, red, zero, while the table above lists
        // red first.
        EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}),
            (std::vector<int>{a.blue, a.green, a.red, 0}))
            << "entry " << a.index;
    }
    // No jumps between the telling entries.
    const auto& palette = thermalPalette();
    // The steps of red and blue are added up. Between entries 0 and 16 red rises by 18 and blue by
    // 82, about 6 an entry when spread evenly.
    for (size_t i = 1; i < palette.size(); ++i)
        EXPECT_LE(
            std::abs(palette[i].red - palette[i - 1].red) + std::abs(palette[i].blue - palette[i - 1].blue),
            12)
            << i;
}

TEST_F(FotricCamera, AFrameOfEqualValuesIsPaletteEntryZero)
{
    // With the core as warm as the mould, smallest and largest value are the same and there is no
    // span to scale by; the driver must still give a defined colour.
    simulator->scene().setTemperature("core", 30); // the whole picture at 30 degrees
    camera->SetColorOutput(true);
    ASSERT_TRUE(camera->Open());
    ASSERT_TRUE(camera->StartGrab());
    // Filled with a pattern that is no palette colour here, so bytes the driver did not write are
    // noticed.
    std::vector<uint8_t> frame(static_cast<size_t>(camera->frameLength()), 0xAA);
    ASSERT_TRUE(eventually([&] { return camera->GrabFrame(frame.data()); }));
    for (size_t i = 0; i < frame.size(); i += 4)
        ASSERT_EQ((std::vector<int>{frame[i], frame[i + 1], frame[i + 2], frame[i + 3]}),
            (std::vector<int>{20, 15, 0, 0}))
            << "pixel " << i / 4;
}

TEST_F(FotricCamera, GreyFramesShowTheHotCoreBrighter)
{
    ASSERT_TRUE(camera->Open());
    ASSERT_TRUE(camera->StartGrab());
    std::vector<uint8_t> frame(static_cast<size_t>(camera->frameLength()));
    ASSERT_TRUE(eventually([&] { return camera->GrabFrame(frame.data()); }));
    // One byte a pixel, row by row, 160 to a row. (50, 40) lies inside the core and (5, 5) well
    // outside it.
    const auto at = [&](int x, int y) { return frame[static_cast<size_t>(y * 160 + x)]; };
    EXPECT_GT(at(50, 40), 150); // the core: the palette's bright end
    EXPECT_LT(at(5, 5), 30); // the mould: its dark end
}

TEST_F(FotricCamera, IsLostWhenFramesStopAndFoundWhenTheyReturn)
{
    ASSERT_TRUE(camera->Open());
    ASSERT_TRUE(camera->StartGrab());
    int delta = 0;
    ASSERT_TRUE(eventually([&] { return camera->FrameDelta(delta); }));

    simulator->setFault(ThermalSimulator::Fault::DropStream);
    // Supervision asks IsAlive once a second while no frame counts; the third miss is a loss.
    unsigned counted = camera->frameCounter();
    ASSERT_TRUE(eventually([&] {
        QThread::msleep(300);
        const bool quiet = camera->frameCounter() == counted;
        counted = camera->frameCounter();
        return quiet;
    }));
    // Takes up what was counted before the silence, so that the IsAlive() calls below find no new
    // frame.
    camera->FrameDelta(delta);
    // These two calls matter for their side effect: each counts as a miss, and the third then
    // reports the loss.
    camera->IsAlive();
    camera->IsAlive();
    EXPECT_FALSE(camera->IsAlive());
    EXPECT_FALSE(camera->Reconnect());

    // The simulator comes back on the same address, because that is where the driver looks for its
    // camera when it reconnects.
    simulator->stop();
    simulator->setFault(ThermalSimulator::Fault::None);
    ASSERT_TRUE(simulator->start()) << "the address was taken while the camera was away";
    EXPECT_TRUE(eventually([&] { return camera->Reconnect(); }));
    EXPECT_TRUE(camera->connected());
}

} // namespace
