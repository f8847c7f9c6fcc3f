#include "results/HourlyCounterStore.h"
#include "results/ResReport.h"
#include "results/TemperatureChartData.h"
#include "tests/results/Sqlite3Cli.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace {

const QDate kDay(2026, 1, 5);

// Another program (a report tool, a copy script) holding a write lock on a
// file, on its own connection, until it goes.
class WriteLock {
public:
    WriteLock(const QString& file, const QString& begin = QStringLiteral("BEGIN IMMEDIATE"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(file);
        held_ = db.open() && QSqlQuery(db).exec(begin);
    }
    ~WriteLock()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    bool held() const { return held_; }

private:
    static constexpr const char* kName = "otherProgram";
    bool held_ = false;
};

// Empties the test's working directory (keeping the directory itself).
void emptyWorkingDirectory()
{
    QDir here(QStringLiteral("."));
    for (const QFileInfo& entry :
        here.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

QString countsAt(std::initializer_list<std::pair<int, int>> hours)
{
    int values[24] = {};
    for (auto [hour, value] : hours)
        values[hour] = value;
    QString text;
    for (int value : values)
        text += QString::number(value) + QLatin1Char(' ');
    return text;
}

QString counts(int hour, int value)
{
    return countsAt({{hour, value}});
}

class ResultFiles : public testing::Test {
protected:
    void SetUp() override { clock.setNow(QDateTime(kDay, QTime(12, 0))); }

    void loadWriter()
    {
        data->startupInit();
        ASSERT_TRUE(QTest::qWaitFor([this] { return data->loaded(); }, 10000));
    }
    void recordAt(const QDateTime& time, int camera = 0)
    {
        ResultRecord r;
        r.camera = camera;
        r.cycleStart = r.detectStart = time;
        r.regionDetails = {{}};
        r.regionResults = {1};
        r.result = 1;
        data->setRecord(r);
        data->recordRow();
    }
    QStringList storedRows(const QString& file = resreport::kFileName)
    {
        return sqlite3cli::query(file, QStringLiteral("select roundstart from res_report order by idx"));
    }
    QStringList counterRow(const QString& name, const QString& file = resreport::kFileName)
    {
        return sqlite3cli::query(
            file, QStringLiteral("select value1, value2 from resstatistics where name='%1'").arg(name));
    }

    ManualClock clock;
    std::unique_ptr<TemperatureChartData> data = std::make_unique<TemperatureChartData>(clock);
};

// While another program holds the file, every row and every count waits in
// memory; once it lets go, the retry writes them all, in order.
TEST_F(ResultFiles, AHeldWriteLockDelaysRowsAndCountsButLosesNone)
{
    HourlyCounterStore store(clock, 2, 2);
    ASSERT_TRUE(store.open());
    loadWriter();
    recordAt(QDateTime(kDay, QTime(11, 59, 0)));
    ASSERT_EQ(storedRows().size(), 1);

    {
        WriteLock other(resreport::kFileName);
        ASSERT_TRUE(other.held());
        for (int second = 1; second <= 5; ++second) {
            recordAt(QDateTime(kDay, QTime(12, 0, second)), second % 2);
            EXPECT_FALSE(store.count(12, second != 3, second % 2, 1)) << "a failed write is not a success";
        }
        EXPECT_EQ(data->pendingRowCount(), 5);
        EXPECT_TRUE(store.unwritten());
        clock.advance(2000); // retries while still held change nothing
        EXPECT_EQ(data->pendingRowCount(), 5);
    }
    clock.advance(2000);

    EXPECT_EQ(data->pendingRowCount(), 0);
    EXPECT_FALSE(store.unwritten());
    EXPECT_EQ(storedRows(),
        QStringList({"2026-01-05 11:59:00.000", "2026-01-05 12:00:01.000", "2026-01-05 12:00:02.000",
            "2026-01-05 12:00:03.000", "2026-01-05 12:00:04.000", "2026-01-05 12:00:05.000"}));
    EXPECT_EQ(counterRow(QStringLiteral("C8_D8")), QStringList({counts(12, 4) + "|" + counts(12, 1)}));
    EXPECT_EQ(counterRow(QStringLiteral("C1_D1")), QStringList({counts(12, 2) + "|" + counts(12, 1)}));
}

// Today's earlier rows could not be read; the rows of the run must still reach
// the file once it can be written.
TEST_F(ResultFiles, AStartUpLoadThatFailsStillLetsTheWriterWrite)
{
    ASSERT_TRUE(QDir().mkdir(resreport::kFileName)); // nothing opens a directory as a database
    QSignalSpy finished(data.get(), &TemperatureChartData::loadFinished);
    data->startupInit();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_FALSE(finished.at(0).at(0).toBool());

    recordAt(QDateTime(kDay, QTime(12, 0, 1)));
    EXPECT_EQ(data->pendingRowCount(), 1);
    ASSERT_TRUE(QDir().rmdir(resreport::kFileName));
    clock.advance(2000);

    EXPECT_FALSE(data->loaded()) << "the statistics still know their view of today is short";
    EXPECT_EQ(data->pendingRowCount(), 0);
    EXPECT_EQ(storedRows(), QStringList({"2026-01-05 12:00:01.000"}));
}

// The day is the calendar day, as for the rotation at midnight: a start before
// 08:00 without restime.txt keeps today's rows as today's, and a file holding
// an earlier day's rows is still filed under that day.
TEST_F(ResultFiles, WithoutTheDayFileTheNewestRowTellsTheDay)
{
    struct Case {
        const char* name;
        const char* newestRow; // nullptr: a file without rows
        QDate day;
        bool archived;
    };
    const Case cases[] = {
        {"today's rows before eight", "2026-01-05 02:30:00.000", kDay, false},
        {"yesterday's rows", "2026-01-04 22:00:00.000", kDay.addDays(-1), true},
        {"no rows", nullptr, kDay, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyWorkingDirectory();
        clock.setNow(QDateTime(kDay, QTime(3, 0)));
        ASSERT_TRUE(resreport::createResultFile());
        if (c.newestRow) {
            ASSERT_TRUE(sqlite3cli::run(resreport::kFileName,
                QStringLiteral("insert into res_report (roundstart, detectstart, idx_camera, idx_detect, "
                               "roi_detail, roi_result, result) values ('%1', '%1', 0, 0, '[[]]', '[1]', 1)")
                    .arg(QLatin1String(c.newestRow))));
        }
        HourlyCounterStore store(clock, 1, 2);
        ASSERT_TRUE(store.open());
        store.dayCheck();

        EXPECT_EQ(store.dayStart(), QDateTime(kDay, QTime(8, 0)));
        const QString archive = QStringLiteral("ResStatistics/%1.db").arg(c.day.toString(Qt::ISODate));
        EXPECT_EQ(QFileInfo::exists(archive), c.archived);
        if (c.newestRow) {
            EXPECT_EQ(storedRows(c.archived ? archive : resreport::kFileName),
                QStringList({QLatin1String(c.newestRow)}));
        }
    }
}

// A day archived before comes round again (the clock was set back): its rows and
// counts join the archive, and a crash between the merge and the removal of the
// current file does not merge them twice at the next start.
TEST_F(ResultFiles, SameDayMergeKeepsTheCountsAndSurvivesACrashBeforeTheRemoval)
{
    ASSERT_TRUE(QDir().mkpath(resreport::kArchiveDir));
    const QString archive = QStringLiteral("ResStatistics/2026-01-05.db");
    ASSERT_TRUE(resreport::createResultFile(archive));
    ASSERT_TRUE(sqlite3cli::run(archive,
        QStringLiteral("insert into res_report (roundstart, detectstart, idx_camera, idx_detect, roi_detail, "
                       "roi_result, result) values ('2026-01-05 09:00:00.000', '', 0, 0, '[[]]', '[1]', 1);"
                       "create table resstatistics(name text, value1 text, value2 text);"
                       "insert into resstatistics values('C8_D8', '%1', '%2');")
            .arg(counts(9, 3), counts(9, 1))));
    {
        HourlyCounterStore store(clock, 1, 2);
        ASSERT_TRUE(store.open());
        ASSERT_TRUE(sqlite3cli::run(resreport::kFileName,
            QStringLiteral("insert into res_report (roundstart, detectstart, idx_camera, idx_detect, "
                           "roi_detail, roi_result, result) values ('2026-01-05 13:00:00.000', '', 0, 0, "
                           "'[[]]', '[1]', 1)")));
        ASSERT_TRUE(store.count(13, true, 0, 0));
        // What the current file holds at the moment of a crash after the merge's
        // commit and before its removal: a second name for the same file.
        ASSERT_EQ(::link(qPrintable(resreport::kFileName), "crash.db"), 0);
        clock.setNow(QDateTime(kDay.addDays(1), QTime(0, 1)));
        store.dayCheck();
    }
    const QStringList merged = {"2026-01-05 09:00:00.000", "2026-01-05 13:00:00.000"};
    EXPECT_EQ(storedRows(archive), merged);
    const QStringList mergedCounts = {countsAt({{9, 3}, {13, 1}}) + "|" + countsAt({{9, 1}})};
    EXPECT_EQ(counterRow(QStringLiteral("C8_D8"), archive), mergedCounts);
    EXPECT_EQ(counterRow(QStringLiteral("C0_D0"), archive),
        QStringList({countsAt({{13, 1}}) + "|" + countsAt({})}));

    // The next start after that crash: the file is back, restime.txt still names the old day.
    ASSERT_TRUE(QFile::remove(resreport::kFileName));
    ASSERT_TRUE(QFile::rename(QStringLiteral("crash.db"), resreport::kFileName));
    ASSERT_TRUE(testsupport::writeFile(
        HourlyCounterStore::kDayFile, QByteArray::number(QDateTime(kDay, QTime(8, 0)).toSecsSinceEpoch())));
    HourlyCounterStore again(clock, 1, 2);
    ASSERT_TRUE(again.open());
    again.dayCheck();

    EXPECT_EQ(storedRows(archive), merged) << "nothing merged twice";
    EXPECT_EQ(counterRow(QStringLiteral("C8_D8"), archive), mergedCounts);
}

} // namespace
