/*
 * Tests how RegionParamSet keeps regions in memory and in an SQLite table of name and value rows,
 * one table for each camera. A detect row holds a detection's region count and eight reserved
 * numbers; a ROI row holds p1, p2, p3, function, kind, output choice and then the shape's own
 * text. The database tests put rows in by hand or save a set, and compare the raw text as well as
 * the loaded fields, so a change of the stored layout is noticed even if loading and saving still
 * agree with each other.
 */
#include "vision/RegionParamSet.h"
#include "vision/Circle.h"
#include "vision/ClustomRect.h"
#include "vision/RePolygon.h"

#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A PARAM.db file in the test's working directory, opened on its own connection.
class ParamDb : public testing::Test {
protected:
    void SetUp() override
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
        db_.setDatabaseName(QStringLiteral("PARAM.db"));
        ASSERT_TRUE(db_.open()) << db_.lastError().text().toStdString();
    }
    // The member has to let go of the connection before removeDatabase, since Qt regards it as in
    // use while a QSqlDatabase object still refers to it.
    void TearDown() override
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("dbIn"));
    }

    void Exec(const QString& sql)
    {
        QSqlQuery query(db_);
        ASSERT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }
    void CreateTable(int camera = 0) { Exec(RegionParamSet::CreateTableStatement(camera)); }
    // SQL cannot bind a table name, so that goes into the text. Name and value are bound and need
    // no quoting.
    void Put(const QString& name, const QString& value, int camera = 0)
    {
        QSqlQuery query(db_);
        query.prepare(QStringLiteral("insert into %1 values(?, ?)").arg(RegionParamSet::TableName(camera)));
        query.addBindValue(name);
        query.addBindValue(value);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }
    // The table must exist, or the query fails the test. A map makes comparisons independent of
    // the row order.
    QMap<QString, QString> Rows(int camera = 0)
    {
        QMap<QString, QString> rows;
        QSqlQuery query(db_);
        EXPECT_TRUE(
            query.exec(QStringLiteral("select name, value from %1").arg(RegionParamSet::TableName(camera))));
        while (query.next())
            rows.insert(query.value(0).toString(), query.value(1).toString());
        return rows;
    }

    QSqlDatabase db_;
};

// The corners are kept as given: Rect(50, 50, 100, 100) is saved as "0 50 50 100 100".
std::unique_ptr<ClustomRect> Rect(int left, int top, int right, int bottom)
{
    auto rect = std::make_unique<ClustomRect>();
    rect->setTopLeft(QPoint(left, top));
    rect->setBottomRight(QPoint(right, bottom));
    return rect;
}

} // namespace

// Camera 0 has no table and camera 3 an empty one. Loading succeeds for both and also writes:
// eight detect rows appear, each with a bare count of 0.
TEST_F(ParamDb, MissingOrEmptyTableLoadsWithoutRegionsAndGainsDetectRows)
{
    for (int camera : {0, 3}) {
        if (camera == 3)
            CreateTable(3); // present but empty
        RegionParamSet set(camera);
        EXPECT_TRUE(set.LoadRegionTable(db_, kWidth, kHeight));
        for (int d = 0; d < RegionParamSet::kDetections; ++d)
            EXPECT_EQ(0, set.RegionCount(d));
        const auto rows = Rows(camera);
        EXPECT_EQ(8, rows.size()) << camera;
        for (int d = 0; d < RegionParamSet::kDetections; ++d)
            EXPECT_EQ(QString("0"), rows.value(QString("detect%1").arg(d))) << camera << "/" << d;
    }
}

