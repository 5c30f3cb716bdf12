/*
 * Reads and writes learning-history rows and counts the states of one card that fall on a UTC day.
 * The public store calls check the connection, choose between the caller's transaction and one of
 * their own, and end in storeOne, which binds a record and gives a new one its row id. Loading
 * picks a day's row and fills the record through evaluateLearningHistory, which relies on the same
 * column numbers as bindRecord. When a transaction opened here fails, its records get back the ids
 * they had before.
 */
#include "KVLearningHistoryDao.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include "KVClock.h"
#include "KVLearningHistory.h"
#include "KVRowState.h"
#include "texts/learning-fixes.h"
#include "texts/learning.h"

namespace {

// The boxes lie side by side from here: box 1 is at 7, box 3 at 7 + 3 - 1 = 9 and box 6 at 12,
// just before the factor of success at 13.
const int FirstBoxColumn = 7;

// The day's count keeps one total per box 1 to 6; a state with another box
// would not add up.
bool isCountedBox(const QVariant& box)
{
    // The type is checked before the range, so a text value fails even if it would convert to a
    // number from 1 to 6; a NULL fails by its type or as 0.
    return box.type() == QVariant::LongLong && box.toLongLong() >= KVLearningHistory::FirstBox
        && box.toLongLong() <= KVLearningHistory::LastBox;
}

// Milliseconds since the epoch, the unit in which a record's creation time is stored: 2 January
// 1970 gives 86400000.
qint64 utcMidnight(const QDate& day)
{
    return QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

}

KVLearningHistoryDao::KVLearningHistoryDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVLearningHistoryDao::~KVLearningHistoryDao() = default;

// Binds by position, and the positions are also the column numbers evaluateLearningHistory reads,
// so a column moved here must move there too. The user key (1) and the removed and modified flags
// (17 and 18) are written but not read back.
void KVLearningHistoryDao::bindRecord(QSqlQuery& query, KVLearningHistory* record, int userKey,
                                      const QString& deviceId) const
{
    // A new record leaves its id unbound: the row takes the next one.
    if (record->getID() != 0)
        query.bindValue(0, uint(record->getID()));
    query.bindValue(1, userKey);
    query.bindValue(2, record->getDurationInSeconds());
    query.bindValue(3, record->getRightAnswerCount());
    query.bindValue(4, record->getWrongAnswerCount());
    query.bindValue(5, record->getNumberOfFileCardsAnswered());
    query.bindValue(6, record->getCreationDateTimestamp());
    for (int box = KVLearningHistory::FirstBox; box <= KVLearningHistory::LastBox; ++box)
        query.bindValue(FirstBoxColumn + box - KVLearningHistory::FirstBox, record->getCardsInBox(box));
    query.bindValue(13, double(record->getFactorOfSuccess()));
    query.bindValue(14, record->getLearningMethod().getID());
    query.bindValue(15, record->getLearningHistoryCloudID());
    query.bindValue(16, record->getLastModifiedMSecondsSince1970());
    query.bindValue(17, record->getStatus() == KVConnection::KVObjectStatusRemoved ? 1 : 0);
    query.bindValue(18, record->isModified() ? 1 : 0);
    query.bindValue(19, deviceId);
    query.bindValue(20, record->getExam());
    query.bindValue(21, record->getDurationInMs());
}

// Stores one record without opening a transaction; the callers decide about that. On false the
// caller has to roll back, because the row may already be written when reading its id fails.
bool KVLearningHistoryDao::storeOne(KVLearningHistory* record, int userKey, const QString& deviceId)
{
    // Every answer stores its day's record: the text is put together once.
    thread_local const QString store
        = statement(KVTextId::SqlStoreLearningHistory).arg(statement(KVTextId::TableLearningHistory));
    return withKeptQuery(database(), KVTextId::SqlStoreLearningHistory, store, [&](QSqlQuery& query) {
        bindRecord(query, record, userKey, deviceId);
        // History rows hold no learning state: the timer's store of the day's row
        // leaves a session's kept box counts right.
        if (!writeSetAside([&] { return executeLogged(query); }))
            return false;
        // Only a record without an id takes over the id of the inserted row. From then on
        // bindRecord binds that id, so later stores of the same object name the same row.
        if (record->getID() == 0) {
            qlonglong id = 0;
            if (!readLastInsertId(query, id))
                return false;
            record->setID(int(id));
        }
        return true;
    });
}

bool KVLearningHistoryDao::storeLearningHistory(KVLearningHistory* record, int userKey, QString deviceId,
                                                bool ownTransaction)
{
    if (!databaseIsValid())
        return false;
    if (!ownTransaction)
        return storeOne(record, userKey, deviceId);
    // storeOne may give the record an id before the commit is known to succeed, so the old one is
    // kept for the way back.
    const int previousId = record->getID();
    if (!prepareDatabaseTransaction())
        return false;
    // A failed commit leaves the same way as a failed store. Without the reset a new record would
    // keep the id of a row that was rolled back.
    if (!storeOne(record, userKey, deviceId) || !commitDatabaseTransaction()) {
        rollbackDatabaseTransaction();
        record->setID(previousId);
        return false;
    }
    return true;
}

bool KVLearningHistoryDao::storeLearningHistory(QList<KVLearningHistory*>& records, int userKey, QString deviceId,
                                                bool ownTransaction)
{
    if (!databaseIsValid())
        return false;
    if (!ownTransaction)
        return storeList(records, userKey, &deviceId);
    return storeListInTransaction(records, userKey, &deviceId);
}

bool KVLearningHistoryDao::storeLearningHistory(QList<KVLearningHistory*>& records, int userKey)
{
    if (!databaseIsValid())
        return false;
    return storeListInTransaction(records, userKey, nullptr);
}

// A null deviceId picks each record's own device id; otherwise the one given id is written for the
// whole list.
bool KVLearningHistoryDao::storeList(QList<KVLearningHistory*>& records, int userKey, const QString* deviceId)
{
    for (KVLearningHistory* record : records) {
        if (!storeOne(record, userKey, deviceId ? *deviceId : record->getDeviceIDString()))
            return false;
    }
    return true;
}

// A rolled-back list leaves the records with the ids they had.
bool KVLearningHistoryDao::storeListInTransaction(QList<KVLearningHistory*>& records, int userKey,
                                                  const QString* deviceId)
{
    if (!prepareDatabaseTransaction())
        return false;
    // The ids are kept in list order and put back by index, so the list must not change its order
    // or size in between.
    QList<int> previousIds;
    for (const KVLearningHistory* record : records)
        previousIds.append(record->getID());
    if (storeList(records, userKey, deviceId) && commitDatabaseTransaction())
        return true;
    rollbackDatabaseTransaction();
    for (int index = 0; index < records.size(); ++index)
        records.at(index)->setID(previousIds.at(index));
    return false;
}

bool KVLearningHistoryDao::loadLearningHistoryForToday(KVLearningHistory* record, int learningMethodId,
                                                       QString& deviceId, qint64 exam)
{
    return loadLearningHistoryForParticularDay(record, learningMethodId, KVClock::instance()->currentDateUtc(),
                                               deviceId, exam);
}

// On false, whether the query failed or no row matched, the record is left untouched, so a caller
// can go on using it as a new one.
bool KVLearningHistoryDao::loadLearningHistoryForParticularDay(KVLearningHistory* record, int learningMethodId,
                                                               const QDate& day, QString deviceId, qint64 exam)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectLearningHistoryOfDay).arg(statement(KVTextId::TableLearningHistory)));
    // The values are bound in the order of the statement's placeholders: start of day, start of
    // the next day, method, device, exam.
    query.addBindValue(utcMidnight(day));
    query.addBindValue(utcMidnight(day.addDays(1)));
    query.addBindValue(learningMethodId);
    query.addBindValue(deviceId);
    query.addBindValue(exam);
    // last() also returns false for an empty result, so a day without a row ends here.
    if (!executeLogged(query) || !query.last())
        return false;
    evaluateLearningHistory(record, query);
    return true;
}

