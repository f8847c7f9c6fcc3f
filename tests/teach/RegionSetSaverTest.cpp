/*
 * Runs RegionSetSaver on two cameras with real region sets, detection engines and an SQLite table,
 * while the prompt and the change record are test doubles. A test changes a rig's edit set,
 * scripts the answer to the save question and calls save(). It then compares four places: the
 * active set in memory, the table read back through stored(), the recorded rows and which
 * detections were trained. Rigs, marks and the table live for the whole test, so a second save()
 * continues from what the first one left.
 */
#include "teach/RegionSetSaver.h"

#include "app/SystemParams.h"
#include "teach/RetrainMarks.h"
#include "tests/support/ManualClock.h"
#include "tests/teach/EditorFakes.h"
#include "vision/CameraDetectionState.h"
#include "vision/ClustomRect.h"
#include "vision/DetectionEngine.h"
#include "vision/RegionParamSet.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
// Detections whose templates are loaded and that the saver is told about. The paired copy test
// also writes to detections 2 and 3.
constexpr int kDetectCount = 2;
constexpr int kCameras = 2;
const QString kConnection = QStringLiteral("saverTest");

// Takes two corners, not a corner and a size: rect(60, 20, 90, 60) starts at x 60 and ends at x
// 90.
std::unique_ptr<ROIInterface> rect(int left, int top, int right, int bottom)
{
    auto shape = std::make_unique<ClustomRect>();
    shape->setTopLeft(QPoint(left, top));
    shape->setBottomRight(QPoint(right, bottom));
    return shape;
}

// One camera as the editor holds it. The engine is built without training, so
// IsTrained() shows exactly which detections the saver trained.
struct CameraRig {
    CameraRig(int camera, QSqlDatabase db, const SystemParams& params, Clock& clock)
        : state(camera, kWidth, kHeight, false, 5)
        , active(camera)
        , edit(camera)
        , engine(state, active, params, clock)
    {
        state.LoadTemplates(kDetectCount);
        active.LoadRegionTable(db, kWidth, kHeight);
        // Copied after the table is loaded, so both sets start equal and an untouched rig counts
        // as unchanged.
        edit.CopyFrom(active);
    }
    // Members are built in the order declared here, and engine is handed state and active, so it
    // must stay below them. It gets active and not edit: an edit reaches detection only through a
    // save.
    CameraDetectionState state;
    RegionParamSet active;
    RegionParamSet edit;
    DetectionEngine engine;
};

class RegionSetSaverTest : public testing::Test {
protected:
    RegionSetSaverTest()
    {
        // Switches detections 0 and 1 on; a test that wants one off clears its entry before
        // save().
        params[119] = 1;
        params[120] = 1;
        {
            // This handle ends with the block; later code looks the connection up by name through
            // database().
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
            db.setDatabaseName(QStringLiteral("PARAM.db"));
            db.open();
        }
        for (int c = 0; c < kCameras; ++c)
            rigs.push_back(std::make_unique<CameraRig>(c, database(), params, clock));
    }
    ~RegionSetSaverTest() override
    {
        // The rigs were given database handles, so they go first. Qt wants no handle in use when
        // removeDatabase() drops the connection.
        rigs.clear();
        QSqlDatabase::database(kConnection).close();
        QSqlDatabase::removeDatabase(kConnection);
    }

    static QSqlDatabase database() { return QSqlDatabase::database(kConnection); }

    RegionSetSaver::Outcome save(QSqlDatabase db = database())
    {
        // The saver works on pointers into the rigs, so its changes are visible there afterwards.
        // It is built anew for each call and carries nothing from one save to the next.
        std::vector<RegionSetSaver::Camera> cameras;
        for (auto& rig : rigs)
            cameras.push_back({&rig->active, &rig->edit, &rig->engine});
        RegionSetSaver saver({&params, &prompt, &record, texts.lookup()}, db, kDetectCount);
        return saver.SlotSaveData(cameras, marks);
    }

    // The set as PARAM.db holds it now.
    std::unique_ptr<RegionParamSet> stored(int camera)
    {
        // Loads into a fresh set, so the result shows what was written and not what a rig still
        // holds in memory.
        auto set = std::make_unique<RegionParamSet>(camera);
        set->LoadRegionTable(database(), kWidth, kHeight);
        return set;
    }

    bool trained(int camera, int detect) const { return rigs[camera]->engine.IsTrained(detect); }

