#pragma once

// The rule that protects the mould, checked over thousands of random moulding
// cycles in simulated time: once a mould (cavity) detection has judged NG, the
// clamp interlock stays on (closing forbidden) until every camera judges a
// mould detection OK or the operator clears it ("Don't Detect", "Add As Temp",
// a resample; stopping and starting detection clear nothing); once a product
// detection has judged NG, the ejector interlock stays on likewise. Pulse mode
// hands the verdicts to the machine as pulses and is exempt from both; "No
// ejector signal control in prod" (151) and the NG ejector pulse (152) are
// exempt from the ejector rule.
//
// Each run draws a configuration, then lets a simulated machine cycle against
// the controller: the mould opens (cycle input), the machine waits while the
// clamp interlock forbids closing and closes once it is released. Cameras judge
// at random, a part may stay stuck until the operator removes it, cameras drop
// out, the safety door opens, and an operator stops, starts, triggers by hand,
// resamples, opens the region settings and clears alarms in the editor's ways;
// questions may stay open while all this goes on, the board link may be lost,
// and the program may be restarted. Every published output word is checked.
//
// The wider world (Events::All) adds what a plant does to a monitor: cameras
// judged on the detection pool whose verdicts come back between other events
// and while a question is open; settings accepted mid-run, also with an alarm
// up (mould side, product detection, pulse and cut options, re-detect counts);
// stray and chattering inputs and input 4 standing in for 1 to 3; up to eight
// cameras; cameras that stay live but deliver no new frame, whose taught
// pictures do not fit, or whose temperatures cannot be read; restarts at any
// point, also between two cameras' verdicts. A camera that could not judge is
// NG to the rules. And three more rules: closing stays forbidden from start-up
// until a mould is judged OK or the operator acts; while the board link is
// down and after it returns until a mould is judged OK; a product NG holds the
// ejector through restarts.
//
// One run is one seed: the same seed replays the same configuration, machine,
// cameras and operator exactly. The property test and the soak benchmark share it.

#include "tests/monitor/ControllerRig.h"
#include "tests/monitor/SteppedPool.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <random>

struct MouldSafetyTotals {
    qint64 runs = 0;
    qint64 violations = 0;
    qint64 cycles = 0;
    qint64 mouldNg = 0;
    qint64 productNg = 0;
    qint64 alarms = 0;
    qint64 operatorActions = 0;
    qint64 cameraLosses = 0;
    qint64 lateAnswers = 0;
    qint64 linkLosses = 0;
    qint64 restarts = 0;
    qint64 notJudged = 0; // verdicts of cameras that could not judge
    qint64 settingsChanges = 0;
    qint64 verdictsInFlight = 0; // verdicts handed back by the pool between other events
    qint64 restartsInRound = 0; // restarts while verdicts were still out
    qint64 strayInputs = 0;
    qint64 cameraQuestions = 0; // camera count questions held open at start
};

class MouldSafetyRun {
public:
    // Classic: the events the seeds of the first failures were drawn with, so
    // those seeds replay exactly. All: also questions answered late (the world
    // goes on while the box is open), board link losses and program restarts.
    enum class Events { Classic, All };

    MouldSafetyRun(int machineType, uint32_t seed, MouldSafetyTotals& totals, Events events = Events::All)
        : rng_(seed)
        , totals_(totals)
        , seed_(seed)
        , extended_(events == Events::All)
    {
        drawConfiguration(machineType);
        if (extended_ && chance(0.5))
            rig_.pool = &pool_;
        rig_.build(cameras_);
        for (int c = 0; c < cameras_; ++c)
            hookCamera(c);
        rig_.screen.onAlarmReCheck = [this] { rig_.controller->editorReCheck(); };
        rig_.prompt.confirmWith = [this](const QString& question) {
            keepQuestionOpen();
            const bool yes = chance(0.85);
            if (yes && question == QStringLiteral("确定要停止检测吗？")) {
                clearedStartHold_ = startHold_;
                startHold_ = false;
            }
            // The resample question: its first line, then what it deletes.
            if (yes && question.section(QLatin1Char('\n'), 0, 0) == QStringLiteral("T137")) {
                // Resampling teaches the mould as it is now: the holds end when
                // the operator says yes; a refused resample gives them back.
                clearedByResample_ = {mouldHold_, ejectorHold_};
                clearedStartHold_ = startHold_;
                mouldHold_ = ejectorHold_ = startHold_ = false;
            }
            return yes;
        };
        rig_.prompt.passwordWith = [this](QString& entered) {
            keepQuestionOpen();
            const double roll = uniform();
            if (roll < 0.2)
                return false; // cancelled
            entered = roll < 0.4
                ? QString() // the empty operator password
                : QStringLiteral("9461") + rig_.clock.now().toString(QStringLiteral("MMddhh"));
            return true;
        };
        watchPort();
        askCameraCount();
    }

