/*
 * Checks how parameter groups, the folders under paraGroup that hold a copy of PARAM.db and the
 * cammer template folders, are named, backed up, restored and deleted. The name table calls
 * checkName alone, the ParameterGroupCommands cases drive the operator's commands through scripted
 * prompt answers, and the PowerCut cases drive ParameterGroups itself. Nearly all of them compare
 * maps of relative path to content taken before and after, so a changed, missing or extra file
 * shows. Paths are relative, so the cases depend on the working directory. The power cut cases
 * kill a forked child at each reported step and then run recoverInterrupted as the next start
 * would.
 */
#include "settings/ParameterGroups.h"

#include "settings/MaintenanceText.h"
#include "tests/settings/MaintenanceFixture.h"

#include <QFile>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace MaintenanceText;

// One name with the single problem checkName has to report for it. Several names break more than
// one rule, so the table also fixes which rule wins.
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

// The precedence shows in the overlaps: three blanks are Empty although they end in a space, and
// ".." is DotDot although it starts with a dot. The length limit is pinned from both sides: 64
// characters pass and 65 are TooLong. A dot inside the name is fine, as in the last case, but two
// in a row are not, even in the middle.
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
        NameCase{QStringLiteral("a:b"), ParameterGroups::NameProblem::NotOnStick},
        NameCase{QStringLiteral("a*?"), ParameterGroups::NameProblem::NotOnStick},
        NameCase{QStringLiteral("<mould>"), ParameterGroups::NameProblem::NotOnStick},
        NameCase{QStringLiteral("a|b"), ParameterGroups::NameProblem::NotOnStick},
        NameCase{QStringLiteral("say \"cap\""), ParameterGroups::NameProblem::NotOnStick},
        NameCase{QStringLiteral("ends."), ParameterGroups::NameProblem::NotOnStick},
        NameCase{QStringLiteral("ends "), ParameterGroups::NameProblem::NotOnStick},
        NameCase{QString(64, QLatin1Char('x')), ParameterGroups::NameProblem::None},
        NameCase{QStringLiteral("模具A-1.v2"), ParameterGroups::NameProblem::None}));

using ParameterGroupCommands = MaintenanceFixture;

TEST_F(ParameterGroupCommands, BackupHoldsTheConfiguredTemplatesAndParamDb)
{
    // One answer is enough here: no group "A" exists yet, so the overwrite question does not come
    // up.
    prompt.answers = {true};
    int applied = 0;
    ASSERT_EQ(0, commands().backupGroup(QStringLiteral("A"), [&] { ++applied; }));

    // The callback applies the pending edits, and it has to run exactly once for a successful
    // backup.
    EXPECT_EQ(1, applied);
    // The folder names carry the camera and then the detection, so two cameras with two detections
    // give four folders beside PARAM.db.
    EXPECT_EQ((QStringList{"PARAM.db", "cammer11", "cammer12", "cammer21", "cammer22"}),
        entries(QStringLiteral("paraGroup/A")));
    // files() keys are relative to the folder it is given, which is why the maps of two different
    // folders can be equal.
    EXPECT_EQ(files(QStringLiteral("cammer12")), files(QStringLiteral("paraGroup/A/cammer12")));
    EXPECT_EQ(
        QByteArray("current parameters"), testsupport::readFile(QStringLiteral("paraGroup/A/PARAM.db")));
    EXPECT_EQ((QStringList{"A"}), entries(QStringLiteral("paraGroup"))) << "no staging folder is left";
    // params[340] is the current group's position in the sorted names, and sysadd.txt holds the
    // same number followed by a newline. With "A" as the only group both are 0.
    EXPECT_EQ(0, state.params[340]);
    EXPECT_EQ(QByteArray("0\n"), testsupport::readFile(QStringLiteral("sysadd.txt")));
    EXPECT_EQ(QStringList{texts(BackupRecord).arg("A")}, record.rows);
}

