// The maintenance functions that use the USB stick (export, update) and the
// factory reset, against a folder that stands for the stick.
#include "app/ProgramVersion.h"
#include "settings/FileTree.h"
#include "settings/MaintenanceText.h"
#include "settings/RemovableMedia.h"
#include "tests/app/SqliteFiles.h"
#include "tests/settings/MaintenanceFixture.h"
#include "tests/settings/PackageFiles.h"
#include "tests/support/ThreadProbes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace MaintenanceText;

using StickMaintenance = MaintenanceFixture;

TEST_F(StickMaintenance, ExportCopiesTheInstallationAndEmptiesTheVerifiedOriginalImages)
{
    // Taken before the export, so it still contains the original images that the export deletes
    // after copying.
    const auto before = installation();
    int progressCalls = 0;
    prompt.answers = {true};
    ASSERT_TRUE(commands().exportData([&](qint64 done, qint64 total) {
        ++progressCalls;
        // The reported progress may never run past the total, as a progress bar relies on it.
        EXPECT_LE(done, total);
        return true;
    }));

    // The copy lies in a folder named after the time of the export, and below it under the
    // installation's own folder name. The literal time holds only with a fixed clock. Dots
    // separate the time because FAT file systems allow no colon in a name.
    const QString copy = stickDir.path() + QStringLiteral("/2025-03-14_09.26.53/")
        + QFileInfo(QDir::currentPath()).fileName();
    auto expected = before;
    expected.remove(QStringLiteral("PARAM.db")); // not a parameter file here: it could hold the digest
    EXPECT_EQ(expected, files(copy));
    EXPECT_GT(progressCalls, 0);
    // The images are deleted but their folders stay, so new images still have a place to go.
    for (const QString& dir : commands().originalImageDirs()) {
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
        EXPECT_TRUE(entries(dir).isEmpty()) << dir.toStdString();
    }
    EXPECT_EQ((QStringList{"mount", "unmount"}), stick.calls);
    EXPECT_EQ(QStringList{texts(ExportDone)}, prompt.notes);
    ASSERT_EQ(1, record.rows.size());
    // Filling the placeholder with an empty string leaves the fixed beginning of the text, so the
    // check does not depend on what the row says after it.
    EXPECT_TRUE(record.rows.first().startsWith(texts(ExportRecord).arg(QString())));
}

