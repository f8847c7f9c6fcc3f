#include "monitor/LiveCameraStation.h"
#include "app/ResultRecord.h"
#include "app/SystemParams.h"
#include "cameras/CameraSupervisor.h"
#include "monitor/AlarmImageStore.h"
#include "monitor/CycleController.h"
#include "monitor/DetectionPool.h"
#include "monitor/ResultCycleRecorder.h"
#include "results/HourlyCounterStore.h"
#include "tests/cameras/FakeCamera.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ManualClock.h"
#include "tests/vision/MouldTestImage.h"
#include "vision/CameraDetectionState.h"
#include "vision/ClustomRect.h"
#include "vision/DetectionEngine.h"
#include "vision/RegionParamSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QSqlDatabase>
#include <QThread>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kMould = 1; // the mould (cavity) detection
const QString kConnection = QStringLiteral("stationTest");

// Two cavities of the small test mould; a part is left in the second.
const QRect kCavity1(20, 20, 120, 100);
const QRect kCavity2(170, 20, 120, 100);
const cv::Rect kPart(200, 50, 40, 30);

// Text entries as the test reads them back: the row number in brackets.
QString rowText(int row)
{
    return QStringLiteral("[%1]").arg(row);
}

QByteArray bytesOf(const cv::Mat& frame)
{
    return QByteArray(
        reinterpret_cast<const char*>(frame.data), static_cast<int>(frame.total() * frame.elemSize()));
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

bool isGreen(QRgb pixel)
{
    return qGreen(pixel) > 200 && qRed(pixel) < 60 && qBlue(pixel) < 60;
}

int countPixels(const QImage& image, const QRect& area, bool (*test)(QRgb))
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// Lets queued results through until done() or the time is up.
bool waitUntil(const std::function<bool()>& done, int timeout_ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// One camera station on a fake camera whose frames the test pushes: a taught
// clean mould (template 0 of the mould detection) and a defect region over each
// of its two cavities in the camera's region table of PARAM.db.
class Station : public testing::Test {
protected:
    void SetUp() override
    {
        params[119] = 1;
        params[120] = 1;
        params[129] = -1; // no motion correction: the frames are not moved
        params[135] = 10;
        params[149] = 3;
        params[150] = 100;
        params[169] = 1; // regions use their own filter size and area

        clean = mouldTestImage(cv::Size(kWidth, kHeight));
        stuck = clean.clone();
        cv::rectangle(stuck, kPart, cv::Scalar(250), cv::FILLED);

        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        ASSERT_TRUE(db.open());
        RegionParamSet teach(0);
        for (const QRect& cavity : {kCavity1, kCavity2}) {
            auto shape = std::make_unique<ClustomRect>();
            shape->setRect(cavity.x(), cavity.y(), cavity.width(), cavity.height());
            teach.AppendRegion(kMould, std::move(shape), 3, 25, 100, kFunctionDefect);
        }
        ASSERT_TRUE(teach.SaveRegionTable(db));
        CameraDetectionState seed(0, kWidth, kHeight, false, 10);
        ASSERT_TRUE(seed.SetTemplate(kMould, 0, clean));

        world.width = kWidth;
        world.height = kHeight;
    }

    void TearDown() override
    {
        station.reset();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kConnection);
    }

    void build(bool colour = false)
    {
        camera = std::make_unique<FakeCamera>(world, QStringLiteral("fakecamera_IID"));
        camera->SetColorOutput(colour);
        ASSERT_TRUE(camera->Open());
        LiveCameraStation::Services services;
        services.params = &params;
        services.clock = &clock;
        services.record = &record;
        services.results = &results;
        services.images = &images;
        services.text = rowText;
        services.pool = pool;
        station = std::make_unique<LiveCameraStation>(0, *camera, db, 2, 10, services);
    }

    // A frame arrives from the camera and the controller judges it.
    void detect(const cv::Mat& frame)
    {
        camera->pushFrame(bytesOf(frame));
        ASSERT_TRUE(station->grabFrame());
        station->runDetection(kMould);
    }

    // The controller's two ways of judging a camera: here, or the frame-bound
    // part on a worker and the verdict taken back here. The row comes after.
    enum class Way { kHere, kOnAWorker };
    void judge(Way way)
    {
        if (way == Way::kOnAWorker) {
            std::function<void()> work = station->judgingWork(kMould);
            ASSERT_TRUE(work);
            std::thread(work).join();
            station->finishJudging(kMould);
        } else {
            station->runDetection(kMould);
        }
        station->recordResults(kMould);
    }

    // The station's report form never shows an unjudged region as passed or with a value.
    void expectReportShowsNothingJudged()
    {
        station->handResultsToReport(kMould);
        ASSERT_EQ(station->reportRows().size(), 2);
        for (const ReportRow& row : station->reportRows()) {
            EXPECT_FALSE(row.passed) << "region " << row.number;
            EXPECT_TRUE(std::isnan(row.value)) << "region " << row.number;
        }
    }

    QImage slotImage(AlarmImageStore::Slot slot)
    {
        QImage image;
        images.copyImage(0, kMould, slot, image);
        return image;
    }

    // The held result record, and every row the result store was asked to write.
    class Rows : public ResultRecordSink {
    public:
        const ResultRecord& record() const override { return held; }
        void setRecord(const ResultRecord& r) override { held = r; }
        void recordRow() override { rows.push_back(held); }
        ResultRecord held;
        std::vector<ResultRecord> rows;
    };

    SystemParams params;
    ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 15))};
    RecordedRows record;
    Rows results;
    QMutex slotLock;
    AlarmImageStore images{slotLock};
    FakeCameraWorld world;
    std::unique_ptr<FakeCamera> camera;
    QSqlDatabase db;
    cv::Mat clean;
    cv::Mat stuck;
    DetectionPool* pool = nullptr; // the station's teaching and pictures go there when given
    std::unique_ptr<LiveCameraStation> station;
};

