// The maintenance buttons of the advanced page and the version library on the
// offscreen platform: what only the widgets can get wrong (which group the
// combo box hands over, the columns and pages, the boxes of a download).
#include "settings/MaintenanceCommands.h"
#include "settings/ui/AdvanceParamWidget.h"
#include "settings/ui/VersionDownloadDialog.h"
#include "settings/ui/v_SelectBox.h"
#include "tests/settings/IndexServer.h"
#include "tests/settings/PackageFiles.h"
#include "tests/settings/PageRig.h"
#include "tests/support/FolderRemovableMedia.h"
#include "widgets/ComboBox.h"
#include "widgets/Edit.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Adds real MaintenanceCommands to the page rig, with the prompt, record and machine actions as
// test doubles and a folder as the stick. The live files play group A and paraGroup/B is a group
// saved earlier.
class MaintenancePage : public PageRig {
protected:
    void SetUp() override
    {
        PageRig::SetUp();
        state.detectCount = 2;
        testsupport::writeFile(QStringLiteral("PARAM.db"), "parameters of group A");
        // Group B has no such folder, so restoring B has to remove it and not merely copy files
        // over.
        testsupport::writeFile(QStringLiteral("cammer11/template0.bmp"), "template of A");
        testsupport::writeFile(QStringLiteral("paraGroup/B/PARAM.db"), "parameters of group B");

        // The commands get plain pointers to members of the fixture, which therefore have to
        // outlive them.
        MaintenanceCommands::Services services;
        services.state = &state;
        services.prompt = &prompt;
        services.record = &record;
        services.actions = &actions;
        services.media = &stick;
        services.flushFiles = [this] { ++flushes; };
        services.reopenFiles = [] {};
        services.text = textEntry;
        maintenance = std::make_unique<MaintenanceCommands>(services);
    }

    // The rig's own context plus the commands. Call it after SetUp(), which creates them.
    SystemParamDialogContext maintenanceContext()
    {
        SystemParamDialogContext c = context();
        c.maintenance = maintenance.get();
        return c;
    }

    QTemporaryDir stickDir{QDir::tempPath() + QStringLiteral("/moldmonitor-stick-XXXXXX")};
    FolderRemovableMedia stick{stickDir.path()};
    // Declared after `stick`, so it is destroyed first and does not outlast the medium it points
    // to.
    std::unique_ptr<MaintenanceCommands> maintenance;
    int flushes = 0;
};

// Drives both buttons through the page: backup takes its group from the name field, restore from
// the combo box. The two are made to differ before the restore, so mixing them up would bring back
// the wrong parameters.
TEST_F(MaintenancePage, BackupAndRestoreFollowTheNameFieldAndTheComboBox)
{
    AdvanceParamWidget page(maintenanceContext());
    int applied = 0;
    page.setStoreAndApply([&] { ++applied; });
    page.load();
    // Just B at first; the backup below adds A and the box is filled again.
    ASSERT_EQ(1, page.groupCombo()->count());

    page.groupName()->setText(QStringLiteral("A"));
    prompt.answers = {true};
    touch(button(&page, textEntry(182)));
    // The backup button has the page store and apply its values once, through the callback set
    // above.
    EXPECT_EQ(1, applied);
    EXPECT_EQ((QStringList{"A", "B"}), maintenance->groupNames());
    ASSERT_EQ(2, page.groupCombo()->count());
    EXPECT_EQ(QStringLiteral("A"), page.groupCombo()->currentText());

    // Restoring the group chosen in the box, not the one typed.
    testsupport::writeFile(QStringLiteral("PARAM.db"), "changed");
    // Index 1 is B, since the names are listed as A, B. The name field still says A.
    page.groupCombo()->setCurrentIndex(1);
    prompt.answers = {true};
    touch(button(&page, textEntry(183)));
    EXPECT_EQ(QByteArray("parameters of group B"), testsupport::readFile(QStringLiteral("PARAM.db")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("cammer11"))) << "group B has no templates of camera 1";
    // Counted over the backup and the restore together.
    EXPECT_EQ(1, flushes);
    // The restore ends by restarting the program; the backup asked nothing of the machine.
    EXPECT_EQ(QStringList{"restartProgram"}, actions.calls);
}

