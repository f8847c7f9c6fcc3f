/*
 * Logs in through the password box with pad or physical keys and checks the level granted, the
 * state of the box and what the prompt hands back. The box works on an application state and a
 * hand-set clock that the fixture owns, so a login shows in both the box and the state, and time
 * moves only when a test says so. The later tests go through the prompt. Its blocking calls need a
 * handler registered beforehand that answers the box, while its "later" calls return at once and
 * leave the box to be found among the top-level widgets.
 */
#include "TouchFixture.h"

#include "app/AppState.h"
#include "app/OperatorPassword.h"
#include "tests/support/ManualClock.h"
#include "widgets/Edit.h"
#include "widgets/LoginBox.h"
#include "widgets/MessageBoxes.h"
#include "widgets/TouchPrompt.h"
#include "widgets/WidgetTexts.h"

#include <QPushButton>

#include <string>

namespace {

// Thirty seconds before the hour, so that a small step of the clock reaches the next one.
const QDateTime kNow(QDate(2026, 7, 4), QTime(9, 59, 30));

// The password box over an installation whose operator password is stored as a
// digest and whose advanced code comes from its settings file (also a digest).
class LoginBox : public TouchFixture {
protected:
    // Not GoogleTest's SetUp(), so it does not run by itself. A test that logs in must call it
    // before it opens the box.
    void setUp(bool protection, const char* password)
    {
        state_.params[131] = protection ? 1 : 0;
        setOperatorPassword(state_.params, QString::fromLatin1(password));
        state_.advancedLoginCode = QString::fromLatin1(hashOperatorPassword("9461"));
    }

    // Touches the password field and types on its pad.
    static void typeOnPad(inputbox& box, const QString& digits)
    {
        // Touched even when there are no digits, so the empty-entry cases also open the pad before
        // OK is pressed. The characters must be digits, because their value is the key id.
        touch(box.passwordField());
        NumberKeyPad* pad = touchKeypads().currentPad();
        ASSERT_NE(pad, nullptr) << "touching the password field opens a numeric pad";
        ASSERT_EQ(pad->edit(), box.passwordField());
        for (const QChar digit : digits)
            QTest::mouseClick(pad->key(digit.digitValue()), Qt::LeftButton);
    }

    AppState state_;
    ManualClock clock_{kNow};
};

struct LoginCase {
    const char* name;
    bool protection; // parameter 131
    const char* password; // the operator password
    const char* entry;
    bool nextHour; // the clock passes the hour before OK is pressed
    int level;
};

class LoginLevels : public LoginBox, public testing::WithParamInterface<LoginCase> { };

TEST_P(LoginLevels, OkGrantsTheLevelOfTheEntry)
{
    const LoginCase c = GetParam();
    setUp(c.protection, c.password);
    state_.loginLevel = 1; // an earlier login; a wrong entry drops it
    inputbox box(1, state_, clock_);
    showActive(&box);
    typeOnPad(box, QString::fromLatin1(c.entry));
    EXPECT_EQ(box.passwordField()->text(), QString::fromLatin1(c.entry));
    // Moves the clock from 09:59:30 to 10:00:15 between typing and OK. The entry is judged by the
    // time of the OK press, so a code typed for hour 09 no longer fits.
    if (c.nextHour)
        clock_.setNow(kNow.addSecs(45));
    QTest::mouseClick(box.okButton(), Qt::LeftButton);

    EXPECT_EQ(box.loginLevel(), c.level);
    // The shared state must follow the box on failure too: the level 1 set above drops to 0 after
    // a wrong entry.
    EXPECT_EQ(state_.loginLevel, c.level);
    EXPECT_TRUE(box.passwordField()->text().isEmpty()) << "the typed password never stays in the field";
    if (c.level > 0) {
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.result(), QDialog::Accepted);
        EXPECT_EQ(box.failureMarker(), 0);
        EXPECT_EQ(box.acceptedEntry(), QString::fromLatin1(c.entry));
    } else {
        EXPECT_TRUE(box.isVisible()) << "a wrong entry keeps the box open";
        EXPECT_EQ(box.failureMarker(), 2);
        EXPECT_EQ(box.passwordField()->placeholderText(), textEntry(WidgetText::WrongPassword).simplified());
    }
}

