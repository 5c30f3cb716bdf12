/*
 * Declares the upload half of a synchronisation as a chain of steps tied together by signals and
 * slots. A step gathers the changed objects of its type, splits them and sends them; the answer
 * comes back later in a slot, not as a return value. What a step must remember until then, such as
 * the current type, the second operation and the media still waiting, is therefore kept in
 * members. The database pointer starts as null and the last sync mark as invalid, so both setters
 * belong before startUploadSync.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include "KVConnection.h"
#include "KVErrorObj.h"
#include "KVMediaBatch.h"
#include "KVServerObjectLists.h"
#include "ParameterizedMultiMap.h"

// Names alone are enough for the pointers below. Code that deletes such an object or calls into it
// needs the full class header.
class KVBusinessLogicObject;
class KVDatabase;

// Sends every locally changed object to the server, type by type in the order
// of the download, then the answer log. New objects are created, known ones
// updated; media send their data after their records. Only a run that went
// through clears the changed flags, and only of what the server took.
class KVSynchronizerUpload : public QObject
{
    Q_OBJECT

public:
    enum KVQuotaExceedType { KVQuotaExceedTypeData = 0, KVQuotaExceedTypeFilecards = 1 };
    Q_ENUM(KVQuotaExceedType)

    KVSynchronizerUpload();
    ~KVSynchronizerUpload() override;

    void setDBInstance(KVDatabase* database);
    void setLastSyncTimestamp(const QDateTime& mark);
    bool checkMediaEntityExists(KVMedia* media);
    void clear();
    static QString getObjectName(KVConnection::KVObjectType type);

signals:
    void signalUploadSynchronizationSuccessful();
    void signalUploadSynchronizationFailed(QString failedObject);
    void signalItemProgressed(QString item, KVConnection::KVObjectType type);
    void signalObjectTypeProcessed(KVConnection::KVObjectType type);
    void signalCurrentObjectCount(KVConnection::KVObjectType type, qlonglong count);
    void signalUpdateFilecardLearningMethodList(KVFilecardLearningMethodList list);
    void signalUpdateFilecardList(KVFilecardList list);
    void signalCreateFilecards(KVFilecardList list);
    void signalUpdateStatisticsList(KVFilecardStatisticList list);
    // The enum carries its class name because string-based connections compare the parameter types
    // as text, and the short name would not match the full one.
    void signalQuotaExceeded(QString message, KVSynchronizerUpload::KVQuotaExceedType type);

public slots:
    void startUploadSync();
    void slotCategoriesUpdated(KVCategoryList list);
    void slotCategoriesCreated(KVCategoryList list);
    void slotLessonsUpdated(KVLessonList list);
    void slotLessonsCreated(KVLessonList list);
    void slotFilecardsUpdated(KVFilecardList list);
    void slotFilecardsCreated(KVFilecardList list);
    void slotFilecardUserdataUpdated(KVFilecardUserdataList list);
    void slotFilecardUserdataCreated(KVFilecardUserdataList list);
    void slotFilecardUserdataNotesUpdated(KVFilecardUserdataNoteList list);
    void slotFilecardUserdataNotesCreated(KVFilecardUserdataNoteList list);
    void slotMediaUpdatedUploadData(KVMediaList list);
    void slotMediaCreated(KVMediaList list);
    void slotMediaCreatedAndDataUploaded(KVMediaList list);
    void slotSingleDataUpdatedAfterCreate(KVMedia* media);
    void slotLearnselectionUpdated(KVLearnselectionList list);
    void slotFilecardLearningMethodUpdated(KVFilecardLearningMethodList list);
    void slotLearningHistoryListUpdated(KVLearningHistoryList list);
    void slotFilecardStatisticsUpdated(KVFilecardStatisticList list);
    void slotConfigsUpdated(KVConfigList list);
    void slotAnswerStatisticsUploaded(KVAnswerStatisticsList list);
    // Two overloads share this name, so a connection has to state the parameters too, as in
    // slotUploadFailed(QString).
    void slotUploadFailed(QString errorMessage);
    void slotUploadFailed(KVConnection::KVServiceAccessCode code, QString errorMessage);
    void slotHandleError(ErrorObject* error);
    void slotQuotaExceededDataExceeded();
    void slotQuotaExceededFilecardsExceeded();

private:
    // The changed objects of one type, split by whether the server knows them.
    struct Split
    {
        QList<KVBusinessLogicObject*> toCreate;
        QList<KVBusinessLogicObject*> toUpdate;
    };

    void beginType(KVConnection::KVObjectType type, qint64 logTextId);
    QList<KVBusinessLogicObject*> loadChangedObjectsOfType(const QString& typeName);
    Split loadAndSplit(KVConnection::KVObjectType type, const QString& typeName);
    void reportLoopCounts(KVConnection::KVObjectType type, int count);
    // Record appears in no parameter, so the compiler cannot deduce it and a call has to name it
    // in angle brackets. The signal and slot are passed as text: a renamed slot or a changed
    // parameter type still compiles, and the connection then fails at run time.
    template <typename Record>
    void send(const char* operation, const char* replySignal, const char* replySlot,
              const QList<KVBusinessLogicObject*>& objects);
    // Takes one of this class's own signals and a client slot in place of an operation name, so
    // the signatures of those two must agree as well.
    template <typename Record>
    void sendThroughSignal(const char* ownSignal, const char* clientSlot, const char* replySignal,
                           const char* replySlot, const QList<KVBusinessLogicObject*>& objects);
    // Takes the same pair of names as send. Qt calls a slot once for each connection, so a pair
    // left connected when a later step connects it again would run its slot twice.
    void replyArrived(const char* replySignal, const char* replySlot);

    void uploadChangedCategories();
    void uploadChangedLessons();
    void uploadChangedFilecards();
    void takeCards(const KVFilecardList& taken);
    // If cards 4, 5 and 6 go out and the server takes 4 and 6, card 5 has to stay marked as
    // changed, or a later run would not send it.
    void keepCardsLeftOutChanged();
    void uploadChangedUserdata();
    void uploadChangedNotes();
    void uploadChangedMedia();
    void uploadChangedSelections();
    void uploadChangedLearningMethods();
    void uploadChangedHistories();
    void uploadChangedStatistics();
    void uploadChangedOptions();
    void uploadAnswerLog();
    void takeMedium(KVMedia* media, QList<KVBusinessLogicObject*>& toUpdate);
    // Sent and confirmed media are matched by id: with 7, 8 and 9 sent and 7 and 9 confirmed, 8 is
    // the one to forget.
    void forgetUnconfirmedMedia(const QSet<int>& sentIds, const KVMediaList& confirmed);
    void storeMediaTogether(const KVMediaList& media);
    void storeMedium(KVMedia* media);
    void takeUploadedMedium(KVMedia* media);
    void storeUploadedMedia();
    void uploadMediaData();
    void startMediaDataPhase();

    void uploadSuccessful();
    void disableChangedFlags();
    void deinitializeAndClear();
    void disconnectAllSignals();
    void failAtCurrentType();

    // The objects of the step's second operation; for media the ones to create.
    QList<KVBusinessLogicObject*> m_secondOperation;
    // The changed cards of the run and the ids of those the server took.
    QList<KVBusinessLogicObject*> m_cards;
    QSet<int> m_takenCardIds;
    QSet<int> m_sentMediaIds;
    // Plain pointers: taking an entry out of the queue frees nothing, and the media must live
    // until their data has been sent.
    QList<KVMedia*> m_mediaDataQueue;
    QSet<int> m_mediaToSendAgainIds;
    QList<KVMedia*> m_mediaToSendAgain;
    // Sent media whose new state is not stored yet; owned through m_owned.
    KVMediaBatch m_uploadedMedia;
    QList<KVAnswerStatistics*> m_answerStatistics;
    // The objects that the run has to free. Other lists may point at the same ones, so those lists
    // must not be used after these are deleted.
    QList<KVBusinessLogicObject*> m_owned;
    ParameterizedMultiMap m_changedObjects;
    // Kept as an int, so it needs a cast before it can be passed where KVObjectType is expected.
    int m_currentObjectType = KVConnection::KVObjectTypeUnknown;
    QDateTime m_lastSyncTimestamp;
    KVDatabase* m_pDatabase = nullptr;
    bool m_running = false;
};

// Stands outside the class because the macro specialises a template, which is only possible at
// namespace scope and with the enum already known.
Q_DECLARE_METATYPE(KVSynchronizerUpload::KVQuotaExceedType)
