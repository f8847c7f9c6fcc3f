// The structure check as the detection driver runs it: which "Defect" regions
// have it, and that region rows written by an older installation judge as before.
#include "tests/vision/EngineRig.h"

#include "tests/support/PropertySeeds.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kCavity = 1;
// Both regions see the same steel and get the same faint part in the same place.
const cv::Rect kOld(40, 60, 240, 200); // a row of an older installation: P2 = 25
// Same size as kOld and clear of it: kOld covers x 40 to 279, kNew 340 to 579. One tile therefore
// fits both, and paint laid in one region never reaches the other.
const cv::Rect kNew(340, 60, 240, 200); // a new region's row: P2 = 25 with the structure bit
// Counted from a region's top-left corner. A disc of radius 16 here stays clear of the ring Steel
// draws around (60, 60).
const cv::Point kPartAt(120, 90); // inside each region

// Paints one textured tile and copies it into both regions, so a difference between their verdicts
// can't come from the steel. The scene stays in floats, and rounding to grey levels waits until
// Shot.
cv::Mat1f Steel(cv::RNG& rng)
{
    cv::Mat1f tile(kOld.size());
    rng.fill(tile, cv::RNG::NORMAL, 0, 6);
    cv::GaussianBlur(tile, tile, cv::Size(0, 0), 1.2);
    tile += 110;
    cv::circle(tile, cv::Point(60, 60), 12, cv::Scalar(80), 2, cv::LINE_AA);
    cv::GaussianBlur(tile, tile, cv::Size(0, 0), 0.7);
    cv::Mat1f scene(kHeight, kWidth, 90.0f);
    tile.copyTo(scene(kOld));
    tile.copyTo(scene(kNew));
    return scene;
}

// Each call draws fresh noise from the shared generator, so two shots of one scene differ and the
// order of the calls decides each picture. The scene itself is left as it was.
cv::Mat1b Shot(const cv::Mat1f& scene, cv::RNG& rng)
{
    cv::Mat1f noise(scene.size());
    rng.fill(noise, cv::RNG::NORMAL, 0, 2);
    cv::Mat1b shot;
    cv::Mat(scene + noise).convertTo(shot, CV_8U);
    return shot;
}

// A matte part 14 levels above the steel, its outline soft.
void LayFaintPart(cv::Mat1f& scene)
{
    for (const cv::Rect& region : {kOld, kNew})
        cv::circle(scene, region.tl() + kPartAt, 16, cv::Scalar(124), cv::FILLED, cv::LINE_AA);
}

class StructureCheckEngine : public testing::Test {
protected:
    void SetUp() override
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
        db_.setDatabaseName(QStringLiteral("PARAM.db"));
        ASSERT_TRUE(db_.open()) << db_.lastError().text().toStdString();
        QSqlQuery query(db_);
        ASSERT_TRUE(query.exec(RegionParamSet::CreateTableStatement(0)));
        auto put = [&](const QString& name, const QString& value) {
            query.prepare(QStringLiteral("insert into cammer0 values(?, ?)"));
            query.addBindValue(name);
            query.addBindValue(value);
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        };
        // The last four numbers are the left, top, right and bottom edges, not a width and height.
        // kOld with P2 = 25 gives "3 25 100 0 1 0 0 40 60 280 260".
        auto row = [](int p2, const cv::Rect& r) {
            return QStringLiteral("3 %1 100 0 1 0 0 %2 %3 %4 %5")
                .arg(p2)
                .arg(r.x)
                .arg(r.y)
                .arg(r.x + r.width)
                .arg(r.y + r.height);
        };
        put(QStringLiteral("detect1"), QStringLiteral("2"));
        put(QStringLiteral("ROI1-0"), row(25, kOld));
        put(QStringLiteral("ROI1-1"), row(25 | kDefectStructureBit, kNew));
    }
    void TearDown() override
    {
        // Qt wants no QSqlDatabase object left on a connection when it is removed, so the member
        // is replaced by an empty one before removeDatabase.
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("dbIn"));
    }

    QSqlDatabase db_;
};

} // namespace

