/*
 * Lends each compiled statement to one query at a time: taking it removes it from the hash, giving
 * it back resets it and stamps it with a rising count that decides eviction.
 */
#include "KVSqlCipherStatementCache.h"

#include <sqlcipher/sqlite3.h>

namespace {

// Statements whose text carries a table name are built per table; the bound keeps their number small.
constexpr int MaximumIdleStatements = 64;

}

KVSqlCipherStatementCache::~KVSqlCipherStatementCache()
{
    clear();
}

sqlite3_stmt* KVSqlCipherStatementCache::take(const QString& text)
{
    return m_idle.take(text).statement;
}

void KVSqlCipherStatementCache::give(const QString& text, sqlite3_stmt* statement)
{
    // Indexing adds an empty entry for an unknown text, so a null statement below means the place
    // is free.
    Idle& idle = m_idle[text];
    if (idle.statement) {
        sqlite3_finalize(statement);
        return;
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    idle = {statement, ++m_gives};
    // The 65th entry evicts one, never the newest, whose stamp is the highest.
    if (m_idle.size() > MaximumIdleStatements)
        makeRoom();
}

void KVSqlCipherStatementCache::makeRoom()
{
    auto oldest = m_idle.begin();
    for (auto idle = m_idle.begin(); idle != m_idle.end(); ++idle) {
        if (idle->givenAt < oldest->givenAt)
            oldest = idle;
    }
    sqlite3_finalize(oldest->statement);
    m_idle.erase(oldest);
}

void KVSqlCipherStatementCache::clear()
{
    for (const Idle& idle : qAsConst(m_idle))
        sqlite3_finalize(idle.statement);
    m_idle.clear();
}
