/*
 * Builds a JSON body for each event and posts it to the fleet link under a topic leaf. Alarms,
 * operations and camera events leave at once; verdicts gather in detections_ and latencies_, keyed
 * by detection, until the final mould verdict's word is reported or the next cycle starts, and
 * then leave as one cycle message that empties both maps. A timer compares the detection mode and
 * the hour with the last ones seen and reports a change. Cameras and detections count from 0 here
 * and from 1 in the messages.
 */
#include "fleet/FleetReporter.h"

#include "app/Clock.h"
#include "fleet/FleetLink.h"
#include "results/HourlyCounterStore.h"

#include <QJsonArray>

#include <iterator>

namespace {

constexpr int kCheck_ms = 1000;

QString iso(const QDateTime& time)
{
    return time.toString(Qt::ISODateWithMs);
}

// Any value other than 1 and 2 reads as stopped, including the -1 that publishStatus() uses when
// there is no mode source.
QString modeName(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("detecting");
    case 2:
        return QStringLiteral("resampling");
    default:
        return QStringLiteral("stopped");
    }
}

// Why a camera's verdict is "not judged", as the cycle message names it.
QString notJudgedKey(CameraStation::Evidence evidence)
{
    switch (evidence) {
    case CameraStation::Evidence::kNoNewPicture:
        return QStringLiteral("noNewPicture");
    case CameraStation::Evidence::kTemplatesDoNotFit:
        return QStringLiteral("templatesDoNotFit");
    case CameraStation::Evidence::kDetectionOff:
        return QStringLiteral("detectionOff");
    case CameraStation::Evidence::kNoTemperature:
        return QStringLiteral("noTemperature");
    case CameraStation::Evidence::kJudged:
    case CameraStation::Evidence::kNotRun:
        break;
    }
    return QStringLiteral("notRun");
}

// Keeps the date: 14:37:12 becomes 14:00 of the same day, so the same hour on two days compares as
// different.
QDateTime hourOf(const QDateTime& time)
{
    return QDateTime(time.date(), QTime(time.time().hour(), 0));
}

} // namespace

// The link, the clock and the counters behind sources are not owned and must outlive the reporter.
FleetReporter::FleetReporter(FleetLink& link, Clock& clock, Sources sources)
    : link_(link)
    , clock_(clock)
    , sources_(std::move(sources))
{ }

FleetReporter::~FleetReporter() = default;

void FleetReporter::start()
{
    // The hour in progress becomes the reference, and publishStatus() does the same for the mode,
    // so the first check() sends nothing unless one of them has changed since.
    hourStart_ = hourOf(clock_.now());
    publishStatus();
    timer_ = clock_.createTimer();
    timer_->setSingleShot(false);
    timer_->setCallback([this] { check(); });
    timer_->start(kCheck_ms);
}

QString FleetReporter::clearedByName(ClearedBy how)
{
    switch (how) {
    case ClearedBy::DontDetect:
        return QStringLiteral("dontDetect");
    case ClearedBy::AddAsTemplate:
        return QStringLiteral("addAsTemplate");
    case ClearedBy::Door:
        return QStringLiteral("door");
    case ClearedBy::Redetect:
        break;
    }
    return QStringLiteral("redetect");
}

// The time is that of building the body, not of the event's beginning; a cycle message therefore
// carries its start under a key of its own.
QJsonObject FleetReporter::message() const
{
    QJsonObject body;
    body.insert(QStringLiteral("machine"), link_.settings().clientId);
    body.insert(QStringLiteral("time"), iso(clock_.now()));
    return body;
}

void FleetReporter::cycleStarted(const QDateTime& now)
{
    // A cycle whose mould detection never came (a machine that only checks products).
    publishCycle();
    // Set only after publishCycle(), so verdicts left from the previous cycle go out with their
    // own start time and not the new one.
    cycleStart_ = now;
}

// A later result for the same detection replaces the earlier one, so a provisional result followed
// by a final one leaves just the final one in the cycle message.
void FleetReporter::detectionCombined(
    int detect, const std::vector<CameraVerdict>& cameras, bool final, int cycleTime_tenths)
{
    detections_[detect] = cameras;
    // Otherwise the replaced result's latency could be sent with the new verdicts.
    latencies_.erase(detect); // its figure follows (verdictOut)
    cycleTime_tenths_ = cycleTime_tenths;
    if (!final)
        return;
    for (const CameraVerdict& verdict : cameras) {
        if (verdict.temperatureOk)
            continue;
        QJsonObject body = message();
        body.insert(QStringLiteral("camera"), verdict.camera + 1);
        body.insert(QStringLiteral("detect"), detect + 1);
        body.insert(QStringLiteral("event"), QStringLiteral("alarm"));
        link_.post(QStringLiteral("temperature"), body, FleetLink::Kind::Event);
    }
    // An odd index is a mould detection: 1 makes the cycle due, while 0 stays in detections_ for
    // the message to come.
    if (detect % 2 == 1)
        cycleDue_ = true; // sent when its word is out (verdictOut)
}

