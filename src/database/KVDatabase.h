#pragma once

#include <memory>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include "KVBusinessLogicObjectList.h"
#include "KVConnection.h"
#include "KVFilecardRepresentation.h"
#include "KVSelectionStateCounts.h"
#include "KVFormulaMediaStore.h"
#include "KVHashMapID.h"
#include "KVServerObjectLists.h"
#include "ParameterizedMultiMap.h"
#include "KVMainviewNamespace.h"
#include <QVector>
#include "KVFilecardStatisticsDao.h"

class QProgressDialog;
class KVAnswerStatistics;
class KVAnswerStatisticsDao;
class KVAnswerInputItem;
class KVCardPlainTexts;
class KVCategory;
class KVBusinessLogicObject;
class KVBusinessLogicObjectDao;
class KVImportStore;
class KVSyncTimestampObject;
class KVSynchronizationDao;
class KVCategoryDao;
class KVLearnSelection;
class KVLearnSelectionDao;
class KVLearningMethodDao;
class KVLesson;
class KVLessonDao;
class KVLessonDeletion;
class KVFreePageReturn;
class KVConfig;
class KVFilecardDao;
class KVFilecardUserdata;
class KVFilecardUserdataDao;
class KVFilecardUserdataNote;
class KVFilecardUserdataNoteDao;
class KVLearningMethod;
class KVLesson;
class KVMedia;
class KVMediaDao;
class KVMultipleChoiceOption;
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
class KVDatabase : public QObject, public KVFormulaMediaStore
{
    Q_OBJECT

public:
    explicit KVDatabase(QObject* parent = nullptr);
    // Closes the connection.
    ~KVDatabase() override;

    QString connectionName() const;

    // One transaction around several stores made with useTransaction = false.
    bool beginTransaction();
    bool commitTransaction();
    void rollbackTransaction();

    // Does nothing; nothing calls it.
    bool initialize();

    // The server id stored for a local user; empty when there is none.
    QString getUserCloudIDForLocalID(qlonglong localID);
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

    // True once the file reads with the new key. False when it keeps its old
    // key: refused for want of room on its disk (the connection stays open),
    // or not taken (the connection is closed and must be opened again).
    bool rekeyDatabase(const QString& newKey);
    bool deinitialize();

    bool storeServerURL(const QString& url);
    bool loadServerURL(QString& url);

    bool startBugfixKVDESK_110(QProgressDialog* dialog);

#ifdef KV_DEVELOPER_BUILD
    bool executeSql(QString sql);
#endif

public slots:
    [[nodiscard]] bool storeUser(KVUser* user);
    bool loadUser(int id, KVUser& user);
    [[nodiscard]] bool setUserConfirmed(bool confirmed);
    bool checkUserCloudIDExistence(const QString& cloudID);
    bool updateCloudIDForUser(const QString& cloudID);
    // The local row id of the object with a server id in one of the schema's
    // tables: 0 without a database, -1 when no row has it.
    int getLocalIDForCloudID(qlonglong cloudID, const QString& tableName);
    qlonglong getCloudIDForLocalID(int localID, const QString& tableName);
    // The cloud ids the server gave new objects: all of the map or none. Ids
    // whose write failed are kept until writePendingCloudIDs writes them.
    bool updateCloudIDsFor(const QString& tableName, const QMap<qlonglong, qlonglong>& localToCloudIDs);
    // True when no kept cloud id of this database is left unwritten.
    bool writePendingCloudIDs();
    bool updateCloudIDFor(const QString& tableName, int localID, qlonglong cloudID);

