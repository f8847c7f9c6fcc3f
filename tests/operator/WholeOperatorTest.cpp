// The operator at the whole monitor: the real main window, with its editor panel,
// camera views, IO link and image saving thread, built in this process from an
// installed working directory, on the offscreen platform. The board simulator
// plays a moulding machine on a pseudo-terminal linked as ./COM1, and the IO
// polling thread runs the main loop on its input changes as main() wires it.
// The test presses the window's own buttons, draws in its camera view and
// answers every question box like the operator; the machine, the files and the
// databases say what happened.
#include "app/AppState.h"
#include "app/Clock.h"
#include "app/OperatorLogin.h"
#include "app/OperatorPassword.h"
#include "app/ParamStore.h"
#include "app/TextEntries.h"
#include "app/TextTable.h"
#include "cameras/simulate/SimulateCamera.h"
#include "io/IOThread.h"
#include "monitor/CycleController.h"
#include "monitor/LiveCameraStation.h"
#include "monitor/ui/AlarmBanner.h"
#include "monitor/ui/CameraWgtBox.h"
#include "monitor/ui/DottomDockWidget.h"
#include "monitor/ui/VaReZerudu.h"
#include "resources/Resources.h"
#include "results/TemperatureChartData.h"
#include "settings/ui/AdvanceParamWidget.h"
#include "settings/ui/SystemParamDialog.h"
#include "settings/ui/SystemParamWidget.h"
#include "teach/RegionEditorSession.h"
#include "teach/ui/CammerWidget.h"
#include "teach/ui/DrawROIWidget.h"
#include "tests/support/MonitorProcess.h"
#include "tests/support/RecordingMachineActions.h"
#include "tests/support/ScreenTexts.h"
#include "tests/support/TestSupport.h"
#include "tests/system/MachineRig.h"
#include "tools/boardsim/PtyBoardServer.h"
#include "vision/CameraDetectionState.h"
#include "vision/RegionParamSet.h"
#include "widgets/ComboBox.h"
#include "widgets/Edit.h"
#include "widgets/EditBox.h"
#include "widgets/LoginBox.h"
#include "widgets/MessageBoxes.h"
#include "widgets/SharedImages.h"
#include "widgets/TouchStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QSqlDatabase>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace machine;

// The installed factory parameters: 0.2 s debounce, product detection 0.5 s
// and mould detection 1 s after it, one re-detection before the alarm,
// templates kept per detection: 10, no password.
constexpr int kRegularRecording_min = 307;

// The simulated moulds: camera 1 looks at four lids, camera 2 at eight caps;
// sample picture 0 is the clean mould, picture 1 has a part in one cavity of each.
const QRect kLidCavity1(510, 230, 410, 280);
const QRect kLidCavity4(1000, 570, 410, 280);

// How long the test waits on one step of the machine; a cycle takes about 5 s.
constexpr int kStep_ms = 30000;

// Runs the event loop (timers, queued signals, question boxes) until the
// condition holds; false when the time runs out.
bool runUntil(const std::function<bool()>& condition, int timeout_ms = kStep_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The moulding machine behind the IO board, on ./COM1. Its changes are kept as
// the board log the whole-machine tests read.
class Machine {
public:
    Machine()
    {
        BoardSimulator::Options options;
        options.machine.inject_ms = 2500;
        options.machine.open_ms = 200;
        options.machine.dwell_ms = 500; // longer than the debounce: the ejector is held in time
        options.machine.eject_ms = 300;
        options.machine.close_ms = 200;
        options.initialInputs = 0x002; // safety door closed
        server_ = std::make_unique<PtyBoardServer>(options, [this](const QJsonObject& event) {
            // Board thread, under the simulator's lock.
            const QString type = event.value(QStringLiteral("type")).toString();
            if (type != QLatin1String("input") && type != QLatin1String("relay"))
                return;
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back({type, event.value(QStringLiteral("index")).toInt(),
                event.value(QStringLiteral("level")).toInt(),
                static_cast<qint64>(event.value(QStringLiteral("t_ms")).toDouble()),
                static_cast<quint32>(event.value(QStringLiteral("word")).toDouble())});
        });
    }

    bool open(QString* error) { return server_->open(QDir::currentPath(), 1, error); }
    void start() { server_->start(); }
    void stop() { server_->stop(); }

    std::vector<BoardEvent> events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    size_t mark() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_.size();
    }
    std::vector<BoardEvent> since(size_t mark) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::vector<BoardEvent>(events_.begin() + static_cast<std::ptrdiff_t>(mark), events_.end());
    }
    BoardState now() const { return stateAfter(events()); }
    MachineModel::Phase phase()
    {
        return server_->with([](BoardSimulator& board, int64_t) { return board.machine().phase(); });
    }
    // The clamp interlock went from forbidding to allowing after the mark.
    bool clampReleasedSince(size_t mark) const
    {
        const std::vector<BoardEvent> all = events();
        quint32 relays = stateAfter(
            std::vector<BoardEvent>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(mark)))
                             .relays;
        for (size_t i = mark; i < all.size(); ++i) {
            if (all[i].type != QLatin1String("relay"))
                continue;
            if (clampForbidden(relays) && !clampForbidden(all[i].word))
                return true;
            relays = all[i].word;
        }
        return false;
    }
    int closedSince(size_t mark) const
    {
        int closed = 0;
        for (const BoardEvent& e : since(mark))
            closed += e.type == QLatin1String("input") && e.index == 1 && e.level == 0 ? 1 : 0;
        return closed;
    }
    // Whole cycles (opened and closed) that began after the mark.
    std::vector<Cycle> wholeCyclesSince(size_t mark) const
    {
        std::vector<Cycle> whole;
        for (const Cycle& cycle : cyclesOf(since(mark)))
            if (cycle.closed_ms >= 0)
                whole.push_back(cycle);
        return whole;
    }