void FleetReporter::verdictOut(const CycleLatency& latency, const GuiThreadCosts&)
{
    // A word needs a stored detection to belong to; once publishCycle() has emptied the maps, a
    // repeated word finds none and is ignored.
    if (latency.detect < 0 || detections_.count(latency.detect) == 0)
        return;
    latencies_[latency.detect] = latency;
    // The word of an even detection only adds its figure, and so does a mould word that comes
    // before the final result, as cycleDue_ is still false.
    if (cycleDue_ && latency.detect % 2 == 1)
        publishCycle();
}

QString FleetReporter::wordOutName(CycleLatency::WordOut out)
{
    switch (out) {
    case CycleLatency::WordOut::kWritten:
        return QStringLiteral("written");
    case CycleLatency::WordOut::kUnchanged:
        return QStringLiteral("unchanged");
    case CycleLatency::WordOut::kHeld:
        return QStringLiteral("held");
    case CycleLatency::WordOut::kNone:
        break;
    }
    return QStringLiteral("none");
}

void FleetReporter::publishCycle()
{
    if (detections_.empty())
        return;
    QJsonObject body = message();
    if (cycleStart_.isValid())
        body.insert(QStringLiteral("cycleStart"), iso(cycleStart_));
    // Tenths to seconds: 253 becomes 25.3, where an integer division would give 25.
    body.insert(QStringLiteral("cycleTime_s"), cycleTime_tenths_ / 10.0);
    bool allOk = true;
    QJsonArray detections;
    for (const auto& [detect, cameras] : detections_) {
        QJsonArray verdicts;
        for (const CameraVerdict& verdict : cameras) {
            QJsonArray regions;
            for (int region : verdict.ngRegions)
                regions.append(region);
            // One NG camera in any detection makes the whole cycle NG: after OK, NG, OK the flag
            // has turned false at the second and stays so.
            allOk = allOk && verdict.ok;
            QJsonObject camera{{QStringLiteral("camera"), verdict.camera + 1},
                {QStringLiteral("verdict"), verdict.ok ? QStringLiteral("OK") : QStringLiteral("NG")},
                {QStringLiteral("ngRegions"), regions}};
            // A camera that could not judge counts as NG, and says why.
            if (verdict.evidence != CameraStation::Evidence::kJudged) {
                camera.insert(QStringLiteral("judged"), false);
                camera.insert(QStringLiteral("reason"), notJudgedKey(verdict.evidence));
            }
            verdicts.append(camera);
        }
        QJsonObject detection{{QStringLiteral("detect"), detect + 1}, {QStringLiteral("cameras"), verdicts}};
        // What the monitor added: the delay's end to the verdict's word on the wire.
        const auto latency = latencies_.find(detect);
        // There is no entry when no word was reported, as can happen when cycleStarted() sends a
        // leftover cycle; a default CycleLatency then supplies the values below.
        const CycleLatency measured = latency != latencies_.end() ? latency->second : CycleLatency{};
        if (measured.measured())
            detection.insert(QStringLiteral("latency_ms"), static_cast<double>(measured.latency_ms));
        detection.insert(QStringLiteral("wordOut"), wordOutName(measured.out));
        detections.append(detection);
    }
    body.insert(QStringLiteral("verdict"), allOk ? QStringLiteral("OK") : QStringLiteral("NG"));
    body.insert(QStringLiteral("detections"), detections);
    // Left full, the maps would send this cycle again at the next cycleStarted(); left set,
    // cycleDue_ would let a provisional mould word publish the next cycle too early.
    detections_.clear();
    latencies_.clear();
    cycleDue_ = false;
    link_.post(QStringLiteral("cycle"), body, FleetLink::Kind::Cycle);
}

void FleetReporter::alarmRaised(int detect, const std::vector<int>& ngCameras, bool restored)
{
    QJsonArray cameras;
    for (int camera : ngCameras)
        cameras.append(camera + 1);
    QJsonObject body = message();
    body.insert(QStringLiteral("event"), QStringLiteral("raised"));
    body.insert(QStringLiteral("detect"), detect + 1);
    body.insert(QStringLiteral("cameras"), cameras);
    if (restored)
        body.insert(QStringLiteral("restored"), true);
    link_.post(QStringLiteral("alarm"), body, FleetLink::Kind::Event);
}

