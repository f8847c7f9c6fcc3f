#pragma once

#include "results/ResultDayWalk.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// The exporter's work: the stored rows of a range below a working folder, as two
// CSV files a spreadsheet opens in any of the four languages (UTF-8 with a
// byte-order mark, comma-separated, CRLF line ends, quoted where needed):
// temperature.csv with one line per temperature reading and result.csv with one
// line per stored row.
namespace resultcsv {

extern const QString kTemperatureFile; // "temperature.csv"
extern const QString kResultFile; // "result.csv"

struct Options {
    QDateTime from;
    QDateTime to;
    int camera = -1;
    int detect = -1;
    QString outputDir;
    QString workDir;
    QString detail; // only rows with this description; empty for all
};

// Reads the exporter's command line (the program name first). False with a
// message on a missing or malformed option.
bool parseArguments(const QStringList& args, Options& options, QString& error);

// One CSV field, quoted when it holds a comma, a quote or a line break.
QByteArray csvField(const QString& text);

// The display language of the installation in `workDir` (its PARAM.db); the
// table's first language when it cannot be read.
int installationLanguage(const QString& workDir);

struct Outcome {
    bool written = false; // both files are in place
    resultwalk::WalkReport report;
    int temperatureLines = 0;
    int resultLines = 0;
    QString error;
};

// Writes both files; `progress` is told after every day.
Outcome exportRows(const Options& options, const QDate& today, int language,
    const std::function<void(int done, int total)>& progress);

} // namespace resultcsv