TEST_F(Station, PartLeftInTheSecondCavityMakesTheCameraNgAndMarksThatCavityInTheNgImage)
{
    build();
    detect(clean);
    ASSERT_TRUE(station->cameraOk());
    station->saveFailImage(kMould, true, false);
    const QImage okImage = slotImage(AlarmImageStore::kOkSlot);
    ASSERT_EQ(okImage.size(), QSize(kWidth, kHeight));
    EXPECT_GT(countPixels(okImage, kCavity2, isGreen), 0) << "passed regions are drawn green";
    EXPECT_EQ(countPixels(okImage, kCavity2, isRed), 0);

    detect(stuck);
    ASSERT_FALSE(station->cameraOk());
    station->keepNgFrame(kMould);
    EXPECT_EQ(station->state().NgFrameCounter(kMould), 1);
    station->saveFailImage(kMould, false, false);
    const QImage ngImage = slotImage(AlarmImageStore::kNgSlot);
    ASSERT_EQ(ngImage.size(), QSize(kWidth, kHeight));
    // The first cavity passed, the second did not: its outline and the alarm
    // rectangle around the part are red, the first cavity has no red at all.
    const QRect belowVerdict = kCavity1.adjusted(0, 15, 0, 0); // "NG" is written at the top left
    EXPECT_EQ(countPixels(ngImage, belowVerdict, isRed), 0);
    EXPECT_GT(countPixels(ngImage, belowVerdict, isGreen), 0);
    const QRect aroundPart(kPart.x - 6, kPart.y - 6, kPart.width + 12, kPart.height + 12);
    const QRect insidePart(kPart.x + 6, kPart.y + 6, kPart.width - 12, kPart.height - 12);
    EXPECT_GT(countPixels(ngImage, aroundPart, isRed) - countPixels(ngImage, insidePart, isRed), 40)
        << "an alarm rectangle frames the part";
    EXPECT_EQ(images.dueState(0, kMould).tag, 2) << "the file name starts with the first NG region";
    // The OK image kept from the good cycle is untouched.
    EXPECT_EQ(slotImage(AlarmImageStore::kOkSlot), okImage);
}