void FleetReporter::alarmCleared(int detect, ClearedBy how)
{
    QJsonObject body = message();
    body.insert(QStringLiteral("event"), QStringLiteral("cleared"));
    body.insert(QStringLiteral("detect"), detect + 1);
    body.insert(QStringLiteral("how"), clearedByName(how));
    link_.post(QStringLiteral("alarm"), body, FleetLink::Kind::Event);
}

void FleetReporter::operation(const QString& text)
{
    QJsonObject body = message();
    body.insert(QStringLiteral("text"), text);
    link_.post(QStringLiteral("operation"), body, FleetLink::Kind::Event);
}

void FleetReporter::cameraLost(int camera)
{
    QJsonObject body = message();
    body.insert(QStringLiteral("camera"), camera + 1);
    body.insert(QStringLiteral("event"), QStringLiteral("lost"));
    link_.post(QStringLiteral("camera"), body, FleetLink::Kind::Event);
}

void FleetReporter::cameraFound(int camera)
{
    QJsonObject body = message();
    body.insert(QStringLiteral("camera"), camera + 1);
    body.insert(QStringLiteral("event"), QStringLiteral("found"));
    link_.post(QStringLiteral("camera"), body, FleetLink::Kind::Event);
}

void FleetReporter::cameraHealth(int camera, bool warning, unsigned findings, const QDateTime& since)
{
    // Stable names for the plant's systems, in the order of the finding bits.
    static const char* const kNames[]
        = {"blurred", "dark", "bright", "lowContrast", "shifted", "turned", "frozen"};
    QJsonArray found;
    // Findings of 5 have bits 0 and 2 set and give "blurred" and "bright"; bits from 7 up have no
    // name and are left out.
    for (int i = 0; i < int(std::size(kNames)); ++i)
        if (findings & (1u << i))
            found.append(QString::fromLatin1(kNames[i]));
    QJsonObject body = message();
    body.insert(QStringLiteral("camera"), camera + 1);
    body.insert(
        QStringLiteral("event"), warning ? QStringLiteral("healthWarning") : QStringLiteral("healthOk"));
    body.insert(QStringLiteral("findings"), found);
    body.insert(QStringLiteral("since"), since.toString(Qt::ISODateWithMs));
    link_.post(QStringLiteral("camera"), body, FleetLink::Kind::Event);
}

void FleetReporter::check()
{
    // publishStatus() stores the new mode, so one change sends one status. A mode that changes and
    // returns between two checks goes unnoticed.
    if (sources_.detectionMode && sources_.detectionMode() != lastMode_)
        publishStatus();
    const QDateTime hour = hourOf(clock_.now());
    // Only the hour that was open is sent: if the clock jumps from 14:59 to 17:00, the message is
    // for 14:00.
    if (hourStart_.isValid() && hour != hourStart_)
        publishHour(hourStart_);
    hourStart_ = hour;
}

void FleetReporter::publishStatus()
{
    lastMode_ = sources_.detectionMode ? sources_.detectionMode() : -1;
    QJsonObject status;
    status.insert(QStringLiteral("detection"), modeName(lastMode_));
    status.insert(QStringLiteral("version"), sources_.version);
    status.insert(QStringLiteral("cameras"), sources_.cameraCount);
    link_.setStatus(status);
}

void FleetReporter::publishHour(const QDateTime& hourStart)
{
    if (!sources_.counters)
        return;
    // The hour of the day is the index into the counts: an hourStart of 14:00 reads pass[14] and
    // ng[14].
    const int hour = hourStart.time().hour();
    const HourlyCounterStore& counters = *sources_.counters;
    QJsonArray rows;
    for (int camera = 0; camera < sources_.cameraCount; ++camera) {
        const HourlyCounts& counts = counters.counts(camera, HourlyCounterStore::kAll);
        rows.append(QJsonObject{{QStringLiteral("camera"), camera + 1},
            {QStringLiteral("pass"), counts.pass[static_cast<size_t>(hour)]},
            {QStringLiteral("ng"), counts.ng[static_cast<size_t>(hour)]}});
    }
    const HourlyCounts& all = counters.counts(HourlyCounterStore::kAll, HourlyCounterStore::kAll);
    QJsonObject body = message();
    body.insert(QStringLiteral("hour"), iso(hourStart));
    body.insert(QStringLiteral("pass"), all.pass[static_cast<size_t>(hour)]);
    body.insert(QStringLiteral("ng"), all.ng[static_cast<size_t>(hour)]);
    body.insert(QStringLiteral("cameras"), rows);
    link_.post(QStringLiteral("counters"), body, FleetLink::Kind::Event);
}