TEST_F(ParameterGroupCommands, BackingUpANameInAnotherLetterCaseAsksAndReplacesIt)
{
    // "abc" gets a template that the current installation lacks, so merging the new backup into
    // the old folder would leave old.bmp behind. "b" is there to show that a neighbour is
    // untouched.
    testsupport::writeFile(QStringLiteral("paraGroup/abc/PARAM.db"), "old group");
    testsupport::writeFile(QStringLiteral("paraGroup/abc/cammer11/old.bmp"), "old template");
    testsupport::writeFile(QStringLiteral("paraGroup/b/PARAM.db"), "other group");

    // Declined: the old group stays as it was.
    prompt.answers = {true, false};
    EXPECT_EQ(-1, commands().backupGroup(QStringLiteral("ABC"), {}));
    EXPECT_EQ((QStringList{texts(BackupQuestion), texts(OverwriteQuestion)}), prompt.questions);
    EXPECT_EQ(QByteArray("old group"), testsupport::readFile(QStringLiteral("paraGroup/abc/PARAM.db")));

    // Both questions need a yes: the first for the backup itself, the second because "ABC" matches
    // "abc" when letter case is ignored.
    prompt.answers = {true, true};
    EXPECT_EQ(0, commands().backupGroup(QStringLiteral("ABC"), {}));
    // The group takes the new spelling, and only one of the two spellings may remain.
    EXPECT_EQ((QStringList{"ABC", "b"}), commands().groupNames());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("paraGroup/ABC/cammer11/old.bmp")));
    EXPECT_EQ(
        QByteArray("current parameters"), testsupport::readFile(QStringLiteral("paraGroup/ABC/PARAM.db")));
    // The directory itself is read as well as groupNames(), so a leftover staging folder or an old
    // "abc" would show here.
    EXPECT_EQ((QStringList{"ABC", "b"}), entries(QStringLiteral("paraGroup")));
}

TEST_F(ParameterGroupCommands, RejectedNamesWarnAndWriteNothing)
{
    struct Case {
        QString name;
        int warning;
    };
    // Covers each of the three warnings: empty, invalid, and not possible on a stick. Separators,
    // ".." and a leading dot all end in the same GroupNameInvalid text.
    for (const Case& c :
        {Case{QString(), GroupNameEmpty}, Case{QStringLiteral("../escape"), GroupNameInvalid},
            Case{QStringLiteral(".."), GroupNameInvalid}, Case{QStringLiteral("a/b"), GroupNameInvalid},
            Case{QStringLiteral(".x"), GroupNameInvalid},
            Case{QStringLiteral("a:b*?<>|"), GroupNameNotOnStick},
            Case{QStringLiteral("\"cap\""), GroupNameNotOnStick}}) {
        prompt.notes.clear();
        // The answers are yes on purpose: if a question were asked by mistake, the backup would go
        // on and the checks below would catch it.
        prompt.answers = {true, true};
        EXPECT_EQ(-1, commands().backupGroup(c.name, [] {
            ADD_FAILURE() << "applied before the name was checked";
        })) << c.name.toStdString();
        EXPECT_EQ(QStringList{texts(c.warning)}, prompt.notes) << c.name.toStdString();
    }
    // The questions are not cleared between the names, so this one check covers the whole loop.
    EXPECT_TRUE(prompt.questions.isEmpty());
    // Not even the parent folder may be created for a refused name.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("paraGroup")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("../escape")));
    EXPECT_TRUE(record.rows.isEmpty());
}

