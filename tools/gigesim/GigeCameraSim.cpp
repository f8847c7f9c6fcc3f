/*
 * Serves a simulated GigE Vision camera on top of Aravis' fake camera, showing one of two
 * pictures. genicamXml() describes the features as XML nodes over a register map; start() loads
 * the pictures, hands over that description, fills the registers and installs Impl::fill, which
 * then paints each frame on the fake camera's thread. Settings live in the registers, so the
 * getters report what a client last wrote there. The pictures and the choice between them are
 * shared under pictureLock, and the frame count is atomic. start() comes before resize() and the
 * register getters have an effect.
 */
#include "tools/gigesim/GigeCameraSim.h"

#include "sdk/genicam/GenicamDevice.h"

#include <arv.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace gigesim {

namespace {

// Registers the fake camera's core acts on (its frame size, format, acquisition,
// trigger and exposure), and the ones only this description adds.
constexpr uint32_t kWidth = 0x100, kHeight = 0x104, kSensorHeight = 0x118, kSensorWidth = 0x11c;
constexpr uint32_t kExposure = 0x120, kAcquisition = 0x124, kAcquisitionMode = 0x12c;
constexpr uint32_t kPixelFormat = 0x128, kFramePeriod = 0x138, kTriggerMode = 0x300;
constexpr uint32_t kTriggerSource = 0x304, kTriggerSoftware = 0x30c;
constexpr uint32_t kGain = 0x400, kGamma = 0x404, kSharpness = 0x408, kContrast = 0x40c;
constexpr uint32_t kGainAuto = 0x410, kUserSetSelector = 0x414, kUserSetLoad = 0x418;
constexpr uint32_t kSharpnessEnable = 0x41c, kGammaEnable = 0x420, kExposureAuto = 0x424;
constexpr uint32_t kFrameRateEnable = 0x428;
// GigE Vision bootstrap registers: identity strings and the heartbeat timeout.
constexpr uint32_t kVendorName = 0x48, kModelName = 0x68, kDeviceVersion = 0x88, kSerial = 0xd8;
constexpr uint32_t kHeartbeatTimeout = 0x938;

// These values serve twice: as the PixelFormat entries in the description and as the register
// content written by start(). The two uses must agree, or a client would read a format that has no
// entry.
constexpr uint32_t kMono8 = 0x01080001;
constexpr uint32_t kBayerRG8 = 0x01080009;

// Addresses go into the XML as prefixed hexadecimal text, so kGain becomes "0x400".
std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Describes a four-byte unsigned register. Big-endian matches the byte order in which the fake
// camera's register calls store a word, so the XML and writeUint() see the same number.
std::string intReg(const std::string& name, uint32_t address, const char* access = "RW")
{
    return "<IntReg Name=\"" + name + "\"><Address>" + hex(address)
        + "</Address><Length>4</Length><AccessMode>" + access
        + "</AccessMode><pPort>Device</pPort><Sign>Unsigned</Sign><Endianess>BigEndian</Endianess></"
          "IntReg>\n";
}

// A feature with limits that takes its value from another node. `reg` is that node's name, not an
// address, so the caller must also emit a node of that name, usually with intReg().
std::string integer(const std::string& name, const std::string& reg, int64_t min, int64_t max)
{
    return "<Integer Name=\"" + name + "\"><pValue>" + reg + "</pValue><Min>" + std::to_string(min)
        + "</Min><Max>" + std::to_string(max) + "</Max></Integer>\n";
}

// Emits both nodes, the limited feature and the register behind it, so no separate intReg() is
// needed. The register holds the bits of a 32-bit float, which is why its start value must be
// written with writeFloat().
std::string floatReg(
    const std::string& name, const std::string& reg, uint32_t address, double min, double max)
{
    std::ostringstream out;
    out << "<Float Name=\"" << name << "\"><pValue>" << reg << "</pValue><Min>" << min << "</Min><Max>" << max
        << "</Max></Float>\n"
        << "<FloatReg Name=\"" << reg << "\"><Address>" << hex(address)
        << "</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort>"
           "<Endianess>BigEndian</Endianess></FloatReg>\n";
    return out.str();
}

// Each entry pairs the name a client selects with the number stored in `reg`: choosing "On" for
// TriggerMode stores 1.
std::string enumeration(const std::string& name, const std::string& reg,
    const std::vector<std::pair<std::string, int64_t>>& entries)
{
    std::string xml = "<Enumeration Name=\"" + name + "\">";
    for (const auto& [entry, value] : entries)
        xml += "<EnumEntry Name=\"" + entry + "\"><Value>" + std::to_string(value) + "</Value></EnumEntry>";
    return xml + "<pValue>" + reg + "</pValue></Enumeration>\n";
}

std::string boolean(const std::string& name, const std::string& reg)
{
    return "<Boolean Name=\"" + name + "\"><pValue>" + reg
        + "</pValue><OnValue>1</OnValue><OffValue>0</OffValue></Boolean>\n";
}

// Executing the command writes `value` to `reg`. Two commands can share a register:
// AcquisitionStart writes 1 and AcquisitionStop writes 0 to the same AcquisitionReg.
std::string command(const std::string& name, const std::string& reg, int value)
{
    return "<Command Name=\"" + name + "\"><pValue>" + reg + "</pValue><CommandValue>" + std::to_string(value)
        + "</CommandValue></Command>\n";
}

// `length` is the size of the field in bytes and must match the length that writeText() fills at
// the same address.
std::string stringReg(const std::string& name, uint32_t address, int length)
{
    return "<StringReg Name=\"" + name + "\"><Address>" + hex(address) + "</Address><Length>"
        + std::to_string(length) + "</Length><AccessMode>RO</AccessMode><pPort>Device</pPort></StringReg>\n";
}

void writeUint(ArvFakeCamera* camera, uint32_t address, uint32_t value)
{
    arv_fake_camera_write_register(camera, address, value);
}

// Copies the bit pattern instead of converting the number: 1.0f is stored as 0x3f800000, whereas a
// plain cast would store 1 and a client would read a tiny fraction.
void writeFloat(ArvFakeCamera* camera, uint32_t address, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    arv_fake_camera_write_register(camera, address, bits);
}

// Keeps at most length - 1 bytes and pads with zeros, so the field is always terminated and no
// older text remains behind a shorter one. A vendor name of 40 bytes in a field of 32 keeps its
// first 31. `length` must be at least 1.
void writeText(ArvFakeCamera* camera, uint32_t address, const std::string& text, size_t length)
{
    std::string field = text.substr(0, length - 1);
    field.resize(length, '\0');
    arv_fake_camera_write_memory(camera, address, static_cast<guint32>(length), field.data());
}

// The feature tree a GenICam browser (arv-tool-0.8 features) walks from Root,
// grouped as the standard feature names group them.
std::string categories()
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
        {"DeviceControl", {"DeviceVendorName", "DeviceModelName", "DeviceVersion", "DeviceSerialNumber"}},
        {"ImageFormatControl", {"Width", "Height", "WidthMax", "HeightMax", "PixelFormat"}},
        {"AcquisitionControl",
            {"AcquisitionMode", "AcquisitionStart", "AcquisitionStop", "AcquisitionFrameRate",
                "AcquisitionFrameRateEnable", "TriggerSelector", "TriggerMode", "TriggerSource",
                "TriggerSoftware", "ExposureTime", "ExposureAuto"}},
        {"AnalogControl", {"Gain", "GainAuto", "Gamma", "GammaEnable", "Sharpness", "SharpnessEnable", "Contrast"}},
        {"UserSetControl", {"UserSetSelector", "UserSetLoad"}},
        {"TransportLayerControl", {"PayloadSize", "GevHeartbeatTimeout"}},
    };
    // Root names the groups first, then each group gets its own node listing its features. A
    // feature added to genicamXml() needs an entry here too, or a browser walking from Root does
    // not find it.
    std::string xml = "<Category Name=\"Root\">";
    for (const auto& group : groups)
        xml += "<pFeature>" + group.first + "</pFeature>";
    xml += "</Category>\n";
    for (const auto& group : groups) {
        xml += "<Category Name=\"" + group.first + "\">";
        for (const std::string& feature : group.second)
            xml += "<pFeature>" + feature + "</pFeature>";
        xml += "</Category>\n";
    }
    return xml;
}

} // namespace