// The store draws a result picture when the saving thread takes it, from what
// the verdict left: the next judging and a region the editor moves meanwhile
// change nothing of it. It is the picture drawn at the verdict, door note and
// all, whichever way the camera was judged.
TEST_F(Station, ResultPictureIsTheVerdictsWhenDrawnAfterTheNextJudging)
{
    for (const Way way : {Way::kHere, Way::kOnAWorker}) {
        SCOPED_TRACE(way == Way::kHere ? "here" : "on a worker");
        build();
        camera->pushFrame(bytesOf(stuck));
        judge(way);
        ASSERT_EQ(station->ngRegions(kMould), std::vector<int>{2});
        const QImage atTheVerdict = station->resultImage(kMould, false, true);
        station->saveFailImage(kMould, false, true);
        const QRect aroundPart(kPart.x - 6, kPart.y - 6, kPart.width + 12, kPart.height + 12);
        EXPECT_GT(countPixels(slotImage(AlarmImageStore::kNgSlot), aroundPart, isRed), 40)
            << "the part's alarm rectangle";

        camera->pushFrame(bytesOf(clean));
        judge(way);
        station->activeRegions().Shape(kMould, 1)->translate(-150, 0);
        EXPECT_NE(station->resultImage(kMould, false, true), atTheVerdict)
            << "the station shows the new state";
        EXPECT_EQ(slotImage(AlarmImageStore::kNgSlot), atTheVerdict);
        EXPECT_EQ(images.dueState(0, kMould).tag, 2);
        station.reset();
        images.markDue(0, kMould, true, false); // the next round's tag starts over
    }
}

// The NG ring holds the corrected picture of the NG frame, made after the
// verdict (on the pool, given one), whether the controller keeps the frame
// before the picture is made (as it does) or after; and the next frame does
// not replace it.
TEST_F(Station, NgRingHoldsTheCorrectedPictureOfTheNgFrame)
{
    params[129] = 0; // motion correction on
    params[174] = 30;
    params[200] = 3; // and turned
    DetectionPool workers(2);
    struct Setup {
        const char* name;
        bool onPool;
        Way way;
        bool keepFirst;
    };
    for (const Setup& k :
        {Setup{"here", false, Way::kHere, true}, Setup{"worker, pool", true, Way::kOnAWorker, true},
            Setup{"worker, pool, kept late", true, Way::kOnAWorker, false},
            Setup{"here, pool", true, Way::kHere, true}}) {
        SCOPED_TRACE(k.name);
        pool = k.onPool ? &workers : nullptr;
        build();
        // The stuck mould moved 6 right and 4 down and turned a little.
        cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(160, 120), 0.8, 1.0);
        m.at<double>(0, 2) += 6;
        m.at<double>(1, 2) += 4;
        cv::Mat moved;
        cv::warpAffine(stuck, moved, m, stuck.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        cv::Mat expected;
        station->engine().CorrectFrame(kMould, moved, expected);
        ASSERT_GT(cv::countNonZero(expected != moved), 1000) << "the frame is corrected";

        camera->pushFrame(bytesOf(moved));
        judge(k.way);
        ASSERT_FALSE(station->cameraOk());
        if (k.keepFirst)
            station->keepNgFrame(kMould);
        station->composePicture(kMould);
        if (!k.keepFirst)
            station->keepNgFrame(kMould);
        camera->pushFrame(bytesOf(clean));
        station->grabFrame();
        const CameraDetectionState& state = station->state();
        ASSERT_EQ(state.NgFrameCounter(kMould), 1);
        EXPECT_EQ(cv::countNonZero(state.NgFrame(kMould, 0) != expected), 0);
        EXPECT_EQ(cv::countNonZero(station->state().Located() != expected), 0) << "the located frame too";
        const QImage ngImage = station->resultImage(kMould, false, false);
        EXPECT_EQ(qRed(ngImage.pixel(100, 200)), expected.at<uchar>(200, 100)) << "the alarm picture too";
        station.reset();
    }
    pool = nullptr;
}

// Judged on a worker, the frame's findings reach what the screen shows only
// when the controller takes the verdict, and the result row only after that.
TEST_F(Station, JudgingOnAWorkerTouchesNothingShownUntilTheVerdictIsTaken)
{
    build();
    detect(clean);
    ASSERT_TRUE(station->cameraOk());
    const size_t rowsBefore = results.rows.size();
    const uchar cleanPixel = clean.at<uchar>(kPart.y + 5, kPart.x + 5);

    camera->pushFrame(bytesOf(stuck));
    ASSERT_TRUE(station->grabFrame());
    std::function<void()> work = station->judgingWork(kMould);
    ASSERT_TRUE(work);
    camera->pushFrame(bytesOf(clean));
    EXPECT_FALSE(station->grabFrame()) << "the frame being judged was overwritten";
    std::thread worker(work);
    worker.join();

    const CameraDetectionState& shown = station->shownState();
    EXPECT_TRUE(station->cameraOk());
    for (const RegionResult& outcome : shown.Outcomes(kMould))
        EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(shown.Display().at<uchar>(kPart.y + 5, kPart.x + 5), cleanPixel);

    station->finishJudging(kMould);
    EXPECT_FALSE(station->cameraOk());
    EXPECT_EQ(station->ngRegions(kMould), std::vector<int>{2});
    EXPECT_EQ(shown.Display().at<uchar>(kPart.y + 5, kPart.x + 5), cleanPixel)
        << "the picture follows the verdict";
    station->composePicture(kMould);
    EXPECT_EQ(shown.Display().at<uchar>(kPart.y + 5, kPart.x + 5), 250);
    EXPECT_EQ(results.rows.size(), rowsBefore) << "the row waits until the verdict is out";

    station->recordResults(kMould);
    ASSERT_EQ(results.rows.size(), rowsBefore + 1);
    EXPECT_EQ(results.rows.back().result, 0);
    station->recordResults(kMould);
    EXPECT_EQ(results.rows.size(), rowsBefore + 1) << "one row per judging";
}

