/*
 * Checks how edited system parameters become the live ones. SystemParamApply compares the edit
 * copy with the live block, asks the operator, writes one record row, saves, and hands follow-up
 * work to the targets; here the prompt, the record and the targets are fakes that log what reaches
 * them. Answers must be scripted before apply() runs. Tables of cases cover the record wording,
 * the restart notes, the derived settings and the order of follow-up calls. The last test puts
 * real camera stations over fake cameras in place of the recording targets.
 */
#include "settings/SystemParamApply.h"

#include "app/AppState.h"
#include "cameras/CameraInterface.h"
#include "monitor/AlarmImageStore.h"
#include "monitor/LiveCameraStation.h"
#include "settings/StationSettingsTargets.h"
#include "tests/cameras/FakeCamera.h"
#include "tests/settings/RecordingTargets.h"
#include "tests/support/ManualClock.h"
#include "tests/support/OperatorFakes.h"

#include <QSqlDatabase>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The edit copy as the pages leave it, the live block, and everything the
// apply step reaches: the operator answers from a script, the record and the
// cameras are recorded, PARAM.db is a flag the test can make fail.
class Apply : public testing::Test {
protected:
    // Gives the parameters used below known starting values, so that expected texts such as "from
    // 5 to 35" can be written out in full.
    void SetUp() override
    {
        SystemParams& p = state.params;
        p[1] = 30; // exposure of camera 2
        p[72] = 5;
        p[129] = 0;
        p[133] = 1;
        p[143] = 1;
        p[150] = 100;
        // Keeps one algorithm enabled; without it apply() would stop at the NoAlgorithm check
        // before it compared or asked anything.
        p[165] = 1;
        p[196] = 0;
        p[174] = 8000;
        p[189] = p[190] = 0;
        p[230] = -1;
        // Copied last, so both blocks are equal and a test's own edits are the only differences
        // that apply() finds.
        state.editParams = p;
    }

    // Builds a new object for each call. The services point at members of the fixture, so what a
    // test sets beforehand is what apply() sees, and what it changes stays readable afterwards.
    SystemParamApply::Outcome apply()
    {
        SystemParamApply::Services services;
        services.state = &state;
        services.prompt = &prompt;
        services.record = &record;
        services.targets = &targets;
        // Counts the attempt before it reports the result, so a failed save counts too. saveWorks
        // is read when the save happens, not when the lambda is made.
        services.saveParameters = [this] {
            ++saves;
            return saveWorks;
        };
        services.text = texts.lookup();
        return SystemParamApply(services).apply();
    }

    AppState state;
    fakes::ScriptedPrompt prompt;
    fakes::RecordingRecord record;
    fakes::Texts texts{TextTable::English};
    RecordingTargets targets;
    int saves = 0;
    bool saveWorks = true;
};

TEST_F(Apply, NoAlgorithmEnabledWarnsAndSavesNothing)
{
    // Turns off the only algorithm that SetUp enabled. The second edit is there to show that a
    // refused apply neither takes over nor discards the operator's other changes.
    state.editParams[165] = 0;
    state.editParams[72] = 20;
    EXPECT_EQ(SystemParamApply::Outcome::NoAlgorithm, apply());
    EXPECT_EQ(QStringList{texts(232)}, prompt.notes);
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(record.rows.isEmpty());
    EXPECT_EQ(0, saves);
    EXPECT_EQ(20, state.editParams[72]); // the edit stays for the operator to mend
    EXPECT_EQ(5, state.params[72]);
}

TEST_F(Apply, NoChangeAsksNothingAndRecordsNothing)
{
    EXPECT_EQ(SystemParamApply::Outcome::Unchanged, apply());
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(record.rows.isEmpty());
    EXPECT_EQ(0, saves);
    // The views are repainted even when nothing has changed.
    EXPECT_EQ(QStringList{"repaintViews"}, targets.calls);
}

struct RecordCase {
    const char* name;
    std::function<void(SystemParams&)> edit;
    QString expected; // after "Modify the system parameters"
};

// Runs each case on a fresh Apply fixture, so the edits of one case never reach the next.
class ApplyRecord : public Apply, public testing::WithParamInterface<RecordCase> { };

TEST_P(ApplyRecord, OneSentenceListsEveryChangeInOrder)
{
    GetParam().edit(state.editParams);
    prompt.answers = {true};
    EXPECT_EQ(SystemParamApply::Outcome::Saved, apply());
    EXPECT_EQ(QStringList{texts(234)}, prompt.questions);
    ASSERT_EQ(1, record.rows.size());
    EXPECT_EQ("Modify the system parameters" + GetParam().expected, record.rows.front());
    EXPECT_EQ(1, saves);
    // After a save the two blocks must agree, including values that apply() derives on the way;
    // otherwise the next apply would find a change nobody made.
    EXPECT_TRUE(state.params == state.editParams);
}

