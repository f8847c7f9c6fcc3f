/*
 * Drives a network thermal camera through two channels: request calls for settings, calibration
 * and measurement objects, and a raw stream whose frames are turned into the picture. The setters
 * only record what is wanted under programLock_ and wake the poller, whose thread runs sendPending
 * to bring the camera up to date and sameBoot to notice a restart. objectsWanted_ counts the
 * wanted states and objectsSent_ holds the last one fully delivered, so a difference means work is
 * left. Enumerate and Create yield the object, Open must succeed before polling starts, and
 * StartGrab then delivers frames through onStreamFrame to convertFrame.
 */
#include "cameras/fotric/CameraFotric.h"

#include "cameras/TemperatureReading.h"
#include "cameras/ThermalRegions.h"
#include "cameras/fotric/FotricPalette.h"
#include "sdk/streamsdk/streamsdk.h"

#include <QDebug>
#include <QJsonObject>
#include <QThread>

#include <opencv2/imgproc.hpp>

#include <json/reader.h>

#include <algorithm>
#include <future>

const QString CameraFotric::kTypeId = QStringLiteral("fotriccamera_IID");

namespace {

constexpr char kDimension[] = "/sensor/dimension";
constexpr char kBootId[] = "/admin/boot-id";
constexpr char kCaliMode[] = "/sensor/cali-mode";
constexpr char kCalibrate[] = "/sensor/cali";
constexpr char kConfiguration[] = "/isp/instrument/jconfig";
// Prefix completed with points/P or regions/R and the region number, both when an object is
// written and when its value is read, so the two paths must stay in step.
constexpr char kObjects[] = "/isp/instrument/objects/";
constexpr char kRawStream[] = "/stream/video/raw";
constexpr char kStreamPath[] = "/video/raw";
constexpr int kMissesForLoss = 3;
constexpr int kCloseWait_ms = 200;

// HTTP answers 200 for a resource that was updated and may answer 201 for one that was created; a
// put can meet either, so both count as taken.
bool written(int status)
{
    return status == 200 || status == 201;
}

// Any status at all on the first request, even an error, leads to the second; only a 200 for the
// boot id makes the address count as a camera. The link is local because Enumerate runs several
// probes at the same time.
bool probe(const QByteArray& address)
{
    const FotricLink link(address);
    // No answer at all means no camera there: the second probe would only wait again.
    if (link.get(kDimension, nullptr, CameraFotric::kProbeTimeout_ms) < 0)
        return false;
    return link.get(kBootId, nullptr, CameraFotric::kProbeTimeout_ms) == 200;
}

// The boot id in a "/admin/boot-id" answer: {"boot-id": "..."}, a JSON string, or
// plain text; empty when there is none.
std::string bootIdOf(const std::string& answer)
{
    Json::Value parsed;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (reader->parse(answer.data(), answer.data() + answer.size(), &parsed, &errors)) {
        if (parsed.isString())
            return parsed.asString();
        if (parsed.isObject() && parsed["boot-id"].isString())
            return parsed["boot-id"].asString();
        // Valid JSON of another shape, such as a bare 42 or an object without a textual boot-id,
        // gives no id; the plain-text path below is reached only when parsing fails.
        return {};
    }
    const QByteArray text = QByteArray::fromStdString(answer).trimmed();
    return text.toStdString();
}

Json::Value point(double x, double y)
{
    Json::Value p(Json::objectValue);
    p["x"] = x;
    p["y"] = y;
    return p;
}

} // namespace

CameraFotric::CameraFotric(FotricSettings settings)
    : settings_(std::move(settings))
{ }

CameraFotric::~CameraFotric()
{
    // The stream callback was registered with this object's address, so the stream has to end
    // before the members it writes to are destroyed.
    StopGrab();
    // The poller's round work uses this object.
    if (poller_)
        poller_->stop();
}

QList<CameraDescriptor> CameraFotric::Enumerate()
{
    // All candidates at once: a missing camera costs the start-up one probe time-out, not four.
    FotricLink::setCredentials(settings_.user.toUtf8(), settings_.password.toUtf8());
    std::vector<std::future<bool>> answers;
    for (const QString& address : settings_.addresses)
        answers.push_back(std::async(std::launch::async, probe, address.toLatin1()));
    QList<CameraDescriptor> found;
    for (int i = 0; i < settings_.addresses.size(); ++i) {
        // The answers are collected in the order of the configured addresses, whichever came
        // first. The index counts cameras found, not addresses: if the first and third of three
        // answer, they get 0 and 1.
        if (!answers[static_cast<size_t>(i)].get())
            continue;
        CameraDescriptor descriptor;
        descriptor.index = found.size();
        descriptor.typeId = kTypeId;
        // The address doubles as the serial, and Create reads the address back from the serial, so
        // changing one without the other would leave a camera that cannot be reached.
        descriptor.setSerial(settings_.addresses.at(i).toLatin1());
        descriptor.setAddress(settings_.addresses.at(i).toLatin1());
        found << descriptor;
        qInfo().noquote() << "thermal camera found at" << settings_.addresses.at(i);
    }
    return found;
}