std::string genicamXml(const CameraOptions& options)
{
    // A grey camera offers Mono8 alone; a colour one adds BayerRG8, which start() then selects.
    std::vector<std::pair<std::string, int64_t>> formats{{"Mono8", kMono8}};
    if (options.colour)
        formats.push_back({"BayerRG8", kBayerRG8});
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<RegisterDescription ModelName=\""
        + options.model + "\" VendorName=\"" + options.vendor
        + "\" StandardNameSpace=\"None\" SchemaMajorVersion=\"1\" SchemaMinorVersion=\"0\" "
          "SchemaSubMinorVersion=\"1\" MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\" "
          "ProductGuid=\"0\" VersionGuid=\"0\" xmlns=\"http://www.genicam.org/GenApi/Version_1_0\">\n"
        + categories();
    xml += stringReg("DeviceVendorName", kVendorName, 32);
    xml += stringReg("DeviceModelName", kModelName, 32);
    xml += stringReg("DeviceVersion", kDeviceVersion, 32);
    xml += stringReg("DeviceSerialNumber", kSerial, 16);
    xml += integer("GevHeartbeatTimeout", "HeartbeatTimeoutReg", 500, 60000)
        + intReg("HeartbeatTimeoutReg", kHeartbeatTimeout);
    xml += integer("Width", "WidthReg", 16, 8192) + intReg("WidthReg", kWidth);
    xml += integer("Height", "HeightReg", 16, 8192) + intReg("HeightReg", kHeight);
    // The maxima read the sensor registers, which are read-only to a client. They stay put when
    // Width and Height are changed, by a client or by resize().
    xml += "<Integer Name=\"WidthMax\"><pValue>SensorWidthReg</pValue></Integer>\n"
        + intReg("SensorWidthReg", kSensorWidth, "RO");
    xml += "<Integer Name=\"HeightMax\"><pValue>SensorHeightReg</pValue></Integer>\n"
        + intReg("SensorHeightReg", kSensorHeight, "RO");
    xml += enumeration("PixelFormat", "PixelFormatReg", formats) + intReg("PixelFormatReg", kPixelFormat);
    // Width times height is the whole payload because both formats use one byte per pixel: 640 by
    // 480 gives 307200 bytes. A format with another depth would need a different formula.
    xml += "<IntSwissKnife Name=\"PayloadSize\"><pVariable Name=\"W\">Width</pVariable><pVariable "
           "Name=\"H\">Height</pVariable>"
           "<Formula>W * H</Formula></IntSwissKnife>\n";
    xml += command("AcquisitionStart", "AcquisitionReg", 1) + command("AcquisitionStop", "AcquisitionReg", 0)
        + intReg("AcquisitionReg", kAcquisition, "WO");
    xml += enumeration("AcquisitionMode", "AcquisitionModeReg", {{"Continuous", 1}, {"SingleFrame", 2}})
        + intReg("AcquisitionModeReg", kAcquisitionMode);
    // The register holds the frame period in microseconds while the feature shows frames per
    // second. The same reciprocal converts both ways: 25 frames per second are stored as 40000,
    // and 40000 reads back as 25.
    xml += "<Float Name=\"AcquisitionFrameRate\"><pValue>FrameRateConverter</pValue><Min>1</Min><Max>"
        + std::to_string(options.maxFramesPerSecond)
        + "</Max></Float>\n"
          "<Converter Name=\"FrameRateConverter\"><FormulaTo>(1000000 / "
          "FROM)</FormulaTo><FormulaFrom>(1000000 / TO)</FormulaFrom>"
          "<pValue>FramePeriodReg</pValue></Converter>\n"
        + intReg("FramePeriodReg", kFramePeriod);
    xml += boolean("AcquisitionFrameRateEnable", "FrameRateEnableReg")
        + intReg("FrameRateEnableReg", kFrameRateEnable);
    // There is one choice, so the selector rests on a constant node and uses no register.
    xml += enumeration("TriggerSelector", "TriggerSelectorValue", {{"FrameStart", 0}})
        + "<Integer Name=\"TriggerSelectorValue\"><Value>0</Value></Integer>\n";
    xml += enumeration("TriggerMode", "TriggerModeReg", {{"Off", 0}, {"On", 1}})
        + intReg("TriggerModeReg", kTriggerMode);
    xml += enumeration("TriggerSource", "TriggerSourceReg", {{"Software", 0}, {"Line1", 1}})
        + intReg("TriggerSourceReg", kTriggerSource);
    xml += command("TriggerSoftware", "TriggerSoftwareReg", 1)
        + intReg("TriggerSoftwareReg", kTriggerSoftware, "WO");
    // The exposure register is an integer but the feature is a float, so a converter that changes
    // nothing joins the two. Both sides count microseconds.
    xml += "<Float Name=\"ExposureTime\"><pValue>ExposureConverter</pValue><Min>"
        + std::to_string(GigeCameraSim::kExposureMinUs) + "</Min><Max>"
        + std::to_string(GigeCameraSim::kExposureMaxUs)
        + "</Max></Float>\n"
          "<Converter Name=\"ExposureConverter\"><FormulaTo>FROM</FormulaTo><FormulaFrom>TO</FormulaFrom>"
          "<pValue>ExposureReg</pValue></Converter>\n"
        + intReg("ExposureReg", kExposure);
    xml += enumeration("ExposureAuto", "ExposureAutoReg", {{"Off", 0}, {"Continuous", 2}})
        + intReg("ExposureAutoReg", kExposureAuto);
    xml += floatReg("Gain", "GainReg", kGain, GigeCameraSim::kGainMin, GigeCameraSim::kGainMax);
    xml += enumeration("GainAuto", "GainAutoReg", {{"Off", 0}, {"Once", 1}, {"Continuous", 2}})
        + intReg("GainAutoReg", kGainAuto);
    xml += floatReg("Gamma", "GammaReg", kGamma, GigeCameraSim::kGammaMin, GigeCameraSim::kGammaMax);
    xml += boolean("GammaEnable", "GammaEnableReg") + intReg("GammaEnableReg", kGammaEnable);
    xml += integer("Sharpness", "SharpnessReg", GigeCameraSim::kSharpnessMin, GigeCameraSim::kSharpnessMax)
        + intReg("SharpnessReg", kSharpness);
    xml += boolean("SharpnessEnable", "SharpnessEnableReg") + intReg("SharpnessEnableReg", kSharpnessEnable);
    xml += integer("Contrast", "ContrastReg", GigeCameraSim::kContrastMin, GigeCameraSim::kContrastMax)
        + intReg("ContrastReg", kContrast);
    xml += enumeration("UserSetSelector", "UserSetSelectorReg", {{"Default", 0}, {"UserSet1", 1}})
        + intReg("UserSetSelectorReg", kUserSetSelector);
    xml += command("UserSetLoad", "UserSetLoadReg", 1) + intReg("UserSetLoadReg", kUserSetLoad, "WO");
    // Closes the tree with the port that the register nodes name in pPort; without it their
    // addresses would lead nowhere.
    xml += "<Port Name=\"Device\"/>\n</RegisterDescription>\n";
    return xml;
}