    // Runs until the machine has made `cycles` cycles (or a time limit). Returns
    // the first violation, empty when none.
    QString run(int cycles)
    {
        startHold_ = startHold_ && !pulseMode();
        const qint64 limit_ms = 600000;
        while (machineCycles_ < cycles && rig_.clock.monotonic_ms() < limit_ms && violation_.isEmpty())
            step();
        ++totals_.runs;
        totals_.cycles += machineCycles_;
        if (!violation_.isEmpty())
            ++totals_.violations;
        return violation_;
    }

    QString configuration() const { return configuration_; }

private:
    static constexpr qint64 kStep_ms = 10;

    // MM_PROPERTY_TRACE=1 prints every event of a run (replay one seed with it).
    void trace(const QString& event) const
    {
        if (!tracing_)
            return;
        const CycleController* c = rig_.controller.get();
        std::fprintf(stderr, "%8lld ms [display %d mode %d detect %d] %s\n",
            static_cast<long long>(rig_.clock.monotonic_ms()), c ? c->displayState() : -1,
            c ? c->detectionMode() : -1, c ? c->currentDetect() : -1, qPrintable(event));
    }
    void setInput(int k, bool on)
    {
        trace(QStringLiteral("input %1 %2").arg(k + 1).arg(on ? "on" : "off"));
        if (linkUp_) {
            rig_.setInput(k, on);
            return;
        }
        // The board sees it; the monitor will when the link is back.
        if (on)
            rig_.inputs |= 1u << k;
        else
            rig_.inputs &= ~(1u << k);
    }

    void watchPort()
    {
        QObject::connect(rig_.port.get(), &ControlPort::sigIOChange, [this] {
            trace(QStringLiteral("outputs clamp %1 ejector %2 alarm %3")
                      .arg(rig_.clampOn())
                      .arg(rig_.ejectorOn())
                      .arg(rig_.alarmOn()));
            checkRule();
        });
    }

    // The operator takes a while to answer: the machine, the cameras, the link
    // and time go on while the box is open (as in the nested event loop of a
    // modal box), and the answer then meets whatever state that left.
    void keepQuestionOpen()
    {
        if (!extended_ || questionOpen_ || !chance(0.3))
            return;
        questionOpen_ = true;
        ++totals_.lateAnswers;
        const qint64 until_ms = rig_.clock.monotonic_ms() + between(100, 3000);
        trace(QStringLiteral("question stays open until %1 ms").arg(until_ms));
        while (rig_.clock.monotonic_ms() < until_ms && violation_.isEmpty())
            step();
        questionOpen_ = false;
    }

    // One step of the world. While a question is open the operator is at the
    // box: no other operator action, and no restart under the open question.
    void step()
    {
        machineStep();
        cameraStep();
        poolStep();
        cameraQuestionStep();
        linkStep();
        settingsStep();
        restartStep();
        if (questionOpen_)
            endPulses();
        else
            operatorStep();
        rig_.advance(kStep_ms);
        // Also between changes: a verdict that leaves an output as it was
        // publishes nothing new.
        checkRule();
    }

