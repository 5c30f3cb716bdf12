#pragma once

#include <functional>
#include <memory>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include "KVConnection.h"
#include "KVErrorObj.h"
#include "KVHashMapID.h"
#include "KVMediaBatch.h"
#include "KVServerObjectLists.h"

class KVDatabase;
class KVMedia;
class KVMediaDownloadFile;

// Brings the server's changes into the signed-in user's database: one step
// per object type in a fixed order, each asking for what changed since the
// sync mark and merging the answer by cloud id. A step that cannot store what
// it took, or a parent that is missing, never lets the run pass silently over
// data: the first fails the download, the second orders a full sync for the
// next run.
class KVSynchronizerDownload : public QObject
{
    Q_OBJECT

public:
    KVSynchronizerDownload();
    ~KVSynchronizerDownload() override;

    void setDBInstance(KVDatabase* database);
    void setLastSyncTimestamp(const QDateTime& mark);
    void setFullSyncInstructions(const QList<KVConnection::KVInternalEventType>& instructions);

    int getLocalIDForCloudID(qlonglong cloudID) const;
    bool parentExistsInDB(qlonglong cloudID) const;
    bool userExistsInDB(const QString& userCloudID) const;
    QDateTime setSpecificObjectTimestamp(KVConnection::KVInternalEventType instruction) const;
    static QString getObjectName(KVConnection::KVObjectType type);

signals:
    void signalDownloadSynchronizationSuccessful();
    void signalDownloadSynchronizationFailed(QString message);
    void signalItemProgressed(QString item, KVConnection::KVObjectType type);
    void signalObjectTypeProcessed(KVConnection::KVObjectType type);
    void signalCurrentObjectCount(KVConnection::KVObjectType type, qlonglong count);
    void signalProvingFCIntegrity();

public slots:
    void startDLSync();
    void slotModifiedCategoriesLoaded(KVCategoryList categories);
    void slotModifiedLessonsLoaded(KVLessonList lessons);
    void slotModifiedFilecardsLoaded(KVFilecardList cards);
    void slotModifiedFilecardUserdataLoaded(KVFilecardUserdataList userdata);
    void slotModifiedFilecardUserdataNotesLoaded(KVFilecardUserdataNoteList notes);
    void slotModifiedMediaLoaded(KVMediaList media);
    void slotCompareModifiedMedia();
    void slotModifiedLearnselectionLoaded(KVLearnselectionList selections);
    void slotModifiedFilecardLearningMethodsLoaded(KVFilecardLearningMethodList methods);
    void slotModifiedLearningHistoriesLoaded(KVLearningHistoryList histories);
    void slotModifiedFilecardStatisticsLoaded(KVFilecardStatisticList statistics);
    void slotModifiedOptionsLoaded(KVConfigList options);
    void slotMediaDataLoaded(QByteArray data);
    void slotSingleMediaProcessed(QByteArray data);
    void slotDownloadFailed(KVConnection::KVServiceAccessCode code, QString message);
    void slotDownloadFailed(QString message);
    void slotHandleError(ErrorObject* error);

    void loadModifiedCategories();
    void loadModifiedLessons();
    void loadModifiedFilecards();
    void loadModifiedFilecardUserdata();
    void loadModifiedFilecardUserdataNotes();
    void loadModifiedMedia();
    void loadModifiedLearnSelection();
    void loadModifiedFilecardLearningMethod();
    void loadModifiedLearningHistories();
    void loadModifiedFilecardStatistics();
    void loadModifiedOptions();
    void downloadSuccessful();

private:
    bool writePendingCloudIDs();
    struct Step;
    static const Step& stepOf(KVConnection::KVObjectType type);
    void beginStep(KVConnection::KVObjectType type);
    void endStep(KVConnection::KVObjectType type);
    void requestStep(const Step& step);
    void failOnMediaFile(const KVMediaDownloadFile& file);
    bool failOnStore(bool stored, KVConnection::KVObjectType type);
    void dropObject(const QString& logLine, qlonglong cloudID);
    void addValuesToHashmaps(qlonglong cloudID, int localID, qint64 changeTime);
    qint64 localChangeTime(qlonglong cloudID) const;
    int currentUserKey() const;
    void reportCount(KVConnection::KVObjectType type, int remaining);

    bool mergeCategories(const KVCategoryList& categories);
    bool mergeLessons(const KVLessonList& lessons);
    bool fixUpParentsOfNewLessons(const KVLessonList& lessons);
    bool mergeCards(const KVFilecardList& cards);
    bool mergeUserdata(const KVFilecardUserdataList& userdata);
    bool adoptServerCloudId(qint64 cardKey, qlonglong cloudID);
    bool mergeNotes(const KVFilecardUserdataNoteList& notes);
    bool mergeSelections(const KVLearnselectionList& selections);
    bool mergeLearningMethods(const KVFilecardLearningMethodList& methods);
    bool mergeHistories(const KVLearningHistoryList& histories);
    bool mergeStatistics(const KVFilecardStatisticList& statistics);
    bool mergeOptions(const KVConfigList& options);
    void checkActivationBufferSize(KVConfig* option);

    bool compareMedium(KVMedia* media);
    bool takeMedium(KVMedia* media, int cardKey, int lessonKey);
    bool requestMediaData();
    bool openMediaFile();
    // False when a full batch had to be stored and that failed.
    bool setCurrentMediumAside();
    bool storeReceivedMedia();
    void continueWithNextMedium();
    bool storeStreamingVideoObject();
    bool checkLocalMediaFileExistence(const QString& path);
    QString currentMediaPath() const;

    void clearHashmaps();
    void disconnectAllSignals();
    void cleanUp();
    void fail(const QString& message);
    // Sends the request from the event loop, unless the run ended meanwhile.
    void requestLater(const std::function<void()>& request);

    QList<KVMedia*> m_mediaList;
    // Media whose data are in place, awaiting their store in one transaction.
    KVMediaBatch m_receivedMedia;
    int m_mediaIndex = 0;
    QDateTime m_lastSyncTimestamp;
    int m_typeInProgress = KVConnection::KVObjectTypeUnknown;
    KVMedia* m_currentMedium = nullptr;
    std::unique_ptr<KVMediaDownloadFile> m_currentMediaFile;
    QList<KVConnection::KVInternalEventType> m_fullSyncInstructions;
    KVHashMapID m_cloudIDToLocalID;
    KVHashMapTimestamp m_cloudIDToChangedTS;
    KVDatabase* m_pDatabase = nullptr;
    bool m_running = false;
    // Counts the runs, so that nothing queued by one reaches the next.
    quint64 m_run = 0;
    quint64 m_diskFullAtStart = 0;
};
