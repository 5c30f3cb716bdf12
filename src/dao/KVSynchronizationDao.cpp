/*
 * Stores sync marks as milliseconds since the epoch, one record per transaction, and turns the
 * stored number back into a UTC time when the current mark is read.
 */
#include "KVSynchronizationDao.h"

#include <QSqlQuery>
#include <QVariant>

#include "KVSyncTimestampObject.h"
#include "KVTransactionScope.h"
#include "texts/sync.h"

KVSynchronizationDao::KVSynchronizationDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

bool KVSynchronizationDao::storeSync(KVSyncTimestampObject& record)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSyncStoreRecord)
                      .arg(statement(KVTextId::SyncRecordTable), statement(KVTextId::SyncRecordColumns)));
    // A record without an id of its own gets a new row.
    query.bindValue(0, record.getSyncDBID() > 0 ? QVariant(record.getSyncDBID()) : QVariant());
    // An invalid mark asks for everything: it is stored as the epoch.
    const QDateTime mark = record.getSyncTimestamp();
    query.bindValue(1, QString::number(mark.isValid() ? mark.toMSecsSinceEpoch() : 0));
    query.bindValue(2, record.getSyncComment());
    KVTransactionScope transaction(database());
    // Each step runs only after the one before succeeded, and a failure returns before the record
    // is touched: a new record keeps id 0.
    if (!transaction.isOpen() || !executeLogged(query) || !transaction.commit())
        return false;
    qlonglong id = 0;
    // The row is committed by now, so failing to read its id does not turn the result into false.
    if (record.getSyncDBID() == 0 && readLastInsertId(query, id))
        record.setSyncDBID(int(id));
    return true;
}

bool KVSynchronizationDao::loadLastSyncTimestamp(QDateTime& time)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSyncSelectLastRecord).arg(statement(KVTextId::SyncRecordTable)));
    if (!executeLogged(query))
        return false;
    // Set only once the statement has run: after a failed statement the caller's value stays.
    time = QDateTime::fromMSecsSinceEpoch(1);
    if (!query.first())
        return false;
    time = QDateTime::fromMSecsSinceEpoch(query.value(1).toLongLong(), Qt::UTC);
    return true;
}
