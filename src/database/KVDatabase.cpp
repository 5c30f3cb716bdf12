/*
 * Offers the whole user database as one object and passes requests on to the DAO that handles
 * them. The constructor builds the DAOs on one shared connection name and hands some of them to
 * others; the connection itself is set up later by initDatabaseConnection or
 * initDatabaseConnectionPrivate. Closing, which the destructor also does, first retries cloud ids
 * still waiting to be written. A few methods add steps of their own, such as the joint transaction
 * of createFilecard, the lesson scope of a card search and the translation of stray exceptions
 * into a fatal stop.
 */
#include "KVDatabase.h"

#include <exception>

#include <QSqlDatabase>
#include <QtGlobal>

#include "KVAnswerStatisticsDao.h"
#include "KVBusinessLogicObjectDao.h"
#include "KVImportStore.h"
#include "KVCategoryDao.h"
#include "KVConfig.h"
#include "KVDeviceDao.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVFilecardDao.h"
#include "KVFilecardLearningMethodDao.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataDao.h"
#include "KVFilecardUserdataNoteDao.h"
#include "KVFreePageReturn.h"
#include "KVHousekeepingDAO.h"
#include "KVHtmlProcessor.h"
#include "KVInternalDatabaseController.h"
#include "KVLanguageText.h"
#include "KVLearnSelectionDao.h"
#include "KVLearningMethodDao.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVLessonDao.h"
#include "KVLessonDeletion.h"
#include "KVLogger.h"
#include "KVLocalUserInformationDao.h"
#include "KVMediaDao.h"
#include "KVMyLessonsGuiState.h"
#include "KVNewsDao.h"
#include "KVOptionDao.h"
#include "KVSelfRepairDao.h"
#include "KVServerURLDao.h"
#include "KVTestDao.h"
#include "KVTransactionScope.h"
#include "KVUserDao.h"
#include "texts/database.h"
// Learning engine: history and statistics
#include "KVLearningHistoryDao.h"
#include "KVStatisticsDao.h"
#include "KVSynchronizationDao.h"

namespace {

// Only KVException may leave the connection operations; anything else is a
// broken invariant.
template <typename Operation>
void letOnlyKVExceptionThrough(Operation operation)
{
    // The order of the handlers matters: KVException has to be caught and rethrown before the
    // general ones, which would otherwise end the program for it. As qFatal does not return, a
    // caller sees either a normal return or a KVException and needs no handler for other types.
    try {
        operation();
    } catch (const KVException&) {
        // Rethrows the caught object itself, so its dynamic type and contents reach the caller
        // unchanged.
        throw;
    } catch (const std::exception& error) {
        qFatal("Unexpected failure of the user database: %s", error.what());
    } catch (...) {
        qFatal("Unexpected failure of the user database");
    }
}

}

// Each DAO receives the connection's name, not a connection, and this object as its QObject
// parent. The parent deletes them, so no delete is needed here, and a DAO added later should
// follow the same pattern. The test DAO exists only in developer builds, under the same macro as
// executeSql, its user.
KVDatabase::KVDatabase(QObject* parent)
    : QObject(parent)
    , m_connectionName(KVLanguageText::sys(KVTextId::DatabaseConnectionName))
    , m_pUserDao(new KVUserDao(m_connectionName, this))
    , m_pOptionDao(new KVOptionDao(m_connectionName, this))
    , m_pNewsDao(new KVNewsDao(m_connectionName, this))
    , m_pLocalUserInformationDao(new KVLocalUserInformationDao(m_connectionName, this))
    , m_pDeviceDao(new KVDeviceDao(m_connectionName, this))
    , m_pInternalDatabaseController(new KVInternalDatabaseController(m_connectionName, this))
    , m_pSelfRepairDao(new KVSelfRepairDao(m_connectionName, this))
    , m_pServerURLDao(new KVServerURLDao(m_connectionName, this))
    , m_pHousekeepingDAO(new KVHousekeepingDAO(m_connectionName, this))
#ifdef KV_DEVELOPER_BUILD
    , m_pTestDao(new KVTestDao(m_connectionName, this))
#endif
    , m_pCategoryDao(new KVCategoryDao(m_connectionName, this))
    , m_pLessonDao(new KVLessonDao(m_connectionName, this))
    , m_pBusinessLogicObjectDao(new KVBusinessLogicObjectDao(m_connectionName, this))
    , m_pSynchronizationDao(new KVSynchronizationDao(m_connectionName, this))
    , m_pLearnSelectionDao(new KVLearnSelectionDao(m_connectionName, this))
    , m_pLearningMethodDao(new KVLearningMethodDao(m_connectionName, this))
    , m_pFreePageReturn(new KVFreePageReturn(m_connectionName, this))
{
    // Learning engine: history and statistics
    m_pLearningHistoryDao = new KVLearningHistoryDao(m_connectionName, this);
    m_pStatisticsDao = new KVStatisticsDao(m_connectionName, this);
    // Has to run before the setters below: it fills the media, card and card detail pointers that
    // the lesson DAO and connectChangeTracking are then given. Moved further down, it would let
    // them receive pointers that are not set yet.
    createCardDaos();
    m_pCategoryDao->setLearnselectionDao(m_pLearnSelectionDao);
    m_pCategoryDao->setLessonDao(m_pLessonDao);
    // Content data access: the lesson object reaches media and cards.
    m_pLessonDao->setMediaDao(m_pMediaDao);
    m_pLessonDao->setFilecardDao(m_pFilecardDao);
    // Comes last because it hands out DAOs from the initialiser list, from the lines above and
    // from createCardDaos alike.
    connectChangeTracking();
}

// Hands the business object DAO eleven DAOs, matching the eleven types that KVSyncedTypes lists.
// They are plain pointers to siblings owned by the same parent, so this has to run after all of
// them were created.
void KVDatabase::connectChangeTracking()
{
    m_pBusinessLogicObjectDao->setCategoryDao(m_pCategoryDao);
    m_pBusinessLogicObjectDao->setLessonDao(m_pLessonDao);
    m_pBusinessLogicObjectDao->setFilecardDao(m_pFilecardDao);
    m_pBusinessLogicObjectDao->setMediaDao(m_pMediaDao);
    m_pBusinessLogicObjectDao->setFilecardLearningMethodDao(m_pFilecardLearningMethodDao);
    m_pBusinessLogicObjectDao->setFilecardStatisticsDao(m_pFilecardStatisticsDao);
    m_pBusinessLogicObjectDao->setFilecardUserdataDao(m_pFilecardUserdataDao);
    m_pBusinessLogicObjectDao->setFilecardUserdataNoteDao(m_pFilecardUserdataNoteDao);
    m_pBusinessLogicObjectDao->setLearningHistoryDao(m_pLearningHistoryDao);
    m_pBusinessLogicObjectDao->setLearnselectionDao(m_pLearnSelectionDao);
    m_pBusinessLogicObjectDao->setOptionDao(m_pOptionDao);
}

// Closes while the DAOs still exist: as QObject children they are deleted by the base class
// destructor, after this body. Closing needs the business object DAO and the connection
// controller, so it could not wait until then. The result is dropped, since a destructor has
// nobody to report it to, and an owner that wants to know calls closeDatabaseConnection
// beforehand.
KVDatabase::~KVDatabase()
{
    deinitialize();
}

QString KVDatabase::connectionName() const
{
    return m_connectionName;
}

// The false argument keeps Qt from opening a closed connection as a side effect of the lookup.
// This class does not track whether a transaction is running; the caller pairs the call with
// commitTransaction or rollbackTransaction.
bool KVDatabase::beginTransaction()
{
    return QSqlDatabase::database(m_connectionName, false).transaction();
}

// A failed commit is only reported. The transaction is not rolled back here, so a caller that gets
// false calls rollbackTransaction, the way executeSQLStatements of BDBSchema does for its own
// transaction.
bool KVDatabase::commitTransaction()
{
    return QSqlDatabase::database(m_connectionName, false).commit();
}

// Gives no result, so a caller cannot tell from it whether there was a transaction to undo.
void KVDatabase::rollbackTransaction()
{
    QSqlDatabase::database(m_connectionName, false).rollback();
}

