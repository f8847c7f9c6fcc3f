#pragma once

// A whole controller on a bench: the real ControlPort (no serial port, so it only
// holds and publishes the words), the real image store, a manual clock, and
// scripted cameras, screen, operator and record. A test sets parameters, calls
// build(), then drives inputs with setInput() and time with advance(); it reads
// what the board would get from the published output word.

#include "app/AppState.h"
#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "app/ParamStore.h"
#include "io/ControlPort.h"
#include "io/SerialTransport.h"
#include "monitor/AlarmImageStore.h"
#include "monitor/Backlight.h"
#include "monitor/CameraStation.h"
#include "monitor/CycleController.h"
#include "monitor/CycleRecorder.h"
#include "monitor/MonitorScreen.h"
#include "tests/support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// One camera whose verdicts come from a function of the detection (default OK).
// Given a clock it also has frames: while live and streaming, a new frame
// reaches it at every grab (or once per frameInterval_ms), and a judging
// whose newest frame is older than the detection's trigger has no evidence.
class ScriptedStation : public CameraStation {
public:
    using Evidence = CameraStation::Evidence;
    std::function<bool(int detect)> verdict = [](int) { return true; }; // asked only when judged
    std::function<Evidence(int detect)> evidenceFor; // unset: judged, if the frame is fresh
    std::function<void(int detect, Evidence evidence, bool ok)> judged; // after every judging
    const Clock* clock = nullptr;
    bool streaming = true; // a live camera may still deliver no frames
    int frameInterval_ms = 0;
    std::vector<std::pair<int, qint64>> arms; // armDetection calls
    bool onPool = false; // judged as work for the pool; the verdict is decided when it is taken
    std::function<bool()> temperature = [] { return true; };
    std::function<HealthReading(int detect)> health; // unset: unchecked
    std::vector<int> ngOutputs; // output choices of the NG regions
    bool live = true;
    bool simulated = true;

    // What the controller asked for.
    std::vector<int> detections; // runDetection calls, in order
    std::vector<int> healthChecks; // checkHealth calls, in order
    std::vector<QString> imageCalls; // "save NG 1", "stamp OK 1 8", ...
    std::vector<int> retrainImages; // saveReTrainImage(detect)
    std::vector<int> reported; // handResultsToReport(detect)
    bool templateWritable = true; // what saveReTrainImage answers
    AlarmImageStore* images = nullptr; // the rig's store, where saveFailImage puts a picture
    int index = 0; // this camera's index
    std::vector<int> trained; // trainDetection(detect)
    std::vector<int> keptNgFrames; // keepNgFrame(detect)
    std::vector<int> pictures; // composePicture(detect)
    std::function<void(int detect)> composing; // as each picture is composed
    bool taughtNothing = false; // what nothingTaught() answers after a judging
    int templatesDeleted = 0;
    int ignoreCleared = 0;
    int whiteBalances = 0;
    int nextImages = 0;
    int resets = 0;

    int grabs = 0;

