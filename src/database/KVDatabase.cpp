#include "KVDatabase.h"

#include <exception>

#include <QtGlobal>

#include "KVAnswerStatisticsDao.h"
#include "KVConfig.h"
#include "KVDeviceDao.h"
#include "KVException.h"
#include "KVFilecardLearningMethodDao.h"
#include "KVHousekeepingDAO.h"
#include "KVInternalDatabaseController.h"
#include "KVLanguageText.h"
#include "KVLocalUserInformationDao.h"
#include "KVNewsDao.h"
#include "KVOptionDao.h"
#include "KVSelfRepairDao.h"
#include "KVServerURLDao.h"
#include "KVTestDao.h"
#include "KVUserDao.h"
#include "texts/database.h"
// Learning engine: history and statistics
#include "KVLearningHistoryDao.h"
#include "KVStatisticsDao.h"

namespace {

// Only KVException may leave the connection operations; anything else is a
// broken invariant.
template <typename Operation>
void letOnlyKVExceptionThrough(Operation operation)
{
    try {
        operation();
    } catch (const KVException&) {
        throw;
    } catch (const std::exception& error) {
        qFatal("Unexpected failure of the user database: %s", error.what());
    } catch (...) {
        qFatal("Unexpected failure of the user database");
    }
}

}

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
{
    // Learning engine: history and statistics
    m_pLearningHistoryDao = new KVLearningHistoryDao(m_connectionName, this);
    m_pStatisticsDao = new KVStatisticsDao(m_connectionName, this);
    createCardDaos();
}

KVDatabase::~KVDatabase()
{
    deinitialize();
}

QString KVDatabase::connectionName() const
{
    return m_connectionName;
}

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

bool KVDatabase::getConfirmedLegalVersion(int& version)
{
    return m_pUserDao->getConfirmedLegalVersion(version);
}

bool KVDatabase::setUserHasLatestLegalsConfirmed(int legalVersion, QString userUuid, bool confirmed)
{
    return m_pUserDao->setUserHasLatestLegalsConfirmed(legalVersion, userUuid, confirmed);
}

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

bool KVDatabase::storeOption(KVConfig* config)
{
    return m_pOptionDao->storeOption(config->getKey(), config->getValue(), config->getLastModified(),
                                     config->isModified(), true);
}

bool KVDatabase::storeOption(QList<KVConfig*> config)
{
    return m_pOptionDao->storeOption(config);
}

bool KVDatabase::storeOption(QString option, QString value, const QDateTime& time, bool changed,
                             bool useTransaction)
{
    return m_pOptionDao->storeOption(option, value, time, changed, useTransaction);
}

bool KVDatabase::loadOption(QString optionkey, QString& value)
{
    return m_pOptionDao->loadOption(optionkey, value);
}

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

bool KVDatabase::setLocalUserInformationEventsProcessed(QMap<KVConnection::KVInternalEventType, QString>& events,
                                                        bool processed)
{
    return m_pLocalUserInformationDao->setLocalUserInformationEventsProcessed(events, processed);
}

bool KVDatabase::storeHardwareID(const QString& hardware_id)
{
    return m_pDeviceDao->storeHardwareID(hardware_id);
}

void KVDatabase::initDatabaseConnection(const QString& userName)
{
    letOnlyKVExceptionThrough([&] { m_pInternalDatabaseController->initDatabaseConnection(userName); });
}

void KVDatabase::initDatabaseConnectionPrivate(const QString& filePath, const QString& databaseEncryptionKey)
{
    letOnlyKVExceptionThrough(
        [&] { m_pInternalDatabaseController->initDatabaseConnectionPrivate(filePath, databaseEncryptionKey); });
}

void KVDatabase::updateDatabase()
{
    letOnlyKVExceptionThrough([&] { m_pInternalDatabaseController->updateDatabase(); });
}

bool KVDatabase::createTables()
{
    return m_pInternalDatabaseController->createTables();
}

bool KVDatabase::closeDatabaseConnection()
{
    return m_pInternalDatabaseController->closeDatabaseConnection();
}

void KVDatabase::setOptimizationsEnabled(bool enabled)
{
    m_pInternalDatabaseController->setOptimizationsEnabled(enabled);
}

void KVDatabase::rekeyDatabase(const QString& newKey)
{
    m_pInternalDatabaseController->rekeyDatabase(newKey);
}

bool KVDatabase::deinitialize()
{
    return m_pInternalDatabaseController->closeDatabaseConnection();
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
    m_pHousekeepingDAO->setProgressDlg(dialog);
    const bool rewritten = m_pHousekeepingDAO->loadAllFilecardsForLesson()
                           && m_pHousekeepingDAO->loadAllMultipleChoiceOptions();
    m_pHousekeepingDAO->clearProgressDlg();
    return rewritten;
}

#ifdef KV_DEVELOPER_BUILD
bool KVDatabase::executeSql(QString sql)
{
    return m_pTestDao->executeSQL(sql);
}
#endif

// Learning engine: history and statistics
bool KVDatabase::storeLearningHistory(KVLearningHistory* record, int userKey, QString hardwareID, bool useTransaction)
{
    return m_pLearningHistoryDao->storeLearningHistory(record, userKey, hardwareID, useTransaction);
}

bool KVDatabase::storeLearningHistory(QList<KVLearningHistory*>& records, int userKey, QString hardwareID,
                                      bool useTransaction)
{
    return m_pLearningHistoryDao->storeLearningHistory(records, userKey, hardwareID, useTransaction);
}

bool KVDatabase::storeLearningHistory(QList<KVLearningHistory*>& records, int userKey)
{
    return m_pLearningHistoryDao->storeLearningHistory(records, userKey);
}

bool KVDatabase::loadLearningHistoryForToday(KVLearningHistory* record, int learningMethodID, QString& hardwareID,
                                             qlonglong exam)
{
    return m_pLearningHistoryDao->loadLearningHistoryForToday(record, learningMethodID, hardwareID, exam);
}

bool KVDatabase::loadLearningHistoryForParticularDay(KVLearningHistory* record, int learningMethodID,
                                                     const QDate& day, QString hardwareID, qlonglong exam)
{
    return m_pLearningHistoryDao->loadLearningHistoryForParticularDay(record, learningMethodID, day, hardwareID,
                                                                      exam);
}

bool KVDatabase::countCardsInBoxes(QMap<int, int>& boxCounts, int learningMethodId, const QList<int>& lessonIds)
{
    return m_pStatisticsDao->countCardsInBoxes(boxCounts, learningMethodId, lessonIds);
}

bool KVDatabase::countCardsNeverSeen(int& count, int learningMethodId, const QList<int>& lessonIds)
{
    return m_pStatisticsDao->countCardsNeverSeen(count, learningMethodId, lessonIds);
}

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
}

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

bool KVDatabase::storeFilecardStatistics(QList<KVFilecardStatistics>& list, int fileCardKey, bool useTransaction)
{
    return m_pFilecardStatisticsDao->storeFilecardStatistics(list, fileCardKey, useTransaction);
}

bool KVDatabase::storeFilecardStatistics(KVFilecardStatisticsMap& map)
{
    return m_pFilecardStatisticsDao->storeFilecardStatistics(map);
}

void KVDatabase::loadFCSTHashmaps(QHash<long long, int>& cardKeyToRowId, QHash<long long, long long>& rowIdToTimestamp)
{
    m_pFilecardStatisticsDao->loadFCSTHashmaps(cardKeyToRowId, rowIdToTimestamp);
}

bool KVDatabase::storeAnswerStatistics(KVAnswerStatistics& record, int filecardId, bool ownTransaction)
{
    return m_pAnswerStatisticsDao->storeAnswerStatistics(record, filecardId, ownTransaction);
}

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
