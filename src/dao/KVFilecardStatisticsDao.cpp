/*
 * Writes and reads the answer statistics of cards, one row per record. Stores that take records
 * run in a transaction scope, which remembers them before storeRow binds the row and passes a new
 * row id back. Rows are turned into records in two ways: readStatisticsOfCard builds one from the
 * row alone, while evaluateFilecardStatistic fills an existing one and looks up the card's cloud
 * id. Both rely on the column order that columnValues and storeRow write.
 */
#include "KVFilecardStatisticsDao.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "KVDeviceEntity.h"
#include "KVFilecardStatistics.h"
#include "KVBoundIdList.h"
#include "KVPreparedStatements.h"
#include "KVTransactionScope.h"
#include "KVRowState.h"
#include "texts/dao-cards.h"
#include "texts/database.h"

namespace {

// The row stores only the hardware id of a device, so a device read back carries nothing else from
// the database.
KVDeviceEntity deviceWithHardwareId(const QString& hardwareId)
{
    KVDeviceEntity device;
    device.setHardwareID(hardwareId);
    return device;
}

}

KVFilecardStatisticsDao::KVFilecardStatisticsDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVFilecardStatisticsDao::~KVFilecardStatisticsDao() = default;

// The record's columns after its card key, in the table's order.
QVector<QVariant> KVFilecardStatisticsDao::columnValues(const KVFilecardStatistics& statistics)
{
    // Seven values, bound by storeRow at positions 2 to 8. Moving one here also moves the column
    // it is written to, and the readers would then need the same change.
    return {statistics.getRightAnswerCount(),
            statistics.getWrongAnswerCount(),
            statistics.getDevice().getHardwareID(),
            statistics.getFilecardCloudID(),
            statistics.getLastModifiedMSecondsSince1970(),
            KVRowState::deletedValue(statistics.getStatus()),
            statistics.isModified() ? 1 : 0};
}

bool KVFilecardStatisticsDao::storeRow(KVFilecardStatistics& statistics, int fileCardKey, KVPreparedStatements& statements)
{
    return storeRow(statistics, fileCardKey, statements.statement(KVTextId::SqlStoreCardStatistics));
}

// Binds and runs one row. A record with id 0 is new and takes over the id of its row; any other id
// is written as it stands.
bool KVFilecardStatisticsDao::storeRow(KVFilecardStatistics& statistics, int fileCardKey, QSqlQuery& query)
{
    // A null integer stands for the missing id, so that 0 is not stored as one.
    query.bindValue(0, statistics.getID() != 0 ? QVariant(statistics.getID()) : QVariant(QVariant::Int));
    query.bindValue(1, fileCardKey);
    int position = 2;
    for (const QVariant& value : columnValues(statistics))
        query.bindValue(position++, value);
    if (!executeLogged(query))
        return false;
    qlonglong id = 0;
    // Skipped for records that had an id. When the id cannot be read the record stays at 0, but
    // the store still succeeds, since the row is in place.
    if (statistics.getID() == 0 && readLastInsertId(query, id))
        statistics.setID(int(id));
    return true;
}

// One statement a chunk writes the record's row for every card of it; the record keeps no id.
bool KVFilecardStatisticsDao::storeRecordOfCards(const KVFilecardStatistics& statistics,
                                                 const QList<int>& fileCardKeys)
{
    // The record is const and its id is not passed on: the values begin with the right answer
    // count, and the card keys are supplied separately.
    return executeInChunks(statement(KVTextId::SqlStoreInitialStatistics), fileCardKeys, columnValues(statistics).toList());
}

bool KVFilecardStatisticsDao::storeFilecardStatistics(KVFilecardStatistics& statistics, int fileCardKey,
                                                      bool useTransaction)
{
    return storeInTransaction(useTransaction, [&](KVTransactionScope& scope) {
        // Must come before storeRow, which may set the id on the record.
        scope.remember(statistics);
        return withKeptQuery(scope.database(), KVTextId::SqlStoreCardStatistics,
                             [&](QSqlQuery& query) { return storeRow(statistics, fileCardKey, query); });
    });
}

bool KVFilecardStatisticsDao::storeFilecardStatistics(KVFilecardStatistics* statistics, int fileCardKey,
                                                      bool useTransaction)
{
    // The null check comes first, so a missing record returns false without starting a
    // transaction.
    return statistics != nullptr && storeFilecardStatistics(*statistics, fileCardKey, useTransaction);
}

bool KVFilecardStatisticsDao::storeFilecardStatistics(QList<KVFilecardStatistics>& list, int fileCardKey,
                                                      bool useTransaction)
{
    return storeInTransaction(useTransaction, [&](KVTransactionScope& scope) {
        // Lives as long as the loop over the list, so all its records go through one prepared
        // statement.
        KVPreparedStatements statements(scope.database());
        return storeFilecardStatistics(list, fileCardKey, statements, scope);
    });
}

bool KVFilecardStatisticsDao::storeFilecardStatistics(QList<KVFilecardStatistics>& list, int fileCardKey,
                                                      KVPreparedStatements& statements, KVTransactionScope& scope)
{
    // A separate pass before any write, because a failure halfway leaves earlier records with ids
    // already set.
    for (KVFilecardStatistics& statistics : list)
        scope.remember(statistics);
    return storeFilecardStatistics(list, fileCardKey, statements);
}

