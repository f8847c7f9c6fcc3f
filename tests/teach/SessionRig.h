#pragma once

// The region editor session on a bench: the real cycle controller on a
// standard machine (mould detection only, no debounce, no delays, no
// re-detections), the real ControlPort without a serial port, the real image
// store, real camera stations on small pushed-frame cameras taught on a clean
// mould with a defect region over each cavity in PARAM.db, and the session over
// them. The main window is a pair of recording fakes that forward the
// controller's alarm calls to the session as the main window does.
//
// A test calls build(), pushes frames with show(camera, frame) and starts a
// cycle with mouldOpens(); answers to questions go into prompt.answers.

#include "app/AppState.h"
#include "app/ParamStore.h"
#include "cameras/CameraInterface.h"
#include "io/ControlPort.h"
#include "io/SerialTransport.h"
#include "monitor/AlarmImageStore.h"
#include "monitor/CycleController.h"
#include "monitor/LiveCameraStation.h"
#include "monitor/MonitorScreen.h"
#include "teach/CameraRegionEditor.h"
#include "teach/EditorScreen.h"
#include "teach/EditorState.h"
#include "teach/RegionEditorSession.h"
#include "tests/support/ManualClock.h"
#include "tests/teach/EditorFakes.h"
#include "vision/CameraDetectionState.h"
#include "vision/ClustomRect.h"
#include "vision/RegionParamSet.h"

#include <QSqlDatabase>
#include <QStringList>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <vector>

namespace sessiontest {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kMould = 1;
const QRect kCavity1(10, 20, 60, 60);
const QRect kCavity2(90, 20, 60, 60);
const cv::Rect kPart(105, 35, 25, 20); // left in the second cavity

// Stands in for a camera driver: Open gives a grey frame buffer of the rig's
// size, and the test delivers frames with push() as an SDK callback would.
class PushedCamera : public CameraInterface {
public:
    bool Open() override
    {
        allocateFrameBuffer(kWidth, kHeight);
        connected_ = true;
        return true;
    }
    bool StartGrab() override { return true; }
    QString TypeId() const override { return QStringLiteral("pushedcamera_IID"); }
    QList<CameraDescriptor> Enumerate() override { return {}; }
    std::unique_ptr<CameraInterface> Create(const CameraDescriptor&) override { return nullptr; }
    int Kind() const override { return CAMERA_VISIBLE; }
    void push(const cv::Mat& frame) { deliverFrame(frame.data, static_cast<int>(frame.total())); }
};

// A clean open mould: shaded steel with dark cavities and bright pins.
inline cv::Mat cleanMould()
{
    cv::Mat image(kHeight, kWidth, CV_8UC1);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.at<uchar>(y, x) = static_cast<uchar>(90 + x / 4 + y / 6);
    for (const QRect& cavity : {kCavity1, kCavity2}) {
        cv::rectangle(image,
            cv::Rect(cavity.x() + 5, cavity.y() + 5, cavity.width() - 10, cavity.height() - 10),
            cv::Scalar(40), cv::FILLED);
        cv::circle(image, cv::Point(cavity.x() + 12, cavity.y() + 12), 3, cv::Scalar(200), cv::FILLED);
    }
    return image;
}

inline cv::Mat partLeftInMould()
{
    cv::Mat image = cleanMould();
    cv::rectangle(image, kPart, cv::Scalar(240), cv::FILLED);
    return image;
}

// What the main window is asked, and the controller's alarm calls handed on to
// the session as the main window hands them on.
class RecordingWindow : public MonitorScreen, public EditorScreen {
public:
    RegionEditorSession* session = nullptr;
    QStringList calls;

    // MonitorScreen
    void showMessage(const QString&) override { }
    void hideMessage() override { }
    void showAlarm() override
    {
        calls << "alarm";
        if (session)
            session->OpenEditor(false);
    }
    void clearAlarm() override
    {
        calls << "clear alarm";
        if (session)
            session->CloseEditor();
    }
    void openRegionEditor() override
    {
        if (session)
            session->OpenEditor(false);
    }
    void openRegionSettings() override
    {
        if (session)
            session->OpenEditor(false);
    }
    void requestAlarmReCheck() override
    {
        if (session)
            session->SlotReCheck();
    }
    void repaintCountdowns() override { }
    void repaintTiles() override { }

    // EditorScreen
    void showCamera(int camera) override { calls << QStringLiteral("camera %1").arg(camera); }
    void applyDisplayState(int state) override { calls << QStringLiteral("state %1").arg(state); }
    void repaintViews() override { }
    void hideKeypads() override { calls << "keypads"; }
    void showDetection(int detect) override { calls << QStringLiteral("detection %1").arg(detect); }
};

class SessionRig {
public:
    static constexpr const char* kConnection = "sessionRig";

