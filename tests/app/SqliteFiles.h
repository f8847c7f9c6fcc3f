#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>
#include <vector>

// Real SQLite files for the parameter and record tests, written and read on a
// private connection that is gone before the code under test opens the file.
namespace sqlitefiles {

using Rows = std::vector<std::pair<QString, QString>>;

// Runs statements (values bound in order) on `file`; false when one fails.
inline bool run(const QString& file, const QString& statement, const QVariantList& values = {})
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sqlitefiles"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(statement);
            for (const QVariant& value : values)
                query.addBindValue(value);
            ok = query.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sqlitefiles"));
    return ok;
}

// A table of (name, value) rows as the parameter files hold them.
inline bool writeTable(const QString& file, const QString& table, const Rows& rows)
{
    if (!run(file, QStringLiteral("CREATE TABLE IF NOT EXISTS %1(name TEXT, value TEXT)").arg(table)))
        return false;
    for (const auto& [name, value] : rows)
        if (!run(file, QStringLiteral("INSERT INTO %1 VALUES(?, ?)").arg(table), {name, value}))
            return false;
    return true;
}

// Every row of a select, its columns joined by '|'.
inline QStringList select(const QString& file, const QString& statement, const QVariantList& values = {})
{
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sqlitefiles"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery query(db);
            query.prepare(statement);
            for (const QVariant& value : values)
                query.addBindValue(value);
            if (query.exec()) {
                while (query.next()) {
                    QStringList columns;
                    for (int i = 0; i < query.record().count(); ++i)
                        columns << query.value(i).toString();
                    out << columns.join(QLatin1Char('|'));
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sqlitefiles"));
    return out;
}

// The value of one (name, value) row, or a null string when there is none.
inline QString value(const QString& file, const QString& table, const QString& name)
{
    const QStringList rows
        = select(file, QStringLiteral("SELECT value FROM %1 WHERE name = ?").arg(table), {name});
    return rows.isEmpty() ? QString() : rows.first();
}

} // namespace sqlitefiles