// Opens nothing: true says nothing about a connection, which only the two initDatabaseConnection
// methods set up.
bool KVDatabase::initialize()
{
    return true;
}

bool KVDatabase::loadAllFilecards(int filecardId, KVFileCard& filecard)
{
    Q_UNUSED(filecardId)
    Q_UNUSED(filecard)
    return true;
}

bool KVDatabase::storeUser(KVUser* user)
{
    return m_pUserDao->storeUser(user);
}

bool KVDatabase::loadUser(int id, KVUser& user)
{
    return m_pUserDao->loadUser(id, user);
}

bool KVDatabase::setUserConfirmed(bool confirmed)
{
    return m_pUserDao->setUserConfirmed(confirmed);
}

bool KVDatabase::checkUserCloudIDExistence(const QString& cloudID)
{
    return m_pUserDao->checkUserCloudIDExistence(cloudID);
}

bool KVDatabase::updateCloudIDForUser(const QString& cloudID)
{
    return m_pUserDao->updateCloudIDForUser(cloudID);
}

// Goes through the lesson DAO although the table is the caller's choice, so the lookup is not tied
// to lessons here. The reverse lookup below takes the same route. Cloud ids are 64 bits wide,
// while local ids are handled as int.
int KVDatabase::getLocalIDForCloudID(qlonglong cloudID, const QString& tableName)
{
    return m_pLessonDao->getLocalIDForCloudID(cloudID, tableName);
}

qlonglong KVDatabase::getCloudIDForLocalID(int localID, const QString& tableName)
{
    return m_pLessonDao->getCloudIDForLocalID(localID, tableName);
}

// The map runs from local id to cloud id, not the other way round. Both sides have the same type,
// so a reversed map would compile.
bool KVDatabase::updateCloudIDsFor(const QString& tableName, const QMap<qlonglong, qlonglong>& localToCloudIDs)
{
    return m_pBusinessLogicObjectDao->updateCloudIDsFor(tableName, localToCloudIDs);
}

// Lets a caller retry cloud ids that could not be written earlier without closing the database;
// closeDatabaseConnection makes the same attempt once more at the end.
bool KVDatabase::writePendingCloudIDs()
{
    return m_pBusinessLogicObjectDao->writePendingCloudIDs();
}

// Takes a single pair, with the table first, then the local id, then the cloud id. The two ids
// convert into each other silently, so swapped arguments give no compile error.
bool KVDatabase::updateCloudIDFor(const QString& tableName, int localID, qlonglong cloudID)
{
    return m_pBusinessLogicObjectDao->updateCloudIDFor(tableName, localID, cloudID);
}

// Returns nothing, so a caller learns of no failure through this call.
void KVDatabase::incrementModifiedDateOfChangedObjects()
{
    m_pBusinessLogicObjectDao->incrementModifiedDateOfChangedObjects();
}

// The map is keyed by type name, not by table name, which matters for the options, where
// KVSyncedTypes uses two different text ids. Call it only for rows the server has received,
// because the flag is what marks a row as still to be sent.
bool KVDatabase::disableChangedFlag(const ParameterizedMultiMap& toDisable)
{
    return m_pBusinessLogicObjectDao->disableChangedFlag(toDisable);
}

// Addresses the row by table name and cloud id, unlike disableChangedFlag above, which works with
// type names and local ids.
bool KVDatabase::revokeDeletion(const QString& tableName, qlonglong cloudID)
{
    return m_pBusinessLogicObjectDao->revokeDeletion(tableName, cloudID);
}

// Expects a type name as KVSyncedTypes::typeName gives it. The objects are passed back as raw
// pointers in the caller's list.
bool KVDatabase::loadChangedObjectsOfType(const QString& typeName, QList<KVBusinessLogicObject*>& objectList)
{
    return m_pBusinessLogicObjectDao->loadChangedObjectsOfType(typeName, objectList);
}

bool KVDatabase::isBlacklistEmpty()
{
    return m_pBusinessLogicObjectDao->isBlacklistEmpty();
}

// The question is put negatively: true means that the object is not listed, so a caller looking
// for banned objects has to negate the result. It is asked by type name and local id.
bool KVDatabase::objectIsNotOnBlacklist(const QString& typeName, qlonglong localID)
{
    return m_pBusinessLogicObjectDao->objectIsNotOnBlacklist(typeName, localID);
}

bool KVDatabase::loadAllLocalAndCloudIDsWithChangedTS(KVHashMapID& idMap, KVHashMapTimestamp& timestampMap)
{
    return m_pBusinessLogicObjectDao->loadAllLocalAndCloudIDsWithChangedTS(idMap, timestampMap);
}

// Reports through three references besides the result: the deleted objects, the client's own map
// of type names to local ids and the doDeletion flag. The returned bool is separate from that
// flag, and a caller has to look at both.
bool KVDatabase::loadChangedAndDeletedObjects(KVDeletedSyncObjectsMap& map, ParameterizedMultiMap& clientMap,
                                              bool& doDeletion)
{
    return m_pBusinessLogicObjectDao->loadChangedAndDeletedObjects(map, clientMap, doDeletion);
}

// Takes the id first and the table second, the reverse of revokeDeletion. The result is a pointer
// and there is no separate success flag.
KVBusinessLogicObject* KVDatabase::loadObjectByCloudID(qlonglong cloudID, const QString& tableName)
{
    return m_pBusinessLogicObjectDao->loadObjectByCloudID(cloudID, tableName);
}

// The answer arrives in isActive, while the returned bool is a value of its own. Testing only the
// returned bool would confuse the two.
bool KVDatabase::isObjectActive(int localID, const QString& tableName, bool& isActive)
{
    return m_pBusinessLogicObjectDao->isObjectActive(localID, tableName, isActive);
}

// Three strings stand side by side, and the compiler cannot notice a swap: the foreign key column
// comes first, then the child table, then the parent table. For lessons below categories, the
// lesson table is in the middle and the category table at the end.
bool KVDatabase::setActiveChildsOfDeletedParentAlsoDeleted(const QString& foreignKeyColumn,
                                                           const QString& childTable, const QString& parentTable)
{
    return m_pBusinessLogicObjectDao->setActiveChildsOfDeletedParentAlsoDeleted(foreignKeyColumn, childTable,
                                                                               parentTable);
}

bool KVDatabase::changedObjectsCount(int& count)
{
    return m_pBusinessLogicObjectDao->changedObjectsCount(count);
}

// A record with id 0 comes back with the id of its new row, so the object is changed by storing
// it. A record whose mark is no valid time is stored with the mark 0.
bool KVDatabase::storeSync(KVSyncTimestampObject& record)
{
    return m_pSynchronizationDao->storeSync(record);
}

// False has three causes: an invalid database, a failed statement or a table without records. Only
// in the last case is time written, with 1 ms after the epoch; in the other two it keeps the value
// the caller passed in.
bool KVDatabase::loadLastSyncTimestamp(QDateTime& time)
{
    return m_pSynchronizationDao->loadLastSyncTimestamp(time);
}

bool KVDatabase::storeBusinessLogicListRecursive(QList<KVBusinessLogicObject*>& list, int userID, int categoryID,
                                                 int lessonID)
{
    return m_pBusinessLogicObjectDao->storeBusinessLogicListRecursive(list, userID, categoryID, lessonID);
}

// Takes the same list and ids as storeBusinessLogicListRecursive, but returns an object to carry
// on with instead of a finished result. The unique_ptr makes the caller its owner.
std::unique_ptr<KVImportStore> KVDatabase::createImportStore(const QList<KVBusinessLogicObject*>& list, int userID,
                                                             int categoryID, int lessonID)
{
    return m_pBusinessLogicObjectDao->createImportStore(list, userID, categoryID, lessonID);
}

bool KVDatabase::updateAttributesForXMLReimport()
{
    return m_pBusinessLogicObjectDao->updateAttributesForXMLReimport();
}

bool KVDatabase::checkAttributesForXMLReimport()
{
    return m_pBusinessLogicObjectDao->checkAttributesForXMLReimport();
}

bool KVDatabase::getConfirmedLegalVersion(int& version)
{
    return m_pUserDao->getConfirmedLegalVersion(version);
}