TEST_F(ParameterGroupCommands, ABackupThatCannotReadATemplateKeepsTheOldGroup)
{
    testsupport::writeFile(QStringLiteral("paraGroup/A/PARAM.db"), "old group");
    // Taken before the backup runs, so the comparison below proves that the old group keeps its
    // content after the failure, even though the overwrite was agreed to.
    const auto before = files(QStringLiteral("paraGroup"));
    // A dangling link is a template file that cannot be read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/moldmonitor"), QStringLiteral("cammer21/zz.bmp")));
    prompt.answers = {true, true};
    EXPECT_EQ(-1, commands().backupGroup(QStringLiteral("A"), {}));
    EXPECT_EQ(QStringList{texts(BackupFailed)}, prompt.notes);
    EXPECT_EQ(before, files(QStringLiteral("paraGroup")));
    // Looks at the folder entries too, since a map of files cannot show an empty folder left over
    // from staging.
    EXPECT_EQ(QStringList{"A"}, entries(QStringLiteral("paraGroup")));
}

TEST_F(ParameterGroupCommands, RestoreBringsTheGroupBackThenRestarts)
{
    prompt.answers = {true, true};
    ASSERT_EQ(0, commands().backupGroup(QStringLiteral("A"), {}));
    const auto saved = installation();
    // Three kinds of difference are made: a changed database, a changed template and an added one.
    // The added template9.bmp must vanish, which only happens if the restore replaces the folder
    // instead of copying over it.
    testsupport::writeFile(QStringLiteral("PARAM.db"), "changed parameters");
    testsupport::writeFile(QStringLiteral("cammer11/template0.bmp"), "changed region");
    testsupport::writeFile(QStringLiteral("cammer22/template9.bmp"), "added template");
    // The group has no templates of camera 2, detection 1: they go, as its own restore would leave it.
    QDir(QStringLiteral("paraGroup/A/cammer21")).removeRecursively();
    // 5 is not the position of any group, so the 0 found at the end must have been set by the
    // restore.
    state.params[340] = 5;

    prompt.answers = {true};
    record.rows.clear();
    ASSERT_TRUE(commands().restoreGroup(0));

    // The expected state is the one at backup time without cammer21, because the group no longer
    // has that folder. sysadd.txt is left out of the comparison and checked separately.
    auto expected = saved;
    for (const QString& path : saved.keys())
        if (path.startsWith(QLatin1String("cammer21/")))
            expected.remove(path);
    expected.remove(QStringLiteral("sysadd.txt"));
    auto now = installation();
    now.remove(QStringLiteral("sysadd.txt"));
    EXPECT_EQ(expected, now);
    EXPECT_EQ(QByteArray("0\n"), testsupport::readFile(QStringLiteral("sysadd.txt")));
    EXPECT_EQ(0, state.params[340]);
    EXPECT_EQ(QStringList{texts(RestoreRecord).arg("A")}, record.rows);
    // The open files are flushed once on a successful restore; the failing restore in the next
    // case must not get as far as this.
    EXPECT_EQ(QStringList{"flush"}, events);
    EXPECT_EQ(QStringList{"restartProgram"}, machine.calls);
    // The first folder holds the staged copy, the second the current files moved aside. A finished
    // restore leaves neither.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(".paragroup-restore")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(".paragroup-previous")));
}

TEST_F(ParameterGroupCommands, ARestoreWhoseCopyFailsHalfwayChangesNothing)
{
    prompt.answers = {true, true};
    ASSERT_EQ(0, commands().backupGroup(QStringLiteral("A"), {}));
    testsupport::writeFile(QStringLiteral("PARAM.db"), "changed parameters");
    testsupport::writeFile(QStringLiteral("cammer11/template0.bmp"), "changed region");
    // cammer11 and cammer12 copy before the unreadable file in cammer22 is met.
    ASSERT_TRUE(QFile::link(
        QStringLiteral("/nonexistent/moldmonitor"), QStringLiteral("paraGroup/A/cammer22/zz.bmp")));
    // Taken after the edits and the link, so equality means that the changed files survive and are
    // not rolled back to the backup.
    const auto before = installation();
    state.params[340] = 3;

    prompt.answers = {true};
    EXPECT_FALSE(commands().restoreGroup(0));

    EXPECT_EQ(before, installation());
    EXPECT_EQ(QStringList{texts(RestoreFailed)}, prompt.notes);
    EXPECT_TRUE(machine.calls.isEmpty());
    EXPECT_TRUE(events.isEmpty()) << "the files stay open";
    // The index has to stay at 3: it may only move once the files have really been exchanged.
    EXPECT_EQ(3, state.params[340]);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(".paragroup-restore")));
}

