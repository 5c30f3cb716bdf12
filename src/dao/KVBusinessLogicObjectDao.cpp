/*
 * Reads and writes the rows of the synced tables: it collects changed and deleted rows, writes
 * cloud ids, clears changed flags and builds objects from rows. Building and importing go through
 * the DAOs handed in by the setters, which are used without a null test, so the setters have to
 * run first. SQL cannot bind a table name, so names are put into the statements as text; public
 * methods that take one from the caller pass it through acceptTableName beforehand.
 */
#include "KVBusinessLogicObjectDao.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include "KVBoundIdList.h"
#include "KVCategory.h"
#include "KVCategoryDao.h"
#include "KVConfig.h"
#include "KVFileCard.h"
#include "KVFilecardDao.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardLearningMethodDao.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardStatisticsDao.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataDao.h"
#include "KVFilecardUserdataNote.h"
#include "KVFilecardUserdataNoteDao.h"
#include "KVImportStore.h"
#include "KVLanguageText.h"
#include "KVLearnSelection.h"
#include "KVLearnSelectionDao.h"
#include "KVLearningHistory.h"
#include "KVLearningHistoryDao.h"
#include "KVLesson.h"
#include "KVLessonDao.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaDao.h"
#include "KVOptionDao.h"
#include "KVTransactionScope.h"
#include "KVUser.h"
#include "texts/dao-cards.h"
#include "texts/database.h"
#include "texts/sync-ids.h"
#include "texts/sync.h"

namespace {
// The types whose change time incrementModifiedDateOfChangedObjects moves on. Notes on user data
// are not among them, although typesWithIdIndex lists them.
const QList<KVSyncedTypes::Type>& typesWithChangeTimeAdvance()
{
    static const QList<KVSyncedTypes::Type> types{KVSyncedTypes::Category, KVSyncedTypes::Lesson,
                                                  KVSyncedTypes::Filecard, KVSyncedTypes::Media,
                                                  KVSyncedTypes::FilecardUserdata};
    return types;
}

// The types whose ids and change times loadAllLocalAndCloudIDsWithChangedTS reads; a type left out
// here is missing from both of its maps.
const QList<KVSyncedTypes::Type>& typesWithIdIndex()
{
    static const QList<KVSyncedTypes::Type> types{KVSyncedTypes::Category, KVSyncedTypes::Lesson,
                                                  KVSyncedTypes::Filecard, KVSyncedTypes::Media,
                                                  KVSyncedTypes::FilecardUserdata, KVSyncedTypes::FilecardUserdataNote};
    return types;
}

// Ties a key of the deleted objects map, given as a text id, to the type whose table supplies the
// rows under that key.
struct PreDeleteKey
{
    qint64 keyText;
    KVSyncedTypes::Type type;
};

const QList<PreDeleteKey>& preDeleteKeys()
{
    static const QList<PreDeleteKey> keys{{KVTextId::SyncPreDeleteKeyCategories, KVSyncedTypes::Category},
                                          {KVTextId::SyncPreDeleteKeyLessons, KVSyncedTypes::Lesson},
                                          {KVTextId::SyncPreDeleteKeyFilecards, KVSyncedTypes::Filecard},
                                          {KVTextId::SyncPreDeleteKeyMedia, KVSyncedTypes::Media}};
    return keys;
}

// The types whose rows loadObjectByCloudID builds, besides the users.
bool isBuiltByCloudId(KVSyncedTypes::Type type)
{
    // Narrower than buildObject, which also builds notes, learn selections, learning methods,
    // histories, statistics and options. For those loadObjectByCloudID returns null before it runs
    // a query.
    return type == KVSyncedTypes::Category || type == KVSyncedTypes::Lesson || type == KVSyncedTypes::Filecard
           || type == KVSyncedTypes::FilecardUserdata || type == KVSyncedTypes::Media;
}

// Finds the type by comparing table names one by one. When none matches, type keeps the value it
// had, so it may be read only after a true result.
bool tableToType(const QString& tableName, KVSyncedTypes::Type& type)
{
    for (KVSyncedTypes::Type candidate : KVSyncedTypes::all()) {
        if (KVSyncedTypes::tableName(candidate) == tableName) {
            type = candidate;
            return true;
        }
    }
    return false;
}
}

KVBusinessLogicObjectDao::KVBusinessLogicObjectDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

// A DAO handed to this or one of the following setters has to stay alive as long as rows are built
// or imported with it.
void KVBusinessLogicObjectDao::setCategoryDao(KVCategoryDao* dao)
{
    m_pCategoryDao = dao;
}