bool KVDatabase::setUserHasLatestLegalsConfirmed(int legalVersion, QString userUuid, bool confirmed)
{
    return m_pUserDao->setUserHasLatestLegalsConfirmed(legalVersion, userUuid, confirmed);
}

QString KVDatabase::getUserCloudIDForLocalID(qlonglong localID)
{
    return m_pUserDao->getUserCloudIDForLocalID(localID);
}

// The text comes back in document. Language and document type together choose it, and
// insertLatestLegalDocumentation below takes the same pair in the same order.
bool KVDatabase::getLatestLegalDocumentation(KVConnection::KVLanguage language,
                                             KVConnection::KVLegalDocumentType type, QString& document)
{
    return m_pUserDao->getLatestLegalDocumentation(language, type, document);
}

bool KVDatabase::insertLatestLegalDocumentation(KVConnection::KVLanguage language,
                                                KVConnection::KVLegalDocumentType type, QString& document)
{
    return m_pUserDao->insertLatestLegalDocumentation(language, type, document);
}

bool KVDatabase::clearLegalDocumentation()
{
    return m_pUserDao->clearLegalDocumentation();
}

// Takes the config apart and stores its fields through the DAO's single value form, with the
// modified state as the changed flag. The fixed true at the end stands where the five-argument
// overload passes useTransaction, so a caller that needs to choose this has to use that overload.
// The pointer is dereferenced at once and must not be null.
bool KVDatabase::storeOption(KVConfig* config)
{
    return m_pOptionDao->storeOption(config->getKey(), config->getValue(), config->getLastModified(),
                                     config->isModified(), true);
}

bool KVDatabase::storeOption(QList<KVConfig*> config)
{
    return m_pOptionDao->storeOption(config);
}

// The two flags at the end are both bool and easily swapped: the changed state of the option comes
// first, the choice of transaction second.
bool KVDatabase::storeOption(QString option, QString value, const QDateTime& time, bool changed,
                             bool useTransaction)
{
    return m_pOptionDao->storeOption(option, value, time, changed, useTransaction);
}

bool KVDatabase::loadOption(QString optionkey, QString& value)
{
    return m_pOptionDao->loadOption(optionkey, value);
}

bool KVDatabase::loadAllOptionValues(QHash<QString, QString>& values)
{
    return m_pOptionDao->loadAllOptionValues(values);
}

// The keys to read are the caller's choice, and their number is not checked at this level. The
// result is a hash, so values are looked up by key and not by their position in the list.
bool KVDatabase::loadSixOptionValues(const QStringList& keys, QHash<QString, QString>& values)
{
    return m_pOptionDao->loadSixOptionValues(keys, values);
}

// Fills a whole config object instead of a bare value. The output comes first here and the key
// second, the opposite of the overload that returns only the string.
bool KVDatabase::loadOption(KVConfig* option, QString optionKey)
{
    return m_pOptionDao->loadOption(option, optionKey);
}

bool KVDatabase::updateAllNewsItems(QList<KVNews>& newsItems)
{
    return m_pNewsDao->updateAllNewsItems(newsItems);
}

bool KVDatabase::loadAllNewsItems(QList<KVNews>& newsItems, const QString& languageShort)
{
    return m_pNewsDao->loadAllNewsItems(newsItems, languageShort);
}

// Returns the events by value in the caller's list. To mark one as handled, the caller passes it
// on to setUserInformationEventsProcessed, which takes a single event by reference.
bool KVDatabase::loadAllNonProcessedUserInformationEvents(QList<KVLocalUserInformation>& events)
{
    return m_pLocalUserInformationDao->loadAllNonProcessedUserInformationEvents(events);
}

bool KVDatabase::setUserInformationEventsProcessed(KVLocalUserInformation& event)
{
    return m_pLocalUserInformationDao->setUserInformationEventsProcessed(event);
}

bool KVDatabase::loadLocalUserInformation(QList<KVLocalUserInformation>& events)
{
    return m_pLocalUserInformationDao->loadLocalUserInformation(events);
}

bool KVDatabase::storeLocalUserInformation(KVLocalUserInformation& information)
{
    return m_pLocalUserInformationDao->storeLocalUserInformation(information);
}

bool KVDatabase::isLocalUserInformationEventProcessed(const QString& eventName)
{
    return m_pLocalUserInformationDao->isLocalUserInformationEventProcessed(eventName);
}

// Sets several events at once, identified by their type as map key, and takes the wanted state as
// an argument. As QMap holds one value per key, a call can carry only one entry for each event
// type.
bool KVDatabase::setLocalUserInformationEventsProcessed(QMap<KVConnection::KVInternalEventType, QString>& events,
                                                        bool processed)
{
    return m_pLocalUserInformationDao->setLocalUserInformationEventsProcessed(events, processed);
}

bool KVDatabase::storeHardwareID(const QString& hardware_id)
{
    return m_pDeviceDao->storeHardwareID(hardware_id);
}

// The store for formula media is registered only after the controller has returned. When it throws
// a KVException, the line below is skipped and the HTML processor keeps the store it had, so it is
// not pointed at a database that failed to open.
void KVDatabase::initDatabaseConnection(const QString& userName)
{
    letOnlyKVExceptionThrough([&] { m_pInternalDatabaseController->initDatabaseConnection(userName); });
    // Formula media of card HTML go to the open user's database.
    KVHtmlProcessor::setFormulaMediaStore(this);
}

// The variant for a given file path and key instead of a user name. Both ways of opening have to
// register the formula store; a third one would need the same line, or formula media would have no
// store to go to.
void KVDatabase::initDatabaseConnectionPrivate(const QString& filePath, const QString& databaseEncryptionKey)
{
    letOnlyKVExceptionThrough(
        [&] { m_pInternalDatabaseController->initDatabaseConnectionPrivate(filePath, databaseEncryptionKey); });
    KVHtmlProcessor::setFormulaMediaStore(this);
}

// Stricter than it looks: a std::runtime_error, the type BDBSchema throws for a failed script,
// would end the program if it arrived here. Only a KVException can be handled by the caller.
void KVDatabase::updateDatabase()
{
    letOnlyKVExceptionThrough([&] { m_pInternalDatabaseController->updateDatabase(); });
}

// Not wrapped like the three calls above, so an exception that leaves the controller reaches the
// caller with its own type.
bool KVDatabase::createTables()
{
    return m_pInternalDatabaseController->createTables();
}

// Cloud ids a full disk kept out get one more try: the server has reserved
// them, and without them the next run reserves others.
bool KVDatabase::closeDatabaseConnection()
{
    // Has to come before the close, because the retry writes to the database. A failure is only
    // logged: it neither stops the closing nor shows in the result, which is the controller's
    // alone.
    if (!m_pBusinessLogicObjectDao->writePendingCloudIDs())
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogCloudIdsLeftUnwritten));
    // The processor holds this pointer for the whole program, so it is cleared before the
    // connection goes. As the destructor also comes through here, no pointer to a destroyed object
    // remains registered.
    KVHtmlProcessor::setFormulaMediaStore(nullptr);
    return m_pInternalDatabaseController->closeDatabaseConnection();
}

void KVDatabase::setOptimizationsEnabled(bool enabled)
{
    m_pInternalDatabaseController->setOptimizationsEnabled(enabled);
}

bool KVDatabase::rekeyDatabase(const QString& newKey)
{
    return m_pInternalDatabaseController->rekeyDatabase(newKey);
}

// A second name for closing, used by the destructor. Calling it by hand does not keep the
// destructor from running the close again later, so the steps of closing have to bear being
// repeated.
bool KVDatabase::deinitialize()
{
    return closeDatabaseConnection();
}

bool KVDatabase::repairDatabase()
{
    return m_pSelfRepairDao->repairDatabase();
}

bool KVDatabase::storeServerURL(const QString& url)
{
    return m_pServerURLDao->storeServerURL(url);
}

bool KVDatabase::loadServerURL(QString& url)
{
    return m_pServerURLDao->loadServerURL(url);
}

