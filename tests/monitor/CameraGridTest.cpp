/*
 * Drives the monitor's widgets directly, with no controller behind them: the camera grid and its
 * tiles, the input/output strip and the picture picker. The tests set a state or send a click,
 * then read back visibility, text, style or emitted signals. Where visibility is expected, the
 * widget or its window is shown first, since Qt reports a child of an unshown window as not
 * visible. The picker test also needs picture files, which it writes below the working directory.
 */
#include "monitor/ui/CameraWgtBox.h"
#include "monitor/ui/DottomDockWidget.h"
#include "monitor/ui/ImagePickForm.h"
#include "results/ui/CameraReportForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Numbers the tiles from 0 to n - 1 in vector order, so tiles()[3] in a grid of five is the fourth
// camera.
std::vector<CameraWgt_DataWidget*> makeTiles(int n)
{
    std::vector<CameraWgt_DataWidget*> tiles;
    for (int c = 0; c < n; ++c)
        tiles.push_back(new CameraWgt_DataWidget(c, new QWidget));
    return tiles;
}

TEST(CameraGrid, RowsHoldTheTilesOfTheGridRule)
{
    // Entry n - 1 holds the row sizes for n cameras: up to three take one row, four to six go in
    // twos, and from seven on in threes, so 7 gives 3 + 3 + 1.
    const std::vector<std::vector<int>> expected
        = {{1}, {2}, {3}, {2, 2}, {2, 2, 1}, {2, 2, 2}, {3, 3, 1}, {3, 3, 2}};
    for (int n = 1; n <= 8; ++n) {
        CameraWgtBox grid;
        grid.setTiles(makeTiles(n));
        EXPECT_EQ(grid.rowSizes(), expected[static_cast<size_t>(n - 1)]) << n << " cameras";
    }
}