    bool grabFrame() override
    {
        ++grabs;
        takeFrame();
        return live;
    }
    void armDetection(int detect, qint64 trigger_ms) override
    {
        arms.push_back({detect, trigger_ms});
        if (detect >= 0 && detect < 8)
            armedAt_ms_[static_cast<size_t>(detect)] = trigger_ms;
    }
    Evidence evidence() const override { return evidence_; }
    qint64 frameArrived_ms() const override
    {
        return clock ? frameArrived_ms_ : std::numeric_limits<qint64>::max();
    }
    std::function<void()> judgingWork(int) override
    {
        if (!onPool)
            return {};
        return [] { };
    }
    void finishJudging(int detect) override
    {
        if (onPool)
            runDetection(detect);
    }
    // The result row of a judging taken from the pool: its detection, and what
    // onRow (the rig's recorder) says the row carries.
    std::vector<int> rows;
    std::function<void()> onRow;
    void recordResults(int detect) override
    {
        rows.push_back(detect);
        if (onRow)
            onRow();
    }
    bool isLive() const override { return live; }
    void whiteBalanceOnce() override { ++whiteBalances; }
    void nextSimulatedImage() override { ++nextImages; }
    bool usesSimulatedDriver() const override { return simulated; }
    void runDetection(int detect) override
    {
        detections.push_back(detect);
        takeFrame(); // the newest frame is judged
        evidence_ = evidenceFor ? evidenceFor(detect) : Evidence::kJudged;
        if (evidence_ == Evidence::kJudged && clock && detect >= 0 && detect < 8
            && frameArrived_ms_ < armedAt_ms_[static_cast<size_t>(detect)])
            evidence_ = Evidence::kNoNewPicture;
        ok_ = evidence_ == Evidence::kJudged && verdict(detect);
        temperatureOk_ = temperature();
        judgedDetect_ = detect;
        if (judged)
            judged(detect, evidence_, ok_);
    }
    HealthReading checkHealth(int detect) override
    {
        healthChecks.push_back(detect);
        return health && detect == judgedDetect_ ? health(detect) : HealthReading();
    }
    bool cameraOk() const override { return ok_; }
    bool nothingTaught() const override { return taughtNothing && evidence_ == Evidence::kJudged; }
    bool temperatureOk() const override { return temperatureOk_; }
    std::vector<int> ngRegionOutputs(int) const override { return ok_ ? std::vector<int>{} : ngOutputs; }
    void keepNgFrame(int detect) override { keptNgFrames.push_back(detect); }
    void composePicture(int detect) override
    {
        pictures.push_back(detect);
        if (composing)
            composing(detect);
    }
    bool saveReTrainImage(int detect) override
    {
        retrainImages.push_back(detect);
        return templateWritable;
    }
    void trainDetection(int detect) override { trained.push_back(detect); }
    void deleteTemplates() override { ++templatesDeleted; }
    void clearIgnorePoints(int) override { ++ignoreCleared; }
    void resetResults() override
    {
        ++resets;
        ok_ = true;
        temperatureOk_ = true;
        evidence_ = Evidence::kNotRun;
    }
    void saveFailImage(int detect, bool ok, bool) override
    {
        imageCalls.push_back(QStringLiteral("save %1 %2").arg(ok ? "OK" : "NG").arg(detect));
        // A small picture in the slot, as the camera view leaves its annotated frame there.
        if (images)
            images->putImage(index, detect, ok ? AlarmImageStore::kOkSlot : AlarmImageStore::kNgSlot,
                QImage(4, 4, QImage::Format_RGB32));
    }
    void updateFailImage(int detect, bool ok, int imageState) override
    {
        imageCalls.push_back(
            QStringLiteral("stamp %1 %2 %3").arg(ok ? "OK" : "NG").arg(detect).arg(imageState));
    }
    bool saveTestImage(const QString&) override { return true; }
    void handResultsToReport(int detect) override { reported.push_back(detect); }
    void restartNgDisplayTimer() override { }

    int runs(int detect) const
    {
        return static_cast<int>(std::count(detections.begin(), detections.end(), detect));
    }

private:
    void takeFrame()
    {
        if (!clock || !live || !streaming)
            return;
        const qint64 now = clock->monotonic_ms();
        const qint64 tick = frameInterval_ms > 0 ? now / frameInterval_ms : now;
        if (frameInterval_ms <= 0 || tick != lastFrameTick_) {
            lastFrameTick_ = tick;
            frameArrived_ms_ = now;
        }
    }

    bool ok_ = true;
    bool temperatureOk_ = true;
    int judgedDetect_ = -1;
    Evidence evidence_ = Evidence::kNotRun;
    std::array<qint64, 8> armedAt_ms_{};
    qint64 frameArrived_ms_ = -1;
    qint64 lastFrameTick_ = -1;
};

class RecordingScreen : public MonitorScreen {
public:
    QStringList calls;
    std::function<void()> onAlarmReCheck;

