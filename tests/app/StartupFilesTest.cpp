/*
 * Runs the startup steps against real files in the current directory, then checks the application
 * state, the files left on disk and the messages shown. A test first lays out its files, builds a
 * Startup and calls run(), which takes the StartupFiles object through its steps in a fixed order.
 * ScriptedPrompt records what the operator would have seen, ManualClock fixes the date, and text()
 * supplies the wording. Paths are relative and one test deletes the files around it, so the
 * working directory has to be a scratch one.
 */
#include "app/StartupFiles.h"
#include "app/AppState.h"
#include "app/OperatorPrompt.h"
#include "app/TextTable.h"
#include "tests/app/SqliteFiles.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Answers the operator questions from the test and remembers what was shown.
class ScriptedPrompt : public OperatorPrompt {
public:
    // A question is recorded just like a notice and gets the preset answer, which is no unless a
    // test sets it.
    bool confirm(const QString& text) override
    {
        shown << text;
        return answer;
    }
    void notify(const QString& text) override { shown << text; }
    // Refuses without recording anything and leaves the caller's string untouched.
    bool askPassword(QString&) override { return false; }

    bool answer = false;
    // Questions and notices share one list in the order they came, so comparing it with a single
    // message also proves that no question was asked.
    QStringList shown;
};

// Gives the entries whose wording the tests check a fixed text; another number shows itself, so
// entry 7 reads "entry 7".
QString text(int entry)
{
    switch (entry) {
    case 150:
        return QStringLiteral("The system is ready, there is %1 cameras");
    case 156:
        return QStringLiteral("Unlogged");
    case 160:
        return QStringLiteral("System parameter file error");
    default:
        return QStringLiteral("entry %1").arg(entry);
    }
}

const QString kDefaultParam = QStringLiteral("paraGroup/default/PARAM.db");
const QString kDefaultSn = QStringLiteral("paraGroup/default/SN.db");
// This wording differs from entry 160 of text(), so a test can tell which of the two messages was
// shown.
const QString kMissingParamMessage = QStringLiteral("系统参数文件错误，请还原\n参数组或联系供应商！");

// Returns void because the gtest ASSERT macros need that. A failed copy ends this function, not
// the test that called it.
void copyFactoryGroup()
{
    // QFile::copy does not create directories, so the target directory has to exist first.
    QDir().mkpath(QStringLiteral("paraGroup/default"));
    for (const QString& file : {kDefaultParam, kDefaultSn})
        ASSERT_TRUE(QFile::copy(testsupport::binaryDir() + QLatin1Char('/') + file, file))
            << file.toStdString();
}

// The member order matters: files is built from references to the three members above it, so they
// must be constructed before it and destroyed after it.
struct Startup {
    AppState state;
    // Noon on a fixed day, which is why time.txt is expected to hold 2026-01-05.
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(12, 0))};
    ScriptedPrompt prompt;
    StartupFiles files{state, clock, prompt, text};

    // The main window's steps 3 to 8, 17, 18, 21 and 22 in order.
    void run(int cameraCount = 1)
    {
        files.openParameterFile();
        files.openRecordFile();
        files.openCameraOrderFile();
        files.loadParameters();
        files.copyStartupValues();
        files.makeDataDirectories();
        files.startProductionDay();
        // The camera count shows up in the start record as the %1 of entry 150.
        files.startDayCheck(cameraCount);
        files.readCounters();
    }
};

} // namespace

TEST(StartupFiles, EmptyWorkingDirectoryStartsFromTheDefaultGroup)
{
    copyFactoryGroup();
    Startup s;
    s.run(2);

    EXPECT_EQ(QStringList{kMissingParamMessage}, s.prompt.shown) << "only the missing PARAM.db is reported";
    // Compares sizes, not bytes, because this run has the copied file open as its parameter store.
    EXPECT_EQ(testsupport::readFile(kDefaultParam).size(), QFileInfo(QStringLiteral("PARAM.db")).size());
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("SN.db")));
    EXPECT_TRUE(s.files.paramStore().isOpen());
    EXPECT_TRUE(s.files.cameraOrder().isOpen());
    EXPECT_EQ(2, s.state.detectCount);
    // Stays 0 although run() was told of two cameras: no serial numbers are stored yet.
    EXPECT_EQ(0, s.state.params[134]);
    EXPECT_EQ(s.state.params[135], s.state.startup.maxTemplates);
    // The port number is one above the stored parameter, so a stored 0 means port 1.
    EXPECT_EQ(s.state.params[181] + 1, s.state.startup.serialPort);
    EXPECT_TRUE(QFileInfo(QStringLiteral("RECORD")).isDir());
    EXPECT_TRUE(QFileInfo(QStringLiteral("ResStatistics")).isDir());
    EXPECT_EQ(QByteArray("2026-01-05"), testsupport::readFile(QStringLiteral("time.txt")));
    EXPECT_EQ(QByteArray("0\n"), testsupport::readFile(QStringLiteral("sysadd.txt")));
    // Sixteen numbers, each followed by a blank, the last one included.
    EXPECT_EQ(
        QByteArray("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "), testsupport::readFile(QStringLiteral("count.txt")));
    EXPECT_TRUE(sqlitefiles::select(QStringLiteral("RECORD.db"), QStringLiteral("SELECT remarks FROM RECORD"))
                    .contains(QStringLiteral("The system is ready, there is 2 cameras")));
}