TEST(CameraGrid, OneTileAloneAndBackToAll)
{
    CameraWgtBox grid;
    grid.setTiles(makeTiles(5));
    grid.resize(1600, 900);
    grid.show();
    // Attached after the setup, so only the two taps below are counted.
    QSignalSpy remembered(&grid, &CameraWgtBox::layoutChanged);

    // A tap on tile 3's title shows it alone.
    CameraWgt_DataWidget* tile = grid.tiles()[3];
    QTest::mouseRelease(tile->normalTitle()->parentWidget(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(grid.shownAlone(), 3);
    for (CameraWgt_DataWidget* other : grid.tiles())
        EXPECT_EQ(other->isVisible(), other == tile) << "tile " << other->camera();
    // Qt applies layout changes through posted events; without this the height read next could
    // still be that of the full grid.
    QApplication::processEvents();
    // Five tiles stand in three rows, about 300 of the 900 pixels each, so a height above 700
    // means the other rows gave up their space.
    EXPECT_GT(tile->height(), 700) << "the alone tile takes the grid's height";

    // A second tap returns to every camera; the window remembers the camera count.
    QTest::mouseRelease(tile->normalTitle()->parentWidget(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(grid.shownAlone(), -1);
    for (CameraWgt_DataWidget* other : grid.tiles())
        EXPECT_TRUE(other->isVisible());
    // The first signal carries the index of the lone tile, the second the number of tiles.
    ASSERT_EQ(remembered.count(), 2);
    EXPECT_EQ(remembered.at(0).at(0).toInt(), 3);
    EXPECT_EQ(remembered.at(1).at(0).toInt(), 5);
}

TEST(CameraGrid, RegionSettingsTitleHidesTheReportForm)
{
    CameraWgt_DataWidget tile(0, new QWidget);
    tile.resize(900, 600);
    tile.show();
    EXPECT_TRUE(tile.reportForm()->isVisible());
    tile.applyDisplayState(3);
    EXPECT_FALSE(tile.reportForm()->isVisible());
    EXPECT_TRUE(tile.setRoiTitle()->isVisible());
    tile.applyDisplayState(1);
    EXPECT_TRUE(tile.reportForm()->isVisible());

    // The arrow button hides the form, and it stays hidden across states.
    tile.findChild<QPushButton*>(QStringLiteral("btn_hide"))->click();
    EXPECT_FALSE(tile.reportForm()->isVisible());
    // Unlike the change to state 1 above, this one must not bring the form back, because the
    // operator's choice outranks the state.
    tile.applyDisplayState(0);
    EXPECT_FALSE(tile.reportForm()->isVisible());
}

TEST(CameraGrid, VerdictLabelRestyledOnlyOnChange)
{
    CameraWgt_DataWidget tile(0, new QWidget);
    QLabel* result = tile.normalTitle()->resultLabel();
    // A new label already has the OK look, which serves as the reference for the return from NG.
    const QString okStyle = result->styleSheet();
    tile.showVerdict(false);
    EXPECT_EQ(result->text(), QStringLiteral("NG"));
    EXPECT_TRUE(result->styleSheet().contains(QStringLiteral("#F44336")));
    EXPECT_FALSE(result->property("isok").toBool());
    tile.showVerdict(true);
    EXPECT_EQ(result->styleSheet(), okStyle);
}

TEST(IoStrip, ShowsRelayBitsAndHidesExtraOutputs)
{
    // The strip reads this through the captured reference, so it must outlive the strip, and new
    // values are read back after refresh().
    IOStatusWidget_2::Bits bits;
    IOStatusWidget_2 strip([&bits] { return bits; });
    strip.show();
    // Bit k belongs to input k: 0b101 lights inputs 0 and 2, and 0b10 below lights relay 1 alone.
    bits.inputs = 0b101;
    bits.relays = 0b10;
    strip.refresh();
    EXPECT_TRUE(strip.input(0)->bit());
    EXPECT_FALSE(strip.input(1)->bit());
    EXPECT_TRUE(strip.input(2)->bit());
    EXPECT_TRUE(strip.output(1)->bit());
    EXPECT_TRUE(strip.output(4)->isVisible());
    EXPECT_FALSE(strip.output(5)->isVisible()) << "outputs 6..10 only with the NG ejector pulse";
    EXPECT_FALSE(strip.input(5)->isVisible());
    strip.showExtraOutputs(true);
    EXPECT_TRUE(strip.output(9)->isVisible());
}

TEST(ImagePicker, ProgramChoiceClicksAndListsPicturesNewestFirst)
{
    // Folder names count cameras from 1, so selectCamera(1) below lists camera2. The count of two
    // expected later needs this folder to hold no other pictures.
    QDir().mkpath(QStringLiteral("alarmimage/camera2/detect1/NG"));
    for (const char* name : {"old", "new"}) {
        QFile file(QStringLiteral("alarmimage/camera2/detect1/NG/%1.jpg").arg(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        QTest::qWait(20); // distinct modification times
    }
    ImagePickForm picker(3, 0);
    QSignalSpy sources(&picker, &ImagePickForm::sourceChange);
    QSignalSpy cameras(&picker, &ImagePickForm::cameraChange);
    picker.selectCamera(1);
    picker.selectSource(4);
    ASSERT_EQ(sources.count(), 1);
    EXPECT_EQ(sources.at(0).at(0).toInt(), 4);
    EXPECT_EQ(cameras.at(0).at(0).toInt(), 1);
    ASSERT_EQ(picker.imageList()->count(), 2);
    EXPECT_EQ(picker.imageList()->item(0)->text(), QStringLiteral("new"));
    EXPECT_TRUE(
        picker.findChild<QPushButton*>(QStringLiteral("source_record_ng"))->property("choose").toBool());
    EXPECT_FALSE(picker.findChild<QPushButton*>(QStringLiteral("source_temp"))->property("choose").toBool());
    EXPECT_NE(picker.findChild<QPushButton*>(QStringLiteral("camera_btn_all")), nullptr);
    EXPECT_EQ(picker.findChild<QPushButton*>(QStringLiteral("detect_1"))->text(), QStringLiteral("模腔检测"));
}

} // namespace
