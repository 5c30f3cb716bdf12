#include "KVStatisticsDao.h"

#include <algorithm>

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <sqlcipher/sqlite3.h>

#include "KVClock.h"
#include "KVDatabaseStamp.h"
#include "KVLanguageText.h"
#include "KVLocalDates.h"
#include "KVLogger.h"
#include "KVOptionController.h"
#include "KVStatistic.h"
#include "texts/database.h"
#include "texts/learning.h"

namespace {

const int BoxCount = 6;

}

KVStatisticsDao::KVStatisticsDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVStatisticsDao::~KVStatisticsDao() = default;

// The states are read once and matched with the cards in memory: a list
// of a whole collection's cards in the statement (IN) costs a search of it
// for every state, several times the reading itself.
bool KVStatisticsDao::countCardsInBoxesAndNeverSeen(QMap<int, int>& boxCounts, int& neverSeen, int learningMethodId,
                                                    const QList<int>& lessonIds)
{
    if (lessonIds.isEmpty()) {
        boxCounts.clear();
        neverSeen = 0;
        return true;
    }
    if (!databaseIsValid())
        return false;
    QVector<qint64> cards;
    if (!readCardIds(statement(KVTextId::SqlCardsOfLessons).arg(intListToString(lessonIds)), cards))
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlStatesInBoxesOfMethod));
    query.addBindValue(QDateTime::fromMSecsSinceEpoch(0));
    query.addBindValue(learningMethodId);
    if (!executeLogged(query))
        return false;
    QMap<int, int> counted;
    int unseen = 0;
    const bool read = readStatementRows(query, [&](sqlite3_stmt* row) {
        if (sqlite3_column_type(row, 0) == SQLITE_NULL || !isAmong(cards, sqlite3_column_int64(row, 0)))
            return true;
        ++counted[sqlite3_column_int(row, 1)];
        unseen += sqlite3_column_int(row, 2);
        return true;
    });
    if (!read)
        return false;
    for (auto box = counted.cbegin(); box != counted.cend(); ++box)
        boxCounts[box.key()] += box.value();
    neverSeen = unseen;
    return true;
}

bool KVStatisticsDao::readCardIds(const QString& text, QVector<qint64>& ids)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(text);
    if (!executeLogged(query))
        return false;
    const bool read = readStatementRows(query, [&](sqlite3_stmt* row) {
        ids.append(sqlite3_column_int64(row, 0));
        return true;
    });
    std::sort(ids.begin(), ids.end());
    return read;
}

bool KVStatisticsDao::isAmong(const QVector<qint64>& sortedIds, qint64 id)
{
    return std::binary_search(sortedIds.cbegin(), sortedIds.cend(), id);
}

bool KVStatisticsDao::getFactorOfSuccessBasedOnRightWrong(double& factor, int learningMethodId,
                                                          const long long& exam, const long long& since)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlFactorOfSuccess).arg(statement(KVTextId::TableLearningHistory)));
    query.addBindValue(learningMethodId);
    query.addBindValue(since);
    query.addBindValue(exam);
    if (!executeLogged(query))
        return false;
    if (!query.next()) {
        printQueryError(query);
        return false;
    }
    factor = query.value(0).isNull() ? 0.0 : query.value(0).toDouble();
    return true;
}

bool KVStatisticsDao::getRightWrongAnswerCountSince(const long long& since, KVStatistic& series,
                                                    int learningMethodId)
{
    if (!databaseIsValid())
        return false;
    const QString table = statement(KVTextId::TableLearningHistory);
    const QString text = learningMethodId == -1
        ? statement(KVTextId::SqlRightWrongPerDayAllMethods).arg(table)
        : statement(KVTextId::SqlRightWrongPerDayOfMethod)
              .arg(table, statement(KVTextId::SqlMethodCondition).arg(learningMethodId));
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(text);
    query.addBindValue(since);
    if (!query.exec() || !query.next())
        return false;
    do {
        const QDate day = QDateTime::fromMSecsSinceEpoch(query.value(2).toLongLong()).date();
        series.insertDatePair(day, query.value(0).toLongLong(), query.value(1).toLongLong());
    } while (query.next());
    return true;
}

bool KVStatisticsDao::getLearndurationPerDaySince(const long long& since, QMap<long long, long long>& durations)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlLearnDurationPerDay).arg(statement(KVTextId::TableLearningHistory)));
    query.addBindValue(since);
    if (!query.exec() || !query.next())
        return false;
    do {
        bool dayIsNumber = false;
        bool secondsAreNumber = false;
        const long long day = query.value(0).toLongLong(&dayIsNumber);
        const long long seconds = query.value(1).toLongLong(&secondsAreNumber);
        if (dayIsNumber && secondsAreNumber)
            durations[day] += seconds;
    } while (query.next());
    return true;
}

