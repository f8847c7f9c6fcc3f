#include "monitor/LiveCameraStation.h"

#include "app/Clock.h"
#include "app/OperationRecord.h"
#include "app/SystemParams.h"
#include "cameras/CameraInterface.h"
#include "cameras/CameraSupervisor.h"
#include "monitor/AlarmImageStore.h"
#include "monitor/CycleController.h"
#include "monitor/DetectionPool.h"
#include "monitor/TemperatureRegions.h"
#include "vision/CameraDetectionState.h"
#include "vision/Circle.h"
#include "vision/ClustomRect.h"
#include "vision/DetectionEngine.h"
#include "vision/RePolygon.h"
#include "vision/RegionParamSet.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPainter>
#include <QVariant>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// Parameters of the live block read here.
constexpr int kAllParameters = 169; // regions use their own filter size and area
constexpr int kAlarmArea = 150;
constexpr int kNgRecords = 136; // result pictures kept: NG-Rec and OK-Rec
constexpr int kOkRecords = 137;

// Text table rows.
constexpr int kTextDontDetect = 47;
constexpr int kTextAddAsTemplate = 48;
constexpr int kTextRedetected = 61;
constexpr int kTextClearMethod = 120;
constexpr int kTextOkImageRedetect = 143;
constexpr int kTextDoorTriggered = 265;
constexpr int kTextCameraLost = 332;
constexpr int kTextSwitchedToMould = 338;
constexpr int kTextTemplateNotSaved = 1071; // %1 camera, %2 detection, both from 1
constexpr int kTextTemplateUnusable = 1072; // %1 camera from 1, %2 file
constexpr int kTextTemplatesDoNotFit = 1171; // the reason, for kTextNotJudged
constexpr int kTextNotJudged = 1175; // %1 camera from 1, %2 reason

// Cameras up to this width get the small result font.
constexpr int kSmallFrameWidth = 640;
// Regions that lie this close to the right edge get the short label.
constexpr int kLabelRoom = 165;
constexpr int kManyRegions = 10;
constexpr int kNgDisplay_ms = 1000;

const QColor kOkColour(Qt::green);
const QColor kNgColour(Qt::red);

// Grey g becomes g in red, green and blue; a colour frame (blue, green, red, 0)
// is taken as it is with the unused byte set, as RGB32 wants it.
QImage toRgb32(const cv::Mat& frame)
{
    if (frame.empty())
        return QImage();
    QImage image(frame.cols, frame.rows, QImage::Format_RGB32);
    // The view wraps the image's own memory, with the line length Qt chose. cvtColor and copyTo
    // write through it only because size and type already match what they produce; with a mismatch
    // OpenCV would allocate a new buffer and the image would stay unfilled.
    cv::Mat view(frame.rows, frame.cols, CV_8UC4, image.bits(), static_cast<size_t>(image.bytesPerLine()));
    if (frame.type() == CV_8UC1) {
        cv::cvtColor(frame, view, cv::COLOR_GRAY2BGRA);
    } else if (frame.type() == CV_8UC4) {
        frame.copyTo(view);
        cv::bitwise_or(view, cv::Scalar(0, 0, 0, 255), view);
    } else {
        // Other pixel types give a black picture of the frame's size.
        image.fill(Qt::black);
    }
    return image;
}

QFont resultFont(int frameWidth)
{
    return QFont(QStringLiteral("SimHei"), frameWidth <= kSmallFrameWidth ? 16 : 26);
}

// An exact copy, selection included (the JSON route normalises).
std::unique_ptr<ROIInterface> copyOfShape(const ROIInterface& shape)
{
    if (const auto* rectangle = dynamic_cast<const ClustomRect*>(&shape))
        return std::make_unique<ClustomRect>(*rectangle);
    if (const auto* polygon = dynamic_cast<const RePolygon*>(&shape))
        return std::make_unique<RePolygon>(*polygon);
    if (const auto* circle = dynamic_cast<const Circle*>(&shape))
        return std::make_unique<Circle>(*circle);
    std::unique_ptr<ROIInterface> copy = CloneShape(shape);
    copy->SetSelected(shape.IsSelected());
    return copy;
}