TEST_F(Station, ReportRowsFollowTheRegionsOfTheJudgedDetection)
{
    build();
    QList<ReportRow> handed;
    station->setReportListener([&](const QList<ReportRow>& rows) { handed = rows; });
    detect(stuck);
    station->handResultsToReport(kMould);

    ASSERT_EQ(handed.size(), 2);
    EXPECT_EQ(handed[0].number, 1);
    EXPECT_TRUE(handed[0].passed);
    EXPECT_EQ(handed[1].number, 2);
    EXPECT_FALSE(handed[1].passed);
    EXPECT_GT(handed[1].value, 100) << "the measured area of the part";
    EXPECT_EQ(handed[1].upper, 100);
}

// The clearing method stamped on the held image; other states leave it alone.
TEST_F(Station, ClearingMethodsAreStampedOnTheHeldImage)
{
    build();
    detect(stuck);
    struct Case {
        int imageState;
        bool stamped;
    };
    const Case cases[] = {
        {CycleController::kImageDontDetect, true},
        {CycleController::kImageAddedAsTemplate, true},
        {CycleController::kImageSwitchedToMould, true},
        {CycleController::kImageRedetected, true},
        {CycleController::kImageOkRedetect, true},
        {CycleController::kImageNgHeld, false},
        {CycleController::kImageNgDue, false},
    };
    for (const Case& c : cases) {
        for (bool ok : {false, true}) {
            station->saveFailImage(kMould, ok, false);
            const AlarmImageStore::Slot slot = ok ? AlarmImageStore::kOkSlot : AlarmImageStore::kNgSlot;
            const QImage before = slotImage(slot);
            station->updateFailImage(kMould, ok, c.imageState);
            const QImage after = slotImage(slot);
            ASSERT_EQ(after.size(), before.size());
            EXPECT_EQ(after != before, c.stamped) << "image state " << c.imageState << (ok ? " OK" : " NG");
            // The stamp goes to the top left, where the verdict is, never onto the regions.
            EXPECT_EQ(after.copy(kCavity2), before.copy(kCavity2));
        }
    }
}

TEST_F(Station, NothingToStampWhenTheSlotWasNeverFilled)
{
    build();
    station->updateFailImage(kMould, false, CycleController::kImageDontDetect);
    QImage image;
    EXPECT_FALSE(images.copyImage(0, kMould, AlarmImageStore::kNgSlot, image));
}

// A frame of another length than the buffers were made for is not copied:
// it would write past the raw buffer.
TEST_F(Station, FrameOfAnotherFormatIsNotTaken)
{
    build();
    detect(clean);
    camera->SetColorOutput(true); // four bytes per pixel from now on
    QByteArray colourFrame(kWidth * kHeight * 4, '\x7f');
    camera->pushFrame(colourFrame);
    EXPECT_FALSE(station->grabFrame());
    EXPECT_EQ(cv::norm(station->state().Raw(), clean, cv::NORM_INF), 0) << "the last good frame stays";
}

