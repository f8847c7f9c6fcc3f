#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

// SN.db in the test's working directory, as the monitor ships it and as another
// program reading it afterwards sees it.

// The eight rows "serialNB0".."serialNB7"; "<missing>" for a row that is not there.
inline QStringList snDbRowsOnDisk()
{
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QStringLiteral("SN.db"));
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        for (int i = 0; i < 8; ++i) {
            query.prepare(QStringLiteral("SELECT value FROM sysparam WHERE name = ?"));
            query.addBindValue(QStringLiteral("serialNB%1").arg(i));
            values.append(
                query.exec() && query.next() ? query.value(0).toString() : QStringLiteral("<missing>"));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return values;
}

// An SN.db as shipped: the eight rows, all "0".
inline void writeShippedSnDb()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(QStringLiteral("SN.db"));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TABLE sysparam(name TEXT, value TEXT)")));
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(query.exec(QStringLiteral("INSERT INTO sysparam VALUES('serialNB%1', '0')").arg(i)));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
}