// The home page counts at every entry; the count is kept while no row changed
// and the local day and the offset from UTC are the same.
bool KVStatisticsDao::loadCountCardsToLearnForWeekHomeview(QMap<QDate, int>& cardsDue)
{
    if (!databaseIsValid())
        return false;
    const KVDatabaseStamp stamp = readStamp();
    if (stamp != m_homeviewCountStamp) {
        QMap<QDate, int> counted;
        if (!countCardsDueForHomeview(counted))
            return false;
        m_homeviewCount = counted;
        m_homeviewCountStamp = stamp;
    }
    for (auto day = m_homeviewCount.cbegin(); day != m_homeviewCount.cend(); ++day)
        cardsDue[day.key()] += day.value();
    return true;
}

bool KVStatisticsDao::countCardsDueForHomeview(QMap<QDate, int>& cardsDue)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlCardsToLearnHomeview));
    if (!executeLogged(query))
        return false;
    KVLocalDates localDates;
    return readRows(query, [&]() {
        ++cardsDue[localDates.ofUtcText(query.value(0).toString())];
        return true;
    });
}

KVDatabaseStamp KVStatisticsDao::readStamp() const
{
    return KVDatabaseStamp(database().driver(), databaseChangeMark(), QDateTime::currentDateTime());
}

// A card never learned (no time, or one in the epoch's year) but placed in a
// higher box is due one interval from today; a text that is no date-time and
// an overdue card are due today. The epoch's local date comes from the
// caller: each local conversion reads the time zone again.
QDate KVStatisticsDao::dueDate(const QVariant& lastLearnedValue, int box, int interval, const QDate& today,
                               const QDate& epoch, KVLocalDates& localDates)
{
    const QDate lastLearned = lastLearnedValue.isNull() ? epoch : localDates.ofUtcText(lastLearnedValue.toString());
    if (!lastLearned.isValid())
        return today;
    if (lastLearned.addDays(interval) > today)
        return lastLearned.addDays(interval);
    if (lastLearned.year() == epoch.year() && box > 1)
        return today.addDays(interval);
    return today;
}

// As the counts: the states read once and matched with the cards in
// memory; those that share a learned time and a box get one due date.
bool KVStatisticsDao::loadCountCardsToLearnForWeekStatistic(QMap<QDate, int>& cardsDue, QList<int> lessonIds,
                                                            int learningMethodId)
{
    if (!databaseIsValid())
        return false;
    const bool allLessons = lessonIds.isEmpty() || lessonIds.first() == -1;
    QVector<qint64> cards;
    if (!readCardIds(allLessons ? statement(KVTextId::SqlCardsNotDeleted)
                                : statement(KVTextId::SqlCardsOfLessons).arg(intListToString(lessonIds)),
                     cards))
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(learningMethodId == -1 ? KVTextId::SqlDueStatesAllMethods : KVTextId::SqlDueStatesOfMethod));
    if (learningMethodId != -1)
        query.addBindValue(learningMethodId);
    if (!executeLogged(query))
        return false;
    // Keyed by the learned time's bytes, whether there is no time at all, and the box.
    QHash<QPair<QByteArray, QPair<bool, int>>, int> sharedStates;
    const bool read = readStatementRows(query, [&](sqlite3_stmt* row) {
        if (sqlite3_column_type(row, 0) == SQLITE_NULL || !isAmong(cards, sqlite3_column_int64(row, 0)))
            return true;
        const QPair<bool, int> kind(sqlite3_column_type(row, 1) == SQLITE_NULL, sqlite3_column_int(row, 2));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
        const int length = sqlite3_column_bytes(row, 1);
        auto shared = sharedStates.find({QByteArray::fromRawData(text, length), kind});
        if (shared == sharedStates.end())
            sharedStates.insert({QByteArray(text, length), kind}, 1);
        else
            ++shared.value();
        return true;
    });
    if (!read)
        return false;
    int intervals[BoxCount] = {0, 0, 0, 0, 0, 0};
    KVOptionController::getDay(intervals[0], intervals[1], intervals[2], intervals[3], intervals[4], intervals[5]);
    const QDate today = KVClock::instance()->currentDateLocal();
    const QDate epoch = QDateTime::fromMSecsSinceEpoch(0).date();
    KVLocalDates localDates;
    for (auto shared = sharedStates.cbegin(); shared != sharedStates.cend(); ++shared) {
        const int box = shared.key().second.second;
        if (box < 1 || box > BoxCount) {
            KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogCardDueBoxOutOfRange).arg(box));
            continue;
        }
        const QVariant lastLearned =
            shared.key().second.first ? QVariant() : QVariant(QString::fromUtf8(shared.key().first));
        const QDate due = dueDate(lastLearned, box, intervals[box - 1], today, epoch, localDates);
        if (cardsDue.contains(due))
            cardsDue[due] += shared.value();
    }
    return true;
}
