// The GigE Vision camera simulator as a commissioning engineer meets it: a
// feature tree a GenICam browser can walk, and frames that change as a live
// sensor's do.
// Aravis (GLib) before Qt, whose "signals" keyword would break GLib's headers.
#include <arv.h>

#include "cameras/genicam/GenicamCamera.h"
#include "tests/cameras/gige/GigeLoopback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

using namespace gigetest;

namespace {

// Every feature reachable from Root, as arv-tool-0.8 features walks it.
std::set<std::string> featuresUnderRoot(const std::string& xml)
{
    std::set<std::string> found;
    ArvGc* genicam = arv_gc_new(nullptr, xml.data(), xml.size());
    if (!genicam)
        return found;
    std::function<void(const char*)> walk = [&](const char* name) {
        ArvGcNode* node = arv_gc_get_node(genicam, name);
        if (!node || !found.insert(name).second)
            return;
        if (ARV_IS_GC_CATEGORY(node)) {
            for (const GSList* item = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); item; item = item->next)
                walk(static_cast<const char*>(item->data));
        }
    };
    walk("Root");
    g_object_unref(genicam);
    return found;
}

TEST(GigeSimulator, FeatureTreeUnderRootHoldsEveryFeatureTheDriversUse)
{
    const std::set<std::string> reachable = featuresUnderRoot(gigesim::genicamXml(cameraOptions("SIMG00001", 2)));
    const char* features[] = {"DeviceVendorName", "DeviceModelName", "DeviceSerialNumber", "Width", "Height",
        "WidthMax", "HeightMax", "PixelFormat", "PayloadSize", "AcquisitionMode", "AcquisitionStart",
        "AcquisitionStop", "AcquisitionFrameRate", "AcquisitionFrameRateEnable", "TriggerSelector", "TriggerMode",
        "TriggerSource", "TriggerSoftware", "ExposureTime", "ExposureAuto", "Gain", "GainAuto", "Gamma",
        "GammaEnable", "Sharpness", "SharpnessEnable", "Contrast", "UserSetSelector", "UserSetLoad",
        "GevHeartbeatTimeout"};
    for (const char* feature : features)
        EXPECT_EQ(1u, reachable.count(feature)) << feature << " is not under Root";
}

class GigeSimulatorFrames : public Loopback { };

// Two frames of the same scene differ a little, as a sensor's noise makes them,
// and never by more than that.
TEST_F(GigeSimulatorFrames, FramesOfTheSameSceneAreNeverBitIdentical)
{
    addCamera(cameraOptions("SIMN00001", 2, false));
    GenicamCamera prototype;
    auto camera = openCamera(prototype, "SIMN00001", false);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->StartGrab());
    const size_t length = static_cast<size_t>(camera->frameLength());
    std::vector<uint8_t> first(length), second(length);
    ASSERT_TRUE(waitFor([&] { return camera->GrabFrame(first.data()); }));
    ASSERT_TRUE(waitFor([&] { return camera->GrabFrame(second.data()); }));
    size_t differing = 0;
    int largest = 0;
    for (size_t i = 0; i < length; ++i) {
        const int difference = std::abs(int(first[i]) - int(second[i]));
        differing += difference != 0;
        largest = std::max(largest, difference);
    }
    EXPECT_GT(differing, length / 10) << "frames repeated";
    EXPECT_LE(largest, 2) << "more than a sensor's noise";
    camera->StopAndClose();
}

} // namespace
