/*
 * Exports stored detection results as two CSV files. parseArguments() fills the Options,
 * installationLanguage() finds the language for the column titles, and exportRows() walks the
 * stored rows once, writing one line per row that passes the filter to result.csv and one line per
 * temperature entry of that row to temperature.csv. Both files go through CsvFile, which gathers
 * bytes in memory and puts the finished file in place only on commit(). Failures are handed back
 * as a return value or an error text, so the caller decides what to show.
 */
#include "tools/export_temperature/ResultCsvExport.h"

#include "app/ParamStore.h"
#include "app/TextTable.h"
#include "results/ResReport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace resultcsv {

const QString kTemperatureFile = QStringLiteral("temperature.csv");
const QString kResultFile = QStringLiteral("result.csv");

namespace {

// The first number of a detail entry; entries that start with another number get no line in
// temperature.csv.
constexpr int kTemperatureFunction = 9;
constexpr int kFlushBytes = 1 << 20;

// Column titles, in the installation's language.
constexpr int kTextDetectTime = 1110;
constexpr int kTextCycleStart = 1111;
constexpr int kTextCamera = 1112;
constexpr int kTextDetect = 1113;
constexpr int kTextRegion = 1114;
constexpr int kTextTemperature = 1115;
constexpr int kTextLowLimit = 1116;
constexpr int kTextHighLimit = 1117;
constexpr int kTextEmissivity = 1118;
constexpr int kTextResult = 1119;
constexpr int kTextRegionResults = 1120;
constexpr int kTextRegionDetails = 1121;
constexpr int kTextDescription = 1122;

// The UTF-8 byte order mark, by which spreadsheet programs tell the encoding.
const QByteArray kByteOrderMark("\xEF\xBB\xBF");

// Tries resreport's own format first, then yyyy-MM-dd hh:mm:ss. The result is invalid if neither
// fits, so the caller has to check it.
QDateTime readTime(const QString& text)
{
    QDateTime time = resreport::parseTime(text);
    if (!time.isValid())
        time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return time;
}

QByteArray line(const QStringList& fields)
{
    QByteArray out;
    for (int i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        out += csvField(fields[i]);
    }
    out += "\r\n";
    return out;
}

QString verdictText(int verdict)
{
    return verdict == 1 ? QStringLiteral("OK") : QStringLiteral("NG");
}

// A CSV file written whole or not at all: a failed export leaves no half file
// that looks complete.
class CsvFile {
public:
    explicit CsvFile(const QString& path)
        : file_(path)
    { }
    bool open(const QByteArray& header)
    {
        if (!file_.open(QIODevice::WriteOnly))
            return false;
        buffer_ = kByteOrderMark + header;
        return true;
    }
    void append(const QByteArray& bytes)
    {
        buffer_ += bytes;
        if (buffer_.size() >= kFlushBytes)
            flush();
    }
    // The last records are still in the buffer, so they go out first. After a failed write
    // file_.commit() isn't called, and QSaveFile then drops its temporary file and leaves an older
    // export as it was.
    bool commit()
    {
        flush();
        return ok_ && file_.commit();
    }
    QString errorString() const { return file_.errorString(); }
    QString fileName() const { return file_.fileName(); }

private:
    void flush()
    {
        // A short write is remembered in ok_ rather than reported here, since append() returns
        // nothing; the buffer is emptied either way so it can't grow without limit.
        if (file_.write(buffer_) != buffer_.size())
            ok_ = false;
        buffer_.clear();
    }

    QSaveFile file_;
    QByteArray buffer_;
    bool ok_ = true;
};

} // namespace

// Text without a comma, quote or line break stays as it is. Otherwise quotes are doubled and the
// whole is quoted: 5" pipe becomes "5"" pipe".
QByteArray csvField(const QString& text)
{
    static const QRegularExpression special(QStringLiteral("[,\"\\r\\n]"));
    if (!text.contains(special))
        return text.toUtf8();
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + quoted.toUtf8() + '"';
}