private:
    std::unique_ptr<PtyBoardServer> server_;
    mutable std::mutex mutex_;
    std::vector<BoardEvent> events_;
};

// The operator in front of the panel: looks at it every 50 ms and answers an
// open question box with its okbtn or cancelbtn as `answer` decides, takes
// notices with their OK, closes warnings, and remembers every text it was shown.
class Operator : public QObject {
public:
    explicit Operator(std::function<bool(const QString& question)> answer)
        : answer_(std::move(answer))
    {
        connect(&look_, &QTimer::timeout, this, &Operator::lookAtThePanel);
        look_.start(50);
    }

    QStringList questions;
    QStringList notices; // the one-button information box
    QStringList warnings;
    QString password; // typed into the password box when it asks
    int passwordsAsked = 0;

private:
    void lookAtThePanel()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            if (auto* box = qobject_cast<inputbox*>(window)) {
                ++passwordsAsked;
                box->passwordField()->setText(password);
                QTest::mouseClick(box->okButton(), Qt::LeftButton);
                return;
            }
            if (auto* box = qobject_cast<tipbox*>(window); box && box->kind() == 1) {
                if (!box->okButton()->isVisible())
                    continue; // a busy box: it goes by itself
                notices << box->text();
                qInfo().noquote() << "notice:" << box->text().simplified();
                QTest::mouseClick(box->okButton(), Qt::LeftButton);
                return;
            }
            if (auto* box = qobject_cast<tipbox*>(window)) {
                const bool yes = answer_(box->text());
                questions << box->text();
                qInfo().noquote() << "question:" << box->text().simplified() << "->"
                                  << (yes ? "OK" : "Cancel");
                QPushButton* button = yes ? static_cast<QPushButton*>(box->findChild<okbtn*>())
                                          : static_cast<QPushButton*>(box->findChild<cancelbtn*>());
                if (button)
                    QTest::mouseClick(button, Qt::LeftButton);
                return; // one box per look: the click may end a nested loop
            }
            if (auto* box = qobject_cast<Warnbox*>(window)) {
                warnings << box->text();
                qInfo().noquote() << "warning:" << box->text().simplified();
                QTest::mouseClick(box->closeButton(), Qt::LeftButton);
                return;
            }
        }
    }

    std::function<bool(const QString&)> answer_;
    QTimer look_;
};

bool inAnyLanguage(const QString& text, int row)
{
    for (int language = 0; language < TextTable::kLanguages; ++language)
        if (text == textTable().cell(row, language))
            return true;
    return false;
}

QStringList records()
{
    return column(QStringLiteral("RECORD.db"), QStringLiteral("SELECT remarks FROM RECORD ORDER BY rowid"));
}

// NG images of the mould detection of camera c (from 0) on disk.
QSet<QString> ngImages(int c)
{
    const QStringList files
        = jpegs(QStringLiteral("alarmimage/camera%1/detect%2/NG").arg(c + 1).arg(kMould + 1));
    return QSet<QString>(files.begin(), files.end());
}

// The clear method is written in red across the top of the held image, right of
// the verdict; nothing else is drawn in that band on these moulds.
bool stamped(const QString& file)
{
    const QImage image(file);
    if (image.isNull())
        return false;
    int red = 0;
    for (int y = 40; y < 90 && y < image.height(); ++y) {
        for (int x = 130; x < 700 && x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            red += pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90 ? 1 : 0;
        }
    }
    return red > 40;
}

// Names of the NG images that appeared since `before`, for every camera, once all have one.
bool newNgImages(const std::vector<QSet<QString>>& before, std::vector<QStringList>& added)
{
    added.assign(before.size(), {});
    for (size_t c = 0; c < before.size(); ++c) {
        const QSet<QString> now = ngImages(static_cast<int>(c)) - before[c];
        if (now.isEmpty())
            return false;
        for (const QString& name : now)
            added[c] << QStringLiteral("alarmimage/camera%1/detect%2/NG/").arg(c + 1).arg(kMould + 1) + name;
    }
    return true;
}

class WholeOperator : public testing::Test {
protected:
    void TearDown() override
    {
        machine.stop(); // the board first, so nothing waits on a closed line
        io.reset();
        window.reset();
        results.reset();
        for (const QString& question : panel ? panel->questions : QStringList())
            qInfo().noquote() << "asked:" << question.simplified();
        panel.reset();
    }

    // Everything main() builds, in its order, on the installation in the working directory.
    bool startMonitor()
    {
        if (!textTable().loadBuiltIn())
            return false;
        initResources();
        sharedImages().load();
        state.advancedLoginCode = loadAdvancedLoginCode();
        results = std::make_unique<TemperatureChartData>(clock);
        window = std::make_unique<VaReZerudu>(state, results.get());
        results->startupInit();
        results->setPeriodicInterval(state.params[kRegularRecording_min]);
        io = std::make_unique<IOThread>(state, *window->controlPort());
        QObject::connect(io.get(), &IOThread::sigIOChange, window->controller(), &CycleController::Run,
            Qt::QueuedConnection);
        QObject::connect(io.get(), &IOThread::sigIOChange, window.get(), &VaReZerudu::refreshIoStatus,
            Qt::QueuedConnection);
        window->show();
        return true;
    }