    // The board stops answering for a while: the monitor's inputs freeze.
    void linkStep()
    {
        if (!extended_)
            return;
        const qint64 now = rig_.clock.monotonic_ms();
        if (linkUp_ && chance(0.0001)) {
            linkUp_ = false;
            linkBack_ms_ = now + between(200, 3000);
            ++totals_.linkLosses;
            trace(QStringLiteral("board link lost"));
            rig_.port->reportLink(false);
        } else if (!linkUp_ && now >= linkBack_ms_) {
            linkUp_ = true;
            // Only moulds judged from now on count for the board.
            linkHold_ = true;
            forgetJudgedOk();
            trace(QStringLiteral("board link back"));
            rig_.port->reportLink(true);
            rig_.port->storeReceivedInputs(rig_.inputs);
            rig_.controller->Run();
        }
    }

    // The program is killed and started again (never inside a question, which
    // would be inside the controller that goes away), also while verdicts are
    // still out: what the cameras were judging is lost with it.
    void restartStep()
    {
        if (!extended_ || questionOpen_)
            return;
        const bool inRound = pool_.waiting() > 0;
        if (!chance(inRound ? 0.002 : 0.00003))
            return;
        ++totals_.restarts;
        if (inRound)
            ++totals_.restartsInRound;
        trace(QStringLiteral("monitor restarted%1").arg(inRound ? " with verdicts out" : ""));
        pool_.forget();
        // A new start: no mould seen yet; the start-up hold replaces the link's.
        startHold_ = !pulseMode();
        linkHold_ = false;
        forgetJudgedOk();
        rig_.restart([this] {
            rig_.port->reportLink(linkUp_);
            watchPort();
            // The stored camera count still differs: the question comes again.
            if (cameraCheckHeld_)
                rig_.controller->holdForCameraCheck(true);
        });
    }

    // At start the cameras found may differ from the taught ones: the monitor
    // asks, and holds the machine until the operator answers. "Cancel" runs
    // on with the cameras found; "OK" restarts the computer (a restart here).
    void askCameraCount()
    {
        if (!extended_ || !chance(0.05))
            return;
        cameraCheckHeld_ = true;
        cameraAnswerYes_ = chance(0.3);
        cameraAnswer_ms_ = rig_.clock.monotonic_ms() + between(300, 5000);
        ++totals_.cameraQuestions;
        trace(QStringLiteral("camera count question"));
        rig_.controller->holdForCameraCheck(true);
    }
    void cameraQuestionStep()
    {
        if (!cameraCheckHeld_ || questionOpen_ || rig_.clock.monotonic_ms() < cameraAnswer_ms_)
            return;
        cameraCheckHeld_ = false;
        if (!cameraAnswerYes_) {
            trace(QStringLiteral("camera count question: cancel"));
            rig_.controller->holdForCameraCheck(false);
            return;
        }
        trace(QStringLiteral("camera count question: OK, the computer restarts"));
        ++totals_.restarts;
        pool_.forget();
        startHold_ = !pulseMode();
        linkHold_ = false;
        forgetJudgedOk();
        rig_.restart([this] {
            rig_.port->reportLink(linkUp_);
            watchPort();
        });
    }

    // The pool hands back one verdict now and then, between any two events.
    void poolStep()
    {
        if (pool_.waiting() == 0 || !chance(0.5))
            return;
        ++totals_.verdictsInFlight;
        pool_.deliverOne(between(0, pool_.waiting() - 1));
    }

    // The setter accepts the system parameter dialog with a change, as the
    // apply step does it: derived detections, then the watched mould side.
    void settingsStep()
    {
        if (!extended_ || questionOpen_ || !chance(0.0003))
            return;
        ++totals_.settingsChanges;
        const int n = pick({191, 133, 152, 151, 157, 158, 192, 143, 156, 154, 155, 159, 170});
        int value = 0;
        switch (n) {
        case 191:
            value = between(0, 3);
            break;
        case 192:
            value = pick({0, 0, 3, 100});
            break;
        case 143:
            value = between(0, 3);
            break;
        case 156:
            value = chance(0.2);
            break;
        case 159:
            value = param(189) == 0 && chance(0.3);
            break;
        default:
            value = chance(0.3);
        }
        trace(QStringLiteral("settings: %1 = %2").arg(n).arg(value));
        p()[n] = value;
        ParamStore::deriveDetections(p());
        if (param(189) != 0 && (param(191) == 0 || param(191) == 1))
            rig_.controller->followMouldSide();
        rig_.controller->settingsApplied(); // the dialog closes
    }