TEST_F(ParameterGroupCommands, DeclinedOrUnchosenRestoreDoesNothing)
{
    testsupport::writeFile(QStringLiteral("paraGroup/A/PARAM.db"), "group");
    const auto before = installation();
    // The single "no" is used up by restoreGroup(0). With one group the valid rows end at 0, so -1
    // and 1 each give the ChooseGroup note, while declining gives no note at all.
    prompt.answers = {false};
    EXPECT_FALSE(commands().restoreGroup(0));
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

    // The first call is declined and must leave all three groups; the second one deletes "b".
    prompt.answers = {false, true};
    EXPECT_FALSE(commands().deleteGroup(1));
    EXPECT_EQ((QStringList{"a", "b", "c"}), commands().groupNames());
    EXPECT_TRUE(commands().deleteGroup(1));
    EXPECT_EQ((QStringList{"a", "c"}), commands().groupNames());
    // Removing row 1 moves "c" from row 2 to row 1, and the index follows so that "c" stays the
    // current group.
    EXPECT_EQ(1, state.params[340]);
    EXPECT_EQ(QByteArray("1\n"), testsupport::readFile(QStringLiteral("sysadd.txt")));
    EXPECT_EQ(QStringList{texts(DeleteRecord).arg("b")}, record.rows);
    EXPECT_EQ((QStringList{"a", "c"}), entries(QStringLiteral("paraGroup")));
}

// The factory group holds what "restore factory set" and every first start
// copy in: no backup goes over it and it is never deleted, in any letter case.
TEST_F(ParameterGroupCommands, TheFactoryGroupIsNeverBackedUpOverNorDeleted)
{
    testsupport::writeFile(QStringLiteral("paraGroup/default/PARAM.db"), "factory parameters");
    testsupport::writeFile(QStringLiteral("paraGroup/default/SN.db"), "factory order");
    testsupport::writeFile(QStringLiteral("paraGroup/default/20clearsh.tar.gz"), "factory package");
    testsupport::writeFile(QStringLiteral("paraGroup/mine/PARAM.db"), "mine");
    const auto before = files(QStringLiteral("paraGroup"));
    for (const char* name : {"default", "DEFAULT", "Default"}) {
        prompt.notes.clear();
        // With yes ready for every question, a refusal can only come from the factory rule and not
        // from a declined prompt.
        prompt.answers = {true, true};
        EXPECT_EQ(-1, commands().backupGroup(QString::fromLatin1(name), [] {
            ADD_FAILURE() << "applied for the factory group";
        })) << name;
        EXPECT_EQ(QStringList{texts(FactoryGroupKept)}, prompt.notes) << name;
    }
    prompt.notes.clear();
    prompt.answers = {true};
    EXPECT_FALSE(commands().deleteGroup(0)); // "default" sorts first
    EXPECT_EQ(QStringList{texts(FactoryGroupKept)}, prompt.notes);
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_EQ(before, files(QStringLiteral("paraGroup")));
    EXPECT_TRUE(record.rows.isEmpty());

    // ParameterGroups refuses by itself as well, so the rule also holds for a caller that does not
    // go through the commands.
    QString error;
    ParameterGroups groups(2, 2);
    EXPECT_FALSE(groups.backup(QStringLiteral("DeFault"), &error));
    EXPECT_FALSE(groups.remove(QStringLiteral("default"), &error));
    EXPECT_EQ(before, files(QStringLiteral("paraGroup")));
}

