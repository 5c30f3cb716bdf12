/*
 * Writes and reads the learning-state rows of cards. The stores that take records run inside a
 * transaction scope and end in storeRow, which binds one row by position and hands a fresh row id
 * back to the record. Reads of full rows go through readValues, which fixes what each result
 * column means, and the callers add the last learned time in the zone they need. Bulk loads stream
 * rows through small callbacks into the caller's containers. The column order in columnValues,
 * storeRow and readValues has to stay in step.
 */
#include "KVFilecardLearningMethodDao.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "KVFilecardLearningMethod.h"
#include "KVBoundIdList.h"
#include "KVPreparedStatements.h"
#include "KVQueryRow.h"
#include "KVTransactionScope.h"
#include "KVLearningMethod.h"
#include "KVLocalLearnedTimes.h"
#include "KVRowState.h"
#include "texts/dao-cards.h"
#include "texts/database.h"

KVFilecardLearningMethodDao::KVFilecardLearningMethodDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVFilecardLearningMethodDao::~KVFilecardLearningMethodDao() = default;

// The record's columns after its card key, in the table's order.
QVector<QVariant> KVFilecardLearningMethodDao::columnValues(const KVFilecardLearningMethod& fclm)
{
    // Eight values, which storeRow binds at positions 2 to 9. The method id must stay at index
    // MethodColumnValue, because storeRecordsOfCards removes that entry by index.
    return {fclm.getCurrentBox(),
            KVRowState::learnedTimeText(fclm.getLastLearned()),
            fclm.getLearningMethod().getID(),
            fclm.isActive(),
            fclm.getFilecardLearningMethodCloudID(),
            fclm.getLastModifiedMSecondsSince1970(),
            KVRowState::deletedValue(fclm.getStatus()),
            fclm.isModified() ? 1 : 0};
}

bool KVFilecardLearningMethodDao::storeRow(KVFilecardLearningMethod& fclm, int fileCardKey, KVPreparedStatements& statements)
{
    return storeRow(fclm, fileCardKey, statements.statement(KVTextId::SqlStoreLearningState));
}

// Writes one row through a prepared statement and returns false if it fails. A record with id 0
// counts as new and receives the id of its row afterwards, so storing it again addresses the same
// row.
bool KVFilecardLearningMethodDao::storeRow(KVFilecardLearningMethod& fclm, int fileCardKey, QSqlQuery& query)
{
    // A new record binds a null integer instead of 0, so that 0 never gets written as a row id.
    query.bindValue(0, fclm.getID() != 0 ? QVariant(fclm.getID()) : QVariant(QVariant::Int));
    query.bindValue(1, fileCardKey);
    // Positions 0 and 1 hold the id and the card key, so box lands at 2, the learned time at 3,
    // and so on up to the modified flag at 9.
    int position = 2;
    for (const QVariant& value : columnValues(fclm))
        query.bindValue(position++, value);
    if (!executeLogged(query))
        return false;
    qlonglong id = 0;
    // Read back only for new records; one that came with an id keeps it. A failed read leaves the
    // id at 0, yet the result is still true because the row was written.
    if (fclm.getID() == 0 && readLastInsertId(query, id))
        fclm.setID(int(id));
    return true;
}

// One statement a chunk writes the records' rows for every card of it,
// card by card in the records' order: the rows a store of each record
// would write, but for their ids.
bool KVFilecardLearningMethodDao::storeRecordsOfCards(const QList<KVFilecardLearningMethod>& records,
                                                      const QList<int>& fileCardKeys)
{
    // Without records there is no first record to take columns from and the row list in the
    // statement would be empty, so this counts as done.
    if (records.isEmpty())
        return true;
    QVariantList values;
    QStringList methodRows;
    for (int position = 0; position < records.size(); ++position) {
        // Each record adds its method id and its place in the list, matching one "(?, ?)" pair.
        // Two records with methods 1 and 4 give the values 1, 0, 4, 1 and the text "(?, ?), (?,
        // ?)".
        values << records.at(position).getLearningMethod().getID() << position;
        methodRows.append(QStringLiteral("(?, ?)"));
    }
    // The other columns are taken from the first record alone, which is why the records may differ
    // only in their method. With the method removed, seven shared values follow the pairs, so two
    // records bind 4 + 7 = 11 values besides the card keys.
    QVariantList columns = columnValues(records.first()).toList();
    columns.removeAt(MethodColumnValue);
    values.append(columns);
    return executeInChunks(
        statement(KVTextId::SqlStoreInitialLearningStates).arg(methodRows.join(QStringLiteral(", "))), fileCardKeys,
        values);
}

bool KVFilecardLearningMethodDao::storeFilecardLearningMethod(KVFilecardLearningMethod& fclm, int fileCardKey,
                                                              bool useTransaction)
{
    return storeInTransaction(useTransaction, [&](KVTransactionScope& scope) {
        // Remembered before the write, because storeRow may change the record's id.
        scope.remember(fclm);
        return withKeptQuery(scope.database(), KVTextId::SqlStoreLearningState,
                             [&](QSqlQuery& query) { return storeRow(fclm, fileCardKey, query); });
    });
}