// The option pass runs only after the card pass succeeded.
bool KVDatabase::startBugfixKVDESK_110(QProgressDialog* dialog)
{
    // The dialog is lent to the DAO for the duration of both passes only.
    m_pHousekeepingDAO->setProgressDlg(dialog);
    const bool rewritten = m_pHousekeepingDAO->loadAllFilecardsForLesson()
                           && m_pHousekeepingDAO->loadAllMultipleChoiceOptions();
    // Runs whether the passes succeeded or not, so the DAO does not keep a pointer to a dialog
    // that the caller may delete afterwards. An early return above this line would break that.
    m_pHousekeepingDAO->clearProgressDlg();
    return rewritten;
}

#ifdef KV_DEVELOPER_BUILD
// Declared for developer builds only, as the DAO it needs is created only there; code that calls
// it has to stand under the same macro.
bool KVDatabase::executeSql(QString sql)
{
    return m_pTestDao->executeSQL(sql);
}
#endif

// Learning engine: history and statistics
QPair<qint64, qint64> KVDatabase::learningStateChangeMark()
{
    return m_pLearningHistoryDao->learningStateChangeMark();
}

// The day is a UTC day, not the user's local one. An answer given at 00:30 on the 5th in a zone
// two hours ahead of UTC was given at 22:30 UTC on the 4th and belongs to the 4th. The result is
// the count itself, without a separate success flag.
int KVDatabase::countCardStatesLearnedOnDay(int cardId, int learningMethodId, const QDate& dayUtc)
{
    return m_pLearningHistoryDao->countCardStatesLearnedOnDay(cardId, learningMethodId, dayUtc);
}

bool KVDatabase::storeLearningHistory(KVLearningHistory* record, int userKey, QString hardwareID, bool useTransaction)
{
    return m_pLearningHistoryDao->storeLearningHistory(record, userKey, hardwareID, useTransaction);
}

// The list form of the method above, with the same user key, hardware id and transaction flag for
// every record in the list.
bool KVDatabase::storeLearningHistory(QList<KVLearningHistory*>& records, int userKey, QString hardwareID,
                                      bool useTransaction)
{
    return m_pLearningHistoryDao->storeLearningHistory(records, userKey, hardwareID, useTransaction);
}

// Leaves out the hardware id and the transaction flag, so both are settled by the DAO's own
// overload. A caller that has to decide about the transaction uses the longer form.
bool KVDatabase::storeLearningHistory(QList<KVLearningHistory*>& records, int userKey)
{
    return m_pLearningHistoryDao->storeLearningHistory(records, userKey);
}

bool KVDatabase::loadLearningHistoryForToday(KVLearningHistory* record, int learningMethodID, QString& hardwareID,
                                             qlonglong exam)
{
    return m_pLearningHistoryDao->loadLearningHistoryForToday(record, learningMethodID, hardwareID, exam);
}

// Like the method for today, but with the day as an argument between the method id and the
// hardware id. The hardware id is taken by value here and by non-const reference there, so a
// literal can be passed to this one only.
bool KVDatabase::loadLearningHistoryForParticularDay(KVLearningHistory* record, int learningMethodID,
                                                     const QDate& day, QString hardwareID, qlonglong exam)
{
    return m_pLearningHistoryDao->loadLearningHistoryForParticularDay(record, learningMethodID, day, hardwareID,
                                                                      exam);
}

// Keeps cards never seen apart from the boxes: they are counted in neverSeen, not under a box
// number in the map. A total over the lessons therefore needs the sum of the map plus neverSeen.
bool KVDatabase::countCardsInBoxesAndNeverSeen(QMap<int, int>& boxCounts, int& neverSeen, int learningMethodId,
                                               const QList<int>& lessonIds)
{
    return m_pStatisticsDao->countCardsInBoxesAndNeverSeen(boxCounts, neverSeen, learningMethodId, lessonIds);
}

// The exam comes before the start time and both have the same type, so swapping them compiles. The
// start time is in milliseconds. The two methods below take the start time as their first argument
// instead.
bool KVDatabase::getFactorOfSuccessBasedOnRightWrong(double& factor, int learningMethodID, const long long& exam,
                                                     const long long& sinceInMs)
{
    return m_pStatisticsDao->getFactorOfSuccessBasedOnRightWrong(factor, learningMethodID, exam, sinceInMs);
}

bool KVDatabase::getRightWrongAnswerCountSince(const long long& sinceInMs, KVStatistic& series,
                                               int learningMethodId)
{
    return m_pStatisticsDao->getRightWrongAnswerCountSince(sinceInMs, series, learningMethodId);
}

bool KVDatabase::getLearndurationPerDaySince(const long long& sinceInMs, QMap<long long, long long>& durations)
{
    return m_pStatisticsDao->getLearndurationPerDaySince(sinceInMs, durations);
}

// Takes neither lessons nor a learning method, so a caller cannot narrow the counts down. The
// statistic variant below accepts both, and both variants return their counts keyed by date.
bool KVDatabase::loadCountCardsToLearnForWeekHomeview(QMap<QDate, int>& cardsDue)
{
    return m_pStatisticsDao->loadCountCardsToLearnForWeekHomeview(cardsDue);
}

bool KVDatabase::loadCountCardsToLearnForWeekStatistic(QMap<QDate, int>& cardsDue, QList<int> lessonIds,
                                                       int learningMethodId)
{
    return m_pStatisticsDao->loadCountCardsToLearnForWeekStatistic(cardsDue, lessonIds, learningMethodId);
}

// Cards, their details and media.

void KVDatabase::createCardDaos()
{
    m_pFilecardLearningMethodDao = new KVFilecardLearningMethodDao(m_connectionName, this);
    m_pFilecardStatisticsDao = new KVFilecardStatisticsDao(m_connectionName, this);
    m_pAnswerStatisticsDao = new KVAnswerStatisticsDao(m_connectionName, this);
    m_pFilecardUserdataNoteDao = new KVFilecardUserdataNoteDao(m_connectionName, this);
    m_pFilecardUserdataDao = new KVFilecardUserdataDao(m_connectionName, this);
    // The note DAO is created before it is handed over here, because the userdata DAO is given a
    // finished object.
    m_pFilecardUserdataDao->setUserdataNoteDao(m_pFilecardUserdataNoteDao);
    m_pMediaDao = new KVMediaDao(m_connectionName, this);
    m_pFilecardDao = new KVFilecardDao(m_connectionName, this);
    // The card DAO gets its four helpers only after all of them exist. Creating one of them
    // further down would pass on a pointer that has not been set.
    m_pFilecardDao->setFCLMDao(m_pFilecardLearningMethodDao);
    m_pFilecardDao->setFCSTDao(m_pFilecardStatisticsDao);
    m_pFilecardDao->setMediaDao(m_pMediaDao);
    m_pFilecardDao->setFCUDDao(m_pFilecardUserdataDao);
    // Puts the card DAO into its normal mode from the start, so that the special mode for an XML
    // reimport applies only after an explicit call of activateStoringBehaviourForXMLReimport.
    m_pFilecardDao->deactivateStoringBehaviourForXMLReimport();
}

// One of four overloads: a single object by reference or by pointer, a list of objects with one
// card key for all of them, and a list of pointers without a card key. The last one also offers no
// choice about the transaction.
bool KVDatabase::storeFilecardLearningMethod(KVFilecardLearningMethod& fclm, int fileCardKey, bool useTransaction)
{
    return m_pFilecardLearningMethodDao->storeFilecardLearningMethod(fclm, fileCardKey, useTransaction);
}

bool KVDatabase::storeFilecardLearningMethod(KVFilecardLearningMethod* fclm, int fileCardKey, bool useTransaction)
{
    return m_pFilecardLearningMethodDao->storeFilecardLearningMethod(fclm, fileCardKey, useTransaction);
}

bool KVDatabase::storeFilecardLearningMethod(QList<KVFilecardLearningMethod>& list, int fileCardKey,
                                             bool useTransaction)
{
    return m_pFilecardLearningMethodDao->storeFilecardLearningMethod(list, fileCardKey, useTransaction);
}

bool KVDatabase::storeFilecardLearningMethod(QList<KVFilecardLearningMethod*>& list)
{
    return m_pFilecardLearningMethodDao->storeFilecardLearningMethod(list);
}