// A power cut at any step of a restore, a backup or a deletion: the next start
// (recoverInterrupted) has either everything before the step or everything it
// was asked for, with no hidden folder left and every other group intact.
class PowerCut : public testing::Test {
protected:
    // Exit codes of the child process. They have to differ, because the parent tells a cut run
    // from a finished one by them alone.
    static constexpr int kCompleted = 0;
    static constexpr int kCut = 42;

    // A small installation under `root`: 2 cameras, 2 detections, two groups.
    static void install(const QString& root)
    {
        // ASSERT_TRUE returns from the function it stands in, which must be void; here that is
        // this lambda.
        auto put = [&root](const QString& path, const QByteArray& content) {
            ASSERT_TRUE(testsupport::writeFile(root + QLatin1Char('/') + path, content));
        };
        put(QStringLiteral("PARAM.db"), "current parameters");
        // Position 1 is group "B", so restoring "A" has to change this file to 0 as well.
        put(QStringLiteral("sysadd.txt"), "1\n");
        // The mask subfolder checks that whole trees are moved. Group A has neither mask files nor
        // a cammer21 folder, so a restore of A must make the current ones disappear.
        for (const char* dir : {"cammer11", "cammer12", "cammer21", "cammer22"}) {
            put(QStringLiteral("%1/template0.bmp").arg(dir), QByteArray("current ") + dir);
            put(QStringLiteral("%1/mask/ignore.txt").arg(dir), QByteArray("points ") + dir);
        }
        put(QStringLiteral("paraGroup/A/PARAM.db"), "group A parameters");
        for (const char* dir : {"cammer11", "cammer12", "cammer22"})
            put(QStringLiteral("paraGroup/A/%1/template0.bmp").arg(dir), QByteArray("A ") + dir);
        put(QStringLiteral("paraGroup/B/PARAM.db"), "group B parameters");
        put(QStringLiteral("paraGroup/B/cammer11/template0.bmp"), "B cammer11");
    }