// A result picture as the verdict left it: copies of the located frame, the
// regions' shapes and what is written beside them, drawn when the picture is
// needed, on whichever thread needs it.
struct ResultDrawing {
    struct Region {
        std::unique_ptr<ROIInterface> shape;
        bool ok = true;
        std::vector<cv::Rect> alarms; // of an NG region
        QPoint labelAt;
        QString label;
    };
    cv::Mat frame;
    int frameWidth = 0;
    bool annotated = false; // false: the frame alone
    bool ok = true;
    QString doorText; // empty: not triggered by the safety door
    std::vector<Region> regions;

    QImage draw() const
    {
        QImage image = toRgb32(frame);
        if (image.isNull() || !annotated)
            return image;
        const bool small = frameWidth <= kSmallFrameWidth;
        QPainter painter(&image);
        painter.setFont(resultFont(frameWidth));
        painter.setPen(ok ? kOkColour : kNgColour);
        painter.drawText(QPoint(5, small ? 25 : 80), ok ? QStringLiteral("OK") : QStringLiteral("NG"));
        if (!doorText.isEmpty())
            painter.drawText(QPoint(5, small ? 55 : 110), doorText);
        for (const Region& region : regions) {
            const QColor colour = region.ok ? kOkColour : kNgColour;
            painter.setPen(QPen(colour, 3));
            region.shape->Paint(painter);
            if (!region.ok) {
                painter.setPen(QPen(kNgColour, 2));
                painter.setBrush(Qt::NoBrush);
                for (const cv::Rect& alarm : region.alarms)
                    painter.drawRect(QRect(alarm.x, alarm.y, alarm.width, alarm.height));
            }
            painter.setPen(colour);
            painter.drawText(region.labelAt, region.label);
        }
        painter.end();
        return image;
    }

    static AlarmPicture pictureOf(std::shared_ptr<const ResultDrawing> drawing)
    {
        const QSize size(drawing->frame.cols, drawing->frame.rows);
        return AlarmPicture(size, [drawing = std::move(drawing)] { return drawing->draw(); });
    }
};

} // namespace

LiveCameraStation::LiveCameraStation(int camera, CameraInterface& device, QSqlDatabase regionDb,
    int detectCount, int maxTemplates, const Services& services)
    : camera_(camera)
    , device_(device)
    , services_(services)
    , detectCount_(detectCount)
{
    Q_ASSERT(services_.params && services_.clock && services_.record);
    const SystemParams& params = *services_.params;

    // 1. What the camera is, and its stored settings.
    device_.ImageSize(width_, height_);
    colour_ = device_.colorOutput();
    simulated_ = device_.Kind() == CAMERA_SIMULATED;
    thermal_ = device_.Kind() == CAMERA_THERMAL;
    supervisor_ = std::make_unique<CameraSupervisor>(
        device_, camera_, params, *services_.record, *services_.clock, text(kTextCameraLost));
    if (services_.streamSilence_ms > 0)
        supervisor_->setStreamSilence_ms(services_.streamSilence_ms);
    // A job of the supervisor waits for the temperature reads handed out before it.
    supervisor_->setOtherDriverUse([this] { return workEnded_; });
    supervisor_->applyParameters();

    // 2, 3. Buffers (made on first use), templates and ignore points.
    state_ = std::make_unique<CameraDetectionState>(camera_, width_, height_, colour_, maxTemplates);
    // A damaged file leaves its slot empty (template 0 synthetic): the operator
    // must learn it from the record, not from a run of NG cycles.
    for (const QString& path : state_->LoadTemplates(detectCount_))
        services_.record->insertRecord(text(kTextTemplateUnusable).arg(camera_ + 1).arg(path));

    // 4. The active region set. Without a parameter file the camera has no regions.
    regions_ = std::make_unique<RegionParamSet>(camera_);
    if (regionDb.isOpen())
        regionTableIntact_ = regions_->LoadRegionTable(regionDb, width_, height_);

    // 5. The engine trains every enabled detection.
    DetectionEngine::Services engineServices;
    engineServices.record = services_.record;
    engineServices.results = services_.results;
    engineServices.readTemperature = [this](int detect, int region) -> std::optional<double> {
        // A driver leaves the result invalid when it has no reading; so do the
        // drivers that measure nothing.
        QVariant result;
        device_.ReadTemperature(
            QJsonObject{{QStringLiteral("detect"), detect}, {QStringLiteral("funcNO"), region}}, result);
        bool number = false;
        const double celsius = result.isValid() ? result.toDouble(&number) : 0;
        if (!number)
            return std::nullopt;
        return celsius;
    };
    engine_ = std::make_unique<DetectionEngine>(*state_, *regions_, params, *services_.clock, engineServices);
    // A thermal picture follows the mould's temperature, not the lens. The
    // simulated camera replays its pictures byte for byte, which a live sensor's
    // noise never does: a repeated frame counts only on real cameras.
    engine_->SetHealthCheck(services_.health.enabled && !thermal_, services_.health.limits, !simulated_);
    // Given a pool, the cameras are taught side by side while the others are built.
    teach([engine = engine_.get(), detectCount = detectCount_] { engine->TrainEnabled(detectCount); });

    // 6. A thermal camera measures in the active regions.
    if (thermal_)
        device_.SetTemperatureRegions(QVariant::fromValue(thermalRegionsOf(*regions_, *services_.params)));

    // 7. Frames, the camera watch and the NG blink.
    supervisor_->startGrab();
    supervisor_->startWatch();
    ngDisplayTimer_ = services_.clock->createTimer();
    ngDisplayTimer_->setSingleShot(false);
    ngDisplayTimer_->setCallback([this] { alarmBlink_ = !alarmBlink_; });

    if (device_.frameLength() != state_->FrameBytes()) {
        frameFits_ = false;
        qWarning() << "camera" << camera_ + 1 << "delivers" << device_.frameLength() << "bytes per frame,"
                   << state_->FrameBytes() << "expected: its frames are not taken";
    }
}