void KVBusinessLogicObjectDao::setLessonDao(KVLessonDao* dao)
{
    m_pLessonDao = dao;
}

void KVBusinessLogicObjectDao::setFilecardDao(KVFilecardDao* dao)
{
    m_pFilecardDao = dao;
}

void KVBusinessLogicObjectDao::setMediaDao(KVMediaDao* dao)
{
    m_pMediaDao = dao;
}

void KVBusinessLogicObjectDao::setFilecardLearningMethodDao(KVFilecardLearningMethodDao* dao)
{
    m_pFilecardLearningMethodDao = dao;
}

void KVBusinessLogicObjectDao::setFilecardStatisticsDao(KVFilecardStatisticsDao* dao)
{
    m_pFilecardStatisticsDao = dao;
}

void KVBusinessLogicObjectDao::setFilecardUserdataDao(KVFilecardUserdataDao* dao)
{
    m_pFilecardUserdataDao = dao;
}

void KVBusinessLogicObjectDao::setFilecardUserdataNoteDao(KVFilecardUserdataNoteDao* dao)
{
    m_pFilecardUserdataNoteDao = dao;
}

void KVBusinessLogicObjectDao::setLearningHistoryDao(KVLearningHistoryDao* dao)
{
    m_pLearningHistoryDao = dao;
}

void KVBusinessLogicObjectDao::setLearnselectionDao(KVLearnSelectionDao* dao)
{
    m_pLearnSelectionDao = dao;
}

void KVBusinessLogicObjectDao::setOptionDao(KVOptionDao* dao)
{
    m_pOptionDao = dao;
}

// Writes all ids of one table in a single transaction. If that fails, the whole map is kept for
// writePendingCloudIDs and the result is still false. An invalid database or a refused table name
// keeps nothing.
bool KVBusinessLogicObjectDao::updateCloudIDsFor(const QString& tableName,
                                                 const QMap<qlonglong, qlonglong>& localToCloudIDs)
{
    if (!databaseIsValid() || !acceptTableName(tableName))
        return false;
    if (writeCloudIds(tableName, localToCloudIDs))
        return true;
    // The database name is part of the key because local ids mean something only in their own
    // database; after a switch the kept ids must not reach another one.
    m_pendingCloudIds.keep(database().databaseName(), tableName, localToCloudIDs);
    return false;
}

bool KVBusinessLogicObjectDao::writePendingCloudIDs()
{
    // Without a valid database the kept ids are not taken out, and the result is true because no
    // write was tried.
    if (!databaseIsValid())
        return true;
    const KVPendingCloudIds::TableIds pending = m_pendingCloudIds.take(database().databaseName());
    bool written = true;
    // The call stands left of && so that every table is tried even after one has failed. The other
    // way round, the remaining tables would be skipped although their ids have already been taken.
    // A table whose write fails again is kept again by updateCloudIDsFor.
    for (auto table = pending.constBegin(); table != pending.constEnd(); ++table)
        written = updateCloudIDsFor(table.key(), table.value()) && written;
    return written;
}

bool KVBusinessLogicObjectDao::writeCloudIds(const QString& tableName,
                                             const QMap<qlonglong, qlonglong>& localToCloudIDs)
{
    KVTransactionScope transaction(database());
    if (!transaction.isOpen())
        return false;
    // Prepared once and bound anew for each row, so the statement is parsed a single time however
    // long the map is.
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlUpdateCloudIdOfRow).arg(tableName));
    for (auto entry = localToCloudIDs.constBegin(); entry != localToCloudIDs.constEnd(); ++entry) {
        if (!writeCloudId(query, entry.key(), entry.value()))
            return false;
    }
    return transaction.commit();
}

// Writes a single row without opening a transaction. A failure is only reported, not kept for a
// later try as in updateCloudIDsFor.
bool KVBusinessLogicObjectDao::updateCloudIDFor(const QString& tableName, qlonglong localID, qlonglong cloudID)
{
    if (!databaseIsValid() || !acceptTableName(tableName))
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlUpdateCloudIdOfRow).arg(tableName));
    return writeCloudId(query, localID, cloudID);
}

// The placeholders run opposite to the maps, which lead from local to cloud id: the entry 12 to
// 9001 binds 9001 first and 12 second.
bool KVBusinessLogicObjectDao::writeCloudId(QSqlQuery& query, qlonglong localID, qlonglong cloudID) const
{
    query.bindValue(0, cloudID);
    query.bindValue(1, localID);
    return executeLogged(query);
}

