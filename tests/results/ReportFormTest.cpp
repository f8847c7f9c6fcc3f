/*
 * Checks the result form from the single row up to the widget. Parameterised cases feed
 * reportRowFor() a function number with two raw parameters and compare the limits it derives. The
 * model tests pass such rows through setRows() and read them back by role and index, including
 * indexes outside the table, and count the reset signals. The last test lays the form out inside a
 * parent widget and measures its columns.
 */
#include "results/CameraReportForm_Model.h"
#include "results/ui/CameraReportForm.h"

#include <QColor>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

struct RowCase {
    int function;
    int p2;
    int p3;
    const char* tool;
    double lower;
    double upper;
};

class ReportRowLimits : public testing::TestWithParam<RowCase> { };

TEST_P(ReportRowLimits, FollowTheFunction)
{
    const RowCase& c = GetParam();
    // The first argument is a zero-based position and the form counts from one, so 4 must come out
    // as number 5.
    const ReportRow row = reportRowFor(4, c.function, c.p2, c.p3, 77, false);
    EXPECT_EQ(row.number, 5);
    EXPECT_EQ(row.tool, QString::fromUtf8(c.tool));
    EXPECT_EQ(row.lower, c.lower);
    EXPECT_EQ(row.upper, c.upper);
    EXPECT_EQ(row.value, 77);
    EXPECT_FALSE(row.passed);
}

// Temperature limits sit in the low halves; the high halves hold other settings.
constexpr int kLowMinus40 = (2 << 16) | 0xFFD8;
// Only the low 16 bits may reach the limit, so the 20 in the high half must vanish and leave 600.
// The lower limit also needs its sign: 0xFFD8 is 65496 unsigned but -40 as a signed 16-bit number,
// so masking alone would fail the function 9 case.
constexpr int kHigh600 = (20 << 16) | 600;

// Unused parameters are mostly non-zero so that a wrong pick shows. Function 6 takes p2 as its
// lower limit and must ignore the 7 in p3; functions 0, 4, 5, 7 and 8 take p3 as the upper limit
// and leave the lower at 0.
INSTANTIATE_TEST_SUITE_P(Functions, ReportRowLimits,
    testing::Values(RowCase{0, 30, 100, "缺陷检测", 0, 100}, RowCase{1, 80, 500, "斑点检测", 80, 500},
        RowCase{4, 80, 300, "黑斑面积", 0, 300}, RowCase{5, 80, 300, "白斑面积", 0, 300},
        RowCase{6, 85, 7, "相似度", 85, 0}, RowCase{7, 128, 3, "白斑个数", 0, 3},
        RowCase{8, 1, 2, "缺陷检测", 0, 2}, RowCase{9, kLowMinus40, kHigh600, "温度报警", -40, 600},
        RowCase{2, 0, 0, "忽略区域", 0, 0}, RowCase{3, 0, 0, "目标定位", 0, 0},
        RowCase{10, 0, 0, "角度矫正", 0, 0}),
    [](const testing::TestParamInfo<RowCase>& info) {
        // Test names must be unique and ASCII. The tool text is neither, since functions 0 and 8
        // share one, so the number is used.
        return "Function" + std::to_string(info.param.function);
    });

// Lets a test hold an index the way a view may keep one across a reset.
struct ExposedModel : CameraReportForm_Model {
    using CameraReportForm_Model::createIndex;
};

TEST(ReportFormModel, ShowsEachColumnWithItsColourAndAlignment)
{
    ExposedModel model;
    model.setRows({reportRowFor(0, 1, 80, 500, 612, false), reportRowFor(1, 6, 85, 0, 93, true)});

    const QVariantList ng = {1, "斑点检测", 80.0, 500.0, 612.0, "NG"};
    const QVariantList ok = {2, "相似度", 85.0, 0.0, 93.0, "OK"};
    for (int column = 0; column < CameraReportForm_Model::kColumns; ++column) {
        EXPECT_EQ(model.data(model.index(0, column)), ng[column]) << column;
        EXPECT_EQ(model.data(model.index(1, column)), ok[column]) << column;
        EXPECT_EQ(model.data(model.index(0, column), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        EXPECT_EQ(model.flags(model.index(0, column)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    EXPECT_EQ(model.data(model.index(0, 5), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(model.data(model.index(1, 5), Qt::ForegroundRole).value<QColor>(), QColor(Qt::green));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    // Outside the rows or columns there is nothing.
    EXPECT_FALSE(model.data(model.createIndex(2, 0)).isValid());
    // createIndex() does no range check, whereas index() would already hand back an invalid index
    // here. data() therefore has to refuse column 6 of six by itself.
    EXPECT_FALSE(model.data(model.createIndex(0, 6)).isValid());
}

TEST(ReportFormModel, EmptyFormHasTheSixHeaders)
{
    CameraReportForm_Model model;
    EXPECT_EQ(model.rowCount(), 0);
    QStringList headers;
    for (int section = 0; section < model.columnCount(); ++section)
        headers << model.headerData(section, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"序号", "检测工具", "下限", "上限", "检测值", "结果"}));
}

TEST(ReportFormModel, SetRowsResetsTheModelOnce)
{
    CameraReportForm_Model model;
    model.setRows({reportRowFor(0, 0, 30, 100, 0, true)});
    // The spy starts after the first setRows(), so the count of 1 belongs to the second call
    // alone, which goes from one row to two.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setRows({reportRowFor(0, 0, 30, 100, 0, true), reportRowFor(1, 0, 30, 100, 0, true)});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
}

TEST(ReportForm, IsFoundByNameAndSplitsItsWidthIntoSixths)
{
    QWidget tile;
    auto* form = new CameraReportForm(&tile);
    ASSERT_EQ(tile.findChild<CameraReportForm*>(QStringLiteral("CameraReportForm")), form);
    QTableView* view = form->findChild<QTableView*>(QStringLiteral("_tableView"));
    ASSERT_NE(view, nullptr);
    form->setRows({reportRowFor(0, 1, 80, 500, 3, true)});
    EXPECT_EQ(view->model()->rowCount(), 1);

    form->resize(600, 300);
    tile.show();
    // The form is visible now, so this resize takes effect at once: 720 / 6 = 120, while widths
    // left over from 600 would be 100.
    form->resize(720, 300);
    // The sixth column is left out because the stretched last section takes whatever width
    // remains.
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(view->columnWidth(column), 120) << column;
    EXPECT_TRUE(view->horizontalHeader()->stretchLastSection());
    EXPECT_TRUE(view->verticalHeader()->isHidden());
}

} // namespace
