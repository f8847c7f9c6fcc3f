// The exporter program run for real on daily files, and the launcher that starts
// it from the monitor's working directory.
#include "app/ParamStore.h"
#include "app/SystemParams.h"
#include "results/ExportLauncher.h"
#include "tests/results/DayFiles.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>

#include <gtest/gtest.h>

namespace {

const QDate kToday = QDate::currentDate(); // the exporter reads today's day from the current file
// Lies in an archive file while today lies in the current one, so a run over both days has to read
// two files.
const QDate kYesterday = kToday.addDays(-1);

QDateTime at(const QDate& day, int h, int m, int s = 0)
{
    return QDateTime(day, QTime(h, m, s));
}

QString exporterBinary()
{
    return testsupport::binaryDir() + QStringLiteral("/cnt_net/export_temperature/temperature_export.exe");
}

// Gives the text form used both for the exporter's time arguments and for the times expected in
// its files. The date is filled in at run time because the tests follow the real calendar.
QString day(const QDate& date, const char* time)
{
    return date.toString(QStringLiteral("yyyy-MM-dd ")) + QLatin1String(time);
}

// A CSV file read back the way a spreadsheet does: fields split at commas outside quotes.
struct Csv {
    // Set when the file starts with the UTF-8 mark EF BB BF. The mark is cut off before parsing,
    // or it would stick to the first header field.
    bool byteOrderMark = false;
    // Turns false at the first line feed outside quotes that has no carriage return before it.
    bool crlf = true;
    QList<QStringList> lines;
};

// Walks the text once with a single state, inside or outside quotes. A field is stored at a comma
// and a line only at CR LF, so a last line without its line end is dropped and shows up as a
// missing row.
Csv readCsv(const QString& path)
{
    Csv csv;
    QByteArray bytes = testsupport::readFile(path);
    csv.byteOrderMark = bytes.startsWith("\xEF\xBB\xBF");
    if (csv.byteOrderMark)
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote character: "a""b" reads as a"b.
            // This has to be tested before the closing quote, or the field would end in the
            // middle.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                // Commas and line ends inside quotes are plain text, which keeps a list such as
                // [1,1,0] in one field.
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            fields << field;
            csv.lines << fields;
            fields.clear();
            field.clear();
            ++i;
        } else if (c == QLatin1Char('\n')) {
            csv.crlf = false;
        } else {
            field += c;
        }
    }
    return csv;
}

struct ExporterRun {
    // -1 means the program did not start or did not finish in time, -2 that it crashed; other
    // values are its own exit code.
    int exitCode = -1;
    QString output;
};

ExporterRun runExporter(const QStringList& args)
{
    QProcess process;
    // Errors and progress arrive in one text, so a test can look for either without knowing the
    // channel.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(exporterBinary(), args);
    ExporterRun run;
    // Also false when the program cannot be started. On a timeout the QProcess destructor kills
    // the process that is still running.
    if (!process.waitForFinished(30000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// Yesterday: a regular-recording row of camera 1's product detection with two
// temperature regions around a spot region, and a row of camera 2's mould
// detection without temperatures. Today: camera 1's mould detection.
class Exporter : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(exporterBinary())) << exporterBinary().toStdString();
        // In a detail list that starts with 9, the next numbers are the temperature, its lower and
        // upper limit and the emissivity in percent: {9, 85, 60, 120, 90} is exported as 85, 60,
        // 120 and 0.90.
        ASSERT_TRUE(dayfiles::write(dayfiles::archive(kYesterday),
            {{at(kYesterday, 10, 0), at(kYesterday, 10, 0, 1), 0, 0,
                 {{9, 85, 60, 120, 90}, {1, 40, 10, 500, 0, 50}, {9, -5, 80, 120, 100}}, {1, 1, 0}, 0,
                 QStringLiteral("Regular recording")},
                {at(kYesterday, 11, 0), at(kYesterday, 11, 0, 2), 1, 1, {{6, 95, 80}}, {1}, 1, QString()}}));
        ASSERT_TRUE(dayfiles::write(resreport::kFileName,
            {{at(kToday, 0, 0, 10), at(kToday, 0, 0, 11), 0, 1, {{9, 101, 60, 120, 90}}, {0}, 0,
                QString()}}));
        work = QDir::currentPath();
    }
    // Builds a full command line over both days, from the first to the last millisecond. Camera
    // and detection count from 0 here, and -1 selects all.
    QStringList args(const QString& camera = "-1", const QString& detect = "-1") const
    {
        return {"-t", day(kYesterday, "00:00:00.000"), day(kToday, "23:59:59.999"), "-c", camera, "-d",
            detect, "-dir", out + "/", "-w", work + "/"};
    }

    QString work;
    // The blank, apostrophe and quotes make each run check that a path survives as one argument.
    // The fixture does not create the folder, so files found in it prove that the exporter did.
    QString out = QDir::currentPath() + QStringLiteral("/usb stick/it's \"here\"");
};

