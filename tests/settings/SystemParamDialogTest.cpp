#include "settings/ui/SystemParamDialog.h"
#include "settings/ui/AdvanceParamWidget.h"
#include "settings/ui/CameraParamWidget.h"
#include "settings/ui/InputOutputParamWidget.h"
#include "settings/ui/SystemParamWidget.h"
#include "tests/settings/PageRig.h"
#include "tests/support/TestSupport.h"
#include "widgets/ComboBox.h"
#include "widgets/DateTimePickers.h"
#include "widgets/Edit.h"
#include "widgets/Keypads.h"

#include <QAbstractItemView>
#include <QDate>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

namespace {

class Dialog : public PageRig {
protected:
    void SetUp() override
    {
        // The base set-up runs first. The panel is then large enough for the dialog to reach its
        // full size of 1800 by 950.
        PageRig::SetUp();
        panel.resize(1920, 1080);
    }

    // The caller owns the dialog although the panel is its Qt parent. The pointer must be released
    // before the fixture goes, because a dying panel deletes the children it still has.
    std::unique_ptr<SystemParamDialog> open()
    {
        auto dialog = std::make_unique<SystemParamDialog>(context(), &panel);
        dialog->show();
        return dialog;
    }

    // A press without a release is enough, because OK acts on the press.
    void ok(SystemParamDialog& dialog) { QTest::mousePress(dialog.okButton(), Qt::LeftButton); }