TEST_F(StructureCheckEngine, OlderRowsJudgeAsBeforeAndNewRowsSeeFaintParts)
{
    const testsupport::SeedBatch seeds = testsupport::seedBatch(1);
    SCOPED_TRACE("seed " + std::to_string(seeds.base));
    cv::RNG rng(seeds.base);
    enginerig::Rig rig;
    ASSERT_TRUE(rig.regions.LoadRegionTable(db_, kWidth, kHeight));
    ASSERT_EQ(2, rig.regions.RegionCount(kCavity));
    EXPECT_EQ(25, rig.regions.p2[kCavity][0]);
    EXPECT_TRUE(DefectChecksStructure(rig.regions.p2[kCavity][1]));
    rig.Build(kWidth, kHeight);
    const cv::Mat1f steel = Steel(rng);
    std::vector<cv::Mat1b> templates;
    for (int t = 0; t < 5; ++t) {
        templates.push_back(Shot(steel, rng));
        ASSERT_TRUE(rig.state->SetTemplate(kCavity, t, templates.back()));
    }
    rig.engine->TrainDetection(kCavity);
    // Region 0 has a structure object too, but without the bit in its P2 it must stay untrained.
    ASSERT_NE(nullptr, rig.engine->Structure(kCavity, 0));
    EXPECT_FALSE(rig.engine->Structure(kCavity, 0)->IsTrained());
    EXPECT_TRUE(rig.engine->Structure(kCavity, 1)->IsTrained());

    // What the old region is judged against: the grey band alone, as it always was.
    DefectModel band;
    // Built from the same five templates, cropped to kOld, and the same sensitivity of 25, so the
    // engine's outcome can be compared exactly and not just roughly.
    ASSERT_TRUE(band.Init(kOld.width, kOld.height, cv::Mat1b(kOld.size(), uchar(255))));
    for (const cv::Mat1b& t : templates)
        band.AddSample(t(kOld));
    band.Finish(25, 0);
    RegionJudge judge;
    DefectLimits limits;

    cv::Mat1f scene = steel.clone();
    LayFaintPart(scene);
    // The clean steel comes first and the faint part second. The checks after the loop depend on
    // this order, because the outcomes then still belong to the last frame.
    for (const cv::Mat1b& frame : {Shot(steel, rng), Shot(scene, rng)}) {
        rig.Detect(kCavity, frame);
        const auto& outcomes = rig.state->Outcomes(kCavity);
        RegionResult before;
        cv::Mat1b overlayBefore(kOld.size());
        // The region is passed as a crop with its corner kOld.tl(), which brings the alarms into
        // frame coordinates, like those of the engine.
        judge.JudgeDefect(band, frame(kOld), limits, kOld.tl(), overlayBefore, before);
        EXPECT_EQ(before.ok, outcomes[0].ok);
        EXPECT_EQ(before.value, outcomes[0].value);
        ASSERT_EQ(before.alarmCount, outcomes[0].alarmCount);
        for (int a = 0; a < before.alarmCount; ++a)
            EXPECT_EQ(before.alarms[a], outcomes[0].alarms[a]);
        EXPECT_EQ(0, cv::norm(overlayBefore, rig.state->Overlay()(kOld), cv::NORM_INF));
        // The result row says the sensitivity, not the stored bit.
        ASSERT_FALSE(rig.results.rows.empty());
        EXPECT_EQ(25, rig.results.rows.back().regionDetails[1][2]);
    }
    const auto& outcomes = rig.state->Outcomes(kCavity);
    EXPECT_TRUE(outcomes[0].ok) << "the grey band misses the faint part: " << outcomes[0].value;
    EXPECT_FALSE(outcomes[1].ok);
    // The box is 40 x 40 around the part's centre. The disc of radius 16 covers about 800 pixels,
    // so more than 100 marked ones ask for roughly an eighth of it.
    EXPECT_GT(cv::countNonZero(
                  rig.state->Overlay()(cv::Rect(kNew.tl() + kPartAt - cv::Point(20, 20), cv::Size(40, 40)))),
        100);
}
