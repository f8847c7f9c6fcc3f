/*
 * Drives the folder picker by taps against real temporary directories and checks which folder it
 * shows, chooses or creates. Each test builds its places from two temporary directories, one of
 * which holds folders, a plain file and a link into the other. Taps, and some direct calls, then
 * move the picker, and its current folder is compared with the canonical path on disk. The
 * remaining tests cover cancelling, a place that does not exist, refused folder names, and sizes
 * and texts in English.
 */
#include "TouchFixture.h"

#include "widgets/Edit.h"
#include "widgets/FolderPicker.h"
#include "widgets/Keypads.h"
#include "widgets/MessageBoxes.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Two places on disk, as the main window hands them in: a "stick" with
// folders in it and the set export folder.
class FolderPickerTest : public TouchFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stick.isValid() && outside.isValid());
        ASSERT_TRUE(QDir(stick.path()).mkpath(QStringLiteral("b/deeper")));
        ASSERT_TRUE(QDir(stick.path()).mkpath(QStringLiteral("a")));
        ASSERT_TRUE(QDir(stick.path()).mkpath(QStringLiteral("export")));
        // A plain file beside the folders, so that the listing test can show that files are left
        // out.
        QFile file(stick.filePath(QStringLiteral("notes.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A link that leads out of the stick.
        ASSERT_TRUE(QFile::link(outside.path(), stick.filePath(QStringLiteral("elsewhere"))));
    }

    // The second place lies inside the first, so "export" can be reached both as a row of the
    // stick and by its own place button.
    QVector<FolderPicker::Place> places() const
    {
        return {
            {QStringLiteral("U盘"), stick.path()}, {QStringLiteral("导出文件夹"), stick.filePath("export")}};
    }

    // A finger on the row of the list that shows `name`.
    static void tapRow(FolderPicker& picker, const QString& name)
    {
        // The name must match one row exactly. A failed assertion returns only from this helper;
        // the calling test runs on and fails at its next check.
        QListWidget* list = picker.folderList();
        const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    }

    // Resolves links in the path, since the temporary directory may itself be reached through one.
    // A path that does not exist gives an empty string, so call it only after the folder has been
    // made.
    static QString real(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

    QTemporaryDir stick;
    QTemporaryDir outside;
};

TEST_F(FolderPickerTest, TapsGoDownUpStopsAtThePlaceAndOkTakesTheFolderShown)
{
    FolderPicker picker(places());
    showActive(&picker);
    EXPECT_EQ(picker.currentFolder(), real(stick.path()));
    EXPECT_EQ(picker.shownFolders(), (QStringList{"a", "b", "export"}))
        << "folders only, by name, none that leads out of the place";
    EXPECT_FALSE(picker.upButton()->isEnabled()) << "nothing above the place";

    tapRow(picker, QStringLiteral("b"));
    EXPECT_EQ(picker.currentFolder(), real(stick.filePath("b")));
    EXPECT_EQ(picker.shownFolders(), QStringList{"deeper"});
    touch(picker.upButton());
    EXPECT_EQ(picker.currentFolder(), real(stick.path()));
    // Called directly because the button is disabled at the top of a place, so a tap would not
    // show whether the function itself stops there.
    picker.goUp();
    EXPECT_EQ(picker.currentFolder(), real(stick.path())) << "up stops at the place";

    // The link is not among the listed rows, so only a direct call can try to enter it.
    picker.openFolder(QStringLiteral("elsewhere"));
    EXPECT_EQ(picker.currentFolder(), real(stick.path())) << "a link out of the place is not followed";

    touch(picker.placeButton(1));
    EXPECT_EQ(picker.currentFolder(), real(stick.filePath("export")));
    EXPECT_TRUE(picker.placeButton(1)->isChecked());
    // Back to the stick first, because "a" is a folder of the stick and has no row under "export".
    touch(picker.placeButton(0));
    tapRow(picker, QStringLiteral("a"));
    touch(picker.okButton());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.chosenFolder(), real(stick.filePath("a")));
}

TEST_F(FolderPickerTest, CancelChoosesNothing)
{
    // The handler must be registered before choose() is called, since that call returns only after
    // the dialog has been closed.
    whenModalOpens([](QWidget* modal) {
        auto* picker = qobject_cast<FolderPicker*>(modal);
        ASSERT_NE(picker, nullptr);
        touch(picker->cancelButton());
    });
    EXPECT_TRUE(FolderPicker::choose(places(), nullptr).isEmpty());
}

TEST_F(FolderPickerTest, NoExistingPlaceLeavesNothingToChoose)
{
    FolderPicker picker({{QStringLiteral("U盘"), stick.filePath("missing")}});
    showActive(&picker);
    EXPECT_FALSE(picker.okButton()->isEnabled());
    EXPECT_TRUE(picker.shownFolders().isEmpty());
}

TEST_F(FolderPickerTest, NewFolderByTheKeyboardIsMadeAndOpened)
{
    FolderPicker picker(places());
    showActive(&picker);
    touch(picker.newFolderName());
    ASSERT_NE(touchKeypads().keyboardIfMade(), nullptr);
    EXPECT_TRUE(touchKeypads().keyboardIfMade()->isVisible())
        << "the on-screen keyboard opens on the name field";
    // The text is set directly: the keyboard only has to open here, and its keys have their own
    // tests.
    picker.newFolderName()->setText(QStringLiteral("line 3"));
    touch(picker.newFolderButton());
    EXPECT_TRUE(QFileInfo(stick.filePath("line 3")).isDir());
    EXPECT_EQ(picker.currentFolder(), real(stick.filePath("line 3")));
    EXPECT_TRUE(picker.newFolderName()->text().isEmpty());
}

TEST_F(FolderPickerTest, NewFolderNameThatLeavesTheFolderIsRefused)
{
    FolderPicker picker(places());
    showActive(&picker);
    // Covers a path upwards, a path into an existing folder, the parent itself, a leading dot, a
    // leading space and no name at all. After each one the picker must still show the stick.
    for (const char* name : {"../out", "a/b", "..", ".hidden", " spaced", ""}) {
        picker.newFolderName()->setText(QString::fromUtf8(name));
        // Set only inside the handler, so a name that is refused without a message fails the test
        // too.
        bool told = false;
        whenModalOpens([&told](QWidget* modal) {
            auto* box = qobject_cast<tipbox*>(modal);
            ASSERT_NE(box, nullptr);
            told = true;
            touch(box->okButton());
        });
        touch(picker.newFolderButton());
        EXPECT_TRUE(told) << name;
        EXPECT_EQ(picker.currentFolder(), real(stick.path())) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("out")));
    // Digits, a hyphen, an inner space and non-ASCII letters are all allowed in a name.
    EXPECT_TRUE(FolderPicker::isPlainFolderName(QStringLiteral("2027-01 导出")));
}

