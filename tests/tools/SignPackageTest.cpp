// The signing key as its keeper meets it: signpackage never replaces a private
// key unless told to (and then says so), and the build tree's test key is made
// once, so what it signed keeps verifying after signpackage is built again.
#include "app/PackageSignature.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    // Stays at -1 unless the tool ends by itself, so a crash, a timeout or a missing executable
    // matches neither the 0 nor the 1 the tests expect.
    int code = -1;
    QString err;
};

// Runs the built tool and collects its exit code and stderr. The child inherits the test's working
// directory, so a relative name such as maker.pem means the same file to the tool and to the test
// that reads it back.
ToolRun signpackage(const QStringList& args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A leak report from an AddressSanitizer build would go to stderr and make the exit code
    // non-zero, and the tests check both, down to an empty stderr.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(env);
    process.start(testsupport::binaryDir() + QStringLiteral("/tools/signpackage/signpackage"), args);
    ToolRun run;
    if (process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit)
        run.code = process.exitCode();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Proves that a private key is usable by a full round trip: sign a small package, export the
// public half into keys, then verify the package against that folder. The chain stops at the first
// step that fails. It leaves package.tar.gz and keys/maker.pem in the working directory, which a
// later check in the test may build on.
bool verifiesWith(const QString& privatePem)
{
    QString error;
    return testsupport::writeFile(QStringLiteral("package.tar.gz"), "a package")
        && packagesignature::sign(QStringLiteral("package.tar.gz"), privatePem, &error)
        && packagesignature::exportPublicKey(privatePem, QStringLiteral("keys/maker.pem"), &error)
        && packagesignature::verify(QStringLiteral("package.tar.gz"), QStringLiteral("keys")).ok;
}

TEST(SignPackageKeygen, KeepsWhateverFileIsThereAndSaysHowToReplaceIt)
{
    ASSERT_EQ(0, signpackage({QStringLiteral("keygen"), QStringLiteral("maker.pem")}).code);
    const QByteArray key = testsupport::readFile(QStringLiteral("maker.pem"));
    ASSERT_FALSE(key.isEmpty());
    // Qt reports the current user's rights as User flags beside the Owner flags, so those are
    // masked out first. What remains must be exactly owner read and write; a single group or other
    // bit breaks the equality.
    EXPECT_EQ(QFileDevice::ReadOwner | QFileDevice::WriteOwner,
        QFile::permissions(QStringLiteral("maker.pem")) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser));
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("notes.txt"), "not a key"));

    // One real key and one file that is no key at all: the refusal must depend on the name being
    // taken, not on what the file holds.
    const struct {
        const char* file;
        QByteArray content;
    } cases[] = {{"maker.pem", key}, {"notes.txt", "not a key"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ToolRun run = signpackage({QStringLiteral("keygen"), QString::fromLatin1(c.file)});
        EXPECT_EQ(1, run.code);
        EXPECT_TRUE(run.err.contains(QStringLiteral("already exists"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("--replace"))) << run.err.toStdString();
        EXPECT_EQ(c.content, testsupport::readFile(QString::fromLatin1(c.file)));
    }
    // Nothing half-made is left beside it.
    EXPECT_EQ(QStringList({QStringLiteral("maker.pem"), QStringLiteral("notes.txt")}),
        QDir().entryList(QDir::Files | QDir::Hidden, QDir::Name));
    // This has to follow the directory listing above, because verifiesWith adds a package file of
    // its own to the folder.
    EXPECT_TRUE(verifiesWith(QStringLiteral("maker.pem")));
}

TEST(SignPackageKeygen, ReplacesOnlyWhenToldAndSaysItDid)
{
    ASSERT_EQ(0, signpackage({QStringLiteral("keygen"), QStringLiteral("maker.pem")}).code);
    const QByteArray old = testsupport::readFile(QStringLiteral("maker.pem"));

    const ToolRun run
        = signpackage({QStringLiteral("keygen"), QStringLiteral("--replace"), QStringLiteral("maker.pem")});
    EXPECT_EQ(0, run.code) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("replaced the key in maker.pem"))) << run.err.toStdString();
    // The message alone would not prove a replacement, so the bytes must differ too; the next
    // check shows that the new file is a working key and not just different content.
    EXPECT_NE(old, testsupport::readFile(QStringLiteral("maker.pem")));
    EXPECT_TRUE(verifiesWith(QStringLiteral("maker.pem")));

    // On a fresh name --replace is a plain keygen and says nothing about replacing.
    const ToolRun fresh
        = signpackage({QStringLiteral("keygen"), QStringLiteral("--replace"), QStringLiteral("new.pem")});
    EXPECT_EQ(0, fresh.code);
    EXPECT_TRUE(fresh.err.isEmpty()) << fresh.err.toStdString();
}