// Fills two lookups. The first leads from a card's cloud id to a list of int pairs, the second
// from a row id to its timestamp. There is no result, so the caller cannot tell a failed load from
// an empty table through this call.
void KVDatabase::loadFCLMHashmaps(QMap<qint64, QList<QMap<int, int>>>& cardCloudIdToMethodRows,
                                  QHash<qint64, qint64>& rowIdToTimestamp)
{
    m_pFilecardLearningMethodDao->loadFCLMHashmaps(cardCloudIdToMethodRows, rowIdToTimestamp);
}

bool KVDatabase::storeFilecardStatistics(KVFilecardStatistics& statistics, int fileCardKey, bool useTransaction)
{
    return m_pFilecardStatisticsDao->storeFilecardStatistics(statistics, fileCardKey, useTransaction);
}

bool KVDatabase::storeFilecardStatistics(KVFilecardStatistics* statistics, int fileCardKey, bool useTransaction)
{
    return m_pFilecardStatisticsDao->storeFilecardStatistics(statistics, fileCardKey, useTransaction);
}

// All entries of the list are stored under the one card key passed in. For statistics of several
// cards there is the overload below, which takes a map and no card key.
bool KVDatabase::storeFilecardStatistics(QList<KVFilecardStatistics>& list, int fileCardKey, bool useTransaction)
{
    return m_pFilecardStatisticsDao->storeFilecardStatistics(list, fileCardKey, useTransaction);
}

bool KVDatabase::storeFilecardStatistics(KVFilecardStatisticsMap& map)
{
    return m_pFilecardStatisticsDao->storeFilecardStatistics(map);
}

// The counterpart of loadFCLMHashmaps for statistics: card key to row id, and row id to timestamp.
// Here a card key leads to a single row, whereas there it leads to a list. Again nothing is
// returned.
void KVDatabase::loadFCSTHashmaps(QHash<long long, int>& cardKeyToRowId, QHash<long long, long long>& rowIdToTimestamp)
{
    m_pFilecardStatisticsDao->loadFCSTHashmaps(cardKeyToRowId, rowIdToTimestamp);
}

bool KVDatabase::storeAnswerStatistics(KVAnswerStatistics& record, int filecardId, bool ownTransaction)
{
    return m_pAnswerStatisticsDao->storeAnswerStatistics(record, filecardId, ownTransaction);
}

// As in the two single record forms, the last flag decides about a transaction of its own. The
// overloads differ only in the first argument, so the type of the record variable chooses between
// them.
bool KVDatabase::storeAnswerStatistics(QList<KVAnswerStatistics>& records, int filecardId, bool ownTransaction)
{
    return m_pAnswerStatisticsDao->storeAnswerStatistics(records, filecardId, ownTransaction);
}

bool KVDatabase::storeAnswerStatistics(KVAnswerStatistics* record, int filecardId, bool ownTransaction)
{
    return m_pAnswerStatisticsDao->storeAnswerStatistics(record, filecardId, ownTransaction);
}

bool KVDatabase::loadAnswerStatisticsListForFileCard(int filecardId, QList<KVAnswerStatistics>& records)
{
    return m_pAnswerStatisticsDao->loadAnswerStatisticsListForFileCard(filecardId, records);
}

// Works with pointers, while the load for a single card above returns its records by value; the
// two lists are not interchangeable.
bool KVDatabase::loadAnswerStatisticsListForAllFileCards(QList<KVAnswerStatistics*>& records)
{
    return m_pAnswerStatisticsDao->loadAnswerStatisticsListForAllFileCards(records);
}

bool KVDatabase::updateAnswerStatisticsFilecardCloudIDs()
{
    return m_pAnswerStatisticsDao->updateAnswerStatisticsFilecardCloudIDs();
}

bool KVDatabase::deleteAllAnswerStatisticsWithCloudId()
{
    return m_pAnswerStatisticsDao->deleteAllAnswerStatisticsWithCloudId();
}

bool KVDatabase::loadFilecardUserdata(qint64 pi_filecardKey, KVFilecardUserdata& pio_result)
{
    return m_pFilecardUserdataDao->loadFilecardUserdata(pi_filecardKey, pio_result);
}

bool KVDatabase::storeFilecardUserdata(KVFilecardUserdata& data, qint64 pi_filecardKey)
{
    return m_pFilecardUserdataDao->storeFilecardUserdata(data, pi_filecardKey);
}

bool KVDatabase::storeFilecardUserdata(QList<KVFilecardUserdata*>& data)
{
    return m_pFilecardUserdataDao->storeFilecardUserdata(data);
}

// Both maps are keyed by the same foreign key and belong together: one gives the changed
// timestamp, the other the local id of the same entry. They have identical types, so swapped
// arguments would not be noticed by the compiler.
bool KVDatabase::loadFilecardUserdataByFilecardIDs(QMap<qint64, qint64>& fkKeyToChangedTS, QMap<qint64, qint64>& fkKeyToLocalDataID)
{
    return m_pFilecardUserdataDao->loadFilecardUserdataByFilecardIDs(fkKeyToChangedTS, fkKeyToLocalDataID);
}

bool KVDatabase::storeFilecardUserdataNote(KVFilecardUserdataNote& note)
{
    return m_pFilecardUserdataNoteDao->storeFilecardUserdataNote(note);
}

bool KVDatabase::storeFilecardUserdataNote(KVFilecardUserdataNote* note)
{
    return m_pFilecardUserdataNoteDao->storeFilecardUserdataNote(note);
}

bool KVDatabase::storeFilecardUserdataNotes(QList<KVFilecardUserdataNote*>& notes)
{
    return m_pFilecardUserdataNoteDao->storeFilecardUserdataNotes(notes);
}

bool KVDatabase::loadFilecardUserdataNote(qint64 notePrivateKey, KVFilecardUserdataNote& instance)
{
    return m_pFilecardUserdataNoteDao->loadFilecardUserdataNote(notePrivateKey, instance);
}

// The same pair of lookups one level down: the key here is the userdata entry that a note belongs
// to, not the card. Going from a card to its note therefore takes the local id from the userdata
// lookup first.
bool KVDatabase::loadFilecardUserdataNotesByFilecardUserdataIDs(QMap<qint64, qint64>& fkUserdataKeyToChangedTS, QMap<qint64, qint64>& fkUserdataKeyToLocalNoteID)
{
    return m_pFilecardUserdataNoteDao->loadFilecardUserdataNotesByFilecardUserdataIDs(fkUserdataKeyToChangedTS, fkUserdataKeyToLocalNoteID);
}

bool KVDatabase::deleteFilecardUserdataNote(qint64 privateKey)
{
    return m_pFilecardUserdataNoteDao->deleteFilecardUserdataNote(privateKey);
}

bool KVDatabase::storeMedia(KVMedia& media, bool useTransaction)
{
    return m_pMediaDao->storeMedia(media, useTransaction);
}

bool KVDatabase::storeMedia(KVMedia* media)
{
    return m_pMediaDao->storeMedia(media);
}

bool KVDatabase::storeMedia(QList<KVMedia*>& media, bool useTransaction)
{
    return m_pMediaDao->storeMedia(media, useTransaction);
}

// Both ids are 64 bit integers, the media id first and the card id second, so a swap would pass
// unnoticed.
bool KVDatabase::loadMediaByID(KVMedia& media, qint64 mediaID, qint64 filecardID)
{
    return m_pMediaDao->loadMediaByID(media, mediaID, filecardID);
}

// Searches by name without naming a card, with deletedAlso as the caller's choice about deleted
// entries. When the card is known, the next method narrows the search to it, but offers no such
// choice.
bool KVDatabase::loadMediaByMediaName(KVMedia& media, const QString& mediaName, bool deletedAlso)
{
    return m_pMediaDao->loadMediaByMediaName(media, mediaName, deletedAlso);
}

bool KVDatabase::loadMediaByMediaNameAndFilecard(KVMedia& media, const QString& mediaName, int filecardID)
{
    return m_pMediaDao->loadMediaByMediaNameAndFilecard(media, mediaName, filecardID);
}

bool KVDatabase::loadMediaByPrefixAndFilecard(QList<KVMedia*>& mediaList, const QString& prefix, int id)
{
    return m_pMediaDao->loadMediaByPrefixAndFilecard(mediaList, prefix, id);
}