TEST(StartupFiles, ParameterFilePresentShowsNoMessage)
{
    copyFactoryGroup();
    ASSERT_TRUE(QFile::copy(kDefaultParam, QStringLiteral("PARAM.db")));
    ASSERT_TRUE(QFile::copy(kDefaultSn, QStringLiteral("SN.db")));
    Startup s;
    s.run();
    EXPECT_TRUE(s.prompt.shown.isEmpty());
}

// The factory group is deliberately not copied, so there is nothing to restore PARAM.db from.
TEST(StartupFiles, NoParameterFileAnywhereRunsOnBuiltInDefaults)
{
    Startup s;
    s.run();
    EXPECT_EQ(QStringList{kMissingParamMessage}, s.prompt.shown);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("PARAM.db"))) << "the next start reports it again";
    EXPECT_EQ(2, s.state.detectCount);
    EXPECT_EQ(1, s.state.params[120]);
    EXPECT_EQ(30, s.state.params[307]);
    EXPECT_EQ(10, s.state.params[135]);
    // With no parameter file behind the values, saving has to report failure.
    EXPECT_FALSE(s.files.saveParameters());
    // The camera order and the record still work.
    EXPECT_TRUE(s.files.cameraOrder().isOpen());
    // SN.db is created even without a default to copy, and serialNB7, the last of the eight serial
    // rows, holds "0".
    EXPECT_EQ(QStringLiteral("0"),
        sqlitefiles::value(QStringLiteral("SN.db"), QStringLiteral("sysparam"), QStringLiteral("serialNB7")));
}

// A copy that was never synced before a power cut, or a file of something else,
// must not start a run on defaults with every region table re-created empty.
TEST(StartupFiles, ParameterFileWithoutItsTablesIsKeptAsideAndReplaced)
{
    struct Case {
        const char* name;
        QStringList statements; // run on a fresh file; none: an empty file
    };
    const Case cases[] = {
        {"empty file", {}},
        {"no tables", {"CREATE TABLE other(a)"}},
        {"parameter table without rows",
            {"CREATE TABLE sysparam(name TEXT, value TEXT)", "CREATE TABLE cammer0(name TEXT, value TEXT)"}},
        {"no region table",
            {"CREATE TABLE sysparam(name TEXT, value TEXT)",
                "INSERT INTO sysparam VALUES('system1', '1 1 1')"}},
    };
    copyFactoryGroup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir here(QStringLiteral("."));
        // Clears the files of the previous case, including its PARAM.db.damaged-* copy, which
        // would upset the count of one below. Subdirectories stay, so the factory group needs
        // copying just once.
        for (const QString& file : here.entryList(QDir::Files))
            ASSERT_TRUE(here.remove(file));
        // SQLite takes a zero-length file for an empty database, so the statements can run on it,
        // and a case without statements keeps it empty.
        ASSERT_TRUE(testsupport::writeFile(QStringLiteral("PARAM.db"), QByteArray()));
        for (const QString& statement : c.statements)
            ASSERT_TRUE(sqlitefiles::run(QStringLiteral("PARAM.db"), statement));
        // Read before the startup runs, because afterwards this content is expected under another
        // name.
        const QByteArray damaged = testsupport::readFile(QStringLiteral("PARAM.db"));

        Startup s;
        s.run();

        EXPECT_EQ(QStringList{kMissingParamMessage}, s.prompt.shown);
        EXPECT_TRUE(s.files.paramStore().isOpen());
        EXPECT_EQ(testsupport::readFile(kDefaultParam).size(), QFileInfo(QStringLiteral("PARAM.db")).size());
        const QStringList aside = QDir().entryList({QStringLiteral("PARAM.db.damaged-*")}, QDir::Files);
        // Has to stop the test on failure, since first() on an empty list is not allowed.
        ASSERT_EQ(1, aside.size());
        EXPECT_EQ(damaged, testsupport::readFile(aside.first())) << "kept as it was, for inspection";
        EXPECT_TRUE(s.files.paramStore().hasDocumentedTables());
    }
}