// In "3 25 100 0 1 0 0 50 50 100 100" the first three numbers are p1 to p3, followed by function
// 0, kind 1 and output 0; the rest is the shape's text as ToText returns it. A polygon's text
// starts with its vertex count, and a circle packs two numbers into its last one: 30 * 65536 + 80
// = 1966160.
TEST_F(ParamDb, LoadsStoredRegionRows)
{
    CreateTable();
    Put("detect0", "5 1 2 3 4 5 6 7 8");
    Put("ROI0-0", "3 25 100 0 1 0 0 50 50 100 100");
    Put("ROI0-1", QString("1 2 3 6 4 12 0 200 150 %1").arg(30 * 65536 + 80));
    Put("ROI0-2", "5 6 7 1 2 3 3 10 10 60 10 35 50 ");
    Put("ROI0-3", "9 9 9 4 3 0 0 20 20 40 40");
    // ROI0-4 is missing: it loads as the default region.
    Put("detect1", "2");

    RegionParamSet set(0);
    ASSERT_TRUE(set.LoadRegionTable(db_, kWidth, kHeight));
    ASSERT_EQ(5, set.RegionCount(0));
    EXPECT_EQ((std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8}), set.reserved[0]);
    EXPECT_EQ((std::array<int, 8>{}), set.reserved[1]); // missing numbers read as 0

    const struct {
        int p1, p2, p3, function, kind, output, shapeKind;
        QString text;
    } expected[] = {
        {3, 25, 100, 0, 1, 0, 1, "0 50 50 100 100"},
        {1, 2, 3, 6, 4, 0, 4, QString("0 200 150 %1").arg(30 * 65536 + 80)}, // output 12 becomes 0
        {5, 6, 7, 1, 2, 3, 2, "3 10 10 60 10 35 50 "},
        {9, 9, 9, 4, 3, 0, 1, "0 20 20 40 40"}, // kind 3 is a rectangle
        {3, 25, 100, 0, 1, 0, 1, "0 50 50 100 100"},
    };
    for (int i = 0; i < 5; ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(e.p1, set.p1[0][i]) << i;
        EXPECT_EQ(e.p2, set.p2[0][i]) << i;
        EXPECT_EQ(e.p3, set.p3[0][i]) << i;
        EXPECT_EQ(e.function, set.function[0][i]) << i;
        EXPECT_EQ(e.kind, set.kind[0][i]) << i;
        // Unlike the other fields, outputChoice has no detection index, only the region number.
        EXPECT_EQ(e.output, set.outputChoice[i]) << i;
        EXPECT_EQ(e.shapeKind, set.Shape(0, i)->ShapeKind()) << i;
        EXPECT_EQ(e.text, set.Shape(0, i)->ToText()) << i;
    }
    // detect1 counts two regions, neither row exists: defaults, nothing written.
    EXPECT_EQ(2, set.RegionCount(1));
    EXPECT_FALSE(Rows().contains("ROI1-0"));
}

// Counts of 51 and -1 both read as no regions. The vertex count of 9000 makes only its own region
// fall back to the default rectangle, while the next one loads normally. The call returns false,
// yet the set holds whatever could be read.
TEST_F(ParamDb, DamagedRowsAreReportedAndDoNotOverflow)
{
    CreateTable();
    Put("detect0", "51 0 0 0 0 0 0 0 0");
    Put("ROI0-0", "1 1 1 1 1 1 0 10 10 20 20");
    Put("detect1", "-1");
    Put("detect2", "2");
    Put("ROI2-0", "3 25 100 0 2 0 9000 10 10 20 20 30 30 ");
    Put("ROI2-1", "3 25 100 0 2 0 3 10 10 60 10 35 50 ");

    RegionParamSet set(0);
    EXPECT_FALSE(set.LoadRegionTable(db_, kWidth, kHeight));
    EXPECT_EQ(0, set.RegionCount(0));
    EXPECT_EQ(0, set.RegionCount(1));
    ASSERT_EQ(2, set.RegionCount(2));
    EXPECT_EQ(ROIInterface::kRectangle, set.Shape(2, 0)->ShapeKind()); // the default region
    EXPECT_EQ(QString("0 50 50 100 100"), set.Shape(2, 0)->ToText());
    EXPECT_EQ(QString("3 10 10 60 10 35 50 "), set.Shape(2, 1)->ToText());
    // Damaged rows stay as they are until the next save.
    EXPECT_EQ(QString("51 0 0 0 0 0 0 0 0"), Rows().value("detect0"));
}