std::unique_ptr<CameraInterface> CameraFotric::Create(const CameraDescriptor& descriptor)
{
    auto camera = std::make_unique<CameraFotric>(settings_);
    camera->initFrom(descriptor);
    camera->address_ = descriptor.serialText();
    camera->serial_ = QString::fromLocal8Bit(camera->address_);
    return camera;
}

// Tears down whatever Open and StartGrab built and may be called when nothing is open. The poller
// is stopped before its pointer is reset because sendPending, on the poller's thread, still uses
// poller_.
void CameraFotric::endLink()
{
    StopGrab();
    if (poller_)
        poller_->stop();
    poller_.reset();
    link_.reset();
}

// Starts by ending any earlier link, so it also serves as a reopen. On failure link_ is empty, no
// poller exists and connected_ is false; settings given so far survive in settingsGiven_ for the
// next attempt.
bool CameraFotric::Open()
{
    endLink();
    FotricLink::setCredentials(settings_.user.toUtf8(), settings_.password.toUtf8());
    link_ = std::make_unique<FotricLink>(address_);
    Json::Value dimension;
    const int sized = link_->get(kDimension, &dimension, kProbeTimeout_ms);
    std::string bootAnswer;
    // The boot id request decides whether the camera is there at all; the result of the size
    // request is judged afterwards, so the log can tell a silent camera from one with an unusable
    // size.
    if (link_->getText(kBootId, bootAnswer, kProbeTimeout_ms) != 200) {
        qWarning().noquote() << "thermal camera" << address_ << "does not answer";
        link_.reset();
        connected_ = false;
        return false;
    }
    // Frames of a size we do not know cannot be placed: better no camera than a wrong picture.
    const int width = dimension.isObject() && dimension["w"].isInt() ? dimension["w"].asInt() : 0;
    const int height = dimension.isObject() && dimension["h"].isInt() ? dimension["h"].asInt() : 0;
    if (sized != 200 || width < 1 || height < 1 || width > STREAMSDK_MAX_SIDE
        || height > STREAMSDK_MAX_SIDE) {
        qWarning().noquote() << "thermal camera" << address_ << "reports no usable image size";
        link_.reset();
        connected_ = false;
        return false;
    }
    connected_ = true;
    allocateFrameBuffer(width, height);
    {
        QMutexLocker lock(&frameLock_);
        // Four bytes a pixel: convertFrame colours a frame here first when the target frame is
        // grey.
        workBuffer_.assign(static_cast<size_t>(pixelCount_) * 4, 0);
    }
    if (!written(link_->put(kCaliMode, Json::Value("auto"))))
        qWarning().noquote() << "thermal camera" << address_ << "did not take the calibration mode";
    poller_ = std::make_unique<TemperaturePoller>(address_);
    poller_->setRoundWork([this] { sendPending(); });
    poller_->setRoundCheck([this] { return sameBoot(); });
    const std::string bootId = bootIdOf(bootAnswer);
    {
        // What the camera held before this opening is not known: the regions given so far go again.
        std::lock_guard<std::mutex> guard(programLock_);
        bootId_ = bootId;
        // Raising the count makes it differ from objectsSent_, so the first round sends the
        // objects even if the same set was delivered before the reopening. With comeback_ at None,
        // that delivery emits no sigMeasurementRestored.
        ++objectsWanted_;
        comeback_ = Comeback::None;
        settingsPending_ = settingsGiven_;
        calibrationPending_ = false;
        nextSendAttempt_ = WorkClock::time_point();
    }
    if (bootId.empty())
        qWarning().noquote() << "thermal camera" << address_
                             << "gives no boot id: a restart is noticed only when its frames stop";
    // The thread starts last, since its round work and check read the boot id, the pending
    // settings and the counters filled in above.
    poller_->start();
    qInfo().noquote() << "thermal camera" << address_ << "open," << width << "x" << height;
    return true;
}

