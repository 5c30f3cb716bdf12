/*
 * Prepares the given SQL text as it stands on the inherited connection, returning false first if
 * that connection fails its validity check.
 */
#include "KVTestDao.h"

#ifdef KV_DEVELOPER_BUILD

#include <QSqlQuery>

KVTestDao::KVTestDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVTestDao::~KVTestDao() = default;

bool KVTestDao::executeSQL(QString& sql)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(sql);
    return executeInOwnTransaction(query);
}

#endif