// The expected readings below list their fields in this column order.
const QStringList kTemperatureHeader{
    "检测时间", "相机", "检测", "区域", "温度°C", "下限", "上限", "发射率", "结果", "说明"};
const QStringList kResultHeader{
    "周期开始", "检测时间", "相机", "检测", "结果", "区域结果", "区域数据", "说明"};

TEST_F(Exporter, WritesEveryReadingAndRowFieldByField)
{
    // The region number is the place in the row's detail list, counted from 1 and including
    // regions without a temperature, hence 1 and 3 here. The result belongs to the region: this
    // reading is OK although its row is NG.
    const QStringList readingA1{
        day(kYesterday, "10:00:01.000"), "1", "1", "1", "85", "60", "120", "0.90", "OK", "Regular recording"};
    const QStringList readingA3{
        day(kYesterday, "10:00:01.000"), "1", "1", "3", "-5", "80", "120", "1.00", "NG", "Regular recording"};
    const QStringList readingC{
        day(kToday, "00:00:11.000"), "1", "2", "1", "101", "60", "120", "0.90", "NG", ""};
    const QStringList rowA{day(kYesterday, "10:00:00.000"), day(kYesterday, "10:00:01.000"), "1", "1", "NG",
        "[1,1,0]", "[[9,85,60,120,90],[1,40,10,500,0,50],[9,-5,80,120,100]]", "Regular recording"};
    // Its only region is not a temperature region, so this row appears in result.csv but adds no
    // reading.
    const QStringList rowB{day(kYesterday, "11:00:00.000"), day(kYesterday, "11:00:02.000"), "2", "2", "OK",
        "[1]", "[[6,95,80]]", ""};
    const QStringList rowC{day(kToday, "00:00:10.000"), day(kToday, "00:00:11.000"), "1", "2", "NG", "[0]",
        "[[9,101,60,120,90]]", ""};
    // The arguments count from 0 and the files from 1: camera "0" selects the rows that show
    // camera 1, and detection "1" those that show 2.
    const struct {
        const char* name;
        QStringList extra;
        QString camera;
        QString detect;
        QList<QStringList> readings;
        QList<QStringList> rows;
    } cases[] = {
        {"everything", {}, "-1", "-1", {readingA1, readingA3, readingC}, {rowA, rowB, rowC}},
        {"camera 1", {}, "0", "-1", {readingA1, readingA3, readingC}, {rowA, rowC}},
        {"mould detections", {}, "-1", "1", {readingC}, {rowB, rowC}},
        {"regular recording only", {"-detail", "Regular recording"}, "-1", "-1", {readingA1, readingA3},
            {rowA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left by the previous case could otherwise satisfy this one.
        QDir(out).removeRecursively();
        const ExporterRun run = runExporter(args(c.camera, c.detect) + c.extra);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.endsWith(ExportLauncher::kFinishedMark)) << run.output.toStdString();
        // Progress counts the days of the range, not the matching rows: the last case finds rows
        // only yesterday and still reports 2/2.
        EXPECT_TRUE(run.output.contains(QStringLiteral("progress 2/2\r\n")));

        const Csv temperatures = readCsv(out + "/temperature.csv");
        EXPECT_TRUE(temperatures.byteOrderMark);
        EXPECT_TRUE(temperatures.crlf);
        // Stops the test on a wrong count, because the loop below indexes the lines directly.
        ASSERT_EQ(temperatures.lines.size(), c.readings.size() + 1);
        EXPECT_EQ(temperatures.lines[0], kTemperatureHeader);
        for (int i = 0; i < c.readings.size(); ++i)
            EXPECT_EQ(temperatures.lines[i + 1], c.readings[i]) << "reading " << i;

        const Csv results = readCsv(out + "/result.csv");
        EXPECT_TRUE(results.byteOrderMark);
        ASSERT_EQ(results.lines.size(), c.rows.size() + 1);
        EXPECT_EQ(results.lines[0], kResultHeader);
        for (int i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(results.lines[i + 1], c.rows[i]) << "row " << i;
    }
}

TEST_F(Exporter, HeadersFollowTheInstallationsLanguage)
{
    // The exporter is told only the working directory, so the language has to reach it through the
    // parameter database placed there.
    ASSERT_TRUE(QFile::copy(testsupport::binaryDir() + "/paraGroup/default/PARAM.db", "PARAM.db"));
    {
        ParamStore store(QStringLiteral("exportLanguage"));
        ASSERT_TRUE(store.open());
        SystemParams params;
        store.load(params);
        ASSERT_TRUE(store.save(params, 3));
    }
    // The block above ends the store first, since Qt expects a connection to be out of use when it
    // is removed by name.
    QSqlDatabase::removeDatabase(QStringLiteral("exportLanguage"));
    const ExporterRun run = runExporter(args());
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    // value() gives an empty text when a line or field is absent, so a failed export fails the
    // comparison instead of crashing. The same header stands first in one file and second in the
    // other.
    EXPECT_EQ(readCsv(out + "/temperature.csv").lines.value(0).value(0), QStringLiteral("検出時刻"));
    EXPECT_EQ(readCsv(out + "/result.csv").lines.value(0).value(1), QStringLiteral("検出時刻"));
}

// Exit code 2 stands for a refused command line and 1 for an incomplete export. The refused lines
// have unreadable times, no working directory, a camera below -1 and an unknown option.
TEST_F(Exporter, FailuresExitNonZeroWithoutTheFinishedMark)
{
    // A bad command line writes nothing.
    for (const QStringList& bad : {QStringList{"-t", "yesterday", "today", "-dir", out, "-w", work},
             QStringList{"-t", day(kToday, "00:00:00.000"), day(kToday, "01:00:00.000"), "-dir", out},
             QStringList{"-t", day(kToday, "00:00:00.000"), day(kToday, "01:00:00.000"), "-c", "-2", "-dir",
                 out, "-w", work},
             QStringList{"-x"}}) {
        const ExporterRun run = runExporter(bad);
        EXPECT_EQ(run.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_FALSE(run.output.contains(ExportLauncher::kFinishedMark));
    }
    EXPECT_FALSE(QDir(out).exists());

    // A damaged day: the other days are exported, and the run says it is incomplete.
    QFile damaged(dayfiles::archive(kYesterday));
    // Opening for writing only empties the file, so the rows written by SetUp are gone.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(2048, 'x'));
    damaged.close();
    const ExporterRun run = runExporter(args());
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(ExportLauncher::kFinishedMark));
    EXPECT_TRUE(run.output.contains(dayfiles::archive(kYesterday)));
    // The header and today's single row; both of yesterday's rows are lost.
    EXPECT_EQ(readCsv(out + "/result.csv").lines.size(), 2);
}

// --- the launcher -------------------------------------------------------------------------

TEST(ExportArguments, EveryValueIsOneArgument)
{
    ExportRequest request;
    request.from = at(QDate(2026, 1, 4), 8, 0);
    request.to = at(QDate(2026, 1, 5), 8, 0);
    // The blank and the quote stay as they are, because the arguments are passed as a list and
    // need no shell quoting. Both folders get a closing slash, and an untouched request selects
    // all cameras and detections with -1.
    EXPECT_EQ(ExportLauncher::arguments(request, "/media/usb stick/a\"b", "/home/mould monitor"),
        QStringList({"-t", "2026-01-04 08:00:00.000", "2026-01-05 08:00:00.000", "-c", "-1", "-d", "-1",
            "-dir", "/media/usb stick/a\"b/", "-w", "/home/mould monitor/"}));
    request.camera = 2;
    request.detect = 1;
    request.regularOnly = true;
    // mid(3) skips -t and its two times, which have not changed.
    EXPECT_EQ(ExportLauncher::arguments(request, "/out", "/w").mid(3),
        QStringList({"-c", "2", "-d", "1", "-dir", "/out/", "-w", "/w/", "-detail", "Regular recording"}));
    // The name goes down to the millisecond, so exports started at different times get different
    // folders. Dots replace the colons, which Windows does not allow in file names.
    EXPECT_EQ(ExportLauncher::resultFolderPath("/out", QDateTime(QDate(2026, 1, 5), QTime(9, 8, 7, 6))),
        QStringLiteral("/out/2026-01-05_09.08.07.006_result"));
}

// Inherits the day files and the awkward output path, and adds a launcher that has to find the
// exporter from the current directory.
class Launcher : public Exporter {
protected:
    // Called by the tests rather than by SetUp, so that one of them can begin without an exporter.
    void installExporter()
    {
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("cnt_net/export_temperature")));
        ASSERT_TRUE(QFile::link(exporterBinary(), ExportLauncher::kProgram));
    }
    // Only the start time varies between requests, and it decides the name of the result folder.
    ExportRequest request(const QDateTime& startedAt) const
    {
        ExportRequest r;
        r.from = at(kYesterday, 0, 0);
        r.to = at(kToday, 23, 59, 59);
        r.directory = out;
        r.startedAt = startedAt;
        return r;
    }
    ExportLauncher launcher;
};