TEST(SignPackageKeygen, TheLibraryRefusesAnExistingKeyToo)
{
    QString error;
    // The test does not create the sub folder itself, so generateKey has to cope with a path whose
    // folder is not there yet.
    ASSERT_TRUE(packagesignature::generateKey(QStringLiteral("sub/maker.pem"), &error))
        << error.toStdString();
    const QByteArray key = testsupport::readFile(QStringLiteral("sub/maker.pem"));
    EXPECT_FALSE(packagesignature::generateKey(QStringLiteral("sub/maker.pem"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("already exists"))) << error.toStdString();
    EXPECT_EQ(key, testsupport::readFile(QStringLiteral("sub/maker.pem")));
    // Starts as false so that a true afterwards can only have been written by the call.
    bool replaced = false;
    ASSERT_TRUE(packagesignature::generateKey(
        QStringLiteral("sub/maker.pem"), &error, packagesignature::ExistingKey::Replace, &replaced));
    EXPECT_TRUE(replaced);
    EXPECT_NE(key, testsupport::readFile(QStringLiteral("sub/maker.pem")));
}

// The build's step that makes the test key, run as the build runs it: again
// after its stamp is gone (a clean) it keeps the key.
TEST(TestSigningKey, IsMadeOnceAndKeptWhenTheStepRunsAgain)
{
    const QString tool = testsupport::binaryDir() + QStringLiteral("/tools/signpackage/signpackage");
    const QString script = testsupport::sourceDir() + QStringLiteral("/cmake/TestSigningKey.cmake");
    // Runs the CMake script as a separate process and returns its exit code; a process that cannot
    // start or crashes gives a negative one, so comparing with 0 covers that too. CMake needs the
    // -D definitions ahead of -P for the script to see them.
    const auto step = [&] {
        return QProcess::execute(QStringLiteral(MM_CMAKE_COMMAND),
            {QStringLiteral("-DTOOL=") + tool, QStringLiteral("-DKEY=signing/key.pem"),
                QStringLiteral("-DSTAMP=signing/key.made"), QStringLiteral("-P"), script});
    };
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("signing")));
    ASSERT_EQ(0, step());
    const QByteArray key = testsupport::readFile(QStringLiteral("signing/key.pem"));
    ASSERT_FALSE(key.isEmpty());
    // Besides checking the key, this leaves a signed package and its public key behind for the
    // last check of the test.
    ASSERT_TRUE(verifiesWith(QStringLiteral("signing/key.pem")));
    ASSERT_TRUE(QFile::remove(QStringLiteral("signing/key.made")));
    ASSERT_EQ(0, step());
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("signing/key.made")));
    EXPECT_EQ(key, testsupport::readFile(QStringLiteral("signing/key.pem")));
    // Nothing was signed or exported since the first run, so this verifies the earlier signature
    // after the step has run a second time.
    EXPECT_TRUE(packagesignature::verify(QStringLiteral("package.tar.gz"), QStringLiteral("keys")).ok);
}

// In this build tree: the key's step does not depend on signpackage's file, so
// relinking signpackage never runs it again.
TEST(TestSigningKey, ARelinkedSignpackageDoesNotMakeItAgain)
{
    const QString buildFile = testsupport::binaryDir() + QStringLiteral("/build.ninja");
    if (!QFileInfo::exists(buildFile)
        || !QFileInfo::exists(testsupport::binaryDir() + QStringLiteral("/signing/test-signing-key.made")))
        GTEST_SKIP() << "not a Ninja build tree with the build's test key";
    QProcess query;
    // Ninja's query tool prints a target's inputs, then its outputs, without building anything, so
    // the test leaves the build tree as it found it.
    query.start(QStringLiteral("ninja"),
        {QStringLiteral("-C"), testsupport::binaryDir(), QStringLiteral("-t"), QStringLiteral("query"),
            QStringLiteral("signing/test-signing-key.made")});
    ASSERT_TRUE(query.waitForFinished(30000));
    const QString graph = QString::fromUtf8(query.readAllStandardOutput());
    ASSERT_TRUE(graph.contains(QStringLiteral("input:"))) << graph.toStdString();
    // Keeps only the text ahead of the outputs heading, so a name listed among the targets that
    // use the stamp cannot be taken for an input.
    const QString inputs = graph.section(QStringLiteral("outputs:"), 0, 0);
    // Order-only inputs (after "||") may name it: they only order the build.
    const QString fileInputs = inputs.section(QStringLiteral("||"), 0, 0);
    EXPECT_FALSE(fileInputs.contains(QStringLiteral("tools/signpackage/signpackage"))) << graph.toStdString();
}

} // namespace