// A stick leaves the plant: the copy holds no password, no login code and no
// digest of either, and everything else as it is.
TEST_F(StickMaintenance, ExportLeavesEverySecretBehind)
{
    const QByteArray digest = "pbkdf2-sha256$100000$c2FsdHNhbHQ=$ZGlnZXN0ZGlnZXN0ZGlnZXN0";
    // Parameter files exist in the installation itself and in each parameter group, and both kinds
    // have to be cleaned in the copy.
    for (const QString& file : {QStringLiteral("PARAM.db"), QStringLiteral("paraGroup/A/PARAM.db")}) {
        // The fixture's PARAM.db is not a database, and SQLite could not create a table in it.
        QFile::remove(file);
        QDir().mkpath(QFileInfo(file).path());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("arrange"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE sysparam(name TEXT, value TEXT)")));
        ASSERT_TRUE(
            query.exec(QStringLiteral("INSERT INTO sysparam VALUES('system1', '1 2 3'), ('password', '%1')")
                           .arg(QString::fromLatin1(digest))));
        // removeDatabase needs every query and QSqlDatabase object of the connection gone first;
        // otherwise Qt warns that it is still in use. The name is then free again for the second
        // file.
        query = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("arrange"));
    }
    // The two passwords differ in the case of the key and in the spaces around the equals sign,
    // and both forms must be recognised.
    testsupport::writeFile(QStringLiteral("moldmonitor.ini"),
        "[fleet]\nhost=broker.plant\npassword=fleet-s3cret\n[rest-thermal-camera]\nuser=admin\nPassword = "
        "cam-s3cret\n");
    testsupport::writeFile(QStringLiteral("login.ini"), "advancedCode=" + digest + "\n");
    prompt.answers = {true};
    ASSERT_TRUE(commands().exportData());

    const QString copy = stickDir.path() + QStringLiteral("/2025-03-14_09.26.53/")
        + QFileInfo(QDir::currentPath()).fileName();
    const auto copied = files(copy);
    // This file is left out as a whole, whereas the settings file is copied with its passwords
    // emptied.
    EXPECT_FALSE(copied.contains(QStringLiteral("login.ini")));
    // Only the values go: sections, other keys and the spelling of "Password" stay as they were.
    EXPECT_EQ(copied.value(QStringLiteral("moldmonitor.ini")),
        QByteArray("[fleet]\nhost=broker.plant\npassword=\n[rest-thermal-camera]\nuser=admin\nPassword =\n"));
    // Searches the raw bytes of each copied file, because SQLite can keep an overwritten value in
    // unused parts of a database file where no SELECT would find it. The last text searched for is
    // a piece of the digest, so a digest that survives in part is found as well.
    for (auto it = copied.begin(); it != copied.end(); ++it)
        for (const QByteArray& secret :
            {digest, QByteArray("fleet-s3cret"), QByteArray("cam-s3cret"), QByteArray("c2FsdHNhbHQ")})
            EXPECT_FALSE(it.value().contains(secret)) << it.key().toStdString() << " holds a secret";
    // The row stays with an empty value, shown as "password|", and the other parameters are
    // unchanged.
    for (const QString& params : {QStringLiteral("PARAM.db"), QStringLiteral("paraGroup/A/PARAM.db")}) {
        ASSERT_TRUE(copied.contains(params));
        EXPECT_EQ(sqlitefiles::select(copy + QLatin1Char('/') + params,
                      QStringLiteral("SELECT name, value FROM sysparam ORDER BY name")),
            (QStringList{"password|", "system1|1 2 3"}));
    }
    // The cleaning applies to the copy alone; the operator's password must go on working here.
    EXPECT_TRUE(testsupport::readFile(QStringLiteral("PARAM.db")).contains(digest))
        << "the installation keeps it";
}

TEST_F(StickMaintenance, ExportThatDoesNotCompleteKeepsEveryOriginalImage)
{
    struct Case {
        const char* what;
        // Works on the shared fixture, so what one case sets is still there for the next unless
        // that case changes it.
        std::function<void(MaintenanceFixture&)> arrange;
        int note;
    };
    const Case cases[] = {
        {"stick too small", [](MaintenanceFixture& f) { f.stick.capacity_bytes = filetree::size(".") / 2; },
            ExportNoRoom},
        {"a file that cannot be read",
            [](MaintenanceFixture& f) {
                // Lifts the limit the first case set, so that this export fails on the file and
                // not on the room.
                f.stick.capacity_bytes = -1;
                // The link's target does not exist, so there is nothing to read behind it and the
                // copy must fail.
                QFile::link(QStringLiteral("/nonexistent/moldmonitor"),
                    QStringLiteral("originalimage/cammer21/zz.bmp"));
            },
            ExportFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        // Taken after arrange, which may itself have added a file.
        const auto before = installation();
        prompt.answers = {true};
        prompt.notes.clear();
        record.rows.clear();
        stick.calls.clear();
        EXPECT_FALSE(commands().exportData());
        // The images may be deleted only after a complete copy, so a failed export leaves every
        // file as it was.
        EXPECT_EQ(before, installation());
        EXPECT_EQ(QStringList{texts(c.note)}, prompt.notes);
        // An export that failed is put on record too, with its own text.
        EXPECT_EQ(QStringList{texts(ExportNotCompleted)}, record.rows);
        EXPECT_EQ((QStringList{"mount", "unmount"}), stick.calls) << "the stick is released";
        EXPECT_TRUE(entries(stickDir.path()).isEmpty()) << "no half copy stays on the stick";
    }
}

TEST_F(StickMaintenance, NoStickAsksToRetryAndAStuckStickIsReported)
{
    stick.absentTries = 2;
    // The first yes starts the export. The first mount finds no stick, the second yes tries again,
    // the second mount fails too, and the no gives up: three questions and two mounts.
    prompt.answers = {true, true, false};
    EXPECT_FALSE(commands().exportData());
    EXPECT_EQ(
        (QStringList{texts(ExportQuestion), texts(NoStickRetry), texts(NoStickRetry)}), prompt.questions);
    // Nothing was mounted, so there is no unmount either.
    EXPECT_EQ((QStringList{"mount", "mount"}), stick.calls);
    EXPECT_TRUE(record.rows.isEmpty());

    stick.stuck = true;
    prompt.answers = {true, true};
    prompt.notes.clear();
    // The data is on the stick by then, so the export counts as a success and the stick that
    // cannot be released only adds a second note.
    EXPECT_TRUE(commands().exportData());
    EXPECT_EQ((QStringList{texts(ExportDone), texts(StickNotRemoved)}), prompt.notes);
}

TEST_F(StickMaintenance, UpdateStagesAReadablePackageUnderTheStagedName)
{
    const QString chosen = stickDir.path() + QStringLiteral("/update.tar.gz");
    // The very high version keeps the question about older programs out of this test.
    ASSERT_TRUE(packages::makeSigned(
        chosen, {{QStringLiteral("moldmonitor"), "new program"}, {QStringLiteral("VERSION"), "99.0.0.0"}}));
    // A package chosen earlier, with the other ending. The new one has a different name and does
    // not overwrite it, so it has to be removed together with its signature.
    testsupport::writeFile(QStringLiteral("newupdate.tar.xz"), "an older choice");
    testsupport::writeFile(QStringLiteral("newupdate.tar.xz.sig"), "its signature");

    prompt.answers = {true};
    ASSERT_TRUE(commands().updateFrom(chosen));
    EXPECT_EQ(testsupport::readFile(chosen), testsupport::readFile(QStringLiteral("newupdate.tar.gz")));
    EXPECT_EQ(testsupport::readFile(chosen + QStringLiteral(".sig")),
        testsupport::readFile(QStringLiteral("newupdate.tar.gz.sig")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("newupdate.tar.xz"))) << "one package waits";
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("newupdate.tar.xz.sig")));
    // The names used while copying; neither may remain once the package stands under its staged
    // name.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(".newupdate.part")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(".newupdate.part.sig")));
    EXPECT_EQ(QStringList{texts(UpdateRecord).arg("update.tar.gz")}, record.rows);
    EXPECT_TRUE(prompt.notes.isEmpty());
}