    QWidget panel; // the main window
};

TEST_F(Dialog, OkStoresEveryPageAndSavesOnYes)
{
    const auto dialog = open();
    // One edit on each of four pages, each ending in a different parameter: system 72, camera 195,
    // input and output 153, advanced 174. If OK skipped a page, exactly one of the values below
    // would be wrong.
    touch(box(dialog->systemPage(), QStringLiteral("成品延時"))->stepButton(1));
    touch(check(dialog->cameraPage(), text("Enable black area")));
    combo(dialog->inputOutputPage(), text("Iuput 4 used for"))->setCurrentIndex(2);
    touch(box(dialog->advancedPage(), text("Offset"))->stepButton(5));
    prompt.answers = {true};

    ok(*dialog);

    EXPECT_EQ(QStringList{text("Whether to save the system \r\n parameter?")}, prompt.questions);
    EXPECT_EQ(1, state.params[72]);
    EXPECT_EQ(1, state.params[195]);
    EXPECT_EQ(2, state.params[153]);
    EXPECT_EQ(6, state.params[174]);
    ASSERT_EQ(1, record.rows.size());
    EXPECT_TRUE(record.rows.at(0).startsWith(text("Modify the system parameters")));
    // The number of saves is left open; at least one must happen.
    EXPECT_GE(saves, 1);
    EXPECT_EQ(QDialog::Accepted, dialog->result());
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(Dialog, OkWithoutAnyDetectionWarnsAndStaysOpenWithTheEdit)
{
    const auto dialog = open();
    touch(check(dialog->cameraPage(), text("Enable the defect detection algorithm")));
    ok(*dialog);
    EXPECT_EQ(
        QStringList{text("Warning: Detection algorithm is not \r\n enabled, please reset!")}, prompt.notes);
    EXPECT_TRUE(dialog->isVisible());
    // The refused edit stays in the edit copy while the live parameters keep 1, so the operator
    // can correct the choice without entering everything again.
    EXPECT_EQ(0, state.editParams[165]);
    EXPECT_EQ(1, state.params[165]);
    EXPECT_TRUE(record.rows.isEmpty());

    // One other algorithm satisfies the check, although the defect detection is still off.
    touch(check(dialog->cameraPage(), text("Enable similarity")));
    prompt.answers = {true};
    ok(*dialog);
    EXPECT_EQ(1, state.params[199]);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(Dialog, OkWithoutChangesAsksNothing)
{
    const auto dialog = open();
    // No answer is scripted: with nothing changed, OK has to close the dialog without a question.
    ok(*dialog);
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(record.rows.isEmpty());
    EXPECT_EQ(QDialog::Accepted, dialog->result());
}

TEST_F(Dialog, DecliningTheSaveGivesTheTunedCameraItsLiveExposureBack)
{
    // Both copies start at 30, so the step on the tuning box is the only difference that OK finds.
    state.params[0] = state.editParams[0] = 30;
    const auto dialog = open();
    touch(dialog->cameraPage()->tuningBox(0)->stepButton(1));
    prompt.answers = {false};
    ok(*dialog);
    EXPECT_TRUE(targets.calls.contains(QStringLiteral("reapplyLiveTuning 0")));
    EXPECT_EQ(30, state.params[0]);
    EXPECT_TRUE(state.editParams == state.params);
    // Declining drops the edit but still closes the dialog as accepted; it does not lead back to
    // editing.
    EXPECT_EQ(QDialog::Accepted, dialog->result());
}

TEST_F(Dialog, PressOnTheDialogClosesTheKeypad)
{
    const auto dialog = open();
    // A field gets keyboard focus only in an active window, and the keypad depends on that focus.
    showActive(dialog.get());
    EditParam* field = box(dialog->systemPage(), QStringLiteral("成品延時"))->field();
    touch(field);
    ASSERT_NE(nullptr, touchKeypads().currentPad());
    // The label is no input field, so this press has to close the pad and also make the keypads
    // forget the field they were serving.
    touch(dialog->versionLabel());
    EXPECT_EQ(nullptr, touchKeypads().currentPad());
    EXPECT_EQ(nullptr, touchKeypads().focusedInput());
}

TEST_F(Dialog, SimpleDisplayMakesTheDialogSeeThrough)
{
    const auto dialog = open();
    auto* mode = dialog->cameraPage()->findChild<QPushButton*>(QStringLiteral("pCButtonShowMode"));
    touch(mode);
    EXPECT_TRUE(dialog->transparent());
    // The comma belongs to the searched text: the selector in this form must be in the style sheet
    // only while the dialog is see-through.
    EXPECT_TRUE(dialog->styleSheet().contains(QStringLiteral("QTabWidget::pane,")));
    touch(mode);
    EXPECT_FALSE(dialog->transparent());
    EXPECT_FALSE(dialog->styleSheet().contains(QStringLiteral("QTabWidget::pane,")));
}

// --- fitting the panel in every language ------------------------------------------------------

struct FitCase {
    QSize panel;
    int language;
};

class Fit : public Dialog, public testing::WithParamInterface<FitCase> { };

// Controls that cannot shrink their text, and the record page's list and table.
bool textControl(const QWidget* widget)
{
    // A label inside an EditBox is left out, so it is not measured as a control of its own. A
    // label without a parent still counts, because qobject_cast of a null pointer gives null.
    return qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QPushButton*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractItemView*>(widget)
        || (qobject_cast<const QLabel*>(widget) && !qobject_cast<const EditBox*>(widget->parentWidget()));
}

TEST_P(Fit, EveryControlIsWholeOnItsPage)
{
    const FitCase& c = GetParam();
    // Language and panel size are set before the dialog is built, so that its first layout already
    // uses them. The resize replaces the size given in SetUp.
    textTable().setCurrentLanguage(c.language);
    panel.resize(c.panel);
    const auto dialog = open();
    QCoreApplication::processEvents();
    // The dialog fills the panel up to a limit in each direction: 1280x800 stays as it is,
    // 1920x1080 gives 1800x950.
    EXPECT_EQ(c.panel.boundedTo(QSize(1800, 950)), dialog->size());

    QTabBar* tabs = dialog->tabWidget()->tabBar();
    // The fifth tab has to end inside the bar; otherwise the operator would have to scroll the
    // tabs to reach it.
    EXPECT_LE(tabs->tabRect(4).right(), tabs->width());

    for (int index = 0; index < dialog->tabWidget()->count(); ++index) {
        // Pages behind the current tab are hidden and may not be laid out yet. Each one is brought
        // to the front, and its pending events run, before its geometry is read.
        dialog->tabWidget()->setCurrentIndex(index);
        QCoreApplication::processEvents();
        TabParamWidget* page = dialog->pages().at(index);
        SCOPED_TRACE(page->objectName().toStdString());
        if (page->scrollArea()->isVisible()) { // the record page scrolls its table itself
            // A maximum of 0 means there is nothing to scroll sideways; scrolling down is allowed.
            EXPECT_EQ(0, page->scrollArea()->horizontalScrollBar()->maximum());
        }
        QList<QWidget*> shown;
        // Visibility is asked relative to the page, so controls that the page itself hides are
        // left out of the measuring.
        for (QWidget* widget : page->findChildren<QWidget*>())
            if (widget->isVisibleTo(page) && textControl(widget))
                shown << widget;
        ASSERT_FALSE(shown.isEmpty());
        for (QWidget* widget : shown) {
            const QString what = QStringLiteral("%1 \"%2\"")
                                     .arg(QString::fromLatin1(widget->metaObject()->className()),
                                         widget->property("text").toString());
            // Both rectangles are in the parent's coordinates, so a control that sticks out by one
            // pixel is found.
            EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry())) << what.toStdString();
            // Narrower than the minimum size hint means that the text or the contents would be
            // cut.
            EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << what.toStdString();
            for (QWidget* other : shown) {
                // Only siblings are compared, because geometries under different parents have
                // different origins. Controls that merely touch pass: x from 0 to 9 and x from 10
                // to 19 do not intersect.
                if (other != widget && other->parentWidget() == widget->parentWidget()) {
                    EXPECT_FALSE(widget->geometry().intersects(other->geometry()))
                        << what.toStdString() << " overlaps "
                        << other->property("text").toString().toStdString();
                }
            }
        }
    }
}

// The small panel is tried in four languages, as it leaves the least room; the large one in two.
INSTANTIATE_TEST_SUITE_P(PanelsAndLanguages, Fit,
    testing::Values(FitCase{{1280, 800}, TextTable::SimplifiedChinese},
        FitCase{{1280, 800}, TextTable::English}, FitCase{{1280, 800}, TextTable::TraditionalChinese},
        FitCase{{1280, 800}, TextTable::Japanese}, FitCase{{1920, 1080}, TextTable::English},
        FitCase{{1920, 1080}, TextTable::Japanese}));

// --- typing by touch on every page ------------------------------------------------------------

class TypingOnThePages : public Dialog, public testing::WithParamInterface<QSize> {
protected:
    // Brings the field into view on its page and touches it, as a finger does.
    static void touchField(TabParamWidget* page, Edit* field)
    {
        page->scrollArea()->ensureWidgetVisible(field);
        QCoreApplication::processEvents();
        touch(field);
    }