TEST_F(ParamDb, SaveWritesTheStoredLayoutAndDeletesDroppedRegions)
{
    RegionParamSet set(0);
    ASSERT_TRUE(set.LoadRegionTable(db_, kWidth, kHeight));
    // Left edge 50 + i and p2 = 25 + i show in each saved row which region it came from.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(set.AppendRegion(0, Rect(50 + i, 50, 100, 100), 3, 25 + i, 100, kFunctionDefect));
    auto circle = std::make_unique<Circle>();
    circle->SetGeometry(200, 150, 80, 30);
    ASSERT_TRUE(set.AppendRegion(1, std::move(circle), 1, 50 << 8, 500, kFunctionSpot));
    set.outputChoice[0] = 4;
    set.reserved[1][7] = 9;
    ASSERT_TRUE(set.SaveRegionTable(db_));

    auto rows = Rows();
    EXPECT_EQ(QString("5 0 0 0 0 0 0 0 0"), rows.value("detect0"));
    EXPECT_EQ(QString("1 0 0 0 0 0 0 0 9"), rows.value("detect1"));
    EXPECT_EQ(QString("3 25 100 0 1 4 0 50 50 100 100"), rows.value("ROI0-0"));
    EXPECT_EQ(QString("3 29 100 0 1 0 0 54 50 100 100"), rows.value("ROI0-4"));
    // 50 << 8 is 12800. The output 4 appears here too because region 0 of both detections shares
    // outputChoice[0].
    EXPECT_EQ(QString("1 12800 500 1 4 4 0 200 150 %1").arg(30 * 65536 + 80), rows.value("ROI1-0"));

    // The higher index goes first, since removing 1 would move region 4 to index 3. The former
    // regions 0, 2 and 3 remain and take rows 0 to 2, so rows 3 and 4 have to be deleted.
    set.RemoveRegion(0, 4);
    set.RemoveRegion(0, 1);
    ASSERT_TRUE(set.SaveRegionTable(db_));
    rows = Rows();
    EXPECT_EQ(QString("3 0 0 0 0 0 0 0 0"), rows.value("detect0"));
    EXPECT_FALSE(rows.contains("ROI0-3"));
    EXPECT_FALSE(rows.contains("ROI0-4"));
    EXPECT_EQ(QString("3 27 100 0 1 0 0 52 50 100 100"), rows.value("ROI0-1"));
    EXPECT_EQ(QString("3 28 100 0 1 0 0 53 50 100 100"), rows.value("ROI0-2"));

    RegionParamSet reloaded(0);
    ASSERT_TRUE(reloaded.LoadRegionTable(db_, kWidth, kHeight));
    EXPECT_TRUE(reloaded.IsEqual(set));
}

// The text must come back unchanged, including the polygon's trailing space and the sign of -5 *
// 65536 + 95 = -327585. Comparing whole maps also catches added rows. ROI0-0 and ROI1-0 carry the
// same output because they share one outputChoice entry.
TEST_F(ParamDb, StoredRowsSurviveALoadSaveRoundTrip)
{
    CreateTable(2);
    const QMap<QString, QString> stored{
        {"detect0", "3 0 0 0 0 0 0 0 0"},
        {"detect1", "1 4 0 0 0 0 0 0 1"},
        {"detect2", "0 0 0 0 0 0 0 0 0"},
        {"detect3", "0 0 0 0 0 0 0 0 0"},
        {"detect4", "0 0 0 0 0 0 0 0 0"},
        {"detect5", "0 0 0 0 0 0 0 0 0"},
        {"detect6", "0 0 0 0 0 0 0 0 0"},
        {"detect7", "0 0 0 0 0 0 0 0 0"},
        {"ROI0-0", "3 25 100 0 1 2 0 50 50 100 100"},
        {"ROI0-1", QString("6553650 80 500 1 4 0 0 320 240 %1").arg(20 * 65536 + 100)},
        {"ROI0-2", "1 25 1 7 2 0 4 100 100 200 100 200 200 100 200 "},
        {"ROI1-0",
            QString("%1 %2 %3 9 1 2 0 10 10 600 400").arg(-5 * 65536 + 95).arg(2 * 65536 + 80).arg(120)},
    };
    for (auto it = stored.begin(); it != stored.end(); ++it)
        Put(it.key(), it.value(), 2);

    RegionParamSet set(2);
    ASSERT_TRUE(set.LoadRegionTable(db_, kWidth, kHeight));
    ASSERT_TRUE(set.SaveRegionTable(db_));
    EXPECT_EQ(stored, Rows(2));
}

// In SQLite, raise(abort) undoes only the refused statement and leaves earlier ones of the
// transaction in place, so the save has to roll those back itself. The table name in the trigger
// must match TableName(0).
TEST_F(ParamDb, FailedSaveLeavesTheStoredRowsAsTheyWere)
{
    RegionParamSet set(0);
    ASSERT_TRUE(set.LoadRegionTable(db_, kWidth, kHeight));
    ASSERT_TRUE(set.AppendRegion(0, Rect(50, 50, 100, 100), 3, 25, 100, kFunctionDefect));
    ASSERT_TRUE(set.SaveRegionTable(db_));
    const auto before = Rows();

    // The third region row cannot be written: nothing of the save may stay behind.
    Exec("create trigger refuse before insert on cammer0 when new.name = 'ROI0-2' "
         "begin select raise(abort, 'refused'); end");
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(set.AppendRegion(0, Rect(60, 60, 120, 120), 3, 30, 100, kFunctionDefect));
    // Now ROI0-0 differs from its stored row as well, so a partly kept save could show in an old
    // row and not only in new ones.
    set.p2[0][0] = 99;
    EXPECT_FALSE(set.SaveRegionTable(db_));
    EXPECT_EQ(before, Rows());
}

