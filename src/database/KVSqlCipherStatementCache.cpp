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
    return m_idle.take(text);
}

void KVSqlCipherStatementCache::give(const QString& text, sqlite3_stmt* statement)
{
    if (m_idle.contains(text)) {
        sqlite3_finalize(statement);
        return;
    }
    if (m_idle.size() >= MaximumIdleStatements) {
        // Any idle statement makes room; the busy ones come back soon.
        auto some = m_idle.begin();
        sqlite3_finalize(some.value());
        m_idle.erase(some);
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    m_idle.insert(text, statement);
}

void KVSqlCipherStatementCache::clear()
{
    for (sqlite3_stmt* statement : qAsConst(m_idle))
        sqlite3_finalize(statement);
    m_idle.clear();
}
