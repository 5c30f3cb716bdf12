/*
 * Prepares a statement on the first request for its text id and returns the same query for later
 * requests with that id.
 */
#include "KVPreparedStatements.h"

#include "KVLanguageText.h"

KVPreparedStatements::KVPreparedStatements(const QSqlDatabase& database)
    : m_database(database)
{
}

QSqlQuery& KVPreparedStatements::statement(qint64 textId)
{
    auto kept = m_statements.find(textId);
    if (kept != m_statements.end())
        return kept.value();
    QSqlQuery query(m_database);
    query.prepare(KVLanguageText::sys(textId));
    return m_statements.insert(textId, query).value();
}
