#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include "KVDatabaseStamp.h"
#include "KVGenericDao.h"

class QSqlQuery;
class QVariant;
class KVLocalDates;
class KVStatistic;

// The read-only queries of the statistics page and the home view's look-ahead.
class KVStatisticsDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVStatisticsDao(QString connectionName, QObject* parent);
    ~KVStatisticsDao() override;

    // Adds to what the map holds; an empty lesson list clears it.
    bool countCardsInBoxes(QMap<int, int>& boxCounts, int learningMethodId, const QList<int>& lessonIds);
    bool countCardsNeverSeen(int& count, int learningMethodId, const QList<int>& lessonIds);
    // Right among all answers of the method: exam selects the rows of one exam
    // (0: the day records, which hold every answer), since is a UTC time in ms.
    bool getFactorOfSuccessBasedOnRightWrong(double& factor, int learningMethodId, const long long& exam,
                                             const long long& since);
    // learningMethodId -1: all methods.
    bool getRightWrongAnswerCountSince(const long long& since, KVStatistic& series, int learningMethodId);
    bool getLearndurationPerDaySince(const long long& since, QMap<long long, long long>& durations);
    bool loadCountCardsToLearnForWeekHomeview(QMap<QDate, int>& cardsDue);
    // Counts only for dates the map already holds; lesson ids empty or
    // starting with -1: all lessons; method -1: all methods.
    bool loadCountCardsToLearnForWeekStatistic(QMap<QDate, int>& cardsDue, QList<int> lessonIds,
                                               int learningMethodId);

private:
    bool countCardsDueForHomeview(QMap<QDate, int>& cardsDue);
    KVDatabaseStamp readStamp() const;
    QString cardsDueStatement(const QList<int>& lessonIds, int learningMethodId) const;
    static QString bracketedIdList(const QList<int>& ids);
    static QDate dueDate(const QVariant& lastLearnedValue, int box, int interval, const QDate& today,
                         const QDate& epoch, KVLocalDates& localDates);

    KVDatabaseStamp m_homeviewCountStamp;
    QMap<QDate, int> m_homeviewCount;
};