    // Runs `operation` in a child process that dies at step `cut` (counted from
    // 0) as a power cut would: nothing after it runs, nothing is cleaned up.
    static int runCutAt(const QString& root, int cut, const std::function<void(ParameterGroups&)>& operation)
    {
        // The child inherits the working directory, so the relative root names the same folder in
        // both processes, and what it wrote before dying stays on disk for the parent to inspect.
        const pid_t child = fork();
        if (child == 0) {
            ParameterGroups groups(2, 2, root);
            int step = 0;
            groups.setStepObserver([&step, cut](const QString&) {
                // With cut 0 the child dies at the first reported step, with cut 3 at the fourth.
                // If the operation reports no more than `cut` steps, the condition is never met
                // and the child runs to its end.
                if (step++ == cut)
                    _exit(kCut);
            });
            operation(groups);
            // _exit skips destructors of the test's objects and exit handlers, so the child
            // neither cleans up the parent's folders nor goes on with the remaining tests.
            _exit(kCompleted);
        }
        int status = 0;
        waitpid(child, &status, 0);
        // A child ended by a signal gives -1, which is neither of the two codes.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Cuts the operation at every one of its steps in turn, in a fresh
    // installation each, and checks what the next start leaves.
    void cutEverywhere(const std::function<void(ParameterGroups&)>& operation,
        const std::function<QMap<QString, QByteArray>(const QString& root)>& after)
    {
        int finished = 0;
        int undone = 0;
        // The number of steps is not known beforehand: the loop goes on until a run is no longer
        // cut. An operation of N steps therefore takes N + 1 runs, the last of them complete.
        for (int cut = 0;; ++cut) {
            const QString root = QStringLiteral("cut-%1").arg(cut);
            install(root);
            const auto before = MaintenanceFixture::files(root);
            // The wanted result is worked out from the untouched installation, so it has to be
            // computed before the child changes anything.
            const auto asked = after(root);
            const int outcome = runCutAt(root, cut, operation);
            ASSERT_TRUE(outcome == kCut || outcome == kCompleted) << outcome;
            // Recovery gets 0 cameras and 0 detections, so it has to work from what lies on the
            // disk and not from the configured counts.
            const ParameterGroups::Recovery recovery = ParameterGroups(0, 0, root).recoverInterrupted();
            EXPECT_TRUE(recovery.ok) << "cut at step " << cut;
            const auto now = MaintenanceFixture::files(root);
            EXPECT_TRUE(now == before || now == asked)
                << "cut at step " << cut << ": "
                << QStringList(now.keys()).join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(QStringList(), hiddenEntries(root)) << "cut at step " << cut;
            // Comparisons count as 0 or 1 here. The two counters exclude each other, as a run that
            // ends as it began is counted only as undone.
            finished += now == asked && now != before;
            undone += now == before;
            if (outcome == kCompleted) {
                EXPECT_EQ(asked, now) << "the operation ran to its end";
                break;
            }
        }
        // The complete run at the end already counts as one, so more than 1 means that at least
        // one run that was really cut got finished by the recovery.
        EXPECT_GT(finished, 1) << "a cut after the copy is finished at the next start";
        EXPECT_GT(undone, 0) << "a cut during the copy is undone";
    }

    // Looks only directly in the root and in paraGroup, not in deeper folders. QDir::Hidden is
    // needed because entryList leaves out dot names without it.
    static QStringList hiddenEntries(const QString& root)
    {
        QStringList hidden;
        for (const QString& dir : {root, root + QStringLiteral("/paraGroup")})
            for (const QString& entry :
                QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                if (entry.startsWith(QLatin1Char('.')))
                    hidden << dir + QLatin1Char('/') + entry;
        return hidden;
    }
};

TEST_F(PowerCut, RestoreIsFinishedOrUndoneAtTheNextStart)
{
    cutEverywhere(
        [](ParameterGroups& groups) {
            QString error;
            // The commit only makes sense on a staged copy, so it is skipped if staging fails. The
            // 0 is the index that ends up in sysadd.txt, the position of "A".
            if (groups.stageRestore(QStringLiteral("A"), &error))
                groups.commitRestore(&error, 0);
        },
        [](const QString& root) {
            auto expected = MaintenanceFixture::files(root);
            // keys() returns a list of its own, so entries can be removed from the map while the
            // loop runs.
            for (const QString& path : expected.keys())
                if (path.startsWith(QLatin1String("cammer")))
                    expected.remove(path);
            // insert() replaces the value of an existing key: PARAM.db takes the group's content,
            // and cammer11, cammer12 and cammer22 get one template each. Nothing comes back for
            // cammer21.
            for (const QString& path :
                MaintenanceFixture::files(root + QStringLiteral("/paraGroup/A")).keys())
                expected.insert(path, testsupport::readFile(root + QStringLiteral("/paraGroup/A/") + path));
            expected.insert(QStringLiteral("sysadd.txt"), "0\n");
            return expected;
        });
}

TEST_F(PowerCut, BackupOverAGroupIsFinishedOrUndoneAtTheNextStart)
{
    cutEverywhere(
        [](ParameterGroups& groups) {
            QString error;
            groups.backup(QStringLiteral("a"), &error); // replaces "A"
        },
        [](const QString& root) {
            // The files of "A" go and those of "a" come: PARAM.db plus two files in each of four
            // folders, nine in all. sysadd.txt stays at 1, since backup() alone does not select a
            // group.
            auto expected = MaintenanceFixture::files(root);
            for (const QString& path : expected.keys())
                if (path.startsWith(QLatin1String("paraGroup/A/")))
                    expected.remove(path);
            for (const QString& path : MaintenanceFixture::files(root).keys())
                if (path == QLatin1String("PARAM.db") || path.startsWith(QLatin1String("cammer")))
                    expected.insert(QStringLiteral("paraGroup/a/") + path,
                        testsupport::readFile(root + QLatin1Char('/') + path));
            return expected;
        });
}

TEST_F(PowerCut, DeletionIsDoneOrNotAtTheNextStart)
{
    int cut = 0;
    // A loop of its own with looser demands than cutEverywhere: either outcome is accepted at each
    // cut, without asking that both occur.
    for (;; ++cut) {
        const QString root = QStringLiteral("cut-%1").arg(cut);
        install(root);
        const auto before = MaintenanceFixture::files(root);
        const int outcome = runCutAt(root, cut, [](ParameterGroups& groups) {
            QString error;
            groups.remove(QStringLiteral("B"), &error);
        });
        ParameterGroups(0, 0, root).recoverInterrupted();
        auto deleted = before;
        for (const QString& path : before.keys())
            if (path.startsWith(QLatin1String("paraGroup/B/")))
                deleted.remove(path);
        const auto now = MaintenanceFixture::files(root);
        EXPECT_TRUE(now == before || now == deleted) << "cut at step " << cut;
        EXPECT_EQ(QStringList(), hiddenEntries(root)) << "cut at step " << cut;
        if (outcome == kCompleted)
            break;
    }
    // `cut` is now the number of steps the deletion reported, so at least two different points
    // were really cut.
    EXPECT_GE(cut, 2);
}

// A restore cut off by the version before this one left the current files in
// .paragroup-previous and no marker: they come back at the next start.
TEST_F(PowerCut, FilesLeftAsideByAnEarlierVersionComeBack)
{
    // PARAM.db is moved aside with nothing in its place, and cammer11 is moved aside with the
    // group's folder already there. Recovery has to fill the gap in the first case and replace the
    // newer folder in the second.
    install(QStringLiteral("old"));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("old/.paragroup-previous")));
    ASSERT_TRUE(
        QDir().rename(QStringLiteral("old/PARAM.db"), QStringLiteral("old/.paragroup-previous/PARAM.db")));
    ASSERT_TRUE(
        QDir().rename(QStringLiteral("old/cammer11"), QStringLiteral("old/.paragroup-previous/cammer11")));
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("old/cammer11/template0.bmp"), "A cammer11"));
    const ParameterGroups::Recovery recovery
        = ParameterGroups(0, 0, QStringLiteral("old")).recoverInterrupted();
    EXPECT_TRUE(recovery.ok);
    EXPECT_EQ(QByteArray("current parameters"), testsupport::readFile(QStringLiteral("old/PARAM.db")));
    EXPECT_EQ(
        QByteArray("current cammer11"), testsupport::readFile(QStringLiteral("old/cammer11/template0.bmp")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("old/.paragroup-previous")));
    // An ordinary restore afterwards shows that the recovered installation is usable and that
    // nothing left behind blocks the next staging.
    QString error;
    ParameterGroups groups(2, 2, QStringLiteral("old"));
    EXPECT_TRUE(groups.stageRestore(QStringLiteral("B"), &error) && groups.commitRestore(&error))
        << error.toStdString();
}

TEST(ParameterGroups, RemoveRefusesNamesOutsideTheGroupDirectory)
{
    // Seen from paraGroup, "../keep" leads to this folder. It holds a PARAM.db just as a group
    // does, so only the check of the name can protect it.
    testsupport::writeFile(QStringLiteral("keep/PARAM.db"), "not a group");
    testsupport::writeFile(QStringLiteral("paraGroup/A/PARAM.db"), "group");
    ParameterGroups groups(1, 2);
    QString error;
    EXPECT_FALSE(groups.remove(QStringLiteral("../keep"), &error));
    EXPECT_FALSE(groups.remove(QStringLiteral("missing"), &error));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("keep/PARAM.db")));
    EXPECT_EQ(QStringList{"A"}, groups.names());
}

} // namespace