    // Synchronisation: change tracking across the synchronised tables and the sync marks.
    void incrementModifiedDateOfChangedObjects();
    bool disableChangedFlag(const ParameterizedMultiMap& toDisable);
    bool revokeDeletion(const QString& tableName, qlonglong cloudID);
    bool loadChangedObjectsOfType(const QString& typeName, QList<KVBusinessLogicObject*>& objectList);
    bool isBlacklistEmpty();
    bool objectIsNotOnBlacklist(const QString& typeName, qlonglong localID);
    bool loadAllLocalAndCloudIDsWithChangedTS(KVHashMapID& idMap, KVHashMapTimestamp& timestampMap);
    bool loadChangedAndDeletedObjects(KVDeletedSyncObjectsMap& map, ParameterizedMultiMap& clientMap,
                                      bool& doDeletion);
    KVBusinessLogicObject* loadObjectByCloudID(qlonglong cloudID, const QString& tableName);
    bool isObjectActive(int localID, const QString& tableName, bool& isActive);
    bool setActiveChildsOfDeletedParentAlsoDeleted(const QString& foreignKeyColumn, const QString& childTable,
                                                   const QString& parentTable);
    bool changedObjectsCount(int& count);
    bool storeSync(KVSyncTimestampObject& record);
    bool loadLastSyncTimestamp(QDateTime& time);
    bool storeBusinessLogicListRecursive(QList<KVBusinessLogicObject*>& list, int userID, int categoryID,
                                         int lessonID = 0);
    bool updateAttributesForXMLReimport();
    bool checkAttributesForXMLReimport();

    // Always in a transaction of its own; keeps the option's change flag.
    [[nodiscard]] bool storeOption(KVConfig* config);
    [[nodiscard]] bool storeOption(QList<KVConfig*> config);
    [[nodiscard]] bool storeOption(QString option, QString value, const QDateTime& time, bool changed,
                                   bool useTransaction = true);
    bool loadOption(QString optionkey, QString& value);
    bool loadAllOptionValues(QHash<QString, QString>& values);
    bool loadSixOptionValues(const QStringList& keys, QHash<QString, QString>& values);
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

    // Learning states of cards.
    bool loadFilecardRepresentationsBySelection(const QList<int>& lessonIds,
                                                QVector<KVFilecardRepresentation>& result,
                                                const KVLearningMethod& learningMethodType,
                                                KVMainviewNamespace::KVSpecialFilecardFilter currentMode,
                                                KVSelectionStateCounts* stateCounts = nullptr);
    bool loadFilecardRepresentationsByLesson(int lessonId, QVector<KVFilecardRepresentation>& result,
                                             const KVLearningMethod& learningMethodType,
                                             KVMainviewNamespace::KVSpecialFilecardFilter currentMode,
                                             KVSelectionStateCounts* stateCounts = nullptr);
    int countFilecardRepresentationsBySelection(const QList<int>& lessonIds, const KVLearningMethod& learningMethodType,
                                                KVMainviewNamespace::KVSpecialFilecardFilter currentMode);
    bool retrieveNumberOfFilecardsInBoxes(QMap<int, int>& boxCounts, const int& fclmId,
                                          const QDateTime& learnedOnDayUTC, const qlonglong& exam);
    bool addStatesOutsideLessons(KVSelectionStateCounts& counts);
    bool moveFilecardsToBox(QList<int> filecardKeys, int learningMethodID, int boxNumber);
    bool deactivateFilecardsFirstBox(QList<int> filecardKeys, int learningMethodID, int boxNumber);
    bool getFilecardPrivateKeysForLesson(int lessonPrivateKey, QList<int>& filecardKeys);