// A camera whose stream stopped keeps its last picture; judged after the
// detection's trigger, that picture is no evidence, whichever way it is judged.
TEST_F(Station, PictureFromBeforeTheTriggerIsNotJudged)
{
    for (const Way way : {Way::kHere, Way::kOnAWorker}) {
        SCOPED_TRACE(way == Way::kHere ? "here" : "on a worker");
        build();
        results.rows.clear();
        EXPECT_EQ(station->evidence(), CameraStation::Evidence::kNotRun);
        camera->pushFrame(bytesOf(clean));
        ASSERT_TRUE(station->grabFrame()); // a pass of the cycle takes it
        clock.advance(300);
        station->armDetection(kMould, clock.monotonic_ms()); // the mould opens
        clock.advance(200); // the detection delay: the camera sends nothing

        judge(way);
        EXPECT_EQ(station->evidence(), CameraStation::Evidence::kNoNewPicture);
        EXPECT_FALSE(station->cameraOk()) << "a clean mould on a stale picture";
        EXPECT_TRUE(station->ngRegions(kMould).empty()) << "no region was found NG either";
        EXPECT_FALSE(station->checkHealth(kMould).checked) << "a stale picture says nothing of the view";
        ASSERT_EQ(results.rows.size(), 1u);
        EXPECT_EQ(results.rows[0].result, 0);
        EXPECT_EQ(results.rows[0].description, QStringLiteral("Not judged: no new picture"));
        expectReportShowsNothingJudged();

        // The next detection: the camera sends a frame after its trigger, and
        // the judging takes it itself.
        station->armDetection(kMould, clock.monotonic_ms());
        clock.advance(100);
        camera->pushFrame(bytesOf(stuck));
        judge(way);
        EXPECT_EQ(station->evidence(), CameraStation::Evidence::kJudged);
        EXPECT_FALSE(station->cameraOk());
        EXPECT_EQ(station->ngRegions(kMould), std::vector<int>{2});
        station->armDetection(kMould, clock.monotonic_ms());
        camera->pushFrame(bytesOf(clean));
        judge(way);
        EXPECT_EQ(station->evidence(), CameraStation::Evidence::kJudged);
        EXPECT_TRUE(station->cameraOk());
        EXPECT_EQ(results.rows.back().result, 1);
        EXPECT_TRUE(results.rows.back().description.isEmpty());

        // Reset for a round: no verdict until the next judging.
        station->resetResults();
        EXPECT_EQ(station->evidence(), CameraStation::Evidence::kNotRun);
        station.reset();
    }
}

// Without an arming the station still never judges the same picture twice.
TEST_F(Station, UnarmedJudgingNeedsAPictureNotJudgedBefore)
{
    build();
    station->runDetection(kMould);
    EXPECT_EQ(station->evidence(), CameraStation::Evidence::kNoNewPicture) << "no frame ever came";
    EXPECT_FALSE(station->cameraOk());
    detect(clean);
    EXPECT_EQ(station->evidence(), CameraStation::Evidence::kJudged);
    EXPECT_TRUE(station->cameraOk());
    station->runDetection(kMould);
    EXPECT_EQ(station->evidence(), CameraStation::Evidence::kNoNewPicture);
    EXPECT_FALSE(station->cameraOk());
}

// Taught pictures of another frame size (a camera that took another's place,
// a replaced model, changed binning) or a camera whose frames changed size:
// never judged, recorded once when it starts, judged again once it fits.
TEST_F(Station, TemplatesOfAnotherFrameSizeAreNotJudgedAndRecordedOnce)
{
    enum class Cause { kTaughtOnALargerCamera, kFramesChangeSize };
    for (const Cause cause : {Cause::kTaughtOnALargerCamera, Cause::kFramesChangeSize}) {
        SCOPED_TRACE(
            cause == Cause::kTaughtOnALargerCamera ? "taught on a larger camera" : "the frames change size");
        record.rows.clear();
        if (cause == Cause::kTaughtOnALargerCamera) {
            CameraDetectionState larger(0, 2 * kWidth, 2 * kHeight, false, 10);
            cv::Mat big;
            cv::resize(clean, big, cv::Size(2 * kWidth, 2 * kHeight));
            ASSERT_TRUE(larger.SetTemplate(kMould, 0, big));
        }
        build();
        if (cause == Cause::kFramesChangeSize) {
            detect(clean);
            ASSERT_EQ(station->evidence(), CameraStation::Evidence::kJudged);
            world.width = 2 * kWidth; // reopened with another size
            world.height = 2 * kHeight;
            ASSERT_TRUE(camera->Open());
        }
        cv::Mat frame = clean;
        if (cause == Cause::kFramesChangeSize)
            cv::resize(clean, frame, cv::Size(2 * kWidth, 2 * kHeight));
        for (int cycle = 0; cycle < 3; ++cycle) {
            station->armDetection(kMould, clock.monotonic_ms());
            clock.advance(100);
            camera->pushFrame(bytesOf(frame));
            station->runDetection(kMould);
            EXPECT_EQ(station->evidence(), CameraStation::Evidence::kTemplatesDoNotFit) << "cycle " << cycle;
            EXPECT_FALSE(station->cameraOk());
            EXPECT_EQ(results.rows.back().result, 0);
        }
        expectReportShowsNothingJudged();
        EXPECT_EQ(record.rows.count(rowText(1175)), 1) << record.rows.join(" | ").toStdString();

        // Taught again (or its own size back): judged, and nothing more recorded.
        if (cause == Cause::kTaughtOnALargerCamera) {
            ASSERT_TRUE(station->saveReTrainImage(kMould));
            station->trainDetection(kMould);
        } else {
            world.width = kWidth;
            world.height = kHeight;
            ASSERT_TRUE(camera->Open());
        }
        station->armDetection(kMould, clock.monotonic_ms());
        camera->pushFrame(bytesOf(clean));
        station->runDetection(kMould);
        EXPECT_EQ(station->evidence(), CameraStation::Evidence::kJudged);
        EXPECT_TRUE(station->cameraOk());
        EXPECT_EQ(record.rows.count(rowText(1175)), 1);
        station.reset();
        QFile::remove(QStringLiteral("cammer12/template0.bmp"));
        CameraDetectionState seed(0, kWidth, kHeight, false, 10);
        ASSERT_TRUE(seed.SetTemplate(kMould, 0, clean));
    }
}

