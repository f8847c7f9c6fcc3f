// paramgen: turns a parameter source text into an SQLite parameter file.
//
//   paramgen <source.rows> <output.db>
//
// Source lines are "<table> <name> <value>": the value is the rest of the line
// after one blank (it may be empty). Blank lines and lines starting with '#' are
// skipped. Each table gets the two text columns name and value, in the order the
// tables first appear. The file is written beside the output and renamed over it,
// so an interrupted build never leaves half a file.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <vector>

namespace {

struct SourceRow {
    QString table;
    QString name;
    QString value;
    int line = 0;
};

void fail(const QString& message)
{
    std::fprintf(stderr, "paramgen: %s\n", qPrintable(message));
}

bool readSource(const QString& path, std::vector<SourceRow>& rows)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fail(QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    const QRegularExpression tableName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QTextStream in(&file);
    in.setCodec("UTF-8");
    int number = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++number;
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const int first = line.indexOf(QLatin1Char(' '));
        const int second = first < 0 ? -1 : line.indexOf(QLatin1Char(' '), first + 1);
        SourceRow row;
        row.line = number;
        row.table = line.left(first < 0 ? line.size() : first);
        row.name = first < 0 ? QString() : line.mid(first + 1, second < 0 ? -1 : second - first - 1);
        row.value = second < 0 ? QString() : line.mid(second + 1).trimmed();
        if (!tableName.match(row.table).hasMatch() || row.name.isEmpty()) {
            fail(QStringLiteral("%1:%2: expected \"<table> <name> <value>\"").arg(path).arg(number));
            return false;
        }
        rows.push_back(row);
    }
    return true;
}

bool writeDatabase(const QString& path, const std::vector<SourceRow>& rows)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("paramgen"));
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QStringList tables;
        QSqlQuery query(db);
        for (const SourceRow& row : rows) {
            if (!ok)
                break;
            if (!tables.contains(row.table)) {
                tables << row.table; // checked against the identifier pattern above
                ok = query.exec(QStringLiteral("CREATE TABLE %1(name TEXT, value TEXT)").arg(row.table));
            }
            ok = ok && query.prepare(QStringLiteral("INSERT INTO %1 VALUES(?, ?)").arg(row.table));
            query.addBindValue(row.name);
            query.addBindValue(row.value);
            ok = ok && query.exec();
            if (!ok)
                fail(QStringLiteral("line %1: %2").arg(row.line).arg(query.lastError().text()));
        }
        query = QSqlQuery();
        ok = ok && db.commit();
        if (!ok)
            fail(db.lastError().text());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("paramgen"));
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        fail(QStringLiteral("usage: paramgen <source.rows> <output.db>"));
        return 2;
    }
    std::vector<SourceRow> rows;
    if (!readSource(args[1], rows))
        return 1;

    const QString output = QFileInfo(args[2]).absoluteFilePath();
    QDir().mkpath(QFileInfo(output).absolutePath());
    const QString partial = output + QStringLiteral(".partial");
    QFile::remove(partial);
    if (!writeDatabase(partial, rows)) {
        QFile::remove(partial);
        return 1;
    }
    QFile::remove(output);
    if (!QFile::rename(partial, output)) {
        fail(QStringLiteral("cannot write %1").arg(output));
        return 1;
    }
    return 0;
}
