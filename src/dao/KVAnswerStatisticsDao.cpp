/*
 * Writes the answers given while learning to a log table and reads them back, either for one card
 * or for the upload. The three store overloads all end in insertRow, run inside
 * storeInTransaction, and both loads turn rows into records through fillRecord. Positions 0 to 8
 * mean the same in insertRow and fillRecord, so a column moved in one of them has to move in the
 * other and in the statements too.
 */
#include "KVAnswerStatisticsDao.h"

#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include "KVAnswerStatistics.h"
#include "KVDeviceEntity.h"
#include "KVTransactionScope.h"
#include "texts/dao-cards.h"

KVAnswerStatisticsDao::KVAnswerStatisticsDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVAnswerStatisticsDao::~KVAnswerStatisticsDao() = default;

// The local card id is the parameter; one set in the record itself is not read. Of the device only
// the hardware id is stored, and both times go in as milliseconds since the epoch.
bool KVAnswerStatisticsDao::insertRow(KVAnswerStatistics& record, int filecardId)
{
    return withKeptQuery(database(), KVTextId::SqlInsertAnswerLog, [&](QSqlQuery& query) {
        query.bindValue(0, record.getUuId().toString());
        query.bindValue(1, record.getFilecardCloudID());
        query.bindValue(2, filecardId);
        query.bindValue(3, record.getRightAnswered() ? 1 : 0);
        query.bindValue(4, record.getLearningMethodeId());
        query.bindValue(5, record.getCurrentBox());
        query.bindValue(6, record.getDevice().getHardwareID());
        query.bindValue(7, record.getStartTime().toMSecsSinceEpoch());
        query.bindValue(8, record.getAnswerTime().toMSecsSinceEpoch());
        return executeLogged(query);
    });
}

bool KVAnswerStatisticsDao::storeAnswerStatistics(KVAnswerStatistics& record, int filecardId, bool ownTransaction)
{
    return storeInTransaction(ownTransaction, [&](KVTransactionScope&) { return insertRow(record, filecardId); });
}

bool KVAnswerStatisticsDao::storeAnswerStatistics(QList<KVAnswerStatistics>& records, int filecardId,
                                                  bool ownTransaction)
{
    // The first insert that fails ends the loop with false and the records behind it are not
    // tried. An empty list succeeds.
    return storeInTransaction(ownTransaction, [&](KVTransactionScope&) {
        for (KVAnswerStatistics& record : records) {
            if (!insertRow(record, filecardId))
                return false;
        }
        return true;
    });
}

bool KVAnswerStatisticsDao::storeAnswerStatistics(KVAnswerStatistics* record, int filecardId, bool ownTransaction)
{
    // A null record is a failure, answered before a transaction is asked for.
    return record != nullptr && storeAnswerStatistics(*record, filecardId, ownTransaction);
}

// Reverses insertRow column by column. Only a stored 1 counts as a right answer, and the device
// comes back with nothing but its hardware id set.
void KVAnswerStatisticsDao::fillRecord(KVAnswerStatistics& record, const QSqlQuery& query)
{
    record.setUuId(QUuid(query.value(0).toString()));
    record.setFilecardCloudID(query.value(1).toLongLong());
    record.setFilecardId(query.value(2).toInt());
    record.setRightAnswered(query.value(3).toInt() == 1);
    record.setLearningMethodId(query.value(4).toInt());
    record.setCurrentBox(query.value(5).toInt());
    KVDeviceEntity device;
    device.setHardwareID(query.value(6).toString());
    record.setDevice(device);
    record.setStartTime(QDateTime::fromMSecsSinceEpoch(query.value(7).toLongLong()));
    record.setAnswerTime(QDateTime::fromMSecsSinceEpoch(query.value(8).toLongLong()));
}

bool KVAnswerStatisticsDao::loadAnswerStatisticsListForFileCard(int filecardId, QList<KVAnswerStatistics>& records)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectAnswerLogOfCard));
    query.addBindValue(filecardId);
    if (!executeLogged(query))
        return false;
    // Rows are appended, so whatever the caller's list already holds stays in front of them.
    return readRows(query, [&]() {
        KVAnswerStatistics record;
        fillRecord(record, query);
        records.append(record);
        return true;
    });
}

bool KVAnswerStatisticsDao::loadAnswerStatisticsListForAllFileCards(QList<KVAnswerStatistics*>& records)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectAnswerLogToUpload));
    // deleteAllAnswerStatisticsWithCloudId binds the same 0. The two conditions have to stay
    // alike, or answers would be deleted that were never loaded for the upload.
    query.addBindValue(0);
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        // Records read before a later row fails stay in the list, so the caller has to free them
        // after a false result too.
        auto* record = new KVAnswerStatistics();
        fillRecord(*record, query);
        records.append(record);
        return true;
    });
}

bool KVAnswerStatisticsDao::updateAnswerStatisticsFilecardCloudIDs()
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlUpdateAnswerLogCardCloudIds));
    return executeLogged(query);
}

bool KVAnswerStatisticsDao::deleteAllAnswerStatisticsWithCloudId()
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlDeleteUploadedAnswerLog));
    query.addBindValue(0);
    return executeLogged(query);
}
