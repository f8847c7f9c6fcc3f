/*
 * Wraps the Aravis C library in a C++ device class: discovery, opening with control, feature
 * access by name, and streaming. enumerate fills Aravis's process-wide list, and Device::open
 * looks an id up in that list, so an enumeration has to come first. While streaming, Aravis's
 * thread calls Impl::streamCallback, which lends each good buffer to the caller's function as a
 * Frame and then recycles older buffers. Feature calls turn Aravis's GError results into a plain
 * bool.
 */
#include "sdk/genicam/GenicamDevice.h"

#include <arv.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <mutex>

namespace genicam {

namespace {

// Aravis keeps one process-wide device list; updates and reads of it are serialised.
std::mutex& listMutex()
{
    // Built on first use, with initialisation guarded by the language, so it does not depend on
    // the start-up order of other statics.
    static std::mutex mutex;
    return mutex;
}

// Building a std::string from null is undefined, so null becomes empty here. The copy also
// outlives later changes to Aravis's list.
std::string text(const char* value)
{
    return value ? std::string(value) : std::string();
}

// OpenCV names a mosaic by the colours of its second row's second and third
// pixels, so each GenICam name maps onto the opposite-looking OpenCV one.
int bayerCode(uint32_t pixelFormat, int outChannels, bool rgb)
{
    // For kBayerRG8 the rows run R G R G and G B G B; the second row's second and third pixels are
    // B and G, hence BayerBG. The rgb flag matters only for colour output.
    const bool grey = outChannels == 1;
    switch (pixelFormat) {
    case kBayerRG8:
        return grey ? cv::COLOR_BayerBG2GRAY : rgb ? cv::COLOR_BayerBG2RGB : cv::COLOR_BayerBG2BGR;
    case kBayerBG8:
        return grey ? cv::COLOR_BayerRG2GRAY : rgb ? cv::COLOR_BayerRG2RGB : cv::COLOR_BayerRG2BGR;
    case kBayerGR8:
        return grey ? cv::COLOR_BayerGB2GRAY : rgb ? cv::COLOR_BayerGB2RGB : cv::COLOR_BayerGB2BGR;
    case kBayerGB8:
        return grey ? cv::COLOR_BayerGR2GRAY : rgb ? cv::COLOR_BayerGR2RGB : cv::COLOR_BayerGR2BGR;
    default:
        return -1;
    }
}

} // namespace

// Must accept the same formats as bayerCode. One accepted only here could be chosen for a camera,
// and then debayer would refuse its frames.
bool isBayer8(uint32_t pixelFormat)
{
    return pixelFormat == kBayerRG8 || pixelFormat == kBayerBG8 || pixelFormat == kBayerGR8
        || pixelFormat == kBayerGB8;
}

// The destination must hold width x height x outChannels bytes, which cannot be checked here. An
// outChannels of 1 gives grey; callers pass 3 for colour.
bool debayer(const uint8_t* source, size_t sourceBytes, int width, int height, uint32_t pixelFormat,
    uint8_t* destination, int outChannels, bool rgb)
{
    const int code = bayerCode(pixelFormat, outChannels, rgb);
    if (code < 0 || !source || !destination || width < 2 || height < 2
        || sourceBytes < static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    // Both Mats wrap the caller's memory without copying. The const_cast is there because Mat
    // takes a non-const pointer; the mosaic is only read.
    const cv::Mat mosaic(height, width, CV_8UC1, const_cast<uint8_t*>(source));
    cv::Mat out(height, width, outChannels == 1 ? CV_8UC1 : CV_8UC3, destination);
    cv::cvtColor(mosaic, out, code);
    // cvtColor allocates a new image if the output's size or type does not fit, which would leave
    // the caller's buffer unfilled. Comparing the pointers catches that.
    return out.data == destination;
}

namespace {

using ListClock = std::chrono::steady_clock;
ListClock::time_point listed; // end of the last discovery; guarded by listMutex

} // namespace

// A prefix match that ignores case: maker "abc" fits vendor "ABC Corp" but not "AB". The length
// test comes first so that the comparison cannot run past a short vendor.
bool vendorIs(const std::string& vendor, const std::string& maker)
{
    return vendor.size() >= maker.size()
        && std::equal(maker.begin(), maker.end(), vendor.begin(), [](char a, char b) {
               // tolower is undefined for negative values other than EOF, so a char above 127 has
               // to become unsigned first.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Makes the next enumerate run a discovery even inside the 100 ms window. Aravis's current list
// stays as it is, so ids can still be opened.
void forgetDeviceList()
{
    std::lock_guard<std::mutex> lock(listMutex());
    listed = ListClock::time_point();
}

std::vector<DeviceInfo> enumerate()
{
    // Held through the discovery and the reading, so indexes and strings belong to one state of
    // the list. A second thread waits and can then use the fresh result.
    std::lock_guard<std::mutex> lock(listMutex());
    // Every maker's driver enumerates in turn, and a discovery waits about a
    // second for answers: one discovery serves the calls straight after it, so
    // the monitor starts (and retries a lost camera) in one second, not four.
    if (listed == ListClock::time_point() || ListClock::now() - listed > std::chrono::milliseconds(100)) {
        arv_update_device_list();
        // Taken after the update, so the time spent discovering does not use up the window: a call
        // 60 ms later reuses the list, one 150 ms later discovers again.
        listed = ListClock::now();
    }
    std::vector<DeviceInfo> devices;
    const unsigned count = arv_get_n_devices();
    for (unsigned i = 0; i < count; ++i) {
        DeviceInfo info;
        info.id = text(arv_get_device_id(i));
        info.vendor = text(arv_get_device_vendor(i));
        info.model = text(arv_get_device_model(i));
        info.serial = text(arv_get_device_serial_nbr(i));
        info.protocol = text(arv_get_device_protocol(i));
        info.address = text(arv_get_device_address(i));
        // Aravis's own in-process fake is a test device, never a camera to drive.
        if (info.protocol == "Fake")
            continue;
        devices.push_back(std::move(info));
    }
    return devices;
}

// Aravis receives this object's address for both callbacks, so it lives on the heap and must
// outlast the stream and the signal connection.
struct Device::Impl {
    DeviceInfo info;
    ArvCamera* camera = nullptr;
    ArvDevice* device = nullptr; // owned by camera
    ArvStream* stream = nullptr;
    gulong lostHandler = 0;

    std::function<void(const Frame&)> onFrame;
    std::function<void()> onLost;
    // Serves two purposes: onLost runs at most once, and stopStream skips the stop command. It is
    // not reset, so after a loss the camera needs a new Device.
    std::atomic<bool> lostReported{false};
    // Atomic because the stream thread counts while streamCounts may read from another thread.
    std::atomic<uint64_t> completed{0};
    std::atomic<uint64_t> failed{0};

    // Runs on Aravis's stream thread. Events other than a finished buffer are ignored.
    static void streamCallback(void* self, ArvStreamCallbackType type, ArvBuffer* buffer)
    {
        auto* impl = static_cast<Impl*>(self);
        if (type != ARV_STREAM_CALLBACK_TYPE_BUFFER_DONE || !buffer)
            return;
        if (arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS) {
            impl->completed.fetch_add(1);
            Frame frame;
            size_t bytes = 0;
            // Points into the Aravis buffer without a copy, so onFrame must finish with the
            // pixels, or copy them, before it returns.
            frame.data = static_cast<const uint8_t*>(arv_buffer_get_data(buffer, &bytes));
            frame.bytes = bytes;
            frame.width = arv_buffer_get_image_width(buffer);
            frame.height = arv_buffer_get_image_height(buffer);
            frame.pixelFormat = arv_buffer_get_image_pixel_format(buffer);
            if (impl->onFrame)
                impl->onFrame(frame);
        } else {
            // Incomplete or otherwise failed frames are counted but not passed to onFrame.
            impl->failed.fetch_add(1);
        }
        // The finished buffer enters the output queue after this call; recycle
        // the ones finished before it.
        while (ArvBuffer* done = arv_stream_try_pop_buffer(impl->stream))
            arv_stream_push_buffer(impl->stream, done);
    }

    static void controlLost(ArvDevice*, void* self)
    {
        auto* impl = static_cast<Impl*>(self);
        // exchange returns the old value, so only the first signal sees false and calls onLost. A
        // callback has to be set before the loss to be called.
        if (!impl->lostReported.exchange(true) && impl->onLost)
            impl->onLost();
    }
};

Device::Device(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl))
{ }

Device::~Device()
{
    // The order matters: the stream needs the camera and this Impl, the disconnect needs the
    // device, and the device belongs to the camera, which therefore goes last.
    stopStream();
    if (impl_->lostHandler)
        g_signal_handler_disconnect(impl_->device, impl_->lostHandler);
    g_clear_object(&impl_->camera);
}

// Works from the list of the last discovery and starts none itself. On failure it returns null;
// errorCode may be null and is set to 0 on success.
std::unique_ptr<Device> Device::open(const std::string& id, uint32_t* errorCode)
{
    auto fail = [&](uint32_t code) {
        if (errorCode)
            *errorCode = code;
        return std::unique_ptr<Device>();
    };
    DeviceInfo info;
    {
        // Covers only the lookup, so the slower connection below does not block other threads that
        // enumerate.
        std::lock_guard<std::mutex> lock(listMutex());
        const unsigned count = arv_get_n_devices();
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i) {
            if (text(arv_get_device_id(i)) != id)
                continue;
            found = true;
            info = {id, text(arv_get_device_vendor(i)), text(arv_get_device_model(i)),
                text(arv_get_device_serial_nbr(i)), text(arv_get_device_protocol(i)),
                text(arv_get_device_address(i))};
        }
        if (!found)
            return fail(kErrorNotFound);
    }
    GError* error = nullptr;
    ArvCamera* camera = arv_camera_new(id.c_str(), &error);
    if (!camera) {
        g_clear_error(&error);
        return fail(kErrorNotFound);
    }
    ArvDevice* device = arv_camera_get_device(camera);
    // Aravis opens a GigE Vision device it cannot control as a monitor; a
    // driver that may not write its features must not believe it owns it.
    if (ARV_IS_GV_DEVICE(device) && !arv_gv_device_is_controller(ARV_GV_DEVICE(device))) {
        g_object_unref(camera);
        return fail(kErrorAccessDenied);
    }
    auto impl = std::make_unique<Impl>();
    impl->info = std::move(info);
    impl->camera = camera;
    impl->device = device;
    // Moving the unique_ptr into the Device does not move the Impl, so the address registered here
    // stays right.
    impl->lostHandler = g_signal_connect(device, "control-lost", G_CALLBACK(&Impl::controlLost), impl.get());
    if (errorCode)
        *errorCode = 0;
    return std::unique_ptr<Device>(new Device(std::move(impl)));
}

const DeviceInfo& Device::info() const
{
    return impl_->info;
}

// An error while asking counts as not available.
bool Device::has(const char* feature) const
{
    GError* error = nullptr;
    const bool available = arv_device_is_feature_available(impl_->device, feature, &error);
    g_clear_error(&error);
    return available;
}

namespace {
// Takes the pointer by reference so that it is null again afterwards. GLib expects a null error on
// entry, and callers here reuse one variable for several calls.
bool done(GError*& error)
{
    const bool ok = error == nullptr;
    g_clear_error(&error);
    return ok;
}
} // namespace

// The value is stored before the limits are read, so a false caused by the limits can still leave
// a new value behind. Either limit may be null.
bool Device::getFloat(const char* feature, double& value, double* min, double* max) const
{
    GError* error = nullptr;
    const double current = arv_device_get_float_feature_value(impl_->device, feature, &error);
    if (!done(error))
        return false;
    value = current;
    if (min || max) {
        double low = 0, high = 0;
        arv_device_get_float_feature_bounds(impl_->device, feature, &low, &high, &error);
        if (!done(error))
            return false;
        if (min)
            *min = low;
        if (max)
            *max = high;
    }
    return true;
}

bool Device::setFloat(const char* feature, double value)
{
    GError* error = nullptr;
    arv_device_set_float_feature_value(impl_->device, feature, value, &error);
    return done(error);
}

bool Device::getInt(const char* feature, int64_t& value, int64_t* min, int64_t* max, int64_t* increment) const
{
    GError* error = nullptr;
    const gint64 current = arv_device_get_integer_feature_value(impl_->device, feature, &error);
    if (!done(error))
        return false;
    value = current;
    if (min || max) {
        gint64 low = 0, high = 0;
        arv_device_get_integer_feature_bounds(impl_->device, feature, &low, &high, &error);
        if (!done(error))
            return false;
        if (min)
            *min = low;
        if (max)
            *max = high;
    }
    if (increment) {
        // A missing increment is not a failure: the step becomes 1, which permits any whole
        // number, and the call still returns true.
        const gint64 step = arv_device_get_integer_feature_increment(impl_->device, feature, &error);
        *increment = done(error) ? step : 1;
    }
    return true;
}

bool Device::setInt(const char* feature, int64_t value)
{
    GError* error = nullptr;
    arv_device_set_integer_feature_value(impl_->device, feature, value, &error);
    return done(error);
}

bool Device::getBool(const char* feature, bool& value) const
{
    GError* error = nullptr;
    const gboolean current = arv_device_get_boolean_feature_value(impl_->device, feature, &error);
    if (!done(error))
        return false;
    value = current;
    return true;
}

bool Device::setBool(const char* feature, bool value)
{
    GError* error = nullptr;
    arv_device_set_boolean_feature_value(impl_->device, feature, value, &error);
    return done(error);
}

bool Device::getEnum(const char* feature, int64_t& value) const
{
    return getInt(feature, value);
}

// Takes an entry's numeric value and uses the integer path; the overload below takes the entry's
// name, such as "Off".
bool Device::setEnum(const char* feature, int64_t value)
{
    return setInt(feature, value);
}

bool Device::setEnum(const char* feature, const char* entry)
{
    GError* error = nullptr;
    arv_device_set_string_feature_value(impl_->device, feature, entry, &error);
    return done(error);
}

// Lists only the entries available at present, and is empty on failure.
std::vector<int64_t> Device::enumValues(const char* feature) const
{
    GError* error = nullptr;
    guint count = 0;
    gint64* values
        = arv_device_dup_available_enumeration_feature_values(impl_->device, feature, &count, &error);
    std::vector<int64_t> result;
    if (done(error) && values)
        result.assign(values, values + count);
    // The array belongs to the caller, and g_free accepts null, so one call covers success and
    // failure.
    g_free(values);
    return result;
}

bool Device::getString(const char* feature, std::string& value) const
{
    GError* error = nullptr;
    const char* current = arv_device_get_string_feature_value(impl_->device, feature, &error);
    if (!done(error))
        return false;
    value = text(current);
    return true;
}

bool Device::execute(const char* command)
{
    GError* error = nullptr;
    arv_device_execute_command(impl_->device, command, &error);
    return done(error);
}

// On a running stream it returns true, keeps the earlier callback and drops the new one. Each
// failure leaves the stream null, so the call can be repeated.
bool Device::startStream(std::function<void(const Frame&)> onFrame)
{
    if (impl_->stream)
        return true;
    GError* error = nullptr;
    // Bytes per frame at the current size and pixel format. The buffers are sized from it once, so
    // a setting that enlarges the frame needs a stop and a new start.
    const gint payload = arv_camera_get_payload(impl_->camera, &error);
    if (!done(error) || payload <= 0)
        return false;
    // Set before the stream is created, because its thread reads the callback and updates the
    // counters.
    impl_->onFrame = std::move(onFrame);
    impl_->completed = 0;
    impl_->failed = 0;
    impl_->stream = arv_camera_create_stream(impl_->camera, &Impl::streamCallback, impl_.get(), &error);
    if (!done(error) || !impl_->stream) {
        g_clear_object(&impl_->stream);
        return false;
    }
    constexpr int kBuffers = 8;
    // Queued only once impl_->stream is set, since the callback recycles through that pointer, and
    // before acquisition starts, so the first frames have somewhere to land. The stream takes over
    // the buffers.
    for (int i = 0; i < kBuffers; ++i)
        arv_stream_push_buffer(impl_->stream, arv_buffer_new_allocate(static_cast<size_t>(payload)));
    arv_camera_set_acquisition_mode(impl_->camera, ARV_ACQUISITION_MODE_CONTINUOUS, &error);
    // A camera that refuses the mode may still start, so the error is dropped; it must be null
    // again for the next call.
    g_clear_error(&error);
    arv_camera_start_acquisition(impl_->camera, &error);
    if (!done(error)) {
        g_clear_object(&impl_->stream);
        return false;
    }
    return true;
}

// Does nothing without a stream, so an explicit stop followed by the destructor is fine.
void Device::stopStream()
{
    if (!impl_->stream)
        return;
    // A camera that is gone would only time out on the stop command.
    if (!impl_->lostReported) {
        GError* error = nullptr;
        arv_camera_stop_acquisition(impl_->camera, &error);
        g_clear_error(&error);
    }
    // Releasing the stream joins its thread, so no callback outlives this call;
    // the callback still finds the stream until then.
    g_object_unref(impl_->stream);
    // g_clear_object would null the pointer before releasing the stream, and a callback still
    // running would then recycle through null.
    impl_->stream = nullptr;
}

bool Device::streaming() const
{
    return impl_->stream != nullptr;
}

// Counts since the last startStream. The two loads are separate, so a frame may finish between
// them.
void Device::streamCounts(uint64_t& completed, uint64_t& failed) const
{
    completed = impl_->completed.load();
    failed = impl_->failed.load();
}

void Device::onControlLost(std::function<void()> callback)
{
    impl_->onLost = std::move(callback);
}

} // namespace genicam
