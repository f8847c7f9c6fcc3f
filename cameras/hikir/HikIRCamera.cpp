/*
 * Drives a network camera whose compressed preview is decoded by a second library. onStream()
 * feeds packets to a decoder port, onPicture() copies each decoded picture into decoded_ and sets
 * pending_, and the converter thread writes it to the frame buffer. Temperature regions go to the
 * camera as rules of one preset, and ReadTemperature() queries a rule only if the last preset
 * taken gave it to that very region. Settings travel as raw byte records patched at fixed offsets.
 * Open() provides the login the other operations use; closing stops the stream before logging out.
 */
#include "cameras/hikir/HikIRCamera.h"

#include "cameras/TemperatureReading.h"
#include "cameras/ThermalRegions.h"
#include "cameras/hikir/Yv12.h"
#include "sdk/hcnetsdk/hcnetsdk.h"
#include "sdk/playctrl/playctrl.h"

#include <QDebug>
#include <QJsonObject>

#include <cmath>
#include <cstring>

const QString HikIRCamera::kTypeId = QStringLiteral("hikircamera_IID");
// Shared by all cameras, since the picture callback finds its camera by the decoder port.
QMutex HikIRCamera::portMapLock_;
std::map<int, HikIRCamera*> HikIRCamera::portMap_;