// gvCamera is the reference this object owns. `camera` is borrowed from it, is valid only as long
// as it lives and must never be released separately.
struct GigeCameraSim::Impl {
    CameraOptions options;
    std::string error;
    ArvGvFakeCamera* gvCamera = nullptr;
    ArvFakeCamera* camera = nullptr;

    std::mutex pictureLock; // the pictures and which one is shown
    cv::Mat pictures[2]; // BGR, the camera's size
    int shown = 0;
    std::atomic<uint64_t> sent{0};
    // A sensor's temporal noise, -1..+1 grey levels: two frames of a real
    // camera never agree in every pixel, so the monitor's frozen-picture check
    // must not see the simulator's frames as one picture repeated. Each frame
    // reads the table from another place.
    std::vector<int8_t> noise;

    // An xorshift generator with a fixed start value, so the table is the same in each run for a
    // given size. The start value must not be zero, or the state would stay zero. The remainder 0,
    // 1 or 2 becomes -1, 0 or +1.
    void makeNoise()
    {
        noise.resize(static_cast<size_t>(options.width) * options.height);
        uint32_t state = 2463534242u;
        for (int8_t& value : noise) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            value = static_cast<int8_t>(static_cast<int>(state % 3) - 1);
        }
    }

    // An empty path gives a flat picture of the configured size: BGR 96, 96, 96 for the first and
    // 160, 96, 96 for the second. Loaded files decide the size instead, and options takes it over
    // for the registers. If just one path is set, that file must have the configured size, as both
    // pictures have to match.
    bool loadPictures()
    {
        const std::string* files[2] = {&options.cleanImage, &options.partImage};
        for (int i = 0; i < 2; ++i) {
            if (files[i]->empty()) {
                pictures[i]
                    = cv::Mat(options.height, options.width, CV_8UC3, cv::Scalar(96 + 64 * i, 96, 96));
                continue;
            }
            cv::Mat image = cv::imread(*files[i], cv::IMREAD_COLOR);
            if (image.empty()) {
                error = "cannot read " + *files[i];
                return false;
            }
            pictures[i] = image;
        }
        if (pictures[0].size() != pictures[1].size()) {
            error = "the two pictures differ in size";
            return false;
        }
        options.width = pictures[0].cols;
        options.height = pictures[0].rows;
        makeNoise();
        return true;
    }

    // Fills one frame as the sensor would see the picture shown: grey, or the
    // RGGB mosaic of a colour sensor. Runs on the fake camera's thread.
    static void fill(ArvBuffer* buffer, void* self, guint32, guint32, ArvPixelFormat format)
    {
        // `self` is the Impl pointer registered in start(), so the Impl must outlive the fake
        // camera.
        auto* impl = static_cast<Impl*>(self);
        size_t bytes = 0;
        auto* data = static_cast<uint8_t*>(const_cast<void*>(arv_buffer_get_data(buffer, &bytes)));
        const int width = arv_buffer_get_image_width(buffer);
        const int height = arv_buffer_get_image_height(buffer);
        // The fake camera allocates the buffer for the frame size its registers
        // give before it asks for the pixels, but reports no size while filling.
        if (!data || width <= 0 || height <= 0 || (bytes != 0 && bytes < static_cast<size_t>(width) * height))
            return;
        // Held for the whole frame, so showPicture() takes effect between frames and never mixes
        // two pictures in one.
        std::lock_guard<std::mutex> lock(impl->pictureLock);
        const cv::Mat& picture = impl->pictures[impl->shown];
        // The frame can differ from the picture after Width or Height was changed. A smaller frame
        // shows the upper left part; in a larger one the pixels beyond the picture are not
        // written.
        const int rows = std::min(height, picture.rows);
        const int cols = std::min(width, picture.cols);
        const std::vector<int8_t>& noise = impl->noise;
        // A 640 by 480 picture has 307200 noise values: the first frame starts at 0, the next at
        // 104729, then 209458, and the fourth wraps round to 6987.
        const size_t noiseSize = noise.size();
        // A prime step far from the row length, so no two frames line up.
        size_t at = noiseSize ? (impl->sent.load() * 104729u) % noiseSize : 0;
        // Takes the next noise value, wrapping at the end of the table, and clamps the sum: 255
        // plus 1 stays 255 instead of turning black.
        auto noisy = [&](int value) {
            if (noiseSize) {
                value += noise[at];
                at = at + 1 == noiseSize ? 0 : at + 1;
            }
            return static_cast<uint8_t>(std::clamp(value, 0, 255));
        };
        for (int y = 0; y < rows; ++y) {
            const auto* source = picture.ptr<cv::Vec3b>(y);
            // Rows follow the frame's width, not the picture's, and have no padding between them.
            uint8_t* line = data + static_cast<size_t>(y) * width;
            if (format == ARV_PIXEL_FORMAT_BAYER_RG_8) {
                // Even rows R G R G..., odd rows G B G B...
                const int first = (y & 1) ? 1 : 2; // BGR index: red, or green
                const int second = (y & 1) ? 0 : 1; // green, or blue
                for (int x = 0; x < cols; ++x)
                    line[x] = noisy(source[x][(x & 1) ? second : first]);
            } else {
                // The weights for blue, green and red add up to 256, so the shift by 8 keeps white
                // at 255. The flat second picture gives (160 * 29 + 96 * 150 + 96 * 77) >> 8 = 103
                // against 96 for the first, so the two still differ in grey.
                for (int x = 0; x < cols; ++x)
                    line[x] = noisy((source[x][0] * 29 + source[x][1] * 150 + source[x][2] * 77) >> 8);
            }
        }
        // Counted once the pixels are written, so a call that returned early does not count. The
        // count also moves the noise start for the next frame.
        impl->sent.fetch_add(1);
    }

    // Undoes writeFloat(). Without a camera the bits stay zero, which reads as 0.0.
    float readFloat(uint32_t address) const
    {
        guint32 bits = 0;
        if (camera)
            arv_fake_camera_read_register(camera, address, &bits);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    uint32_t readUint(uint32_t address) const
    {
        guint32 value = 0;
        if (camera)
            arv_fake_camera_read_register(camera, address, &value);
        return value;
    }
};