// The version server with three categories: the first with eight archives.
class VersionDialog : public TouchFixture {
protected:
    void SetUp() override
    {
        QStringList eight;
        // One more than the seven a page holds, so the first column needs a second page.
        for (int i = 0; i < 8; ++i)
            eight << QStringLiteral("V17.4.1.%1.tar.gz").arg(i);
        server.bodies.insert(
            "/monitor/", IndexServer::indexPage("/monitor/", {"product", "mould", "twocolor"}, {}));
        server.bodies.insert("/monitor/product/", IndexServer::indexPage("/monitor/product/", {}, eight));
        // This category holds a directory instead of archives; the listing below it is read too,
        // and its archive appears in the category's own column.
        server.bodies.insert("/monitor/mould/", IndexServer::indexPage("/monitor/mould/", {"V17"}, {}));
        server.bodies.insert(
            "/monitor/mould/V17/", IndexServer::indexPage("/monitor/mould/V17/", {}, {"V17.5.0.1.tar.gz"}));
        // Archives of other formats are listed as well, not just .tar.gz.
        server.bodies.insert("/monitor/twocolor/",
            IndexServer::indexPage("/monitor/twocolor/", {}, {"V17.6.0.1.rar", "V17.6.0.2.tar.xz"}));
        // The server listens on a port the system picked, so it has to be asked for here and
        // cannot be a constant.
        settings.port = server.port();
        settings.backupDir = QDir::current().absoluteFilePath(QStringLiteral("backups"));
        QDir().mkpath(QStringLiteral("backups"));
        QDir().mkpath(QStringLiteral("install"));
    }

    // Labels of the buttons that are not hidden, in order. isHidden() is used because isVisible()
    // is false for every child of a dialog that was not shown yet, and some tests read the columns
    // in that state.
    static QStringList shown(const QList<QPushButton*>& buttons)
    {
        QStringList names;
        for (QPushButton* button : buttons)
            if (!button->isHidden())
                names << button->text();
        return names;
    }

    // Answers on the test's own event loop, so a dialog reading from it must keep that loop
    // running while it waits.
    IndexServer server;
    VersionLibrary::Settings settings;
    fakes::RecordingRecord record;
};

TEST_F(VersionDialog, StandsWithinThePanelWithItsTitleAndExitOnIt)
{
    // One panel lower than the dialog's preferred 1280x960 and one with room for it: the expected
    // sizes are 1280x800 and 1280x960.
    for (const QSize& size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        QWidget panel; // the main window, filling the screen
        panel.resize(size);
        panel.move(0, 0);
        panel.show();
        VersionDownloadDialog dialog(settings, QStringLiteral("install"), &record, &panel);
        dialog.show();
        // Sized by the panel it stands on, whatever screen the platform reports.
        EXPECT_EQ(dialog.size(), QSize(1280, 960).boundedTo(size));
        const QRect screen(panel.mapToGlobal(QPoint(0, 0)), size);
        // frameGeometry() includes the window frame, so a title bar pushed above the panel's top
        // edge would fail here.
        EXPECT_TRUE(screen.contains(dialog.frameGeometry())) << "dialog at y " << dialog.y();
        const QRect exit(dialog.exitButton()->mapToGlobal(QPoint(0, 0)), dialog.exitButton()->size());
        EXPECT_TRUE(screen.contains(exit));
        EXPECT_GE(dialog.y(), 0) << "the title bar is on the screen";
        for (int column = 0; column < dialog.columnCount(); ++column) {
            for (QPushButton* button : dialog.archiveButtons(column)
                    + QList<QPushButton*>{dialog.previousButton(column), dialog.nextButton(column)})
                EXPECT_TRUE(dialog.rect().contains(button->geometry())) << button->text().toStdString();
        }
        touch(dialog.exitButton());
        EXPECT_EQ(1, dialog.result());
    }
}