void CameraFotric::Close()
{
    endLink();
    connected_ = false;
    QThread::msleep(kCloseWait_ms);
}

// Returns true even when the stream could not be created or started; Reconnect shows whether
// frames really arrive. A stream whose start failed stays in stream_, so another call tries again
// only after StopGrab.
bool CameraFotric::StartGrab()
{
    if (!stream_) {
        stream_ = streamsdk_create_stream(address_.constData(), kStreamPort);
        if (stream_) {
            // Asked once: the supervisor restarts the stream on every reconnect.
            Json::Value description;
            // A negative packetSize_ means no size is known yet. A failed request leaves it
            // negative, so the next start asks again, and this start passes 0.
            if (packetSize_ < 0 && link_ && link_->get(kRawStream, &description) == 200
                && description.isObject() && description["max-packet-size"].isInt())
                packetSize_ = description["max-packet-size"].asInt();
            const int packet = std::max(packetSize_, 0);
            if (streamsdk_start_stream(stream_, kStreamPath, packet, &CameraFotric::onStreamFrame, this) != 0)
                qWarning().noquote() << "thermal camera" << address_ << "stream did not start";
        } else {
            qWarning().noquote() << "thermal camera" << address_ << "has no stream";
        }
    }
    streaming_ = true;
    return true;
}

void CameraFotric::StopGrab()
{
    if (stream_) {
        streamsdk_stop_stream(stream_);
        streamsdk_destroy_stream(stream_);
        stream_ = nullptr;
    }
    streaming_ = false;
}

// Opens nothing itself: it reports whether the frame counter moved since the last IsAlive or
// Reconnect. With 120 seen, a counter still at 120 gives false and 121 gives true.
bool CameraFotric::Reconnect()
{
    // Frames counted since the last look, not a flag a frame left standing before the loss.
    const unsigned counted = frameCounter_.load();
    // Compared for inequality, not for greater, so a counter that wraps round to 0 still shows as
    // new frames.
    const bool frames = counted != seenFrames_;
    seenFrames_ = counted;
    if (frames) {
        misses_ = 0;
        // Whatever kept the frames away may have restarted the camera too.
        if (poller_) {
            qInfo().noquote() << "thermal camera" << address_
                              << "is back: its settings and measurement objects are sent again";
            std::lock_guard<std::mutex> guard(programLock_);
            resendLocked(Comeback::Reconnected);
        }
    }
    connected_ = frames;
    return frames;
}

// Each call adds a miss before the test, so after misses_ was last 0 two calls answer with
// newFrame_ and the third reports the loss. It also moves seenFrames_, so a following Reconnect
// counts only frames that came after this call.
bool CameraFotric::IsAlive()
{
    seenFrames_ = frameCounter_.load();
    if (++misses_ >= kMissesForLoss) {
        newFrame_ = false;
        return false;
    }
    return newFrame_.load();
}

// Requests a calibration, which sendPending posts from the poller's thread. Several requests
// before the next round merge into one, and without an open camera the request is dropped.
void CameraFotric::AutoExposure()
{
    if (!poller_)
        return;
    {
        std::lock_guard<std::mutex> guard(programLock_);
        calibrationPending_ = true;
    }
    poller_->wake();
}

void CameraFotric::changeConfiguration(const char* key, const Json::Value& value)
{
    // Sent by the poller's thread: a camera answering slowly must not hold the caller
    // (the supervisor applies all settings at once on a reconnect).
    {
        std::lock_guard<std::mutex> guard(programLock_);
        // settingsGiven_ keeps the last value of each key for good, so that Open and resendLocked
        // can send everything again; settingsPending_ holds what the camera has yet to take. A
        // value set before Open is therefore not lost.
        settingsGiven_[key] = value;
        settingsPending_[key] = value;
    }
    if (poller_)
        poller_->wake();
}

// The exposure slot carries the emissivity here, turned from percent into a fraction: 95 is sent
// as 0.95.
void CameraFotric::SetExposure(int emissivity_percent)
{
    changeConfiguration("emissivity", emissivity_percent / 100.0);
}

// The gain slot carries the reflected temperature, passed on unscaled.
void CameraFotric::SetGain(int reflected_C)
{
    changeConfiguration("reflect-t", reflected_C);
}

// The sharpness slot carries the ambient temperature, passed on unscaled.
void CameraFotric::SetSharpness(int ambient_C)
{
    changeConfiguration("ambient-t", ambient_C);
}