GigeCameraSim::GigeCameraSim(CameraOptions options)
    : impl_(std::make_unique<Impl>())
{
    impl_->options = std::move(options);
}

GigeCameraSim::~GigeCameraSim()
{
    // Releases the fake camera while impl_ still exists, because fill() works through a raw
    // pointer to it.
    stop();
}

bool GigeCameraSim::start()
{
    // A second call while online changes nothing and reports success.
    if (impl_->gvCamera)
        return true;
    if (impl_->pictures[0].empty() && !impl_->loadPictures())
        return false;
    const CameraOptions& options = impl_->options;
    // The fake camera reads its description from a file.
    char path[] = "/tmp/gigesim-XXXXXX";
    // mkstemp() replaces the X's in `path` with a unique name, so several simulators can start
    // side by side.
    const int fd = mkstemp(path);
    if (fd < 0) {
        impl_->error = "cannot write the camera description";
        return false;
    }
    const std::string xml = genicamXml(options);
    // A short write counts as a failure: a truncated description must not reach the fake camera.
    // gvCamera then stays null and the check below reports the error.
    const bool written = write(fd, xml.data(), xml.size()) == static_cast<ssize_t>(xml.size());
    close(fd);
    if (written)
        impl_->gvCamera = arv_gv_fake_camera_new_full(options.address.c_str(), options.serial.c_str(), path);
    // The description is read while the camera is created, so the file can go at once, whether
    // that worked or not.
    unlink(path);
    if (!impl_->gvCamera || !arv_gv_fake_camera_is_running(impl_->gvCamera)) {
        // Also resets the pointer to null, so online() is false and a later start() tries again.
        g_clear_object(&impl_->gvCamera);
        impl_->error = "cannot serve a camera on " + options.address;
        return false;
    }
    ArvFakeCamera* camera = arv_gv_fake_camera_get_fake_camera(impl_->gvCamera);
    impl_->camera = camera;
    // The serial number is not written here because the constructor call above already received
    // it.
    writeText(camera, kVendorName, options.vendor, 32);
    writeText(camera, kModelName, options.model, 32);
    writeText(camera, kDeviceVersion, "1.0", 32);
    writeUint(camera, kSensorWidth, static_cast<uint32_t>(options.width));
    writeUint(camera, kSensorHeight, static_cast<uint32_t>(options.height));
    writeUint(camera, kWidth, static_cast<uint32_t>(options.width));
    writeUint(camera, kHeight, static_cast<uint32_t>(options.height));
    writeUint(camera, kPixelFormat, options.colour ? kBayerRG8 : kMono8);
    // The rate is limited to 1 up to maxFramesPerSecond before it is inverted, which also keeps
    // zero out of the division. 30 frames per second become 33333 microseconds, with the fraction
    // cut off.
    writeUint(camera, kFramePeriod,
        static_cast<uint32_t>(
            1000000.0 / std::clamp(options.framesPerSecond, 1.0, options.maxFramesPerSecond)));
    writeUint(camera, kExposure, 10000);
    // Gain and gamma are float registers in the description and need writeFloat(); sharpness and
    // contrast are integers.
    writeFloat(camera, kGain, 0.0f);
    writeFloat(camera, kGamma, 1.0f);
    writeUint(camera, kSharpness, 50);
    writeUint(camera, kContrast, 100);
    writeUint(camera, kAcquisitionMode, 1);
    writeUint(camera, kHeartbeatTimeout, 3000);
    arv_fake_camera_set_fill_pattern(camera, &Impl::fill, impl_.get());
    impl_->sent = 0;
    // A driver in this process looks for it next, however soon.
    genicam::forgetDeviceList();
    return true;
}