// Each table is handled on its own: a failure is logged and the next table still gets its turn.
// The caller is not told.
void KVBusinessLogicObjectDao::incrementModifiedDateOfChangedObjects()
{
    for (KVSyncedTypes::Type type : typesWithChangeTimeAdvance()) {
        const QString table = KVSyncedTypes::tableName(type);
        QSqlQuery query(database());
        if (query.exec(statement(KVTextId::SqlSyncAdvanceChangeTime).arg(table)))
            continue;
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogSyncAdvanceChangeTimeFailed).arg(table));
        printQueryError(query);
    }
}

// One transaction for all rows: a commit per row would cost a disk sync each;
// one statement per chunk of ids, where a statement per row costs a pass through the driver each.
// The statement leaves rows already clear alone: rewriting a medium's row reads all its data.
bool KVBusinessLogicObjectDao::disableChangedFlag(const ParameterizedMultiMap& toDisable)
{
    if (!databaseIsValid())
        return false;
    KVTransactionScope transaction(database());
    if (!transaction.isOpen())
        return false;
    for (KVSyncedTypes::Type type : KVSyncedTypes::all()) {
        // A type without ids in the map gives no chunks and so no statement; 501 ids give two,
        // with 500 and 1 placeholders.
        for (const QList<qlonglong>& chunk : KVBoundIdList::chunks(toDisable.values(KVSyncedTypes::typeName(type)))) {
            QSqlQuery query(database());
            query.prepare(statement(KVTextId::SqlSyncClearChangedFlag)
                              .arg(KVSyncedTypes::tableName(type), KVBoundIdList::placeholders(chunk.size())));
            // The map holds 64-bit numbers, but local ids are int in this class, as in
            // readIdIndex.
            for (qlonglong localId : chunk)
                query.addBindValue(int(localId));
            if (!executeLogged(query))
                return false;
        }
    }
    // Reached only when every chunk ran; a failed one returns before the commit.
    return transaction.commit();
}

// Binds the current time first and the cloud id second. True means that the statement ran, not
// that a row with this cloud id was found.
bool KVBusinessLogicObjectDao::revokeDeletion(const QString& tableName, qlonglong cloudID)
{
    if (!databaseIsValid() || !acceptTableName(tableName))
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSyncRevokeDeletion).arg(tableName));
    query.bindValue(0, QDateTime::currentMSecsSinceEpoch());
    query.bindValue(1, cloudID);
    return query.exec();
}

// Selects the rows marked as changed, drops those on the blacklist and appends a new object for
// each of the others. The caller owns these objects, also after a false result, since rows read
// before a failure stay in the list.
bool KVBusinessLogicObjectDao::loadChangedObjectsOfType(const QString& typeName,
                                                        QList<KVBusinessLogicObject*>& objectList)
{
    // Asked once for the whole load: with an empty blacklist the query per row further down is
    // saved.
    const bool blacklistEmpty = isBlacklistEmpty();
    if (!databaseIsValid())
        return false;
    KVSyncedTypes::Type type;
    const bool known = KVSyncedTypes::fromTypeName(typeName, type);
    // An unknown name is only ever a table of the schema, never outside text.
    const QString table = known ? KVSyncedTypes::tableName(type) : typeName;
    if (!acceptTableName(table))
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSyncSelectChangedRows).arg(table));
    query.bindValue(0, 1);
    if (!executeLogged(query))
        return false;
    // Cards read each lesson's cloud id once and their options and gaps in chunks after the rows.
    QHash<int, qlonglong> lessonCloudIds;
    QList<KVFileCard*> cards;
    const bool rowsRead = readRows(query, [&]() {
        // type has a meaning only for a known name, so this test has to come before it is used. A
        // changed row of any other table cannot be made into an object and is answered with false.
        if (!known)
            return false;
        // The cheap tests come first, because objectIsNotOnBlacklist runs a query for each row.
        // Returning true skips a blacklisted row and goes on to the next one.
        if (!blacklistEmpty && isBlacklistTested(type)
            && !objectIsNotOnBlacklist(typeName, query.value(0).toLongLong()))
            return true;
        if (type != KVSyncedTypes::Filecard) {
            objectList.append(buildObject(type, query));
            return true;
        }
        auto* card = new KVFileCard;
        m_pFilecardDao->evaluateFilecardRow(*card, query, lessonCloudIds);
        // Both lists point to the same card: objectList hands it to the caller, cards only serves
        // the loading of options and gaps afterwards.
        cards.append(card);
        objectList.append(card);
        return true;
    });
    // Called before rowsRead is looked at, so that cards read ahead of a failed row still get
    // their options and gaps.
    return m_pFilecardDao->loadOptionsAndItemsIntoFilecards(cards) && rowsRead;
}

