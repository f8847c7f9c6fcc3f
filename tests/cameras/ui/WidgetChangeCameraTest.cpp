/*
 * Drives the camera order dialog by touch and compares the outcome with the SN rows on disk
 * instead of the dialog's own state. The fixture writes the starting rows and loads the table; a
 * test then shows the dialog, picks positions and presses Confirm. Three results are read
 * together: the warning text, the saved rows and the number of power-off questions. A good save
 * raises no warning and asks once, while a refusal or a failed save leaves the rows as they were
 * and asks nothing.
 */
#include "cameras/ui/WidgetChangeCamera.h"
#include "app/CameraOrderTable.h"
#include "app/TextTable.h"
#include "tests/cameras/FakeCamera.h"
#include "tests/cameras/SnDbFile.h"
#include "tests/widgets/TouchFixture.h"
#include "widgets/ComboBox.h"
#include "widgets/MessageBoxes.h"

#include <QLabel>
#include <QPushButton>

namespace {

class CameraOrderScreen : public TouchFixture {
protected:
    void SetUp() override
    {
        writeShippedSnDb();
        ASSERT_TRUE(table.open());
        table.load();
    }

    // Counts calls instead of acting, so a test can tell one question from none or two. The lambda
    // holds the fixture, which outlives the dialog in the test body.
    std::function<void()> askPowerOff()
    {
        return [this] { ++powerOffQuestions; };
    }

    // Presses Confirm and gives back the text of the warning it raised, if any.
    static QString confirmAndReadWarning(WidgetChangeCamera& dialog)
    {
        // The lambda keeps its own reference to the string, so writing to it stays valid even if
        // the handler outlives this call.
        auto warning = std::make_shared<QString>();
        // Registered before the press, because a modal box would already be waiting for its close
        // button before touch() returns.
        whenModalOpens([warning](QWidget* box) {
            *warning = static_cast<Warnbox*>(box)->text();
            touch(static_cast<Warnbox*>(box)->closeButton());
        });
        touch(dialog.confirmButton());
        QCoreApplication::processEvents(); // drops the unused timer when no box opened
        return *warning;
    }

    CameraOrderTable table;
    RecordedRows record;
    int powerOffQuestions = 0;
};

// Equality with these eight rows means that nothing was saved.
const QStringList kShipped{"0", "0", "0", "0", "0", "0", "0", "0"};

TEST_F(CameraOrderScreen, OneCameraOffersOnePositionAndSavesItThenAsksToPowerOff)
{
    WidgetChangeCamera dialog({"SNA000001"}, table, record, TextTable::English, askPowerOff());
    showActive(&dialog);
    EXPECT_EQ(QSize(550, 560), dialog.size());
    ASSERT_EQ(1, dialog.cameraCount());
    EXPECT_EQ(QStringLiteral("Camera 1 switches to:"), dialog.cameraLabel(0)->text());
    ASSERT_EQ(1, dialog.positionCombo(0)->count());
    EXPECT_EQ(QStringLiteral("NO.1"), dialog.positionCombo(0)->itemText(0));

    EXPECT_EQ(QString(), confirmAndReadWarning(dialog));
    EXPECT_EQ(QStringList({"SNA000001", "0", "0", "0", "0", "0", "0", "0"}), snDbRowsOnDisk());
    EXPECT_EQ(1, powerOffQuestions);
}

TEST_F(CameraOrderScreen, SwappedCamerasAreSavedCrosswise)
{
    WidgetChangeCamera dialog(
        {"SNA000001", "SNB000002"}, table, record, TextTable::SimplifiedChinese, askPowerOff());
    showActive(&dialog);
    EXPECT_EQ(QStringLiteral("编号2"), dialog.positionCombo(0)->itemText(1));
    // Camera 0 takes index 1 and camera 1 takes index 0, so the choice reads {1, 0} and SNB000002
    // lands in the first row.
    dialog.positionCombo(0)->setCurrentIndex(1);
    dialog.positionCombo(1)->setCurrentIndex(0);
    EXPECT_EQ(QVector<int>({1, 0}), dialog.positionChoice());

    EXPECT_EQ(QString(), confirmAndReadWarning(dialog));
    EXPECT_EQ(QStringList({"SNB000002", "SNA000001", "0", "0", "0", "0", "0", "0"}), snDbRowsOnDisk());
    EXPECT_EQ(1, powerOffQuestions);
}

TEST_F(CameraOrderScreen, ARepeatedPositionIsRefusedAndTheDialogStaysOpen)
{
    WidgetChangeCamera dialog({"SNA000001", "SNB000002"}, table, record, TextTable::Japanese, askPowerOff());
    showActive(&dialog);
    EXPECT_EQ(750, dialog.width());
    // Only camera 0 moves. Both cameras now claim index 1, which the warning shows as position 2.
    dialog.positionCombo(0)->setCurrentIndex(1);

    EXPECT_EQ(textTable().cell(361, TextTable::Japanese).arg(2), confirmAndReadWarning(dialog));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(kShipped, snDbRowsOnDisk());
    EXPECT_TRUE(record.rows.isEmpty());
    EXPECT_EQ(0, powerOffQuestions);
}

TEST_F(CameraOrderScreen, AFailedSaveSaysSoAndDoesNotAskToPowerOff)
{
    // The positions chosen below form a valid swap, so the warning can come from the closed table
    // only, not from the check for repeated positions.
    table.close();
    WidgetChangeCamera dialog({"SNA000001", "SNB000002"}, table, record, TextTable::English, askPowerOff());
    showActive(&dialog);
    dialog.positionCombo(0)->setCurrentIndex(1);
    dialog.positionCombo(1)->setCurrentIndex(0);

    EXPECT_EQ(textTable().cell(160, TextTable::English), confirmAndReadWarning(dialog));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(kShipped, snDbRowsOnDisk());
    EXPECT_EQ(0, powerOffQuestions);
}

} // namespace
