#pragma once

#include <algorithm>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>
#include <sqlcipher/sqlite3.h>

#include "KVLanguageText.h"
#include "texts/database.h"

// The baselines' connection: the user database opened straight through the
// SQLCipher C API with the key the facade was given.
namespace KVBenchRawDatabase {

inline sqlite3* open(const QString& path, const QString& key)
{
    sqlite3* connection = nullptr;
    const QByteArray keyBytes = key.toLatin1();
    sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_key(connection, keyBytes.constData(), keyBytes.size());
    // The key is derived on the first read; that is no part of the work measured.
    sqlite3_exec(connection, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    return connection;
}

// The settings a signed-in user's database runs with, the program's own
// statements, so that a baseline pays the same durability as the program.
inline void applySignedInSettings(sqlite3* connection)
{
    for (qint64 statement : {KVTextId::SqlSetUpWriteAheadLog, KVTextId::SqlSetUpDurableWrites,
                             KVTextId::SqlSetUpSecureDelete, KVTextId::SqlOptimizeCache, KVTextId::SqlOptimizeTempStore})
        sqlite3_exec(connection, KVLanguageText::sys(statement).toUtf8().constData(), nullptr, nullptr, nullptr);
}

// Rows copied out of one file and written into another.
using Rows = QVector<QVector<sqlite3_value*>>;

inline Rows rowsOf(sqlite3* connection, const QString& table)
{
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, QString("SELECT * FROM %1 ORDER BY id").arg(table).toUtf8().constData(), -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QVector<sqlite3_value*> row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            row.append(sqlite3_value_dup(sqlite3_column_value(statement, column)));
        rows.append(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

inline void freeRows(Rows& rows)
{
    for (const QVector<sqlite3_value*>& row : rows)
        std::for_each(row.begin(), row.end(), sqlite3_value_free);
    rows.clear();
}

inline sqlite3_stmt* insertStatement(sqlite3* connection, const QString& table, int columns)
{
    QStringList marks;
    for (int column = 0; column < columns; ++column)
        marks.append(QStringLiteral("?"));
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection,
                       QString("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(',')).toUtf8().constData(), -1,
                       &statement, nullptr);
    return statement;
}

inline void insertRow(sqlite3_stmt* statement, const QVector<sqlite3_value*>& row)
{
    for (int column = 0; column < row.size(); ++column)
        sqlite3_bind_value(statement, column + 1, row.at(column));
    sqlite3_step(statement);
    sqlite3_reset(statement);
}

} // namespace KVBenchRawDatabase
