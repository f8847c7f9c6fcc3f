/*
 * Builds the monitor's widgets, feeds them made-up tiles, verdicts, bits and notices, and reads
 * back what the operator would see: visibility, geometry, text and style. An AlarmNotice drives
 * two of them, the grid through its layout rule and the banner through showNotice(), so a test
 * calls show() on the notice first and then lets the widget ask it. Sizes and positions settle
 * only once the posted layout events have run, which is why events are processed before geometry
 * is measured. Widgets need a QApplication to exist before a test starts.
 */
#include "monitor/AlarmNotice.h"
#include "monitor/ui/AlarmBanner.h"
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
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A tile's position in the list is also its camera number, counted from 0; the tests rely on this
// when they compare shownAlone() with an index.
std::vector<CameraWgt_DataWidget*> makeTiles(int n)
{
    std::vector<CameraWgt_DataWidget*> tiles;
    for (int c = 0; c < n; ++c)
        tiles.push_back(new CameraWgt_DataWidget(c, new QWidget));
    return tiles;
}

TEST(CameraGrid, RowsHoldTheTilesOfTheGridRule)
{
    // Entry n - 1 holds the row lengths for n cameras. Up to three cameras stand in one row, four
    // to six go in rows of two, seven and eight in rows of three, and the last row takes the rest:
    // 5 gives 2, 2, 1 and 7 gives 3, 3, 1.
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
    // Connected after setTiles() and show(), so only the two taps below are counted.
    QSignalSpy remembered(&grid, &CameraWgtBox::layoutChanged);

    // A tap on tile 3's title shows it alone.
    CameraWgt_DataWidget* tile = grid.tiles()[3];
    // Sent straight to the widget that holds the title, and only the release, which is what
    // changes the layout.
    QTest::mouseRelease(tile->normalTitle()->parentWidget(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(grid.shownAlone(), 3);
    for (CameraWgt_DataWidget* other : grid.tiles())
        EXPECT_EQ(other->isVisible(), other == tile) << "tile " << other->camera();
    // Hiding the other tiles only posts the new layout; the height is right after the events have
    // run.
    QApplication::processEvents();
    EXPECT_GT(tile->height(), 700) << "the alone tile takes the grid's height";

    // A second tap returns to every camera; the window remembers the camera count.
    QTest::mouseRelease(tile->normalTitle()->parentWidget(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(grid.shownAlone(), -1);
    for (CameraWgt_DataWidget* other : grid.tiles())
        EXPECT_TRUE(other->isVisible());
    ASSERT_EQ(remembered.count(), 2);
    // The signal carries the camera's index for one tile alone and the number of cameras for the
    // whole grid. With five tiles the indexes end at 4, so 5 cannot be mistaken for a camera.
    // shownAlone() says -1 for the same state.
    EXPECT_EQ(remembered.at(0).at(0).toInt(), 3);
    EXPECT_EQ(remembered.at(1).at(0).toInt(), 5);
}

// A finger lands on the title's words more often than between them.
TEST(CameraGrid, TapsOnTheTitlesWordsChangeTheLayout)
{
    CameraWgtBox grid;
    grid.setTiles(makeTiles(2));
    grid.resize(1280, 700);
    grid.show();
    // The tap below goes through the window handle, so the window must be up and its labels laid
    // out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    CameraWgt_DataWidget* tile = grid.tiles()[1];
    for (const char* name : {"_lab_runstatus", "_lab_detectreport", "cameraLabel", "_lab_result"}) {
        SCOPED_TRACE(name);
        auto* label = tile->normalTitle()->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        // With rich text a QLabel can take mouse events for itself, to follow links, so a tap on
        // the words might end at the label and not reach the title around it. The text also gives
        // the label a size to be hit.
        label->setText(QStringLiteral("<font style='color:#00FF00;'>2号相机 模腔 检测中</font>"));
        // Through the window, as the panel delivers a touch: to the widget under the finger.
        const auto tap = [&grid, label] {
            // The grid is the top-level window here, so the label's centre mapped to the grid is
            // also the position in the window.
            QTest::mouseClick(
                grid.windowHandle(), Qt::LeftButton, {}, label->mapTo(&grid, label->rect().center()));
        };
        // The two taps bring the grid back to all cameras, so the next label starts from the same
        // state.
        tap();
        EXPECT_EQ(grid.shownAlone(), 1);
        tap();
        EXPECT_EQ(grid.shownAlone(), -1) << "the way back to all cameras";
    }
}

TEST(CameraGrid, LayoutRuleKeepsAnAlarmedCameraOnTheScreen)
{
    // The words play no part here; only allowedLayout() is used.
    AlarmNotice notice([](int row) { return QString::number(row); });
    notice.show(true, 1, 0, {{0, CameraStation::Evidence::kJudged, {2}}}, 0);
    CameraWgtBox grid;
    grid.setTiles(makeTiles(3));
    // The rule holds a reference, so the notice must outlive the grid, which its earlier
    // declaration ensures. It is asked anew at a request, so the end of the alarm below takes
    // effect without setting the rule again.
    grid.setLayoutRule([&notice](int requested) { return notice.allowedLayout(requested); });
    grid.resize(1280, 700);
    grid.show();

    // A tap on another camera's title (or picture: the same request) keeps all.
    QTest::mouseRelease(grid.tiles()[2]->normalTitle()->parentWidget(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(grid.shownAlone(), -1);
    EXPECT_TRUE(grid.tiles()[0]->isVisible());
    // The same request without a tap: the rule must hold here too, turning camera 1 alone into -1
    // because camera 0 is alarmed.
    grid.slotChangeCameraLayout(1);
    EXPECT_TRUE(grid.tiles()[0]->isVisible()) << "the alarmed camera was pushed off the screen";

    grid.slotChangeCameraLayout(0);
    EXPECT_EQ(grid.shownAlone(), 0) << "the alarmed camera alone may be looked at";

    notice.show(false, 1, 0, {}, 100);
    grid.slotChangeCameraLayout(2);
    EXPECT_EQ(grid.shownAlone(), 2) << "after the alarm any camera alone";
}

TEST(CameraGrid, RegionSettingsTitleHidesTheReportForm)
{
    CameraWgt_DataWidget tile(0, new QWidget);
    tile.resize(900, 600);
    tile.show();
    EXPECT_TRUE(tile.reportForm()->isVisible());
    // State 3 swaps the normal title for the one of the region settings and takes the report form
    // away; state 1 brings the form back.
    tile.applyDisplayState(3);
    EXPECT_FALSE(tile.reportForm()->isVisible());
    EXPECT_TRUE(tile.setRoiTitle()->isVisible());
    tile.applyDisplayState(1);
    EXPECT_TRUE(tile.reportForm()->isVisible());

    // The arrow button hides the form, and it stays hidden across states.
    tile.findChild<QPushButton*>(QStringLiteral("btn_hide"))->click();
    EXPECT_FALSE(tile.reportForm()->isVisible());
    // A change of state must not undo the operator's choice: without that, leaving state 3 and
    // entering state 0 would look alike and the form would come back.
    tile.applyDisplayState(0);
    EXPECT_FALSE(tile.reportForm()->isVisible());
}

TEST(CameraGrid, VerdictLabelRestyledOnlyOnChange)
{
    CameraWgt_DataWidget tile(0, new QWidget);
    QLabel* result = tile.normalTitle()->resultLabel();
    EXPECT_NE(result->text(), QStringLiteral("OK")) << "no OK before the first verdict";
    tile.showVerdict(true);
    // Kept to compare with after the NG in between: the second OK must bring back exactly this
    // style, with nothing left of the red one.
    const QString okStyle = result->styleSheet();
    tile.showVerdict(false);
    EXPECT_EQ(result->text(), QStringLiteral("NG"));
    EXPECT_TRUE(result->styleSheet().contains(QStringLiteral("#F44336")));
    // The property has to follow the verdict along with the text and the colour.
    EXPECT_FALSE(result->property("isok").toBool());
    tile.showVerdict(true);
    EXPECT_EQ(result->styleSheet(), okStyle);
}

// The banner's words over the pictures: big and whole; the border flashes in
// a margin of its own, so the pictures under it stay whole and touchable.
TEST(AlarmBannerView, ShowsTheWordsOverThePicturesAndFlashesTheBorder)
{
    // Run at two panel sizes, because the wrapping of the words and the share of the height left
    // to the pictures depend on them.
    for (const QSize& size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        QWidget window;
        window.resize(size);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* pictures = new QPushButton(QStringLiteral("the pictures"));
        // A push button keeps its height by default; it has to expand to fill the frame as the
        // pictures do.
        pictures->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* frame = new AlarmFrame(pictures, &window);
        column->addWidget(frame);
        AlarmBanner* banner = frame->banner();
        window.show();
        // The placeholders take the camera, the detection and the regions. A row not listed gives
        // "?", which would show up in the compared text.
        AlarmNotice notice([](int row) {
            switch (row) {
            case 1190:
                return QStringLiteral("Camera %1 %2 alarm: region %3");
            case 1192:
                return QStringLiteral("Take the part out of the mould, then press \"%1\"");
            case 1140:
                return QStringLiteral(", ");
            case 61:
                return QStringLiteral("Re-detected");
            case 264:
                return QStringLiteral("Mold");
            default:
                return QStringLiteral("?");
            }
        });
        const auto settle = [] {
            for (int i = 0; i < 3; ++i) // the banner's layout, then the frame's
                QApplication::processEvents();
        };

        // The notice has had no alarm yet, so banner and border must stay away and take no room
        // from the pictures.
        banner->showNotice(notice, 0);
        settle();
        EXPECT_FALSE(banner->isVisible());
        EXPECT_FALSE(frame->lit());
        EXPECT_EQ(pictures->geometry(), window.rect()) << "without an alarm the pictures have it all";

        notice.show(true, 1, 0, {{1, CameraStation::Evidence::kJudged, {3, 5}}}, 1000);
        // The time passed here picks the half of the flash. The onset is 1000, so 1600 is 600 ms
        // in and dark, and 2000 is a full second in and lit again.
        banner->showNotice(notice, 1000);
        settle();
        EXPECT_TRUE(banner->isVisible());
        EXPECT_EQ(banner->whatLabel()->text(), QStringLiteral("Camera 2 Mold alarm: region 3, 5"));
        EXPECT_EQ(banner->todoLabel()->text(),
            QStringLiteral("Take the part out of the mould, then press \"Re-detected\""));
        EXPECT_EQ(banner->width(), size.width() - 2 * AlarmFrame::kWidth_px) << "across the pictures";
        EXPECT_GE(QFontInfo(banner->whatLabel()->font()).pixelSize(), 40);
        // A word-wrapped label needs heightForWidth() at its present width; with less height its
        // last line would be cut.
        for (QLabel* label : {banner->whatLabel(), banner->todoLabel()})
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "cut words";
        EXPECT_TRUE(frame->lit());
        // The border lies round banner and pictures, over neither.
        const QRect inside = window.rect().adjusted(
            AlarmFrame::kWidth_px, AlarmFrame::kWidth_px, -AlarmFrame::kWidth_px, -AlarmFrame::kWidth_px);
        EXPECT_TRUE(inside.contains(banner->geometry()));
        EXPECT_TRUE(inside.contains(pictures->geometry()));
        EXPECT_FALSE(banner->geometry().intersects(pictures->geometry()));
        // A pixel 5 from the left edge at half height lies in the margin, so it shows the border's
        // own red, #F44336, and nothing of the pictures.
        EXPECT_EQ(frame->grab().toImage().pixelColor(5, size.height() / 2), QColor(0xF4, 0x43, 0x36));

        banner->showNotice(notice, 1600);
        EXPECT_FALSE(frame->lit()) << "dark half of the flash";
        banner->showNotice(notice, 2000);
        EXPECT_TRUE(frame->lit());

        // Eight alarmed cameras share the banner's lines: the pictures keep the screen.
        std::vector<AlarmNotice::Camera> eight;
        // Three regions per camera make the text long as well as the list, the hardest case for
        // the banner's height.
        for (int camera = 0; camera < 8; ++camera)
            eight.push_back({camera, CameraStation::Evidence::kJudged, {1, 2, 3}});
        notice.show(true, 1, 0, eight, 2050);
        banner->showNotice(notice, 2050);
        settle();
        // A quarter of the window is the limit: 200 pixels at 1280 x 800 and 270 at 1920 x 1080.
        // Within it the two labels may neither overlap nor stick out of the banner.
        EXPECT_LE(banner->height(), size.height() / 4);
        EXPECT_FALSE(banner->whatLabel()->geometry().intersects(banner->todoLabel()->geometry()));
        EXPECT_TRUE(banner->rect().contains(banner->todoLabel()->geometry()));
        EXPECT_GE(
            banner->whatLabel()->height(), banner->whatLabel()->heightForWidth(banner->whatLabel()->width()))
            << "cut words";

        notice.show(false, 1, 0, {}, 2100);
        banner->showNotice(notice, 2100);
        settle();
        EXPECT_FALSE(banner->isVisible());
        EXPECT_FALSE(frame->lit());
        // The margin of the border must go with the alarm, or the pictures would stay smaller than
        // the window.
        EXPECT_EQ(pictures->geometry(), window.rect());
    }
}

// A badge stands where the verdict stands, so it must not look like an OK: no green and no "isok",
// whatever its word.
TEST(CameraGrid, StateBadgesAreNeverGreenAndFitTheBadge)
{
    CameraWgt_DataWidget tile(0, new QWidget);
    tile.resize(900, 600);
    tile.show();
    QLabel* result = tile.normalTitle()->resultLabel();
    for (const char* word : {"not judged", "let through", "camera lost", "stopping", "未检测"}) {
        SCOPED_TRACE(word);
        tile.showBadge(screentexts::TileBadge::kNotJudged, QString::fromUtf8(word));
        QApplication::processEvents();
        EXPECT_EQ(result->text(), QString::fromUtf8(word));
        EXPECT_FALSE(result->styleSheet().contains(QStringLiteral("#4CAF50")));
        EXPECT_FALSE(result->property("isok").toBool());
        // Words of several lengths and scripts have to fit the same badge; needing more height
        // than the label has would mean a cut line.
        EXPECT_LE(result->heightForWidth(result->width()), result->height()) << "the word is cut";
    }
    // A real OK after the badges must turn green again, in the normal title and in the one for the
    // region settings.
    tile.showVerdict(true);
    EXPECT_TRUE(result->styleSheet().contains(QStringLiteral("#4CAF50")));
    EXPECT_TRUE(tile.setRoiTitle()->resultLabel()->styleSheet().contains(QStringLiteral("#4CAF50")));
}

TEST(IoStrip, ShowsRelayBitsAndHidesExtraOutputs)
{
    IOStatusWidget_2::Bits bits;
    // The strip fetches the bits through this function and keeps no link to them otherwise; the
    // values set below show only after refresh().
    IOStatusWidget_2 strip([&bits] { return bits; });
    strip.show();
    // Bit k belongs to lamp k, counted from 0: 0b101 lights inputs 0 and 2, and the relays' 0b10
    // lights output 1.
    bits.inputs = 0b101;
    bits.relays = 0b10;
    strip.refresh();
    EXPECT_TRUE(strip.input(0)->bit());
    EXPECT_FALSE(strip.input(1)->bit());
    EXPECT_TRUE(strip.input(2)->bit());
    EXPECT_TRUE(strip.output(1)->bit());
    EXPECT_TRUE(strip.output(4)->isVisible());
    // The indexes count from 0 and the outputs from 1, so output(5) is the sixth, the first of the
    // extra ones, and output(9) below is the tenth.
    EXPECT_FALSE(strip.output(5)->isVisible()) << "outputs 6..10 only with the NG ejector pulse";
    EXPECT_FALSE(strip.input(5)->isVisible());
    strip.showExtraOutputs(true);
    EXPECT_TRUE(strip.output(9)->isVisible());
}

TEST(ImagePicker, ProgramChoiceClicksAndListsPicturesNewestFirst)
{
    // The folder counts cameras from 1, so camera2 is the picker's camera 1 chosen below.
    QDir().mkpath(QStringLiteral("alarmimage/camera2/detect1/NG"));
    for (const char* name : {"old", "new"}) {
        QFile file(QStringLiteral("alarmimage/camera2/detect1/NG/%1.jpg").arg(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // "old" is written first; were both files to get the same time, the order in the list
        // would be open.
        QTest::qWait(20); // distinct modification times
    }
    ImagePickForm picker(3, 0);
    // The spies are in place before the choices, as a choice made by the program must send the
    // same signals as a click.
    QSignalSpy sources(&picker, &ImagePickForm::sourceChange);
    QSignalSpy cameras(&picker, &ImagePickForm::cameraChange);
    picker.selectCamera(1);
    picker.selectSource(4);
    ASSERT_EQ(sources.count(), 1);
    EXPECT_EQ(sources.at(0).at(0).toInt(), 4);
    EXPECT_EQ(cameras.at(0).at(0).toInt(), 1);
    ASSERT_EQ(picker.imageList()->count(), 2);
    // The later file comes first, and the list shows its name without the ending.
    EXPECT_EQ(picker.imageList()->item(0)->text(), QStringLiteral("new"));
    EXPECT_TRUE(
        picker.findChild<QPushButton*>(QStringLiteral("source_record_ng"))->property("choose").toBool());
    // The mark moves with the choice: source 4 is the recorded NG pictures, so the other button
    // must not be marked as well.
    EXPECT_FALSE(picker.findChild<QPushButton*>(QStringLiteral("source_temp"))->property("choose").toBool());
    EXPECT_NE(picker.findChild<QPushButton*>(QStringLiteral("camera_btn_all")), nullptr);
    EXPECT_EQ(picker.findChild<QPushButton*>(QStringLiteral("detect_1"))->text(), QStringLiteral("模腔检测"));
}

} // namespace
