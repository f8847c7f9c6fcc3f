// Each benchmark runs in its own temporary working directory, as the monitor does.

#include "app/Clock.h"
#include "app/ImageCounters.h"
#include "app/OperationRecordStore.h"
#include "app/OperatorPassword.h"
#include "app/ParamStore.h"
#include "app/SystemParams.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

namespace {

// Makes a fresh temporary directory current for as long as the object lives. Declare it before any
// store, so that the store is destroyed before the directory is deleted.
class WorkingDirectory {
public:
    WorkingDirectory()
        : previous_(QDir::currentPath())
    {
        QDir::setCurrent(dir_.path());
    }
    // This body runs before dir_ is destroyed, so the process has already left the directory when
    // QTemporaryDir deletes it.
    ~WorkingDirectory() { QDir::setCurrent(previous_); }

private:
    QString previous_;
    QTemporaryDir dir_;
};

// A PARAM.db with every row of the parameter table, all zeros.
void writeParamFile()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(QStringLiteral("PARAM.db"));
        db.open();
        QSqlQuery query(db);
        query.exec(QStringLiteral("CREATE TABLE sysparam(name TEXT, value TEXT)"));
        query.prepare(QStringLiteral("INSERT INTO sysparam VALUES(?, ?)"));
        for (const ParamStore::Row& row : ParamStore::rows()) {
            // One zero per position, joined by spaces: a row with three positions stores "0 0 0".
            QStringList zeros;
            for (size_t i = 0; i < row.positions.size(); ++i)
                zeros << QStringLiteral("0");
            // exec() restarts positional binding, so each pass fills the two placeholders from the
            // first again.
            query.addBindValue(QString::fromLatin1(row.name));
            query.addBindValue(zeros.join(QLatin1Char(' ')));
            query.exec();
        }
        query.addBindValue(QStringLiteral("password"));
        query.addBindValue(QString());
        query.exec();
        // Dropping the statement releases its hold on the connection; the end of the block then
        // destroys db, because removeDatabase() needs all handles to the connection gone.
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

void BM_InsertRecord(benchmark::State& state)
{
    WorkingDirectory dir;
    SystemClock clock;
    OperationRecordStore record(
        clock, [] { return 0; }, [](int) { return QStringLiteral("Unlogged"); });
    // Opening stays outside the loop, so only the inserts are timed.
    record.open();
    for (auto _ : state)
        record.insertRecord(QStringLiteral("Camera 1 Camera 2 Alarm"));
}
BENCHMARK(BM_InsertRecord)->Unit(benchmark::kMicrosecond);

void BM_CountWrite(benchmark::State& state)
{
    WorkingDirectory dir;
    ImageCounters counters;
    // The counts are set once; the loop then writes the same values each time.
    for (int camera = 0; camera < ImageCounters::kCameras; ++camera)
        counters.set(camera, 123456, 789);
    for (auto _ : state)
        counters.write();
}
BENCHMARK(BM_CountWrite)->Unit(benchmark::kMicrosecond);

void BM_ParamSave(benchmark::State& state)
{
    WorkingDirectory dir;
    writeParamFile();
    ParamStore store;
    store.open();
    SystemParams params;
    setOperatorPassword(params, QStringLiteral("2468"));
    int32_t delay = 0;
    for (auto _ : state) {
        // The value runs 1 to 99, then 0, then 1 again, so two saves in a row never carry the same
        // one.
        params[72] = ++delay % 100; // a real change every time
        store.save(params, 0);
    }
}
BENCHMARK(BM_ParamSave)->Unit(benchmark::kMicrosecond);

void BM_ParamLoad(benchmark::State& state)
{
    WorkingDirectory dir;
    writeParamFile();
    ParamStore store;
    store.open();
    for (auto _ : state) {
        // Built anew each pass, so no load sees values left by the one before; the construction is
        // part of the measured time.
        SystemParams params;
        benchmark::DoNotOptimize(store.load(params));
    }
}
BENCHMARK(BM_ParamLoad)->Unit(benchmark::kMicrosecond);

// Times a mismatch: 1357 is checked against a password set to 2468, once, before the loop.
void BM_PasswordCheck(benchmark::State& state)
{
    SystemParams params;
    setOperatorPassword(params, QStringLiteral("2468"));
    for (auto _ : state)
        benchmark::DoNotOptimize(passwordMatches(params, QStringLiteral("1357")));
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the SQLite driver is a plugin
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
