#pragma once

#include <memory>

#include <QList>
#include <QMap>
#include <QString>

#include "KVGenericDao.h"
#include "KVHashMapID.h"
#include "KVPendingCloudIds.h"
#include "KVServerObjectLists.h"
#include "KVSyncedTypes.h"
#include "ParameterizedMultiMap.h"

class KVBusinessLogicObject;
class KVCategoryDao;
class KVFilecardDao;
class KVFilecardLearningMethodDao;
class KVFilecardStatisticsDao;
class KVFilecardUserdataDao;
class KVFilecardUserdataNoteDao;
class KVImportStore;
class KVLearnSelectionDao;
class KVLearningHistoryDao;
class KVLessonDao;
class KVMediaDao;
class KVOptionDao;

// The synchronisation columns of every synchronised table, across types: which
// rows are changed or deleted, which local row has a cloud id, and the bulk
// changes of cloud ids, changed flags and change times. Rows become objects
// through the data access object of their type.
class KVBusinessLogicObjectDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVBusinessLogicObjectDao(QString connectionName, QObject* parent);

    void setCategoryDao(KVCategoryDao* dao);
    void setLessonDao(KVLessonDao* dao);
    void setFilecardDao(KVFilecardDao* dao);
    void setMediaDao(KVMediaDao* dao);
    void setFilecardLearningMethodDao(KVFilecardLearningMethodDao* dao);
    void setFilecardStatisticsDao(KVFilecardStatisticsDao* dao);
    void setFilecardUserdataDao(KVFilecardUserdataDao* dao);
    void setFilecardUserdataNoteDao(KVFilecardUserdataNoteDao* dao);
    void setLearningHistoryDao(KVLearningHistoryDao* dao);
    void setLearnselectionDao(KVLearnSelectionDao* dao);
    void setOptionDao(KVOptionDao* dao);

    // All or none, in one transaction. Ids whose write failed are kept for
    // writePendingCloudIDs.
    bool updateCloudIDsFor(const QString& tableName, const QMap<qlonglong, qlonglong>& localToCloudIDs);
    // Writes the ids kept for the open database; true when none is left
    // unwritten (and without an open database, whose ids wait for it).
    bool writePendingCloudIDs();
    bool updateCloudIDFor(const QString& tableName, qlonglong localID, qlonglong cloudID);

    // Keeps changed rows newer than the server's copies after a refused upload.
    void incrementModifiedDateOfChangedObjects();
    // Keys are type names; names outside the eleven are ignored.
    bool disableChangedFlag(const ParameterizedMultiMap& toDisable);
    bool revokeDeletion(const QString& tableName, qlonglong cloudID);
    // Appends a new object, owned by the caller, per changed row that is not blacklisted.
    bool loadChangedObjectsOfType(const QString& typeName, QList<KVBusinessLogicObject*>& objectList);
    bool isBlacklistEmpty();
    bool objectIsNotOnBlacklist(const QString& typeName, qlonglong localID);
    // Cloud id to local id and to change time over every table with server ids;
    // false when a table could not be read whole.
    bool loadAllLocalAndCloudIDsWithChangedTS(KVHashMapID& idMap, KVHashMapTimestamp& timestampMap);
    bool loadChangedAndDeletedObjects(KVDeletedSyncObjectsMap& map, ParameterizedMultiMap& clientMap,
                                      bool& doDeletion);
    // Null when no row has the cloud id or the table is not one of the six it builds.
    KVBusinessLogicObject* loadObjectByCloudID(qlonglong cloudID, const QString& tableName);
    bool isObjectActive(int localID, const QString& tableName, bool& isActive);
    bool setActiveChildsOfDeletedParentAlsoDeleted(const QString& foreignKeyColumn, const QString& childTable,
                                                   const QString& parentTable);
    bool changedObjectsCount(int& count);

    // The flat object list of an exchange file: categories for the user, lessons
    // into the category, cards into the lesson (a new one when lessonID is 0),
    // then the media with their cards' keys. The caller keeps the objects.
    bool storeBusinessLogicListRecursive(QList<KVBusinessLogicObject*>& list, int userID, int categoryID,
                                         int lessonID);
    // The same store in bounded steps (see KVImportStore).
    std::unique_ptr<KVImportStore> createImportStore(const QList<KVBusinessLogicObject*>& list, int userID,
                                                     int categoryID, int lessonID);
    bool updateAttributesForXMLReimport();
    // True when every imported object carries what a later re-import matches by.
    bool checkAttributesForXMLReimport();

private:
    KVBusinessLogicObject* buildObject(KVSyncedTypes::Type type, QSqlQuery& query);
    KVBusinessLogicObject* buildUser(QSqlQuery& query) const;
    static bool isBlacklistTested(KVSyncedTypes::Type type);
    bool writeCloudIds(const QString& tableName, const QMap<qlonglong, qlonglong>& localToCloudIDs);
    bool writeCloudId(QSqlQuery& query, qlonglong localID, qlonglong cloudID) const;
    bool readIdIndex(const QString& tableName, KVHashMapID& idMap, KVHashMapTimestamp& timestampMap);
    bool collectDeleted(KVSyncedTypes::Type type, QList<QList<qlonglong>>& pairs, ParameterizedMultiMap& clientMap,
                        bool& doDeletion);

    KVCategoryDao* m_pCategoryDao = nullptr;
    KVLessonDao* m_pLessonDao = nullptr;
    KVFilecardDao* m_pFilecardDao = nullptr;
    KVMediaDao* m_pMediaDao = nullptr;
    KVFilecardUserdataDao* m_pFilecardUserdataDao = nullptr;
    KVFilecardUserdataNoteDao* m_pFilecardUserdataNoteDao = nullptr;
    KVLearnSelectionDao* m_pLearnSelectionDao = nullptr;
    KVFilecardLearningMethodDao* m_pFilecardLearningMethodDao = nullptr;
    KVLearningHistoryDao* m_pLearningHistoryDao = nullptr;
    KVFilecardStatisticsDao* m_pFilecardStatisticsDao = nullptr;
    KVOptionDao* m_pOptionDao = nullptr;
    KVPendingCloudIds m_pendingCloudIds;
};