    SystemParams params;
    ManualClock clock;
    editortest::ScriptedPrompt prompt;
    editortest::RecordingRecord record;
    editortest::Texts texts;
    RetrainMarks marks;
    std::vector<std::unique_ptr<CameraRig>> rigs;
};

TEST_F(RegionSetSaverTest, NoChangeAsksNothingWritesNothingTrainsNothing)
{
    EXPECT_EQ(save(), RegionSetSaver::Outcome::NothingToSave);

    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(record.rows.isEmpty());
    for (int c = 0; c < kCameras; ++c)
        EXPECT_FALSE(trained(c, 0) || trained(c, 1)) << "camera " << c;
}

TEST_F(RegionSetSaverTest, DecliningKeepsActiveSetAndTable)
{
    // Only the edit set changes here, so a region in the active set or the table after the refusal
    // could only come from the saver.
    rigs[1]->edit.AppendRegion(0, rect(10, 10, 50, 50), 3, 25, 100, kFunctionDefect);
    prompt.answers = {false};

    EXPECT_EQ(save(), RegionSetSaver::Outcome::Declined);

    EXPECT_EQ(prompt.questions, QStringList{"是否保存参数的修改？"});
    EXPECT_EQ(rigs[1]->active.RegionCount(0), 0);
    EXPECT_EQ(stored(1)->RegionCount(0), 0);
    EXPECT_TRUE(record.rows.isEmpty());
    EXPECT_FALSE(trained(1, 0));
}

TEST_F(RegionSetSaverTest, SavingStoresTablesRecordsAndTrainsOnlyTheChangedCamera)
{
    rigs[1]->edit.AppendRegion(0, rect(10, 10, 50, 50), 3, 25, 100, kFunctionDefect);
    rigs[1]->edit.AppendRegion(1, rect(60, 20, 90, 60), 3, 25, 100, kFunctionIgnoreArea);
    prompt.answers = {true};

    EXPECT_EQ(save(), RegionSetSaver::Outcome::Saved);

    EXPECT_TRUE(rigs[1]->active.IsEqual(rigs[1]->edit));
    EXPECT_TRUE(stored(1)->IsEqual(rigs[1]->edit));
    EXPECT_EQ(stored(0)->RegionCount(0), 0);
    // The record counts from 1 where the code counts from 0: camera index 1 reads "camera 2" and
    // the first region "area 1". The values 3, 25, 100 come out as filter size, sensitivity and
    // alarm area, and an ignore area lists none of them.
    EXPECT_EQ(record.rows,
        (QStringList{"Detection Prod of camera 2 Added rectangular  area 1, function is Defect Detection,the "
                     "sensitivity is 25,, the filter size is 3, the alarm area is 100",
            "Detection Mold of camera 2 Added rectangular  area 1, function is Ignore Area"}));
    EXPECT_FALSE(rigs[1]->state.ActiveMask(0, 0).empty()) << "active masks rebuilt";
    EXPECT_TRUE(trained(1, 0) && trained(1, 1));
    // Camera 0 was not edited, so its models must be left alone.
    EXPECT_FALSE(trained(0, 0) || trained(0, 1));
    EXPECT_FALSE(marks.Any());
}

TEST_F(RegionSetSaverTest, OnlyEnabledDetectionsAreTrained)
{
    // Changed after the rigs were built, so the switch has to be read at save time. params[120]
    // stays 1 from the fixture, which keeps detection 1 on.
    params[119] = 0; // product detection off
    rigs[0]->edit.AppendRegion(1, rect(10, 10, 50, 50), 3, 25, 100, kFunctionDefect);
    prompt.answers = {true};

    EXPECT_EQ(save(), RegionSetSaver::Outcome::Saved);

    EXPECT_FALSE(trained(0, 0));
    EXPECT_TRUE(trained(0, 1));
}

TEST_F(RegionSetSaverTest, MarkedCameraIsTrainedEvenWithoutRegionChange)
{
    // A template was deleted: the models must forget it although no region changed.
    marks.Mark(0);

    // NothingToSave speaks of regions only; training can still have happened, as the next checks
    // show.
    EXPECT_EQ(save(), RegionSetSaver::Outcome::NothingToSave);

    EXPECT_TRUE(trained(0, 0) && trained(0, 1));
    EXPECT_FALSE(trained(1, 0));
    // The mark is used up by the training, so it does not linger for the next save.
    EXPECT_FALSE(marks.Marked(0));
    EXPECT_TRUE(prompt.questions.isEmpty());
}