void CameraFotric::SetGamma(int distance_cm)
{
    // Kept for the bodies SetTemperatureRegions builds. Objects already built hold the distance of
    // their time, so a new one reaches them only when the regions are set again.
    lastDistance_ = distance_cm;
    changeConfiguration("distance", distance_cm / 100.0);
}

namespace {

// Tells the poller where to read a value and which member of the answer to take. Detection 0 is a
// point with a single value and needs no key; the others are areas, so detection 1, region 3, type
// 2 reads regions/R3?value and takes "max". Any type other than 1 or 2 reads the minimum.
TemperaturePoller::Source sourceFor(int detect, int region, int type)
{
    if (detect == 0)
        return {QByteArray(kObjects) + "points/P" + QByteArray::number(region) + "?value", QByteArray()};
    const QByteArray key = type == 1 ? "avg" : type == 2 ? "max" : "min";
    return {QByteArray(kObjects) + "regions/R" + QByteArray::number(region) + "?value", key};
}

} // namespace

// Replaces the whole set of objects. A value of the wrong type leaves the present set alone, while
// an entry out of range or not a rectangle is skipped and the rest are kept.
void CameraFotric::SetTemperatureRegions(const QVariant& value)
{
    if (!value.canConvert<ThermalRegions>())
        return;
    const ThermalRegions regions = value.value<ThermalRegions>();
    std::vector<MeasurementObject> objects;
    for (const ThermalRegion& r : regions.regions) {
        if (r.detect < 0 || r.detect >= kPrograms || r.region < 0 || r.region >= 50 || !r.rectangle)
            continue;
        Json::Value object(Json::objectValue);
        object["alarm-t"] = 100;
        object["api-visible"] = true;
        object["distance"] = lastDistance_;
        object["emissivity"] = r.emissivity / 100.0;
        object["mb-slot"] = 0;
        object["osd-visible"] = true;
        object["offset"] = r.compensation;
        object["reflect-t"] = r.reflection;
        const QRect& box = r.rect;
        std::string label;
        std::string kind;
        if (r.detect == 0) {
            Json::Value pos(Json::objectValue);
            // A point is measured at the middle of its rectangle, in whole pixels: left 10 and
            // width 4 give x = 11.
            pos["x"] = box.center().x();
            pos["y"] = box.center().y();
            object["pos"] = pos;
            label = "P" + std::to_string(r.region);
            kind = "points/";
        } else {
            // QRect's right and bottom are the last pixel inside.
            const double left = box.left(), top = box.top();
            // With left 10 and width 4, right() would be 13, while the polygon's edge has to lie
            // at 14 to enclose that last pixel.
            const double right = box.left() + box.width(), bottom = box.top() + box.height();
            Json::Value polygon(Json::arrayValue);
            polygon.append(point(left, top));
            polygon.append(point(left, bottom));
            polygon.append(point(right, bottom));
            polygon.append(point(right, top));
            object["polygon"] = polygon;
            // All three values are switched on whatever the region's type; sourceFor picks the one
            // that is read.
            object["avg"] = true;
            object["layer"] = 0;
            object["max"] = true;
            object["min"] = true;
            label = "R" + std::to_string(r.region);
            kind = "regions/";
        }
        object["label"] = label;
        // A region given twice is the camera's object once, as last given.
        const TemperaturePoller::Key key{r.detect, r.region};
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                          [&](const MeasurementObject& o) { return o.key == key; }),
            objects.end());
        objects.push_back({key, kObjects + kind + label, object, sourceFor(r.detect, r.region, r.type)});
    }
    {
        // Nothing reads until the new objects are on the camera; the poller's thread sends them.
        std::lock_guard<std::mutex> guard(programLock_);
        // The new set, the raised count and the forgotten confirmations change under one lock.
        // sendPending compares the count under the same lock before it confirms, so an object of
        // the old set cannot be confirmed after this point.
        objects_ = std::move(objects);
        ++objectsWanted_;
        if (poller_)
            poller_->forgetAll();
    }
    if (poller_)
        poller_->wake();
}

// Takes the value from the poller instead of asking the camera. The result is invalid when nothing
// is open, the request is incomplete, the poller has no reading for the region, or the value lies
// outside the default measuring range.
void CameraFotric::ReadTemperature(const QVariant& request, QVariant& result)
{
    result = QVariant();
    const QJsonObject asked = request.toJsonObject();
    const QJsonValue detect = asked.value(QStringLiteral("detect"));
    const QJsonValue region = asked.value(QStringLiteral("funcNO"));
    // The type check matters because toInt() turns a missing member into 0, which would pass for
    // detection 0, region 0.
    if (!poller_ || !detect.isDouble() || !region.isDouble())
        return;
    double value = 0;
    if (poller_->reading({detect.toInt(), region.toInt()}, value))
        result = temperatureReading(value);
}

