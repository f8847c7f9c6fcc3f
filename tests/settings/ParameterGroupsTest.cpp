/*
 * Exercises saving the running parameters and templates as a named group under paraGroup, and
 * restoring or deleting such groups. Names go straight to ParameterGroups as a table of cases,
 * while the command tests call through the fixture with answers queued in prompt. Results are then
 * read back from the disk and from state, record, events and machine. Entry 340 of state.params is
 * the position of the current group in the list of names, and sysadd.txt holds the same number as
 * text, so the two are checked together.
 */
#include "settings/ParameterGroups.h"

#include "settings/MaintenanceText.h"
#include "tests/settings/MaintenanceFixture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace MaintenanceText;

// One row of the name table: a candidate name and the verdict expected for it, with None for a
// name that is accepted.
struct NameCase {
    QString name;
    ParameterGroups::NameProblem problem;
};

class GroupName : public testing::TestWithParam<NameCase> { };

TEST_P(GroupName, IsCheckedBeforeItTouchesTheDisk)
{
    EXPECT_EQ(GetParam().problem, ParameterGroups::checkName(GetParam().name))
        << GetParam().name.toStdString();
}

// The rows with 64 and 65 characters pin the length limit: 64 pass and 65 are TooLong. The name
// ".." also begins with a dot but must give DotDot, so that check has to win over LeadingDot.
// Blanks alone count as Empty, and a single dot inside a name is allowed, as the last row shows.
INSTANTIATE_TEST_SUITE_P(Names, GroupName,
    testing::Values(NameCase{QString(), ParameterGroups::NameProblem::Empty},
        NameCase{QStringLiteral("   "), ParameterGroups::NameProblem::Empty},
        NameCase{QStringLiteral("a/b"), ParameterGroups::NameProblem::Separator},
        NameCase{QStringLiteral("a\\b"), ParameterGroups::NameProblem::Separator},
        NameCase{QStringLiteral(".."), ParameterGroups::NameProblem::DotDot},
        NameCase{QStringLiteral("mould..2"), ParameterGroups::NameProblem::DotDot},
        NameCase{QStringLiteral(".hidden"), ParameterGroups::NameProblem::LeadingDot},
        NameCase{QString(65, QLatin1Char('x')), ParameterGroups::NameProblem::TooLong},
        NameCase{QStringLiteral("tab\there"), ParameterGroups::NameProblem::Control},
        NameCase{QString(64, QLatin1Char('x')), ParameterGroups::NameProblem::None},
        NameCase{QStringLiteral("模具A-1.v2"), ParameterGroups::NameProblem::None}));

using ParameterGroupCommands = MaintenanceFixture;

TEST_F(ParameterGroupCommands, BackupHoldsTheConfiguredTemplatesAndParamDb)
{
    // One answer is queued because the name is new; the overwrite question comes only when the
    // group exists already.
    prompt.answers = {true};
    int applied = 0;
    // The callback counts its own runs, and a backup that succeeds must call it exactly once.
    ASSERT_EQ(0, commands().backupGroup(QStringLiteral("A"), [&] { ++applied; }));

    EXPECT_EQ(1, applied);
    // The whole listing is compared, so an extra file in the group fails the test just as a
    // missing one does.
    EXPECT_EQ((QStringList{"PARAM.db", "cammer11", "cammer12", "cammer21", "cammer22"}),
        entries(QStringLiteral("paraGroup/A")));
    EXPECT_EQ(files(QStringLiteral("cammer12")), files(QStringLiteral("paraGroup/A/cammer12")));
    EXPECT_EQ(
        QByteArray("current parameters"), testsupport::readFile(QStringLiteral("paraGroup/A/PARAM.db")));
    EXPECT_EQ((QStringList{"A"}), entries(QStringLiteral("paraGroup"))) << "no staging folder is left";
    // A is the only group, so it becomes current at position 0, both in memory and in the file.
    EXPECT_EQ(0, state.params[340]);
    EXPECT_EQ(QByteArray("0\n"), testsupport::readFile(QStringLiteral("sysadd.txt")));
    EXPECT_EQ(QStringList{texts(BackupRecord).arg("A")}, record.rows);
}