TEST_F(VersionDialog, ShowsOneColumnPerCategoryAndPagesOfSeven)
{
    VersionDownloadDialog dialog(settings, QStringLiteral("install"), &record);
    // The constructor has already read the listings; show() is not needed for the columns to be
    // filled.
    ASSERT_TRUE(dialog.networkOK());
    ASSERT_EQ(3, dialog.columnCount());
    EXPECT_EQ(7, shown(dialog.archiveButtons(0)).size());
    EXPECT_EQ(QStringList{"V17.5.0.1.tar.gz"}, shown(dialog.archiveButtons(1)));
    EXPECT_EQ((QStringList{"V17.6.0.1.rar", "V17.6.0.2.tar.xz"}), shown(dialog.archiveButtons(2)));

    touch(dialog.nextButton(0));
    // Eight archives at seven a page: page 0 shows numbers 0 to 6 and page 1 just number 7.
    EXPECT_EQ(QStringList{"V17.4.1.7.tar.gz"}, shown(dialog.archiveButtons(0)));
    touch(dialog.nextButton(0));
    EXPECT_EQ(1, dialog.currentPage(0)) << "next on the last page stays there";
    EXPECT_EQ(QStringList{"V17.4.1.7.tar.gz"}, shown(dialog.archiveButtons(0)));
    // Two steps back from page 1: the first reaches page 0 and the second has to stay there.
    touch(dialog.previousButton(0));
    touch(dialog.previousButton(0));
    EXPECT_EQ(0, dialog.currentPage(0));
    EXPECT_EQ(7, shown(dialog.archiveButtons(0)).size());
    EXPECT_EQ(1, shown(dialog.archiveButtons(1)).size()) << "the other columns keep their page";
}

// Downloads the same archive twice, first without and then with its signature on the server. Both
// runs go through the question, the outcome box and the record; the signed one alone leaves a
// staged package and a backup.
TEST_F(VersionDialog, ADownloadAsksShowsItsOutcomeAndStagesOnlyASignedPackage)
{
    struct Case {
        const char* what;
        bool signedOnServer;
        QString outcomeBox;
        QStringList records;
    };
    const QString name = QStringLiteral("V17.5.0.1.tar.gz");
    // The order matters: the signature stays on the server once it is added, so the unsigned case
    // has to run first.
    const Case cases[] = {
        // Recorded as it ended: a refused download is not recorded as made.
        {"no signature on the server", false, textEntry(1150), {textEntry(1151).arg(name)}},
        {"signed", true, QStringLiteral("下载成功\n重启后自动更新"), {textEntry(1059).arg(name)}},
    };
    ASSERT_TRUE(packages::trust(QStringLiteral("install")));
    // Writes served.tar.gz and its signature served.tar.gz.sig, which are then served under the
    // archive's name.
    ASSERT_TRUE(packages::makeSigned(QStringLiteral("served.tar.gz"),
        {{QStringLiteral("moldmonitor"), "new program"}, {QStringLiteral("VERSION"), "99.0.0.0"}}));
    server.bodies.insert("/monitor/mould/V17/" + name, testsupport::readFile("served.tar.gz"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.signedOnServer)
            server.bodies.insert(
                "/monitor/mould/V17/" + name + ".sig", testsupport::readFile("served.tar.gz.sig"));
        record.rows.clear();
        VersionDownloadDialog dialog(settings, QStringLiteral("install"), &record);
        dialog.show();
        QStringList boxes;
        // Starts as true, so the check below also fails if no box of kind 2 ever appears.
        bool enabledDuringQuestion = true;
        // The operator answers every box with its first button.
        QTimer operatorHand;
        // The click on the archive returns only when its boxes are closed, so they have to be
        // answered from a timer that fires inside their event loops.
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            auto* box = qobject_cast<v_SelectBox*>(QApplication::activeModalWidget());
            // A box without a button is left alone and not noted, so `boxes` holds just what the
            // operator answered.
            if (!box || !box->firstButton())
                return;
            boxes << box->text();
            if (box->kind() == 2)
                enabledDuringQuestion = dialog.exitButton()->isEnabled();
            box->firstButton()->click();
        });
        operatorHand.start(20);
        dialog.archiveButtons(1).first()->click();

        // Exactly two boxes in this order: the question, then the outcome.
        EXPECT_EQ((QStringList{QStringLiteral("是否开始下载该版本?"), c.outcomeBox}), boxes);
        EXPECT_FALSE(enabledDuringQuestion);
        EXPECT_TRUE(dialog.exitButton()->isEnabled());
        EXPECT_EQ(c.records, record.rows);
        EXPECT_EQ(c.signedOnServer, QFileInfo::exists(QStringLiteral("install/newupdate.tar.gz")));
        // The unsigned run comes first and must leave no backup, so the signed one finds an empty
        // list and makes it one.
        EXPECT_EQ(c.signedOnServer ? 1 : 0, dialog.library().backups().size());
    }
    // What is staged is byte for byte what the server sent, with the signature beside it.
    EXPECT_EQ(testsupport::readFile("served.tar.gz"), testsupport::readFile("install/newupdate.tar.gz"));
    EXPECT_EQ(
        testsupport::readFile("served.tar.gz.sig"), testsupport::readFile("install/newupdate.tar.gz.sig"));
}