// Expects the query to stand on a valid row with the full column list, in the order given by
// bindRecord.
void KVLearningHistoryDao::evaluateLearningHistory(KVLearningHistory* record, QSqlQuery& query)
{
    record->setID(query.value(0).toInt());
    record->setDurationInSeconds(query.value(2).toInt());
    record->setRightAnswerCount(query.value(3).toInt());
    record->setWrongAnswerCount(query.value(4).toInt());
    record->setNumberOfFileCardsAnswered(query.value(5).toInt());
    record->setCreationDateTime(QDateTime::fromMSecsSinceEpoch(query.value(6).toLongLong(), Qt::UTC));
    for (int box = KVLearningHistory::FirstBox; box <= KVLearningHistory::LastBox; ++box)
        record->setCardsInBox(box, query.value(FirstBoxColumn + box - 1).toInt());
    record->setFactorOfSuccess(query.value(13).toFloat());
    record->setLearningMethod(KVLearningMethod(query.value(14).toInt()));
    record->setModified(false);
    record->setLearningHistoryCloudID(query.value(15).toLongLong());
    record->setLastModified(QDateTime::fromMSecsSinceEpoch(query.value(16).toLongLong(), Qt::UTC));
    record->setDeviceIDString(query.value(19).toString());
    record->setExam(query.value(20).toLongLong());
    record->setDurationInMs(query.value(21).toLongLong());
}

int KVLearningHistoryDao::countCardStatesLearnedOnDay(int cardId, int learningMethodId, const QDate& dayUtc)
{
    const QSqlDatabase connection = openDatabase();
    if (!connection.isValid())
        return -1;
    // The bounds are worked out again only when the day differs from the last call. The member
    // starts as an invalid date, so the first call with a valid day fills them.
    if (dayUtc != m_countedDay) {
        const QPair<QString, QString> day = KVRowState::learnedDayBounds(dayUtc);
        m_countedDayStart = day.first;
        m_countedDayEnd = day.second;
        m_countedDay = dayUtc;
    }
    int count = 0;
    const bool read = withKeptQuery(connection, KVTextId::SqlCountedStatesOfCardOnDay, [&](QSqlQuery& query) {
        query.setForwardOnly(true);
        query.addBindValue(learningMethodId);
        query.addBindValue(m_countedDayStart);
        query.addBindValue(m_countedDayEnd);
        query.addBindValue(cardId);
        return executeLogged(query) && readRows(query, [&]() {
            // The row is counted before its box is checked, but a box outside the range makes the
            // read fail, and the partial count is then dropped for -1.
            ++count;
            return isCountedBox(query.value(0));
        });
    });
    // 0 is a real result, a card with no state on that day, and differs from -1, after which the
    // caller has to count afresh.
    return read ? count : -1;
}