    // Learning engine: history and statistics
    bool storeLearningHistory(KVLearningHistory* record, int userKey, QString hardwareID, bool useTransaction);
    // Moves with every change of the database but an option's (see KVGenericDao).
    QPair<qint64, qint64> learningStateChangeMark();
    int countCardStatesLearnedOnDay(int cardId, int learningMethodId, const QDate& dayUtc);
    bool storeLearningHistory(QList<KVLearningHistory*>& records, int userKey, QString hardwareID,
                              bool useTransaction);
    bool storeLearningHistory(QList<KVLearningHistory*>& records, int userKey);
    bool loadLearningHistoryForToday(KVLearningHistory* record, int learningMethodID, QString& hardwareID,
                                     qlonglong exam);
    bool loadLearningHistoryForParticularDay(KVLearningHistory* record, int learningMethodID, const QDate& day,
                                             QString hardwareID, qlonglong exam);
    bool countCardsInBoxesAndNeverSeen(QMap<int, int>& boxCounts, int& neverSeen, int learningMethodId,
                                       const QList<int>& lessonIds);
    bool getFactorOfSuccessBasedOnRightWrong(double& factor, int learningMethodID, const long long& exam,
                                             const long long& sinceInMs);
    bool getRightWrongAnswerCountSince(const long long& sinceInMs, KVStatistic& series, int learningMethodId);
    bool getLearndurationPerDaySince(const long long& sinceInMs, QMap<long long, long long>& durations);
    bool loadCountCardsToLearnForWeekHomeview(QMap<QDate, int>& cardsDue);
    bool loadCountCardsToLearnForWeekStatistic(QMap<QDate, int>& cardsDue, QList<int> lessonIds,
                                               int learningMethodId);
    // Cards, their details and media.
    [[nodiscard]] bool storeFilecardLearningMethod(KVFilecardLearningMethod& fclm, int fileCardKey,
                                                   bool useTransaction = true);
    [[nodiscard]] bool storeFilecardLearningMethod(KVFilecardLearningMethod* fclm, int fileCardKey,
                                                   bool useTransaction = true);
    [[nodiscard]] bool storeFilecardLearningMethod(QList<KVFilecardLearningMethod>& list, int fileCardKey,
                                                   bool useTransaction = true);
    [[nodiscard]] bool storeFilecardLearningMethod(QList<KVFilecardLearningMethod*>& list);
    void loadFCLMHashmaps(QMap<qint64, QList<QMap<int, int>>>& cardCloudIdToMethodRows,
                          QHash<qint64, qint64>& rowIdToTimestamp);

    [[nodiscard]] bool storeFilecardStatistics(KVFilecardStatistics& statistics, int fileCardKey,
                                               bool useTransaction = true);
    [[nodiscard]] bool storeFilecardStatistics(KVFilecardStatistics* statistics, int fileCardKey,
                                               bool useTransaction = true);
    [[nodiscard]] bool storeFilecardStatistics(QList<KVFilecardStatistics>& list, int fileCardKey,
                                               bool useTransaction = true);
    [[nodiscard]] bool storeFilecardStatistics(KVFilecardStatisticsMap& map);
    void loadFCSTHashmaps(QHash<long long, int>& cardKeyToRowId, QHash<long long, long long>& rowIdToTimestamp);

    [[nodiscard]] bool storeAnswerStatistics(KVAnswerStatistics& record, int filecardId, bool ownTransaction = true);
    [[nodiscard]] bool storeAnswerStatistics(QList<KVAnswerStatistics>& records, int filecardId,
                                             bool ownTransaction = true);
    [[nodiscard]] bool storeAnswerStatistics(KVAnswerStatistics* record, int filecardId, bool ownTransaction = true);
    bool loadAnswerStatisticsListForFileCard(int filecardId, QList<KVAnswerStatistics>& records);
    bool loadAnswerStatisticsListForAllFileCards(QList<KVAnswerStatistics*>& records);
    bool updateAnswerStatisticsFilecardCloudIDs();
    bool deleteAllAnswerStatisticsWithCloudId();

    bool loadFilecardUserdata(qint64 pi_filecardKey, KVFilecardUserdata& pio_result);
    [[nodiscard]] bool storeFilecardUserdata(KVFilecardUserdata& data, qint64 pi_filecardKey);
    [[nodiscard]] bool storeFilecardUserdata(QList<KVFilecardUserdata*>& data);
    bool loadFilecardUserdataByFilecardIDs(QMap<qint64, qint64>& fkKeyToChangedTS,
                                           QMap<qint64, qint64>& fkKeyToLocalDataID);
    [[nodiscard]] bool storeFilecardUserdataNote(KVFilecardUserdataNote& note);
    [[nodiscard]] bool storeFilecardUserdataNote(KVFilecardUserdataNote* note);
    [[nodiscard]] bool storeFilecardUserdataNotes(QList<KVFilecardUserdataNote*>& notes);
    bool loadFilecardUserdataNote(qint64 notePrivateKey, KVFilecardUserdataNote& instance);
    bool loadFilecardUserdataNotesByFilecardUserdataIDs(QMap<qint64, qint64>& fkUserdataKeyToChangedTS,
                                                        QMap<qint64, qint64>& fkUserdataKeyToLocalNoteID);
    [[nodiscard]] bool deleteFilecardUserdataNote(qint64 privateKey);

