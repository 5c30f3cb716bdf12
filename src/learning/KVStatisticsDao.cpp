#include "KVStatisticsDao.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <sqlcipher/sqlite3.h>

#include "KVClock.h"
#include "KVDatabaseStamp.h"
#include "KVLanguageText.h"
#include "KVLearningMethod.h"
#include "KVLocalDates.h"
#include "KVLogger.h"
#include "KVOptionController.h"
#include "KVStatistic.h"
#include "texts/database.h"
#include "texts/learning.h"

namespace {

const int BoxCount = 6;
const int LastPlainYear = 9999;
const qint64 MostPlainDays = 3000000;

// The number at the digits [at, at + count), or -1 when one is no digit.
int digitsAt(const QByteArray& text, int at, int count)
{
    int value = 0;
    for (int index = at; index < at + count; ++index) {
        const char digit = text.at(index);
        if (digit < '0' || digit > '9')
            return -1;
        value = value * 10 + (digit - '0');
    }
    return value;
}

bool hasPlainSeparators(const QByteArray& text)
{
    return text.at(4) == '-' && text.at(7) == '-' && text.at(10) == 'T' && text.at(13) == ':' && text.at(16) == ':'
        && text.endsWith('Z') && (text.size() == 20 || (text.at(19) == '.' && digitsAt(text, 20, 3) != -1));
}

// The parts of a learned time "yyyy-MM-ddTHH:mm:ss[.zzz]Z" with a valid date
// and time of day; false for any other text, which SQLite reads instead.
bool plainTimeParts(const QByteArray& learned, QDate& date, QTime& time)
{
    if ((learned.size() != 20 && learned.size() != 24) || !hasPlainSeparators(learned))
        return false;
    const int year = digitsAt(learned, 0, 4);
    date = QDate(year, digitsAt(learned, 5, 2), digitsAt(learned, 8, 2));
    const int hour = digitsAt(learned, 11, 2);
    const int minute = digitsAt(learned, 14, 2);
    const int second = digitsAt(learned, 17, 2);
    const int millisecond = learned.size() == 24 ? digitsAt(learned, 20, 3) : 0;
    if (year < 1 || !date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    time = QTime(hour, minute, second, millisecond);
    return true;
}

// A plain learned time from 1970 on plus days, written
// "yyyy-MM-ddTHH:mm:ssZ" as strftime writes it; false for any other text.
bool plainDueTime(const QByteArray& learned, qint64 days, QByteArray& due)
{
    QDate date;
    QTime time;
    if (!plainTimeParts(learned, date, time) || date.year() < 1970 || days < 0 || days > MostPlainDays)
        return false;
    const QDate dueDate = date.addDays(days);
    if (dueDate.year() > LastPlainYear)
        return false;
    char text[21];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", dueDate.year(), dueDate.month(), dueDate.day(),
                  time.hour(), time.minute(), time.second());
    due = QByteArray(text, 20);
    return true;
}

// Whether a plain learned time lies not after the epoch; false for any other text.
bool plainTimeNotAfterEpoch(const QByteArray& learned, bool& notAfter)
{
    QDate date;
    QTime time;
    if (!plainTimeParts(learned, date, time))
        return false;
    const QDate epoch(1970, 1, 1);
    notAfter = date < epoch || (date == epoch && time == QTime(0, 0));
    return true;
}
}

KVStatisticsDao::KVStatisticsDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVStatisticsDao::~KVStatisticsDao() = default;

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
    BoxCounts counts;
    const bool counted = m_boxCounts.valueOf(changeStamp(), {learningMethodId, lessonIds}, counts,
                                             [&](BoxCounts& made) {
                                                 return countStatesInBoxes(learningMethodId, lessonIds, made);
                                             });
    if (!counted)
        return false;
    for (auto box = counts.first.cbegin(); box != counts.first.cend(); ++box)
        boxCounts[box.key()] += box.value();
    neverSeen = counts.second;
    return true;
}

// The states are read once and matched with the cards in memory: a list
// of a whole collection's cards in the statement (IN) costs a search of it
// for every state, several times the reading itself. Whether a card was
// never seen is decided once for the states that share a learned time.
bool KVStatisticsDao::countStatesInBoxes(int learningMethodId, const QList<int>& lessonIds, BoxCounts& counts)
{
    SharedStates shared;
    if (!readStatesOfCards(statement(KVTextId::SqlCardsOfLessons).arg(intListToString(lessonIds)), learningMethodId,
                           shared))
        return false;
    QSqlQuery byDatabase(database());
    for (auto state = shared.cbegin(); state != shared.cend(); ++state) {
        bool neverSeen = false;
        if (!isNeverSeen(state.key(), byDatabase, neverSeen))
            return false;
        counts.first[state.key().second.second] += state.value();
        counts.second += neverSeen ? state.value() : 0;
    }
    return true;
}