    CycleController& controller() { return *window->controller(); }
    RegionEditorSession& session() { return *window->editorSession(); }

    QPushButton* button(const char* objectName)
    {
        return window->findChild<QPushButton*>(QString::fromLatin1(objectName));
    }

    // A press on a button the operator can see; a question it raises is
    // answered before this returns.
    ::testing::AssertionResult press(const char* objectName)
    {
        QPushButton* target = button(objectName);
        if (!target)
            return ::testing::AssertionFailure() << "no button " << objectName;
        if (!target->isVisible())
            return ::testing::AssertionFailure() << objectName << " is not shown";
        QTest::mouseClick(target, Qt::LeftButton);
        QApplication::processEvents();
        return ::testing::AssertionSuccess();
    }

    // A snapshot button of the main menu, pressed while the machine injects and
    // the screen shows no result, as the operator does between two mouldings.
    ::testing::AssertionResult snapshotWhileClosed(const char* objectName)
    {
        if (!runUntil([this] {
                return machine.phase() == MachineModel::Phase::Injecting
                    && controller().displayState() == CycleController::kNormal;
            }))
            return ::testing::AssertionFailure() << "the mould did not close with the screen at rest";
        return press(objectName);
    }

    // Opens the combo box's list and touches the entry.
    ::testing::AssertionResult choose(const char* objectName, int index)
    {
        auto* combo = window->findChild<ComboBox*>(QString::fromLatin1(objectName));
        if (!combo || !combo->isVisible())
            return ::testing::AssertionFailure() << objectName << " is not shown";
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        if (!runUntil([list] { return list->isVisible(); }, 5000))
            return ::testing::AssertionFailure() << objectName << " did not open";
        // The list ignores a release that comes as fast as a double click
        // after it opened (the finger that opened it); a person is slower.
        QElapsedTimer opened;
        opened.start();
        runUntil([&] { return opened.elapsed() > QApplication::doubleClickInterval() + 100; });
        const QRect entry = list->visualRect(list->model()->index(index, 0));
        // Entries may be laid out wider than the list shows: touch the visible part.
        const QPoint finger = entry.intersected(list->viewport()->rect()).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, finger);
        runUntil([list] { return !list->isVisible(); }, 5000);
        if (combo->currentIndex() != index)
            return ::testing::AssertionFailure() << objectName << " shows " << combo->currentIndex();
        return ::testing::AssertionSuccess();
    }

    // A finger drawn over the camera view from one image point to another.
    void drag(CammerWidget* view, QPoint fromImage, QPoint toImage)
    {
        const QPoint from = view->toWidget(fromImage);
        const QPoint to = view->toWidget(toImage);
        auto send = [view](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, pos, view->mapToGlobal(pos), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(view, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        QApplication::processEvents();
    }

    // The machine stands open after a mould NG: alarm on, closing forbidden, the
    // machine waiting for the clamp, the editor on the live pictures.
    ::testing::AssertionResult alarmStopsTheMachine()
    {
        if (!runUntil([this] {
                return alarmOn(machine.now().relays) && machine.phase() == MachineModel::Phase::ClampWait
                    && controller().displayState() == CycleController::kAlarmShown;
            }))
            return ::testing::AssertionFailure()
                << "no alarm; record: " << records().join(" / ").toStdString();
        const size_t mark = machine.mark();
        // The machine keeps asking: a few main-loop passes later the clamp still holds.
        runUntil([] { return false; }, 1000);
        if (!clampForbidden(machine.now().relays) || machine.closedSince(mark) != 0)
            return ::testing::AssertionFailure() << "the mould closed on the part";
        int alarms = 0;
        for (const QString& entry : records())
            alarms += entry.endsWith(textEntry(Text::AlarmSuffix)) ? 1 : 0;
        if (alarms <= alarmEntries_)
            return ::testing::AssertionFailure() << "no alarm entry in the record";
        alarmEntries_ = alarms;
        return ::testing::AssertionSuccess();
    }

    // After a clear: the clamp is released at the board, the mould closes, the
    // alarm relay is off, and each camera's held NG image is written stamped.
    void expectCleared(size_t mark, const std::vector<QSet<QString>>& ngBefore)
    {
        EXPECT_TRUE(runUntil([&] {
            return machine.clampReleasedSince(mark) && machine.closedSince(mark) > 0;
        })) << "the clamp stayed on; record: "
            << records().join(" / ").toStdString();
        EXPECT_FALSE(alarmOn(machine.now().relays));
        std::vector<QStringList> added;
        ASSERT_TRUE(runUntil([&] { return newNgImages(ngBefore, added); })) << "no held NG image was written";
        // The saving thread writes the file in place: a half-written one is read again.
        for (size_t c = 0; c < added.size(); ++c)
            for (const QString& file : added[c])
                EXPECT_TRUE(runUntil([&] { return stamped(file); }, 5000))
                    << file.toStdString() << " carries no clear method";
    }

    std::vector<QSet<QString>> ngImagesNow() { return {ngImages(0), ngImages(1)}; }

    // The alarm in words across the screen: both cameras and what to do; the
    // bottom bar stays.
    void expectAlarmInWords()
    {
        ASSERT_TRUE(runUntil([this] { return window->alarmBanner()->isVisible(); }, 2000));
        const AlarmBanner& banner = *window->alarmBanner();
        for (int camera = 1; camera <= 2; ++camera)
            EXPECT_TRUE(
                banner.whatLabel()->text().contains(text(1190).arg(camera).section(QLatin1Char('%'), 0, 0)))
                << banner.whatLabel()->text().toStdString();
        EXPECT_EQ(banner.todoLabel()->text(), text(1192).arg(text(61).trimmed()));
        EXPECT_TRUE(window->bottomBar()->isVisible());
        EXPECT_TRUE(runUntil([&banner] { return banner.frame()->lit(); }, 2000))
            << "the frame never flashed";
    }

    // Records written since `count` entries.
    QStringList recordsSince(int count) { return records().mid(count); }

    // Entries of the text table in the display language.
    QString text(int row) { return textEntry(row); }

    Machine machine;
    int alarmEntries_ = 0; // alarm entries of the record seen so far
    AppState state;
    SystemClock clock;
    std::unique_ptr<Operator> panel;
    std::unique_ptr<TemperatureChartData> results;
    std::unique_ptr<VaReZerudu> window;
    std::unique_ptr<IOThread> io;
};

// Text rows the operator meets.
constexpr int kConfirmDontDetectAll = 102;
constexpr int kDontDetectAll = 103;
constexpr int kConfirmAddTemplate = 108;
constexpr int kTemplateAdded = 109; // %1 camera from 1
constexpr int kConfirmDeleteAllRegions = 67;
constexpr int kConfirmResample = 137;

TEST_F(WholeOperator, ClearsEachAlarmAtTheMachineAndTeachesAFreshMouldFromThePanel)
{
    ASSERT_TRUE(MonitorProcess::installHere());
    ASSERT_TRUE(teachTheCavities());
    QString error;
    ASSERT_TRUE(machine.open(&error)) << error.toStdString();
    // Simulated cameras stand in for the real ones: keep the stored camera order.
    panel = std::make_unique<Operator>(
        [](const QString& question) { return !inAnyLanguage(question, Text::CameraLostClearSerials); });
    ASSERT_TRUE(startMonitor());
    ASSERT_TRUE(runUntil([this] { return !panel->questions.isEmpty(); }, 10000))
        << "the start-up question about the simulated cameras was not asked";
    ASSERT_TRUE(inAnyLanguage(panel->questions.first(), Text::CameraLostClearSerials));

    // The clean mould before both cameras, then the machine starts moulding.
    ASSERT_TRUE(press("pBtnCavityManual"));
    machine.start();
    io->start();
    const size_t start = machine.mark();
    ASSERT_TRUE(runUntil([&] { return machine.wholeCyclesSince(start).size() >= 1; }))
        << "the machine does not cycle; record: " << records().join(" / ").toStdString();
    EXPECT_FALSE(machine.wholeCyclesSince(start).front().alarm);
    // A good cycle's picture carries no clear method.
    const QString okImages = QStringLiteral("alarmimage/camera1/detect%1/OK").arg(kMould + 1);
    ASSERT_TRUE(runUntil([&] { return !jpegs(okImages).isEmpty(); }));
    const QString okImage = okImages + "/" + jpegs(okImages).first();
    ASSERT_TRUE(runUntil([&] { return !QImage(okImage).isNull(); }, 5000));
    EXPECT_FALSE(stamped(okImage));

    // A part stays in the mould: the snapshot, taken while the mould is
    // closed, brings the second picture.
    ASSERT_TRUE(snapshotWhileClosed("pBtnProductManual"));

    // 1. "Don't Detect" for all cameras lets this mould pass.
    {
        SCOPED_TRACE("Don't Detect");
        const std::vector<QSet<QString>> ngBefore = ngImagesNow();
        ASSERT_TRUE(alarmStopsTheMachine());
        expectAlarmInWords();
        // A tap on the second camera's picture leaves the first one's alarm on the screen.
        QTest::mouseClick(window->cameraViews()[1], Qt::LeftButton, {}, QPoint(200, 200));
        QApplication::processEvents();
        EXPECT_EQ(window->cameraGrid()->shownAlone(), -1);
        for (CameraWgt_DataWidget* tile : window->cameraGrid()->tiles())
            EXPECT_TRUE(tile->isVisible()) << "camera " << tile->camera() + 1 << " pushed off the screen";
        // The alarm's NG pictures are on disk before anyone clears it.
        std::vector<QStringList> held;
        EXPECT_TRUE(runUntil([&] { return newNgImages(ngBefore, held); })) << "no held NG picture on disk";
        const int recordsBefore = records().size();
        const int questionsBefore = panel->questions.size();
        const size_t mark = machine.mark();
        ASSERT_TRUE(press("pCButtonNoCheckCur"));
        ASSERT_GT(panel->questions.size(), questionsBefore);
        EXPECT_TRUE(inAnyLanguage(panel->questions.last(), kConfirmDontDetectAll));
        expectCleared(mark, ngBefore);
        EXPECT_TRUE(runUntil([this] { return !window->alarmBanner()->isVisible(); }, 2000));
        EXPECT_TRUE(recordsSince(recordsBefore).contains(text(kDontDetectAll)))
            << recordsSince(recordsBefore).join(" / ").toStdString();
    }

    // 2. The part is still there: the next cycle stops again. The operator
    // takes it out (the cameras see the clean mould) and re-detects.
    {
        SCOPED_TRACE("Re-detected");
        const std::vector<QSet<QString>> ngBefore = ngImagesNow();
        ASSERT_TRUE(alarmStopsTheMachine());
        const int recordsBefore = records().size();
        const size_t mark = machine.mark();
        for (const auto& station : window->stations())
            station->nextSimulatedImage();
        // By the time the operator is back at the panel, the monitor has the
        // new pictures: the clean mould its template 0 was taught on.
        ASSERT_TRUE(runUntil([this] {
            for (const auto& station : window->stations()) {
                CameraDetectionState& seen = station->state();
                if (cv::norm(seen.Raw(), seen.Template(kMould, 0), cv::NORM_L1) != 0)
                    return false;
            }
            return true;
        }));
        ASSERT_TRUE(press("pCButtonReCheck"));
        expectCleared(mark, ngBefore);
        // The clear came from judging again, not from letting the mould pass.
        for (const QString& entry : recordsSince(recordsBefore)) {
            EXPECT_NE(entry, text(kDontDetectAll));
            EXPECT_FALSE(entry.startsWith(text(kTemplateAdded).arg(1)));
        }
    }

    // 3. A part that is meant to be there: the operator adds the NG picture of
    // each alarm camera to its templates, and the same picture passes from then on.
    ASSERT_TRUE(snapshotWhileClosed("pBtnProductManual"));
    {
        SCOPED_TRACE("Add As Temp");
        const std::vector<QSet<QString>> ngBefore = ngImagesNow();
        ASSERT_TRUE(alarmStopsTheMachine());
        const int recordsBefore = records().size();
        const size_t mark = machine.mark();
        ASSERT_TRUE(choose("pComboChangeCamera", 0));
        ASSERT_TRUE(press("pCButtonAddTemp"));
        EXPECT_TRUE(inAnyLanguage(panel->questions.last(), kConfirmAddTemplate));
        // The second camera still holds the alarm; the editor turns to it.
        ASSERT_EQ(controller().displayState(), CycleController::kAlarmShown);
        EXPECT_TRUE(clampForbidden(machine.now().relays));
        EXPECT_EQ(session().editorState().editCamera, 1);
        ASSERT_TRUE(press("pCButtonAddTemp"));
        expectCleared(mark, ngBefore);
        const QStringList written = recordsSince(recordsBefore);
        EXPECT_TRUE(written.contains(text(kTemplateAdded).arg(1))) << written.join(" / ").toStdString();
        EXPECT_TRUE(written.contains(text(kTemplateAdded).arg(2))) << written.join(" / ").toStdString();
        for (int camera = 1; camera <= 2; ++camera)
            EXPECT_TRUE(
                QFile::exists(QStringLiteral("cammer%1%2/template1.bmp").arg(camera).arg(kMould + 1)));

        const size_t cleared = machine.mark();
        ASSERT_TRUE(runUntil([&] { return !machine.wholeCyclesSince(cleared).empty(); }))
            << "the machine did not cycle after the template was added";
        EXPECT_FALSE(machine.wholeCyclesSince(cleared).front().alarm)
            << "the picture added as a template still raises the alarm";
    }

    // 4. A fresh teach: resample on the clean mould, then two regions drawn
    // over two lids of the first camera replace its four.
    {
        SCOPED_TRACE("Resample and draw");
        ASSERT_TRUE(snapshotWhileClosed("pBtnCavityManual")); // the clean mould again
        ASSERT_TRUE(press("_btn_repick"));
        EXPECT_TRUE(
            inAnyLanguage(panel->questions.last().section(QLatin1Char('\n'), 0, 0), kConfirmResample));
        ASSERT_TRUE(runUntil([this] {
            return controller().displayState() == CycleController::kRegionSettings;
        })) << "the editor did not open on the new templates; record: "
            << records().join(" / ").toStdString();
        // Closing stays forbidden while the operator teaches.
        ASSERT_TRUE(runUntil([this] { return machine.phase() == MachineModel::Phase::ClampWait; }));
        EXPECT_TRUE(clampForbidden(machine.now().relays));
        EXPECT_FALSE(QFile::exists(QStringLiteral("cammer12/template1.bmp")))
            << "resampling keeps only the new template";

        ASSERT_TRUE(choose("pComboChangeCamera", 0));
        ASSERT_TRUE(choose("pComboChangeDetect", kMould));
        ASSERT_TRUE(press("pCButtonEditArea"));
        ASSERT_TRUE(press("pCButtonDeleteAllROI"));
        EXPECT_TRUE(inAnyLanguage(panel->questions.last(), kConfirmDeleteAllRegions));
        CammerWidget* view = window->cameraViews()[0];
        ASSERT_TRUE(runUntil([view] { return view->isVisible() && view->width() > 100; }, 5000));
        const QRect first = kLidCavity1.adjusted(20, 20, -20, -20);
        const QRect second = kLidCavity4.adjusted(20, 20, -20, -20);
        ASSERT_TRUE(press("pCButtonDrawRect"));
        drag(view, first.topLeft(), first.bottomRight());
        ASSERT_TRUE(press("pCButtonDrawRect"));
        drag(view, second.topLeft(), second.bottomRight());
        ASSERT_EQ(view->regionEditor().EditSet().RegionCount(kMould), 2);

        const int recordsBefore = records().size();
        const size_t mark = machine.mark();
        ASSERT_TRUE(press("pCButtonReturn"));
        EXPECT_EQ(panel->questions.last(), QStringLiteral("是否保存参数的修改？"));
        EXPECT_NE(controller().displayState(), CycleController::kRegionSettings);
        EXPECT_FALSE(window->editorPanel()->isVisible());
        EXPECT_GE(recordsSince(recordsBefore).size(), 2) << "the region changes were not recorded";

        RegionParamSet stored(0);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stored"));
            db.setDatabaseName(QStringLiteral("PARAM.db"));
            ASSERT_TRUE(db.open());
            ASSERT_TRUE(
                stored.LoadRegionTable(db, SimulateCamera::kDefaultWidth, SimulateCamera::kDefaultHeight));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("stored"));
        ASSERT_EQ(stored.RegionCount(kMould), 2);
        // A widget pixel covers about three image pixels at this view size.
        for (int region = 0; region < 2; ++region) {
            const QRect drawn = region == 0 ? first : second;
            const QRect saved = *stored.Shape(kMould, region);
            EXPECT_LE((saved.topLeft() - drawn.topLeft()).manhattanLength(), 8) << region;
            EXPECT_LE((saved.bottomRight() - drawn.bottomRight()).manhattanLength(), 8) << region;
        }

        // The machine goes on, and the next mould detections judge two regions
        // on the first camera, all eight on the second.
        EXPECT_TRUE(runUntil([&] {
            return machine.clampReleasedSince(mark) && machine.closedSince(mark) > 0;
        })) << "the clamp stayed on after End Set";
        const size_t taught = machine.mark();
        ASSERT_TRUE(runUntil([&] { return !machine.wholeCyclesSince(taught).empty(); }));
        EXPECT_FALSE(machine.wholeCyclesSince(taught).front().alarm);
        auto newestRow = [](int camera) {
            const QStringList row = column(QStringLiteral("ResStatistics.db"),
                QStringLiteral("SELECT roi_result || '|' || result FROM res_report WHERE idx_camera = %1 AND "
                               "idx_detect = %2 ORDER BY idx DESC LIMIT 1")
                    .arg(camera)
                    .arg(kMould));
            return row.value(0);
        };
        auto regionsJudged = [&](int camera) {
            return QJsonDocument::fromJson(newestRow(camera).section('|', 0, 0).toUtf8()).array().size();
        };
        EXPECT_TRUE(runUntil([&] { return regionsJudged(0) == 2; }, 10000)) << newestRow(0).toStdString();
        EXPECT_EQ(newestRow(0).section('|', 1), QStringLiteral("1"));
        EXPECT_EQ(regionsJudged(1), 8) << newestRow(1).toStdString();
    }
    EXPECT_TRUE(panel->warnings.isEmpty()) << panel->warnings.join(" / ").toStdString();
    EXPECT_TRUE(panel->notices.isEmpty()) << panel->notices.join(" / ").toStdString();
}

