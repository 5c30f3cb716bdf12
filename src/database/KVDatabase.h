#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "KVConnection.h"
#include "KVFilecardStatisticsDao.h"

class QProgressDialog;
class KVAnswerStatistics;
class KVAnswerStatisticsDao;
class KVConfig;
class KVFilecardLearningMethod;
class KVFilecardLearningMethodDao;
class KVFilecardStatistics;
class KVFilecardStatisticsDao;
class KVDeviceDao;
class KVFileCard;
class KVHousekeepingDAO;
class KVInternalDatabaseController;
class KVLocalUserInformation;
class KVLocalUserInformationDao;
class KVNews;
class KVNewsDao;
class KVOptionDao;
class KVSelfRepairDao;
class KVServerURLDao;
class KVTestDao;
class KVUser;
class KVUserDao;
// Learning engine: history and statistics
class KVLearningHistoryDao;
class KVStatistic;
class KVStatisticsDao;
class KVLearningHistory;

// The one entry point to the signed-in user's database. It owns one object of
// every data access class, all on the same connection, and each operation is
// carried out by one of them and returns its result unchanged: a new
// operation is one forwarding line here.
class KVDatabase : public QObject
{
    Q_OBJECT

public:
    explicit KVDatabase(QObject* parent = nullptr);
    // Closes the connection.
    ~KVDatabase() override;

    QString connectionName() const;

    // Does nothing; nothing calls it.
    bool initialize();

    bool getConfirmedLegalVersion(int& version);
    bool setUserHasLatestLegalsConfirmed(int legalVersion, QString userUuid, bool confirmed);
    bool getLatestLegalDocumentation(KVConnection::KVLanguage language, KVConnection::KVLegalDocumentType type,
                                     QString& document);
    bool insertLatestLegalDocumentation(KVConnection::KVLanguage language, KVConnection::KVLegalDocumentType type,
                                        QString& document);
    bool clearLegalDocumentation();

    bool loadLocalUserInformation(QList<KVLocalUserInformation>& events);
    bool storeLocalUserInformation(KVLocalUserInformation& information);
    bool isLocalUserInformationEventProcessed(const QString& eventName);
    bool setLocalUserInformationEventsProcessed(QMap<KVConnection::KVInternalEventType, QString>& events,
                                                bool processed);

    void rekeyDatabase(const QString& newKey);
    bool deinitialize();

    bool storeServerURL(const QString& url);
    bool loadServerURL(QString& url);

    bool startBugfixKVDESK_110(QProgressDialog* dialog);

#ifdef KV_DEVELOPER_BUILD
    bool executeSql(QString sql);
#endif

public slots:
    bool storeUser(KVUser* user);
    bool loadUser(int id, KVUser& user);
    bool setUserConfirmed(bool confirmed);
    bool checkUserCloudIDExistence(const QString& cloudID);
    bool updateCloudIDForUser(const QString& cloudID);

    // Always in a transaction of its own; keeps the option's change flag.
    bool storeOption(KVConfig* config);
    bool storeOption(QList<KVConfig*> config);
    bool storeOption(QString option, QString value, const QDateTime& time, bool changed, bool useTransaction = true);
    bool loadOption(QString optionkey, QString& value);
    bool loadOption(KVConfig* option, QString optionKey);

    bool updateAllNewsItems(QList<KVNews>& newsItems);
    bool loadAllNewsItems(QList<KVNews>& newsItems, const QString& languageShort);

    bool loadAllNonProcessedUserInformationEvents(QList<KVLocalUserInformation>& events);
    bool setUserInformationEventsProcessed(KVLocalUserInformation& event);

    bool storeHardwareID(const QString& hardware_id);

    // Only KVException leaves the first three; any other exception ends the program.
    void initDatabaseConnection(const QString& userName);
    void initDatabaseConnectionPrivate(const QString& filePath, const QString& databaseEncryptionKey);
    void updateDatabase();
    bool createTables();
    bool closeDatabaseConnection();
    void setOptimizationsEnabled(bool enabled);

    bool repairDatabase();

    // Does nothing; the card stays as it is.
    bool loadAllFilecards(int filecardId, KVFileCard& filecard);