    void showMessage(const QString& text) override { calls << "show " + text; }
    void hideMessage() override { calls << "hide"; }
    void showAlarm() override { calls << "alarm"; }
    void clearAlarm() override { calls << "clear alarm"; }
    void openRegionEditor() override { calls << "editor"; }
    void openRegionSettings() override { calls << "settings"; }
    void requestAlarmReCheck() override
    {
        calls << "recheck";
        if (onAlarmReCheck)
            onAlarmReCheck();
    }
    void repaintCountdowns() override { }
    void repaintTiles() override { }
};

// Answers from queues; an empty queue answers no / cancel.
class ScriptedPrompt : public OperatorPrompt {
public:
    std::deque<bool> confirms;
    std::deque<QString> passwords;
    QStringList asked; // every question and notice, in order
    std::function<bool(const QString&)> confirmWith; // used when set, instead of the queue
    std::function<bool(QString&)> passwordWith;

    bool confirm(const QString& text) override
    {
        asked << "confirm " + text;
        if (confirmWith)
            return confirmWith(text);
        if (confirms.empty())
            return false;
        const bool answer = confirms.front();
        confirms.pop_front();
        return answer;
    }
    void notify(const QString& text) override { asked << "notify " + text; }
    bool askPassword(QString& entered) override
    {
        asked << "password";
        if (passwordWith)
            return passwordWith(entered);
        if (passwords.empty())
            return false;
        entered = passwords.front();
        passwords.pop_front();
        return true;
    }
};

class RecordingRecord : public OperationRecord {
public:
    QStringList rows;
    void insertRecord(const QString& text) override { rows << text; }
};

class RecordingBacklight : public Backlight {
public:
    std::vector<bool> calls;
    void setPower(bool on) override { calls.push_back(on); }
};

class RecordingRecorder : public CycleRecorder {
public:
    int cycles = 0;
    int dayChecks = 0;
    QStringList counted;
    CycleLatency rowLatency; // what the rows recorded now carry
    void verdictLatency(const CycleLatency& latency) override { rowLatency = latency; }
    void statisticsDayCheck() override { ++dayChecks; }
    void cycleStarted(const QDateTime&) override { ++cycles; }
    void imageCounted(int camera, int detect, bool passed, int) override
    {
        counted << QStringLiteral("%1 %2 %3").arg(camera).arg(detect).arg(passed ? "pass" : "ng");
    }
};

// What surrounds a controller on a bench: scripted cameras, screen, operator,
// record and backlight. The rigs derive from it, so they outlive the controller.
struct ScriptedSurroundings {
    RecordingScreen screen;
    ScriptedPrompt prompt;
    RecordingRecord record;
    RecordingBacklight backlight;
    std::vector<std::unique_ptr<ScriptedStation>> stations;

    ScriptedStation& camera(int c = 0) { return *stations[static_cast<size_t>(c)]; }
    void makeStations(int cameras)
    {
        stations.clear();
        for (int c = 0; c < cameras; ++c)
            stations.push_back(std::make_unique<ScriptedStation>());
    }
    // Hands them to the controller; the rig adds clock, port, images and texts.
    void wireInto(CycleController::Services& s)
    {
        for (auto& station : stations)
            s.cameras.push_back(station.get());
        s.screen = &screen;
        s.prompt = &prompt;
        s.record = &record;
        s.backlight = &backlight;
    }
};

class ControllerRig : public ScriptedSurroundings {
public:
    AppState state;
    ManualClock clock;
    RecordingRecorder recorder;
    std::unique_ptr<ControlPort> port;
    std::unique_ptr<AlarmImageStore> images;
    std::unique_ptr<CycleController> controller;
    int counterWrites = 0;
    uint32_t inputs = 0;
    HealthSettings health; // handed to the controller at build()
    DetectionPool* pool = nullptr; // handed to the controller: stations that can judge on workers do

    ControllerRig() { state.cameraCount = 1; }

    SystemParams& p() { return state.params; }

    // Derives the detections from the machine type, then builds and starts the
    // controller (start-up leaves the first Run 5 ms ahead).
    void build(int cameras = 1)
    {
        state.cameraCount = cameras;
        state.detectCount = ParamStore::deriveDetections(state.params);
        QFile::remove(interlockFile()); // a new installation: nothing held from before
        makeStations(cameras);
        makeController();
        controller->start();
    }