// The password the installation protects its settings with, stored as the
// monitor stores it.
bool protectSettings(const QString& password)
{
    bool saved = false;
    {
        ParamStore store(QStringLiteral("protect"));
        SystemParams params;
        if (!store.open())
            return false;
        const ParamStore::LoadResult loaded = store.load(params);
        params[131] = 1;
        saved = params.setPassword(hashOperatorPassword(password.toLatin1()))
            && store.save(params, loaded.language);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("protect"));
    return saved;
}

SystemParams storedParameters()
{
    SystemParams params;
    {
        ParamStore store(QStringLiteral("stored"));
        if (store.open())
            store.load(params);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("stored"));
    return params;
}

SystemParamDialog* shownParameterDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<SystemParamDialog*>(window); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

EditBox* numberBox(QWidget* page, const QString& label)
{
    for (EditBox* box : page->findChildren<EditBox*>())
        if (box->label()->text() == label)
            return box;
    return nullptr;
}

// The operator changes the product delay and the NG pictures kept on the
// system parameter pages, behind the password; the machine's next cycle waits
// the new delay. Then the power-off button reaches the machine actions only.
TEST_F(WholeOperator, ChangesTheProductDelayOnTheParameterPagesAndTheNextCycleWaitsIt)
{
    constexpr int kProductDelay = 72;
    constexpr int kNgImagesKept = 136;
    constexpr int kRestartNoteImages = 276;
    ASSERT_TRUE(MonitorProcess::installHere());
    ASSERT_TRUE(teachTheCavities());
    ASSERT_TRUE(protectSettings(QStringLiteral("2468")));
    const SystemParams factory = storedParameters();
    ASSERT_LT(factory[kProductDelay], 10) << "the factory product delay is expected under a second";
    QString error;
    ASSERT_TRUE(machine.open(&error)) << error.toStdString();
    panel = std::make_unique<Operator>(
        [](const QString& question) { return !inAnyLanguage(question, Text::CameraLostClearSerials); });
    panel->password = QStringLiteral("2468");
    ASSERT_TRUE(startMonitor());
    RecordingMachineActions actions;
    window->setMachineActions(actions);
    ASSERT_TRUE(runUntil([this] { return !panel->questions.isEmpty(); }, 10000));
    ASSERT_TRUE(press("pBtnCavityManual"));
    machine.start();
    io->start();
    const size_t start = machine.mark();
    ASSERT_TRUE(runUntil([&] {
        const std::vector<Cycle> cycles = machine.wholeCyclesSince(start);
        return !cycles.empty() && cycles.front().ejectorReleased_ms >= 0;
    })) << records().join(" / ").toStdString();
    const Cycle before = machine.wholeCyclesSince(start).front();
    EXPECT_LT(before.ejectorReleased_ms - before.opened_ms, 2000);

    // The operator's hands on the pages once the dialog stands: five steps of
    // +0.5 s on the product delay, one of +5 on the NG pictures, then OK.
    const int recordsBefore = records().size();
    int ngImagesShown = -1;
    QTimer hands;
    hands.setInterval(100);
    QObject::connect(&hands, &QTimer::timeout, [&] {
        SystemParamDialog* dialog = shownParameterDialog();
        if (!dialog)
            return;
        hands.stop();
        EditBox* delay = numberBox(dialog->systemPage(), QStringLiteral("成品延時"));
        EditBox* ngImages = numberBox(dialog->advancedPage(), text(186));
        if (!delay || !ngImages) {
            ADD_FAILURE() << "the product delay or NG-Rec box is missing";
            dialog->reject();
            return;
        }
        for (int i = 0; i < 5; ++i)
            QTest::mouseClick(delay->stepButton(5), Qt::LeftButton);
        ngImagesShown = ngImages->value();
        QTest::mouseClick(ngImages->stepButton(5), Qt::LeftButton);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    hands.start();
    ASSERT_TRUE(press("pBtnSetSystem"));
    ASSERT_TRUE(runUntil([] { return !shownParameterDialog(); }));
    EXPECT_EQ(1, panel->passwordsAsked);

    const SystemParams stored = storedParameters();
    EXPECT_EQ(factory[kProductDelay] + 25, stored[kProductDelay]);
    EXPECT_EQ(factory[kNgImagesKept] + 5, stored[kNgImagesKept]);
    EXPECT_EQ(factory[kNgImagesKept], ngImagesShown);
    const QString sentence = text(235)
        + text(236).arg(text(263)).arg(factory[kProductDelay]).arg(factory[kProductDelay] + 25)
        + text(245).arg(text(186)).arg(factory[kNgImagesKept]).arg(factory[kNgImagesKept] + 5);
    EXPECT_EQ(QStringList{sentence}, recordsSince(recordsBefore));
    EXPECT_TRUE(panel->notices.contains(text(kRestartNoteImages)))
        << panel->notices.join(" / ").toStdString();

    // The next whole cycle holds the ejector the new delay after the mould opened.
    const size_t changed = machine.mark();
    ASSERT_TRUE(runUntil([&] {
        const std::vector<Cycle> cycles = machine.wholeCyclesSince(changed);
        return !cycles.empty() && cycles.front().ejectorReleased_ms >= 0;
    }));
    const Cycle after = machine.wholeCyclesSince(changed).front();
    EXPECT_GE(after.ejectorReleased_ms - after.opened_ms, (factory[kProductDelay] + 25) * 100);

    // Power off, and restart: the machine actions hear it, and nothing runs.
    hands.disconnect();
    QObject::connect(&hands, &QTimer::timeout, [&] {
        if (SystemParamDialog* dialog = shownParameterDialog()) {
            hands.stop();
            QTest::mouseClick(dialog->systemPage()->powerOffButton(), Qt::LeftButton);
        }
    });
    hands.start();
    ASSERT_TRUE(press("pBtnSetSystem"));
    ASSERT_TRUE(runUntil([] { return !shownParameterDialog(); }));
    EXPECT_EQ(QStringList{"reboot"}, actions.calls);
    EXPECT_TRUE(QDir().entryList({"machine-action-*"}, QDir::Files).isEmpty());
}

// The templates of the configured cameras and detections, file by file.
QMap<QString, QByteArray> templateFiles()
{
    QMap<QString, QByteArray> all;
    for (const QString& dir : QDir().entryList({QStringLiteral("cammer*")}, QDir::Dirs)) {
        QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            all.insert(it.filePath(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
    }
    return all;
}

// The operator saves the parameters as group "A" on the advanced page, changes
// the product delay and retakes a template, then restores "A": PARAM.db and the
// templates are back as they were saved, and the restart reached the machine
// actions.
TEST_F(WholeOperator, RestoresABackedUpParameterGroupAndRestarts)
{
    constexpr int kProductDelay = 72;
    constexpr int kRestoreRecord = 286;
    ASSERT_TRUE(MonitorProcess::installHere());
    ASSERT_TRUE(teachTheCavities());
    QString error;
    ASSERT_TRUE(machine.open(&error)) << error.toStdString();
    panel = std::make_unique<Operator>(
        [](const QString& question) { return !inAnyLanguage(question, Text::CameraLostClearSerials); });
    ASSERT_TRUE(startMonitor());
    RecordingMachineActions actions;
    window->setMachineActions(actions);
    ASSERT_TRUE(runUntil([this] { return !panel->questions.isEmpty(); }, 10000));

    // The operator's hands on the dialog once it stands; `act` then closes it.
    QTimer hands;
    hands.setInterval(100);
    auto onTheDialog = [&](std::function<void(SystemParamDialog*)> act) {
        hands.disconnect();
        QObject::connect(&hands, &QTimer::timeout, [&hands, act] {
            if (SystemParamDialog* dialog = shownParameterDialog()) {
                hands.stop();
                act(dialog);
            }
        });
        hands.start();
        return press("pBtnSetSystem");
    };
    auto maintenanceButton = [](SystemParamDialog* dialog, const char* name) {
        return dialog->advancedPage()->findChild<QPushButton*>(QString::fromLatin1(name));
    };

    ASSERT_TRUE(onTheDialog([&](SystemParamDialog* dialog) {
        dialog->tabWidget()->setCurrentIndex(3);
        dialog->advancedPage()->groupName()->setText(QStringLiteral("A"));
        QTest::mouseClick(maintenanceButton(dialog, "pCButtonBackup"), Qt::LeftButton);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    }));
    ASSERT_TRUE(runUntil([] { return !shownParameterDialog(); }));
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("paraGroup/A/cammer22")));
    const QByteArray savedParameters = testsupport::readFile(QStringLiteral("PARAM.db"));
    ASSERT_EQ(savedParameters, testsupport::readFile(QStringLiteral("paraGroup/A/PARAM.db")));
    const QMap<QString, QByteArray> savedTemplates = templateFiles();
    ASSERT_FALSE(savedTemplates.isEmpty());

    ASSERT_TRUE(onTheDialog([&](SystemParamDialog* dialog) {
        EditBox* delay = numberBox(dialog->systemPage(), QStringLiteral("成品延時"));
        ASSERT_NE(delay, nullptr);
        QTest::mouseClick(delay->stepButton(5), Qt::LeftButton);
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    }));
    ASSERT_TRUE(runUntil([] { return !shownParameterDialog(); }));
    ASSERT_NE(savedParameters, testsupport::readFile(QStringLiteral("PARAM.db")));
    const int delayBefore = storedParameters()[kProductDelay];
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("cammer12/template0.bmp"), "a template taught later"));
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("cammer21/template5.bmp"), "one more template"));

    const int recordsBefore = records().size();
    ASSERT_TRUE(onTheDialog([&](SystemParamDialog* dialog) {
        dialog->tabWidget()->setCurrentIndex(3);
        ComboBox* groups = dialog->advancedPage()->groupCombo();
        groups->setCurrentIndex(groups->findText(QStringLiteral("A")));
        QTest::mouseClick(maintenanceButton(dialog, "pCButtonRestore"), Qt::LeftButton);
        dialog->reject();
    }));
    ASSERT_TRUE(runUntil([] { return !shownParameterDialog(); }));

    EXPECT_EQ(QStringList{"restartProgram"}, actions.calls);
    EXPECT_EQ(savedParameters, testsupport::readFile(QStringLiteral("PARAM.db")));
    EXPECT_NE(delayBefore, storedParameters()[kProductDelay]);
    EXPECT_EQ(savedTemplates, templateFiles());
    EXPECT_EQ(QStringList{text(kRestoreRecord).arg("A")}, recordsSince(recordsBefore));
}

} // namespace