LiveCameraStation::~LiveCameraStation()
{
    // The engine the work judges with goes with this object.
    waitForWork();
}

int LiveCameraStation::param(int n) const
{
    return (*services_.params)[n];
}

QString LiveCameraStation::text(int row) const
{
    return services_.text ? services_.text(row) : QString();
}

// --- frames and verdicts --------------------------------------------------------

bool LiveCameraStation::grabFrame()
{
    commitPictureIfReady();
    // A camera whose frame is being judged, or its picture made, keeps it.
    if (judgingOut())
        return false;
    // A verdict's picture nobody asked for is made before its frame goes.
    if (pictureDue_)
        ensurePicture();
    // The supervisor's worker is stopping or reconnecting the driver, which
    // reallocates what is read here.
    if (supervisor_->driverBusy())
        return false;
    // A driver whose frame is not the size the buffers were made for would
    // write past the raw buffer, or be read at another row length; such a
    // camera keeps its last frame and is not judged until it fits again.
    int width = 0;
    int height = 0;
    device_.ImageSize(width, height);
    const bool fits = width == width_ && height == height_ && device_.frameLength() == state_->FrameBytes();
    if (fits != frameFits_) {
        frameFits_ = fits;
        if (fits)
            qInfo() << "camera" << camera_ + 1 << "delivers frames of its own size again";
        else
            qWarning() << "camera" << camera_ + 1 << "now delivers" << width << "x" << height << "frames of"
                       << device_.frameLength() << "bytes; its templates and regions are for" << width_ << "x"
                       << height_ << "frames of" << state_->FrameBytes() << "bytes: not taken, not judged";
    }
    if (!fits)
        return false;
    const bool fresh = device_.GrabFrame(state_->RawData());
    // The simulated driver copies its current picture on every call and never
    // calls it new: what it copied is what it shows now.
    if (fresh || simulated_) {
        ++frameSeq_;
        frameArrived_ms_ = services_.clock->monotonic_ms();
    }
    return fresh;
}

void LiveCameraStation::armDetection(int detect, qint64 trigger_ms)
{
    if (detect < 0 || detect >= kDetections)
        return;
    armed_[static_cast<size_t>(detect)] = true;
    trigger_ms_[static_cast<size_t>(detect)] = trigger_ms;
}