// The borrowed pointer is cleared before its owner is released, so later getters return zero
// instead of touching a freed camera. Pictures and options stay for the next start().
void GigeCameraSim::stop()
{
    if (!impl_->gvCamera)
        return;
    impl_->camera = nullptr;
    g_clear_object(&impl_->gvCamera);
}

bool GigeCameraSim::online() const
{
    return impl_->gvCamera != nullptr;
}

const std::string& GigeCameraSim::error() const
{
    return impl_->error;
}

const CameraOptions& GigeCameraSim::options() const
{
    return impl_->options;
}

void GigeCameraSim::showPicture(int picture)
{
    std::lock_guard<std::mutex> lock(impl_->pictureLock);
    // Anything other than 1 selects the first picture, so the index stays within the array.
    impl_->shown = picture == 1 ? 1 : 0;
}

// Changes the frame size as a client writing Width and Height would, leaving the pictures and the
// sensor size alone. With a 640 by 480 picture, 320 by 240 sends its upper left quarter. Does
// nothing while offline.
void GigeCameraSim::resize(int width, int height)
{
    if (!impl_->camera)
        return;
    writeUint(impl_->camera, kWidth, static_cast<uint32_t>(width));
    writeUint(impl_->camera, kHeight, static_cast<uint32_t>(height));
}