namespace {

// The installation's panel language, with the statistics and the temperature
// chart switched on so that their dialogs open.
bool chooseLanguage(int language)
{
    constexpr int kResultStatistics = 172;
    constexpr int kTemperatureWaveform = 187;
    bool saved = false;
    {
        ParamStore store(QStringLiteral("language"));
        SystemParams params;
        if (!store.open())
            return false;
        store.load(params);
        params[kResultStatistics] = 1;
        params[kTemperatureWaveform] = 1;
        saved = store.save(params, language);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("language"));
    return saved;
}

class TranslatedPanel : public WholeOperator, public testing::WithParamInterface<int> {
protected:
    // Presses a menu button that opens a dialog; the dialog's texts are taken
    // once it stands, then it is closed.
    ::testing::AssertionResult openAndRead(const char* objectName, QStringList& shown)
    {
        bool read = false;
        QTimer look;
        look.setInterval(100);
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || qobject_cast<PanelBox*>(dialog))
                return;
            shown << screencheck::texts(dialog);
            read = true;
            dialog->reject();
        });
        look.start();
        const ::testing::AssertionResult pressed = press(objectName);
        look.stop();
        if (!pressed)
            return pressed;
        // A dialog that is shown without a loop of its own (the live chart).
        for (QDialog* dialog : window->findChildren<QDialog*>()) {
            if (!read && dialog->isVisible() && !qobject_cast<PanelBox*>(dialog)) {
                runUntil([] { return false; }, 300);
                shown << screencheck::texts(dialog);
                read = true;
                dialog->reject();
            }
        }
        if (!read)
            return ::testing::AssertionFailure() << objectName << " opened no dialog";
        return ::testing::AssertionSuccess();
    }
};