// A long column has one page of buttons, relabelled as the pages turn, each
// downloading the archive it shows; the listings were read under a box.
TEST_F(VersionDialog, ALongColumnTurnsOnePageOfButtonsAndLoadsUnderABox)
{
    QStringList thirty;
    // Padded to two digits, 00 to 29, so that sorting by text and by number give the same order.
    for (int i = 0; i < 30; ++i)
        thirty << QStringLiteral("V17.7.0.%1.tar.gz").arg(i, 2, 10, QLatin1Char('0'));
    // Replaces the two archives from SetUp(), and has to happen before the dialog is constructed,
    // because that is when the listings are read.
    server.bodies.insert("/monitor/twocolor/", IndexServer::indexPage("/monitor/twocolor/", {}, thirty));
    QStringList boxes;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<v_SelectBox*>(QApplication::activeModalWidget()))
            boxes << box->text();
    });
    // Fires while the constructor waits for the server. It notes the same box many times over, so
    // the check asks whether the text occurs and not how often.
    watcher.start(1);
    VersionDownloadDialog dialog(settings, QStringLiteral("install"), &record);
    watcher.stop();
    EXPECT_TRUE(boxes.contains(VersionDownloadDialog::loadingText())) << boxes.join('|').toStdString();
    EXPECT_EQ(nullptr, QApplication::activeModalWidget()) << "the loading box is gone";
    ASSERT_EQ(3, dialog.columnCount());
    // Seven buttons for thirty archives: turning a page changes their labels instead of adding
    // buttons.
    ASSERT_EQ(7, dialog.archiveButtons(2).size());
    EXPECT_EQ(thirty.mid(0, 7), shown(dialog.archiveButtons(2)));
    // Thirty archives make five pages, 0 to 4, so the fifth step has nowhere to go. Page 4 shows
    // the last two, 28 and 29, and page 3 shows 21 to 27.
    for (int i = 0; i < 5; ++i)
        touch(dialog.nextButton(2));
    EXPECT_EQ(4, dialog.currentPage(2));
    EXPECT_EQ(thirty.mid(28), shown(dialog.archiveButtons(2)));
    touch(dialog.previousButton(2));
    EXPECT_EQ(thirty.mid(21, 7), shown(dialog.archiveButtons(2)));
    // From page 3 one step reaches the last page and the other two stay on it.
    for (int i = 0; i < 3; ++i)
        touch(dialog.nextButton(2));

    dialog.show();
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        auto* box = qobject_cast<v_SelectBox*>(QApplication::activeModalWidget());
        if (box && box->firstButton())
            box->firstButton()->click();
    });
    operatorHand.start(20);
    // The second button on page 4 stands for archive 4 * 7 + 1 = 29. A button still tied to its
    // first label would fetch number 1, and the record would name that one.
    dialog.archiveButtons(2).at(1)->click();
    // Not on the server: the failure is what is recorded.
    EXPECT_EQ(QStringList{textEntry(1182).arg(thirty.at(29))}, record.rows);
}

// A server whose listings name nothing this library reads (an Apache page of
// other files, a maintenance page) answers, but the library is empty and says so.
TEST_F(VersionDialog, AServerThatListsNothingOfOursIsToldAsEmpty)
{
    {
        // The unchanged server first, to show that an empty library is not reported for every
        // listing. The block destroys this dialog before the listing is replaced.
        VersionDownloadDialog dialog(settings, QStringLiteral("install"), &record);
        EXPECT_TRUE(dialog.networkOK());
        EXPECT_FALSE(dialog.libraryEmpty());
    }
    server.bodies.insert("/monitor/",
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">\n<html><body><table><tr><td><a "
        "href=\"readme.txt\">readme.txt</a></td></tr></table></body></html>\n");
    VersionDownloadDialog dialog(settings, QStringLiteral("install"), &record);
    // Any answer counts as a working network; emptiness is told separately, so the two states can
    // be told apart.
    EXPECT_TRUE(dialog.networkOK());
    EXPECT_TRUE(dialog.libraryEmpty());
}

TEST_F(VersionDialog, AServerThatDoesNotAnswerGivesNoDialog)
{
    // The connection is accepted but no reply comes, so the constructor has to give up waiting by
    // itself for this test to end.
    server.silent = true;
    VersionDownloadDialog dialog(settings, QStringLiteral("install"), &record);
    EXPECT_FALSE(dialog.networkOK());
}

} // namespace