// What a gloved finger needs: rows and buttons at least 44 px high, inside a
// 1280 x 800 panel, in the display language.
TEST_F(FolderPickerTest, RowsAndButtonsAreAFingerHighInTheDisplayLanguage)
{
    textTable().setCurrentLanguage(TextTable::English);
    QWidget panel;
    panel.resize(1280, 800);
    showActive(&panel);
    FolderPicker picker(places(), &panel);
    picker.show();
    QCoreApplication::processEvents();
    // Chinese is set again before the checks, so a failed check cannot leave English behind for
    // other tests. The picker must still read "Up", which shows that its texts were taken while
    // English was current.
    textTable().setCurrentLanguage(TextTable::SimplifiedChinese);
    EXPECT_LE(picker.width(), 1280);
    EXPECT_LE(picker.height(), 800);
    EXPECT_EQ(picker.upButton()->text(), QStringLiteral("Up"));
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Choose the export folder"));
    for (QPushButton* button : picker.findChildren<QPushButton*>())
        EXPECT_GE(button->height(), 44) << button->text().toStdString();
    QListWidget* list = picker.folderList();
    ASSERT_GT(list->count(), 0);
    EXPECT_GE(list->visualItemRect(list->item(0)).height(), 48);
    EXPECT_GE(picker.newFolderName()->height(), 44);
}

} // namespace