    // --- random helpers ---------------------------------------------------------
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }
    bool chance(double p) { return uniform() < p; }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    template <class T> T pick(std::initializer_list<T> values)
    {
        return *(values.begin() + between(0, static_cast<int>(values.size()) - 1));
    }

    SystemParams& p() { return rig_.p(); }
    int param(int n) const { return rig_.state.params[n]; }
    bool pulseMode() const { return param(156) != 0; }

    void drawConfiguration(int machineType)
    {
        p()[189] = machineType;
        p()[191] = between(0, 3);
        p()[133] = chance(0.7);
        p()[118] = chance(0.25);
        p()[143] = between(0, 3);
        p()[147] = between(0, 3);
        p()[72] = between(0, 12);
        p()[73] = between(0, 12);
        p()[192] = pick({0, 0, 0, 3, 100, 150});
        for (int n : {151, 152, 157, 158})
            p()[n] = chance(0.15);
        p()[154] = chance(0.2);
        p()[155] = chance(0.2);
        p()[156] = chance(0.1);
        p()[159] = machineType == 0 && chance(0.15);
        p()[170] = chance(0.2);
        p()[130] = chance(0.2);
        p()[128] = chance(0.5);
        p()[131] = chance(0.3);
        p()[163] = chance(0.2);
        p()[160] = chance(0.2);
        p()[132] = chance(0.2);
        p()[172] = chance(0.5);
        p()[144] = between(0, 30);
        p()[145] = between(0, 20);
        p()[146] = pick({0, 0, 30});
        p()[148] = between(0, 20);
        p()[141] = pick({0, 20});
        p()[341] = between(0, 5);
        p()[342] = between(0, 5);
        p()[173] = between(0, 3);
        for (int k = 108; k <= 117; ++k)
            p()[k] = chance(0.5);
        rig_.state.startup.maxNgImages = between(0, 5);
        rig_.state.startup.maxOkImages = between(0, 5);
        cameras_ = between(1, 3);
        if (extended_) {
            if (chance(0.25))
                cameras_ = between(4, 8);
            // Input 4 wired in place of input 1, 2 or 3: the machine drives it instead.
            if (machineType == 0 && chance(0.15))
                p()[153] = between(1, 3);
        }
        for (int n : {72, 73, 118, 128, 130, 131, 132, 133, 143, 147, 151, 152, 154, 155, 156, 157, 158, 159,
                 160, 170, 189, 191, 192})
            configuration_ += QStringLiteral("%1=%2 ").arg(n).arg(param(n));
        configuration_ += QStringLiteral("153=%1 cameras=%2").arg(param(153)).arg(cameras_);
    }

    // --- cameras ------------------------------------------------------------------
    void hookCamera(int c)
    {
        ScriptedStation& station = rig_.camera(c);
        // New regions start on output choice "N1"; some are set to others.
        station.ngOutputs
            = chance(0.6) ? std::vector<int>{0} : std::vector<int>{between(0, 8), between(0, 8)};
        station.temperature = [this] { return !chance(0.02); };
        station.verdict = [this, c](int detect) {
            const int parity = detect & 1;
            bool& stuck = stuck_[static_cast<size_t>(c)][static_cast<size_t>(parity)];
            if (stuck && chance(0.1))
                stuck = false; // the part fell out
            bool ok = !stuck;
            if (ok && chance(0.12)) {
                ok = false;
                stuck = chance(0.5);
            }
            return ok;
        };
        if (!extended_) {
            // The classic world: every camera judges, in order, on the GUI thread.
            station.judged = [this, c](int detect, ScriptedStation::Evidence, bool ok) {
                trace(QStringLiteral("camera %1 detection %2 %3").arg(c + 1).arg(detect).arg(ok ? "OK" : "NG"));
                noteVerdict(detect & 1, ok);
                noteRound(c, detect, ok);
            };
            return;
        }
        station.onPool = rig_.pool != nullptr;
        station.frameInterval_ms = pick({0, 0, 40, 100, 200});
        station.evidenceFor = [this, c](int) {
            switch (faultyFor_[static_cast<size_t>(c)]) {
            case 1:
                return ScriptedStation::Evidence::kTemplatesDoNotFit;
            case 2:
                return ScriptedStation::Evidence::kNoTemperature;
            default:
                return ScriptedStation::Evidence::kJudged;
            }
        };
        station.judged = [this, c](int detect, ScriptedStation::Evidence evidence, bool ok) {
            const bool judged = evidence == ScriptedStation::Evidence::kJudged;
            trace(QStringLiteral("camera %1 detection %2 %3")
                      .arg(c + 1)
                      .arg(detect)
                      .arg(!judged ? "not judged" : ok ? "OK" : "NG"));
            if (!judged)
                ++totals_.notJudged;
            noteVerdict(detect & 1, ok);
            noteJudged(c, detect, ok);
        };
    }

    void cameraStep()
    {
        for (int c = 0; c < cameras_; ++c) {
            ScriptedStation& station = rig_.camera(c);
            // Live, but no new frame: a stream that stopped while the control channel answers.
            if (extended_ && station.streaming && chance(0.0001)) {
                station.streaming = false;
                trace(QStringLiteral("camera %1 stream stops").arg(c + 1));
            } else if (!station.streaming && chance(0.001)) {
                station.streaming = true;
                trace(QStringLiteral("camera %1 stream back").arg(c + 1));
            }
            // Taught pictures that no longer fit (a replaced camera), or temperatures that fail.
            int& faulty = faultyFor_[static_cast<size_t>(c)];
            if (extended_ && faulty == 0 && chance(0.00005)) {
                faulty = between(1, 2);
                trace(QStringLiteral("camera %1 %2").arg(c + 1).arg(faulty == 1 ? "unfitting" : "no temperature"));
            } else if (faulty != 0 && chance(0.0005)) {
                faulty = 0;
                trace(QStringLiteral("camera %1 fits again").arg(c + 1));
            }
            qint64& back = cameraBack_ms_[static_cast<size_t>(c)];
            if (station.live && chance(0.0002)) {
                station.live = false;
                trace(QStringLiteral("camera %1 lost").arg(c + 1));
                back = rig_.clock.monotonic_ms() + between(200, 2000);
                ++totals_.cameraLosses;
            } else if (!station.live && rig_.clock.monotonic_ms() >= back) {
                station.live = true;
                trace(QStringLiteral("camera %1 back").arg(c + 1));
            }
        }
    }

    // --- the rule -------------------------------------------------------------------
    void noteVerdict(int parity, bool ok)
    {
        if (ok || pulseMode())
            return;
        if (parity == 1) {
            mouldHold_ = true;
            ++totals_.mouldNg;
        } else {
            ++totals_.productNg;
            if (!param(151) && !param(152))
                ejectorHold_ = true;
        }
    }

    // The controller judges every camera in order for one detection, then
    // combines the verdicts: a round in which every camera judged the same
    // detection OK is an OK verdict, which ends the hold of its kind.
    void noteRound(int camera, int detect, bool ok)
    {
        if (camera == 0) {
            roundOk_ = true;
            roundDetect_ = detect;
        }
        roundOk_ = roundOk_ && ok && detect == roundDetect_;
        if (camera != cameras_ - 1 || !roundOk_)
            return;
        if ((detect & 1) == 1)
            mouldHold_ = false;
        else
            ejectorHold_ = false;
    }

    // The wider world's verdicts come in any order: a camera's last judged
    // verdict of each detection is kept, an NG forgets the others' OKs, and a
    // mould detection every camera last judged OK ends the holds of its kind.
    void noteJudged(int camera, int detect, bool ok)
    {
        auto& perDetect = judgedOk_[static_cast<size_t>(detect)];
        if (!ok) {
            perDetect.fill(false);
            return;
        }
        perDetect[static_cast<size_t>(camera)] = true;
        for (int c = 0; c < cameras_; ++c)
            if (!perDetect[static_cast<size_t>(c)])
                return;
        if ((detect & 1) == 1) {
            mouldHold_ = false;
            startHold_ = false;
            if (linkUp_)
                linkHold_ = false;
        } else {
            ejectorHold_ = false;
        }
    }
    void forgetJudgedOk()
    {
        for (auto& perDetect : judgedOk_)
            perDetect.fill(false);
    }

    // Called for every change of the published output word and after every step.
    void checkRule()
    {
        if (mouldHold_ && !rig_.clampOn() && !pulseMode())
            fail("the clamp interlock was released after a mould NG");
        if (ejectorHold_ && !rig_.ejectorOn() && !pulseMode() && !param(151) && !param(152))
            fail("the ejector interlock was released after a product NG");
        if (!extended_)
            return;
        if (startHold_ && !rig_.clampOn() && !pulseMode())
            fail("closing was allowed before a mould was judged OK or the operator acted");
        if (!linkUp_ && !rig_.clampOn())
            fail("closing was allowed while the board link was down");
        if (linkHold_ && !rig_.clampOn())
            fail("closing was allowed after the board link returned, before a mould was judged OK");
        if (cameraCheckHeld_ && (!rig_.clampOn() || !rig_.ejectorOn()))
            fail("an interlock was released while the camera count question was open");
    }

    void fail(const char* what)
    {
        if (!violation_.isEmpty())
            return;
        violation_ = QStringLiteral("%1 at %2 ms (seed %3; %4; display %5, mode %6, detect %7)")
                         .arg(what)
                         .arg(rig_.clock.monotonic_ms())
                         .arg(seed_)
                         .arg(configuration_)
                         .arg(rig_.controller->displayState())
                         .arg(rig_.controller->detectionMode())
                         .arg(rig_.controller->currentDetect());
    }

    void operatorCleared()
    {
        mouldHold_ = false;
        ejectorHold_ = false;
        startHold_ = false;
        ++totals_.operatorActions;
    }

    // --- the machine ------------------------------------------------------------------
    int cycleInput()
    {
        if (param(189) != 2)
            return 0;
        const int side = param(191);
        return side == 0 ? 0 : side == 1 ? 3 : pick({0, 3});
    }

    void machineStep()
    {
        const qint64 now = rig_.clock.monotonic_ms();
        if (!open_) {
            if (now < nextOpen_ms_)
                return;
            open_ = true;
            openedAt_ms_ = now;
            clampFreeSince_ms_ = -1;
            ++machineCycles_;
            // A worn contact chatters before it settles.
            if (extended_ && chance(0.1)) {
                ++totals_.strayInputs;
                for (int bounce = between(1, 3); bounce > 0; --bounce) {
                    setInput(wired(cycleInput()), true);
                    rig_.advance(between(1, 15));
                    setInput(wired(cycleInput()), false);
                    rig_.advance(between(1, 15));
                }
            }
            setInput(wired(cycleInput()), true);
            // The second signal of the cycle: ejector back, mould side or start key.
            secondSignal_ = pick({2, 2, 3});
            secondAt_ms_ = now + between(50, 1500);
            return;
        }
        if (secondAt_ms_ >= 0 && now >= secondAt_ms_) {
            setInput(wired(secondSignal_), true);
            secondAt_ms_ = -1;
        }
        if (chance(0.002))
            pulse(wired(1), between(50, 400)); // the safety door
        if (chance(0.001))
            pulse(between(4, 7), between(20, 300));
        if (rig_.clampOn()) {
            clampFreeSince_ms_ = -1;
            return;
        }
        if (clampFreeSince_ms_ < 0)
            clampFreeSince_ms_ = now;
        if (now - clampFreeSince_ms_ < 30 || now - openedAt_ms_ < 200)
            return;
        // The machine closes the mould: every machine signal drops.
        open_ = false;
        for (int k : {0, 2, 3})
            if (rig_.inputs & (1u << k))
                setInput(k, false);
        nextOpen_ms_ = now + between(150, 600);
    }

    // Where the machine's signal k (0-based) arrives: on input 4 when it stands in for k.
    int wired(int k) const
    {
        const int standIn = param(153);
        return standIn >= 1 && standIn <= 3 && k == standIn - 1 ? 3 : k;
    }

    void pulse(int input, int width_ms)
    {
        if (rig_.inputs & (1u << input))
            return;
        setInput(input, true);
        pulseEnds_.push_back({rig_.clock.monotonic_ms() + width_ms, input});
    }

    void endPulses()
    {
        const qint64 now = rig_.clock.monotonic_ms();
        for (auto it = pulseEnds_.begin(); it != pulseEnds_.end();) {
            if (now >= it->first) {
                setInput(it->second, false);
                it = pulseEnds_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // --- the operator -----------------------------------------------------------------
    void operatorStep()
    {
        endPulses();
        CycleController& controller = *rig_.controller;
        const qint64 now = rig_.clock.monotonic_ms();
        if (controller.displayState() == CycleController::kAlarmShown) {
            if (alarmSeen_ms_ < 0) {
                alarmSeen_ms_ = now;
                ++totals_.alarms;
                alarmAction_ms_ = now + between(300, 4000);
            }
            if (now >= alarmAction_ms_)
                clearAlarm();
            return;
        }
        alarmSeen_ms_ = -1;

        if (controller.editorOpen() || controller.displayState() == CycleController::kRegionSettings) {
            if (chance(0.002)) {
                trace(QStringLiteral("operator leaves the editor"));
                rig_.controller->touch();
                controller.editorReturned();
            }
            return;
        }
        // Nothing moves for long: the operator stops and starts again.
        if (open_ && now - openedAt_ms_ > 15000 && now - lastUnstick_ms_ > 15000) {
            lastUnstick_ms_ = now;
            toggleDetection(true);
            return;
        }
        if (controller.detectionMode() == CycleController::kStopped) {
            if (chance(0.003))
                toggleDetection(false);
            return;
        }
        const double roll = uniform();
        if (roll < 0.0004)
            toggleDetection(false);
        else if (roll < 0.0010) {
            const int detect = between(0, 1);
            trace(QStringLiteral("operator snapshot %1").arg(detect));
            controller.SlotManualTrig(detect);
        } else if (roll < 0.0012)
            resample();
        else if (roll < 0.0014) {
            trace(QStringLiteral("operator region settings"));
            controller.SlotAdjustArea();
        }
    }

    // Start or stop; `restart` starts again at once after a stop.
    void toggleDetection(bool restart)
    {
        CycleController& controller = *rig_.controller;
        controller.touch();
        const int before = controller.detectionMode();
        trace(QStringLiteral("operator start/stop"));
        // Stopping and starting are no verdict on the mould: they clear no hold
        // but the start-up one (the operator runs the machine knowingly), the
        // moment the start is pressed or the stop question answered yes.
        clearedStartHold_ = false;
        if (before == CycleController::kStopped) {
            clearedStartHold_ = startHold_;
            startHold_ = false;
        }
        controller.SlotStartStop();
        if (controller.detectionMode() == before) {
            // Refused (no login, the operator said no, or the state changed
            // meanwhile): only what the action itself cleared comes back.
            startHold_ = startHold_ || clearedStartHold_;
            return;
        }
        ++totals_.operatorActions;
        if (restart && controller.detectionMode() == CycleController::kStopped) {
            trace(QStringLiteral("operator start/stop"));
            controller.SlotStartStop();
            ++totals_.operatorActions;
        }
    }

    void resample()
    {
        rig_.controller->touch();
        trace(QStringLiteral("operator resample"));
        clearedByResample_ = {false, false};
        clearedStartHold_ = false;
        rig_.controller->SlotReTrain();
        if (rig_.controller->detectionMode() == CycleController::kResampling) {
            ++totals_.operatorActions;
        } else {
            mouldHold_ = mouldHold_ || clearedByResample_.first;
            ejectorHold_ = ejectorHold_ || clearedByResample_.second;
            startHold_ = startHold_ || clearedStartHold_;
        }
    }

    // The editor's ways out of an alarm.
    void clearAlarm()
    {
        CycleController& controller = *rig_.controller;
        alarmAction_ms_ = rig_.clock.monotonic_ms() + between(300, 4000);
        const int detect = controller.currentDetect();
        const double roll = uniform();
        if (roll < 0.3) {
            // Opens the door and takes the part out (or not); the door re-checks.
            if (chance(0.7))
                removeStuckParts();
            trace(QStringLiteral("operator opens the door"));
            pulse(1, between(150, 500));
        } else if (roll < 0.5) {
            trace(QStringLiteral("operator Don't Detect"));
            operatorCleared(); // "Don't Detect" for all cameras
            controller.editorDontDetectAll();
        } else if (roll < 0.7) {
            // "Add As Temp" on one NG camera, then the re-check.
            std::vector<bool> notJudged(static_cast<size_t>(cameras_), false);
            for (int c = 0; c < cameras_; ++c) {
                if (rig_.camera(c).cameraOk())
                    continue;
                notJudged[static_cast<size_t>(c)] = true;
                stuck_[static_cast<size_t>(c)][static_cast<size_t>(detect & 1)] = false;
                if (controller.imageState(c, detect) == CycleController::kImageNgHeld)
                    controller.setImageState(c, detect, CycleController::kImageAddedAsTemplate);
                break;
            }
            trace(QStringLiteral("operator Add As Temp"));
            operatorCleared();
            controller.editorReCheck(notJudged);
        } else {
            if (chance(0.6))
                removeStuckParts();
            trace(QStringLiteral("operator re-detect"));
            controller.editorReCheck();
        }
    }

    void removeStuckParts()
    {
        for (auto& perCamera : stuck_)
            perCamera = {false, false};
    }

    const bool tracing_ = qEnvironmentVariableIsSet("MM_PROPERTY_TRACE");
    bool questionOpen_ = false;
    bool linkUp_ = true;
    qint64 linkBack_ms_ = 0;
    std::pair<bool, bool> clearedByResample_{false, false};
    std::mt19937 rng_;
    MouldSafetyTotals& totals_;
    uint32_t seed_;
    const bool extended_;
    SteppedPool pool_; // before the rig: its controller hands work to it
    ControllerRig rig_;
    int cameras_ = 1;
    QString configuration_;
    QString violation_;

    bool mouldHold_ = false;
    bool ejectorHold_ = false;
    bool startHold_ = true; // cleared for pulse mode at the start of run()
    bool linkHold_ = false;
    bool clearedStartHold_ = false;
    bool cameraCheckHeld_ = false;
    bool cameraAnswerYes_ = false;
    qint64 cameraAnswer_ms_ = 0;
    std::array<std::array<bool, 8>, 8> judgedOk_{}; // [detect][camera]
    std::array<int, 8> faultyFor_{}; // 1 unfitting templates, 2 no temperature
    bool roundOk_ = false;
    int roundDetect_ = -1;

    std::array<std::array<bool, 2>, 8> stuck_{};
    std::array<qint64, 8> cameraBack_ms_{};

    bool open_ = false;
    qint64 nextOpen_ms_ = 300;
    qint64 openedAt_ms_ = 0;
    qint64 clampFreeSince_ms_ = -1;
    int secondSignal_ = 2;
    qint64 secondAt_ms_ = -1;
    int machineCycles_ = 0;
    std::vector<std::pair<qint64, int>> pulseEnds_;

    qint64 alarmSeen_ms_ = -1;
    qint64 alarmAction_ms_ = 0;
    qint64 lastUnstick_ms_ = -100000;
};
