#pragma once

#include "app/OperationRecord.h"
#include "app/ResultRecord.h"
#include "app/SystemParams.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"
#include "vision/ClustomRect.h"
#include "vision/DetectionEngine.h"
#include "vision/RegionParamSet.h"

#include <QStringList>

#include <opencv2/imgcodecs.hpp>

#include <memory>
#include <optional>
#include <vector>

// One camera's detection driver as the camera view builds it, with the operation
// record and the result store replaced by lists the test reads. Build() follows the
// view's order: templates from the working directory, then the engine, which
// trains every enabled detection.
namespace enginerig {

// The operation record: keeps every text.
class Record : public OperationRecord {
public:
    void insertRecord(const QString& text) override { texts << text; }
    QStringList texts;
};

// The result store: keeps every row it is asked to write.
class Results : public ResultRecordSink {
public:
    const ResultRecord& record() const override { return held; }
    void setRecord(const ResultRecord& r) override { held = r; }
    void recordRow() override { rows.push_back(held); }
    ResultRecord held;
    std::vector<ResultRecord> rows;
};

// The simulated first camera's pictures: 1920 x 1080 grey, the clean open mould and
// the same mould with a lid left in its second cavity.
inline cv::Mat SamplePicture(const char* name)
{
    return cv::imread(
        (testsupport::binaryDir() + "/samples/cammer15/" + name).toStdString(), cv::IMREAD_GRAYSCALE);
}

// The four cavities of that mould, each with some steel around it.
inline std::vector<QRect> Cavities()
{
    return {QRect(510, 230, 410, 280), QRect(1000, 230, 410, 280), QRect(510, 570, 410, 280),
        QRect(1000, 570, 410, 280)};
}

inline std::unique_ptr<ROIInterface> Rectangle(const QRect& rect)
{
    auto shape = std::make_unique<ClustomRect>();
    shape->setRect(rect.x(), rect.y(), rect.width(), rect.height());
    return shape;
}

struct Rig {
    Rig()
    {
        params[119] = 1; // product detection
        params[120] = 1; // cavity detection
        params[129] = -1; // no motion correction
        params[135] = 10;
        params[149] = 3;
        params[150] = 100;
        params[169] = 1; // regions use their own filter size and area
        params[185] = 3;
    }

    void Build(int width, int height, bool colour = false, int detectCount = 2)
    {
        engine.reset();
        state = std::make_unique<CameraDetectionState>(0, width, height, colour, params[135]);
        state->LoadTemplates(detectCount);
        DetectionEngine::Services services;
        services.record = &record;
        services.results = sink;
        services.readTemperature = [this](int detect, int region) {
            reads.push_back({detect, region});
            return temperature;
        };
        engine = std::make_unique<DetectionEngine>(*state, regions, params, clock, services);
        engine->TrainEnabled(detectCount);
    }

    void Add(int detect, const QRect& rect, int function, int p1 = 3, int p2 = 25, int p3 = 100)
    {
        regions.AppendRegion(detect, Rectangle(rect), p1, p2, p3, function);
    }

    // Puts a frame in the raw buffer, as the camera would, and runs one detection.
    void Detect(int detect, const cv::Mat& frame)
    {
        frame.copyTo(state->Raw());
        engine->RunDetection(detect, true);
        engine->CheckHealth(detect);
    }

    SystemParams params;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(10, 0))};
    Record record;
    Results results;
    ResultRecordSink* sink = &results; // where judged detections hand their records
    std::optional<double> temperature = 0.0; // what the camera reads; empty: no reading
    std::vector<std::pair<int, int>> reads;
    RegionParamSet regions{0};
    std::unique_ptr<CameraDetectionState> state;
    std::unique_ptr<DetectionEngine> engine;
};

} // namespace enginerig