// An older program from the stick: refused with the versions, and recorded,
// unless the advanced login is on and the operator confirms the downgrade.
TEST_F(StickMaintenance, AnOlderProgramNeedsTheAdvancedLoginAndAYes)
{
    const QString chosen = stickDir.path() + QStringLiteral("/old.tar.gz");
    ASSERT_TRUE(packages::makeSigned(
        chosen, {{QStringLiteral("moldmonitor"), "old program"}, {QStringLiteral("VERSION"), "1.0"}}));
    // The package's version fills the first placeholder and that of the running program the
    // second.
    const QString refusal = texts(OlderRefused).arg(QStringLiteral("1.0"), programVersion());
    struct Case {
        const char* what;
        int login;
        // The answers are used in the order of the questions: first the update itself, then the
        // downgrade.
        std::deque<bool> answers;
        bool staged;
    };
    // The confirmed case has to come last, because it leaves a staged package behind and the two
    // before it expect none.
    for (const Case& c :
        {Case{"operator login", 1, {true}, false}, Case{"advanced, declined", 2, {true, false}, false},
            Case{"advanced, confirmed", 2, {true, true}, true}}) {
        SCOPED_TRACE(c.what);
        state.loginLevel = c.login;
        prompt.answers = c.answers;
        prompt.notes.clear();
        prompt.questions.clear();
        record.rows.clear();
        EXPECT_EQ(commands().updateFrom(chosen), c.staged);
        EXPECT_EQ(QFileInfo::exists(QStringLiteral("newupdate.tar.gz")), c.staged);
        // The marker appears only with the confirmed downgrade; the start-up step looks for it
        // before it installs an older program.
        EXPECT_EQ(QFileInfo::exists(QStringLiteral("newupdate.tar.gz.older")), c.staged);
        if (c.login == 2) {
            // value() gives an empty text when there was no second question, so the comparison
            // fails without reading past the list.
            EXPECT_EQ(
                prompt.questions.value(1), texts(OlderQuestion).arg(QStringLiteral("1.0"), programVersion()));
            EXPECT_TRUE(prompt.notes.isEmpty());
        } else {
            EXPECT_EQ(QStringList{refusal}, prompt.notes);
        }
        // A declined downgrade is recorded like a refused one, although the operator sees no note
        // for it. simplified() turns line breaks and runs of spaces into single spaces, which
        // makes the text fit one row.
        EXPECT_EQ(record.rows.value(0),
            c.staged ? texts(UpdateRecord).arg("old.tar.gz")
                     : QStringLiteral("old.tar.gz: ") + refusal.simplified());
    }
}

