#include "settings/SystemParamCommands.h"

#include "app/AppState.h"
#include "app/OperatorPassword.h"
#include "tests/support/OperatorFakes.h"
#include "tests/support/RecordingMachineActions.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The commands with a scripted operator; the files, the language and the
// machine are recorded in one list of events, so the order shows.
class Commands : public testing::Test {
protected:
    // Builds a new object on every call and destroys the one before it, so a reference kept from
    // an earlier call dangles. The lambdas read the fixture itself, so a later command sees the
    // language an earlier one chose.
    SystemParamCommands& commands()
    {
        SystemParamCommands::Services services;
        services.state = &state;
        services.prompt = &prompt;
        services.record = &record;
        services.actions = &machine;
        // Notes the language held at the moment of saving, which shows whether setLanguage ran
        // before the save. With English it gives "save 1".
        services.saveParameters = [this] {
            events << QStringLiteral("save %1").arg(language);
            return true;
        };
        services.flushFiles = [this] { events << "flush"; };
        services.reopenFiles = [this] { events << "reopen"; };
        services.language = [this] { return language; };
        services.setLanguage = [this](int chosen) { language = chosen; };
        services.text = texts.lookup();
        commands_ = std::make_unique<SystemParamCommands>(services);
        return *commands_;
    }

    // The machine's calls joined to the events, in order.
    QStringList everything() const { return events + machine.calls; }

    AppState state;
    fakes::ScriptedPrompt prompt;
    fakes::RecordingRecord record;
    fakes::Texts texts{TextTable::English};
    RecordingMachineActions machine;
    QStringList events;
    int language = TextTable::English;
    std::function<void()> accept = [this] { events << "accept"; };

private:
    // Declared after the members it points to, so it is destroyed before them.
    std::unique_ptr<SystemParamCommands> commands_;
};

struct PasswordCase {
    QString typed;
    QString confirmed;
    SystemParamCommands::PasswordChange outcome;
    int note;
};

class Password : public Commands, public testing::WithParamInterface<PasswordCase> { };

TEST_P(Password, OnlyTwoEqualEntriesChangeTheEditCopy)
{
    // Both copies start from the same hash, so a difference afterwards comes from the command.
    state.editParams.setPassword(hashOperatorPassword("old"));
    state.params = state.editParams;
    EXPECT_EQ(GetParam().outcome, commands().changePassword(GetParam().typed, GetParam().confirmed));
    EXPECT_EQ(QStringList{texts(GetParam().note)}, prompt.notes);
    const bool changed = GetParam().outcome == SystemParamCommands::PasswordChange::Changed;
    // Only the first 32 characters count: after 40 typed x, the stored hash has to match 32 of
    // them.
    EXPECT_EQ(changed, passwordMatches(state.editParams, GetParam().typed.left(32)));
    EXPECT_TRUE(passwordMatches(state.params, "old")); // the file changes only through the apply step
    EXPECT_TRUE(isHashedOperatorPassword(state.editParams.password()));
}

// An empty confirmation gives Empty rather than Mismatch, even when the first entry is filled in.
INSTANTIATE_TEST_SUITE_P(Entries, Password,
    testing::Values(PasswordCase{"", "", SystemParamCommands::PasswordChange::Empty, 278},
        PasswordCase{"abc", "", SystemParamCommands::PasswordChange::Empty, 278},
        PasswordCase{"abc", "abd", SystemParamCommands::PasswordChange::Mismatch, 280},
        PasswordCase{"abc", "abc", SystemParamCommands::PasswordChange::Changed, 279},
        PasswordCase{QString(40, 'x'), QString(40, 'x'), SystemParamCommands::PasswordChange::Changed, 279}));

TEST_F(Commands, ResetCountsOnlyOnYes)
{
    state.counters.set(0, 10, 2);
    prompt.answers = {false};
    EXPECT_FALSE(commands().resetCounts());
    EXPECT_TRUE(record.rows.isEmpty());

    prompt.answers = {true};
    EXPECT_TRUE(commands().resetCounts());
    EXPECT_EQ(QStringList{"检测计数已被清零"}, record.rows);
    // A second object reads the counters back, so the zeros come from what was stored and not from
    // memory.
    ImageCounters reread;
    ASSERT_TRUE(reread.read());
    EXPECT_EQ(0, reread.total(0));
    EXPECT_EQ(0, reread.ng(0));
}

