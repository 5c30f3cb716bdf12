#pragma once

#include <QList>

#include "KVGenericDao.h"

class QSqlQuery;
class KVAnswerStatistics;

// The log of every answer given while learning, kept until it is uploaded.
class KVAnswerStatisticsDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVAnswerStatisticsDao(QString connectionName, QObject* parent);
    ~KVAnswerStatisticsDao() override;

    bool storeAnswerStatistics(KVAnswerStatistics& record, int filecardId, bool ownTransaction);
    bool storeAnswerStatistics(QList<KVAnswerStatistics>& records, int filecardId, bool ownTransaction);
    bool storeAnswerStatistics(KVAnswerStatistics* record, int filecardId, bool ownTransaction);

    bool loadAnswerStatisticsListForFileCard(int filecardId, QList<KVAnswerStatistics>& records);
    // Only rows whose card has a server id; the caller owns the new records.
    bool loadAnswerStatisticsListForAllFileCards(QList<KVAnswerStatistics*>& records);
    bool updateAnswerStatisticsFilecardCloudIDs();
    // Removes exactly the rows the upload load returns.
    bool deleteAllAnswerStatisticsWithCloudId();

private:
    bool insertRow(KVAnswerStatistics& record, int filecardId);
    static void fillRecord(KVAnswerStatistics& record, const QSqlQuery& query);
};