bool KVDatabase::loadAllFontMedia(QList<KVMedia*>& fontMediaList)
{
    return m_pMediaDao->loadAllFontMedia(fontMediaList);
}

bool KVDatabase::loadAllMediaForFilecard(QMap<int, KVMedia*>& medialist, KVFileCard& filecard)
{
    return m_pMediaDao->loadAllMediaForFilecard(medialist, filecard);
}

// Differs from the overload above only in the key of the map, a name instead of an int. The type
// of the caller's map alone decides which one runs.
bool KVDatabase::loadAllMediaForFilecard(QMap<QString, KVMedia*>& medialist, KVFileCard& filecard)
{
    return m_pMediaDao->loadAllMediaForFilecard(medialist, filecard);
}

bool KVDatabase::loadAllMediaForCategory(int categoryID, QList<KVMedia*>& list)
{
    return m_pMediaDao->loadAllMediaForCategory(categoryID, list);
}

// Wants the lesson's cloud id, as the parameter name says, and not the local key that the storing
// methods for lessons and cards take.
bool KVDatabase::isLessonEpub(qint64 lessonCloudID)
{
    return m_pMediaDao->isLessonEpub(lessonCloudID);
}

bool KVDatabase::deleteMedia(int id, bool useTransaction)
{
    return m_pMediaDao->deleteMedia(id, useTransaction);
}

bool KVDatabase::deleteMediaFromFilecard(int id, bool useTransaction)
{
    return m_pMediaDao->deleteMediaFromFilecard(id, useTransaction);
}

bool KVDatabase::deleteFormulasFromFilecard(int id, bool useTransaction)
{
    return m_pMediaDao->deleteFormulasFromFilecard(id, useTransaction);
}

// The result of the lookup is in named, while the returned bool is separate. A caller that deletes
// media because a name is unused has to check both, or a failed lookup could pass for an unused
// name.
bool KVDatabase::lookupMediaName(const QString& mediaName, bool& named)
{
    return m_pMediaDao->lookupMediaName(mediaName, named);
}

bool KVDatabase::loadUnnamedCardMedia(QList<KVMedia*>& media)
{
    return m_pMediaDao->loadUnnamedCardMedia(media);
}

bool KVDatabase::removeUnsentMedia(const QList<int>& ids)
{
    return m_pMediaDao->removeUnsentMedia(ids);
}

// The fourth argument of the DAO is held at false, and callers of this class cannot change it. The
// list overload below does the same; storeFilecardList is the one that lets its caller set its
// last flag.
bool KVDatabase::storeFilecard(KVFileCard* filecard, int lessonKey, bool fileCardEntityOnly)
{
    return m_pFilecardDao->storeFilecard(filecard, lessonKey, fileCardEntityOnly, false);
}

// Stores a card and its userdata in one transaction, so that neither remains without the other.
// The card has to carry a userdata object, as the pointer is dereferenced without a check, and its
// lesson key has to be set beforehand, since it decides where the card is stored.
bool KVDatabase::createFilecard(KVFileCard& card)
{
    KVTransactionScope scope(QSqlDatabase::database(m_connectionName, false));
    KVFilecardUserdata& userdata = *card.getFilecardUserdata();
    // Handed to the scope before anything changes it, while the userdata still has the state it
    // had before the call.
    scope.remember(userdata);
    // The scope is tested first, so nothing is written without a transaction. Leaving here means
    // that the scope ends without a commit.
    if (!scope.isOpen() || !storeFilecard(&card, card.getLessonForeignKey(), false))
        return false;
    userdata.setModified(true);
    // The card had to be stored first because the userdata is filed under the card's id. The
    // commit runs only when the userdata was stored as well; otherwise the method returns false
    // with the transaction uncommitted.
    return storeFilecardUserdata(userdata, card.getID()) && scope.commit();
}

bool KVDatabase::storeFilecard(QList<KVFileCard*> fileCardList, int lessonForeignKey, bool fileCardEntityOnly,
                               bool useTransaction)
{
    return m_pFilecardDao->storeFilecard(fileCardList, lessonForeignKey, fileCardEntityOnly, false, useTransaction);
}

bool KVDatabase::storeNewFilecards(const QList<KVFileCard*>& cards, const QVector<KVCardPlainTexts>& plainTexts,
                                   int lessonForeignKey, bool useTransaction)
{
    return m_pFilecardDao->storeNewFilecards(cards, plainTexts, lessonForeignKey, useTransaction);
}

bool KVDatabase::storeFilecardList(QList<KVFileCard*> fileCardList, int lessonForeignKey, bool fileCardEntityOnly, bool isCalledFromXMLImporter)
{
    return m_pFilecardDao->storeFilecardList(fileCardList, lessonForeignKey, fileCardEntityOnly, isCalledFromXMLImporter);
}

// The two maps are both keyed by cloud id, one leading to the local id and one to the changed
// timestamp. They are passed as non-const references, so a caller should expect that they can
// differ after the call.
bool KVDatabase::storeFilecardSync(QList<KVFileCard*>& fileCardList, KVHashMapID& cloudIDToLocalID, KVHashMapTimestamp& cloudIDToChangedTS)
{
    return m_pFilecardDao->storeFilecardSync(fileCardList, cloudIDToLocalID, cloudIDToChangedTS);
}

bool KVDatabase::changedFilecardsGreaterThan(int maximum)
{
    return m_pFilecardDao->changedFilecardsGreaterThan(maximum);
}

// Switches a mode of the one card DAO that all callers share, not of a single call. It stays on
// for later stores until deactivateStoringBehaviourForXMLReimport is called, so an import has to
// switch it off on its failure paths too.
void KVDatabase::activateStoringBehaviourForXMLReimport()
{
    m_pFilecardDao->activateStoringBehaviourForXMLReimport();
}

void KVDatabase::deactivateStoringBehaviourForXMLReimport()
{
    m_pFilecardDao->deactivateStoringBehaviourForXMLReimport();
}

bool KVDatabase::loadFilecard(int filecardId, KVFileCard& filecard)
{
    return m_pFilecardDao->loadFilecard(filecardId, filecard);
}

bool KVDatabase::loadFilecardForLearning(int filecardId, KVFileCard& filecard)
{
    return m_pFilecardDao->loadFilecardForLearning(filecardId, filecard);
}

// The form for a caller that already has the lesson object; the overload without it needs only the
// card id. The order of the id and the card is the same in both.
bool KVDatabase::loadFilecard(KVLesson* parentLesson, int id, KVFileCard& filecard)
{
    return m_pFilecardDao->loadFilecard(parentLesson, id, filecard);
}

bool KVDatabase::loadAllFilecardsForLesson(KVLesson* parentLesson, bool loadRelatedObjects, bool deletedAlso)
{
    return m_pFilecardDao->loadAllFilecardsForLesson(parentLesson, loadRelatedObjects, deletedAlso);
}

// Only the id of the shown method goes down to the DAO. Two method objects with the same id
// therefore give the same rows, whatever else they contain.
bool KVDatabase::loadFilecardRowsForLesson(KVLesson* parentLesson, const KVLearningMethod& shownMethod)
{
    return m_pFilecardDao->loadFilecardRowsForLesson(parentLesson, shownMethod.getID());
}

// Works on card objects the caller already has and for one method only, again reduced to its id.
// The next method takes the same cards but no method.
bool KVDatabase::loadListedLearningStates(const QList<KVFileCard*>& filecards, const KVLearningMethod& method)
{
    return m_pFilecardDao->loadListedLearningStates(filecards, method.getID());
}

bool KVDatabase::loadFilecardLearningStates(const QList<KVFileCard*>& filecards)
{
    return m_pFilecardDao->loadLearningStates(filecards);
}

bool KVDatabase::loadFilecardUserdataOfListed(const QList<KVFileCard*>& filecards)
{
    return m_pFilecardDao->loadUserdataOfListed(filecards);
}

// Like its neighbours, it takes cards that already exist as objects. The list is const but its
// pointers lead to cards that can be changed, so the results can be put into the cards themselves.
bool KVDatabase::loadFilecardSides(const QList<KVFileCard*>& filecards)
{
    return m_pFilecardDao->loadSides(filecards);
}

