#pragma once

#include <functional>

#include <QSqlDatabase>

struct sqlite3;

// Counts the statements a connection starts whose text the test picks.
class KVStatementCount
{
public:
    KVStatementCount(const QSqlDatabase& database, std::function<bool(const char* sql)> picks);
    ~KVStatementCount();

    int count() const { return m_count; }

private:
    static int started(unsigned, void* self, void*, void* sql);

    sqlite3* m_pConnection;
    std::function<bool(const char*)> m_picks;
    int m_count = 0;
};