bool KVFilecardStatisticsDao::storeFilecardStatistics(QList<KVFilecardStatistics>& list, int fileCardKey,
                                                      KVPreparedStatements& statements)
{
    // Ends at the first row that fails; undoing the rows before it is up to the transaction around
    // the call. An empty list succeeds.
    for (KVFilecardStatistics& statistics : list) {
        if (!storeRow(statistics, fileCardKey, statements))
            return false;
    }
    return true;
}

bool KVFilecardStatisticsDao::storeFilecardStatistics(KVFilecardStatisticsMap& map)
{
    return storeInTransaction(true, [&](KVTransactionScope& scope) {
        KVPreparedStatements statements(database());
        // The map's key is a pointer to the record and its value the card key to store it under.
        // The record behind the pointer is changed in place when it gets an id, and the pointer
        // must not be null.
        for (auto entry = map.begin(); entry != map.end(); ++entry) {
            scope.remember(*entry.key());
            if (!storeRow(*entry.key(), entry.value(), statements))
                return false;
        }
        return true;
    });
}

// Adds the card's records to the end of the list, keeping what is already there. Returns false if
// the connection is invalid or the query fails.
bool KVFilecardStatisticsDao::loadStatisticsListForFileCard(int fileCardKey, QList<KVFilecardStatistics>& list)
{
    const QSqlDatabase connection = openDatabase();
    if (!connection.isValid())
        return false;
    return withKeptQuery(connection, KVTextId::SqlSelectStatisticsOfCard, [&](QSqlQuery& query) {
        query.setForwardOnly(true);
        query.addBindValue(fileCardKey);
        if (!executeLogged(query))
            return false;
        return readRows(query, [&]() {
            list.append(readStatisticsOfCard(query));
            return true;
        });
    });
}

bool KVFilecardStatisticsDao::loadStatisticsListsForFileCards(const QList<int>& fileCardKeys,
                                                              QHash<int, QList<KVFilecardStatistics>>& lists)
{
    if (!databaseIsValid())
        return false;
    return KVBoundIdList::forEachRow(*this, database(), statement(KVTextId::SqlSelectStatisticsOfCards), fileCardKeys,
                                     [&](QSqlQuery& query) {
                                         // Column 1 holds the card key. The entry is created on a
                                         // card's first row, so a card without statistics is
                                         // absent from the hash instead of having an empty list.
                                         lists[query.value(1).toInt()].append(readStatisticsOfCard(query));
                                     });
}

KVFilecardStatistics KVFilecardStatisticsDao::readStatisticsOfCard(QSqlQuery& query)
{
    // Columns 2 and 3 are the right and wrong answer counts. The date starts out null and is set
    // from column 6 below.
    KVFilecardStatistics statistics(query.value(2).toInt(), query.value(3).toInt(), QDateTime());
    statistics.setID(query.value(0).toInt());
    statistics.setModified(query.value(8).toInt() != 0);
    statistics.setLastModified(KVRowState::utcFromMilliseconds(query.value(6)));
    // Here the card's cloud id is the one stored in the row, which saves a lookup for each record.
    statistics.setFilecardCloudID(query.value(5).toLongLong());
    statistics.setStatus(KVRowState::statusOf(query.value(7)));
    statistics.setDevice(deviceWithHardwareId(query.value(4).toString()));
    return statistics;
}

void KVFilecardStatisticsDao::loadFCSTHashmaps(QHash<long long, int>& cardKeyToRowId,
                                               QHash<long long, long long>& rowIdToTimestamp)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // On failure both hashes stay untouched and nothing is reported.
    if (!query.exec(statement(KVTextId::SqlSelectStatisticsIndex)))
        return;
    while (query.next()) {
        const int rowId = query.value(0).toInt();
        // A later row replaces an earlier one with the same card key. Rows (4, 10, 500) and (9,
        // 10, 600) leave 10 mapped to 9, while the timestamps of both rows 4 and 9 are kept.
        cardKeyToRowId.insert(query.value(1).toInt(), rowId);
        rowIdToTimestamp.insert(rowId, query.value(2).toLongLong());
    }
}

// Overwrites the fields of a record the caller owns, from the row the query stands on. The query
// must select the columns in the same order as for readStatisticsOfCard.
void KVFilecardStatisticsDao::evaluateFilecardStatistic(KVFilecardStatistics& statistics, QSqlQuery& query)
{
    statistics.setID(query.value(0).toInt());
    statistics.setRightAnswerCount(query.value(2).toInt());
    statistics.setWrongAnswerCount(query.value(3).toInt());
    // Resolved from the card key in column 1; the cloud id stored in column 5 is not used.
    statistics.setFilecardCloudID(getCloudIDForLocalID(query.value(1).toInt(), statement(KVTextId::TableFileCard)));
    statistics.setStatus(KVRowState::statusOf(query.value(7)));
    statistics.setModified(KVRowState::isChanged(query.value(8)));
    statistics.setLastModified(KVRowState::utcFromMilliseconds(query.value(6)));
    statistics.setDevice(deviceWithHardwareId(query.value(4).toString()));
}