// The checks and the copy wait for a worker of the pool; the GUI thread serves
// its timers meanwhile (one of them opens the pool) and the box is up for it.
TEST_F(StickMaintenance, StagingRunsOnAWorkerWhileTheGuiThreadGoesOn)
{
    const QString chosen = stickDir.path() + QStringLiteral("/update.tar.gz");
    ASSERT_TRUE(packages::makeSigned(
        chosen, {{QStringLiteral("moldmonitor"), "new program"}, {QStringLiteral("VERSION"), "99.0.0.0"}}));
    ASSERT_TRUE(packages::makeSigned(commands().factoryPackage(), {{QStringLiteral("PARAM.db"), "factory"}}));
    // Both commands stage a package in the same way, so each is run against the same expectations
    // with its own source file.
    const struct {
        const char* what;
        std::function<bool(const MaintenanceCommands::Busy&)> run;
        QString source;
    } cases[] = {
        {"update from the stick", [&](const auto& busy) { return commands().updateFrom(chosen, busy); },
            chosen},
        {"factory reset", [&](const auto& busy) { return commands().restoreFactorySet(busy); },
            commands().factoryPackage()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A waiting package would make the factory reset refuse, so the first case's result has to
        // go.
        QFile::remove(QStringLiteral("newupdate.tar.gz"));
        QFile::remove(QStringLiteral("newupdate.tar.gz.sig"));
        PoolGate gate;
        // The pool stays shut for 100 ms and is opened from this thread's event loop. A command
        // that blocked the thread would keep the gate from opening.
        gate.openAfter(100);
        int ticks = 0;
        QTimer guiThread;
        QObject::connect(&guiThread, &QTimer::timeout, [&ticks] { ++ticks; });
        // A tick every 5 ms gives about 20 while the gate is shut, so asking for more than 5
        // leaves room for a slow machine.
        guiThread.start(5);
        QList<bool> busy;
        QList<bool> poolOpenAtEnd;
        prompt.answers = {true};
        ASSERT_TRUE(c.run([&](bool working) {
            busy << working;
            // The state of the gate is read at the moment the work is reported as finished: had
            // the package been staged on this thread, the gate could still be shut.
            if (!working)
                poolOpenAtEnd << gate.isOpen();
        }));
        // Exactly one switch on and one off, so the box cannot stay up or flicker.
        EXPECT_EQ((QList<bool>{true, false}), busy);
        EXPECT_EQ(QList<bool>{true}, poolOpenAtEnd) << "staged before the pool could take the work";
        EXPECT_GT(ticks, 5);
        EXPECT_EQ(testsupport::readFile(c.source), testsupport::readFile(QStringLiteral("newupdate.tar.gz")));
        EXPECT_EQ(testsupport::readFile(c.source + QStringLiteral(".sig")),
            testsupport::readFile(QStringLiteral("newupdate.tar.gz.sig")));
    }
}

TEST_F(StickMaintenance, UpdateRefusesWhatIsNoReadablePackage)
{
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        // An empty list means refused without a note, which is the case for a file whose name is
        // no package name.
        QStringList notes;
    };
    const Case cases[] = {
        {"update.zip", [](const QString& p) { return testsupport::writeFile(p, "PK\x03\x04 zip"); }, {}},
        {"update.tar.gz", &packages::makeTruncated, {texts(PackageUnreadable)}},
        {"update.tar.xz", [](const QString& p) { return testsupport::writeFile(p, "not xz at all"); },
            {texts(PackageUnreadable)}},
    };
    // Stands for an earlier choice: a refused package must not cost the operator the one that
    // already waits.
    testsupport::writeFile(QStringLiteral("newupdate.tar.gz"), "staged before");
    const auto before = installation();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString chosen = stickDir.path() + QLatin1Char('/') + QString::fromUtf8(c.name);
        // Signed: only the archive's own faults are left to refuse it.
        ASSERT_TRUE(c.make(chosen) && packages::sign(chosen));
        prompt.notes.clear();
        prompt.answers = {true};
        EXPECT_FALSE(commands().updateFrom(chosen));
        EXPECT_EQ(c.notes, prompt.notes);
        EXPECT_EQ(before, installation());
        // An unreadable package leaves no record, unlike one with a bad signature.
        EXPECT_TRUE(record.rows.isEmpty());
    }
    prompt.answers = {false};
    EXPECT_FALSE(commands().updateFrom(stickDir.path() + QStringLiteral("/update.tar.gz")));
    EXPECT_FALSE(commands().updateFrom(QStringLiteral("/")));
}