bool KVFilecardLearningMethodDao::storeFilecardLearningMethod(KVFilecardLearningMethod* fclm, int fileCardKey,
                                                              bool useTransaction)
{
    // A null record gives false before a transaction is begun.
    return fclm != nullptr && storeFilecardLearningMethod(*fclm, fileCardKey, useTransaction);
}

bool KVFilecardLearningMethodDao::storeFilecardLearningMethod(QList<KVFilecardLearningMethod>& list, int fileCardKey,
                                                              bool useTransaction)
{
    return storeInTransaction(useTransaction, [&](KVTransactionScope& scope) {
        // One set of prepared statements serves the whole list, so the rows share a statement.
        KVPreparedStatements statements(scope.database());
        return storeFilecardLearningMethod(list, fileCardKey, statements, scope);
    });
}

bool KVFilecardLearningMethodDao::storeFilecardLearningMethod(QList<KVFilecardLearningMethod>& list, int fileCardKey,
                                                              KVPreparedStatements& statements, KVTransactionScope& scope)
{
    // The whole list is remembered before the first row is written: if the third record fails, the
    // first two may already have received ids.
    for (KVFilecardLearningMethod& fclm : list)
        scope.remember(fclm);
    return storeFilecardLearningMethod(list, fileCardKey, statements);
}

bool KVFilecardLearningMethodDao::storeFilecardLearningMethod(QList<KVFilecardLearningMethod>& list, int fileCardKey,
                                                              KVPreparedStatements& statements)
{
    // Stops at the first failure. Rows written before it are left to the caller's transaction, and
    // their records keep the ids they got.
    for (KVFilecardLearningMethod& fclm : list) {
        if (!storeRow(fclm, fileCardKey, statements))
            return false;
    }
    return true;
}

bool KVFilecardLearningMethodDao::storeFilecardLearningMethod(QList<KVFilecardLearningMethod*>& list)
{
    return storeInTransaction(true, [&](KVTransactionScope& scope) {
        KVPreparedStatements statements(database());
        // The pointers must not be null. Each record has to carry its card key already, since no
        // other key is passed in.
        for (KVFilecardLearningMethod* fclm : list) {
            scope.remember(*fclm);
            if (!storeRow(*fclm, fclm->getFK_Filecard(), statements))
                return false;
        }
        return true;
    });
}

// The one reader of a state row; the card key and the zone of the learned
// time are each caller's own.
KVLearningStateValues KVFilecardLearningMethodDao::readValues(QSqlQuery& query) const
{
    // Column 1, the card key, and column 3, the learned time, are skipped here; lastLearned stays
    // unset until the caller fills it.
    const KVQueryRow row(query);
    KVLearningStateValues values;
    values.id = row.toInt(0);
    values.box = row.toInt(2);
    values.methodId = qint8(KVLearningMethod(row.toInt(4)).getID());
    values.active = row.toBool(5);
    values.cloudId = row.toLongLong(6);
    values.status = qint8(KVRowState::statusOf(row.toInt(8)));
    values.modified = KVRowState::isChanged(row.toInt(9));
    values.lastModified = KVRowState::utcFromMilliseconds(row.toLongLong(7));
    return values;
}

KVLearningStateValues KVFilecardLearningMethodDao::readLocalValues(QSqlQuery& query,
                                                                   KVLocalLearnedTimes& localTimes) const
{
    KVLearningStateValues values = readValues(query);
    values.lastLearned = localTimes.ofText(query.value(3));
    return values;
}

// Appends to the list without clearing it. An invalid connection or a failed query returns false.
bool KVFilecardLearningMethodDao::loadLearningMethodListForFileCard(int fileCardKey,
                                                                    QList<KVFilecardLearningMethod>& list)
{
    const QSqlDatabase connection = openDatabase();
    if (!connection.isValid())
        return false;
    return withKeptQuery(connection, KVTextId::SqlSelectLearningStatesOfCard, [&](QSqlQuery& query) {
        query.setForwardOnly(true);
        query.addBindValue(fileCardKey);
        if (!executeLogged(query))
            return false;
        return readRows(query, [&]() {
            KVFilecardLearningMethod fclm;
            // The member cache of learned times is shared by successive calls, whereas the bulk
            // loads below use one that lasts for a single call.
            readLocalValues(query, m_cardLearnedTimes).fill(fclm);
            list.append(fclm);
            return true;
        });
    });
}