    // Touches the box's field and types the digits on its pad; the pad must stay open.
    static void typeInto(TabParamWidget* page, EditBox* box, const char* digits)
    {
        touchField(page, box->field());
        NumberKeyPad* pad = touchKeypads().currentPad();
        ASSERT_NE(nullptr, pad);
        for (const char* d = digits; *d; ++d) {
            ASSERT_EQ(pad, touchKeypads().currentPad()) << "the pad closed at key " << *d;
            ASSERT_TRUE(pad->isVisible());
            QTest::mouseClick(pad->key(*d - '0'), Qt::LeftButton);
        }
        QTest::mouseClick(pad->key(NumberKeyPad::kConfirm), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_P(TypingOnThePages, EveryPageTakesATypedValueAndTheKeyboardTypesNames)
{
    panel.resize(GetParam());
    const auto dialog = open();
    showActive(dialog.get());

    struct Typed {
        TabParamWidget* page;
        EditBox* box;
        int value;
    };
    const Typed typed[] = {
        {dialog->systemPage(), box(dialog->systemPage(), QStringLiteral("模腔延时")), 35},
        {dialog->cameraPage(), dialog->cameraPage()->tuningBox(0), 42},
        {dialog->inputOutputPage(), box(dialog->inputOutputPage(), text("Pre-Cut")), 17},
        {dialog->advancedPage(), box(dialog->advancedPage(), text("OK-Rec")), 123},
    };
    for (const Typed& t : typed) {
        ASSERT_NE(nullptr, t.box);
        dialog->tabWidget()->setCurrentWidget(t.page);
        SCOPED_TRACE(t.box->label()->text().toStdString());
        typeInto(t.page, t.box, QByteArray::number(t.value).constData());
        EXPECT_EQ(t.value, t.box->value());
    }

    // The names of the advanced page: the keyboard for a group, a pad for the password.
    AdvanceParamWidget* advanced = dialog->advancedPage();
    dialog->tabWidget()->setCurrentWidget(advanced);
    touchField(advanced, advanced->groupName());
    NumCharInput* keyboard = touchKeypads().keyboardIfMade();
    ASSERT_NE(nullptr, keyboard);
    for (int id : {11, 12, 0}) {
        ASSERT_TRUE(keyboard->isVisible()) << "the keyboard closed while typing";
        QTest::mouseClick(keyboard->key(id), Qt::LeftButton);
    }
    EXPECT_EQ(QStringLiteral("qw1"), advanced->groupName()->text());

    touchField(advanced, advanced->newPassword());
    NumberKeyPad* pad = touchKeypads().currentPad();
    ASSERT_NE(nullptr, pad);
    for (int digit : {4, 2}) {
        ASSERT_EQ(pad, touchKeypads().currentPad()) << "the password pad closed while typing";
        QTest::mouseClick(pad->key(digit), Qt::LeftButton);
    }
    EXPECT_EQ(QStringLiteral("42"), advanced->newPassword()->text());

    prompt.answers = {true};
    ok(*dialog);
    EXPECT_EQ(35, state.params[73]);
    EXPECT_EQ(42, state.params[0]);
    EXPECT_EQ(17, state.params[192]);
    EXPECT_EQ(123, state.params[137]);
}

INSTANTIATE_TEST_SUITE_P(Panels, TypingOnThePages, testing::Values(QSize(1280, 800), QSize(1920, 1080)),
    [](const testing::TestParamInfo<QSize>& info) {
        return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
    });

// What lies below the fold on a small panel is reached by dragging the page.
TEST_F(Dialog, PagesScrollByFingerOnASmallPanelWithWideBars)
{
    panel.resize(1280, 800);
    const auto dialog = open();
    showActive(dialog.get());
    int scrolledPages = 0;
    for (int index = 0; index < dialog->tabWidget()->count(); ++index) {
        dialog->tabWidget()->setCurrentIndex(index);
        QCoreApplication::processEvents();
        TabParamWidget* page = dialog->pages().at(index);
        SCOPED_TRACE(page->objectName().toStdString());
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        if (!page->scrollArea()->isVisible() || bar->maximum() == 0)
            continue;
        EXPECT_GE(bar->width(), 40);
        QWidget* viewport = page->scrollArea()->viewport();
        // In the page's margin: a drag that starts on a combo box opens its list instead.
        const QPoint from = viewport->mapTo(dialog.get(), QPoint(6, viewport->height() - 40));
        const QPoint to = from - QPoint(0, viewport->height() / 2);
        QWindow* window = dialog->windowHandle();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 20; ++step) {
            QTest::qWait(10);
            QTest::mouseMove(window, from + (to - from) * step / 20);
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
        QTest::qWait(100); // the next page comes up while this one still glides
        EXPECT_GT(bar->value(), 0) << "the page did not follow the finger";
        ++scrolledPages;
    }
    EXPECT_GE(scrolledPages, 1) << "no page is taller than a 1280 x 800 panel";
}

// --- commands of the pages --------------------------------------------------------------------

TEST_F(Dialog, LanguageChoiceAsksAndRestartsWithTheNewLanguageOnYes)
{
    // The refusal has to come first: storedLanguage is not reset between the passes and must still
    // be -1 there. The second pass expects 1 and not 2 in parameter 72, so the edit dropped by the
    // first must not carry over.
    for (const bool yes : {false, true}) {
        prompt.questions.clear();
        actions.calls.clear();
        prompt.answers = {yes, true}; // the language, then saving the edit
        const auto dialog = open();
        touch(box(dialog->systemPage(), QStringLiteral("成品延時"))->stepButton(1));
        ComboBox* language = dialog->systemPage()->languageCombo();
        EXPECT_EQ(0, language->currentIndex());
        language->setCurrentIndex(TextTable::English);
        // A QComboBox does not emit activated when the program sets its index, so the operator's
        // choice is completed by hand.
        emit language->activated(TextTable::English);

        EXPECT_EQ(text("Switch language then restart?"), prompt.questions.value(0)) << yes;
        EXPECT_EQ(yes ? QStringList{QStringLiteral("reboot")} : QStringList(), actions.calls);
        EXPECT_EQ(yes ? TextTable::English : -1, storedLanguage);
        EXPECT_EQ(yes ? 1 : 0, state.params[72]); // the pages were stored and applied first
        EXPECT_EQ(0, language->currentIndex()); // the screens speak the old language until the restart
    }
}

TEST_F(Dialog, PowerOffConfirmsTheDialogThenRestartsOrPowersOff)
{
    struct Case {
        bool restart;
        const char* action;
    };
    for (const Case c : {Case{true, "reboot"}, Case{false, "powerOff"}}) {
        actions.calls.clear();
        record.rows.clear();
        // The first answer confirms turning off, the second chooses between restart and power off.
        // No parameter is edited here, so no answer for saving is needed.
        prompt.answers = {true, c.restart};
        const auto dialog = open();
        touch(dialog->systemPage()->powerOffButton());
        EXPECT_EQ(text("Be sure to turn off the power?"), prompt.questions.value(0));
        EXPECT_TRUE(record.rows.contains(text("Turning the power off Manually ")));
        EXPECT_EQ(QStringList{QString::fromLatin1(c.action)}, actions.calls);
        EXPECT_EQ(QDialog::Accepted, dialog->result());
        prompt.questions.clear();
    }
}

TEST_F(Dialog, ResetCountsAsksThenClearsAndRecords)
{
    state.counters.set(0, 120, 4);
    prompt.answers = {true};
    const auto dialog = open();
    touch(dialog->systemPage()->resetCountsButton());
    EXPECT_EQ(QStringList{QStringLiteral("确定要清零计数吗？")}, prompt.questions);
    EXPECT_EQ(0, state.counters.total(0));
    EXPECT_EQ(QStringList{QStringLiteral("检测计数已被清零")}, record.rows);
    // The cleared counts must reach the file in the working directory as well as the memory.
    EXPECT_TRUE(QFile::exists(QStringLiteral("count.txt")));
}

TEST_F(Dialog, ExitAsksStoresAndLeavesTheProgram)
{
    // The refusal runs first because the notes are not cleared between the passes; an exit note
    // from an accepted pass would spoil its check.
    for (const bool yes : {false, true}) {
        actions.calls.clear();
        record.rows.clear();
        prompt.answers = {yes, true}; // leaving, then saving the edit
        const auto dialog = open();
        touch(box(dialog->advancedPage(), text("NG-Rec"))->stepButton(1));
        touch(dialog->advancedPage()->findChild<QPushButton*>(QStringLiteral("pCButtonExit")));
        EXPECT_EQ(yes ? QStringList{QStringLiteral("exitProgram")} : QStringList(), actions.calls);
        EXPECT_EQ(yes, record.rows.contains(text("Exiting monitor system Manually")));
        EXPECT_EQ(yes, prompt.notes.contains(text("Please click on \"OK\" to exit!")));
        EXPECT_EQ(yes ? 1 : 0, state.params[136]) << yes;
        EXPECT_EQ(!yes, dialog->isVisible());
    }
}

TEST_F(Dialog, ModifyTimeSetsTheChosenTimeAfterTheQuestion)
{
    for (const bool yes : {false, true}) {
        actions.calls.clear();
        prompt.answers = {yes};
        const auto dialog = open();
        // Registered before the touch, because the button opens a modal picker and the touch does
        // not return until that is closed.
        whenModalOpens([](QWidget* box) {
            auto* picker = qobject_cast<modifyTimeWidget*>(box);
            ASSERT_NE(nullptr, picker);
            picker->timeField()->setText(QStringLiteral("08:30:00"));
            touch(picker->confirmButton());
        });
        touch(dialog->advancedPage()->findChild<QPushButton*>(QStringLiteral("pBtnModifyTime")));
        EXPECT_EQ(QStringList{text("Modify the time and restart")}, prompt.questions);
        // The picker's date is left alone, so today's date is expected together with the typed
        // time. The question comes after the picker, and a refusal leaves the clock untouched.
        const QString setClock = QStringLiteral("setClock %1 08:30:00")
                                     .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        EXPECT_EQ(yes ? (QStringList{setClock, QStringLiteral("reboot")}) : QStringList(), actions.calls);
        prompt.questions.clear();
    }
}

TEST_F(Dialog, CalibrateTouchAsksThenRunsTheCalibrationThenRestarts)
{
    for (const bool yes : {false, true}) {
        actions.calls.clear();
        prompt.questions.clear();
        prompt.answers = {yes};
        const auto dialog = open();
        touch(dialog->advancedPage()->findChild<QPushButton*>(QStringLiteral("pBtnCalibrateTouch")));
        EXPECT_EQ(1, prompt.questions.size());
        EXPECT_EQ(
            yes ? (QStringList{QStringLiteral("calibrateTouch"), QStringLiteral("reboot")}) : QStringList(),
            actions.calls);
    }
}

// The rig hands in no maintenance commands; the version library opens its own dialog.
TEST_F(Dialog, PictureButtonsShowCompiledInIconsAndMaintenanceWithoutItsCommandsChangesNothing)
{
    struct Button {
        const char* name;
        const char* icon;
        bool maintenance;
    };
    // The names must equal the object names letter for letter, odd spellings included, or
    // findChild returns null.
    const Button buttons[] = {{"pCButtonBackup", ":/Backup.png", true},
        {"pCButtonRestore", ":/Restore.png", true}, {"pCButtonDelete", ":/Delete.png", true},
        {"pCButtonExportData", ":/Export.png", true}, {"pCButtonUpdateApp", ":/Update.png", true},
        {"pCButtonExit", ":/Shutoff.png", false}, {"pBtnModifyTime", ":/ModifyTime.png", false},
        {"pBtnCalibrateTouch", ":/Calibrate.png", false}, {"pCButtonResoryFactorySet", ":/Reset.png", true},
        {"pCButtonVersionLibrary", ":/Version.png", false},
        {"pCButtonRestoreDefaultSettings", ":/Resume.png", false},
        {"pCButtonOpenAutoExposeTime", ":/Exposure.png", false}, {"pCButtonShowMode", ":/Display.png", false},
        {"pCButtonCamera", ":/CameraSwitch.png", false}};
    const auto dialog = open();
    const SystemParams before = state.editParams;
    for (const Button& b : buttons) {
        auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(b.name));
        ASSERT_NE(nullptr, button) << b.name;
        EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("url(%1)").arg(QString::fromLatin1(b.icon))))
            << b.name;
        // A path beginning with ":/" is looked up in Qt's compiled-in resources, so this fails
        // when an icon is named in the style but not built into the program.
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(b.icon))) << b.icon;
        // The other buttons are not touched, since several of them act at once, such as exit or
        // calibration, and would disturb the checks below.
        if (b.maintenance)
            touch(button);
    }
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_TRUE(actions.calls.isEmpty());
    EXPECT_TRUE(before == state.editParams);
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace
