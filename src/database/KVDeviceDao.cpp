/*
 * Writes one hardware id as a bound value, leaning on the base class for the connection check, the
 * logging and the transaction.
 */
#include "KVDeviceDao.h"

#include <QSqlQuery>
#include <QVariant>

#include "texts/database.h"

KVDeviceDao::KVDeviceDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVDeviceDao::~KVDeviceDao() = default;

bool KVDeviceDao::storeHardwareID(const QString& hardware_id)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlInsertHardwareId));
    query.addBindValue(hardware_id);
    // True only once the insert has run and its transaction level has committed.
    return executeInOwnTransaction(query);
}