    // The program is restarted: a new port, image store and controller on the
    // same parameters and cameras, the inputs as they are. beforeStart runs
    // between making the controller and starting it (to watch the new port).
    void restart(const std::function<void()>& beforeStart = {})
    {
        controller.reset();
        images.reset();
        port.reset();
        makeController();
        port->storeReceivedInputs(inputs);
        if (beforeStart)
            beforeStart();
        controller->start();
    }

    void makeController()
    {
        port = std::make_unique<ControlPort>(state, std::unique_ptr<SerialTransport>());
        // The board's first answer: what is on already is no edge.
        port->storeReceivedInputs(inputs);
        images = std::make_unique<AlarmImageStore>(state.imageSlotLock);
        CycleController::Services s;
        s.state = &state;
        s.clock = &clock;
        s.port = port.get();
        s.images = images.get();
        wireInto(s);
        for (size_t c = 0; c < stations.size(); ++c) {
            stations[c]->images = images.get();
            stations[c]->index = static_cast<int>(c);
            stations[c]->clock = &clock;
        }
        s.recorder = &recorder;
        s.text = [](int row) {
            if (row == 151)
                return QStringLiteral("Camera %1 ");
            if (row == 152)
                return QStringLiteral("Alarm");
            if (row == 1130)
                return QStringLiteral("Camera %1 view fault: %2");
            if (row == 1131)
                return QStringLiteral("Camera %1 view OK again");
            if (row == 1140)
                return QStringLiteral(", ");
            if (row == 1175)
                return QStringLiteral("T1175 camera %1: %2");
            if (row == 1176)
                return QStringLiteral("T1176 %1");
            if (row == 1184)
                return QStringLiteral("T1184 lost %1");
            if (row == 1201)
                return QStringLiteral("T1201 all of %1 cameras");
            return QStringLiteral("T%1").arg(row);
        };
        s.writeCounters = [this] { ++counterWrites; };
        s.advancedCode = QStringLiteral("9461");
        s.interlockFile = interlockFile();
        s.health = health;
        s.pool = pool;
        controller = std::make_unique<CycleController>(s);
    }

    // The interlock memory lives in memory-backed storage where there is one:
    // every save syncs the file, and long random runs save very often.
    QString interlockFile() const { return memoryDir_.filePath(QStringLiteral("interlocks.txt")); }

    // The polling thread saw input k (0-based) change: store it and let Run
    // come as the queued input-change signal would.
    void setInput(int k, bool on)
    {
        if (on)
            inputs |= 1u << k;
        else
            inputs &= ~(1u << k);
        port->storeReceivedInputs(inputs);
        controller->Run();
    }
    void pulseInput(int k, qint64 width_ms)
    {
        setInput(k, true);
        advance(width_ms);
        setInput(k, false);
    }
    void advance(qint64 ms) { clock.advance(ms); }

    // What the board is told: the published relay word as the polling thread
    // drives it (closing forbidden while the link is down, and after a loss
    // until the controller allows it again), and logical outputs read back
    // through each output's polarity (parameters 108..117).
    uint32_t relayWord() const
    {
        const ControlPort::PublishedOutputs published = port->publishedOutputs();
        const bool linkHeld = !port->linkUp() || published.closingAllowedEpoch != port->linkEpoch();
        return linkHeld ? published.safeWord : published.word;
    }
    bool relay(int k) const { return (relayWord() >> k) & 1u; }
    bool on(int k) const { return relay(k) != (state.params[108 + k] != 0); }
    bool clampOn() const { return on(ControlPort::kClampInterlock); }
    bool ejectorOn() const { return on(ControlPort::kEjectorInterlock); }
    bool alarmOn() const { return on(ControlPort::kAlarm); }

private:
    QTemporaryDir memoryDir_{QDir(QStringLiteral("/dev/shm")).exists()
            ? QStringLiteral("/dev/shm/mm-rig-XXXXXX")
            : QDir::current().filePath(QStringLiteral("rig-XXXXXX"))};
};