TEST_F(ParameterGroupCommands, BackingUpANameInAnotherLetterCaseAsksAndReplacesIt)
{
    testsupport::writeFile(QStringLiteral("paraGroup/abc/PARAM.db"), "old group");
    // This file exists only in the old group. If it were still there after the overwrite, the new
    // backup would have been merged into the old folder instead of replacing it.
    testsupport::writeFile(QStringLiteral("paraGroup/abc/cammer11/old.bmp"), "old template");
    testsupport::writeFile(QStringLiteral("paraGroup/b/PARAM.db"), "other group");

    // Declined: the old group stays as it was.
    prompt.answers = {true, false};
    EXPECT_EQ(-1, commands().backupGroup(QStringLiteral("ABC"), {}));
    // The order matters: the backup is confirmed first, and only then does the existing group
    // bring up the overwrite question.
    EXPECT_EQ((QStringList{texts(BackupQuestion), texts(OverwriteQuestion)}), prompt.questions);
    EXPECT_EQ(QByteArray("old group"), testsupport::readFile(QStringLiteral("paraGroup/abc/PARAM.db")));

    prompt.answers = {true, true};
    EXPECT_EQ(0, commands().backupGroup(QStringLiteral("ABC"), {}));
    // The replaced group takes the spelling just typed, so abc is now listed as ABC, and the
    // unrelated group b stays.
    EXPECT_EQ((QStringList{"ABC", "b"}), commands().groupNames());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("paraGroup/ABC/cammer11/old.bmp")));
    EXPECT_EQ(
        QByteArray("current parameters"), testsupport::readFile(QStringLiteral("paraGroup/ABC/PARAM.db")));
    // Reads the folder itself rather than the group list, so a leftover abc or a working folder
    // would show up here.
    EXPECT_EQ((QStringList{"ABC", "b"}), entries(QStringLiteral("paraGroup")));
}

TEST_F(ParameterGroupCommands, RejectedNamesWarnAndWriteNothing)
{
    struct Case {
        QString name;
        int warning;
    };
    for (const Case& c :
        {Case{QString(), GroupNameEmpty}, Case{QStringLiteral("../escape"), GroupNameInvalid},
            Case{QStringLiteral(".."), GroupNameInvalid}, Case{QStringLiteral("a/b"), GroupNameInvalid},
            Case{QStringLiteral(".x"), GroupNameInvalid}}) {
        prompt.notes.clear();
        // Both questions would be answered with yes, so a refusal can only come from the name
        // check and not from a declined prompt.
        prompt.answers = {true, true};
        EXPECT_EQ(-1, commands().backupGroup(c.name, [] {
            ADD_FAILURE() << "applied before the name was checked";
        })) << c.name.toStdString();
        EXPECT_EQ(QStringList{texts(c.warning)}, prompt.notes) << c.name.toStdString();
    }
    // The loop clears the notes but not the questions, so this one check covers all five names.
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("paraGroup")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("../escape")));
    EXPECT_TRUE(record.rows.isEmpty());
}

TEST_F(ParameterGroupCommands, ABackupThatCannotReadATemplateKeepsTheOldGroup)
{
    testsupport::writeFile(QStringLiteral("paraGroup/A/PARAM.db"), "old group");
    // Taken before the failing backup, so that paths and contents can be compared as a whole
    // afterwards.
    const auto before = files(QStringLiteral("paraGroup"));
    // A dangling link is a template file that cannot be read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/moldmonitor"), QStringLiteral("cammer21/zz.bmp")));
    prompt.answers = {true, true};
    EXPECT_EQ(-1, commands().backupGroup(QStringLiteral("A"), {}));
    EXPECT_EQ(QStringList{texts(BackupFailed)}, prompt.notes);
    EXPECT_EQ(before, files(QStringLiteral("paraGroup")));
    // The listing names folders as well, so a working folder left beside A would be seen.
    EXPECT_EQ(QStringList{"A"}, entries(QStringLiteral("paraGroup")));
}

TEST_F(ParameterGroupCommands, RestoreBringsTheGroupBackThenRestarts)
{
    prompt.answers = {true, true};
    ASSERT_EQ(0, commands().backupGroup(QStringLiteral("A"), {}));
    // At this point the live files and the group agree, which makes this snapshot the state that
    // the restore has to reach.
    const auto saved = installation();
    // Three kinds of difference are made: a changed database, a changed template and a template
    // the group does not have. The restore must put the first two back and remove the third.
    testsupport::writeFile(QStringLiteral("PARAM.db"), "changed parameters");
    testsupport::writeFile(QStringLiteral("cammer11/template0.bmp"), "changed region");
    testsupport::writeFile(QStringLiteral("cammer22/template9.bmp"), "added template");
    // The group has no templates of camera 2, detection 1: they go, as its own restore would leave it.
    QDir(QStringLiteral("paraGroup/A/cammer21")).removeRecursively();
    // Any value other than 0 would do; it makes the reset to the restored group's position
    // visible.
    state.params[340] = 5;

    prompt.answers = {true};
    // Drops the row written by the backup, so that only the restore's own row is left to compare.
    record.rows.clear();
    ASSERT_TRUE(commands().restoreGroup(0));

    // The expected state is the snapshot without the cammer21 files, because that folder was
    // removed from the group. The restore has to empty the live folder too, not keep the old
    // templates in it.
    auto expected = saved;
    for (const QString& path : saved.keys())
        if (path.startsWith(QLatin1String("cammer21/")))
            expected.remove(path);
    // Left out of both sides of the comparison, since its content is checked by itself below.
    expected.remove(QStringLiteral("sysadd.txt"));
    auto now = installation();
    now.remove(QStringLiteral("sysadd.txt"));
    EXPECT_EQ(expected, now);
    EXPECT_EQ(QByteArray("0\n"), testsupport::readFile(QStringLiteral("sysadd.txt")));
    EXPECT_EQ(0, state.params[340]);
    EXPECT_EQ(QStringList{texts(RestoreRecord).arg("A")}, record.rows);
    EXPECT_EQ(QStringList{"flush"}, events);
    EXPECT_EQ(QStringList{"restartProgram"}, machine.calls);
    // Neither of the two working names may be left once the restore is done.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(".paragroup-restore")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(".paragroup-previous")));
}

