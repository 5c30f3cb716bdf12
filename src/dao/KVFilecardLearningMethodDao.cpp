#include "KVFilecardLearningMethodDao.h"

#include <QSqlQuery>
#include <QVariant>

#include "KVFilecardLearningMethod.h"
#include "KVBoundIdList.h"
#include "KVPreparedStatements.h"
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

bool KVFilecardLearningMethodDao::storeRow(KVFilecardLearningMethod& fclm, int fileCardKey, KVPreparedStatements& statements)
{
    QSqlQuery& query = statements.statement(KVTextId::SqlStoreLearningState);
    query.bindValue(0, fclm.getID() != 0 ? QVariant(fclm.getID()) : QVariant(QVariant::Int));
    query.bindValue(1, fileCardKey);
    query.bindValue(2, fclm.getCurrentBox());
    query.bindValue(3, KVRowState::learnedTimeText(fclm.getLastLearned()));
    query.bindValue(4, fclm.getLearningMethod().getID());
    query.bindValue(5, fclm.isActive());
    query.bindValue(6, fclm.getFilecardLearningMethodCloudID());
    query.bindValue(7, fclm.getLastModifiedMSecondsSince1970());
    query.bindValue(8, KVRowState::deletedValue(fclm.getStatus()));
    query.bindValue(9, fclm.isModified() ? 1 : 0);
    if (!executeLogged(query))
        return false;
    qlonglong id = 0;
    if (fclm.getID() == 0 && readLastInsertId(query, id))
        fclm.setID(int(id));
    return true;
}

bool KVFilecardLearningMethodDao::storeFilecardLearningMethod(KVFilecardLearningMethod& fclm, int fileCardKey,
                                                              bool useTransaction)
{
    return storeInTransaction(useTransaction, [&](KVTransactionScope& scope) {
        KVPreparedStatements statements(database());
        scope.remember(fclm);
        return storeRow(fclm, fileCardKey, statements);
    });
}

bool KVFilecardLearningMethodDao::storeFilecardLearningMethod(KVFilecardLearningMethod* fclm, int fileCardKey,
                                                              bool useTransaction)
{
    return fclm != nullptr && storeFilecardLearningMethod(*fclm, fileCardKey, useTransaction);
}

bool KVFilecardLearningMethodDao::storeFilecardLearningMethod(QList<KVFilecardLearningMethod>& list, int fileCardKey,
                                                              bool useTransaction)
{
    return storeInTransaction(useTransaction, [&](KVTransactionScope& scope) {
        KVPreparedStatements statements(database());
        return storeFilecardLearningMethod(list, fileCardKey, statements, scope);
    });
}

bool KVFilecardLearningMethodDao::storeFilecardLearningMethod(QList<KVFilecardLearningMethod>& list, int fileCardKey,
                                                              KVPreparedStatements& statements, KVTransactionScope& scope)
{
    for (KVFilecardLearningMethod& fclm : list) {
        scope.remember(fclm);
        if (!storeRow(fclm, fileCardKey, statements))
            return false;
    }
    return true;
}

bool KVFilecardLearningMethodDao::storeFilecardLearningMethod(QList<KVFilecardLearningMethod*>& list)
{
    return storeInTransaction(true, [&](KVTransactionScope& scope) {
        KVPreparedStatements statements(database());
        for (KVFilecardLearningMethod* fclm : list) {
            scope.remember(*fclm);
            if (!storeRow(*fclm, fclm->getFK_Filecard(), statements))
                return false;
        }
        return true;
    });
}

// Both readers share these; they differ in the card key and the zone of the learned time.
void KVFilecardLearningMethodDao::fillCommonFields(KVFilecardLearningMethod& fclm, QSqlQuery& query) const
{
    fclm.setCurrentBox(query.value(2).toInt());
    fclm.setActive(query.value(5).toBool());
    fclm.setFilecardLearningMethodCloudID(query.value(6).toLongLong());
    fclm.setStatus(KVRowState::statusOf(query.value(8)));
    fclm.setModified(KVRowState::isChanged(query.value(9)));
    fclm.setLastModified(KVRowState::utcFromMilliseconds(query.value(7)));
    fclm.setLearningMethod(KVLearningMethod(query.value(4).toInt()));
}

bool KVFilecardLearningMethodDao::loadLearningMethodListForFileCard(int fileCardKey,
                                                                    QList<KVFilecardLearningMethod>& list)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSelectLearningStatesOfCard));
    query.addBindValue(fileCardKey);
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        list.append(readStateOfCard(query, m_cardLearnedTimes));
        return true;
    });
}

bool KVFilecardLearningMethodDao::loadLearningMethodListsForFileCards(
    const QList<int>& fileCardKeys, QHash<int, QList<KVFilecardLearningMethod>>& lists)
{
    if (!databaseIsValid())
        return false;
    KVLocalLearnedTimes localTimes;
    return KVBoundIdList::forEachRow(*this, database(), statement(KVTextId::SqlSelectLearningStatesOfCards),
                                     fileCardKeys, [&](QSqlQuery& query) {
                                         lists[query.value(1).toInt()].append(readStateOfCard(query, localTimes));
                                     });
}

bool KVFilecardLearningMethodDao::loadLearningMethodListsForLesson(int lessonId,
                                                                   QHash<int, QList<KVFilecardLearningMethod>>& lists)
{
    if (!databaseIsValid())
        return false;
    KVLocalLearnedTimes localTimes;
    return KVBoundIdList::forEachRowOfLesson(*this, database(), statement(KVTextId::SqlSelectLearningStatesOfCards),
                                             lessonId, [&](QSqlQuery& query) {
                                                 lists[query.value(1).toInt()].append(
                                                     readStateOfCard(query, localTimes));
                                             });
}

KVFilecardLearningMethod KVFilecardLearningMethodDao::readStateOfCard(QSqlQuery& query,
                                                                      KVLocalLearnedTimes& localTimes) const
{
    KVFilecardLearningMethod fclm;
    fclm.setID(query.value(0).toInt());
    fillCommonFields(fclm, query);
    fclm.setLastLearned(localTimes.ofText(query.value(3)));
    return fclm;
}

void KVFilecardLearningMethodDao::loadFCLMHashmaps(QMap<qint64, QList<QMap<int, int>>>& cardCloudIdToMethodRows,
                                                   QHash<qint64, qint64>& rowIdToTimestamp)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(statement(KVTextId::SqlSelectLearningStateIndex)))
        return;
    while (query.next()) {
        const int rowId = query.value(0).toInt();
        QMap<int, int> methodRow;
        methodRow.insert(query.value(2).toInt(), rowId);
        cardCloudIdToMethodRows[query.value(1).toLongLong()].append(methodRow);
        rowIdToTimestamp.insert(rowId, query.value(3).toLongLong());
    }
}

void KVFilecardLearningMethodDao::evaluateFilecardLearningMethod(KVFilecardLearningMethod* fclm, QSqlQuery& query)
{
    fclm->setID(query.value(0).toInt());
    fclm->setFK_Filecard(query.value(1).toInt());
    fclm->setFilecardCloudID(getCloudIDForLocalID(query.value(1).toInt(), statement(KVTextId::TableFileCard)));
    fillCommonFields(*fclm, query);
    fclm->setLastLearned(KVRowState::learnedTimeFromText(query.value(3)));
}