// The caller must hold programLock_. The raised count makes a sendPending that is under way give
// up its outdated set.
void CameraFotric::resendLocked(Comeback why)
{
    ++objectsWanted_;
    // A stronger reason replaces a weaker one that was not yet reported, never the reverse; this
    // relies on the order of the Comeback values.
    if (why > comeback_)
        comeback_ = why;
    for (const auto& [key, value] : settingsGiven_)
        settingsPending_[key] = value;
    if (poller_) {
        poller_->forgetAll();
        poller_->wake();
    }
    // The clock's zero point lies in the past, which cancels a running retry delay so the next
    // round may send at once.
    nextSendAttempt_ = WorkClock::time_point();
}

// Returns false both when the id cannot be read and when it changed, but only a change triggers a
// resend; a single unanswered request must not count as a restart.
bool CameraFotric::sameBoot()
{
    const FotricLink link(address_);
    std::string answer;
    // Asked before programLock_ is taken, so a slow camera cannot block the setters that need the
    // lock.
    const int status = link.getText(kBootId, answer, kProbeTimeout_ms);
    std::lock_guard<std::mutex> guard(programLock_);
    // A camera that never gave a boot id is noticed only through Reconnect.
    if (bootId_.empty())
        return true;
    const std::string id = status == 200 ? bootIdOf(answer) : std::string();
    if (id.empty())
        return false; // cannot tell: what was read this round is not kept
    if (id == bootId_)
        return true;
    qWarning().noquote() << "thermal camera" << address_ << "restarted (boot id" << bootId_.c_str() << "->"
                         << id.c_str() << "): its settings and measurement objects are sent again";
    bootId_ = id;
    resendLocked(Comeback::Restarted);
    return false;
}

// Reads the configuration, lays the given settings over it and writes the whole back, so fields
// not set here keep the camera's values. If it cannot be read, the settings are sent alone.
bool CameraFotric::sendSettings(
    const FotricLink& link, const std::map<std::string, Json::Value>& settings) const
{
    Json::Value configuration;
    if (link.get(kConfiguration, &configuration) != 200 || !configuration.isObject())
        configuration = Json::Value(Json::objectValue);
    for (const auto& [key, value] : settings)
        configuration[key] = value;
    return written(link.put(kConfiguration, configuration));
}