// A thermal camera's readings: only a plausible number is a temperature. No
// reading, or one no mould can have, leaves the camera not judged, whatever
// the band (here the widest, which a failed read taken as 0 °C would pass).
// Judged on a worker, the temperatures are read there, with the same verdicts.
TEST_F(Station, ThermalCameraWithoutAPlausibleReadingIsNotJudged)
{
    class ThermalCamera : public FakeCamera {
    public:
        using FakeCamera::FakeCamera;
        int Kind() const override { return CAMERA_THERMAL; }
        void ReadTemperature(const QVariant&, QVariant& result) override
        {
            readOn = QThread::currentThreadId();
            result = reading;
        }
        QVariant reading;
        std::atomic<Qt::HANDLE> readOn{nullptr};
    };
    RegionParamSet teach(0);
    auto shape = std::make_unique<ClustomRect>();
    shape->setRect(kCavity1.x(), kCavity1.y(), kCavity1.width(), kCavity1.height());
    const auto low = [](int value) { return value & 0xFFFF; };
    teach.AppendRegion(
        kMould, std::move(shape), 90, (1 << 16) | low(-40), (20 << 16) | low(600), kFunctionTemperature);
    ASSERT_TRUE(teach.SaveRegionTable(db));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        QVariant reading;
        CameraStation::Evidence evidence;
        bool ok;
    } cases[] = {
        {"no reading", QVariant(), CameraStation::Evidence::kNoTemperature, false},
        {"not a number", QVariant(nan), CameraStation::Evidence::kNoTemperature, false},
        {"infinite", QVariant(inf), CameraStation::Evidence::kNoTemperature, false},
        {"below what cameras measure", QVariant(-41.0), CameraStation::Evidence::kNoTemperature, false},
        {"above what cameras measure", QVariant(2001.0), CameraStation::Evidence::kNoTemperature, false},
        {"not a temperature", QVariant(QStringLiteral("warm")), CameraStation::Evidence::kNoTemperature,
            false},
        {"in the band", QVariant(85.5), CameraStation::Evidence::kJudged, true},
        {"a whole number", QVariant(0), CameraStation::Evidence::kJudged, true},
        {"out of the band", QVariant(700.0), CameraStation::Evidence::kJudged, false},
    };
    for (const Way way : {Way::kHere, Way::kOnAWorker}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (way == Way::kHere ? ", here" : ", on a worker"));
            auto thermal = std::make_unique<ThermalCamera>(world, QStringLiteral("fakecamera_IID"));
            ASSERT_TRUE(thermal->Open());
            thermal->reading = c.reading;
            LiveCameraStation::Services services;
            services.params = &params;
            services.clock = &clock;
            services.record = &record;
            services.results = &results;
            services.text = rowText;
            LiveCameraStation live(0, *thermal, db, 2, 10, services);
            ASSERT_TRUE(live.thermal());
            thermal->pushFrame(bytesOf(clean));
            live.armDetection(kMould, clock.monotonic_ms());
            Qt::HANDLE judgedOn = QThread::currentThreadId();
            if (way == Way::kOnAWorker) {
                std::function<void()> work = live.judgingWork(kMould);
                ASSERT_TRUE(work) << "a thermal camera is judged on the pool as well";
                std::thread worker([&] {
                    judgedOn = QThread::currentThreadId();
                    work();
                });
                worker.join();
                live.finishJudging(kMould);
                live.recordResults(kMould);
            } else {
                live.runDetection(kMould);
            }
            EXPECT_EQ(thermal->readOn.load(), judgedOn) << "read where it was judged";

            EXPECT_EQ(live.evidence(), c.evidence);
            EXPECT_EQ(live.cameraOk(), c.ok);
            EXPECT_EQ(live.temperatureOk(), c.ok);
            ASSERT_FALSE(results.rows.empty());
            EXPECT_EQ(results.rows.back().result, c.ok ? 1 : 0);
            live.handResultsToReport(kMould);
            ASSERT_EQ(live.reportRows().size(), 1);
            const ReportRow& row = live.reportRows()[0];
            EXPECT_EQ(row.passed, c.ok);
            if (c.evidence == CameraStation::Evidence::kNoTemperature) {
                EXPECT_EQ(results.rows.back().regionDetails, QVector<QVector<int>>({{9}}))
                    << "no number for the curves";
                EXPECT_TRUE(std::isnan(row.value));
            } else {
                EXPECT_EQ(results.rows.back().regionDetails[0][1], std::lround(c.reading.toDouble()));
                EXPECT_EQ(row.value, std::lround(c.reading.toDouble()));
            }
        }
    }
}