// Starts at 1 because args[0] is the program. Fields of options that aren't named on the command
// line keep the values they came with; on failure some may already have been changed.
bool parseArguments(const QStringList& args, Options& options, QString& error)
{
    bool range = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& option = args[i];
        const auto value
            = [&](int offset) -> QString { return i + offset < args.size() ? args[i + offset] : QString(); };
        // With five arguments and -t at index 3, 3 + 2 is not below 5, so the second value is
        // missing.
        const auto missing = [&](int count) {
            if (i + count < args.size())
                return false;
            error = QStringLiteral("option %1 needs %2 value(s)").arg(option).arg(count);
            return true;
        };
        if (option == QLatin1String("-t")) {
            if (missing(2))
                return false;
            options.from = readTime(value(1));
            options.to = readTime(value(2));
            if (!options.from.isValid() || !options.to.isValid()) {
                error = QStringLiteral("unreadable time range \"%1\" \"%2\"").arg(value(1), value(2));
                return false;
            }
            range = true;
            i += 2;
        } else if (option == QLatin1String("-c") || option == QLatin1String("-d")) {
            if (missing(1))
                return false;
            bool ok = false;
            const int number = value(1).toInt(&ok);
            if (!ok || number < -1) {
                error = QStringLiteral("option %1 needs -1 or an index, not \"%2\"").arg(option, value(1));
                return false;
            }
            (option == QLatin1String("-c") ? options.camera : options.detect) = number;
            ++i;
        } else if (option == QLatin1String("-dir") || option == QLatin1String("-w")
            || option == QLatin1String("-detail")) {
            if (missing(1))
                return false;
            if (option == QLatin1String("-dir"))
                options.outputDir = value(1);
            else if (option == QLatin1String("-w"))
                options.workDir = value(1);
            else
                options.detail = value(1);
            ++i;
        } else {
            error = QStringLiteral("unknown option \"%1\"").arg(option);
            return false;
        }
    }
    if (!range || options.outputDir.isEmpty() || options.workDir.isEmpty()) {
        error = QStringLiteral("-t, -dir and -w are required");
        return false;
    }
    return true;
}

// Falls back to Simplified Chinese when the database is absent or can't be opened, holds no such
// row or stores a number out of range.
int installationLanguage(const QString& workDir)
{
    const QString file = QDir(workDir).filePath(QStringLiteral("PARAM.db"));
    if (!QFileInfo::exists(file))
        return TextTable::SimplifiedChinese;
    int language = TextTable::SimplifiedChinese;
    const QString name = QStringLiteral("exportParams");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Read-only, so the export can't change the installation's parameters.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            for (const ParamStore::Row& row : ParamStore::rows()) {
                const auto at = std::find(row.positions.begin(), row.positions.end(), ParamStore::kLanguage);
                if (at == row.positions.end())
                    continue;
                QSqlQuery query(db);
                query.prepare(QStringLiteral("select value from sysparam where name=?"));
                query.addBindValue(QString::fromLatin1(row.name));
                if (query.exec() && query.next()) {
                    const QStringList numbers = query.value(0).toString().split(
                        QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
                    // A row holds its numbers in one text, in the order of row.positions. If
                    // kLanguage is second there, a value of "5 1" gives index 1 and language 1. A
                    // text too short gives an empty string, which toInt() reads as 0.
                    const int index = static_cast<int>(at - row.positions.begin());
                    const int stored = numbers.value(index).toInt();
                    if (stored >= 0 && stored < TextTable::kLanguages)
                        language = stored;
                }
                break;
            }
        }
        db.close();
    }
    // Qt wants every handle and query of a connection destroyed before it is removed, hence the
    // block above.
    QSqlDatabase::removeDatabase(name);
    return language;
}