// One round on the poller's thread: calibration, then settings, then objects. The lock is held to
// copy or compare state and released during every request. An early return leaves objectsSent_
// behind objectsWanted_ or settings pending, so a later round carries on.
void CameraFotric::sendPending()
{
    std::map<std::string, Json::Value> settings;
    std::vector<MeasurementObject> objects;
    uint64_t wanted = 0;
    bool calibrate = false;
    {
        std::lock_guard<std::mutex> guard(programLock_);
        // Taking and clearing the flag in one step keeps a request that arrives during the post
        // for the next round. A calibration the camera refuses is logged and not repeated, and the
        // retry delay below does not hold it back.
        std::swap(calibrate, calibrationPending_);
    }
    const FotricLink link(address_);
    if (calibrate && !written(link.post(kCalibrate, Json::Value(Json::nullValue))))
        qWarning().noquote() << "thermal camera" << address_ << "did not calibrate";
    {
        std::lock_guard<std::mutex> guard(programLock_);
        if (WorkClock::now() < nextSendAttempt_
            || (settingsPending_.empty() && objectsSent_ == objectsWanted_))
            return;
        settings = settingsPending_;
        objects = objects_;
        wanted = objectsWanted_;
    }
    // The settings first: the readings of the objects depend on them, so without
    // the settings no object is sent.
    if (!settings.empty()) {
        const bool taken = sendSettings(link, settings);
        std::lock_guard<std::mutex> guard(programLock_);
        if (!taken) {
            if (!reportedSettingsFailure_)
                qWarning().noquote() << "thermal camera" << address_
                                     << "did not take its settings; they are sent again every second";
            reportedSettingsFailure_ = true;
            nextSendAttempt_ = WorkClock::now() + std::chrono::milliseconds(kSendRetry_ms);
            return;
        }
        if (reportedSettingsFailure_)
            qInfo().noquote() << "thermal camera" << address_ << "took its settings";
        reportedSettingsFailure_ = false;
        for (const auto& [key, value] : settings) {
            const auto pending = settingsPending_.find(key);
            // Only a value equal to the one sent is done with. If 0.95 was sent and 0.90 was given
            // meanwhile, 0.90 stays pending.
            if (pending != settingsPending_.end() && pending->second == value)
                settingsPending_.erase(pending);
        }
    }
    bool complete = true;
    for (const MeasurementObject& object : objects) {
        if (poller_->stopping())
            return;
        // After a partly failed round, the objects the camera already took are not sent again.
        if (poller_->confirmed(object.key))
            continue;
        const int status = link.put(object.path.c_str(), object.body);
        std::lock_guard<std::mutex> guard(programLock_);
        if (objectsWanted_ != wanted)
            return; // new regions or another restart: the next round sends those
        if (written(status)) {
            poller_->confirm(object.key, object.source);
        } else {
            // reportedFailure_ is updated after the loop, so the first failing round names each
            // refused object and later rounds for the same set stay silent.
            if (reportedFailure_ != wanted)
                qWarning().noquote() << "thermal camera" << address_ << "did not take" << object.path.c_str()
                                     << "status" << status;
            complete = false;
        }
    }
    if (!complete)
        reportedFailure_ = wanted; // once per set of objects: it is tried again every second
    Comeback comeback = Comeback::None;
    {
        std::lock_guard<std::mutex> guard(programLock_);
        if (!complete)
            nextSendAttempt_ = WorkClock::now() + std::chrono::milliseconds(kSendRetry_ms);
        // A setting or region that arrived during the sending keeps this state from counting as
        // delivered, and comeback_ stays set until a round completes.
        if (!complete || objectsWanted_ != wanted || !settingsPending_.empty())
            return;
        objectsSent_ = wanted;
        std::swap(comeback, comeback_);
    }
    if (comeback != Comeback::None) {
        qInfo().noquote() << "thermal camera" << address_ << "has its settings and measurement objects again";
        // Emitted after the lock is released: a directly connected slot may call a setter, which
        // takes programLock_ and would deadlock. The signal comes from the poller's thread, and
        // its argument tells a restart from a mere reconnection.
        emit sigMeasurementRestored(comeback == Comeback::Restarted);
    }
}

// Called by the stream library; user is the object StartGrab passed in. Calls with an error status
// or no data are dropped.
void CameraFotric::onStreamFrame(
    int status, const uint16_t* data, int width, int height, uint32_t /*sequence*/, void* user)
{
    if (status != 0 || !data)
        return;
    static_cast<CameraFotric*>(user)->convertFrame(data, width, height);
}

void CameraFotric::convertFrame(const uint16_t* raw, int width, int height)
{
    // The buffers were sized in Open, so a frame of another size must not be written. exchange()
    // lets the warning through once, however many frames are dropped.
    if (width != width_ || height != height_) {
        if (!reportedSize_.exchange(true))
            qWarning().noquote() << "thermal camera" << address_ << "streams" << width << "x" << height
                                 << "instead of" << width_ << "x" << height_ << "; frames dropped";
        return;
    }
    writeFrame([&](uint8_t* frame, int bytes) {
        const int count = width * height;
        // The room in the target tells its format: for 640 x 480, 1228800 bytes or more take the
        // colour image directly, and from 307200 bytes upwards a grey one is made.
        if (bytes >= count * 4) {
            falseColour(raw, count, frame);
            return;
        }
        if (bytes < count || workBuffer_.size() < static_cast<size_t>(count) * 4)
            return;
        uint8_t* work = workBuffer_.data();
        falseColour(raw, count, work);
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = work + 4 * i;
            // Integer weights for red, green and blue in the blue, green, red, 0 order. They add
            // up to 1023, so the result always fits a byte: white gives 1023 * 255 / 1024 = 254.
            frame[i] = static_cast<uint8_t>((306 * p[2] + 601 * p[1] + 116 * p[0]) / 1024);
        }
        cv::Mat grey(height, width, CV_8UC1, frame);
        // The work buffer is reused for the median image, as its colours are no longer needed. The
        // bilateral filter cannot work in place, so it reads from there and writes the final
        // picture back into the frame.
        cv::Mat median(height, width, CV_8UC1, work);
        cv::medianBlur(grey, median, 3);
        cv::bilateralFilter(median, grey, 3, 50, 25);
    });
}