// For the types not named here the blacklist is not asked, so an entry for one of them does not
// keep its object out of loadChangedObjectsOfType.
bool KVBusinessLogicObjectDao::isBlacklistTested(KVSyncedTypes::Type type)
{
    return type == KVSyncedTypes::Filecard || type == KVSyncedTypes::Media
           || type == KVSyncedTypes::FilecardLearningMethod || type == KVSyncedTypes::FilecardStatistics;
}

// Makes a new object, owned by the caller, from the row the query stands on. The matching DAO
// reads the columns, so the statement has to deliver them in the order that DAO expects.
KVBusinessLogicObject* KVBusinessLogicObjectDao::buildObject(KVSyncedTypes::Type type, QSqlQuery& query)
{
    switch (type) {
    case KVSyncedTypes::Category: {
        auto* category = new KVCategory;
        m_pCategoryDao->evaluateCategory(category, query, nullptr);
        return category;
    }
    case KVSyncedTypes::Lesson: {
        auto* lesson = new KVLesson;
        m_pLessonDao->evaluateLesson(lesson, query, true);
        return lesson;
    }
    // Loads options and gaps for this one card at once. loadChangedObjectsOfType does not come
    // here for cards, because it collects them and loads these parts together.
    case KVSyncedTypes::Filecard: {
        auto* card = new KVFileCard;
        m_pFilecardDao->evaluateFilecard(*card, query);
        m_pFilecardDao->loadOptionsAndItemsIntoFilecards({card});
        return card;
    }
    case KVSyncedTypes::FilecardUserdata: {
        auto* data = new KVFilecardUserdata;
        m_pFilecardUserdataDao->evaluateFilecardUserdata(*data, query);
        return data;
    }
    case KVSyncedTypes::FilecardUserdataNote: {
        auto* note = new KVFilecardUserdataNote;
        m_pFilecardUserdataNoteDao->evaluateFilecardUserdataNote(query, *note);
        return note;
    }
    case KVSyncedTypes::Media: {
        auto* media = new KVMedia;
        m_pMediaDao->evaluateMedia(media, query);
        return media;
    }
    case KVSyncedTypes::LearnSelection: {
        auto* selection = new KVLearnSelection;
        m_pLearnSelectionDao->evaluateLearnselection(selection, query);
        // The lessons need a lookup of their own by the selection's id, so the row has to be
        // evaluated before it.
        QList<long long> lessonCloudIds;
        m_pLearnSelectionDao->loadAllCloudLessonsOfALearnSelection(lessonCloudIds, selection->getID());
        selection->setLessonCloudIDs(lessonCloudIds);
        return selection;
    }
    case KVSyncedTypes::FilecardLearningMethod: {
        auto* method = new KVFilecardLearningMethod;
        m_pFilecardLearningMethodDao->evaluateFilecardLearningMethod(method, query);
        return method;
    }
    case KVSyncedTypes::LearningHistory: {
        auto* history = new KVLearningHistory;
        m_pLearningHistoryDao->evaluateLearningHistory(history, query);
        return history;
    }
    case KVSyncedTypes::FilecardStatistics: {
        auto* statistics = new KVFilecardStatistics;
        m_pFilecardStatisticsDao->evaluateFilecardStatistic(*statistics, query);
        return statistics;
    }
    case KVSyncedTypes::Option: {
        auto* option = new KVConfig;
        m_pOptionDao->evaluateOption(*option, query);
        return option;
    }
    }
    // Reached only by a value none of the cases names. As there is no default label, a compiler
    // can warn when a new type lacks its case.
    return nullptr;
}

// A count that cannot be read is taken as no entry, here and in objectIsNotOnBlacklist, so the
// objects stay in the load.
bool KVBusinessLogicObjectDao::isBlacklistEmpty()
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSyncCountBlacklist).arg(statement(KVTextId::CardsTableSyncBlacklist)));
    if (!executeLogged(query) || !query.first())
        return true;
    return query.value(0).toInt() == 0;
}