TEST_F(ParamDb, SaveRecreatesMissingRows)
{
    RegionParamSet set(1);
    ASSERT_TRUE(set.AppendRegion(0, Rect(50, 50, 100, 100), 3, 25, 100, kFunctionDefect));
    // Never loaded: neither the table nor its detect rows exist yet.
    ASSERT_TRUE(set.SaveRegionTable(db_));
    const auto rows = Rows(1);
    // Eight detect rows and ROI0-0.
    EXPECT_EQ(9, rows.size());
    EXPECT_EQ(QString("1 0 0 0 0 0 0 0 0"), rows.value("detect0"));
}

// CopyFrom restores equality before each further change, so each failed comparison has a single
// cause: a moved shape, a different output choice or a copied detection.
TEST(RegionParamSet, CopiesAreDeepAndCompareEqual)
{
    RegionParamSet active(2);
    auto polygon = std::make_unique<RePolygon>();
    polygon->SetVertices({{10, 10}, {60, 10}, {35, 50}});
    ASSERT_TRUE(active.AppendRegion(0, std::move(polygon), 1, 2, 3, kFunctionSimilarity));
    ASSERT_TRUE(active.AppendRegion(0, Rect(5, 5, 50, 50), 4, 5, 6, kFunctionIgnoreArea));
    active.outputChoice[1] = 7;
    active.reserved[3][2] = 11;

    RegionParamSet edit;
    edit.CopyFrom(active);
    EXPECT_TRUE(edit.IsEqual(active));
    // Equal content behind different pointers: a shape shared by both sets would move in both when
    // edit translates it.
    EXPECT_NE(active.Shape(0, 0), edit.Shape(0, 0));

    edit.Shape(0, 1)->Translate(1, 0, kWidth, kHeight);
    EXPECT_FALSE(edit.IsEqual(active));
    edit.CopyFrom(active);
    edit.outputChoice[1] = 0;
    EXPECT_FALSE(edit.IsEqual(active));
    edit.CopyFrom(active);
    edit.CopyDetection(0, 1);
    EXPECT_FALSE(edit.IsEqual(active));
    EXPECT_EQ(2, edit.RegionCount(1));
    EXPECT_TRUE(edit.Shape(1, 0)->IsSameAs(*active.Shape(0, 0)));
    EXPECT_EQ(kFunctionIgnoreArea, edit.function[1][1]);
}

// Region i gets p1 = i and left edge 10 * i + 5, so the values tell where a region came from.
// Removing index 1 leaves p1 at 0, 2, 3 and sets the freed fourth slot back to 0.
TEST(RegionParamSet, RemovingARegionMovesTheLaterOnesUp)
{
    RegionParamSet set;
    for (int d : {0, 1}) {
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(set.AppendRegion(d, Rect(10 * i + 5, 5, 10 * i + 9, 9), i, 0, 0, kFunctionDefect));
    }
    set.outputChoice = {0, 1, 2, 3};
    set.RemoveRegion(1, 1);
    EXPECT_EQ(3, set.RegionCount(1));
    EXPECT_EQ((std::array<int, 4>{0, 2, 3, 0}),
        (std::array<int, 4>{set.p1[1][0], set.p1[1][1], set.p1[1][2], set.p1[1][3]}));
    EXPECT_EQ(1, set.outputChoice[1]); // only detection 0 moves the output choices
    set.RemoveRegion(0, 1);
    EXPECT_EQ(2, set.outputChoice[1]);
    // 25 is 10 * 2 + 5, so the shape of the former region 2 moved together with its numbers.
    EXPECT_EQ(25, set.Shape(0, 1)->left());
    EXPECT_EQ(0, set.outputChoice[3]);

    // Fills detection 2 to its limit, after which one more region has to be refused.
    for (int i = 0; i < RegionParamSet::kMaxRegions; ++i)
        set.AppendRegion(2, Rect(5, 5, 9, 9), 0, 0, 0, kFunctionDefect);
    EXPECT_FALSE(set.AppendRegion(2, Rect(5, 5, 9, 9), 0, 0, 0, kFunctionDefect));
}
