#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>

// The statements of one store over many rows, each prepared the first time it
// is needed and then only bound and run again. Every row binds all its
// values, so nothing of the row before remains.
class KVPreparedStatements
{
public:
    explicit KVPreparedStatements(const QSqlDatabase& database);

    // The statement of that text id; exec() reports a failed preparation.
    QSqlQuery& statement(qint64 textId);

private:
    QSqlDatabase m_database;
    QHash<qint64, QSqlQuery> m_statements;
};