    // The two media operations formula conversion uses come from KVFormulaMediaStore.
    [[nodiscard]] bool storeMedia(KVMedia& media, bool useTransaction = true);
    [[nodiscard]] bool storeMedia(KVMedia* media) override;
    [[nodiscard]] bool storeMedia(QList<KVMedia*>& media, bool useTransaction = true);
    bool loadMediaByID(KVMedia& media, qint64 mediaID, qint64 filecardID);
    bool loadMediaByMediaName(KVMedia& media, const QString& mediaName, bool deletedAlso = false) override;
    bool loadMediaByMediaNameAndFilecard(KVMedia& media, const QString& mediaName, int filecardID);
    bool loadMediaByPrefixAndFilecard(QList<KVMedia*>& mediaList, const QString& prefix, int id);
    bool loadAllFontMedia(QList<KVMedia*>& fontMediaList);
    bool loadAllMediaForFilecard(QMap<int, KVMedia*>& medialist, KVFileCard& filecard);
    bool loadAllMediaForFilecard(QMap<QString, KVMedia*>& medialist, KVFileCard& filecard);
    bool loadAllMediaForCategory(int categoryID, QList<KVMedia*>& list);
    bool isLessonEpub(qint64 lessonCloudID);
    [[nodiscard]] bool deleteMedia(int id, bool useTransaction = true);
    [[nodiscard]] bool deleteMediaFromFilecard(int id, bool useTransaction = true);
    [[nodiscard]] bool deleteFormulasFromFilecard(int id, bool useTransaction = true);
    bool lookupMediaName(const QString& mediaName, bool& named);
    bool loadUnnamedCardMedia(QList<KVMedia*>& media);
    bool removeUnsentMedia(const QList<int>& ids);