TEST_F(RegionSetSaverTest, LocationIsTaughtAgainOnlyWhenAPositionRegionChanged)
{
    // Both cameras get the same rectangle and differ in the region's function, so the function
    // must be what decides whether the location is taught.
    rigs[0]->edit.AppendRegion(0, rect(20, 15, 140, 105), 3, 25, 100, kFunctionDefect);
    rigs[1]->edit.AppendRegion(0, rect(20, 15, 140, 105), 10, 10, 10, kFunctionPosition);
    prompt.answers = {true};

    EXPECT_EQ(save(), RegionSetSaver::Outcome::Saved);

    // Both locators exist, so the trained flag is the only difference; the assertion also guards
    // the dereference below.
    ASSERT_NE(rigs[0]->engine.Locate(0), nullptr);
    EXPECT_FALSE(rigs[0]->engine.Locate(0)->IsTrained());
    ASSERT_NE(rigs[1]->engine.Locate(0), nullptr);
    EXPECT_TRUE(rigs[1]->engine.Locate(0)->IsTrained());
}

TEST_F(RegionSetSaverTest, PairedDetectionCopyOnSave)
{
    struct Case {
        const char* name;
        int machineType;
        int productOn;
        int from;
        int to;
        bool copied;
    };
    // Each row sets the machine type and the product switch, then names the source and target
    // detection. The last two rows copy with the switch at 0, so it matters only on the standard
    // machine.
    const Case cases[] = {
        {"standard machine, product detection on", 0, 1, 0, 1, true},
        {"standard machine, product detection off", 0, 0, 0, 1, false},
        {"two-colour machine: right mould from left mould", 1, 0, 1, 3, true},
        {"turntable machine: right product from left product", 2, 0, 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        params[127] = 1;
        params[133] = c.productOn;
        params[189] = c.machineType;
        CameraRig& rig = *rigs[0];
        // Clears all detections, not just kDetectCount, because targets go up to 3. The active set
        // still holds the previous case's regions: in the second case detection 1 has the copy
        // from the first, and the save must bring it back to 0.
        for (int d = 0; d < RegionParamSet::kDetections; ++d)
            rig.edit.ClearDetection(d);
        rig.edit.AppendRegion(c.from, rect(10, 10, 50, 50), 4, 30, 120, kFunctionDefect);
        prompt.answers = {true};

        EXPECT_EQ(save(), RegionSetSaver::Outcome::Saved);

        EXPECT_EQ(rig.active.RegionCount(c.to), c.copied ? 1 : 0);
        EXPECT_EQ(stored(0)->RegionCount(c.to), c.copied ? 1 : 0);
        EXPECT_TRUE(rig.edit.IsEqual(rig.active)) << "edit set refreshed from the active set";
        if (c.copied) {
            EXPECT_TRUE(rig.active.Shape(c.to, 0)->IsSameAs(*rig.active.Shape(c.from, 0)));
            // 30 is the second of the values 4, 30, 120 given to the source region, so the copy
            // carries parameters as well as shape.
            EXPECT_EQ(rig.active.p2[c.to][0], 30);
            EXPECT_FALSE(rig.state.ActiveMask(c.to, 0).empty());
        }
    }
}

TEST_F(RegionSetSaverTest, FailedSaveKeepsStoredRegionsActiveAndReportsFailure)
{
    rigs[1]->edit.AppendRegion(0, rect(10, 10, 50, 50), 3, 25, 100, kFunctionDefect);
    prompt.answers = {true};
    const QString readOnly = QStringLiteral("saverReadOnly");
    {
        // A second connection to the same file that can read the table but not write it, which
        // makes the save fail after the user has agreed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), readOnly);
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        ASSERT_TRUE(db.open());
        EXPECT_EQ(save(db), RegionSetSaver::Outcome::SaveFailed);
        db.close();
    }
    // Comes after the block, once db is gone, since Qt expects no open handle on a connection
    // being removed.
    QSqlDatabase::removeDatabase(readOnly);

    EXPECT_EQ(rigs[1]->active.RegionCount(0), 0) << "detection runs on what PARAM.db holds";
    EXPECT_EQ(rigs[1]->edit.RegionCount(0), 1) << "the edit survives for another try";
    EXPECT_TRUE(record.rows.isEmpty()) << "no record of a change that did not happen";

    prompt.answers = {true};
    // Uses the writable connection again. No region is added before this call, so success depends
    // on the edit set having kept the first one.
    EXPECT_EQ(save(), RegionSetSaver::Outcome::Saved);
    EXPECT_EQ(stored(1)->RegionCount(0), 1);
}

} // namespace
