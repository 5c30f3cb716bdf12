#pragma once

#include <functional>

#include <QSqlDatabase>
#include <QStringList>

struct sqlite3;

// Collects the texts of the statements a connection starts whose text the
// test picks, and gives the query plan of a statement.
class KVStatementPlans
{
public:
    KVStatementPlans(const QSqlDatabase& database, std::function<bool(const QString& sql)> picks);
    ~KVStatementPlans();

    const QStringList& texts() const { return m_texts; }
    // The plan's lines of a statement, its parameters left unbound.
    QStringList planOf(const QString& text) const;

private:
    static int started(unsigned, void* self, void*, void* sql);

    sqlite3* m_pConnection;
    std::function<bool(const QString&)> m_picks;
    QStringList m_texts;
};