CameraDetectionState::Finding LiveCameraStation::takeFrame(int detect)
{
    using Finding = CameraDetectionState::Finding;
    // A camera being stopped or reconnected has no picture that counts.
    const bool driverAway = supervisor_->driverBusy();
    grabFrame();
    bool fresh = frameSeq_ > 0 && !driverAway;
    if (detect >= 0 && detect < kDetections && armed_[static_cast<size_t>(detect)]) {
        armed_[static_cast<size_t>(detect)] = false;
        fresh = fresh && frameArrived_ms_ >= trigger_ms_[static_cast<size_t>(detect)];
    } else {
        // Unarmed: at least a frame the station has not judged before.
        fresh = frameSeq_ > judgedSeq_ && !driverAway;
    }
    judgedSeq_ = frameSeq_;
    if (driverAway)
        return Finding::kNoNewFrame;
    if (!frameFits_)
        return Finding::kTemplatesDoNotFit;
    return fresh ? Finding::kJudged : Finding::kNoNewFrame;
}

QString LiveCameraStation::misfitDetail(int detect) const
{
    int width = width_;
    int height = height_;
    if (!supervisor_->driverBusy())
        device_.ImageSize(width, height);
    if (!frameFits_)
        return QStringLiteral(
            "the camera delivers %1 x %2 frames (%3 bytes), the station was built for %4 x %5")
            .arg(width)
            .arg(height)
            .arg(supervisor_->driverBusy() ? 0 : device_.frameLength())
            .arg(width_)
            .arg(height_);
    const QSize taught = state_->MisfitSize(detect);
    if (taught.isValid())
        return QStringLiteral("templates taught on %1 x %2 frames, the camera's are %3 x %4")
            .arg(taught.width())
            .arg(taught.height())
            .arg(width_)
            .arg(height_);
    return QStringLiteral("a region reaches outside the %1 x %2 frame").arg(width_).arg(height_);
}

void LiveCameraStation::takeEvidence(int detect)
{
    using Finding = CameraDetectionState::Finding;
    switch (state_->finding) {
    case Finding::kJudged:
        evidence_ = Evidence::kJudged;
        break;
    case Finding::kNoNewFrame:
        evidence_ = Evidence::kNoNewPicture;
        break;
    case Finding::kTemplatesDoNotFit:
        evidence_ = Evidence::kTemplatesDoNotFit;
        break;
    case Finding::kNoTemperature:
        evidence_ = Evidence::kNoTemperature;
        break;
    }
    if (detect < 0 || detect >= kDetections)
        return;
    const size_t d = static_cast<size_t>(detect);
    if (evidence_ != lastEvidence_[d] && evidence_ != Evidence::kJudged) {
        const QString why = evidence_ == Evidence::kTemplatesDoNotFit
            ? misfitDetail(detect)
            : DetectionEngine::NotJudgedDescription(state_->finding);
        qWarning() << "camera" << camera_ + 1 << "detection" << detect + 1 << "not judged:" << why;
    }
    lastEvidence_[d] = evidence_;

    if (evidence_ == Evidence::kTemplatesDoNotFit) {
        // Recorded when the camera starts not to fit, not for every detection and cycle.
        if (std::none_of(misfitNoted_.begin(), misfitNoted_.end(), [](bool noted) { return noted; }))
            services_.record->insertRecord(
                text(kTextNotJudged).arg(camera_ + 1).arg(text(kTextTemplatesDoNotFit)));
        misfitNoted_[d] = true;
    } else if (evidence_ == Evidence::kJudged || evidence_ == Evidence::kNoTemperature) {
        misfitNoted_[d] = false;
    }
}

bool LiveCameraStation::isLive() const
{
    return supervisor_->connected() && !supervisor_->driverBusy();
}

int LiveCameraStation::framesPerSecond() const
{
    return supervisor_->framesPerSecond();
}

void LiveCameraStation::whiteBalanceOnce()
{
    if (colour_)
        supervisor_->useDevice([](CameraInterface& device) { device.WhiteBalanceOnce(); });
}

