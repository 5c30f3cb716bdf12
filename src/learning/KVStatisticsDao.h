#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QPair>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

#include "KVGenericDao.h"
#include "KVKeptCount.h"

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

    // The method's cards of the lessons per box, added to what the map holds,
    // and those never seen; an empty lesson list clears both.
    bool countCardsInBoxesAndNeverSeen(QMap<int, int>& boxCounts, int& neverSeen, int learningMethodId,
                                       const QList<int>& lessonIds);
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
    // States counted by their learned time's bytes, its column type (no time
    // at all: SQLITE_NULL), and their box.
    using SharedStates = QHash<QPair<QByteArray, QPair<int, int>>, int>;

    // Boxes with their cards, and the cards never seen.
    using BoxCounts = QPair<QMap<int, int>, int>;

    // What the outlook was asked: its lessons, method, dates, and today.
    struct OutlookAsked
    {
        QList<int> lessonIds;
        int learningMethodId = 0;
        QList<QDate> dates;
        QDate today;

        bool operator==(const OutlookAsked& other) const;
    };

    bool countStatesInBoxes(int learningMethodId, const QList<int>& lessonIds, BoxCounts& counts);
    bool isNeverSeen(const SharedStates::key_type& state, QSqlQuery& byDatabase, bool& neverSeen);
    bool countCardsDue(const OutlookAsked& asked, QMap<QDate, int>& cardsDue);
    bool readStatesOfCards(const QString& cardsText, int learningMethodId, SharedStates& shared);
    // The ids the statement reads, sorted for isAmong.
    bool readCardIds(const QString& text, QVector<qint64>& ids);
    static bool isAmong(const QVector<qint64>& sortedIds, qint64 id);
    // The executed query's states (card, learned time, box) whose card is among cards.
    bool readSharedStates(QSqlQuery& query, const QVector<qint64>& cards, SharedStates& shared);
    bool countCardsDueForHomeview(QMap<QDate, int>& cardsDue);
    bool homeviewDueTime(const SharedStates::key_type& state, const QByteArray& now, QHash<int, qint64>& intervals,
                         QSqlQuery& byDatabase, QByteArray& due);
    bool boxInterval(int box, QHash<int, qint64>& intervals, qint64& days);
    // A learned time in another form than the program writes, read by SQLite.
    bool dueTimeByDatabase(QSqlQuery& query, const QByteArray& now, const QByteArray& learnedTime, qint64 days,
                           QByteArray& due);
    bool readFirstValue(QSqlQuery& query, QVariant& value);
    static QDate dueDate(const QVariant& lastLearnedValue, int box, int interval, const QDate& today,
                         const QDate& epoch, KVLocalDates& localDates);

    // Each kept for what it was asked: the page counts again at every entry
    // and tab change, the home view at every entry.
    KVKeptCount<int, QMap<QDate, int>> m_homeviewCount;
    KVKeptCount<QPair<int, QList<int>>, BoxCounts> m_boxCounts;
    KVKeptCount<OutlookAsked, QMap<QDate, int>> m_outlookCount;
};