TEST_F(Launcher, RunsTheExporterIntoItsOwnFolderOneAtATime)
{
    installExporter();
    QSignalSpy finished(&launcher, &ExportLauncher::exportFinish);
    QSignalSpy progress(&launcher, &ExportLauncher::exportProgress);
    const QDateTime first = at(kToday, 9, 0);
    ASSERT_EQ(launcher.start(request(first)), ExportLauncher::Start::Started);
    EXPECT_TRUE(launcher.busy());
    // The start time differs from the first, so the refusal comes from the running export and not
    // from a folder name already in use.
    EXPECT_EQ(launcher.start(request(first.addSecs(1))), ExportLauncher::Start::Busy);
    // Waiting runs the event loop, which delivers the progress and the end of the process.
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_FALSE(launcher.busy());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), (QList<QVariant>{2, 2}));
    const QString firstFolder = ExportLauncher::resultFolderPath(out, first);
    EXPECT_EQ(launcher.resultFolder(), firstFolder);
    // The header and the three rows of both days.
    EXPECT_EQ(readCsv(firstFolder + "/result.csv").lines.size(), 4);

    // A second export keeps the first one's files.
    ASSERT_EQ(launcher.start(request(first.addSecs(60))), ExportLauncher::Start::Started);
    // wait() needs a new signal, so the one from the first export does not count.
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(QFile::exists(firstFolder + "/result.csv"));
    EXPECT_TRUE(QFile::exists(ExportLauncher::resultFolderPath(out, first.addSecs(60)) + "/result.csv"));
}

