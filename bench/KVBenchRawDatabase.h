#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sqlcipher/sqlite3.h>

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

// The settings a signed-in user's database runs with, so that a baseline
// pays the same durability as the program.
inline void applySignedInSettings(sqlite3* connection)
{
    for (const char* pragma : {"PRAGMA synchronous = FULL", "PRAGMA secure_delete = ON", "PRAGMA cache_size = 4000",
                               "PRAGMA temp_store = MEMORY"})
        sqlite3_exec(connection, pragma, nullptr, nullptr, nullptr);
}

} // namespace KVBenchRawDatabase