bool KVDatabase::loadFilecardRowDetails(const QList<KVFileCard*>& filecards)
{
    return m_pFilecardDao->loadRowDetails(filecards);
}

// Returns the questions by card in a hash, without card objects. The hash has no order, so a
// caller that shows them in lesson order needs that order from elsewhere.
bool KVDatabase::loadPlainQuestionsOfLesson(int lessonId, QHash<int, QString>& questions)
{
    return m_pFilecardDao->loadPlainQuestionsOfLesson(lessonId, questions);
}

bool KVDatabase::storeFilecardOrderIds(const QList<KVFileCard*>& filecards)
{
    return m_pFilecardDao->storeFilecardOrderIds(filecards);
}

bool KVDatabase::loadFilecardsBySearch(QString searchFor, QList<KVFileCard*>* fileCards,
                                       KVMainviewNamespace::SearchFilters searchFilter)
{
    // Without the all-lessons flag the search stays in the lesson open on the my-lessons page.
    const KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    // The check for an open lesson comes first, so getCurrentLesson is asked only when there is
    // one. With a lesson of id 7 and 120 cards the DAO receives 7 and 120, without one it receives
    // 0 and 0. The search filter is passed along unread, so the flag for all lessons is not
    // evaluated at this point.
    const KVLesson* lesson = state->isCurrentLessonNull() ? nullptr : state->getCurrentLesson();
    return m_pFilecardDao->loadFilecardsBySearch(searchFor, fileCards, searchFilter, lesson ? lesson->getID() : 0,
                                                 lesson ? lesson->getFilecardCount() : 0);
}

bool KVDatabase::prooveFCLMandStatistics(QList<qlonglong> cloudIds)
{
    return m_pFilecardDao->prooveFCLMandStatistics(cloudIds);
}

bool KVDatabase::deleteFilecard(KVFileCard* filecard)
{
    return m_pFilecardDao->deleteFilecard(filecard);
}

bool KVDatabase::deleteFilecard(QList<KVFileCard*> filecards)
{
    return m_pFilecardDao->deleteFilecard(filecards);
}

bool KVDatabase::banFilecardToBlacklist(QString& kv1ConflictIDsAsString)
{
    return m_pFilecardDao->banFilecardToBlacklist(kv1ConflictIDsAsString);
}

// Passes the whole method object on, unlike the row loads above, which pass its id. The last
// pointer is optional in KVMethodStatesOfCards, where states are counted into it when it is given.
bool KVDatabase::loadFilecardRepresentationsBySelection(const QList<int>& lessonIds, QVector<KVFilecardRepresentation>& result, const KVLearningMethod& learningMethodType, KVMainviewNamespace::KVSpecialFilecardFilter currentMode, KVSelectionStateCounts* stateCounts)
{
    return m_pFilecardDao->loadFilecardRepresentationsBySelection(lessonIds, result, learningMethodType, currentMode,
                                                                  stateCounts);
}

// Takes the same lessons, method and filter as the load above, but returns the number directly.
// There is no separate sign of failure, so the caller has only the number to go by.
int KVDatabase::countFilecardRepresentationsBySelection(const QList<int>& lessonIds, const KVLearningMethod& learningMethodType, KVMainviewNamespace::KVSpecialFilecardFilter currentMode)
{
    return m_pFilecardDao->countFilecardRepresentationsBySelection(lessonIds, learningMethodType, currentMode);
}

bool KVDatabase::loadFilecardRepresentationsByLesson(int lessonId, QVector<KVFilecardRepresentation>& result, const KVLearningMethod& learningMethodType, KVMainviewNamespace::KVSpecialFilecardFilter currentMode, KVSelectionStateCounts* stateCounts)
{
    return m_pFilecardDao->loadFilecardRepresentationsByLesson(lessonId, result, learningMethodType, currentMode,
                                                               stateCounts);
}

// Here the day is given as a date and time, in UTC as the name says, and not as a QDate as in
// countCardStatesLearnedOnDay. The counts come back keyed by box number.
bool KVDatabase::retrieveNumberOfFilecardsInBoxes(QMap<int, int>& boxCounts, const int& fclmId, const QDateTime& learnedOnDayUTC, const qlonglong& exam)
{
    return m_pFilecardDao->retrieveNumberOfFilecardsInBoxes(boxCounts, fclmId, learnedOnDayUTC, exam);
}

bool KVDatabase::addStatesOutsideLessons(KVSelectionStateCounts& counts)
{
    return m_pFilecardDao->addStatesOutsideLessons(counts);
}

// Method and box are both int and stand side by side: moving cards to box 2 under method 3 is a
// call with 3 and then 2. The next method has the same signature, so a mix-up of the two names
// would compile as well.
bool KVDatabase::moveFilecardsToBox(QList<int> filecardKeys, int learningMethodID, int boxNumber)
{
    return m_pFilecardDao->moveFilecardsToBox(filecardKeys, learningMethodID, boxNumber);
}

bool KVDatabase::deactivateFilecardsFirstBox(QList<int> filecardKeys, int learningMethodID, int boxNumber)
{
    return m_pFilecardDao->deactivateFilecardsFirstBox(filecardKeys, learningMethodID, boxNumber);
}

bool KVDatabase::getFilecardPrivateKeysForLesson(int lessonPrivateKey, QList<int>& filecardKeys)
{
    return m_pFilecardDao->getFilecardPrivateKeysForLesson(lessonPrivateKey, filecardKeys);
}

// Lessons, categories and learn selections.

bool  KVDatabase::storeCategoryListRecursive(QList<KVCategory*>& categories, int userKey, QList<KVLesson*>& multimediaLessons)
{
    // Descends from categories into their lessons, for which the category DAO was given the lesson
    // DAO in the constructor. The list of multimedia lessons is one reference shared with the
    // caller, and storeLessonListRecursive has the same parameter.
    return m_pCategoryDao->storeCategoryListRecursive(categories, userKey, multimediaLessons);
}

bool  KVDatabase::reactivateDeletedCategoriesAndLearnselection()
{
    return m_pCategoryDao->reactivateDeletedCategoriesAndLearnselection();
}

bool  KVDatabase::refreshUserCategories(KVUser* user, QList<KVCategory*>& categories)
{
    return m_pCategoryDao->refreshUserCategories(user, categories);
}

bool  KVDatabase::storeCategory(KVCategory* category, int userKey)
{
    return m_pCategoryDao->storeCategory(category, userKey);
}

bool  KVDatabase::storeCategory(QList<KVCategory*> categories, int userKey)
{
    return m_pCategoryDao->storeCategory(categories, userKey);
}

bool  KVDatabase::deleteCategory(KVCategory* category)
{
    return m_pCategoryDao->deleteCategory(category);
}

bool  KVDatabase::loadCategory(KVUser* user, int id, KVCategory& category)
{
    return m_pCategoryDao->loadCategory(user, id, category);
}

// This overload and the next differ only in the container type, so the declared type of the
// caller's list picks one of them.
bool  KVDatabase::loadAllCategories(KVUser* user, KVBusinessLogicObjectList<KVCategory>& categories)
{
    return m_pCategoryDao->loadAllCategories(user, categories);
}

bool  KVDatabase::loadAllCategories(KVUser* user, QList<KVCategory*>& categories)
{
    return m_pCategoryDao->loadAllCategories(user, categories);
}

bool KVDatabase::readCategoriesOfUser(KVUser* user, QList<KVCategory*>& categories)
{
    return m_pCategoryDao->readCategoriesOfUser(user, categories);
}

bool  KVDatabase::loadCategoryRecursive(KVUser& user, int categoryId, KVCategory& category)
{
    return m_pCategoryDao->loadCategoryRecursive(user, categoryId, category);
}

// The parent lesson's key comes last, behind the output list, and not next to the category key. In
// storeLesson the two keys are neighbours.
bool  KVDatabase::storeLessonListRecursive(QList<KVLesson*>& lessons, int categoryKey, QList<KVLesson*>& multimediaLessons, int parentLessonKey)
{
    return m_pLessonDao->storeLessonListRecursive(lessons, categoryKey, multimediaLessons, parentLessonKey);
}