TEST_F(Launcher, MissingExporterIsReportedAndDoesNotBlockTheNextExport)
{
    QSignalSpy failed(&launcher, &ExportLauncher::exportFailed);
    QSignalSpy finished(&launcher, &ExportLauncher::exportFinish);
    // A program that cannot be started still gives Started; the failure follows as exportFailed,
    // without an exportFinish.
    ASSERT_EQ(launcher.start(request(at(kToday, 9, 0))), ExportLauncher::Start::Started);
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_FALSE(launcher.busy());
    EXPECT_EQ(finished.count(), 0);

    installExporter();
    // The same launcher is used again, which shows that the failure left nothing behind that
    // blocks it.
    ASSERT_EQ(launcher.start(request(at(kToday, 9, 1))), ExportLauncher::Start::Started);
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(finished.first().first().toBool());
}

TEST_F(Launcher, FailedExportIsNotReportedAsFinished)
{
    installExporter();
    QFile damaged(dayfiles::archive(kYesterday));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(2048, 'x'));
    damaged.close();
    QSignalSpy finished(&launcher, &ExportLauncher::exportFinish);
    ASSERT_EQ(launcher.start(request(at(kToday, 9, 0))), ExportLauncher::Start::Started);
    ASSERT_TRUE(finished.wait(30000));
    // The exporter did run, so exportFinish is sent rather than exportFailed, and its flag carries
    // the bad outcome.
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_FALSE(launcher.busy());
}

TEST_F(Launcher, UnwritableFolderIsRefusedBeforeAnythingStarts)
{
    installExporter();
    // A plain file where the folder should be stops the creation of a subfolder even for a user
    // whom permissions would not stop.
    ASSERT_TRUE(testsupport::writeFile(QStringLiteral("plain file"), "x"));
    ExportRequest r = request(at(kToday, 9, 0));
    r.directory = QDir::currentPath() + QStringLiteral("/plain file");
    EXPECT_EQ(launcher.start(r), ExportLauncher::Start::FolderFailed);
    EXPECT_FALSE(launcher.busy());
}

} // namespace