    // Learning engine: history and statistics
    bool storeLearningHistory(KVLearningHistory* record, int userKey, QString hardwareID, bool useTransaction);
    bool storeLearningHistory(QList<KVLearningHistory*>& records, int userKey, QString hardwareID,
                              bool useTransaction);
    bool storeLearningHistory(QList<KVLearningHistory*>& records, int userKey);
    bool loadLearningHistoryForToday(KVLearningHistory* record, int learningMethodID, QString& hardwareID,
                                     qlonglong exam);
    bool loadLearningHistoryForParticularDay(KVLearningHistory* record, int learningMethodID, const QDate& day,
                                             QString hardwareID, qlonglong exam);
    bool countCardsInBoxes(QMap<int, int>& boxCounts, int learningMethodId, const QList<int>& lessonIds);
    bool countCardsNeverSeen(int& count, int learningMethodId, const QList<int>& lessonIds);
    bool getFactorOfSuccessBasedOnRightWrong(double& factor, int learningMethodID, const long long& exam,
                                             const long long& sinceInMs);
    bool getRightWrongAnswerCountSince(const long long& sinceInMs, KVStatistic& series, int learningMethodId);
    bool getLearndurationPerDaySince(const long long& sinceInMs, QMap<long long, long long>& durations);
    bool loadCountCardsToLearnForWeekHomeview(QMap<QDate, int>& cardsDue);
    bool loadCountCardsToLearnForWeekStatistic(QMap<QDate, int>& cardsDue, QList<int> lessonIds,
                                               int learningMethodId);
    // Cards, their details and media.
    bool storeFilecardLearningMethod(KVFilecardLearningMethod& fclm, int fileCardKey, bool useTransaction = true);
    bool storeFilecardLearningMethod(KVFilecardLearningMethod* fclm, int fileCardKey, bool useTransaction = true);
    bool storeFilecardLearningMethod(QList<KVFilecardLearningMethod>& list, int fileCardKey,
                                     bool useTransaction = true);
    bool storeFilecardLearningMethod(QList<KVFilecardLearningMethod*>& list);
    void loadFCLMHashmaps(QMap<qint64, QList<QMap<int, int>>>& cardCloudIdToMethodRows,
                          QHash<qint64, qint64>& rowIdToTimestamp);

    bool storeFilecardStatistics(KVFilecardStatistics& statistics, int fileCardKey, bool useTransaction = true);
    bool storeFilecardStatistics(KVFilecardStatistics* statistics, int fileCardKey, bool useTransaction = true);
    bool storeFilecardStatistics(QList<KVFilecardStatistics>& list, int fileCardKey, bool useTransaction = true);
    bool storeFilecardStatistics(KVFilecardStatisticsMap& map);
    void loadFCSTHashmaps(QHash<long long, int>& cardKeyToRowId, QHash<long long, long long>& rowIdToTimestamp);

    bool storeAnswerStatistics(KVAnswerStatistics& record, int filecardId, bool ownTransaction = true);
    bool storeAnswerStatistics(QList<KVAnswerStatistics>& records, int filecardId, bool ownTransaction = true);
    bool storeAnswerStatistics(KVAnswerStatistics* record, int filecardId, bool ownTransaction = true);
    bool loadAnswerStatisticsListForFileCard(int filecardId, QList<KVAnswerStatistics>& records);
    bool loadAnswerStatisticsListForAllFileCards(QList<KVAnswerStatistics*>& records);
    bool updateAnswerStatisticsFilecardCloudIDs();
    bool deleteAllAnswerStatisticsWithCloudId();

private:
    const QString m_connectionName;
    KVUserDao* m_pUserDao;
    KVOptionDao* m_pOptionDao;
    KVNewsDao* m_pNewsDao;
    KVLocalUserInformationDao* m_pLocalUserInformationDao;
    KVDeviceDao* m_pDeviceDao;
    KVInternalDatabaseController* m_pInternalDatabaseController;
    KVSelfRepairDao* m_pSelfRepairDao;
    KVServerURLDao* m_pServerURLDao;
    KVHousekeepingDAO* m_pHousekeepingDAO;
#ifdef KV_DEVELOPER_BUILD
    KVTestDao* m_pTestDao;
#endif
    // Learning engine: history and statistics
    KVLearningHistoryDao* m_pLearningHistoryDao = nullptr;
    KVStatisticsDao* m_pStatisticsDao = nullptr;

    // Cards, their details and media.
    void createCardDaos();
    KVFilecardLearningMethodDao* m_pFilecardLearningMethodDao = nullptr;
    KVFilecardStatisticsDao* m_pFilecardStatisticsDao = nullptr;
    KVAnswerStatisticsDao* m_pAnswerStatisticsDao = nullptr;
};