// Needs the type name, not the table name. Type and local id are looked up together, since a local
// id is unique only within its own table.
bool KVBusinessLogicObjectDao::objectIsNotOnBlacklist(const QString& typeName, qlonglong localID)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSyncCountBlacklistOfObject)
                      .arg(statement(KVTextId::CardsTableSyncBlacklist),
                           statement(KVTextId::SyncBlacklistColumnType),
                           statement(KVTextId::SyncBlacklistColumnLocalId)));
    query.bindValue(0, typeName);
    query.bindValue(1, localID);
    if (!executeLogged(query) || !query.first())
        return true;
    return query.value(0).toInt() == 0;
}

// All types share the two maps, with the cloud id alone as key, so an entry does not tell which
// table it came from. The maps are not emptied first, and after a failure they still hold the
// types read before it.
bool KVBusinessLogicObjectDao::loadAllLocalAndCloudIDsWithChangedTS(KVHashMapID& idMap,
                                                                    KVHashMapTimestamp& timestampMap)
{
    for (KVSyncedTypes::Type type : typesWithIdIndex()) {
        if (!readIdIndex(KVSyncedTypes::tableName(type), idMap, timestampMap))
            return false;
    }
    return true;
}

bool KVBusinessLogicObjectDao::readIdIndex(const QString& tableName, KVHashMapID& idMap,
                                           KVHashMapTimestamp& timestampMap)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlSyncSelectIdIndex).arg(tableName));
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        // The columns are local id, cloud id and change time. A row 7, 9001, 5000 leads from 9001
        // to 7 in idMap and from 9001 to 5000 in timestampMap.
        const qlonglong cloudId = query.value(1).toLongLong();
        idMap.insert(cloudId, query.value(0).toInt());
        timestampMap.insert(cloudId, query.value(2).toLongLong());
        return true;
    });
}

// Puts one entry per type into map, with an empty list where nothing was deleted. doDeletion is
// only ever set to true, so the caller has to start it at false. If a table fails, the entries of
// the tables before it remain.
bool KVBusinessLogicObjectDao::loadChangedAndDeletedObjects(KVDeletedSyncObjectsMap& map,
                                                            ParameterizedMultiMap& clientMap, bool& doDeletion)
{
    if (!databaseIsValid())
        return false;
    for (const PreDeleteKey& key : preDeleteKeys()) {
        QList<QList<qlonglong>> pairs;
        if (!collectDeleted(key.type, pairs, clientMap, doDeletion))
            return false;
        map.insert(KVLanguageText::sys(key.keyText), pairs);
    }
    return true;
}

bool KVBusinessLogicObjectDao::collectDeleted(KVSyncedTypes::Type type, QList<QList<qlonglong>>& pairs,
                                              ParameterizedMultiMap& clientMap,
                                              bool& doDeletion)
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.exec(statement(KVTextId::SqlSyncSelectDeletedChanged).arg(KVSyncedTypes::tableName(type)))) {
        printQueryError(query);
        return false;
    }
    return readRows(query, [&]() {
        // Set for rows without a cloud id too, although these add nothing to the lists. With the
        // rows 0, 100, 5 and 9001, 200, 8, doDeletion becomes true, pairs gets 9001 with 200, and
        // clientMap gets 8 under the type name, the same kind of key disableChangedFlag reads.
        doDeletion = true;
        const qlonglong cloudId = query.value(0).toLongLong();
        if (cloudId != 0) {
            pairs.append({cloudId, query.value(1).toLongLong()});
            clientMap.insert(KVSyncedTypes::typeName(type), query.value(2).toLongLong());
        }
        return true;
    });
}

// Returns a new object the caller owns. Null can mean an invalid database, a refused or
// unsupported table, a failed query or no row with this cloud id; the result does not tell these
// apart.
KVBusinessLogicObject* KVBusinessLogicObjectDao::loadObjectByCloudID(qlonglong cloudID, const QString& tableName)
{
    if (!databaseIsValid() || !acceptTableName(tableName))
        return nullptr;
    const bool isUser = tableName == statement(KVTextId::TableUsers);
    // The starting value has no meaning: for users type is never read, and for other tables
    // tableToType sets it before isBuiltByCloudId looks at it.
    KVSyncedTypes::Type type = KVSyncedTypes::Category;
    if (!isUser && (!tableToType(tableName, type) || !isBuiltByCloudId(type)))
        return nullptr;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSyncSelectRowOfCloudId).arg(tableName));
    // A user's cloud id is bound as text, matching buildUser, which reads it as a string; in the
    // other tables it is a number.
    query.bindValue(0, isUser ? QVariant(QString::number(cloudID)) : QVariant(cloudID));
    if (!executeLogged(query) || !query.first())
        return nullptr;
    return isUser ? buildUser(query) : buildObject(type, query);
}