// While the supervisor's worker lets go of a lost camera and brings it back
// (slowly, as a vanished GigE camera does), the station touches nothing of the
// driver, is not live and has no picture that counts; back, the camera has its
// parameters and is judged again.
TEST_F(Station, CameraBeingReconnectedIsNotLiveAndGivesNoEvidence)
{
    params[0] = 17; // camera 1's exposure, applied again after the reconnect
    build();
    detect(clean);
    ASSERT_EQ(station->evidence(), CameraStation::Evidence::kJudged);
    const Qt::HANDLE gui = QThread::currentThreadId();

    clock.advance(1000); // a camera watch that saw the frame

    world.stopGate.close();
    world.reconnectGate.close();
    camera->unplug();
    clock.advance(1000); // the next one: no frame, and the driver gave up
    EXPECT_FALSE(station->isLive());
    ASSERT_FALSE(record.rows.isEmpty());
    EXPECT_TRUE(record.rows.last().startsWith(rowText(332)));
    ASSERT_TRUE(waitUntil([&] { return world.stopGate.holding(); }));
    world.clearCalls();

    for (int round = 0; round < 2; ++round) {
        // A frame the callback thread still had on its way is not taken.
        camera->pushFrame(bytesOf(stuck));
        EXPECT_FALSE(station->grabFrame());
        station->armDetection(kMould, clock.monotonic_ms());
        clock.advance(100);
        station->runDetection(kMould);
        EXPECT_EQ(station->evidence(), CameraStation::Evidence::kNoNewPicture);
        EXPECT_FALSE(station->cameraOk());
        station->supervisor().applyTuning(); // the settings dialog: it waits for the driver
        EXPECT_FALSE(station->isLive());
        world.stopGate.open(); // on to the discovery, which is slow too
        ASSERT_TRUE(waitUntil([&] { return world.reconnectGate.holding(); }));
    }
    {
        std::lock_guard<std::mutex> lock(world.callLock);
        EXPECT_EQ(world.calls, QStringList{"Reconnect"}) << "only the worker calls the driver";
        for (int i = 0; i < world.calls.size(); ++i)
            EXPECT_NE(world.callThreads[i], gui) << world.calls[i].toStdString();
    }

    world.reconnectSucceeds = true;
    world.reconnectGate.open();
    ASSERT_TRUE(waitUntil([&] { return station->isLive(); }));
    EXPECT_EQ(world.calls.count(QStringLiteral("SetExposure 17")), 3)
        << "after the reconnect, then twice as asked";
    station->armDetection(kMould, clock.monotonic_ms());
    camera->pushFrame(bytesOf(stuck));
    station->runDetection(kMould);
    EXPECT_EQ(station->evidence(), CameraStation::Evidence::kJudged);
    EXPECT_EQ(station->ngRegions(kMould), std::vector<int>{2});
}

