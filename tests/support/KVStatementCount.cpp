/*
 * Hooks SQLite's statement trace of one connection for the lifetime of the object and adds one for
 * each started statement whose text the picks function accepts.
 */
#include "KVStatementCount.h"

#include <sqlcipher/sqlite3.h>

#include "KVSqlCipherDriver.h"

KVStatementCount::KVStatementCount(const QSqlDatabase& database, std::function<bool(const char* sql)> picks)
    : m_pConnection(static_cast<KVSqlCipherDriver*>(database.driver())->connection())
    , m_picks(std::move(picks))
{
    // SQLite keeps one trace callback per connection, so this replaces one set before, and the
    // connection must outlive the object.
    sqlite3_trace_v2(m_pConnection, SQLITE_TRACE_STMT, &KVStatementCount::started, this);
}

KVStatementCount::~KVStatementCount()
{
    sqlite3_trace_v2(m_pConnection, 0, nullptr, nullptr);
}

int KVStatementCount::started(unsigned, void* self, void*, void* sql)
{
    auto* counter = static_cast<KVStatementCount*>(self);
    if (counter->m_picks(static_cast<const char*>(sql)))
        ++counter->m_count;
    return 0;
}