// Users are no synced type, so buildObject has no case for them. The change time is read as UTC,
// and column 1 is left out.
KVBusinessLogicObject* KVBusinessLogicObjectDao::buildUser(QSqlQuery& query) const
{
    auto* user = new KVUser;
    user->setID(query.value(0).toInt());
    user->setName(query.value(2).toString());
    user->setPasswordMd5(query.value(3).toString());
    user->setUserCloudID(query.value(4).toString());
    user->setLastModified(QDateTime::fromMSecsSinceEpoch(query.value(5).toLongLong(), Qt::UTC));
    return user;
}

// isActive is written only when the result is true. False means that the state could not be found
// out, for instance because the row does not exist, and not that the object is deleted.
bool KVBusinessLogicObjectDao::isObjectActive(int localID, const QString& tableName, bool& isActive)
{
    if (!databaseIsValid() || !acceptTableName(tableName))
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSyncSelectDeletedMark).arg(tableName));
    query.bindValue(0, localID);
    if (!executeLogged(query))
        return false;
    if (!query.first())
        return false;
    isActive = !query.value(0).toBool();
    return true;
}

// Handles one pair of child and parent table. A chain such as category, lesson and card takes one
// call per pair, from the top down, so that each call finds the marks the one before it has set.
// The column name is put into the statement as text like the tables, so it is checked as well.
bool KVBusinessLogicObjectDao::setActiveChildsOfDeletedParentAlsoDeleted(const QString& foreignKeyColumn,
                                                                         const QString& childTable,
                                                                         const QString& parentTable)
{
    if (!databaseIsValid() || !acceptTableName(childTable) || !acceptTableName(parentTable)
        || !isSchemaColumnName(foreignKeyColumn))
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSyncCascadeDeletion).arg(childTable, foreignKeyColumn, parentTable));
    query.bindValue(0, QDateTime::currentMSecsSinceEpoch());
    if (executeLogged(query))
        return true;
    KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogSyncCascadeFailed));
    return false;
}

// count keeps its old value when the result is false.
bool KVBusinessLogicObjectDao::changedObjectsCount(int& count)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    if (!query.exec(statement(KVTextId::SqlSyncCountChangedObjects))) {
        printQueryError(query);
        return false;
    }
    if (!query.first())
        return false;
    count = query.value(0).toInt();
    return true;
}

// Runs the import to its end in one go and stops at the first step that fails. An import that is
// finished from the start gives true without a step.
bool KVBusinessLogicObjectDao::storeBusinessLogicListRecursive(QList<KVBusinessLogicObject*>& list, int userID,
                                                               int categoryID, int lessonID)
{
    const std::unique_ptr<KVImportStore> store = createImportStore(list, userID, categoryID, lessonID);
    while (!store->isFinished()) {
        if (!store->step())
            return false;
    }
    return true;
}

// Gives the store to the caller, who can then take the steps one at a time instead of waiting for
// the whole import. The category, lesson, card and media DAOs have to be set before.
std::unique_ptr<KVImportStore> KVBusinessLogicObjectDao::createImportStore(const QList<KVBusinessLogicObject*>& list,
                                                                           int userID, int categoryID, int lessonID)
{
    return std::make_unique<KVImportStore>(database(), *m_pCategoryDao, *m_pLessonDao, *m_pFilecardDao,
                                           *m_pMediaDao, list, userID, categoryID, lessonID);
}

bool KVBusinessLogicObjectDao::updateAttributesForXMLReimport()
{
    if (!databaseIsValid())
        return false;
    KVTransactionScope transaction(database());
    if (!transaction.isOpen())
        return false;
    // The three statements run in this order in one transaction, and the commit is reached only
    // when all of them have succeeded.
    for (qint64 statementId : {KVTextId::SqlReimportCategoryIds, KVTextId::SqlReimportLessonIds,
                               KVTextId::SqlReimportCardIds}) {
        QSqlQuery query(database());
        query.prepare(statement(statementId));
        if (!executeLogged(query))
            return false;
    }
    return transaction.commit();
}

// True only when the count of missing ids is 0. A query that fails gives false as well, just as
// missing ids do.
bool KVBusinessLogicObjectDao::checkAttributesForXMLReimport()
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlReimportCountMissingIds));
    if (!executeLogged(query) || !query.first())
        return false;
    return query.value(0).toInt() == 0;
}