namespace {

constexpr int kMissesForLoss = 3;
constexpr int kStatusBytes = 8192;
constexpr int kDecoderBuffer = 46086480;

// Configuration commands and their record sizes.
constexpr uint32_t kDeviceConfig = 100, kDeviceConfigBytes = 132, kChannelCountAt = 124;
constexpr uint32_t kImageGet = 3368, kImageSet = 3369, kImageBytes = 492;
constexpr uint32_t kCompression = 3216, kCompressionCondition = 112, kCompressionBytes = 116;
constexpr uint32_t kThermometryMode = 6766, kThermometryModeBytes = 68;
constexpr uint32_t kBasicsGet = 3621, kBasicsSet = 3622, kBasicsBytes = 136;
constexpr uint32_t kThermalImageGet = 3305, kThermalImageSet = 3306, kThermalImageBytes = 76;
constexpr uint32_t kOverlayGet = 1002, kOverlayBytes = 7752;
constexpr uint32_t kPresetGet = 3624, kPresetSet = 3625, kPresetCondition = 72, kPresetBytes = 8168;
// Rule k starts at 8 + 204 * k. Forty rules fill the preset exactly: 8 + 40 * 204 = 8168 bytes, so
// rule 39 covers bytes 7964 to 8167.
constexpr uint32_t kRuleAt = 8, kRuleBytes = 204;
constexpr uint32_t kReadRule = 23001, kReadRuleBytes = 44;

// The put and get helpers copy bytes because a field's offset need not suit its type's alignment.
// They check no bounds: the record must already be large enough.
void put16(std::vector<uint8_t>& r, size_t at, uint16_t v)
{
    std::memcpy(r.data() + at, &v, 2);
}
void put32(std::vector<uint8_t>& r, size_t at, uint32_t v)
{
    std::memcpy(r.data() + at, &v, 4);
}
void putFloat(std::vector<uint8_t>& r, size_t at, float v)
{
    std::memcpy(r.data() + at, &v, 4);
}
uint32_t get32(const std::vector<uint8_t>& r, size_t at)
{
    uint32_t v;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}
float getFloat(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// The returned structure only points into the vectors, so they must outlive the library call and
// must not be resized before it. A read passes no input and a write no output; the omitted side
// stays null with size 0.
NET_DVR_STD_CONFIG stdConfig(const std::vector<uint8_t>& condition, const std::vector<uint8_t>* input,
    std::vector<uint8_t>* output, std::vector<uint8_t>& status)
{
    NET_DVR_STD_CONFIG c{};
    c.condition = condition.data();
    c.conditionSize = static_cast<uint32_t>(condition.size());
    if (input) {
        c.input = input->data();
        c.inputSize = static_cast<uint32_t>(input->size());
    }
    if (output) {
        c.output = output->data();
        c.outputSize = static_cast<uint32_t>(output->size());
    }
    c.status = status.data();
    c.statusSize = static_cast<uint32_t>(status.size());
    return c;
}

std::vector<uint8_t> channelCondition(int channel)
{
    std::vector<uint8_t> c(4);
    put32(c, 0, static_cast<uint32_t>(channel));
    return c;
}

std::vector<uint8_t> presetCondition(int channel)
{
    // The condition begins with its own size, followed by the channel; the bytes not set here stay
    // zero.
    std::vector<uint8_t> c(kPresetCondition, 0);
    put32(c, 0, kPresetCondition);
    put32(c, 4, static_cast<uint32_t>(channel));
    put16(c, 8, 1);
    return c;
}

} // namespace

// --- converter thread -----------------------------------------------------------

HKHotCameraThread::HKHotCameraThread(HikIRCamera& camera)
    : camera_(camera)
{ }

void HKHotCameraThread::run()
{
    // Looks for a picture every 30 ms, so at most about 33 a second are converted; a picture that
    // arrives before the previous one was converted replaces it. Clearing `running` ends the loop
    // after the current sleep or conversion.
    msleep(300);
    while (running) {
        if (camera_.pending_)
            camera_.convertPending();
        msleep(30);
    }
}

// --- camera ---------------------------------------------------------------------

HikIRCamera::HikIRCamera(HikIRSettings settings)
    : settings_(std::move(settings))
{
    // The pair {-1, -1} marks a rule as belonging to no region, as real detections and regions are
    // not negative.
    ruleOwners_.fill({-1, -1});
}

HikIRCamera::~HikIRCamera()
{
    // StopGrab() clears the thread's flag, without which wait() would not return. The thread
    // refers to this object and has to be finished before the members go.
    StopGrab();
    if (thread_) {
        thread_->wait();
        thread_.reset();
    }
    if (userId_ >= 0)
        NET_DVR_Logout(userId_);
}

// An unknown code keeps the default size, and so does the 0 that Open() passes when the resolution
// could not be read. Code 19, for example, gives 1280 x 720.
void HikIRCamera::resolutionSize(int code, int& width, int& height)
{
    struct Entry {
        int code, width, height;
    };
    static const Entry table[] = {{1, 352, 288}, {3, 704, 576}, {12, 384, 288}, {16, 640, 480},
        {17, 1600, 1200}, {18, 800, 600}, {19, 1280, 720}, {20, 1280, 960}, {76, 640, 512}, {98, 2688, 1520}};
    width = kDefaultWidth;
    height = kDefaultHeight;
    for (const Entry& e : table) {
        if (e.code == code) {
            width = e.width;
            height = e.height;
        }
    }
}

// Call this directly after the failed request, because a later library call may replace the error
// code.
void HikIRCamera::logLastError(const char* what) const
{
    qWarning().noquote() << "thermal camera" << descriptor_.addressText() << what
                         << "error code:" << NET_DVR_GetLastError();
}

QList<CameraDescriptor> HikIRCamera::Enumerate()
{
    {
        QMutexLocker lock(&portMapLock_);
        portMap_.clear();
    }
    NET_DVR_Init();
    QStringList candidates = settings_.addresses;
    // A configured address list is used alone, even if it is empty. Otherwise each local network
    // address is turned into one candidate through the template.
    if (!settings_.addressesGiven) {
        char local[16][16] = {};
        uint32_t count = 0;
        int bind = 0;
        if (!NET_DVR_GetLocalIP(local, &count, &bind)) {
            qWarning() << "no local addresses for the thermal camera, error code:" << NET_DVR_GetLastError();
            return {};
        }
        // The second bound keeps the index inside the 16 rows of `local`, whatever count the
        // library reports.
        for (uint32_t i = 0; i < count && i < 16; ++i) {
            NET_DVR_SetValidIP(i, 0);
            const QString address = HikIRSettings::templateAddress(QString::fromLatin1(local[i]));
            if (!address.isEmpty())
                candidates << address;
        }
    }
    const QByteArray user = settings_.user.toUtf8();
    const QByteArray password = settings_.password.toUtf8();
    QList<CameraDescriptor> found;
    for (const QString& address : candidates) {
        NET_DVR_DEVICEINFO info{};
        const int id = NET_DVR_Login_V40(
            address.toLatin1().constData(), kLoginPort, user.constData(), password.constData(), &info);
        if (id < 0) {
            qInfo().noquote() << "Login DVR failed" << address << ", error code:" << NET_DVR_GetLastError();
            continue;
        }
        CameraDescriptor descriptor;
        descriptor.typeId = kTypeId;
        descriptor.name = QStringLiteral("IRCamera");
        descriptor.setAddress(address.toLatin1());
        // The length is capped at 48 bytes, so a serial number that fills its field without a
        // closing zero is not read past its end.
        descriptor.setSerial(QByteArray(reinterpret_cast<const char*>(info.serialNumber),
            static_cast<int>(qstrnlen(reinterpret_cast<const char*>(info.serialNumber), 48))));
        descriptor.sequence = found.size();
        found << descriptor;
        std::vector<uint8_t> device(kDeviceConfigBytes, 0);
        uint32_t returned = 0;
        // A device with two channels is listed twice under the same address and serial. Only the
        // name tells the entries apart, and Open() picks the channel by it.
        if (NET_DVR_GetDVRConfig(id, kDeviceConfig, 1, device.data(), kDeviceConfigBytes, &returned)
            && device[kChannelCountAt] == 2) {
            descriptor.name = QStringLiteral("RGBCamera");
            descriptor.sequence = found.size();
            found << descriptor;
        }
        NET_DVR_Logout(id);
        qInfo().noquote() << "thermal camera found at" << address;
    }
    // The library is released only when nothing was found. Otherwise it stays initialised, because
    // Open() logs in without initialising it again.
    if (found.isEmpty())
        NET_DVR_Cleanup();
    NET_DVR_SetLogToFile(0, "./sdkLog1", 0);
    NET_DVR_SetLogPrint(0);
    return found;
}

std::unique_ptr<CameraInterface> HikIRCamera::Create(const CameraDescriptor& descriptor)
{
    auto camera = std::make_unique<HikIRCamera>(settings_);
    camera->initFrom(descriptor);
    return camera;
}

// Only a failed login makes this return false. Later settings that cannot be read or written are
// logged, and opening goes on with defaults.
bool HikIRCamera::Open()
{
    // Must come before the first configuration request, as each one hands the library this buffer
    // and its size.
    status_.assign(kStatusBytes, 0);
    NET_DVR_SetConnectTime(2000, 1);
    NET_DVR_SetReconnect(10000, 1);
    NET_DVR_DEVICEINFO info{};
    const QByteArray user = settings_.user.toUtf8();
    const QByteArray password = settings_.password.toUtf8();
    userId_ = NET_DVR_Login_V40(
        descriptor_.addressText().constData(), kLoginPort, user.constData(), password.constData(), &info);
    if (userId_ < 0) {
        qWarning().noquote() << "Login DVR failed" << descriptor_.addressText()
                             << QStringLiteral("LastError[%1]").arg(NET_DVR_GetLastError());
        connected_ = false;
        return false;
    }

    std::vector<uint8_t> device(kDeviceConfigBytes, 0);
    uint32_t returned = 0;
    if (NET_DVR_GetDVRConfig(userId_, kDeviceConfig, 1, device.data(), kDeviceConfigBytes, &returned)
        && device[kChannelCountAt] == 2) {
        // The colour entry gets channel 1, the other one channel 2. The same number becomes the
        // channel type that is compared with CAMERA_THERMAL, so channel numbers and kind constants
        // must stay in step. A device without two channels keeps the members' initial values.
        channel_ = descriptor_.name == QLatin1String("RGBCamera") ? 1 : 2;
        channelType_ = channel_;
    }

    std::vector<uint8_t> image(kImageBytes, 0);
    if (NET_DVR_GetDVRConfig(userId_, kImageGet, channel_, image.data(), kImageBytes, &returned)) {
        image[28] = 0;
        // The length written is the first word of the record just read, not kImageBytes.
        if (!NET_DVR_SetDVRConfig(userId_, kImageSet, channel_, image.data(), get32(image, 0)))
            logLastError("image settings not written,");
    } else {
        logLastError("image settings not read,");
    }

    std::vector<uint8_t> condition(kCompressionCondition, 0), compression(kCompressionBytes, 0);
    put32(condition, 0, kCompressionCondition);
    put32(condition, 4, 72);
    put32(condition, 40, static_cast<uint32_t>(channel_));
    int code = 0;
    if (NET_DVR_GetDeviceConfig(userId_, kCompression, 1, condition.data(), kCompressionCondition,
            status_.data(), compression.data(), kCompressionBytes)) {
        const uint32_t wide = get32(compression, 36);
        // The 32-bit field decides from 255 upwards; below that the single byte at offset 9 does.
        // With 0 in the wide field and 19 in the byte, the code is 19.
        code = wide >= 255 ? static_cast<int>(wide) : compression[9];
    } else {
        logLastError("resolution not read,");
    }
    int width = 0, height = 0;
    resolutionSize(code, width, height);

    // Only created here; StartGrab() starts it once a stream is running.
    thread_ = std::make_unique<HKHotCameraThread>(*this);
    allocateFrameBuffer(width, height);
    {
        QMutexLocker lock(&frameLock_);
        // Four bytes per pixel leave ample room for a YV12 picture, which needs one and a half: at
        // 640 x 512 the buffer has 1310720 bytes and the picture 491520.
        decoded_.assign(static_cast<size_t>(pixelCount_) * 4, 0);
        decodedBytes_ = 0;
    }
    connected_ = true;
    if (channelType_ == CAMERA_THERMAL)
        setUpThermometry();
    qInfo().noquote() << "thermal camera" << descriptor_.addressText() << descriptor_.name << "open," << width
                      << "x" << height;
    return true;
}

bool HikIRCamera::readBasics(std::vector<uint8_t>& record)
{
    // The record gets its full size before the request, so callers can patch fixed offsets even
    // when the read failed.
    record.assign(kBasicsBytes, 0);
    const std::vector<uint8_t> condition = channelCondition(channel_);
    NET_DVR_STD_CONFIG c = stdConfig(condition, nullptr, &record, status_);
    if (!NET_DVR_GetSTDConfig(userId_, kBasicsGet, &c)) {
        qWarning("测温基本参数配置 get failed, error code: %d\n", static_cast<int>(NET_DVR_GetLastError()));
        return false;
    }
    qInfo("测温基本参数配置 get is successful!");
    return true;
}

// Switches the measurement mode first, then adjusts the basic, thermal image and overlay records.
// A step that fails is logged and does not keep the later ones from being tried.
void HikIRCamera::setUpThermometry()
{
    const std::vector<uint8_t> condition = channelCondition(channel_);
    std::vector<uint8_t> mode(kThermometryModeBytes, 0);
    put32(mode, 0, kThermometryModeBytes);
    put16(mode, 4, 1);
    NET_DVR_STD_CONFIG c = stdConfig(condition, &mode, nullptr, status_);
    if (!NET_DVR_SetSTDConfig(userId_, kThermometryMode, &c))
        qWarning() << "测温基本参数配置set failed, error code:" << NET_DVR_GetLastError();

    std::vector<uint8_t> basics;
    readBasics(basics);
    put16(basics, 4, 1);
    // The field takes at most 2, so a contrast level of 7 is written as 2.
    basics[7] = static_cast<uint8_t>(std::min(contrast_, 2));
    basics[8] = 0;
    basics[11] = 0;
    basics[16] = 2;
    putFloat(basics, 12, 0.2f);
    put32(basics, 40, 28);
    basics[49] = 1;
    put16(basics, 50, 1);
    putFloat(basics, 52, 26.0f);
    for (size_t i = 72; i <= 75; ++i)
        basics[i] = 1;
    basics[84] = 255;
    c = stdConfig(condition, &basics, nullptr, status_);
    if (NET_DVR_SetSTDConfig(userId_, kBasicsSet, &c))
        qInfo("测温基本参数配置set is successful!");
    else
        qWarning("测温基本参数配置set failed, error code: %d\n", static_cast<int>(NET_DVR_GetLastError()));

    uint32_t returned = 0;
    std::vector<uint8_t> thermalImage(kThermalImageBytes, 0);
    if (NET_DVR_GetDVRConfig(
            userId_, kThermalImageGet, channel_, thermalImage.data(), kThermalImageBytes, &returned)) {
        put16(thermalImage, 4, 2);
        if (!NET_DVR_SetDVRConfig(
                userId_, kThermalImageSet, channel_, thermalImage.data(), kThermalImageBytes))
            logLastError("thermal image settings not written,");
    } else {
        logLastError("thermal image settings not read,");
    }
    std::vector<uint8_t> overlay(kOverlayBytes, 0);
    if (NET_DVR_GetDVRConfig(userId_, kOverlayGet, channel_, overlay.data(), kOverlayBytes, &returned)) {
        put32(overlay, 104, 0);
        put32(overlay, 7676, 0);
        // For the overlay the write command is the read command plus one, 1003.
        if (!NET_DVR_SetDVRConfig(userId_, kOverlayGet + 1, channel_, overlay.data(), kOverlayBytes))
            logLastError("overlay settings not written,");
    } else {
        logLastError("overlay settings not read,");
    }
}

void HikIRCamera::writeBackBasics()
{
    // Without a login the new contrast is merely remembered; setUpThermometry() writes it when a
    // thermal channel is opened.
    if (userId_ < 0)
        return;
    if (channelType_ != CAMERA_THERMAL) {
        std::vector<uint8_t> image(kImageBytes, 0);
        uint32_t returned = 0;
        NET_DVR_GetDVRConfig(userId_, kImageGet, channel_, image.data(), kImageBytes, &returned);
        return;
    }
    std::vector<uint8_t> basics;
    // The current record is read first because the write replaces all of it; only the contrast
    // byte is meant to change.
    readBasics(basics);
    basics[7] = static_cast<uint8_t>(std::min(contrast_, 2));
    const std::vector<uint8_t> condition = channelCondition(channel_);
    NET_DVR_STD_CONFIG c = stdConfig(condition, &basics, nullptr, status_);
    if (NET_DVR_SetSTDConfig(userId_, kBasicsSet, &c))
        qInfo("测温基本参数配置set is successful!");
    else
        qWarning("测温基本参数配置set failed, error code: %d\n", static_cast<int>(NET_DVR_GetLastError()));
}

void HikIRCamera::SetContrast(int level)
{
    // A negative level has to be stopped here: the cast to one byte would turn -1 into 255.
    contrast_ = std::max(0, level);
    writeBackBasics();
}

void HikIRCamera::Close()
{
    // Stopping the stream also tells the converter thread to end, so the wait() below lasts no
    // longer than its current sleep and conversion. For a thread that was never started, wait()
    // returns at once.
    StopGrab();
    if (userId_ >= 0)
        NET_DVR_Logout(userId_);
    userId_ = -1;
    if (thread_) {
        thread_->wait();
        thread_.reset();
    }
    connected_ = false;
}

bool HikIRCamera::StartGrab()
{
    // A valid handle means the stream is already running, so a repeated call changes nothing.
    if (playHandle_ >= 0)
        return true;
    NET_DVR_PREVIEWINFO preview{};
    preview.channel = channel_;
    // The decoder is not opened here; that happens in onStream() when the stream's header arrives.
    playHandle_ = NET_DVR_RealPlay_V40(userId_, &preview, &HikIRCamera::onStream, this);
    if (playHandle_ < 0) {
        qWarning().noquote() << "thermal camera" << descriptor_.addressText()
                             << "stream not started, error code" << NET_DVR_GetLastError();
        return false;
    }
    if (thread_) {
        // The flag is set before the start because run() tests it. If the thread is still in its
        // sleep after a recent StopGrab(), this keeps its loop going, and start() does nothing on
        // a running thread.
        thread_->running = true;
        thread_->start(QThread::InheritPriority);
    }
    return true;
}

// The preview is stopped before its decoder port is taken down, so the source of packets ends
// first. The converter thread is only asked to finish; Close() and the destructor wait for it.
void HikIRCamera::StopGrab()
{
    if (playHandle_ >= 0) {
        NET_DVR_StopRealPlay(playHandle_);
        playHandle_ = -1;
    }
    // The exchange takes the port away in one step: onStream() sees -1 from then on and drops its
    // data, and a second call finds nothing to free.
    const int port = port_.exchange(-1);
    if (port >= 0) {
        PlayM4_Stop(port);
        PlayM4_CloseStream(port);
        PlayM4_FreePort(port);
        QMutexLocker lock(&portMapLock_);
        portMap_.erase(port);
    }
    if (thread_)
        thread_->running = false;
}

void HikIRCamera::onStream(
    int32_t /*playHandle*/, uint32_t dataType, const uint8_t* data, uint32_t size, void* user)
{
    auto* camera = static_cast<HikIRCamera*>(user);
    if (dataType == NET_DVR_SYSHEAD) {
        // The first header opens the decoder; further ones are ignored while a port is open. Data
        // that comes before a header has no port and is dropped.
        if (camera->port_ < 0 && size > 0)
            camera->openDecoder(data, size);
    } else if (dataType == NET_DVR_STREAMDATA) {
        const int port = camera->port_;
        if (size == 0 || port < 0)
            return;
        // When the decoder's buffer is full the packet is not offered again; the short sleep holds
        // up the delivering thread so that the decoder can catch up.
        if (!PlayM4_InputData(port, data, static_cast<int32_t>(size))
            && PlayM4_GetLastError(port) == PLAYM4_ERR_BUFFER_OVERFLOW)
            QThread::msleep(2);
    }
}

// Sets port_ only at the very end, once the decoder plays, so onStream() never feeds a
// half-prepared port. Each failure after a port was obtained frees it and leaves port_ at -1, so
// the next header tries again.
void HikIRCamera::openDecoder(const uint8_t* header, uint32_t size)
{
    int32_t port = -1;
    if (!PlayM4_GetPort(&port))
        return;
    if (!PlayM4_SetStreamOpenMode(port, PLAYM4_STREAM_REALTIME)
        || !PlayM4_OpenStream(port, header, static_cast<int32_t>(size), kDecoderBuffer)
        || !PlayM4_SetDisplayCallBackEx(port, &HikIRCamera::onPicture, -1)
        || !PlayM4_SetDisplayBuf(port, 1)) {
        PlayM4_FreePort(port);
        return;
    }
    {
        // Entered before play starts, so the first picture finds its camera.
        QMutexLocker lock(&portMapLock_);
        portMap_[port] = this;
    }
    if (!PlayM4_Play(port, nullptr)) {
        qWarning().noquote() << "thermal camera" << descriptor_.addressText() << "decoder not started, error"
                             << PlayM4_GetLastError(port);
        QMutexLocker lock(&portMapLock_);
        // The entry was made before play started, so a failed start must remove it, or the map
        // would lead a freed port to this camera.
        portMap_.erase(port);
        PlayM4_FreePort(port);
        return;
    }
    port_ = port;
}

void HikIRCamera::onPicture(
    int32_t port, const uint8_t* picture, int32_t size, const PLAYM4_FRAME_INFO* /*info*/, long /*user*/)
{
    // The map lock is held for the lookup alone and released before the frame lock is taken. Keep
    // the two from nesting, so that no lock order has to be observed between them.
    HikIRCamera* camera = nullptr;
    {
        QMutexLocker lock(&portMapLock_);
        const auto found = portMap_.find(port);
        if (found != portMap_.end())
            camera = found->second;
    }
    if (!camera || !picture || size <= 0)
        return;
    QMutexLocker lock(&camera->frameLock_);
    // The copy is limited to the size of decoded_, so a picture larger than the camera was opened
    // for is cut off instead of overrunning the buffer.
    const int bytes = std::min<int>(size, static_cast<int>(camera->decoded_.size()));
    std::memcpy(camera->decoded_.data(), picture, static_cast<size_t>(bytes));
    camera->decodedBytes_ = bytes;
    // Tells the converter thread that a picture waits, and also serves IsAlive() and Reconnect()
    // as the sign that pictures arrive.
    camera->pending_ = true;
}

void HikIRCamera::convertPending()
{
    QMutexLocker lock(&frameLock_);
    // YV12 holds one full brightness plane and two colour planes of a quarter size each: 704 x 576
    // has 405504 pixels and needs 608256 bytes. The frame buffer takes four bytes per pixel in
    // colour and one in grey.
    const size_t needed = static_cast<size_t>(pixelCount_) * 3 / 2;
    if (decoded_.size() >= needed && !frameBuffer_.empty()
        && frameBuffer_.size() >= static_cast<size_t>(pixelCount_) * (colorOutput_ ? 4 : 1))
        convertYv12(decoded_.data(), width_, height_, colorOutput_, frameBuffer_.data());
    newFrame_ = true;
    // Cleared under the lock that onPicture() holds when setting it, so a picture arriving during
    // the conversion is not marked as done.
    pending_ = false;
    frameCounter_.fetch_add(1);
}

bool HikIRCamera::Reconnect()
{
    // Sends nothing to the camera and does not log in again: a picture waiting for conversion is
    // the proof that the stream is back.
    const bool pictures = pending_.load();
    if (pictures)
        misses_ = 0;
    connected_ = pictures;
    return pictures;
}

bool HikIRCamera::IsAlive()
{
    // Each call counts as a miss, and a successful Reconnect() sets the count back to 0. Starting
    // from 0, the first two calls report whether a picture waits; the third returns false and
    // discards the waiting mark.
    if (++misses_ >= kMissesForLoss) {
        pending_ = false;
        return false;
    }
    return pending_.load();
}

void HikIRCamera::AutoExposure()
{
    // For this camera the operation starts one automatic focus run and leaves the exposure alone.
    if (userId_ >= 0 && !NET_DVR_FocusOnePush(userId_, channel_))
        logLastError("focus not started,");
}

// Reads the whole preset, replaces the rules of the given regions and writes it back in one
// request. Rules of other regions stay as the camera had them but get no owner, so
// ReadTemperature() does not use them.
void HikIRCamera::SetTemperatureRegions(const QVariant& value)
{
    if (channelType_ != CAMERA_THERMAL || userId_ < 0 || !value.canConvert<ThermalRegions>())
        return;
    const ThermalRegions regions = value.value<ThermalRegions>();
    const std::vector<uint8_t> condition = presetCondition(channel_);
    std::vector<uint8_t> preset(kPresetBytes, 0);
    // The size and the field at offset 4 are set before the read; if it fails, the rules are built
    // on this otherwise empty record.
    put32(preset, 0, kPresetBytes);
    put16(preset, 4, 1);
    NET_DVR_STD_CONFIG c = stdConfig(condition, nullptr, &preset, status_);
    if (NET_DVR_GetSTDConfig(userId_, kPresetGet, &c))
        qInfo() << "thermal camera preset read";
    else
        qWarning() << "thermal camera preset not read, error code:" << NET_DVR_GetLastError();

    std::array<std::array<int, 50>, 8> types{};
    std::array<std::array<int, 50>, 8> compensations{};
    {
        // Until the camera took the new preset, no rule is known to measure what we asked.
        QMutexLocker lock(&ruleLock_);
        ruleOwners_.fill({-1, -1});
    }
    std::array<std::pair<int, int>, kPresetRules> owners;
    owners.fill({-1, -1});
    for (const ThermalRegion& r : regions.regions) {
        // These limits also keep the indices inside `types` and `compensations`, which have 50
        // places per detection.
        if (r.detect < 0 || r.detect > 1 || r.region < 0 || r.region >= 50 || !r.rectangle)
            continue;
        // Region 3 of detection 1 gives rule 13, and so does region 13 of detection 0. The later
        // one in the list then takes the rule, and the owner entry records whose it is.
        const int k = 10 * r.detect + r.region;
        // The preset has room for 40 rules; a higher number would write past it.
        if (k >= kPresetRules)
            continue;
        const size_t at = kRuleAt + kRuleBytes * static_cast<size_t>(k);
        std::fill(preset.begin() + static_cast<std::ptrdiff_t>(at),
            preset.begin() + static_cast<std::ptrdiff_t>(at + kRuleBytes), uint8_t(0));
        preset[at] = 1;
        // Rules are numbered from 1 on the camera, so index 13 is rule 14; ReadTemperature() adds
        // the same 1.
        preset[at + 1] = static_cast<uint8_t>(k + 1);
        put16(preset, at + 2, static_cast<uint16_t>(regions.ruleDistance));
        // The emissivity comes in percent and is sent as a fraction: 95 becomes 0.95.
        putFloat(preset, at + 4, r.emissivity / 100.0f);
        preset[at + 8] = 2;
        preset[at + 11] = 1;
        putFloat(preset, at + 12, static_cast<float>(r.reflection));
        // A region below 50 has at most two digits. The limit of 31 would still leave a closing
        // zero from the cleared rule.
        const QByteArray name = QByteArray::number(r.region).left(31);
        std::memcpy(preset.data() + at + 16, name.constData(), static_cast<size_t>(name.size()));
        const float w = static_cast<float>(width_), h = static_cast<float>(height_);
        // QRect's right and bottom are the last pixel inside.
        const float left = r.rect.left(), top = r.rect.top();
        // With left 100 and width 50 the last pixel inside is 149 but the edge is 150, which puts
        // the centre at 125.
        const float right = r.rect.left() + r.rect.width(), bottom = r.rect.top() + r.rect.height();
        if (r.detect == 0) {
            // Detection 0 measures a single point, the centre of its rectangle, given as a
            // fraction of the picture: 125 of 640 pixels is about 0.195.
            preset[at + 111] = 0;
            putFloat(preset, at + 112, (left + right) / 2 / w);
            putFloat(preset, at + 116, (top + bottom) / 2 / h);
        } else {
            // Detection 1 measures the whole rectangle, sent as four corners clockwise from the
            // top left. Each corner takes 8 bytes, x before y, so the last one ends at offset 156
            // of the rule's 204.
            preset[at + 111] = 1;
            put32(preset, at + 120, 4);
            const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
            for (size_t i = 0; i < 4; ++i) {
                putFloat(preset, at + 124 + 8 * i, corners[i][0] / w);
                putFloat(preset, at + 128 + 8 * i, corners[i][1] / h);
            }
        }
        types[static_cast<size_t>(r.detect)][static_cast<size_t>(r.region)] = r.type;
        compensations[static_cast<size_t>(r.detect)][static_cast<size_t>(r.region)] = r.compensation;
        owners[static_cast<size_t>(k)] = {r.detect, r.region};
    }
    c = stdConfig(condition, &preset, nullptr, status_);
    const bool taken = NET_DVR_SetSTDConfig(userId_, kPresetSet, &c);
    if (taken)
        qInfo("预置点设置 is successful!");
    else
        qWarning("预置点 failed, error code: %d\n", static_cast<int>(NET_DVR_GetLastError()));
    // Types, compensations and owners change under one lock, so a reader never mixes two presets.
    // After a refusal the owners stay empty, which keeps the new types and compensations from
    // being used.
    QMutexLocker lock(&ruleLock_);
    ruleTypes_ = types;
    ruleCompensations_ = compensations;
    if (taken)
        ruleOwners_ = owners;
}

void HikIRCamera::ReadTemperature(const QVariant& request, QVariant& result)
{
    // Cleared first, so every early return below leaves an invalid result, which means no reading.
    result = QVariant();
    const QJsonObject asked = request.toJsonObject();
    const QJsonValue detectValue = asked.value(QStringLiteral("detect"));
    const QJsonValue regionValue = asked.value(QStringLiteral("funcNO"));
    if (!detectValue.isDouble() || !regionValue.isDouble())
        return;
    const int detect = detectValue.toInt();
    const int region = regionValue.toInt();
    // The same rule formula as in SetTemperatureRegions(). As two regions can share a number, the
    // owner has to match as well: asking for region 13 of detection 0 fails while rule 13 belongs
    // to region 3 of detection 1.
    const int b = 10 * detect + region;
    int type = 0;
    int compensation = 0;
    bool ours = false;
    {
        QMutexLocker lock(&ruleLock_);
        // A rule we did not write for this region measures something else, or nothing.
        ours = b >= 0 && b < kPresetRules
            && ruleOwners_[static_cast<size_t>(b)] == std::make_pair(detect, region);
        // A matching owner also proves the indices valid, because only detections 0 and 1 with
        // regions below 50 are entered as owners.
        if (ours) {
            type = ruleTypes_[static_cast<size_t>(detect)][static_cast<size_t>(region)];
            compensation = ruleCompensations_[static_cast<size_t>(detect)][static_cast<size_t>(region)];
        }
    }
    if (!ours) {
        qWarning().noquote() << "thermal camera" << serial_ << "has no rule for region" << region
                             << "of detection" << detect + 1;
        return;
    }
    std::vector<uint8_t> reply(kReadRuleBytes, 0);
    uint32_t returned = 0;
    const int user = userId_;
    // The lock is no longer held here, so a slow camera delays this caller but nobody who needs
    // the rule tables. The rule number goes where other requests pass the channel.
    if (user < 0 || !NET_DVR_GetDVRConfig(user, kReadRule, b + 1, reply.data(), kReadRuleBytes, &returned)) {
        qWarning().noquote() << QStringLiteral("获取温度失败, error code: %1\n").arg(NET_DVR_GetLastError());
        return;
    }
    // The reply buffer starts as zeros, so a short answer could otherwise pass for a reading of 0
    // degrees.
    if (returned < kReadRuleBytes) {
        qWarning().noquote() << "thermal camera" << serial_ << "answered" << returned << "bytes for rule"
                             << b + 1;
        return;
    }
    // The region's type selects which of the three values in the reply is used: type 1 the one at
    // offset 8, type 2 the one at 0, any other the one at 4.
    const float measured = getFloat(reply.data() + (type == 1 ? 8 : type == 2 ? 0 : 4));
    // The range applies to the camera's own value, before the compensation is added. An accepted
    // 85.7 with a compensation of 2 makes 87.7 and is returned as 87.
    if (!TemperatureRange().contains(measured)) {
        qWarning().noquote() << "thermal camera" << serial_ << "reads an impossible temperature" << measured
                             << "for rule" << b + 1;
        return;
    }
    // Whole degrees, truncated as this camera's readings always were.
    result = std::trunc(static_cast<double>(measured) + compensation);
}
