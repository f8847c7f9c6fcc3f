// The temperature exporter: started by the monitor with the range, the camera and
// detection filter, the output folder and the monitor's working folder; writes
// temperature.csv and result.csv there, tells its progress one day at a time and
// ends with "export finished". Exit code 0 when everything was written, 1 when a
// day's file could not be read or the output not written, 2 on a bad command line.
#include "app/TextTable.h"
#include "tools/export_temperature/ResultCsvExport.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    resultcsv::Options options;
    QString error;
    if (!resultcsv::parseArguments(QCoreApplication::arguments(), options, error)) {
        std::fprintf(stdout, "%s\r\n", qUtf8Printable(error));
        std::fprintf(stdout,
            "usage: temperature_export -t <from> <to> -c <camera> -d <detection> "
            "-dir <output folder> -w <working folder> [-detail <description>]\r\n");
        return 2;
    }
    QString tableError;
    if (!textTable().loadBuiltIn(&tableError))
        std::fprintf(stdout, "%s\r\n", qUtf8Printable(tableError));

    const resultcsv::Outcome outcome = resultcsv::exportRows(options, QDate::currentDate(),
        resultcsv::installationLanguage(options.workDir), [](int done, int total) {
            std::fprintf(stdout, "progress %d/%d\r\n", done, total);
            std::fflush(stdout);
        });
    if (!outcome.written) {
        std::fprintf(stdout, "export failed: %s\r\n", qUtf8Printable(outcome.error));
        return 1;
    }
    std::fprintf(
        stdout, "%d temperature readings, %d rows\r\n", outcome.temperatureLines, outcome.resultLines);
    if (!outcome.report.unreadableFile.isEmpty()) {
        std::fprintf(stdout, "cannot read %s: the export lacks that day\r\n",
            qUtf8Printable(outcome.report.unreadableFile));
        return 1;
    }
    std::fprintf(stdout, "export finished\r\n");
    std::fflush(stdout);
    return 0;
}