// No learned time, an empty one, or one not after the epoch as julianday
// reads it.
bool KVStatisticsDao::isNeverSeen(const SharedStates::key_type& state, QSqlQuery& byDatabase, bool& neverSeen)
{
    const QByteArray& learned = state.first;
    const int type = state.second.first;
    if (type == SQLITE_NULL || (type == SQLITE_TEXT && learned.isEmpty())) {
        neverSeen = true;
        return true;
    }
    if (type == SQLITE_TEXT && plainTimeNotAfterEpoch(learned, neverSeen))
        return true;
    byDatabase.prepare(statement(KVTextId::SqlLearnedTimeNotAfter));
    byDatabase.addBindValue(QString::fromUtf8(learned));
    byDatabase.addBindValue(QDateTime::fromMSecsSinceEpoch(0));
    QVariant value;
    if (!readFirstValue(byDatabase, value))
        return false;
    neverSeen = value.toInt() != 0;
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
    QMap<QDate, int> counted;
    if (!m_homeviewCount.valueOf(changeStamp(), KVLearningMethod::LongTimeId, counted,
                                 [this](QMap<QDate, int>& made) { return countCardsDueForHomeview(made); }))
        return false;
    for (auto day = counted.cbegin(); day != counted.cend(); ++day)
        cardsDue[day.key()] += day.value();
    return true;
}

// The states are read once with their cards and counted in memory; those
// that share a learned time and a box get one due time.
bool KVStatisticsDao::countCardsDueForHomeview(QMap<QDate, int>& cardsDue)
{
    SharedStates shared;
    if (!readStatesOfCards(statement(KVTextId::SqlCardsNotDeleted), KVLearningMethod::LongTimeId, shared))
        return false;
    const QByteArray now =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + 'Z';
    QSqlQuery byDatabase(database());
    QHash<int, qint64> intervals;
    KVLocalDates localDates;
    for (auto state = shared.cbegin(); state != shared.cend(); ++state) {
        QByteArray due;
        if (!homeviewDueTime(state.key(), now, intervals, byDatabase, due))
            return false;
        cardsDue[localDates.ofUtcText(QString::fromUtf8(due))] += state.value();
    }
    return true;
}

// As strftime would give it: the learned time plus the box's interval, or
// now when that has passed or there is no time; empty for a text that is no
// date-time.
bool KVStatisticsDao::homeviewDueTime(const SharedStates::key_type& state, const QByteArray& now,
                                      QHash<int, qint64>& intervals, QSqlQuery& byDatabase, QByteArray& due)
{
    const QByteArray& learned = state.first;
    if (state.second.first == SQLITE_NULL || learned.isEmpty()) {
        due = now;
        return true;
    }
    qint64 days = 0;
    if (!boxInterval(state.second.second, intervals, days))
        return false;
    if (!plainDueTime(learned, days, due))
        return dueTimeByDatabase(byDatabase, now, learned, days, due);
    due = qMax(due, now);
    return true;
}

bool KVStatisticsDao::boxInterval(int box, QHash<int, qint64>& intervals, qint64& days)
{
    const auto known = intervals.constFind(box);
    if (known != intervals.constEnd()) {
        days = known.value();
        return true;
    }
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlBoxIntervalDays));
    query.addBindValue(box);
    QVariant value;
    if (!readFirstValue(query, value))
        return false;
    days = value.toLongLong();
    intervals.insert(box, days);
    return true;
}

bool KVStatisticsDao::dueTimeByDatabase(QSqlQuery& query, const QByteArray& now, const QByteArray& learnedTime,
                                        qint64 days, QByteArray& due)
{
    const QVariant learned = QVariant(QString::fromUtf8(learnedTime));
    query.prepare(statement(KVTextId::SqlDueTimeOfLearnedTime));
    query.addBindValue(QString::fromLatin1(now));
    query.addBindValue(learned);
    query.addBindValue(learned);
    query.addBindValue(learned);
    query.addBindValue(days);
    QVariant value;
    if (!readFirstValue(query, value))
        return false;
    due = value.toString().toUtf8();
    return true;
}