// A panel set to English or Japanese: every screen and dialog the operator
// reaches from the main menu shows no Chinese text, nor do the boxes it asks.
TEST_P(TranslatedPanel, ShowsNoChineseOnTheScreensAndDialogs)
{
    const int language = GetParam();
    ASSERT_TRUE(MonitorProcess::installHere());
    ASSERT_TRUE(chooseLanguage(language));
    QString error;
    ASSERT_TRUE(machine.open(&error)) << error.toStdString();
    panel = std::make_unique<Operator>([](const QString&) { return false; });
    ASSERT_TRUE(startMonitor());
    ASSERT_TRUE(runUntil([this] { return !panel->questions.isEmpty(); }, 10000));
    ASSERT_TRUE(runUntil([this] { return results->loaded(); }, 10000));
    ASSERT_EQ(textTable().currentLanguage(), language);

    QStringList shown = screencheck::texts(window.get());
    ASSERT_TRUE(press("pBtnCavityManual"));
    runUntil([] { return false; }, 500);
    shown << screencheck::texts(window.get());

    for (const char* menu : {"pBtnSetSystem", "pBtnStatistics", "pBtnTemperatureChart"})
        EXPECT_TRUE(openAndRead(menu, shown));

    ASSERT_TRUE(press("pBtnSetROI"));
    ASSERT_TRUE(runUntil([this] { return controller().displayState() == CycleController::kRegionSettings; }));
    runUntil([] { return false; }, 500);
    shown << screencheck::texts(window.get());

    for (const QString& box : panel->questions + panel->notices + panel->warnings)
        shown << QStringLiteral("box: ") + box;
    const QStringList left = screencheck::untranslated(shown, language);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char('\n')).toStdString();
    // The walk saw the screens: the menu and a tile title at least.
    EXPECT_GT(shown.size(), 100);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TranslatedPanel, testing::Values(TextTable::English, TextTable::Japanese));

} // namespace