    [[nodiscard]] bool storeFilecard(KVFileCard* filecard, int lessonKey, bool fileCardEntityOnly = false);
    // A card without a row yet, in the lesson its key names, with its user
    // data: both are written, or neither and the objects stay as they were.
    [[nodiscard]] bool createFilecard(KVFileCard& card);
    [[nodiscard]] bool storeFilecard(QList<KVFileCard*> fileCardList, int lessonForeignKey,
                                     bool fileCardEntityOnly = false, bool useTransaction = true);
    // New cards with the plain texts the caller made beside their sides (each
    // card's at its index) and the states and statistics new cards start with.
    [[nodiscard]] bool storeNewFilecards(const QList<KVFileCard*>& cards, const QVector<KVCardPlainTexts>& plainTexts,
                                         int lessonForeignKey, bool useTransaction = true);
    [[nodiscard]] bool storeFilecardList(QList<KVFileCard*> fileCardList, int lessonForeignKey, bool fileCardEntityOnly,
                                         bool isCalledFromXMLImporter);
    [[nodiscard]] bool storeFilecardSync(QList<KVFileCard*>& fileCardList, KVHashMapID& cloudIDToLocalID,
                                         KVHashMapTimestamp& cloudIDToChangedTS);
    bool changedFilecardsGreaterThan(int maximum);
    void activateStoringBehaviourForXMLReimport();
    void deactivateStoringBehaviourForXMLReimport();
    bool loadFilecard(int filecardId, KVFileCard& filecard);
    // A missing user-data row is left for the answer to store.
    bool loadFilecardForLearning(int filecardId, KVFileCard& filecard);
    bool loadFilecard(KVLesson* parentLesson, int id, KVFileCard& filecard);
    bool loadAllFilecardsForLesson(KVLesson* parentLesson, bool loadRelatedObjects = true, bool deletedAlso = false);
    // The card table's rows: cards with their order, favourite flag and state
    // under the shown method, without sides, options, media, statistics, the
    // other states and the rest of the user data, which loadFilecardSides
    // adds before a card is opened, copied, printed, shared, exported or stored.
    bool loadFilecardRowsForLesson(KVLesson* parentLesson, const KVLearningMethod& shownMethod);
    // For the listed cards that hold the state of another method only: the state under this one instead.
    bool loadListedLearningStates(const QList<KVFileCard*>& filecards, const KVLearningMethod& method);
    // The whole learning states of the listed cards that hold one state only.
    bool loadFilecardLearningStates(const QList<KVFileCard*>& filecards);
    // The user data, without notes, of the listed cards that hold their favourite flag only.
    bool loadFilecardUserdataOfListed(const QList<KVFileCard*>& filecards);
    // True at once for cards that hold their sides. False when a card's
    // sides could not be read: that card stays listed-only, the others are whole.
    bool loadFilecardSides(const QList<KVFileCard*>& filecards);
    // The type and plain texts the table shows and sorts by, for cards listed without them.
    bool loadFilecardRowDetails(const QList<KVFileCard*>& filecards);
    bool loadPlainQuestionsOfLesson(int lessonId, QHash<int, QString>& questions);
    // Order ids only, marked for upload; the rest of each card stays as stored.
    [[nodiscard]] bool storeFilecardOrderIds(const QList<KVFileCard*>& filecards);
    bool loadFilecardsBySearch(QString searchFor, QList<KVFileCard*>* fileCards,
                               KVMainviewNamespace::SearchFilters searchFilter);
    bool prooveFCLMandStatistics(QList<qlonglong> cloudIds);
    [[nodiscard]] bool deleteFilecard(KVFileCard* filecard);
    [[nodiscard]] bool deleteFilecard(QList<KVFileCard*> filecards);
    bool banFilecardToBlacklist(QString& kv1ConflictIDsAsString);
    // Lessons, categories and learn selections.
public:
    bool storeCategoryListRecursive(QList<KVCategory*>& categories, int userKey, QList<KVLesson*>& multimediaLessons);
    bool reactivateDeletedCategoriesAndLearnselection();
    bool storeLessonListRecursive(QList<KVLesson*>& lessons, int categoryKey, QList<KVLesson*>& multimediaLessons,
                                  int parentLessonKey);
    bool reactivateDeletedLessons();
    // The deletion of the lesson's sub-tree in steps, for a caller that runs them itself.
    std::unique_ptr<KVLessonDeletion> createLessonDeletion(KVLesson& lesson);
    // The store of storeBusinessLogicListRecursive in steps, for a caller that runs them itself.
    std::unique_ptr<KVImportStore> createImportStore(const QList<KVBusinessLogicObject*>& list, int userID,
                                                     int categoryID, int lessonID);
    // After a large deletion: the freed pages go back to the file at idle.
    void returnFreePagesWhenIdle();
    bool isReturningFreePages() const;

public slots:
    bool refreshUserCategories(KVUser* user, QList<KVCategory*>& categories);
    [[nodiscard]] bool storeCategory(KVCategory* category, int userKey);
    [[nodiscard]] bool storeCategory(QList<KVCategory*> categories, int userKey);
    [[nodiscard]] bool deleteCategory(KVCategory* category);
    bool loadCategory(KVUser* user, int id, KVCategory& category);
    bool loadAllCategories(KVUser* user, KVBusinessLogicObjectList<KVCategory>& categories);
    bool loadAllCategories(KVUser* user, QList<KVCategory*>& categories);
    bool readCategoriesOfUser(KVUser* user, QList<KVCategory*>& categories);
    bool loadCategoryRecursive(KVUser& user, int categoryId, KVCategory& category);