TEST_F(StickMaintenance, UpdateRefusesAPackageWithoutAValidSignature)
{
    testsupport::writeFile(QStringLiteral("newupdate.tar.gz"), "staged before");
    const auto before = installation();
    for (const packages::UnsignedCase& c : packages::unsignedCases()) {
        SCOPED_TRACE(c.what);
        // The same name serves every case, and the record quotes it without the stick's folder.
        const QString chosen = stickDir.path() + QStringLiteral("/V17.4.0.18.tar.gz");
        // A signature left from the previous case would change what the next one tests.
        QFile::remove(chosen + QStringLiteral(".sig"));
        ASSERT_TRUE(c.make(chosen));
        prompt.notes.clear();
        record.rows.clear();
        prompt.answers = {true};
        EXPECT_FALSE(commands().updateFrom(chosen));
        EXPECT_EQ(QStringList{texts(PackageUnsigned)}, prompt.notes);
        // A package refused for its signature goes on record besides the note on the screen.
        EXPECT_EQ(QStringList{texts(UnsignedRecord).arg("V17.4.0.18.tar.gz")}, record.rows);
        EXPECT_EQ(before, installation()) << "nothing staged, nothing changed";
    }
}

TEST_F(StickMaintenance, FactoryResetStagesTheFactoryPackageUnlessOneWaits)
{
    const QString question = texts(RestoreFactory) + QLatin1Char('?');
    prompt.answers = {true};
    // The operator agrees, but there is no factory package yet, so the command ends with a note.
    EXPECT_FALSE(commands().restoreFactorySet());
    EXPECT_EQ(QStringList{question}, prompt.questions);
    EXPECT_EQ(QStringList{texts(FactoryPackageMissing)}, prompt.notes);

    // A factory package that lost its signature is refused like any other.
    ASSERT_TRUE(
        packages::make(commands().factoryPackage(), {{QStringLiteral("PARAM.db"), "factory parameters"}}));
    prompt.answers = {true};
    prompt.notes.clear();
    EXPECT_FALSE(commands().restoreFactorySet());
    EXPECT_EQ(QStringList{texts(PackageUnsigned)}, prompt.notes);
    EXPECT_EQ(QStringList{texts(UnsignedRecord).arg("20clearsh.tar.gz")}, record.rows);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("newupdate.tar.gz")));

    // Signs the same file in place; the signature is all that was missing.
    ASSERT_TRUE(packages::sign(commands().factoryPackage()));
    record.rows.clear();
    prompt.answers = {true};
    ASSERT_TRUE(commands().restoreFactorySet());
    EXPECT_EQ(testsupport::readFile(commands().factoryPackage()), testsupport::readFile("newupdate.tar.gz"));
    // A factory reset has its own record text, although it is staged like an update.
    EXPECT_EQ(QStringList{texts(FactoryRecord)}, record.rows);

    // The content is no archive, so the refusal rests on the file being there and not on what it
    // holds.
    testsupport::writeFile(QStringLiteral("newupdate.tar.gz"), "a program update");
    prompt.answers = {true};
    prompt.notes.clear();
    EXPECT_FALSE(commands().restoreFactorySet());
    EXPECT_EQ(QStringList{texts(PackageWaiting)}, prompt.notes);
    // The waiting package is untouched. An update chosen from the stick replaces a waiting one,
    // but the factory reset gives way to it.
    EXPECT_EQ(QByteArray("a program update"), testsupport::readFile("newupdate.tar.gz"));
}