// With protection on, the advanced code needs month, day and hour after it: 9461, then 07, 04 and
// 09, gives 9461070409. With protection off, 9461 alone grants level 2. An empty entry logs in at
// level 1 only if the stored operator password is empty as well.
INSTANTIATE_TEST_SUITE_P(Table, LoginLevels,
    testing::Values(LoginCase{"AdvancedCodeWithMonthDayHour", true, "2468", "9461070409", false, 2},
        LoginCase{"AdvancedCodeTypedInTheHourBefore", true, "2468", "9461070409", true, 0},
        LoginCase{"AdvancedCodeAloneWithProtection", true, "2468", "9461", false, 0},
        LoginCase{"AdvancedCodeAloneWithoutProtection", false, "2468", "9461", false, 2},
        LoginCase{"OperatorPassword", true, "2468", "2468", false, 1},
        LoginCase{"WrongEntry", true, "2468", "2469", false, 0},
        LoginCase{"EmptyEntry", true, "2468", "", false, 0},
        LoginCase{"EmptyEntryAndNoStoredPassword", true, "", "", false, 1}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

TEST_F(LoginBox, PasswordIsMaskedAndFollowsAWrongEntry)
{
    setUp(true, "2468");
    inputbox box(1, state_, clock_);
    showActive(&box);
    EXPECT_EQ(box.passwordField()->echoMode(), QLineEdit::Password);
    typeOnPad(box, QStringLiteral("1"));
    QTest::mouseClick(box.okButton(), Qt::LeftButton);
    ASSERT_TRUE(box.isVisible());
    // The box is still the same one. The wrong "1" must not lead the new entry, and a success has
    // to reset the failure marker to 0.
    typeOnPad(box, QStringLiteral("2468"));
    QTest::mouseClick(box.okButton(), Qt::LeftButton);
    EXPECT_EQ(box.loginLevel(), 1);
    EXPECT_EQ(box.failureMarker(), 0);
    EXPECT_FALSE(box.isVisible());
}

TEST_F(LoginBox, CancelEmptiesTheFieldAndKeepsTheLevel)
{
    setUp(true, "2468");
    state_.loginLevel = 1;
    inputbox box(1, state_, clock_);
    showActive(&box);
    typeOnPad(box, QStringLiteral("99"));
    QTest::mouseClick(box.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Rejected);
    EXPECT_TRUE(box.passwordField()->text().isEmpty());
    // Unlike a wrong entry, cancelling leaves an earlier login in place.
    EXPECT_EQ(state_.loginLevel, 1);
}

TEST_F(LoginBox, PhysicalKeyboardDigitsAreAppended)
{
    setUp(false, "2468");
    inputbox box(1, state_, clock_);
    showActive(&box);
    typeOnPad(box, QStringLiteral("2"));
    // The pad has already entered the 2, and the physical keys continue that entry instead of
    // starting a new one.
    QTest::keyClicks(box.passwordField(), "468");
    EXPECT_EQ(box.passwordField()->text(), QStringLiteral("2468"));
}

// --- the prompt the controller asks through -------------------------------------

TEST_F(LoginBox, PromptHandsBackOnlyAnEntryThatLoggedIn)
{
    setUp(true, "2468");
    QWidget window;
    window.resize(800, 600);
    showActive(&window);
    TouchPrompt prompt(state_, clock_, &window);
    // askPassword() returns only when the box closes, so both attempts have to happen inside this
    // one handler. The wrong one leaves the box open for the second.
    whenModalOpens([](QWidget* modal) {
        auto* box = qobject_cast<inputbox*>(modal);
        ASSERT_NE(box, nullptr);
        typeOnPad(*box, QStringLiteral("1357"));
        QTest::mouseClick(box->okButton(), Qt::LeftButton); // wrong: the box stays
        typeOnPad(*box, QStringLiteral("2468"));
        QTest::mouseClick(box->okButton(), Qt::LeftButton);
    });
    QString entered;
    ASSERT_TRUE(prompt.askPassword(entered));
    EXPECT_EQ(entered, QStringLiteral("2468"));
    EXPECT_EQ(state_.loginLevel, 1);

    whenModalOpens([](QWidget* modal) {
        auto* box = qobject_cast<inputbox*>(modal);
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
    });
    // Without this, the 2468 from the first login would still be in the string and the last check
    // would fail.
    entered.clear();
    EXPECT_FALSE(prompt.askPassword(entered));
    EXPECT_TRUE(entered.isEmpty());
}

struct ConfirmCase {
    const char* name;
    bool pressOk;
};

class PromptConfirm : public LoginBox, public testing::WithParamInterface<ConfirmCase> { };

TEST_P(PromptConfirm, YesOnOkNoOnCancel)
{
    const ConfirmCase c = GetParam();
    TouchPrompt prompt(state_, clock_);
    QString shownText;
    whenModalOpens([&shownText, c](QWidget* modal) {
        auto* box = qobject_cast<tipbox*>(modal);
        ASSERT_NE(box, nullptr);
        // The text is copied while the box is open, since the test cannot count on the box once
        // confirm() has returned.
        shownText = box->text();
        EXPECT_EQ(box->size(), QSize(600, 420));
        QTest::mouseClick(c.pressOk ? box->okButton() : box->cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(prompt.confirm(QStringLiteral("清除相机序列号？")), c.pressOk);
    EXPECT_EQ(shownText, QStringLiteral("清除相机序列号？"));
}

INSTANTIATE_TEST_SUITE_P(Table, PromptConfirm,
    testing::Values(ConfirmCase{"Ok", true}, ConfirmCase{"Cancel", false}),
    [](const testing::TestParamInfo<ConfirmCase>& info) { return std::string(info.param.name); });

// A harmless notice gets the information box and its OK button; only a
// warning gets the warning sign and the red corner button.
struct NoticeCase {
    const char* name;
    bool warning;
    bool later;
};

class PromptNotice : public LoginBox, public testing::WithParamInterface<NoticeCase> { };

TEST_P(PromptNotice, NoticeInTheInformationBoxWarningInTheWarningBox)
{
    const NoticeCase c = GetParam();
    TouchPrompt prompt(state_, clock_);
    const QString text = QStringLiteral("请点击“确认”退出！");
    // Shared by both ways of showing a box: the modal handler calls it for the blocking forms, and
    // the test calls it directly for the later ones. It also presses the button that closes the
    // box.
    auto check = [&](QWidget* modal) {
        ASSERT_NE(modal, nullptr);
        if (c.warning) {
            auto* box = qobject_cast<Warnbox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), text);
            QTest::mouseClick(box->closeButton(), Qt::LeftButton);
            return;
        }
        auto* box = qobject_cast<tipbox*>(modal);
        ASSERT_NE(box, nullptr) << "a notice in the warning box";
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(box->kind(), 1);
        EXPECT_TRUE(box->okButton()->isVisible());
        EXPECT_EQ(box->okButton()->text(), QStringLiteral("确定"));
        QTest::mouseClick(box->okButton(), Qt::LeftButton);
    };
    if (!c.later) {
        // Must be in place before the next call, which does not return until the box has been
        // closed.
        whenModalOpens(check);
        c.warning ? prompt.warn(text) : prompt.notify(text);
        return;
    }
    c.warning ? prompt.warnLater(text) : prompt.notifyLater(text);
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<PanelBox*>(w) && w->isVisible())
            shown = w;
    // If no visible box was found, the null pointer fails the first assertion inside the check,
    // and the next line tests the pointer again before using it.
    check(shown);
    EXPECT_FALSE(shown && shown->isVisible()) << "the button closes the box";
    // Pending deletions run only after the last use of the pointer, because the closed box may be
    // among them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(Table, PromptNotice,
    testing::Values(NoticeCase{"Notice", false, false}, NoticeCase{"Warning", true, false},
        NoticeCase{"NoticeLater", false, true}, NoticeCase{"WarningLater", true, true}),
    [](const testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

TEST_F(LoginBox, PromptAnswersLaterWithoutHoldingTheCaller)
{
    TouchPrompt prompt(state_, clock_);
    // A counter rather than a flag, so that a second answer to the same question would be noticed.
    int answers = 0;
    bool yes = false;
    prompt.confirmLater(QStringLiteral("清除相机序列号？"), [&](bool answer) {
        ++answers;
        yes = answer;
    });
    EXPECT_EQ(answers, 0) << "returns before the operator answered";
    auto boxes = QApplication::topLevelWidgets();
    tipbox* box = nullptr;
    for (QWidget* w : boxes) {
        // The box is picked by type and visibility, because other top-level widgets may exist at
        // the same time.
        if (auto* t = qobject_cast<tipbox*>(w); t && t->isVisible())
            box = t;
    }
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->okButton(), Qt::LeftButton);
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(yes);
    // Clears away the closed box while the prompt and the variables captured by the callback still
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
