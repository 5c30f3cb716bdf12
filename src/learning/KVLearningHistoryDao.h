#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include "KVGenericDao.h"

class QSqlQuery;
class KVLearningHistory;

// The learning-history table: one row per day, learn method, device and exam.
class KVLearningHistoryDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVLearningHistoryDao(QString connectionName, QObject* parent);
    ~KVLearningHistoryDao() override;

    bool storeLearningHistory(KVLearningHistory* record, int userKey, QString deviceId, bool ownTransaction);
    // Stops at the first failure; with ownTransaction nothing of the list stays stored.
    bool storeLearningHistory(QList<KVLearningHistory*>& records, int userKey, QString deviceId,
                              bool ownTransaction);
    // Each record with its own device id, in one transaction.
    bool storeLearningHistory(QList<KVLearningHistory*>& records, int userKey);

    // The day is a UTC date; a row belongs to it when its time stamp lies in
    // [day 00:00Z, day+1 00:00Z). The last matching row wins.
    bool loadLearningHistoryForToday(KVLearningHistory* record, int learningMethodId, QString& deviceId,
                                     qint64 exam);
    bool loadLearningHistoryForParticularDay(KVLearningHistory* record, int learningMethodId, const QDate& day,
                                             QString deviceId, qint64 exam);

    void evaluateLearningHistory(KVLearningHistory* record, QSqlQuery& query);

    // How many of the card's states of the method the box count of the UTC
    // day counts (the same joins and conditions); -1 when it cannot be read
    // or a state lies outside the boxes 1 to 6.
    int countCardStatesLearnedOnDay(int cardId, int learningMethodId, const QDate& dayUtc);

private:
    bool storeOne(KVLearningHistory* record, int userKey, const QString& deviceId);
    // deviceId nullptr: each record's own device id.
    bool storeList(QList<KVLearningHistory*>& records, int userKey, const QString* deviceId);
    bool storeListInTransaction(QList<KVLearningHistory*>& records, int userKey, const QString* deviceId);
    void bindRecord(QSqlQuery& query, KVLearningHistory* record, int userKey, const QString& deviceId) const;

    // The written bounds of the day counted last: every answer counts twice within it.
    QDate m_countedDay;
    QVariant m_countedDayStart;
    QVariant m_countedDayEnd;
};
