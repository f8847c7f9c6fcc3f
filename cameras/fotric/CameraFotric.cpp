/*
 * Runs a thermal camera over two channels: REST requests for settings, measurement objects and
 * readings, and a stream of raw 16-bit frames. Open checks that the camera answers and reports a
 * usable image size, sizes the buffers and starts the poller; StartGrab then creates the stream,
 * whose callback leads to convertFrame. Regions given to SetTemperatureRegions become objects on
 * the camera, and their types are remembered so that sourceFor can tell the poller which value to
 * fetch. ReadTemperature asks the poller through the same sourceFor, so both sides name a reading
 * alike.
 */
#include "cameras/fotric/CameraFotric.h"

#include "cameras/ThermalRegions.h"
#include "cameras/fotric/FotricPalette.h"
#include "sdk/streamsdk/streamsdk.h"

#include <QDebug>
#include <QJsonObject>
#include <QThread>

#include <opencv2/imgproc.hpp>

#include <future>

const QString CameraFotric::kTypeId = QStringLiteral("fotriccamera_IID");

namespace {

constexpr char kDimension[] = "/sensor/dimension";
constexpr char kBootId[] = "/admin/boot-id";
constexpr char kCaliMode[] = "/sensor/cali-mode";
constexpr char kCalibrate[] = "/sensor/cali";
constexpr char kConfiguration[] = "/isp/instrument/jconfig";
constexpr char kObjects[] = "/isp/instrument/objects/";
constexpr char kRawStream[] = "/stream/video/raw";
constexpr char kStreamPath[] = "/video/raw";
constexpr int kMissesForLoss = 3;
constexpr int kCloseWait_ms = 200;

bool written(int status)
{
    return status == 200 || status == 201;
}

bool probe(const QByteArray& address)
{
    // Each probe has its own link, as several run at the same time on separate threads.
    const FotricLink link(address);
    // No answer at all means no camera there: the second probe would only wait again.
    if (link.get(kDimension, nullptr, CameraFotric::kProbeTimeout_ms) < 0)
        return false;
    return link.get(kBootId, nullptr, CameraFotric::kProbeTimeout_ms) == 200;
}

// PUT of one measurement object; an object without a text label is never sent.
int putObject(const FotricLink& link, const char* kind, const Json::Value& object)
{
    // The 404 is made up here without a request, so the caller reports it like a refusal by the
    // camera.
    if (!object.isMember("label") || !object["label"].isString())
        return 404;
    const std::string path = std::string(kObjects) + kind + "/" + object["label"].asString();
    return link.put(path.c_str(), object);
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
    // The stream callback holds a raw pointer to this object, so the stream is ended before the
    // members are destroyed.
    StopGrab();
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
        // Answers are collected in the order of the settings, whichever camera replies first. If
        // the first and third addresses answer, their descriptors get index 0 and 1, since the
        // index counts cameras found.
        if (!answers[static_cast<size_t>(i)].get())
            continue;
        CameraDescriptor descriptor;
        descriptor.index = found.size();
        descriptor.typeId = kTypeId;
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
    // The serial doubles as the network address, so a descriptor without it gives a camera that
    // cannot be reached.
    camera->address_ = descriptor.serialText();
    camera->serial_ = QString::fromLocal8Bit(camera->address_);
    return camera;
}

void CameraFotric::endLink()
{
    // The stream goes first, then the poller, then the link. Afterwards the null pointers make the
    // setters skip their requests, and a second call finds nothing left to end.
    StopGrab();
    if (poller_)
        poller_->stop();
    poller_.reset();
    link_.reset();
}

bool CameraFotric::Open()
{
    endLink();
    FotricLink::setCredentials(settings_.user.toUtf8(), settings_.password.toUtf8());
    link_ = std::make_unique<FotricLink>(address_);
    Json::Value dimension;
    // The status is kept for later: the boot id request decides whether the camera is there at
    // all, and only then is the size judged. After a failed request dimension stays null, which
    // yields 0 x 0 below.
    const int sized = link_->get(kDimension, &dimension, kProbeTimeout_ms);
    if (link_->get(kBootId, nullptr, kProbeTimeout_ms) != 200) {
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
        // convertFrame uses this buffer on the stream thread, so it is resized under the frame
        // lock. It has four bytes per pixel because a grey picture is first made in colour: 384 x
        // 288 needs 442368 bytes.
        QMutexLocker lock(&frameLock_);
        workBuffer_.assign(static_cast<size_t>(pixelCount_) * 4, 0);
    }
    if (!written(link_->put(kCaliMode, Json::Value("auto"))))
        qWarning().noquote() << "thermal camera" << address_ << "did not take the calibration mode";
    // The poller gets the address rather than link_, so it shares no link object with the GUI
    // thread.
    poller_ = std::make_unique<TemperaturePoller>(address_);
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

bool CameraFotric::StartGrab()
{
    // An existing stream is kept, so a repeated call does not create a second one.
    if (!stream_) {
        stream_ = streamsdk_create_stream(address_.constData(), kStreamPort);
        if (stream_) {
            Json::Value description;
            // Stays 0 when the camera does not state a packet size.
            int packet = 0;
            if (link_ && link_->get(kRawStream, &description) == 200 && description.isObject()
                && description["max-packet-size"].isInt())
                packet = description["max-packet-size"].asInt();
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

bool CameraFotric::Reconnect()
{
    // Nothing is reopened here: the stream is left in place, and the camera counts as back once
    // newFrame_ is set. That is also the one place where the misses start again from 0.
    const bool frames = newFrame_.load();
    if (frames)
        misses_ = 0;
    connected_ = frames;
    return frames;
}

bool CameraFotric::IsAlive()
{
    // Calls one and two after a reset report newFrame_ as it is; the third clears it and returns
    // false. Later calls do the same until Reconnect finds a new frame.
    if (++misses_ >= kMissesForLoss) {
        newFrame_ = false;
        return false;
    }
    return newFrame_.load();
}

void CameraFotric::AutoExposure()
{
    if (link_ && !written(link_->post(kCalibrate, Json::Value(Json::nullValue))))
        qWarning().noquote() << "thermal camera" << address_ << "did not calibrate";
}

void CameraFotric::changeConfiguration(const char* key, const Json::Value& value)
{
    if (!link_)
        return;
    Json::Value configuration;
    // The whole configuration is read, changed in one key and written back, so the other settings
    // survive. If it cannot be read, an object with just this key is sent.
    if (link_->get(kConfiguration, &configuration) != 200 || !configuration.isObject())
        configuration = Json::Value(Json::objectValue);
    configuration[key] = value;
    if (!written(link_->put(kConfiguration, configuration)))
        qWarning().noquote() << "thermal camera" << address_ << "did not take" << key;
}

void CameraFotric::SetExposure(int emissivity_percent)
{
    // The exposure slot carries emissivity here: 95 is sent as 0.95.
    changeConfiguration("emissivity", emissivity_percent / 100.0);
}

void CameraFotric::SetGain(int reflected_C)
{
    changeConfiguration("reflect-t", reflected_C);
}

void CameraFotric::SetSharpness(int ambient_C)
{
    changeConfiguration("ambient-t", ambient_C);
}

void CameraFotric::SetGamma(int distance_cm)
{
    // Stored before the link is checked, so a distance set while the camera is closed still
    // reaches objects programmed later.
    lastDistance_ = distance_cm;
    changeConfiguration("distance", distance_cm / 100.0);
}

TemperaturePoller::Source CameraFotric::sourceFor(int detect, int region) const
{
    // A point has a single value, so its key is empty. Other detections read an area and pick one
    // of its values: detection 1, region 4 with type 2 gives regions/R4 and "max". Types other
    // than 1 and 2, including the 0 of an unknown region, read "min".
    if (detect == 0)
        return {QByteArray(kObjects) + "points/P" + QByteArray::number(region) + "?value", QByteArray()};
    const bool known = detect >= 0 && detect < 8 && region >= 0 && region < 50;
    const int type = known ? regionTypes_[static_cast<size_t>(detect)][static_cast<size_t>(region)] : 0;
    const QByteArray key = type == 1 ? "avg" : type == 2 ? "max" : "min";
    return {QByteArray(kObjects) + "regions/R" + QByteArray::number(region) + "?value", key};
}

void CameraFotric::SetTemperatureRegions(const QVariant& value)
{
    if (!value.canConvert<ThermalRegions>())
        return;
    const ThermalRegions regions = value.value<ThermalRegions>();
    // Cleared first, so a region missing from the new set does not keep its old type.
    for (auto& row : regionTypes_)
        row.fill(0);
    for (const ThermalRegion& r : regions.regions) {
        if (r.detect < 0 || r.detect >= kPrograms || r.region < 0 || r.region >= 50 || !r.rectangle)
            continue;
        regionTypes_[static_cast<size_t>(r.detect)][static_cast<size_t>(r.region)] = r.type;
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
        int status = 0;
        if (r.detect == 0) {
            Json::Value pos(Json::objectValue);
            // For a rectangle at 10, 20 of 30 x 40 pixels, QRect's integer centre is 24, 39.
            pos["x"] = box.center().x();
            pos["y"] = box.center().y();
            object["pos"] = pos;
            object["label"] = "P" + std::to_string(r.region);
            status = link_ ? putObject(*link_, "points", object) : -1;
        } else {
            // QRect's right and bottom are the last pixel inside.
            const double left = box.left(), top = box.top();
            // The same rectangle ends at 40, 60 here, where right() and bottom() would give 39, 59
            // and lose one pixel each way.
            const double right = box.left() + box.width(), bottom = box.top() + box.height();
            Json::Value polygon(Json::arrayValue);
            polygon.append(point(left, top));
            polygon.append(point(left, bottom));
            polygon.append(point(right, bottom));
            polygon.append(point(right, top));
            object["polygon"] = polygon;
            object["label"] = "R" + std::to_string(r.region);
            object["avg"] = true;
            object["layer"] = 0;
            object["max"] = true;
            object["min"] = true;
            status = link_ ? putObject(*link_, "regions", object) : -1;
        }
        if (!written(status))
            qWarning().noquote() << "thermal camera" << address_ << "did not take region" << r.region
                                 << "of detection" << r.detect + 1 << "status" << status;
    }
    // Keep the programmed readings fresh; a changed type moves a region to another key.
    if (poller_) {
        // Runs after the loop above because sourceFor reads the types stored there; the same
        // filter leaves out regions that were not programmed.
        for (const ThermalRegion& r : regions.regions) {
            if (r.detect >= 0 && r.detect < kPrograms && r.rectangle && r.region >= 0 && r.region < 50)
                poller_->want(r.detect, r.region, sourceFor(r.detect, r.region));
        }
    }
}

void CameraFotric::ReadTemperature(const QVariant& request, QVariant& result)
{
    const QJsonObject asked = request.toJsonObject();
    const int detect = asked.value(QStringLiteral("detect")).toInt();
    const int region = asked.value(QStringLiteral("funcNO")).toInt();
    double value = 0;
    // Without a poller, or without a reading inside the short wait, the result is 0, so the caller
    // receives a double in every case.
    if (!poller_ || !poller_->reading(detect, region, sourceFor(detect, region), value, kFirstRead_ms))
        value = 0;
    result = value;
}

void CameraFotric::onStreamFrame(
    int status, const uint16_t* data, int width, int height, uint32_t /*sequence*/, void* user)
{
    if (status != 0 || !data)
        return;
    static_cast<CameraFotric*>(user)->convertFrame(data, width, height);
}

void CameraFotric::convertFrame(const uint16_t* raw, int width, int height)
{
    if (width != width_ || height != height_) {
        // exchange returns the previous value, so the mismatch is logged for the first such frame
        // and later ones are dropped silently.
        if (!reportedSize_.exchange(true))
            qWarning().noquote() << "thermal camera" << address_ << "streams" << width << "x" << height
                                 << "instead of" << width_ << "x" << height_ << "; frames dropped";
        return;
    }
    writeFrame([&](uint8_t* frame, int bytes) {
        const int count = width * height;
        // The size of the frame buffer tells the mode: room for four bytes per pixel means colour,
        // less means grey.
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
            // Integer form of the usual luma weights, 0.299 red, 0.587 green and 0.114 blue. They
            // add up to 1023, so white gives 255 * 1023 / 1024 = 254 and the byte cannot overflow.
            frame[i] = static_cast<uint8_t>((306 * p[2] + 601 * p[1] + 116 * p[0]) / 1024);
        }
        cv::Mat grey(height, width, CV_8UC1, frame);
        // The colour picture is no longer needed, so its memory takes the median result. The
        // bilateral filter cannot work in place; going from frame to work and back leaves the
        // final picture in frame without another copy.
        cv::Mat median(height, width, CV_8UC1, work);
        cv::medianBlur(grey, median, 3);
        cv::bilateralFilter(median, grey, 3, 50, 25);
    });
}