// The first column of the one row the prepared query gives.
bool KVStatisticsDao::readFirstValue(QSqlQuery& query, QVariant& value)
{
    if (!executeLogged(query))
        return false;
    if (!query.next()) {
        endedOnError(query);
        return false;
    }
    value = query.value(0);
    return true;
}

// The states come from their index ordered by learned time and box: a run
// of equal ones is counted before it is looked up.
bool KVStatisticsDao::readSharedStates(QSqlQuery& query, const QVector<qint64>& cards, SharedStates& shared)
{
    SharedStates::key_type run;
    int runLength = 0;
    const bool read = readStatementRows(query, [&](sqlite3_stmt* row) {
        if (sqlite3_column_type(row, 0) == SQLITE_NULL || !isAmong(cards, sqlite3_column_int64(row, 0)))
            return true;
        const QPair<int, int> kind(sqlite3_column_type(row, 1), sqlite3_column_int(row, 2));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
        const int length = sqlite3_column_bytes(row, 1);
        if (runLength > 0 && kind == run.second && length == run.first.size()
            && (length == 0 || std::memcmp(text, run.first.constData(), size_t(length)) == 0)) {
            ++runLength;
            return true;
        }
        if (runLength > 0)
            shared[run] += runLength;
        run = {QByteArray(text, length), kind};
        runLength = 1;
        return true;
    });
    if (runLength > 0)
        shared[run] += runLength;
    return read;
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

// Kept with the dates asked for and today, while nothing changed.
bool KVStatisticsDao::loadCountCardsToLearnForWeekStatistic(QMap<QDate, int>& cardsDue, QList<int> lessonIds,
                                                            int learningMethodId)
{
    if (!databaseIsValid())
        return false;
    const OutlookAsked asked{lessonIds, learningMethodId, cardsDue.keys(), KVClock::instance()->currentDateLocal()};
    QMap<QDate, int> counted;
    if (!m_outlookCount.valueOf(changeStamp(), asked, counted,
                                [&](QMap<QDate, int>& made) { return countCardsDue(asked, made); }))
        return false;
    for (auto day = counted.cbegin(); day != counted.cend(); ++day)
        cardsDue[day.key()] += day.value();
    return true;
}

// As the counts: the states read once and matched with the cards in
// memory; those that share a learned time and a box get one due date.
bool KVStatisticsDao::countCardsDue(const OutlookAsked& asked, QMap<QDate, int>& cardsDue)
{
    const bool allLessons = asked.lessonIds.isEmpty() || asked.lessonIds.first() == -1;
    SharedStates sharedStates;
    if (!readStatesOfCards(allLessons ? statement(KVTextId::SqlCardsNotDeleted)
                                      : statement(KVTextId::SqlCardsOfLessons).arg(intListToString(asked.lessonIds)),
                           asked.learningMethodId, sharedStates))
        return false;
    for (const QDate& date : asked.dates)
        cardsDue.insert(date, 0);
    int intervals[BoxCount] = {0, 0, 0, 0, 0, 0};
    KVOptionController::getDay(intervals[0], intervals[1], intervals[2], intervals[3], intervals[4], intervals[5]);
    const QDate epoch = QDateTime::fromMSecsSinceEpoch(0).date();
    KVLocalDates localDates;
    for (auto shared = sharedStates.cbegin(); shared != sharedStates.cend(); ++shared) {
        const int box = shared.key().second.second;
        if (box < 1 || box > BoxCount) {
            KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogCardDueBoxOutOfRange).arg(box));
            continue;
        }
        const QVariant lastLearned =
            shared.key().second.first == SQLITE_NULL ? QVariant() : QVariant(QString::fromUtf8(shared.key().first));
        const QDate due = dueDate(lastLearned, box, intervals[box - 1], asked.today, epoch, localDates);
        if (cardsDue.contains(due))
            cardsDue[due] += shared.value();
    }
    return true;
}

// The method's states (-1: of all methods) whose card the cards statement reads.
bool KVStatisticsDao::readStatesOfCards(const QString& cardsText, int learningMethodId, SharedStates& shared)
{
    QVector<qint64> cards;
    if (!readCardIds(cardsText, cards))
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(learningMethodId == -1 ? KVTextId::SqlDueStatesAllMethods : KVTextId::SqlDueStatesOfMethod));
    if (learningMethodId != -1)
        query.addBindValue(learningMethodId);
    return executeLogged(query) && readSharedStates(query, cards, shared);
}

bool KVStatisticsDao::OutlookAsked::operator==(const OutlookAsked& other) const
{
    return lessonIds == other.lessonIds && learningMethodId == other.learningMethodId && dates == other.dates
        && today == other.today;
}