int GigeCameraSim::picture() const
{
    std::lock_guard<std::mutex> lock(impl_->pictureLock);
    return impl_->shown;
}

// Starts again from zero at each successful start() and can still be read after stop().
uint64_t GigeCameraSim::framesSent() const
{
    return impl_->sent.load();
}

double GigeCameraSim::exposureUs() const
{
    return impl_->readUint(kExposure);
}

double GigeCameraSim::gain() const
{
    return impl_->readFloat(kGain);
}

double GigeCameraSim::gamma() const
{
    return impl_->readFloat(kGamma);
}

int64_t GigeCameraSim::sharpness() const
{
    return impl_->readUint(kSharpness);
}

int64_t GigeCameraSim::contrast() const
{
    return impl_->readUint(kContrast);
}

uint32_t GigeCameraSim::pixelFormat() const
{
    return impl_->readUint(kPixelFormat);
}

bool GigeCameraSim::triggerMode() const
{
    return impl_->readUint(kTriggerMode) != 0;
}

double GigeCameraSim::frameRate() const
{
    // The stored period is a whole number, so 30 frames per second read back as about 30.0003. A
    // period of zero, as read while offline, gives 0 instead of a division by zero.
    const uint32_t period = impl_->readUint(kFramePeriod);
    return period ? 1000000.0 / period : 0.0;
}

} // namespace gigesim