TEST(StartupFiles, CameraOrderFileThatCannotBeOpenedIsReplacedForTheNextStart)
{
    copyFactoryGroup();
    ASSERT_TRUE(QFile::copy(kDefaultParam, QStringLiteral("PARAM.db")));
    // 2000 bytes of plain text without the SQLite file header, so it cannot be read as a database.
    const QByteArray garbage = QByteArray("broken camera order ").repeated(100);
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("SN.db"), garbage));

    Startup s;
    s.run();
    EXPECT_EQ(QStringList{QStringLiteral("System parameter file error")}, s.prompt.shown);
    EXPECT_FALSE(s.files.cameraOrder().isOpen()) << "not retried in this run";
    EXPECT_EQ(0, s.state.params[134]);
    // This run leaves the replacement closed, so it must still match the default byte for byte.
    EXPECT_EQ(testsupport::readFile(kDefaultSn), testsupport::readFile(QStringLiteral("SN.db")));
    const QStringList aside = QDir().entryList({QStringLiteral("SN.db.damaged-*")}, QDir::Files);
    ASSERT_EQ(1, aside.size());
    EXPECT_EQ(garbage, testsupport::readFile(aside.first()));
}

TEST(StartupFiles, LoadSetsLanguageDetectionsAndStoredCameraCount)
{
    copyFactoryGroup();
    ASSERT_TRUE(QFile::copy(kDefaultParam, QStringLiteral("PARAM.db")));
    // QFile::copy takes over the permissions of the source, and a read-only copy would make the
    // updates below fail.
    QFile::setPermissions(QStringLiteral("PARAM.db"), QFile::ReadOwner | QFile::WriteOwner);
    // The thirteenth number is the only 1 in this row, and the language is expected to come out as
    // 1.
    ASSERT_TRUE(sqlitefiles::run(QStringLiteral("PARAM.db"),
        QStringLiteral("UPDATE sysparam SET value = ? WHERE name = 'system2'"),
        {QStringLiteral("0 10 3 100 0 0 0 0 0 0 0 0 1 0 8000 0 12 60")}));
    ASSERT_TRUE(sqlitefiles::run(QStringLiteral("PARAM.db"),
        QStringLiteral("UPDATE sysparam SET value = ? WHERE name = 'numFailDetect'"),
        {QStringLiteral("2 2 0 0 0 0 0 0")}));
    // SN.db does not exist yet; opening it here creates it with just two of the eight serial rows.
    ASSERT_TRUE(sqlitefiles::writeTable(QStringLiteral("SN.db"), QStringLiteral("sysparam"),
        {{"serialNB0", "CAM000001"}, {"serialNB1", "CAM000002"}}));
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("sysadd.txt"), "3\n"));

    Startup s;
    s.run();
    EXPECT_EQ(1, s.files.language());
    EXPECT_EQ(1, textTable().currentLanguage());
    // 4 matches the 2 + 2 in numFailDetect, the next line's 2 the two stored serials, and the 3
    // after it sysadd.txt.
    EXPECT_EQ(4, s.state.detectCount);
    EXPECT_EQ(2, s.state.params[134]);
    EXPECT_EQ(3, s.state.params[340]);
    // The six serials that have no row read as "0".
    EXPECT_EQ((QStringList{"CAM000001", "CAM000002", "0", "0", "0", "0", "0", "0"}),
        s.files.cameraOrder().serials());

    // The startup switched the process-wide table to language 1, which later tests in this process
    // would inherit. The checks above are EXPECTs, so a failing one still reaches this reset.
    textTable().setCurrentLanguage(0);
}

TEST(StartupFiles, CountersComeFromCountFile)
{
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("count.txt"), "10 2 20 4 0 0 0 0 0 0 0 0 0 0 0 0 "));
    Startup s;
    s.run();
    // The numbers come in pairs of total and NG: 10 2 belongs to index 0 and 20 4 to index 1, so
    // ng(1) is the fourth number.
    EXPECT_EQ(10, s.state.counters.total(0));
    EXPECT_EQ(4, s.state.counters.ng(1));
}

// Reading keeps the numbers before the damage, here the 10, and the startup itself must not
// rewrite the file.
TEST(StartupFiles, DamagedCountFileIsLeftForTheNextWrite)
{
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("count.txt"), "10 x"));
    Startup s;
    s.run();
    EXPECT_EQ(10, s.state.counters.total(0));
    EXPECT_EQ(QByteArray("10 x"), testsupport::readFile(QStringLiteral("count.txt")));
}
