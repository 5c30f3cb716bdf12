#pragma once

#include <QHash>
#include <QList>
#include <QVariantList>
#include <QVector>
#include <QMap>

#include "KVGenericDao.h"

class KVPreparedStatements;
class KVTransactionScope;
class QSqlQuery;
class KVFilecardStatistics;

// Statistics record to the local id of its card.
typedef QMap<KVFilecardStatistics*, int> KVFilecardStatisticsMap;

// How often a card was answered right and wrong, one row per card and device.
class KVFilecardStatisticsDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVFilecardStatisticsDao(QString connectionName, QObject* parent);
    ~KVFilecardStatisticsDao() override;

    bool storeFilecardStatistics(KVFilecardStatistics& statistics, int fileCardKey, bool useTransaction);
    bool storeFilecardStatistics(KVFilecardStatistics* statistics, int fileCardKey, bool useTransaction);
    bool storeFilecardStatistics(QList<KVFilecardStatistics>& list, int fileCardKey, bool useTransaction);
    // The same in the caller's scope, with the statements of its store over many cards.
    bool storeFilecardStatistics(QList<KVFilecardStatistics>& list, int fileCardKey, KVPreparedStatements& statements,
                                 KVTransactionScope& scope);
    // Records that go once written: a rollback only takes their rows back.
    bool storeFilecardStatistics(QList<KVFilecardStatistics>& list, int fileCardKey, KVPreparedStatements& statements);
    // Each under its card key from the map, in one transaction.
    bool storeFilecardStatistics(KVFilecardStatisticsMap& map);
    // The same record for each of many cards.
    bool storeRecordOfCards(const KVFilecardStatistics& statistics, const QList<int>& fileCardKeys);

    bool loadStatisticsListForFileCard(int fileCardKey, QList<KVFilecardStatistics>& list);
    // The same for many cards at once, by card key.
    bool loadStatisticsListsForFileCards(const QList<int>& fileCardKeys, QHash<int, QList<KVFilecardStatistics>>& lists);
    void loadFCSTHashmaps(QHash<long long, int>& cardKeyToRowId, QHash<long long, long long>& rowIdToTimestamp);
    void evaluateFilecardStatistic(KVFilecardStatistics& statistics, QSqlQuery& query);

private:
    // Held in one block: every answer stores a row, and a list would allocate each value.
    static QVector<QVariant> columnValues(const KVFilecardStatistics& statistics);
    bool storeRow(KVFilecardStatistics& statistics, int fileCardKey, KVPreparedStatements& statements);
    bool storeRow(KVFilecardStatistics& statistics, int fileCardKey, QSqlQuery& query);
    static KVFilecardStatistics readStatisticsOfCard(QSqlQuery& query);
};