// outcome.written turns true only after both files are committed; on an earlier return
// outcome.error says what failed.
Outcome exportRows(const Options& options, const QDate& today, int language,
    const std::function<void(int done, int total)>& progress)
{
    Outcome outcome;
    const QDir out(options.outputDir);
    if (!QDir().mkpath(out.absolutePath())) {
        outcome.error = QStringLiteral("cannot make %1").arg(out.absolutePath());
        return outcome;
    }
    const auto title = [language](int row) { return textTable().cell(row, language); };
    CsvFile temperatures(out.filePath(kTemperatureFile));
    CsvFile results(out.filePath(kResultFile));
    // The titles must stay in the same order as the fields appended in the walk below.
    if (!temperatures.open(line({title(kTextDetectTime), title(kTextCamera), title(kTextDetect),
            title(kTextRegion), title(kTextTemperature), title(kTextLowLimit), title(kTextHighLimit),
            title(kTextEmissivity), title(kTextResult), title(kTextDescription)}))
        || !results.open(line({title(kTextCycleStart), title(kTextDetectTime), title(kTextCamera),
            title(kTextDetect), title(kTextResult), title(kTextRegionResults), title(kTextRegionDetails),
            title(kTextDescription)}))) {
        outcome.error = QStringLiteral("cannot write into %1").arg(out.absolutePath());
        return outcome;
    }

    resultwalk::WalkOptions walkOptions;
    walkOptions.camera = options.camera;
    walkOptions.detect = options.detect;
    walkOptions.connectionName = QStringLiteral("exportDB");
    walkOptions.stopAtUnreadable = false; // every readable day is exported; the rest is reported
    walkOptions.progress = progress;
    QVector<QVector<int>> details;
    QVector<int> verdicts;
    outcome.report = resultwalk::walk(
        options.from, options.to, today, options.workDir, walkOptions, [&](const resultwalk::StoredRow& row) {
            // An empty detail option lets all rows through; otherwise the description must match
            // exactly.
            if (!options.detail.isEmpty() && row.description != options.detail)
                return;
            const QString camera = QString::number(row.camera + 1);
            const QString detect = QString::number(row.detect + 1);
            results.append(line({row.roundStart, row.detectStart, camera, detect, verdictText(row.verdict),
                row.results, row.detail, row.description}));
            ++outcome.resultLines;
            // The row is already in result.csv by now; unreadable details cost only its
            // temperature lines.
            if (!resultwalk::readDetails(row.detail, details))
                return;
            resultwalk::readResults(row.results, verdicts);
            // Entry j of the details belongs to verdict j. All entries are counted, whatever their
            // function, so a temperature entry in third place is region 3 even if the first two
            // are of other kinds.
            for (int j = 0; j < details.size(); ++j) {
                const QVector<int>& entry = details[j];
                if (entry.size() < 2 || entry[0] != kTemperatureFunction)
                    continue;
                // Shorter entries leave their missing columns empty, which keeps the later columns
                // in place.
                const auto at
                    = [&entry](int i) { return i < entry.size() ? QString::number(entry[i]) : QString(); };
                // Stored in hundredths: 95 is written as 0.95.
                const QString emissivity
                    = entry.size() > 4 ? QString::number(entry[4] / 100.0, 'f', 2) : QString();
                const QString verdict = j < verdicts.size() ? verdictText(verdicts[j]) : QString();
                temperatures.append(line({row.detectStart, camera, detect, QString::number(j + 1), at(1),
                    at(2), at(3), emissivity, verdict, row.description}));
                ++outcome.temperatureLines;
            }
        });
    if (!temperatures.commit()) {
        outcome.error
            = QStringLiteral("cannot write %1: %2").arg(temperatures.fileName(), temperatures.errorString());
        return outcome;
    }
    if (!results.commit()) {
        outcome.error = QStringLiteral("cannot write %1: %2").arg(results.fileName(), results.errorString());
        return outcome;
    }
    outcome.written = true;
    return outcome;
}

} // namespace resultcsv
