/*
 * Runs the real judging engine on sample pictures and follows its verdicts into the database, with
 * no hand-made results in between. Each Detect call checks the day, prepares the record, lets the
 * engine judge a frame and write its row through the result store, and then counts the verdict for
 * the hour. The tests query the result and counter tables to check the stored text and the split
 * at midnight. Engine, store and counters share the rig's clock, so one change of time reaches
 * them all.
 */
#include "results/HourlyCounterStore.h"
#include "results/TemperatureChartData.h"
#include "tests/results/Sqlite3Cli.h"
#include "tests/vision/EngineRig.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

namespace {

constexpr int kCavity = 1;

// The first simulated camera judged for real, its rows written by the result store.
class JudgedRows : public testing::Test {
protected:
    void SetUp() override
    {
        clean = enginerig::SamplePicture("template0.bmp");
        stuck = enginerig::SamplePicture("template1.bmp");
        ASSERT_FALSE(clean.empty()) << "sample pictures missing: build the sample_images target";
        QDir().mkpath(QStringLiteral("cammer12"));
        ASSERT_TRUE(cv::imwrite("cammer12/template0.bmp", clean));
        for (const QRect& cavity : enginerig::Cavities())
            rig.Add(kCavity, cavity, kFunctionDefect, 3, 25, 100);
        rig.Add(kCavity, QRect(480, 200, 960, 680), kFunctionPosition, 10, 10, 10);
        rig.Add(kCavity, QRect(100, 100, 200, 200), kFunctionSimilarity, 0, 80, 0);

        // Opening the counters creates the result file when it is missing, so it comes before the
        // store starts loading from it.
        ASSERT_TRUE(counters.open());
        store.startupInit();
        ASSERT_TRUE(QTest::qWaitFor([this] { return store.loaded(); }, 10000));

        rig.sink = &store;
        rig.Build(clean.cols, clean.rows);
    }

    // What the controller does around one camera's detection of a new cycle.
    void Detect(const QDateTime& cycleStart, int camera, const cv::Mat& frame)
    {
        // The day check must come before the engine writes. count() would rotate the files too,
        // but only after this cycle's row had gone into the old day's file.
        counters.dayCheck();
        // Starts from the store's current record and changes only the cycle and camera, so its
        // other fields keep their values.
        ResultRecord r = store.record();
        r.cycleStart = cycleStart;
        r.camera = camera;
        store.setRecord(r);
        rig.Detect(kCavity, frame);
        counters.count(rig.clock.now().time().hour(), rig.state->cameraOk, camera, kCavity);
    }

    // Rebuilds the expected roi_detail text from the engine's latest outcomes: four regions with
    // their measured value, then an empty list for the fifth. Call it right after the detection it
    // describes, since it reads the rig's current state.
    QString Details() const
    {
        QStringList regions;
        for (int i = 0; i < 4; ++i)
            regions << QStringLiteral("[0,%1,25,100,3]")
                           .arg(rig.state->Outcomes(kCavity)[static_cast<size_t>(i)].value);
        return QStringLiteral("[%1,[]]").arg(regions.join(QLatin1Char(',')));
    }

    cv::Mat clean;
    cv::Mat stuck;
    // Order matters: store and counters are built from rig.clock, and the counters' callback uses
    // store. Destruction runs in reverse, so neither loses what it refers to.
    enginerig::Rig rig;
    TemperatureChartData store{rig.clock};
    HourlyCounterStore counters{rig.clock, 2, 2, [this] { store.clearDayMaps(); }};
};

// The clock runs from 10:00:00.000 to .500 for the first detection and to 10:00:02.000 for the
// second, whose cycle start is the same instant. One failed region makes the first row's result 0,
// so hour 10 ends with one pass and one NG.
TEST_F(JudgedRows, ReadBackInTheStoredForm)
{
    const QDateTime cycle = rig.clock.now();
    rig.clock.advance(500);
    Detect(cycle, 0, stuck);
    const QString stuckDetails = Details();
    rig.clock.advance(1500);
    Detect(cycle.addSecs(2), 0, clean);
    const QString cleanDetails = Details();

    EXPECT_EQ(sqlite3cli::query(resreport::kFileName, QStringLiteral("select * from res_report")),
        QStringList({QStringLiteral("1|2026-01-05 10:00:00.000|2026-01-05 10:00:00.500|0|1|%1|[1,0,1,1,1]|0|"
                                    "Regular recording")
                         .arg(stuckDetails),
            QStringLiteral("2|2026-01-05 10:00:02.000|2026-01-05 10:00:02.000|0|1|%1|[1,1,1,1,1]|1|")
                .arg(cleanDetails)}));
    // Guards against a measured value that never changes, which would let the row comparison pass
    // for both pictures.
    EXPECT_NE(stuckDetails, cleanDetails);
    EXPECT_EQ(sqlite3cli::query(resreport::kFileName,
                  QStringLiteral("select value1, value2 from resstatistics where name='C0_D1'")),
        QStringList({"0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 |"
                     "0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 "}));
}

TEST_F(JudgedRows, TheDayChangeMovesTheRowsUnderTheOldDate)
{
    rig.clock.setNow(QDateTime(QDate(2026, 1, 5), QTime(23, 59, 59)));
    Detect(rig.clock.now(), 1, stuck);
    rig.clock.setNow(QDateTime(QDate(2026, 1, 6), QTime(0, 0, 10)));
    Detect(rig.clock.now(), 1, clean);

    const QString archive = QStringLiteral("ResStatistics/2026-01-05.db");
    ASSERT_TRUE(QFileInfo::exists(archive));
    EXPECT_EQ(
        sqlite3cli::query(archive, QStringLiteral("select roundstart, idx_camera, result from res_report")),
        QStringList({"2026-01-05 23:59:59.000|1|0"}));
    EXPECT_EQ(sqlite3cli::query(resreport::kFileName,
                  QStringLiteral("select roundstart, idx_camera, result from res_report")),
        QStringList({"2026-01-06 00:00:10.000|1|1"}));
    // Today's verdicts start over with the new file.
    EXPECT_EQ(store.liveResults().size(), 5);
    // Keys are sorted and begin with the time, so a leftover from the old date would come first.
    EXPECT_TRUE(store.liveResults().firstKey().startsWith(QStringLiteral("T:2026-01-06")));
}

} // namespace
