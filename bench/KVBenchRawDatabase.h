#pragma once

#include <algorithm>

#include <QByteArray>
#include <QFile>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <openssl/crypto.h>
#include <sqlcipher/sqlite3.h>

#include "KVDatabasePageSize.h"
#include "KVLanguageText.h"
#include "KVSqlCipherKey.h"
#include "texts/database.h"
#include "texts/learning-fixes.h"

// The baselines' connection: the user database opened straight through the
// SQLCipher C API with the key the facade was given.
namespace KVBenchRawDatabase {

// The key handed to SQLCipher as the program's driver hands it: derived from
// the passphrase over the file's salt (a new salt for a new file) and given
// raw, so that SQLCipher derives nothing itself and both sides derive alike.
inline int setKey(sqlite3* connection, const QString& path, const QString& key)
{
    const QByteArray passphrase = key.toLatin1();
    QByteArray raw = KVSqlCipherKey::rawKeyFor(passphrase, path, KVSqlCipherKey::SaltOfFileOrNew);
    const QByteArray& given = raw.isEmpty() ? passphrase : raw;
    const int result = sqlite3_key(connection, given.constData(), given.size());
    OPENSSL_cleanse(raw.data(), size_t(raw.size()));
    // The files a bench opens are the program's of the same run: their size is the likelier one.
    const int pageSize = KVDatabasePageSize::candidatesFor(path).first();
    sqlite3_exec(connection, KVLanguageText::sys(KVTextId::SqlSetPageSize).arg(pageSize).toUtf8().constData(), nullptr,
                 nullptr, nullptr);
    return result;
}

inline sqlite3* open(const QString& path, const QString& key)
{
    sqlite3* connection = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    setKey(connection, path, key);
    sqlite3_exec(connection, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    return connection;
}

// The settings a signed-in user's database runs with, the program's own
// statements, so that a baseline pays the same durability as the program.
inline void applySignedInSettings(sqlite3* connection)
{
    for (qint64 statement : {KVTextId::SqlSetUpWriteAheadLog, KVTextId::SqlSetUpJournalSizeLimit,
                             KVTextId::SqlSetUpDurableWrites, KVTextId::SqlSetUpSecureDelete, KVTextId::SqlOptimizeCache,
                             KVTextId::SqlOptimizeTempStore})
        sqlite3_exec(connection, KVLanguageText::sys(statement).toUtf8().constData(), nullptr, nullptr, nullptr);
}

inline void runSys(sqlite3* connection, qint64 textId)
{
    sqlite3_exec(connection, KVLanguageText::sys(textId).toUtf8().constData(), nullptr, nullptr, nullptr);
}

// The journal the program's large transactions run with (KVRollbackJournal),
// taken up before such a transaction and given back after it.
inline void useRollbackJournal(sqlite3* connection)
{
    runSys(connection, KVTextId::SqlUseRollbackJournal);
    runSys(connection, KVTextId::SqlSetUpFullSync);
}

inline void useWriteAheadLog(sqlite3* connection)
{
    runSys(connection, KVTextId::SqlSetUpWriteAheadLog);
    runSys(connection, KVTextId::SqlSetUpDurableWrites);
}

// The change mark the program reads before it hands out a count it kept
// while nothing changed.
inline void readChangeMark(sqlite3* connection)
{
    for (qint64 statement : {KVTextId::SqlTotalChanges, KVTextId::SqlDataVersion})
        sqlite3_exec(connection, KVLanguageText::sys(statement).toUtf8().constData(), nullptr, nullptr, nullptr);
}

// The program's connection checkpoints itself once a commit leaves 1,000
// frames in the journal: it reads the journal's size limit and empties a
// journal grown past it, else checkpoints passively. A baseline takes up the
// same checkpoint, statement included, where the program took one.
inline void checkpointAsTheProgram(sqlite3* connection)
{
    sqlite3_stmt* statement = nullptr;
    qint64 limit = -1;
    const QByteArray read = KVLanguageText::sys(KVTextId::SqlReadJournalSizeLimit).toUtf8();
    if (sqlite3_prepare_v2(connection, read.constData(), -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        limit = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    const QString journal = QFile::decodeName(sqlite3_db_filename(connection, "main")) + QStringLiteral("-wal");
    const bool large = limit >= 0 && QFile(journal).size() > limit;
    sqlite3_wal_checkpoint_v2(connection, "main", large ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE,
                              nullptr, nullptr);
}

// Every column of the current row read by its type, as our driver reads it.
inline void readColumnsByType(sqlite3_stmt* statement)
{
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            sqlite3_column_int64(statement, column);
            break;
        case SQLITE_FLOAT:
            sqlite3_column_double(statement, column);
            break;
        case SQLITE_BLOB:
            sqlite3_column_blob(statement, column);
            break;
        case SQLITE_TEXT:
            sqlite3_column_text(statement, column);
            break;
        }
        sqlite3_column_bytes(statement, column);
    }
}

// Rows copied out of one file and written into another.
using Rows = QVector<QVector<sqlite3_value*>>;

inline Rows rowsOf(sqlite3* connection, const QString& table)
{
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, QString("SELECT * FROM %1 ORDER BY rowid").arg(table).toUtf8().constData(), -1,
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

// Each named table's rows, read from one file in rowid order.
inline QVector<Rows> rowsOfTables(const QString& path, const QString& key, const QStringList& tables)
{
    sqlite3* connection = open(path, key);
    QVector<Rows> rows;
    for (const QString& table : tables)
        rows.append(rowsOf(connection, table));
    sqlite3_close(connection);
    return rows;
}

// The rows of each named table inserted with prepared statements in one transaction.
inline void insertTables(sqlite3* connection, const QStringList& tables, const QVector<Rows>& rows)
{
    sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
    for (int table = 0; table < tables.size(); ++table) {
        if (rows.at(table).isEmpty())
            continue;
        sqlite3_stmt* insert = insertStatement(connection, tables.at(table), rows.at(table).first().size());
        for (const QVector<sqlite3_value*>& row : rows.at(table))
            insertRow(insert, row);
        sqlite3_finalize(insert);
    }
    sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
}

inline void freeTables(QVector<Rows>& rows)
{
    for (Rows& table : rows)
        freeRows(table);
}

// A database's schema and rows, to make the same database again from nothing.
struct Image
{
    QVector<QByteArray> schema;
    QVector<QPair<QString, Rows>> tables;
    int userVersion = 0;
};

// The first column of a query's first row as an integer, 0 when it gives none.
inline qint64 integerOf(sqlite3* connection, const char* query)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, query, -1, &statement, nullptr);
    const qint64 value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    return value;
}

inline QVector<QByteArray> textColumn(sqlite3* connection, const char* query)
{
    QVector<QByteArray> texts;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, query, -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        texts.append(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return texts;
}

inline Image imageOf(sqlite3* connection)
{
    Image image;
    // The engine makes its own tables (the autoincrement sequence) itself.
    image.schema = textColumn(connection, "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL "
                                          "AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
    for (const QByteArray& table : textColumn(connection, "SELECT name FROM sqlite_master WHERE type = 'table'"))
        image.tables.append({QString::fromUtf8(table), rowsOf(connection, QString::fromUtf8(table))});
    image.userVersion = textColumn(connection, "PRAGMA user_version").value(0).toInt();
    return image;
}

inline void freeImage(Image& image)
{
    for (auto& table : image.tables)
        freeRows(table.second);
}

// A new encrypted file at path with the image's schema and rows, in one
// transaction, under the signed-in settings; closed again.
inline void create(const QString& path, const QString& key, const Image& image)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    sqlite3* connection = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    setKey(connection, path, key);
    // As the program makes a new file.
    sqlite3_exec(connection, KVLanguageText::sys(KVTextId::SqlSetUpIncrementalVacuum).toUtf8().constData(), nullptr,
                 nullptr, nullptr);
    applySignedInSettings(connection);
    sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
    for (const QByteArray& statement : image.schema)
        sqlite3_exec(connection, statement.constData(), nullptr, nullptr, nullptr);
    for (const auto& table : image.tables) {
        if (table.second.isEmpty())
            continue;
        sqlite3_stmt* insert = insertStatement(connection, "\"" + table.first + "\"", table.second.first().size());
        for (const QVector<sqlite3_value*>& row : table.second)
            insertRow(insert, row);
        sqlite3_finalize(insert);
    }
    sqlite3_exec(connection, QByteArray("PRAGMA user_version = " + QByteArray::number(image.userVersion)).constData(),
                 nullptr, nullptr, nullptr);
    sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(connection);
}

} // namespace KVBenchRawDatabase
