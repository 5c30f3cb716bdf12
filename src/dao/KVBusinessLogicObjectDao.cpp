#include "KVBusinessLogicObjectDao.h"

#include <QSqlQuery>
#include <QVariant>

#include "KVTransactionScope.h"
#include "texts/sync-ids.h"

KVBusinessLogicObjectDao::KVBusinessLogicObjectDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

bool KVBusinessLogicObjectDao::updateCloudIDsFor(const QString& tableName,
                                                 const QMap<qlonglong, qlonglong>& localToCloudIDs)
{
    if (!databaseIsValid() || !acceptTableName(tableName))
        return false;
    KVTransactionScope transaction(database());
    if (!transaction.isOpen())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlUpdateCloudIdOfRow).arg(tableName));
    for (auto entry = localToCloudIDs.constBegin(); entry != localToCloudIDs.constEnd(); ++entry) {
        if (!writeCloudId(query, entry.key(), entry.value()))
            return false;
    }
    return transaction.commit();
}

bool KVBusinessLogicObjectDao::updateCloudIDFor(const QString& tableName, qlonglong localID, qlonglong cloudID)
{
    if (!databaseIsValid() || !acceptTableName(tableName))
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlUpdateCloudIdOfRow).arg(tableName));
    return writeCloudId(query, localID, cloudID);
}

bool KVBusinessLogicObjectDao::writeCloudId(QSqlQuery& query, qlonglong localID, qlonglong cloudID) const
{
    query.bindValue(0, cloudID);
    query.bindValue(1, localID);
    return executeLogged(query);
}
