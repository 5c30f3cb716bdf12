#pragma once

#include <QMap>
#include <QString>

#include "KVGenericDao.h"

// What synchronisation writes into every synchronised table: the cloud ids
// the server gives new objects.
class KVBusinessLogicObjectDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVBusinessLogicObjectDao(QString connectionName, QObject* parent);

    // All or none, in one transaction.
    bool updateCloudIDsFor(const QString& tableName, const QMap<qlonglong, qlonglong>& localToCloudIDs);
    bool updateCloudIDFor(const QString& tableName, qlonglong localID, qlonglong cloudID);

private:
    bool writeCloudId(QSqlQuery& query, qlonglong localID, qlonglong cloudID) const;
};