// Builds the row callback of both bulk loads. It holds references to lists and localTimes, so it
// must not outlive either. Cards without rows get no entry in lists.
std::function<void(QSqlQuery&)> KVFilecardLearningMethodDao::valuesByCard(
    QHash<int, QVector<KVLearningStateValues>>& lists, KVLocalLearnedTimes& localTimes) const
{
    return [this, &lists, &localTimes](QSqlQuery& query) {
        // Column 1 is the card key, and the lookup creates the card's empty vector on its first
        // row. Rows of one card need not be adjacent.
        QVector<KVLearningStateValues>& states = lists[KVQueryRow(query).toInt(1)];
        // A card has one state per method: room for all of them at once.
        if (states.isEmpty())
            states.reserve(KVLearningMethod::SequenceId + 1);
        states.append(readLocalValues(query, localTimes));
    };
}

bool KVFilecardLearningMethodDao::loadLearningStateValuesOfCards(const QList<int>& fileCardKeys,
                                                                 QHash<int, QVector<KVLearningStateValues>>& lists)
{
    if (!databaseIsValid())
        return false;
    KVLocalLearnedTimes localTimes;
    return KVBoundIdList::forEachRow(*this, database(), statement(KVTextId::SqlSelectLearningStatesOfCards),
                                     fileCardKeys, valuesByCard(lists, localTimes));
}

bool KVFilecardLearningMethodDao::loadLearningStateValuesOfLesson(int lessonId,
                                                                  QHash<int, QVector<KVLearningStateValues>>& lists)
{
    if (!databaseIsValid())
        return false;
    KVLocalLearnedTimes localTimes;
    return KVBoundIdList::forEachRowOfLesson(*this, database(), statement(KVTextId::SqlSelectLearningStatesOfCards),
                                             lessonId, valuesByCard(lists, localTimes));
}

KVLearningStateValues KVFilecardLearningMethodDao::listedValues(const KVQueryRow& row, int idColumn, int methodId,
                                                                 KVLocalLearnedTimes& localTimes)
{
    // Only five fields are filled; cloud id, status and modification data keep the values of a
    // fresh object. The method is taken from the argument because the row does not carry it.
    KVLearningStateValues values;
    values.id = row.toInt(idColumn);
    values.box = row.toInt(idColumn + 1);
    values.lastLearned = localTimes.ofText(row.value(idColumn + 2));
    values.methodId = qint8(methodId);
    values.active = row.toBool(idColumn + 3);
    return values;
}

std::function<void(QSqlQuery&)> KVFilecardLearningMethodDao::listedRow(int methodId, const ListedState& listed,
                                                                      KVLocalLearnedTimes& localTimes)
{
    // The card key is in column 0, so the state starts at column 1: id 1, box 2, learned time 3,
    // active 4. The callback refers to listed and localTimes, which must live until the last row
    // is read.
    return [methodId, &listed, &localTimes](QSqlQuery& query) {
        const KVQueryRow row(query);
        listed(row.toInt(0), listedValues(row, 1, methodId, localTimes));
    };
}

bool KVFilecardLearningMethodDao::loadListedStatesOfCards(const QList<int>& fileCardKeys, int methodId,
                                                          const ListedState& listed)
{
    if (!databaseIsValid())
        return false;
    KVLocalLearnedTimes localTimes;
    // The method id is passed twice: to the callback, which puts it in each state, and as an extra
    // value for the statement.
    return KVBoundIdList::forEachRow(*this, database(), statement(KVTextId::SqlSelectListedLearningStatesOfCards),
                                     fileCardKeys, listedRow(methodId, listed, localTimes), {methodId});
}

void KVFilecardLearningMethodDao::loadFCLMHashmaps(QMap<qint64, QList<QMap<int, int>>>& cardCloudIdToMethodRows,
                                                   QHash<qint64, qint64>& rowIdToTimestamp)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    // A failed query leaves both maps as they were, and the caller gets no result to tell.
    if (!query.exec(statement(KVTextId::SqlSelectLearningStateIndex)))
        return;
    while (query.next()) {
        const int rowId = query.value(0).toInt();
        // Each row adds its own one-entry map, so several rows under one cloud id are all kept. A
        // row (7, 500, 3, 1000) appends {3: 7} under 500 and maps 7 to 1000.
        QMap<int, int> methodRow;
        methodRow.insert(query.value(2).toInt(), rowId);
        cardCloudIdToMethodRows[query.value(1).toLongLong()].append(methodRow);
        rowIdToTimestamp.insert(rowId, query.value(3).toLongLong());
    }
}

void KVFilecardLearningMethodDao::evaluateFilecardLearningMethod(KVFilecardLearningMethod* fclm, QSqlQuery& query)
{
    KVLearningStateValues values = readValues(query);
    // Parsed without the local-time conversion of readLocalValues.
    values.lastLearned = KVRowState::learnedTimeFromText(query.value(3));
    values.fill(*fclm);
    // Set after the fill, from the row's card key. The card's cloud id is not in the row and is
    // looked up through that key.
    fclm->setFK_Filecard(query.value(1).toInt());
    fclm->setFilecardCloudID(getCloudIDForLocalID(query.value(1).toInt(), statement(KVTextId::TableFileCard)));
}