TEST_F(Station, CameraThatStopsDeliveringAndAnswersIsLostAndRecorded)
{
    build();
    EXPECT_TRUE(station->isLive());
    camera->unplug();
    clock.advance(1000); // one camera watch
    EXPECT_FALSE(station->isLive());
    ASSERT_FALSE(record.rows.isEmpty());
    EXPECT_TRUE(record.rows.last().startsWith(rowText(332)));
}

// Test images are the raw frame as the camera delivered it, grey or colour.
TEST_F(Station, TestImageHoldsTheRawFrame)
{
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "grey");
        build(colour);
        cv::Mat frame = clean;
        if (colour) {
            cv::Mat bgra;
            cv::cvtColor(clean, bgra, cv::COLOR_GRAY2BGRA);
            bgra.forEach<cv::Vec4b>(
                [](cv::Vec4b& p, const int*) { p = cv::Vec4b(p[0], p[1] / 2, 255 - p[2], 0); });
            frame = bgra;
        }
        camera->pushFrame(bytesOf(frame));
        ASSERT_TRUE(station->grabFrame());
        const QString path = QStringLiteral("originalimage/cammer12/template%1.bmp").arg(colour);
        QDir().mkpath(QStringLiteral("originalimage/cammer12"));
        ASSERT_TRUE(station->saveTestImage(path));
        const QImage file(path);
        ASSERT_EQ(file.size(), QSize(kWidth, kHeight));
        EXPECT_EQ(file.depth(), colour ? 32 : 8);
        for (const QPoint& p : {QPoint(0, 0), QPoint(57, 33), QPoint(kWidth - 1, kHeight - 1)}) {
            if (colour) {
                const cv::Vec4b want = frame.at<cv::Vec4b>(p.y(), p.x());
                EXPECT_EQ(file.pixel(p) & 0xFFFFFF, qRgb(want[2], want[1], want[0]) & 0xFFFFFF);
            } else {
                EXPECT_EQ(qGray(file.pixel(p)), frame.at<uchar>(p.y(), p.x()));
            }
        }
        station.reset();
    }
}

// The row the engine writes carries the cycle start and the camera the
// controller set through the recorder, and the hourly counters count.
// A template cut short by a power cut leaves the camera on the synthetic
// template 0: the record says so, not only the log. A template update that cannot
// be written is recorded once for each run of failures (it is tried every cycle).
TEST_F(Station, UnusableTemplatesAndFailedTemplateUpdatesAreRecorded)
{
    const QString path = QStringLiteral("cammer12/template0.bmp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(file.size() / 2));
    file.close();
    build();
    EXPECT_EQ(record.rows.count(QStringLiteral("[1072]")), 1);

    camera->pushFrame(bytesOf(clean));
    ASSERT_TRUE(station->grabFrame());
    for (const bool writable : {false, false, true, false}) {
        std::unique_ptr<testsupport::FileSizeLimit> disk;
        if (!writable)
            disk = std::make_unique<testsupport::FileSizeLimit>(1024);
        EXPECT_EQ(station->saveReTrainImage(kMould), writable);
    }
    EXPECT_EQ(record.rows.count(QStringLiteral("[1071]")), 2);
}

TEST_F(Station, ResultRowsCarryTheControllersCycleStartAndCamera)
{
    HourlyCounterStore counters(clock, 1, 2);
    ASSERT_TRUE(counters.open());
    ResultCycleRecorder recorder(results, counters);
    build();
    const QDateTime cycleStart = clock.now();
    recorder.cycleStarted(cycleStart);
    clock.advance(1300);
    recorder.selectCamera(0);
    detect(stuck);
    recorder.imageCounted(0, kMould, false, 10);

    ASSERT_EQ(results.rows.size(), 1u);
    const ResultRecord& row = results.rows[0];
    EXPECT_EQ(row.cycleStart, cycleStart);
    EXPECT_EQ(row.detectStart, clock.now());
    EXPECT_EQ(row.camera, 0);
    EXPECT_EQ(row.detect, kMould);
    EXPECT_EQ(row.result, 0);
    EXPECT_EQ(row.regionResults, QVector<int>({1, 0}));
    EXPECT_EQ(counters.counts(0, kMould).ng[10], 1);
    EXPECT_EQ(counters.counts(HourlyCounterStore::kAll, HourlyCounterStore::kAll).ng[10], 1);
}

} // namespace