TEST(SystemRemovableMedia, FindsTheStickAmongTheBlockDevices)
{
    struct Case {
        const char* what;
        const char* lsblk;
        // The device expected as the stick, empty when there is none.
        const char* device;
    };
    // File system and missing mount point alone do not make a stick. In the second case /dev/sda1
    // is an unmounted vfat partition, but its neighbour /dev/sda2 is mounted at "/", so the whole
    // disk is ruled out. A stick may also carry its file system directly, without partitions. A
    // path with a space in it is refused, and output that is not JSON counts as no stick.
    const Case cases[] = {
        {"stick beside a disk with a FAT boot partition",
            R"({"blockdevices":[
              {"path":"/dev/sda","type":"disk","fstype":null,"mountpoint":null,"children":[
                {"path":"/dev/sda1","type":"part","fstype":"vfat","mountpoint":"/boot/efi"},
                {"path":"/dev/sda2","type":"part","fstype":"ext4","mountpoint":"/"}]},
              {"path":"/dev/sdb","type":"disk","fstype":null,"mountpoint":null,"children":[
                {"path":"/dev/sdb1","type":"part","fstype":"vfat","mountpoint":null}]}]})",
            "/dev/sdb1"},
        {"the system disk only",
            R"({"blockdevices":[{"path":"/dev/sda","type":"disk","fstype":null,"mountpoint":null,"children":[
                {"path":"/dev/sda1","type":"part","fstype":"vfat","mountpoint":null},
                {"path":"/dev/sda2","type":"part","fstype":"ext4","mountpoint":"/"}]}]})",
            ""},
        {"an exFAT stick without partitions beside an NVMe system disk",
            R"({"blockdevices":[{"path":"/dev/nvme0n1","type":"disk","fstype":null,"mountpoint":null,"children":[
                {"path":"/dev/nvme0n1p1","type":"part","fstype":"ext4","mountpoint":"/"}]},
              {"path":"/dev/sdc","type":"disk","fstype":"exfat","mountpoint":null}]})",
            "/dev/sdc"},
        {"a device name that is no plain path",
            R"({"blockdevices":[{"path":"/dev/sdb1 /etc","type":"part","fstype":"vfat","mountpoint":null}]})",
            ""},
        {"not JSON", "NAME FSTYPE\nsdb1 vfat", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.device), SystemRemovableMedia::stickDevice(c.lsblk)) << c.what;
}

TEST(SystemRemovableMedia, ReadsTheMountTable)
{
    // The mount table writes a space in a path as \040, so the entry has to be decoded before it
    // is compared with the folder's real name.
    const QByteArray mounts = "/dev/vda / ext4 rw 0 0\n/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n";
    EXPECT_TRUE(SystemRemovableMedia::mountedAt(mounts, QStringLiteral("/media/usb stick")));
    EXPECT_FALSE(SystemRemovableMedia::mountedAt(mounts, QStringLiteral("/mnt")));
}

} // namespace