    [[nodiscard]] bool storeLesson(KVLesson* lesson, int categoryKey, int parentLessonKey = 0);
    [[nodiscard]] bool storeLesson(QList<KVLesson*> lessons, int categoryKey);
    [[nodiscard]] bool storeLesson(QList<KVLesson*> lessons);
    bool storeLessonSync(QList<KVLesson*> lessons, QHash<qint64, int>& localIds, QHash<qint64, qint64>& timestamps);
    void updateExamIds();
    [[nodiscard]] bool deleteLesson(KVLesson* lesson);
    [[nodiscard]] bool deleteLessonWithAllSubobjects(KVLesson* lesson);
    bool loadSublessons(QList<KVLesson*>& lessons, int categoryKey, int parentLessonKey = 0,
                        bool orderedByOrderId = false);
    bool loadLesson(KVCategory* category, int id, KVLesson& lesson, bool deletedAlso = false, bool withCardCount = true);
    bool loadAllLessonsForCategory(KVCategory* category, KVBusinessLogicObjectList<KVLesson>& lessons);
    bool loadAllMediaForLessonAndSublesson(int categoryId, int lessonId, QList<KVMedia*>& media);
    bool loadLessonRecursive(KVCategory& category, int lessonId, KVLesson& lesson);
    bool orderLessonIds(int categoryId, QList<int>& lessonIds);
    bool getPathOfFilecard(int lessonId, QString& path);
    int getLessonCountForCategory(int categoryId);
    int getFilecardCountForLesson(int lessonId);
    int getFilecardOrderEndForLesson(int lessonId);
    qint64 getLearnGroupExamOfLesson(int lessonId);
    bool lessonCanBeRenamed(int lessonKey, QString title, int categoryKey, bool isMovingAction = false,
                            int parentLessonKey = 0);

    bool createEmptyLearnSelection(int& learnSelectionId, int categoryId, int learningMethodId);
    bool storeLearnSelection(QList<KVLearnSelection*> learnSelections);
    bool storeLearnSelection(KVLearnSelection* learnSelection);
    bool storeLearnSelection(KVLearnSelection& learnSelection);
    bool getLearnSelectionId(int& learnSelectionId, int categoryId, int learningMethodId);
    bool loadAllLessonsOfALearnSelection(QList<int>& lessonIds, int learnSelectionId);
    bool addLessonToLearnSelection(int learnSelectionId, int lessonId);
    bool isLessonInLearnSelection(bool& lessonIsInLearnSelection, int learnSelectionId, int lessonId);
    bool removeLessonFromLearnSelection(int learnSelectionId, int lessonId);
    bool removeLessonFromAllLearnSelections(int lessonId);
    KVLearnSelection* loadLearnSelectionByCategory(int categoryId, int learningMethodId);
    bool reactivateDeletedLearnselectionOfActiveCategory(int categoryId);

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
    void connectChangeTracking();
    KVFilecardLearningMethodDao* m_pFilecardLearningMethodDao = nullptr;
    KVFilecardStatisticsDao* m_pFilecardStatisticsDao = nullptr;
    KVAnswerStatisticsDao* m_pAnswerStatisticsDao = nullptr;
    KVFilecardUserdataNoteDao* m_pFilecardUserdataNoteDao = nullptr;
    KVFilecardUserdataDao* m_pFilecardUserdataDao = nullptr;
    KVMediaDao* m_pMediaDao = nullptr;
    KVFilecardDao* m_pFilecardDao = nullptr;
    KVCategoryDao* m_pCategoryDao;
    KVLessonDao* m_pLessonDao;
    KVBusinessLogicObjectDao* m_pBusinessLogicObjectDao;
    KVSynchronizationDao* m_pSynchronizationDao;
    KVLearnSelectionDao* m_pLearnSelectionDao;
    KVLearningMethodDao* m_pLearningMethodDao;
    KVFreePageReturn* m_pFreePageReturn;
};
