/*
 * Drives the start-up step that installs a staged package against a small made-up installation in
 * the folder install. The fixture tests place a package as newupdate.tar.gz or newupdate.tar.xz,
 * call stagedupdate::applyPending and check the outcome, and many compare a path-to-bytes map of
 * the tree from before and after, so a stray or lost file shows up like a wrong byte. Some go on
 * to rollBack, beginAttempt and confirmRunning, which act on what a successful apply left behind.
 * The state between those calls is on disk, so their order within a test matters. The plain tests
 * at the end check signatures and package names without that installation.
 */
#include "app/StagedUpdate.h"

#include "app/PackageSignature.h"
#include "app/UpdatePackage.h"
#include "settings/UpdateStaging.h"
#include "tests/settings/MaintenanceFixture.h"
#include "tests/settings/PackageFiles.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using stagedupdate::Outcome;

// The installation the start-up step updates: the program, a picture, the
// parameters; packages and their sources live beside it.
class StartupUpdate : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(QStringLiteral("install"));
        testsupport::writeFile(QStringLiteral("install/moldmonitor"), "old program");
        testsupport::writeFile(QStringLiteral("install/images/background.png"), "old background");
        testsupport::writeFile(QStringLiteral("install/PARAM.db"), "parameters");
        // Runs before the tests take their snapshots, so whatever it writes below install stands
        // on both sides of a comparison. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(packages::trust(QStringLiteral("install")));
    }
    static QMap<QString, QByteArray> installed()
    {
        // The keys are paths relative to install, hidden folders included: a kept file appears as
        // ".update-previous/files/moldmonitor".
        return MaintenanceFixture::files(QStringLiteral("install"));
    }
    static QStringList machinery()
    {
        // QDir::Hidden is needed because the names start with a dot; without it the list would be
        // empty whatever is there. Folders are listed themselves, so an empty leftover folder
        // counts too.
        return QDir(QStringLiteral("install"))
            .entryList({QStringLiteral(".update-*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Two entries replace files from SetUp and lib/added.so is new, so undoing the update has to
    // restore the first two and delete the third.
    const QMap<QString, QByteArray> update{{QStringLiteral("moldmonitor"), "new program"},
        {QStringLiteral("images/background.png"), "new background"},
        {QStringLiteral("lib/added.so"), "added"}};
};

TEST_F(StartupUpdate, AppliesAStagedPackageAndKeepsTheReplacedFilesForOneRollback)
{
    // Taken before the package is placed, so a later match also proves that the package and its
    // signature are gone.
    const auto before = installed();
    ASSERT_TRUE(packages::makeSigned(QStringLiteral("install/newupdate.tar.gz"), update));

    const stagedupdate::Result result = stagedupdate::applyPending(QStringLiteral("install"));
    ASSERT_EQ(Outcome::Applied, result.outcome) << result.message.toStdString();
    EXPECT_EQ(QStringLiteral("newupdate.tar.gz"), result.package);
    // Overlaying the update on the old tree gives the wanted one: "old program" becomes "new
    // program", lib/added.so appears, and PARAM.db, which the package does not name, must still
    // read "parameters".
    auto expected = before;
    for (auto it = update.begin(); it != update.end(); ++it)
        expected.insert(it.key(), it.value());
    auto now = installed();
    // keys() returns a list of its own, so entries can be removed from the map during the loop.
    // The files kept for a rollback are the one permitted difference.
    for (const QString& path : now.keys())
        if (path.startsWith(QLatin1String(".update-previous/")))
            now.remove(path);
    EXPECT_EQ(expected, now) << "the package is gone and the new files are in place";
    // The first call used up the package, so the next start has nothing to do.
    EXPECT_EQ(Outcome::Nothing, stagedupdate::applyPending(QStringLiteral("install")).outcome);

    QString error;
    ASSERT_TRUE(stagedupdate::rollBack(QStringLiteral("install"), &error)) << error.toStdString();
    // The match with the first snapshot also requires that lib/added.so and the kept files
    // themselves are gone.
    EXPECT_EQ(before, installed());
    EXPECT_FALSE(stagedupdate::rollBack(QStringLiteral("install"), &error)) << "one rollback only";
}

TEST_F(StartupUpdate, AnUpdateCutOffHalfwayIsRolledBackAndTriedAgain)
{
    const auto before = installed();
    ASSERT_TRUE(packages::makeSigned(QStringLiteral("install/newupdate.tar.gz"), update));
    // A real apply fills .update-previous with the replaced files, so only the marker has to be
    // added to look like an interrupted one.
    ASSERT_EQ(Outcome::Applied, stagedupdate::applyPending(QStringLiteral("install")).outcome);
    // As a power cut leaves it: the marker still there, the package staged again.
    testsupport::writeFile(QStringLiteral("install/.update-previous/incomplete"), QByteArray());
    // This package holds the program alone. If the interrupted update were not undone first, "new
    // background" and lib/added.so would remain and the final comparison would fail.
    ASSERT_TRUE(packages::makeSigned(
        QStringLiteral("install/newupdate.tar.gz"), {{QStringLiteral("moldmonitor"), "newer program"}}));

    ASSERT_EQ(Outcome::Applied, stagedupdate::applyPending(QStringLiteral("install")).outcome);
    auto expected = before;
    expected.insert(QStringLiteral("moldmonitor"), "newer program");
    auto now = installed();
    // take() returns the entry and removes it from the map. Finding "old program" rather than "new
    // program" proves the rollback came before the new set of kept files was made.
    EXPECT_EQ(QByteArray("old program"), now.take(QStringLiteral(".update-previous/files/moldmonitor")));
    // Removing an absent key does nothing, so these two records may exist or not. The "incomplete"
    // marker is deliberately not removed: if it survived a finished update, the comparison below
    // would fail.
    now.remove(QStringLiteral(".update-previous/added.txt"));
    now.remove(QStringLiteral(".update-previous/trial"));
    EXPECT_EQ(expected, now);
}

TEST_F(StartupUpdate, AFileThatCannotBeReplacedPutsEverythingBack)
{
    // "zz-last/x" cannot be made while zz-last is a file; the files before it are in place by then.
    testsupport::writeFile(QStringLiteral("install/zz-last"), "kept");
    const auto before = installed();
    // The package needs both kinds of undo: aaa-added must be deleted again and moldmonitor must
    // get its old content back.
    ASSERT_TRUE(packages::makeSigned(QStringLiteral("install/newupdate.tar.gz"),
        {{QStringLiteral("zz-last/x"), "new"}, {QStringLiteral("moldmonitor"), "new program"},
            {QStringLiteral("aaa-added"), "added"}}));

    const stagedupdate::Result result = stagedupdate::applyPending(QStringLiteral("install"));
    EXPECT_EQ(Outcome::SetAside, result.outcome);
    auto now = installed();
    // A package set aside keeps its name and gains ".damaged", and its signature follows it as
    // ".damaged.sig". With both taken out of the map, the rest must equal the snapshot.
    EXPECT_TRUE(now.contains(QStringLiteral("newupdate.tar.gz.damaged")));
    now.remove(QStringLiteral("newupdate.tar.gz.damaged"));
    EXPECT_TRUE(now.contains(QStringLiteral("newupdate.tar.gz.damaged.sig")));
    now.remove(QStringLiteral("newupdate.tar.gz.damaged.sig"));
    EXPECT_EQ(before, now);
    // After a successful apply .update-previous stays for the rollback; after a failed one no such
    // folder may remain.
    EXPECT_TRUE(machinery().isEmpty()) << machinery().join(' ').toStdString();
}

TEST_F(StartupUpdate, APackagePlacedWithoutAValidSignatureIsNeverUnpacked)
{
    // One snapshot serves all the cases, so each round has to leave the tree exactly as it found
    // it.
    const auto before = installed();
    for (const packages::UnsignedCase& c : packages::unsignedCases()) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make(QStringLiteral("install/newupdate.tar.gz")));

        const stagedupdate::Result result = stagedupdate::applyPending(QStringLiteral("install"));
        EXPECT_EQ(Outcome::SetAside, result.outcome);
        // Tells a refused signature apart from a package set aside for other reasons, which ends
        // in the same outcome.
        EXPECT_TRUE(result.signatureRefused);
        // The wording may differ from case to case, so either word is accepted.
        EXPECT_TRUE(result.message.contains(QLatin1String("signature")) || result.message.contains("signed"))
            << result.message.toStdString();
        auto now = installed();
        // remove() returns how many entries it took out, so this also checks that the package was
        // set aside. The result of the next removal is ignored, because a case may have had no
        // signature file.
        EXPECT_TRUE(now.remove(QStringLiteral("newupdate.tar.gz.damaged")));
        now.remove(QStringLiteral("newupdate.tar.gz.damaged.sig"));
        EXPECT_EQ(before, now) << "the installation is unchanged byte for byte";
        EXPECT_TRUE(machinery().isEmpty()) << machinery().join(' ').toStdString();
        // Under its new name the package no longer counts as staged, so it is not tried again at
        // the next start.
        EXPECT_EQ(Outcome::Nothing, stagedupdate::applyPending(QStringLiteral("install")).outcome);
        // Clears the remains so that the next case starts from the snapshot.
        QFile::remove(QStringLiteral("install/newupdate.tar.gz.damaged"));
        QFile::remove(QStringLiteral("install/newupdate.tar.gz.damaged.sig"));
    }
}

// One way for a package to be unusable. staged is the bare file name, whose ending announces the
// format, and make receives it with "install/" in front; a false from make fails the test as badly
// arranged.
struct DamagedCase {
    const char* what;
    QString staged;
    std::function<bool(const QString& path)> make;
};

// Takes the installation from StartupUpdate and only the parameter from WithParamInterface.
// testing::TestWithParam would bring in a second testing::Test base.
class DamagedPackage : public StartupUpdate, public testing::WithParamInterface<DamagedCase> { };

TEST_P(DamagedPackage, IsSetAsideAndTheInstallationStartsAsItWas)
{
    const auto before = installed();
    const QString staged = QStringLiteral("install/") + GetParam().staged;
    ASSERT_TRUE(GetParam().make(staged)) << GetParam().what;
    // Signed as the maker would sign a broken build: the archive checks still refuse it.
    if (QFileInfo(staged).size() > 0) {
        // The "empty" case has size 0 and skips this, so it arrives without a signature.
        ASSERT_TRUE(packages::sign(staged)) << GetParam().what;
    }

    const stagedupdate::Result result = stagedupdate::applyPending(QStringLiteral("install"));
    EXPECT_EQ(Outcome::SetAside, result.outcome) << GetParam().what;
    auto now = installed();
    EXPECT_TRUE(now.contains(GetParam().staged + QStringLiteral(".damaged"))) << GetParam().what;
    now.remove(GetParam().staged + QStringLiteral(".damaged"));
    // Not checked, since the empty package has no signature to be set aside with it.
    now.remove(GetParam().staged + QStringLiteral(".damaged.sig"));
    EXPECT_EQ(before, now) << GetParam().what;
    EXPECT_TRUE(machinery().isEmpty()) << GetParam().what;
    // This file would land in the working directory, outside the tree that installed() reads, so
    // it needs a check of its own.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("evil"))) << GetParam().what;
    EXPECT_EQ(Outcome::Nothing, stagedupdate::applyPending(QStringLiteral("install")).outcome);
}

INSTANTIATE_TEST_SUITE_P(Packages, DamagedPackage,
    testing::Values(DamagedCase{"truncated", QStringLiteral("newupdate.tar.gz"), &packages::makeTruncated},
        DamagedCase{"not an archive", QStringLiteral("newupdate.tar.gz"),
            [](const QString& path) { return testsupport::writeFile(path, "just text, no archive"); }},
        DamagedCase{"gzip named xz", QStringLiteral("newupdate.tar.xz"),
            [](const QString& path) {
                return packages::make(path, {{QStringLiteral("moldmonitor"), "new program"}});
            }},
        DamagedCase{"empty", QStringLiteral("newupdate.tar.gz"),
            [](const QString& path) { return testsupport::writeFile(path, QByteArray()); }},
        DamagedCase{"a member above the installation", QStringLiteral("newupdate.tar.gz"),
            [](const QString& path) {
                // Packed from install/sub, so "../../evil" names the test's working directory.
                QDir().mkpath(QStringLiteral("install/sub"));
                // tar can pack "../../evil" only if the file exists, so it is created for the
                // packing and deleted right after. If it is there at the end of the test,
                // unpacking put it there.
                testsupport::writeFile(QStringLiteral("evil-source"), "evil");
                QFile::copy(QStringLiteral("evil-source"), QStringLiteral("evil"));
                // The P option makes tar keep the leading "../../" in the member name; without it
                // the prefix is stripped and the case would test an ordinary member. The archive
                // path is absolute because tar runs inside install/sub.
                const bool made
                    = packages::runTar({QStringLiteral("-czPf"), QFileInfo(path).absoluteFilePath(),
                                           QStringLiteral("../../evil")},
                        QStringLiteral("install/sub"));
                QFile::remove(QStringLiteral("evil"));
                // The folder was needed for packing only and must not stay in the installation.
                QDir(QStringLiteral("install/sub")).removeRecursively();
                return made;
            }},
        DamagedCase{"a link", QStringLiteral("newupdate.tar.gz"), [](const QString& path) {
                        QDir().mkpath(QStringLiteral("linksource"));
                        // tar stores a symbolic link as a link, not as the files behind it, so
                        // unpacking would create a link to /etc.
                        QFile::link(QStringLiteral("/etc"), QStringLiteral("linksource/etc"));
                        return packages::runTar({QStringLiteral("-czf"), QFileInfo(path).absoluteFilePath(),
                                                    QStringLiteral("etc")},
                            QStringLiteral("linksource"));
                    }}));

TEST_F(StartupUpdate, TheBuiltFactoryPackageInstallsTheFactoryParameters)
{
    // Signed at build time by the build's key, which the build's installation trusts.
    const QString factory = testsupport::binaryDir() + QStringLiteral("/paraGroup/default/");
    // The empty ending copies the package and ".sig" its signature, both under the staged name.
    for (const char* ending : {"", ".sig"})
        ASSERT_TRUE(QFile::copy(factory + QStringLiteral("20clearsh.tar.gz") + ending,
            QStringLiteral("install/newupdate.tar.gz") + ending));
    // QFile::copy does not overwrite, so an existing key of that name has to go first.
    QFile::remove(QStringLiteral("install/update-keys/maker.pem"));
    ASSERT_TRUE(QFile::copy(testsupport::binaryDir() + QStringLiteral("/update-keys/maker.pem"),
        QStringLiteral("install/update-keys/maker.pem")));
    ASSERT_EQ(Outcome::Applied, stagedupdate::applyPending(QStringLiteral("install")).outcome);
    // SetUp wrote "parameters" here, so equal content means the file was really replaced.
    EXPECT_EQ(testsupport::readFile(factory + QStringLiteral("PARAM.db")),
        testsupport::readFile("install/PARAM.db"));
    EXPECT_EQ(
        testsupport::readFile(factory + QStringLiteral("SN.db")), testsupport::readFile("install/SN.db"));
    // The factory set carries no program, so installing it leaves the present one in place.
    EXPECT_EQ(QByteArray("old program"), testsupport::readFile("install/moldmonitor"));
}

TEST(PackageVersion, ComparesNumberByNumber)
{
    // order is the expected answer: -1 for older, 0 for equal, 1 for newer and -2 when either side
    // is no proper version.
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Parts are compared as numbers, so 9 is less than 18 although it sorts after it as text.
    // Missing parts count as zero, which makes 17.4 equal to 17.4.0.0. An empty part, a letter or
    // a sign gives -2, so a caller that only tests for a negative result would take an unreadable
    // version for an older one.
    for (const Case& c : {Case{"17.4.0.9", "17.4.0.18", -1}, Case{"17.4.0.18", "17.4.0.18", 0},
             Case{"17.5", "17.4.0.18", 1}, Case{"17.4", "17.4.0.0", 0}, Case{"18", "17.99.99.99", 1},
             Case{"17.4.x", "17.4.0", -2}, Case{"", "17", -2}, Case{"17..4", "17", -2}, Case{"-1", "17", -2}})
        EXPECT_EQ(updatepackage::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " against " << c.b;
}

// Which packages count as older than the installed 17.4.0.17, at staging and at start.
TEST_F(StartupUpdate, AnOlderProgramIsStagedAndInstalledOnlyWhenAllowed)
{
    struct Case {
        const char* what;
        QMap<QString, QByteArray> files;
        bool older;
    };
    // For 17.4.1 the third number decides, 1 against 0, whatever the fourth is. A package that
    // brings a program must state its version, while one with parameters only needs none.
    const std::vector<Case> cases = {
        {"an older version", {{"moldmonitor", "old one"}, {"VERSION", "17.4.0.9\n"}}, true},
        {"a program without a version", {{"moldmonitor", "which one?"}}, true},
        {"the same version", {{"moldmonitor", "again"}, {"VERSION", "17.4.0.17"}}, false},
        {"a newer version", {{"moldmonitor", "newer"}, {"VERSION", "17.4.1"}}, false},
        {"parameters only", {{"PARAM.db", "factory"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QStringLiteral("install/newupdate.tar.gz.damaged"));
        ASSERT_TRUE(packages::makeSigned(QStringLiteral("chosen.tar.gz"), c.files));
        UpdateStaging staging(QStringLiteral("install"), QStringLiteral("17.4.0.17"));
        // No leave is given here, so an older package is refused. The other packages are staged by
        // this very call, and applyPending installs them further down.
        const UpdateStaging::Result refused = staging.stage(QStringLiteral("chosen.tar.gz"));
        EXPECT_EQ(refused.outcome == UpdateStaging::Outcome::Older, c.older);
        if (c.older) {
            EXPECT_FALSE(staging.pending());
            // Copied in by hand, without the advanced login's leave: set aside at start.
            ASSERT_TRUE(
                QFile::copy(QStringLiteral("chosen.tar.gz"), QStringLiteral("install/newupdate.tar.gz")));
            // The valid signature comes along, so age is the only reason left to set the package
            // aside.
            ASSERT_TRUE(QFile::copy(
                QStringLiteral("chosen.tar.gz.sig"), QStringLiteral("install/newupdate.tar.gz.sig")));
            const stagedupdate::Result atStart
                = stagedupdate::applyPending(QStringLiteral("install"), QStringLiteral("17.4.0.17"));
            EXPECT_EQ(atStart.outcome, Outcome::SetAside);
            EXPECT_TRUE(atStart.older);
            EXPECT_EQ(
                QByteArray("old program"), testsupport::readFile(QStringLiteral("install/moldmonitor")));
            // Allowed: staged with its marker, and installed at start.
            ASSERT_EQ(
                staging.stage(QStringLiteral("chosen.tar.gz"), true).outcome, UpdateStaging::Outcome::Staged);
            // applyPending takes no argument for the leave, so this file beside the package
            // carries it from staging to the next start.
            EXPECT_TRUE(QFileInfo::exists(QStringLiteral("install/newupdate.tar.gz.older")));
        }
        const stagedupdate::Result applied
            = stagedupdate::applyPending(QStringLiteral("install"), QStringLiteral("17.4.0.17"));
        EXPECT_EQ(applied.outcome, Outcome::Applied) << applied.message.toStdString();
        // The leave is used up with its package and cannot cover a later one.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("install/newupdate.tar.gz.older")));
        stagedupdate::confirmRunning(QStringLiteral("install"));
        QString error;
        // Still possible after confirmRunning, and it restores "old program", which the next case
        // expects to find.
        ASSERT_TRUE(stagedupdate::rollBack(QStringLiteral("install"), &error)) << error.toStdString();
    }
}

// Without the program that installed it watching (a power cut during the
// trial), a new program that starts twice without running is rolled back at
// its third start; one that runs ends its trial.
TEST_F(StartupUpdate, ANewProgramThatNeverRunsIsRolledBackAtItsThirdStart)
{
    const auto before = installed();
    auto withVersion = update;
    withVersion.insert(QStringLiteral("VERSION"), "17.4.0.18");
    ASSERT_TRUE(packages::makeSigned(QStringLiteral("install/newupdate.tar.gz"), withVersion));
    ASSERT_EQ(Outcome::Applied, stagedupdate::applyPending(QStringLiteral("install")).outcome);
    for (int start = 1; start <= stagedupdate::kTrialStarts; ++start) {
        // Each call stands for one start of the program. The count is kept on disk between calls
        // and begins at 1.
        const stagedupdate::Attempt attempt = stagedupdate::beginAttempt(QStringLiteral("install"));
        EXPECT_TRUE(attempt.onTrial);
        EXPECT_EQ(attempt.start, start);
        EXPECT_FALSE(attempt.rolledBack);
    }
    // The trial starts are used up, so this call itself performs the rollback instead of granting
    // another start.
    const stagedupdate::Attempt third = stagedupdate::beginAttempt(QStringLiteral("install"));
    EXPECT_TRUE(third.rolledBack);
    // Names the version that was taken back; the restored installation has no VERSION file at all.
    EXPECT_EQ(third.version, QStringLiteral("17.4.0.18"));
    EXPECT_EQ(before, installed());
    // The restored program is not on trial, so its own starts are not counted.
    EXPECT_FALSE(stagedupdate::beginAttempt(QStringLiteral("install")).onTrial);

    ASSERT_TRUE(packages::makeSigned(QStringLiteral("install/newupdate.tar.gz"), withVersion));
    ASSERT_EQ(Outcome::Applied, stagedupdate::applyPending(QStringLiteral("install")).outcome);
    EXPECT_TRUE(stagedupdate::beginAttempt(QStringLiteral("install")).onTrial);
    stagedupdate::confirmRunning(QStringLiteral("install"));
    // More starts than a trial allows, and none is counted once the program has been confirmed as
    // running.
    for (int start = 0; start < 3; ++start)
        EXPECT_FALSE(stagedupdate::beginAttempt(QStringLiteral("install")).onTrial);
    EXPECT_EQ(QByteArray("new program"), testsupport::readFile(QStringLiteral("install/moldmonitor")));
}

// A package set aside is hundreds of MB: only the newest is kept, and none
// once a package installs.
TEST_F(StartupUpdate, OnlyTheNewestDamagedPackageIsKept)
{
    ASSERT_TRUE(packages::make(QStringLiteral("install/newupdate.tar.gz"), update)); // unsigned
    ASSERT_EQ(Outcome::SetAside, stagedupdate::applyPending(QStringLiteral("install")).outcome);
    // The other ending gives the second package a different set-aside name, so the first one has
    // to be deleted on purpose and is not merely overwritten.
    ASSERT_TRUE(packages::makeTruncated(QStringLiteral("install/newupdate.tar.xz")));
    ASSERT_TRUE(packages::sign(QStringLiteral("install/newupdate.tar.xz")));
    ASSERT_EQ(Outcome::SetAside, stagedupdate::applyPending(QStringLiteral("install")).outcome);
    EXPECT_EQ((QStringList{"newupdate.tar.xz.damaged", "newupdate.tar.xz.damaged.sig"}),
        QDir(QStringLiteral("install")).entryList({QStringLiteral("*.damaged*")}, QDir::Files, QDir::Name));
    ASSERT_TRUE(packages::makeSigned(QStringLiteral("install/newupdate.tar.gz"), update));
    ASSERT_EQ(Outcome::Applied, stagedupdate::applyPending(QStringLiteral("install")).outcome);
    // A successful install clears the remaining package together with its signature.
    EXPECT_TRUE(
        QDir(QStringLiteral("install")).entryList({QStringLiteral("*.damaged*")}, QDir::Files).isEmpty());
}

TEST(PackageSignature, AnyTrustedKeyVerifiesAndARefusalSaysWhy)
{
    ASSERT_TRUE(packages::makeSigned(QStringLiteral("p.tar.gz"), {{QStringLiteral("x"), "x"}}));
    QDir().mkpath(QStringLiteral("keys"));
    // With an empty key folder the refusal names the missing key rather than a bad signature.
    EXPECT_TRUE(packagesignature::verify(QStringLiteral("p.tar.gz"), QStringLiteral("keys"))
                    .error.contains(QLatin1String("no trusted key")));

    // An unreadable key file is passed over; the maker's next key verifies.
    testsupport::writeFile(QStringLiteral("keys/a-broken.pem"), "-----BEGIN PUBLIC KEY-----\nxx\n");
    QString error;
    // A well-formed key that did not sign this package must not end the search either. The
    // prefixes place both useless keys ahead of the right one in name order.
    ASSERT_TRUE(packagesignature::exportPublicKey(
        packages::keys().stranger, QStringLiteral("keys/b-old.pem"), &error));
    ASSERT_TRUE(QFile::copy(packages::keys().makerPublic, QStringLiteral("keys/c-new.pem")));
    const packagesignature::Verdict verdict
        = packagesignature::verify(QStringLiteral("p.tar.gz"), QStringLiteral("keys"));
    EXPECT_TRUE(verdict.ok) << verdict.error.toStdString();
    // The verdict reports the key by file name, without its folder.
    EXPECT_EQ(QStringLiteral("c-new.pem"), verdict.key);
}

TEST(UpdatePackageKind, FollowsTheChosenName)
{
    using updatepackage::Kind;
    // Dots in a version do not disturb the match, and a plain .tar is no package. The last case
    // shows that the final ending does not always decide: a.tar.gz.rar counts as TarGz.
    const std::pair<const char*, Kind> cases[]
        = {{"update.tar.gz", Kind::TarGz}, {"V17.4.0.18.tar.xz", Kind::TarXz}, {"V17.4.0.18.rar", Kind::Rar},
            {"update.zip", Kind::None}, {"update.tar", Kind::None}, {"a.tar.gz.rar", Kind::TarGz}};
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(kind, updatepackage::kindOfName(QString::fromUtf8(name))) << name;
}

} // namespace