namespace {

// Stand-ins for lsblk and udisksctl early in PATH: lsblk lists one stick,
// mounted while the file "mounted" exists; udisksctl logs its arguments, one
// per line, and mounts or unmounts by that file.
class FakeBlockTools : public testing::Test {
protected:
    void SetUp() override
    {
        // Absolute, so that the tools are found through PATH whatever the working directory of the
        // started process is.
        const QString bin = QDir::current().absoluteFilePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        const QString state = QDir::currentPath();
        // The variable at holds a complete JSON value, either a quoted path or a bare null, and
        // printf puts it in unquoted. The system disk is listed as well, so the stick has to be
        // picked out.
        writeTool(bin + "/lsblk",
            "#!/bin/sh\n"
            "if [ -e '" + state + "/mounted' ]; then at='\"" + state + "/media/STICK\"'; else at=null; fi\n"
            "printf '{\"blockdevices\":[{\"path\":\"/dev/sda\",\"type\":\"disk\",\"fstype\":\"ext4\","
            "\"mountpoint\":\"/\"},{\"path\":\"/dev/sdb1\",\"type\":\"part\",\"fstype\":\"vfat\","
            "\"mountpoint\":%s}]}' \"$at\"\n");
        // Appending keeps all calls of a test in one log, and the empty line after each call shows
        // where its arguments end.
        writeTool(bin + "/udisksctl",
            "#!/bin/sh\n"
            "printf '%s\\n' \"$@\" >> '" + state + "/udisksctl.calls'; echo >> '" + state + "/udisksctl.calls'\n"
            "case \"$1\" in mount) touch '" + state + "/mounted';; unmount) rm -f '" + state + "/mounted';; esac\n");
        // Fails on purpose with a nonzero status, after logging its arguments on one line.
        writeTool(bin + "/mount", "#!/bin/sh\necho \"mount $*\" >> '" + state + "/mount.calls'\nexit 32\n");
        previousPath_ = qgetenv("PATH");
        // Placed first, the fakes win over the real tools, while the rest of PATH still supplies
        // touch and rm to the scripts.
        qputenv("PATH", bin.toLocal8Bit() + ':' + previousPath_);
    }
    // The environment belongs to the whole process, so without this the fakes would stay in front
    // for later tests.
    void TearDown() override { qputenv("PATH", previousPath_); }

    // Returns void because ASSERT_TRUE can only be used in such a function. A failure leaves this
    // function alone; SetUp goes on.
    static void writeTool(const QString& path, const QString& script)
    {
        ASSERT_TRUE(testsupport::writeFile(path, script.toUtf8()));
        // Without the execute permission the search through PATH would pass over the script.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QByteArray previousPath_;
};

TEST_F(FakeBlockTools, StickIsMountedAndUnmountedThroughUdisksWithArgumentLists)
{
    // No mount point is configured in the file, which selects udisksctl.
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("moldmonitor.ini"), ""));
    SystemRemovableMedia media;
    const QString folder = media.mount();
    // The fake udisksctl prints nothing, so this folder can only come from lsblk, asked again
    // after the mount.
    EXPECT_EQ(QDir::current().absoluteFilePath(QStringLiteral("media/STICK")), folder);
    EXPECT_TRUE(media.unmount());
    // The fake deletes this file on unmount, so its absence proves that the request reached the
    // tool.
    EXPECT_FALSE(QFile::exists(QStringLiteral("mounted")));
    // One argument a line, each call ended by an empty line: the device is one
    // argument, and no interactive question can hold the monitor.
    EXPECT_EQ(QByteArray("mount\n--block-device\n/dev/sdb1\n--no-user-interaction\n\n"
                         "unmount\n--block-device\n/dev/sdb1\n--no-user-interaction\n\n"),
        testsupport::readFile(QStringLiteral("udisksctl.calls")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("mount.calls")));
}

TEST_F(FakeBlockTools, StickMountedAlreadyIsUsedWhereItIs)
{
    // With this file present lsblk reports the stick as mounted before anything is asked of
    // udisksctl.
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("mounted"), ""));
    SystemRemovableMedia media(QStringLiteral("none.ini"));
    EXPECT_EQ(QDir::current().absoluteFilePath(QStringLiteral("media/STICK")), media.mount());
    // No log means udisksctl was not started: a stick that is mounted already is used without a
    // second mount.
    EXPECT_FALSE(QFile::exists(QStringLiteral("udisksctl.calls")));
}

// An installation that names its mount point keeps mount and umount there.
TEST_F(FakeBlockTools, ConfiguredMountPointUsesMountAndSaysWhenItFails)
{
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("moldmonitor.ini"), "[removable-media]\nmountPoint=/mnt\n"));
    SystemRemovableMedia media;
    // A failed mount is reported as an empty folder name, so a caller must test for that before it
    // builds paths from it.
    EXPECT_TRUE(media.mount().isEmpty()) << "the fake mount fails";
    // The device still comes from lsblk; only the place to mount it is taken from the settings.
    EXPECT_EQ(QByteArray("mount /dev/sdb1 /mnt\n"), testsupport::readFile(QStringLiteral("mount.calls")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("udisksctl.calls")));
}

} // namespace
