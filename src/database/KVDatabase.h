#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include "KVBusinessLogicObjectList.h"
#include "KVConnection.h"

class QProgressDialog;
class KVCategory;
class KVCategoryDao;
class KVLearnSelection;
class KVLearnSelectionDao;
class KVLearningMethodDao;
class KVLesson;
class KVLessonDao;
class KVConfig;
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

    // Lessons, categories and learn selections.
public:
    bool storeCategoryListRecursive(QList<KVCategory*>& categories, int userKey, QList<KVLesson*>& multimediaLessons);
    bool reactivateDeletedCategoriesAndLearnselection();
    bool storeLessonListRecursive(QList<KVLesson*>& lessons, int categoryKey, QList<KVLesson*>& multimediaLessons,
                                  int parentLessonKey);
    bool reactivateDeletedLessons();

public slots:
    bool refreshUserCategories(KVUser* user, QList<KVCategory*>& categories);
    bool storeCategory(KVCategory* category, int userKey);
    bool storeCategory(QList<KVCategory*> categories, int userKey);
    bool deleteCategory(KVCategory* category);
    bool loadCategory(KVUser* user, int id, KVCategory& category);
    bool loadAllCategories(KVUser* user, KVBusinessLogicObjectList<KVCategory>& categories);
    bool loadAllCategories(KVUser* user, QList<KVCategory*>& categories);
    bool loadCategoryRecursive(KVUser& user, int categoryId, KVCategory& category);

    bool storeLesson(KVLesson* lesson, int categoryKey, int parentLessonKey = 0);
    bool storeLesson(QList<KVLesson*> lessons, int categoryKey);
    bool storeLesson(QList<KVLesson*> lessons);
    bool storeLessonSync(QList<KVLesson*> lessons, QHash<qint64, int>& localIds, QHash<qint64, qint64>& timestamps);
    void updateExamIds();
    bool deleteLesson(KVLesson* lesson);
    bool deleteLessonWithAllSubobjects(KVLesson* lesson);
    bool loadSublessons(QList<KVLesson*>& lessons, int categoryKey, int parentLessonKey = 0,
                        bool orderedByOrderId = false);
    bool loadLesson(KVCategory* category, int id, KVLesson& lesson, bool deletedAlso = false);
    bool loadAllLessonsForCategory(KVCategory* category, KVBusinessLogicObjectList<KVLesson>& lessons);
    bool loadLessonRecursive(KVCategory& category, int lessonId, KVLesson& lesson);
    bool orderLessonIds(int categoryId, QList<int>& lessonIds);
    bool getPathOfFilecard(int lessonId, QString& path);
    int getLessonCountForCategory(int categoryId);
    int getFilecardCountForLesson(int lessonId);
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
    KVCategoryDao* m_pCategoryDao;
    KVLessonDao* m_pLessonDao;
    KVLearnSelectionDao* m_pLearnSelectionDao;
    KVLearningMethodDao* m_pLearningMethodDao;
};