void LiveCameraStation::nextSimulatedImage()
{
    supervisor_->useDevice([](CameraInterface& device) { device.NextSimulatedImage(); });
}

bool LiveCameraStation::working() const
{
    return workEnded_.valid() && workEnded_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool LiveCameraStation::judgingOut() const
{
    return frameFree_.valid() && frameFree_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

void LiveCameraStation::waitForWork()
{
    if (workEnded_.valid())
        workEnded_.wait();
}

std::function<void()> LiveCameraStation::chained(std::function<void()> work, bool readsFrame)
{
    // Ready when the work has run, or when it is dropped unrun (a broken promise).
    auto ended = std::make_shared<std::promise<void>>();
    std::shared_future<void> before = workEnded_;
    beforeLast_ = before;
    pictureLast_ = false;
    workEnded_ = ended->get_future().share();
    if (readsFrame)
        frameFree_ = workEnded_;
    return [before, work = std::move(work), ended] {
        if (before.valid())
            before.wait();
        work();
        ended->set_value();
    };
}

CameraDetectionState& LiveCameraStation::state()
{
    waitForWork();
    ensurePicture();
    return *state_;
}

DetectionEngine& LiveCameraStation::engine()
{
    waitForWork();
    ensurePicture();
    return *engine_;
}

RegionParamSet& LiveCameraStation::activeRegions()
{
    waitForWork();
    return *regions_;
}

void LiveCameraStation::runDetection(int detect)
{
    waitForWork();
    // The last verdict's picture reads the raw frame this one replaces.
    ensurePicture();
    judgedFrameTaken_ = false;
    const CameraDetectionState::Finding frame = takeFrame(detect);
    engine_->JudgeFrame(detect, services_.clock->now(), frame);
    engine_->CommitVerdict();
    engine_->RecordResultRow();
    takeEvidence(detect);
    pictureDue_ = true;
}

std::function<void()> LiveCameraStation::judgingWork(int detect)
{
    ensurePicture();
    // The frame is taken here, on the GUI thread where the driver is called;
    // teaching still running before the work never reads it. A thermal camera's
    // temperatures are read by the work, through the driver (which may be
    // asked from any thread), so a slow camera holds up only its own verdict.
    const CameraDetectionState::Finding frame = takeFrame(detect);
    DetectionEngine* engine = engine_.get();
    judgedFrameTaken_ = false;
    return chained([engine, detect, started = services_.clock->now(),
                       frame] { engine->JudgeFrame(detect, started, frame); },
        true);
}

void LiveCameraStation::finishJudging(int detect)
{
    waitForWork();
    engine_->CommitVerdict();
    takeEvidence(detect);
    pictureDue_ = true;
}

void LiveCameraStation::composePicture(int /*detect*/)
{
    if (!pictureDue_)
        return;
    pictureDue_ = false;
    // Result pictures and the NG ring take a copy of the located frame, made
    // with it on the worker in a buffer of its own (a picture may still hold
    // the last one).
    const bool copy = picturesLikely() || ngFrameDue_ >= 0;
    judgedFrame_ = copy ? std::make_shared<cv::Mat>() : nullptr;
    judgedFrameTaken_ = false;
    std::function<void()> work
        = [engine = engine_.get(), state = state_.get(), located = judgedFrame_, shown = simulated_] {
              engine->ComposePicture(shown);
              if (located)
                  *located = state->Located().clone();
          };
    pictureOut_ = true;
    if (services_.pool) {
        // Reads the raw frame: grabFrame leaves it alone until the work has ended.
        services_.pool->start(chained(std::move(work), true), nullptr, {});
        pictureEnded_ = workEnded_;
        pictureLast_ = true;
        return;
    }
    waitForWork();
    work();
    commitPicture();
}

void LiveCameraStation::commitPicture()
{
    if (!pictureOut_)
        return;
    if (pictureEnded_.valid())
        pictureEnded_.wait();
    pictureEnded_ = std::shared_future<void>();
    pictureOut_ = false;
    engine_->CommitPicture();
    // Empty when the work was dropped unrun.
    judgedFrameTaken_ = judgedFrame_ && !judgedFrame_->empty();
    if (ngFrameDue_ >= 0) {
        if (judgedFrameTaken_)
            state_->KeepNgFrame(ngFrameDue_, *judgedFrame_);
        else
            state_->KeepNgFrame(ngFrameDue_);
        ngFrameDue_ = -1;
    }
}

void LiveCameraStation::commitPictureIfReady()
{
    if (pictureOut_
        && (!pictureEnded_.valid()
            || pictureEnded_.wait_for(std::chrono::seconds(0)) == std::future_status::ready))
        commitPicture();
}

void LiveCameraStation::ensurePicture()
{
    if (pictureDue_)
        composePicture(-1);
    commitPicture();
}

bool LiveCameraStation::picturesLikely() const
{
    return services_.images && (param(kNgRecords) > 0 || param(kOkRecords) > 0);
}

void LiveCameraStation::recordResults(int /*detect*/)
{
    engine_->RecordResultRow();
}

HealthReading LiveCameraStation::checkHealth(int detect)
{
    // A picture still being made reads the frame as the check does and
    // touches nothing else of it: the check waits only for the work before.
    if (pictureLast_ && beforeLast_.valid())
        beforeLast_.wait();
    else if (!pictureLast_)
        waitForWork();
    // A stale or unfitting frame says nothing about the camera's view.
    if (evidence_ == Evidence::kNoNewPicture || evidence_ == Evidence::kTemplatesDoNotFit)
        return HealthReading();
    return engine_->CheckHealth(detect);
}

bool LiveCameraStation::cameraOk() const
{
    if (evidence_ == Evidence::kNotRun)
        return state_->cameraOk;
    return evidence_ == Evidence::kJudged && state_->cameraOk;
}

bool LiveCameraStation::temperatureOk() const
{
    return state_->temperatureOk;
}

std::vector<int> LiveCameraStation::ngRegionOutputs(int detect) const
{
    return engine_->NgRegionOutputs(detect);
}

std::vector<int> LiveCameraStation::ngRegions(int detect) const
{
    return engine_->NgRegions(detect);
}

void LiveCameraStation::keepNgFrame(int detect)
{
    // The verdict's picture is not made yet: the ring takes it when it is.
    if (pictureDue_) {
        ngFrameDue_ = detect;
        return;
    }
    ensurePicture();
    state_->KeepNgFrame(detect);
}

bool LiveCameraStation::saveReTrainImage(int detect)
{
    waitForWork();
    ensurePicture();
    judgedFrameTaken_ = false; // the located frame becomes the raw one
    if (engine_->SaveReTrainImage(detect)) {
        templateWriteFailing_ = false;
        return true;
    }
    // Recorded once per run of failures: the automatic update tries every cycle.
    if (!templateWriteFailing_)
        services_.record->insertRecord(text(kTextTemplateNotSaved).arg(camera_ + 1).arg(detect + 1));
    templateWriteFailing_ = true;
    return false;
}

void LiveCameraStation::teach(std::function<void()> work)
{
    // Teaching an aligned detection takes a feature search over the template:
    // on a worker, the cycle waits for it only when it judges this camera.
    if (services_.pool) {
        services_.pool->start(chained(std::move(work)), nullptr, {});
        return;
    }
    waitForWork();
    work();
}

void LiveCameraStation::trainDetection(int detect)
{
    teach([engine = engine_.get(), detect] { engine->TrainDetection(detect); });
}

void LiveCameraStation::reteachLocation(int detect)
{
    teach([engine = engine_.get(), detect] {
        engine->TrainLocate(detect);
        engine->SetReference(detect);
    });
}

void LiveCameraStation::deleteTemplates()
{
    waitForWork();
    state_->DeleteAllTemplates();
}

void LiveCameraStation::clearIgnorePoints(int detect)
{
    waitForWork();
    state_->ClearIgnorePoints(detect);
}

void LiveCameraStation::resetResults()
{
    state_->ResetResults();
    evidence_ = Evidence::kNotRun;
}

void LiveCameraStation::refreshTemperatureRegions()
{
    if (!thermal_)
        return;
    // Reads handed out before read the rules of the old regions to their end.
    waitForWork();
    const QVariant regions = QVariant::fromValue(thermalRegionsOf(*regions_, *services_.params));
    supervisor_->useDevice([regions](CameraInterface& device) { device.SetTemperatureRegions(regions); });
}

void LiveCameraStation::restartNgDisplayTimer()
{
    // The blink begins in its on phase: true at once, off after 1000 ms, on again after 2000 ms.
    alarmBlink_ = true;
    ngDisplayTimer_->start(kNgDisplay_ms);
}

// --- result images ------------------------------------------------------------------

QString LiveCameraStation::regionLabel(int detect, int region, const QString& value) const
{
    const ROIInterface* shape = regions_->Shape(detect, region);
    const bool nearRightEdge = shape && shape->right() > width_ - kLabelRoom;
    if (regions_->RegionCount(detect) > kManyRegions || nearRightEdge)
        return QStringLiteral("%1:%2").arg(region + 1).arg(value);
    return QStringLiteral("%1:%2/%3")
        .arg(region + 1)
        .arg(regions_->LimitText(detect, region, param(kAllParameters) != 0, param(kAlarmArea)))
        .arg(value);
}

AlarmPicture LiveCameraStation::resultPicture(int detect, bool ok, bool doorTriggered, int* firstNgRegion)
{
    if (firstNgRegion)
        *firstNgRegion = 0;
    waitForWork();
    ensurePicture();
    const cv::Mat& located = state_->Located();
    if (located.empty())
        return AlarmPicture();
    auto drawing = std::make_shared<ResultDrawing>();
    // The copy the judging work made, shared (nothing writes into it again), or one now.
    const bool copied
        = judgedFrameTaken_ && judgedFrame_->size == located.size && judgedFrame_->type() == located.type();
    drawing->frame = copied ? *judgedFrame_ : located.clone();
    drawing->frameWidth = width_;
    drawing->annotated = detect >= 0 && detect < CameraDetectionState::kDetections;
    if (!drawing->annotated)
        return ResultDrawing::pictureOf(std::move(drawing));
    drawing->ok = ok;
    if (doorTriggered)
        drawing->doorText = text(kTextDoorTriggered);

    const std::vector<CameraDetectionState::Outcome>& outcomes = state_->Outcomes(detect);
    for (int i = 0; i < regions_->RegionCount(detect); ++i) {
        const ROIInterface* shape = regions_->Shape(detect, i);
        if (!shape)
            continue;
        // A region not judged yet (the set changed since) shows as passed.
        const bool judged = static_cast<size_t>(i) < outcomes.size();
        const RegionResult none;
        const RegionResult& outcome = judged ? outcomes[static_cast<size_t>(i)] : none;
        ResultDrawing::Region region;
        region.shape = copyOfShape(*shape);
        region.ok = outcome.ok;
        if (!outcome.ok) {
            if (firstNgRegion && *firstNgRegion == 0)
                *firstNgRegion = i + 1;
            for (int k = 0; k < outcome.alarmCount && k < RegionResult::kMaxAlarms; ++k)
                region.alarms.push_back(outcome.alarms[static_cast<size_t>(k)]);
        }
        const QPoint anchor = shape->AnchorPoint();
        region.labelAt = QPoint(anchor.x() + 10, anchor.y() - 26 < 27 ? anchor.y() : anchor.y() - 26);
        // An unjudged region has no value to show.
        const QString value
            = state_->RegionJudged(detect, i) ? QString::number(outcome.value) : QStringLiteral("--");
        region.label = regionLabel(detect, i, value);
        drawing->regions.push_back(std::move(region));
    }
    return ResultDrawing::pictureOf(std::move(drawing));
}

QImage LiveCameraStation::resultImage(int detect, bool ok, bool doorTriggered, int* firstNgRegion)
{
    return resultPicture(detect, ok, doorTriggered, firstNgRegion).image();
}

void LiveCameraStation::saveFailImage(int detect, bool ok, bool doorTriggered)
{
    if (!services_.images)
        return;
    // What the picture is drawn from is copied here; the saving thread draws it.
    int firstNg = 0;
    const AlarmPicture picture = resultPicture(detect, ok, doorTriggered, &firstNg);
    services_.images->putPicture(
        camera_, detect, ok ? AlarmImageStore::kOkSlot : AlarmImageStore::kNgSlot, picture);
    if (firstNg > 0)
        services_.images->setTagIfUnset(camera_, detect, firstNg);
}

void LiveCameraStation::updateFailImage(int detect, bool ok, int imageState)
{
    if (!services_.images)
        return;
    QString stamp;
    switch (imageState) {
    case CycleController::kImageDontDetect:
        stamp = text(kTextClearMethod) + text(kTextDontDetect);
        break;
    case CycleController::kImageAddedAsTemplate:
        stamp = text(kTextClearMethod) + text(kTextAddAsTemplate);
        break;
    case CycleController::kImageSwitchedToMould:
        stamp = text(kTextClearMethod) + text(kTextSwitchedToMould);
        break;
    case CycleController::kImageRedetected:
        stamp = text(kTextClearMethod) + text(kTextRedetected);
        break;
    case CycleController::kImageOkRedetect:
        stamp = text(kTextOkImageRedetect);
        break;
    default:
        return;
    }
    const AlarmImageStore::Slot slot = ok ? AlarmImageStore::kOkSlot : AlarmImageStore::kNgSlot;
    const int frameWidth = width_;
    services_.images->stampImage(camera_, detect, slot, [stamp, frameWidth](QImage& image) {
        QPainter painter(&image);
        painter.setFont(resultFont(frameWidth));
        painter.setPen(kNgColour);
        painter.drawText(QPoint(55, frameWidth <= kSmallFrameWidth ? 25 : 80), stamp);
    });
}

// Saves the raw frame without verdict or regions. Four-byte colour pixels fit RGB32 as they are,
// so neither format needs a conversion.
bool LiveCameraStation::saveTestImage(const QString& path)
{
    const cv::Mat& frame = state_->Raw();
    const bool colour = frame.type() == CV_8UC4;
    QImage file(frame.cols, frame.rows, colour ? QImage::Format_RGB32 : QImage::Format_Indexed8);
    if (!colour) {
        // Palette entry g is grey g, so the frame's bytes serve directly as colour indexes.
        QVector<QRgb> grey(256);
        for (int g = 0; g < 256; ++g)
            grey[g] = qRgb(g, g, g);
        file.setColorTable(grey);
    }
    const size_t rowBytes = static_cast<size_t>(frame.cols) * frame.elemSize();
    // Copied line by line because Qt pads each line to a multiple of four bytes: a grey row of 642
    // pixels takes 644 in the image, and the frame's own line length may differ again.
    for (int y = 0; y < frame.rows; ++y)
        std::memcpy(file.scanLine(y), frame.ptr(y), rowBytes);
    if (file.save(path, "BMP"))
        return true;
    qWarning() << "cannot write the test image" << path;
    return false;
}

QImage LiveCameraStation::displayImage()
{
    commitPictureIfReady();
    return toRgb32(state_->Display());
}

// --- report form --------------------------------------------------------------------

void LiveCameraStation::handResultsToReport(int detect)
{
    reportRows_.clear();
    if (detect < 0 || detect >= CameraDetectionState::kDetections)
        return;
    const size_t d = static_cast<size_t>(detect);
    const std::vector<CameraDetectionState::Outcome>& outcomes = state_->Outcomes(detect);
    for (int i = 0; i < regions_->RegionCount(detect); ++i) {
        const size_t r = static_cast<size_t>(i);
        const bool judged = r < outcomes.size();
        ReportRow row = reportRowFor(i, regions_->function[d][r], regions_->p2[d][r], regions_->p3[d][r],
            judged ? outcomes[r].value : 0, judged ? outcomes[r].ok : true);
        if (!state_->RegionJudged(detect, i)) {
            // Not judged: no number, and never "OK".
            row.value = std::numeric_limits<double>::quiet_NaN();
            row.passed = false;
        }
        reportRows_.append(row);
    }
    if (reportListener_)
        reportListener_(reportRows_);
}