// The sentence has a fixed order that follows neither the edits nor the parameter numbers. In the
// first case the password is edited first and listed last, while parameter 72 is edited last and
// listed first.
INSTANTIATE_TEST_SUITE_P(Changes, ApplyRecord,
    testing::Values(RecordCase{"DelayValueSwitchesCameraPassword",
                        [](SystemParams& p) {
                            p.setPassword("new digest");
                            p[1] = 60;
                            p[196] = 1;
                            // This parameter counts the other way round: 0 is on and -1 is off, so
                            // going from 0 to -1 reads as "deactive". Parameter 196 just above is
                            // the usual kind, where 1 is on.
                            p[129] = -1;
                            p[150] = 200;
                            p[143] = 3;
                            p[72] = 35;
                        },
                        ", The time delay for detection Prodis changed from 5 to 35"
                        ", The automatic redetecting times for detection Mold is changed from 1 to 3"
                        ", Area is changed from 100 to 200"
                        ", 运动矫正 is changed to deactive"
                        ", Enable white area is changed to active"
                        ", The exposure time of camera 2is changed from 30 to 60 "
                        ", the password has been modified"},
        RecordCase{"MotionCorrectionOnIsZero", [](SystemParams& p) { p[129] = -1, p[133] = 0; },
            ", 启用成品检测 is changed to deactive, 运动矫正 is changed to deactive"},
        // Values the sentence has no place for follow it, so no change goes unrecorded.
        RecordCase{"UnlistedValuesFollow",
            [](SystemParams& p) {
                // This value has no wording of its own, so it appears by number. It is edited
                // first here and still comes after the values that have a place in the sentence.
                p[230] = 1;
                p[174] = 100;
                p[72] = 6;
            },
            ", The time delay for detection Prodis changed from 5 to 6"
            ", Offset is changed from 8000 to 100"
            ", parameter 230 is changed from -1 to 1"}),
    [](const testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

TEST_F(Apply, WhiteAreaWithoutDefectCountsAsAnAlgorithm)
{
    SystemParams p;
    // Clears all seven switches explicitly, so the check does not depend on what a new
    // SystemParams starts with.
    for (const int n : {165, 166, 195, 196, 197, 198, 199})
        p[n] = 0;
    EXPECT_FALSE(SystemParamApply::anyAlgorithmEnabled(p));
    // One switch is enough, even though the other six stay at 0.
    p[196] = 1;
    EXPECT_TRUE(SystemParamApply::anyAlgorithmEnabled(p));
}

struct NoteCase {
    int param;
    int value;
    int note; // text row, 0: none
};

class ApplyNotes : public Apply, public testing::WithParamInterface<NoteCase> { };

// Changes one value at a time and compares the whole list of notes, so a second or repeated note
// fails as well.
TEST_P(ApplyNotes, ChangesThatNeedARestartSaySo)
{
    state.editParams[GetParam().param] = GetParam().value;
    prompt.answers = {true};
    ASSERT_EQ(SystemParamApply::Outcome::Saved, apply());
    // Row 0 stands for "no note" and becomes an empty list rather than a lookup of text 0.
    const QStringList expected = GetParam().note ? QStringList{texts(GetParam().note)} : QStringList{};
    EXPECT_EQ(expected, prompt.notes);
}

// Three groups share a text each: 135 to 137 give row 276, 181 to 184 give row 309, and 190 gives
// row 277. The delay in 72 is the counterexample, a change that takes effect without any note.
INSTANTIATE_TEST_SUITE_P(Notes, ApplyNotes,
    testing::Values(NoteCase{135, 20, 276}, NoteCase{136, 77, 276}, NoteCase{137, 3, 276},
        NoteCase{181, 2, 309}, NoteCase{182, 1, 309}, NoteCase{183, 1, 309}, NoteCase{184, 1, 309},
        NoteCase{190, 1, 277}, NoteCase{72, 20, 0}));

TEST_F(Apply, DeclinedSaveGivesTheMovedCameraItsLiveTuningBack)
{
    // Parameter 1 belongs to camera 2, which the targets count as index 1; hence the expected
    // "reapplyLiveTuning 1".
    state.editParams[1] = 80; // camera 2's exposure box moved (and reached the camera)
    // A second change that belongs to no camera. It must be dropped as well, but it must not cause
    // a camera call.
    state.editParams[72] = 9;
    prompt.answers = {false};
    EXPECT_EQ(SystemParamApply::Outcome::Declined, apply());
    EXPECT_EQ(QStringList{"reapplyLiveTuning 1"}, targets.actions());
    // Declining copies the live values back over the edits, so the refused changes do not come up
    // again at the next apply.
    EXPECT_TRUE(state.editParams == state.params);
    EXPECT_EQ(30, state.params[1]);
    EXPECT_TRUE(record.rows.isEmpty());
    EXPECT_EQ(0, saves);
}

TEST_F(Apply, DeclinedShadingChangeRestoresEveryCamera)
{
    // This value is shared by the cameras, so undoing it has to reach both of them and not just
    // one.
    state.editParams[194] = 1;
    prompt.answers = {false};
    apply();
    EXPECT_EQ((QStringList{"reapplyLiveTuning 0", "reapplyLiveTuning 1"}), targets.actions());
}

TEST_F(Apply, UnwrittenParameterFileIsLiveButReported)
{
    state.editParams[72] = 9;
    prompt.answers = {true};
    saveWorks = false;
    EXPECT_EQ(SystemParamApply::Outcome::NotWritten, apply());
    // The new value takes effect although the file could not be written, so the outcome, the note
    // and the record have to tell the operator.
    EXPECT_EQ(9, state.params[72]);
    EXPECT_EQ(QStringList{texts(1030)}, prompt.notes);
    // The first row is the usual sentence about the change, and the second is the failure text
    // that was also shown as a note.
    ASSERT_EQ(2, record.rows.size());
    EXPECT_EQ(texts(1030), record.rows.back());
}

struct DeriveCase {
    int systemFunction;
    int ngPulse;
    int rest; // outputs 6..8 at rest (113..115); -1: left as they were
};

class Derive : public testing::TestWithParam<DeriveCase> { };

TEST_P(Derive, MachineTypeAndRestingOutputs)
{
    SystemParams p;
    // 7 is neither of the values the function writes here, so an output that was left alone can be
    // told from one set to 0 or 1.
    for (const int n : {113, 114, 115})
        p[n] = 7;
    // Starts at 0 so that the copy from 190 shows: with 190 at 2, parameter 189 has to become 2.
    p[189] = 0;
    p[190] = GetParam().systemFunction;
    p[152] = GetParam().ngPulse;
    SystemParamApply::deriveDetectionSettings(p);
    EXPECT_EQ(GetParam().systemFunction, p[189]);
    for (const int n : {113, 114, 115})
        EXPECT_EQ(GetParam().rest < 0 ? 7 : GetParam().rest, p[n]) << n;
}

// Only system function 0 sets the outputs, and they rest opposite to the pulse: a pulse of 1 gives
// 0 and a pulse of 0 gives 1. Functions 1 and 2 leave the 7 in place.
INSTANTIATE_TEST_SUITE_P(Machines, Derive,
    testing::Values(DeriveCase{0, 1, 0}, DeriveCase{0, 0, 1}, DeriveCase{1, 1, -1}, DeriveCase{2, 0, -1}));

struct FollowUpCase {
    const char* name;
    std::function<void(SystemParams&)> edit;
    // The complete list in order; an empty list means that the change must not reach any camera or
    // detection.
    QStringList calls;
};

class ApplyFollowUps : public Apply, public testing::WithParamInterface<FollowUpCase> { };

// Compares the exact sequence, because the order carries meaning: a location has to be taught
// again before detections are copied and retrained.
TEST_P(ApplyFollowUps, ReachTheRightCamerasAndDetections)
{
    GetParam().edit(state.editParams);
    prompt.answers = {true};
    ASSERT_EQ(SystemParamApply::Outcome::Saved, apply());
    EXPECT_EQ(GetParam().calls, targets.actions());
}

// The second number after retrainEnabled tells whether the location is retrained too. It is 1 when
// the paired copy comes alone, and 0 when a change to 129 has already had both locations taught
// again. Offset and angle changed together still teach each location only once.
INSTANTIATE_TEST_SUITE_P(Changes, ApplyFollowUps,
    testing::Values(FollowUpCase{"ExternalTrigger", [](SystemParams& p) { p[306] = 1; },
                        {"setTriggerMode 0", "setTriggerMode 1"}},
        FollowUpCase{
            "Speed", [](SystemParams& p) { p[139] = 20; }, {"retimeAcquisition 0", "retimeAcquisition 1"}},
        FollowUpCase{"MotionCorrection", [](SystemParams& p) { p[129] = -1; },
            {"reteachLocation 0", "reteachLocation 1"}},
        FollowUpCase{"OffsetAndAngle", [](SystemParams& p) { p[174] = 10, p[200] = 5; },
            {"reteachLocation 0", "reteachLocation 1"}},
        FollowUpCase{"PairedCopyRetrainsWithLocation", [](SystemParams& p) { p[127] = 1; },
            {"copyPairedDetections 0", "retrainEnabled 0 1", "copyPairedDetections 1", "retrainEnabled 1 1"}},
        FollowUpCase{"PairedCopyAfterReteachSkipsLocation", [](SystemParams& p) { p[127] = 1, p[129] = -1; },
            {"reteachLocation 0", "reteachLocation 1", "copyPairedDetections 0", "retrainEnabled 0 0",
                "copyPairedDetections 1", "retrainEnabled 1 0"}},
        // Without product detection a standard machine has nothing to copy.
        FollowUpCase{"NoCopyWithoutProductDetection", [](SystemParams& p) { p[127] = 1, p[133] = 0; }, {}},
        FollowUpCase{
            "Amplify", [](SystemParams& p) { p[140] = 2; }, {"retrainEnabled 0 0", "retrainEnabled 1 0"}},
        FollowUpCase{"TwoColourRightMould",
            [](SystemParams& p) {
                // The mould side is followed once, before the per-camera work, so both locations
                // are taught again with the new side already in place.
                p[189] = p[190] = 1;
                p[191] = 1;
            },
            {"followMouldSide", "reteachLocation 0", "reteachLocation 1"}},
        FollowUpCase{"Delay", [](SystemParams& p) { p[72] = 20; }, {}}),
    [](const testing::TestParamInfo<FollowUpCase>& info) { return info.param.name; });

// The declined save on real camera stations: the camera whose box moved gets
// the live exposure again; the other camera hears nothing.
TEST_F(Apply, DeclinedSaveReachesTheFakeCameraOfTheMovedBox)
{
    // A named connection keeps this database apart from the default one and lets the last line
    // remove it by name.
    const QString connection = QStringLiteral("applyTest");
    {
        // The inner block ends the life of this handle and of the stations that were given it. Qt
        // expects no handle to be in use when a connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        ASSERT_TRUE(db.open());
        ManualClock clock;
        fakes::RecordingRecord cameraRecord;
        QMutex imageLock;
        AlarmImageStore images(imageLock);
        FakeCameraWorld worlds[2];
        std::vector<std::unique_ptr<FakeCamera>> cameras;
        std::vector<std::unique_ptr<LiveCameraStation>> stations;
        LiveCameraStation::Services services;
        // The stations read the live block, not the edit copy. That is why tuning a camera again
        // brings back 30 and not the declined 80.
        services.params = &state.params;
        services.clock = &clock;
        services.record = &cameraRecord;
        services.images = &images;
        services.text = texts.lookup();
        for (int k = 0; k < 2; ++k) {
            cameras.push_back(std::make_unique<FakeCamera>(worlds[k], QStringLiteral("fakecamera_IID")));
            ASSERT_TRUE(cameras.back()->Open());
            stations.push_back(std::make_unique<LiveCameraStation>(k, *cameras.back(), db, 2, 10, services));
            // Drops what opening the camera and building its station logged, so that only calls
            // made from here on are checked.
            worlds[k].calls.clear();
        }
        StationSettingsTargets stationTargets(stations, state.params, db, 2, {});

        state.editParams[1] = 80;
        // Sends the new exposure to the camera before any save, as the page does. From here the
        // camera has 80 while the live block still says 30.
        stationTargets.applyTuning(1, SettingsTargets::Exposure, 80); // the box, live
        prompt.answers = {false};
        SystemParamApply::Services applyServices;
        applyServices.state = &state;
        applyServices.prompt = &prompt;
        applyServices.record = &record;
        applyServices.targets = &stationTargets;
        applyServices.saveParameters = [] { return true; };
        applyServices.text = texts.lookup();
        EXPECT_EQ(SystemParamApply::Outcome::Declined, SystemParamApply(applyServices).apply());

        EXPECT_TRUE(worlds[0].calls.isEmpty()) << worlds[0].calls.join(", ").toStdString();
        // value(0) gives an empty string if the camera heard nothing, so the check fails instead
        // of reading past the end of the list.
        EXPECT_EQ("SetExposure 80", worlds[1].calls.value(0).toStdString());
        // Looks only at calls after the first one, so the 30 must come later than the 80. The
        // entry has to match as a whole, not just as part of a longer text.
        EXPECT_TRUE(worlds[1].calls.mid(1).contains("SetExposure 30"))
            << worlds[1].calls.join(", ").toStdString();
        // Ends the stations while the cameras, the image store, the clock and the database they
        // were built on still exist. stationTargets refers to this same vector, so it must not be
        // used after this point.
        stations.clear();
    }
    // Has to stay outside the block, after the last handle to the connection is gone.
    QSqlDatabase::removeDatabase(connection);
}

} // namespace