struct PowerCase {
    const char* name;
    // The first answer confirms turning off; the second picks restart for true and power off for
    // false.
    std::deque<bool> answers;
    QStringList refuse;
    QStringList expected; // events, then the machine's calls
    QStringList records;
};

class PowerOff : public Commands, public testing::WithParamInterface<PowerCase> { };

TEST_P(PowerOff, AsksStoresFlushesThenActs)
{
    prompt.answers = GetParam().answers;
    machine.refuse = GetParam().refuse;
    commands().powerOff(accept);
    EXPECT_EQ(GetParam().expected, everything());
    EXPECT_EQ(GetParam().records, record.rows);
}

// In the refused case "reopen" stands before "powerOff" only because everything() puts the events
// first; it does not mean that the files were reopened before the attempt.
INSTANTIATE_TEST_SUITE_P(Answers, PowerOff,
    testing::Values(PowerCase{"No", {false}, {}, {}, {}},
        PowerCase{"Restart", {true, true}, {}, {"accept", "save 1", "flush", "reboot"},
            {"Turning the power off Manually "}},
        PowerCase{"PowerOff", {true, false}, {}, {"accept", "save 1", "flush", "powerOff"},
            {"Turning the power off Manually "}},
        // A machine that will not power off keeps its monitor running with its files.
        PowerCase{"Refused", {true, false}, {"powerOff"}, {"accept", "save 1", "flush", "reopen", "powerOff"},
            {"Turning the power off Manually ",
                "The machine did not carry out \"power off\"; the monitor goes on."}}),
    [](const testing::TestParamInfo<PowerCase>& info) { return info.param.name; });

TEST_F(Commands, ExitRecordsAppliesAndLeaves)
{
    prompt.answers = {true};
    EXPECT_TRUE(commands().exitMonitor(accept));
    EXPECT_EQ((QStringList{"accept", "save 1", "exitProgram"}), everything());
    EXPECT_EQ(QStringList{texts(295)}, record.rows);
    EXPECT_EQ(QStringList{texts(296)}, prompt.notes);
}

TEST_F(Commands, ModifyTimeSetsBothClocksThenRestarts)
{
    const QDateTime to(QDate(2027, 1, 2), QTime(3, 4, 5));
    prompt.answers = {false};
    EXPECT_FALSE(commands().modifyTime(to));
    EXPECT_TRUE(machine.calls.isEmpty());

    prompt.answers = {true};
    EXPECT_TRUE(commands().modifyTime(to));
    // The events are not cleared after the refusal, so a single flush here also shows that the
    // refused call flushed nothing.
    EXPECT_EQ((QStringList{"flush", "setClock 2027-01-02 03:04:05", "reboot"}), everything());
}

// The calibration ends in a restart of the panel: nothing runs before a yes.
TEST_F(Commands, CalibrateTouchAsksBeforeItCalibratesAndRestarts)
{
    prompt.answers = {false};
    EXPECT_FALSE(commands().calibrateTouch());
    EXPECT_EQ(QStringList{texts(1200)}, prompt.questions);
    EXPECT_TRUE(everything().isEmpty());
    EXPECT_TRUE(record.rows.isEmpty());

    prompt.answers = {true};
    EXPECT_TRUE(commands().calibrateTouch());
    EXPECT_EQ((QStringList{"flush", "calibrateTouch", "reboot"}), everything());
}

TEST_F(Commands, LanguageChangeAsksInTheOldLanguageAndSavesTheNew)
{
    EXPECT_FALSE(commands().changeLanguage(TextTable::English, 4, accept)); // the one already shown
    EXPECT_TRUE(prompt.questions.isEmpty());
    // With 4 as the second argument, choice 3 is accepted and choice 4 refused. The refusal asks
    // nothing either, since the whole test ends with one question.
    EXPECT_FALSE(commands().changeLanguage(4, 4, accept));

    prompt.answers = {true};
    EXPECT_TRUE(commands().changeLanguage(TextTable::Japanese, 4, accept));
    EXPECT_EQ(QStringList{texts(318)}, prompt.questions);
    EXPECT_EQ(QStringList{texts(319)}, record.rows);
    // Japanese is 3, so "save 3" shows that the new language was set before the parameters were
    // saved.
    EXPECT_EQ((QStringList{"accept", "save 3", "flush", "reboot"}), everything());
}

} // namespace