bool  KVDatabase::reactivateDeletedLessons()
{
    return m_pLessonDao->reactivateDeletedLessons();
}

bool  KVDatabase::storeLesson(KVLesson* lesson, int categoryKey, int parentLessonKey)
{
    return m_pLessonDao->storeLesson(lesson, categoryKey, parentLessonKey);
}

bool  KVDatabase::storeLesson(QList<KVLesson*> lessons, int categoryKey)
{
    return m_pLessonDao->storeLesson(lessons, categoryKey);
}

// The only one of the three storeLesson forms without a category key, so the caller names no
// category for the lessons.
bool  KVDatabase::storeLesson(QList<KVLesson*> lessons)
{
    return m_pLessonDao->storeLesson(lessons);
}

bool  KVDatabase::storeLessonSync(QList<KVLesson*> lessons, QHash<qint64, int>& localIds, QHash<qint64, qint64>& timestamps)
{
    return m_pLessonDao->storeLessonSync(lessons, localIds, timestamps);
}

void  KVDatabase::updateExamIds()
{
    m_pLessonDao->updateExamIds();
}

bool  KVDatabase::deleteLesson(KVLesson* lesson)
{
    return m_pLessonDao->deleteLesson(lesson);
}

bool  KVDatabase::deleteLessonWithAllSubobjects(KVLesson* lesson)
{
    return m_pLessonDao->deleteLessonWithAllSubobjects(lesson);
}

// Creates a deletion object and makes the caller its owner, whereas deleteLessonWithAllSubobjects
// does its work in one call. It is given this object's lesson DAO and the caller's lesson by
// reference, so both should outlive it.
std::unique_ptr<KVLessonDeletion> KVDatabase::createLessonDeletion(KVLesson& lesson)
{
    return std::make_unique<KVLessonDeletion>(m_connectionName, *m_pLessonDao, lesson);
}

// Only starts the work and reports no result; isReturningFreePages tells whether it is running.
void KVDatabase::returnFreePagesWhenIdle()
{
    m_pFreePageReturn->start();
}

bool KVDatabase::isReturningFreePages() const
{
    return m_pFreePageReturn->isRunning();
}

bool  KVDatabase::loadSublessons(QList<KVLesson*>& lessons, int categoryKey, int parentLessonKey, bool orderedByOrderId)
{
    return m_pLessonDao->loadSublessons(lessons, categoryKey, parentLessonKey, orderedByOrderId);
}

// Two flags end the list, deletedAlso before withCardCount. Both are bool, so their order has to
// be watched in calls that pass them.
bool  KVDatabase::loadLesson(KVCategory* category, int id, KVLesson& lesson, bool deletedAlso, bool withCardCount)
{
    return m_pLessonDao->loadLesson(category, id, lesson, deletedAlso, withCardCount);
}

bool  KVDatabase::loadAllLessonsForCategory(KVCategory* category, KVBusinessLogicObjectList<KVLesson>& lessons)
{
    return m_pLessonDao->loadAllLessonsForCategory(category, lessons);
}

bool  KVDatabase::loadLessonRecursive(KVCategory& category, int lessonId, KVLesson& lesson)
{
    return m_pLessonDao->loadLessonRecursive(category, lessonId, lesson);
}

bool KVDatabase::loadAllMediaForLessonAndSublesson(int categoryId, int lessonId, QList<KVMedia*>& media)
{
    return m_pLessonDao->loadAllMediaForLessonAndSublesson(categoryId, lessonId, media);
}

// The list is input and output at once, as it goes in by non-const reference. A caller that still
// needs its own order has to copy the list first.
bool  KVDatabase::orderLessonIds(int categoryId, QList<int>& lessonIds)
{
    return m_pLessonDao->orderLessonIds(categoryId, lessonIds);
}

// Despite its name it takes the id of a lesson, not of a card. For a card, the caller passes the
// key of the lesson that holds it.
bool  KVDatabase::getPathOfFilecard(int lessonId, QString& path)
{
    return m_pLessonDao->getPathOfFilecard(lessonId, path);
}

int  KVDatabase::getLessonCountForCategory(int categoryId)
{
    return m_pLessonDao->getLessonCountForCategory(categoryId);
}

int  KVDatabase::getFilecardCountForLesson(int lessonId)
{
    return m_pLessonDao->getFilecardCountForLesson(lessonId);
}

int KVDatabase::getFilecardOrderEndForLesson(int lessonId)
{
    return m_pLessonDao->getFilecardOrderEndForLesson(lessonId);
}

qint64 KVDatabase::getLearnGroupExamOfLesson(int lessonId)
{
    return m_pLessonDao->getLearnGroupExamOfLesson(lessonId);
}

// The moving flag stands between the category key and the parent lesson key. As int and bool
// convert into each other, a call with these in the wrong order compiles without an error.
bool  KVDatabase::lessonCanBeRenamed(int lessonKey, QString title, int categoryKey, bool isMovingAction, int parentLessonKey)
{
    return m_pLessonDao->lessonCanBeRenamed(lessonKey, title, categoryKey, isMovingAction, parentLessonKey);
}

// The new id is returned through the first argument, followed by the category and then the
// learning method. getLearnSelectionId has exactly this order too, so both can be used one after
// the other with the same arguments.
bool  KVDatabase::createEmptyLearnSelection(int& learnSelectionId, int categoryId, int learningMethodId)
{
    return m_pLearnSelectionDao->createEmptyLearnSelection(learnSelectionId, categoryId, learningMethodId);
}

bool  KVDatabase::storeLearnSelection(QList<KVLearnSelection*> learnSelections)
{
    return m_pLearnSelectionDao->storeLearnSelection(learnSelections);
}

bool  KVDatabase::storeLearnSelection(KVLearnSelection* learnSelection)
{
    return m_pLearnSelectionDao->storeLearnSelection(learnSelection);
}

bool  KVDatabase::storeLearnSelection(KVLearnSelection& learnSelection)
{
    return m_pLearnSelectionDao->storeLearnSelection(learnSelection);
}

bool  KVDatabase::getLearnSelectionId(int& learnSelectionId, int categoryId, int learningMethodId)
{
    return m_pLearnSelectionDao->getLearnSelectionId(learnSelectionId, categoryId, learningMethodId);
}

bool  KVDatabase::loadAllLessonsOfALearnSelection(QList<int>& lessonIds, int learnSelectionId)
{
    return m_pLearnSelectionDao->loadAllLessonsOfALearnSelection(lessonIds, learnSelectionId);
}

bool  KVDatabase::addLessonToLearnSelection(int learnSelectionId, int lessonId)
{
    return m_pLearnSelectionDao->addLessonToLearnSelection(learnSelectionId, lessonId);
}

// The answer is in the first argument; the returned bool is separate from it and does not say
// whether the lesson is selected.
bool  KVDatabase::isLessonInLearnSelection(bool& lessonIsInLearnSelection, int learnSelectionId, int lessonId)
{
    return m_pLearnSelectionDao->isLessonInLearnSelection(lessonIsInLearnSelection, learnSelectionId, lessonId);
}

bool  KVDatabase::removeLessonFromLearnSelection(int learnSelectionId, int lessonId)
{
    return m_pLearnSelectionDao->removeLessonFromLearnSelection(learnSelectionId, lessonId);
}

// Needs no selection id, in contrast to removeLessonFromLearnSelection, and is meant for a lesson
// that has to leave every selection at once.
bool  KVDatabase::removeLessonFromAllLearnSelections(int lessonId)
{
    return m_pLearnSelectionDao->removeLessonFromAllLearnSelections(lessonId);
}

// Finds the selection by category and learning method, the same pair that getLearnSelectionId
// uses, but returns the object itself instead of its id.
KVLearnSelection* KVDatabase::loadLearnSelectionByCategory(int categoryId, int learningMethodId)
{
    return m_pLearnSelectionDao->loadLearnSelectionByCategory(categoryId, learningMethodId);
}

bool  KVDatabase::reactivateDeletedLearnselectionOfActiveCategory(int categoryId)
{
    return m_pLearnSelectionDao->reactivateDeletedLearnselectionOfActiveCategory(categoryId);
}