TEST_F(ParameterGroupCommands, ARestoreWhoseCopyFailsHalfwayChangesNothing)
{
    prompt.answers = {true, true};
    ASSERT_EQ(0, commands().backupGroup(QStringLiteral("A"), {}));
    // The live files now differ from the group, so even one file copied over them before the
    // failure would show in the final comparison.
    testsupport::writeFile(QStringLiteral("PARAM.db"), "changed parameters");
    testsupport::writeFile(QStringLiteral("cammer11/template0.bmp"), "changed region");
    // cammer11 and cammer12 copy before the unreadable file in cammer22 is met.
    ASSERT_TRUE(QFile::link(
        QStringLiteral("/nonexistent/moldmonitor"), QStringLiteral("paraGroup/A/cammer22/zz.bmp")));
    const auto before = installation();
    // Not 0, the position of A, so a failed restore that still switched the current group would be
    // noticed.
    state.params[340] = 3;

    prompt.answers = {true};
    EXPECT_FALSE(commands().restoreGroup(0));

    EXPECT_EQ(before, installation());
    EXPECT_EQ(QStringList{texts(RestoreFailed)}, prompt.notes);
    EXPECT_TRUE(machine.calls.isEmpty());
    EXPECT_TRUE(events.isEmpty()) << "the files stay open";
    EXPECT_EQ(3, state.params[340]);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(".paragroup-restore")));
}

TEST_F(ParameterGroupCommands, DeclinedOrUnchosenRestoreDoesNothing)
{
    testsupport::writeFile(QStringLiteral("paraGroup/A/PARAM.db"), "group");
    const auto before = installation();
    prompt.answers = {false};
    EXPECT_FALSE(commands().restoreGroup(0));
    // With a single group only position 0 is valid. Both -1 (nothing chosen) and 1 (past the end)
    // give the ChooseGroup note without asking, while the declined call before them gives no note.
    EXPECT_FALSE(commands().restoreGroup(-1));
    EXPECT_FALSE(commands().restoreGroup(1));
    EXPECT_EQ((QStringList{texts(ChooseGroup), texts(ChooseGroup)}), prompt.notes);
    EXPECT_EQ(before, installation());
    EXPECT_TRUE(machine.calls.isEmpty());
}

TEST_F(ParameterGroupCommands, DeleteRemovesTheGroupAndTheCurrentIndexFollows)
{
    for (const char* name : {"a", "b", "c"})
        testsupport::writeFile(QStringLiteral("paraGroup/%1/PARAM.db").arg(name), name);
    state.params[340] = 2; // "c"

    // The first answer declines and the second accepts, so the same call is seen once without
    // effect and once deleting.
    prompt.answers = {false, true};
    EXPECT_FALSE(commands().deleteGroup(1));
    EXPECT_EQ((QStringList{"a", "b", "c"}), commands().groupNames());
    EXPECT_TRUE(commands().deleteGroup(1));
    EXPECT_EQ((QStringList{"a", "c"}), commands().groupNames());
    // Deleting b at position 1 moves c from 2 to 1, and the current position has to move with it
    // so that c stays the current group.
    EXPECT_EQ(1, state.params[340]);
    EXPECT_EQ(QByteArray("1\n"), testsupport::readFile(QStringLiteral("sysadd.txt")));
    EXPECT_EQ(QStringList{texts(DeleteRecord).arg("b")}, record.rows);
    EXPECT_EQ((QStringList{"a", "c"}), entries(QStringLiteral("paraGroup")));
}

TEST(ParameterGroups, RemoveRefusesNamesOutsideTheGroupDirectory)
{
    // A folder built like a group but lying beside paraGroup; the name ../keep would lead to it if
    // it were joined to the path unchecked.
    testsupport::writeFile(QStringLiteral("keep/PARAM.db"), "not a group");
    testsupport::writeFile(QStringLiteral("paraGroup/A/PARAM.db"), "group");
    ParameterGroups groups(1, 2);
    QString error;
    EXPECT_FALSE(groups.remove(QStringLiteral("../keep"), &error));
    // A name without a folder is refused as well, so a true result means that a group was there to
    // remove.
    EXPECT_FALSE(groups.remove(QStringLiteral("missing"), &error));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("keep/PARAM.db")));
    EXPECT_EQ(QStringList{"A"}, groups.names());
}

} // namespace