    SessionRig()
    {
        SystemParams& p = app.params;
        p[120] = 1; // mould detection on; product detection (119, 133) off
        p[129] = -1; // frames are not moved: no motion correction
        p[135] = 5; // "Temp number"
        p[136] = 10; // NG images kept
        p[149] = 3;
        p[150] = 100;
        p[169] = 1; // regions use their own filter size and area
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(kConnection));
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        db.open();
    }
    ~SessionRig()
    {
        session.reset();
        controller.reset();
        stations.clear();
        cameras.clear();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QString::fromLatin1(kConnection));
    }

    // Teaches every camera on the clean mould (template 0 of the mould detection
    // and a defect region over each cavity), then builds the stations, the
    // controller and the session. Cameras show the clean mould.
    void build(int cameraCount)
    {
        app.cameraCount = cameraCount;
        app.detectCount = ParamStore::deriveDetections(app.params);
        app.startup = StartupValues::from(app.params);
        for (int c = 0; c < cameraCount; ++c) {
            RegionParamSet teach(c);
            for (const QRect& cavity : {kCavity1, kCavity2}) {
                auto shape = std::make_unique<ClustomRect>();
                shape->setRect(cavity.x(), cavity.y(), cavity.width(), cavity.height());
                teach.AppendRegion(kMould, std::move(shape), 3, 25, 100, kFunctionDefect);
            }
            teach.SaveRegionTable(db);
            CameraDetectionState seed(c, kWidth, kHeight, false, app.params[135]);
            seed.SetTemplate(kMould, 0, cleanMould());
            cameras.push_back(std::make_unique<PushedCamera>());
            cameras.back()->Open();
        }
        port = std::make_unique<ControlPort>(app, std::unique_ptr<SerialTransport>());
        port->storeReceivedInputs(0u); // the board's first answer: every input off
        LiveCameraStation::Services services;
        services.params = &app.params;
        services.clock = &clock;
        services.record = &record;
        services.images = &images;
        services.text = texts.lookup();
        for (int c = 0; c < cameraCount; ++c)
            stations.push_back(std::make_unique<LiveCameraStation>(
                c, *cameras[static_cast<size_t>(c)], db, app.detectCount, app.params[135], services));

        CycleController::Services controls;
        controls.state = &app;
        controls.clock = &clock;
        controls.port = port.get();
        for (auto& station : stations)
            controls.cameras.push_back(station.get());
        controls.images = &images;
        controls.screen = &window;
        controls.prompt = &prompt;
        controls.record = &record;
        controls.text = texts.lookup();
        controller = std::make_unique<CycleController>(controls);
        controller->start();
        clock.advance(10);

        if (!withViews)
            buildSession();
        for (int c = 0; c < cameraCount; ++c)
            show(c, cleanMould());
    }

    // Without camera views, the session works on editors of its own.
    void buildSession(std::vector<RegionEditorSession::Camera> views = {})
    {
        if (views.empty()) {
            for (size_t c = 0; c < stations.size(); ++c) {
                CameraRegionEditor::Context context;
                context.width = kWidth;
                context.height = kHeight;
                context.params = &app.params;
                context.editor = &editor;
                context.prompt = &prompt;
                context.text = texts.lookup();
                context.state = &stations[c]->state();
                context.engine = &stations[c]->engine();
                regionEditors.push_back(std::make_unique<CameraRegionEditor>(context));
            }
            shownTemplate.assign(stations.size(), 0);
            shownNg.assign(stations.size(), 0);
            for (size_t c = 0; c < stations.size(); ++c)
                views.push_back(
                    {stations[c].get(), regionEditors[c].get(), &shownTemplate[c], &shownNg[c], {}});
        }
        RegionEditorSession::Services s;
        s.app = &app;
        s.controller = controller.get();
        s.port = port.get();
        s.editor = &editor;
        s.screen = &window;
        s.prompt = &prompt;
        s.record = &record;
        s.text = texts.lookup();
        s.regionDb = db;
        session = std::make_unique<RegionEditorSession>(s, std::move(views));
        window.session = session.get();
    }

    // The camera delivers a frame; the next Run pass takes it.
    void show(int camera, const cv::Mat& frame)
    {
        cameras[static_cast<size_t>(camera)]->push(frame);
        controller->Run();
    }

    // Mould opening finished: the cycle starts and the mould detection runs at once.
    void mouldOpens()
    {
        port->storeReceivedInputs(1u);
        controller->Run();
        port->storeReceivedInputs(0u);
        controller->Run();
    }

    bool clampForbidden() const { return port->outputOn(ControlPort::kClampInterlock); }
    bool alarmOutputOn() const { return port->outputOn(ControlPort::kAlarm); }
    bool alarmShown() const { return controller->displayState() == CycleController::kAlarmShown; }

    QImage ngImage(int camera) const
    {
        QImage image;
        images.copyImage(camera, kMould, AlarmImageStore::kNgSlot, image);
        return image;
    }

    AppState app;
    ManualClock clock;
    editortest::Texts texts;
    editortest::ScriptedPrompt prompt;
    editortest::RecordingRecord record;
    AlarmImageStore images{app.imageSlotLock};
    RecordingWindow window;
    EditorState editor;
    QSqlDatabase db;
    bool withViews = false; // the test hands camera views to buildSession itself
    std::vector<std::unique_ptr<PushedCamera>> cameras;
    std::vector<std::unique_ptr<LiveCameraStation>> stations;
    std::unique_ptr<ControlPort> port;
    std::unique_ptr<CycleController> controller;
    std::vector<std::unique_ptr<CameraRegionEditor>> regionEditors;
    std::vector<int> shownTemplate;
    std::vector<int> shownNg;
    std::unique_ptr<RegionEditorSession> session;
};

} // namespace sessiontest
