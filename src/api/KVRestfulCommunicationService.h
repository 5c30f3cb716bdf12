/*
 * Turns calls on one shared object into HTTP requests and turns the replies into Qt signals, so
 * callers never wait on a return value for server data. A slot fills a Request, open() supplies an
 * accessor for it, and the reply comes back through the response handlers, where the function type
 * tells which operation it answers. The private handlers are grouped by kind of reply: account,
 * download, create, update and block transfer. Between request and reply the object keeps state in
 * its queues and in two pointers to running transfers, so a create or update must be answered
 * before the next one of the same type is sent.
 */
#pragma once

#include <functional>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>

#include "KVCommunicationAccessorService.h"
#include "KVConnection.h"
#include "KVErrorObj.h"
#include "KVServerObjectLists.h"

// Forward declarations are enough because these types appear here only as pointers or references.
// A source file that looks inside one of them has to include its header itself.
class KVDeviceEntity;
class QIODevice;
class KVServerAccountData;

// The one client of the server's REST interface: one slot per server function,
// replies dispatched to typed signals. Objects sent for creation or update wait
// in a queue per type until the reply that concerns them; the queues never own
// them. Callers keep at most one create and one update per type outstanding.
class KVRestfulCommunicationService : public KVCommunicationAccessorService
{
    Q_OBJECT

public:
    // The constructor is private, so code outside the class gets its object here and cannot build
    // a second one with its own queues and connection state.
    static KVRestfulCommunicationService* instance();
    ~KVRestfulCommunicationService() override;

    // This handler and the next two take the same arguments and differ by HTTP method. The body
    // arrives as raw bytes, so functionType is what decides how it is to be read.
    void handleGetResponse(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                           KVFunctionType functionType,
                           const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs) override;
    void handlePostResponse(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                            KVFunctionType functionType,
                            const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs) override;
    void handlePutResponse(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                           KVFunctionType functionType,
                           const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs) override;

    // Waits in a nested event loop; false when the time ran out first.
    static bool waitForSignal(QObject* object, const char* signal, int milliseconds);

signals:
    // A signal without arguments says only that something happened. A receiver that needs the
    // resulting data has to read it from wherever it is kept.
    void signalRegistrationSuccessful();
    void signalUserIDDownloaded();
    void signalUserNameDownloaded();
    void signalUserDownloaded();
    void signalUserRegistrationIDDownloaded();
    void signalUserpasswordSuccessfullyUpdated();
    void signalUserpasswordSuccessfullyResend();
    // Creation and update share this signal, so a receiver cannot tell from it which of the two
    // took place.
    void signalDeviceCreatedOrUpdated();
    void signalUserLoggedOut();
    void signalMaintenanceModeReceived(bool serverIsInMaintenance);
    // Passes on the status code itself, not a yes or no, so the receiver has to tell success from
    // failure.
    void signalValidateUserResult(KVHttpAttribute code);
    void signalEmailVerificated();
    void signalLegalsSuccessfullyConfirmed(int latestLegalVersion);
    void signalLegalConfirmationFailed();
    void signalUserHasConfirmedLatestLegalVersion(bool confirmed, int version);
    void signalLatestLegalDocumentsLoaded();
    void signalNewsLoaded();
    // The name is overloaded, so a connection by member pointer must pick one form, for example
    // with qOverload<QString>. A receiver with several requests open needs the form with the id to
    // match an address to its medium.
    void signalVideostreamingUrlLoaded(QString url);
    // The same address with the server id of the medium it was asked for.
    void signalVideostreamingUrlLoaded(qlonglong mediaCloudID, QString url);
    void signalReceivedLessonSharingCode(QString code);
    // QMap::value() returns 0 for a key that is not in the map. Use contains() where a missing
    // figure and a real zero must be told apart.
    void signalQuotaStatisticReceived(QMap<KVConnection::KVQuotaStatistic, qlonglong> statistic);

    void signalServerTimeUTCReceived(QDateTime time);
    void signalObjectsSuccessfullyPreDeleted();
    void signalCategoriesModifiedDownloaded(KVCategoryList downloadedCategories);
    void signalCategoriesCreatedOrUpdated(KVCategoryList createdCategories);
    void signalLessonListModifiedDownloaded(KVLessonList lessons);
    void signalLessonsCreatedOrUpdated(KVLessonList createdLessons);
    void signalFilecardListOnlyModifiedDownloaded(KVFilecardList downloadedFilecards);
    void signalFilecardsCreatedOrUpdated(KVFilecardList createdFilecards);
    void signalFilecardUserdataListOnlyModifiedDownloaded(KVFilecardUserdataList downloadedFilecardUserdata);
    void signalFilecardUserdataCreatedOrUpdated(KVFilecardUserdataList createdFilecardUserdata);
    void signalFilecardUserdataNoteListOnlyModifiedDownloaded(KVFilecardUserdataNoteList downloadedFilecardNotices);
    void signalFilecardUserdataNoteCreatedOrUpdated(KVFilecardUserdataNoteList createdFilecardNotices);
    void signalLearnselectionListModifiedDownloaded(KVLearnselectionList selectionList);
    void signalLearnselectionListUpdated(KVLearnselectionList selectionList);
    void signalFilecardLearningMethodListDownloadedOnlyModified(KVFilecardLearningMethodList methodList);
    void signalFilecardLearningMethodListUpdated(KVFilecardLearningMethodList methodList);
    void signalLearningHistoryListDownloadedModified(KVLearningHistoryList histories);
    void signalLearningHistoryListUpdated(KVLearningHistoryList histories);
    void signalStatisticsDownloadedModified(KVFilecardStatisticList statistics);
    void signalStatisticListUpdated(KVFilecardStatisticList statList);
    void signalConfigListDownloaded(KVConfigList options);
    void signalConfigValuesOfKeyUpdated(KVConfigList options);
    void signalAnswerStatisticsListUpdated(KVAnswerStatisticsList statList);

    void signalMediaListModifiedDownloaded(KVMediaList mediaList);
    void signalMediaUpdatedOrCreated(KVMediaList mediaList);
    // Neither this signal nor the next one names the medium, so the receiver has to know from its
    // own request whose bytes these are.
    void signalMediaPartDownloaded(QByteArray bytes);
    void signalSingleMediaDownloadedAsOctet(QByteArray bytes);
    void signalSingleMediaUpdated(KVMedia* media);
    void signalCloudExportPartDownloaded(QByteArray bytes);
    // Export reports only what has arrived, so no percentage can be worked out from it. Import
    // also gives a total: 50 sent of 200 is 25 percent.
    void signalCloudExportProgress(qlonglong received);
    void signalCloudExportDone();
    void signalCloudImportProgress(qlonglong sent, qlonglong total);
    // The import signal carries its outcome, while the export signal has no flag. After
    // abortCloudTransfer() neither may be waited for, since an aborted transfer ends silently, and
    // the caller has to reset its own display.
    void signalCloudImportDone(bool success);

public slots:
    void setBaseUrl(QString url);
    QString getBaseUrl() const;
    // Empties every queue; deletes nothing.
    void clearAllLists();
    int getSizeOfAccessoren() const;
    void setConnectionState(KVConnection::KVConnectionState state);
    KVConnection::KVConnectionState getConnectionState() const;
    void processServerUserMessage(ErrorObject* eo);
    void slotNetworkAccessCompleted(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                                    KVFunctionType functionType,
                                    const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs) override;

    // The operations a sign-in waits for hand back their request (null when
    // none could be made), so that a wait that gives up can abort it; it is
    // valid until the event loop runs.
    void registerUser(KVServerAccountData& userData, QStringList ignoredProperties);
    void registerUser(KVServerAccountData& userData);
    // Check the result for null and store it before control returns to the event loop. A plain
    // pointer kept longer may dangle, whereas a QPointer turns null when the accessor is deleted.
    KVServiceAccessor* loadUserIDByName(QString username);
    KVServiceAccessor* loadUserNameByCookie();
    // Returns no request, so unlike the sign-in steps around it a caller has nothing in hand to
    // abort.
    void downloadUser();
    KVServiceAccessor* downloadUserRegistrationID();
    void updateUserpassword(QString password);
    void resendUserpassword(QString email);
    KVServiceAccessor* createOrUpdateDevice(KVDeviceEntity& device, QStringList ignoredProperties);
    KVServiceAccessor* createOrUpdateDevice(KVDeviceEntity& device);
    KVServiceAccessor* logOut();
    KVServiceAccessor* isServerInMaintenanceMode();
    void validateUser();
    void confirmUser(QString token);
    void confirmUserForLegals();
    KVServiceAccessor* checkCurrentLegalConfirmation(int confirmedVersion);
    void getLatestLegalDocuments();
    void loadAllNews();
    void loadLatestNews(int amount);
    void getVideostreamingUrl(qlonglong mediaCloudID);
    void createLessonSharingToken(qlonglong lessonCloudID);
    void getUserQuotaStatistic();

    void ping();
    // The map is a changeable reference, so the caller must pass a named variable and should not
    // assume that it is unaltered afterwards.
    void predeleteObjectsOnServer(KVDeletedSyncObjectsMap& map);
    void downloadCategoryListOnlyModified(QDateTime modifiedSince);
    // The objects must stay alive until their reply has been handled or clearAllLists() has run,
    // because the queue holds bare pointers. If A and B are waiting and C is sent too early, one
    // queue holds three objects for a reply that concerns two.
    void createCategories(KVCategoryList categories);
    void updateCategoryList(KVCategoryList categories, QStringList ignoredProperties);
    void updateCategoryList(KVCategoryList categories);
    void downloadLessonListOnlyModified(QDateTime modifiedSince);
    void createLessons(KVLessonList lessons);
    void updateLessonList(KVLessonList lessons, QStringList ignoredProperties);
    void updateLessonList(KVLessonList lessons);
    void downloadFilecardListOnlyModified(QDateTime modifiedSince);
    void createFilecards(KVFilecardList filecards);
    void updateFilecardList(KVFilecardList filecards, QStringList ignoredProperties);
    void updateFilecardList(KVFilecardList filecards);
    void downloadFilecardUserdataListOnlyModified(QDateTime modifiedSince);
    void createFilecardUserdata(KVFilecardUserdataList filecardUserdataList);
    void updateFilecardUserdataList(KVFilecardUserdataList list, QStringList ignoredProperties);
    void updateFilecardUserdataList(KVFilecardUserdataList list);
    void downloadFilecardUserdataNoteListOnlyModified(QDateTime modifiedSince);
    void createFilecardUserdataNotes(KVFilecardUserdataNoteList filecardUserdataNoteList);
    void updateFilecardUserdataNoteList(KVFilecardUserdataNoteList list, QStringList ignoredProperties);
    void updateFilecardUserdataNoteList(KVFilecardUserdataNoteList list);
    void downloadLearnselectionListOnlyModified(QDateTime modifiedSince);
    // Learn selections and the record types after them have no separate create call and no create
    // queue; they are sent through update alone.
    void updateLearnselectionList(KVLearnselectionList list, QStringList ignoredProperties);
    void updateLearnselectionList(KVLearnselectionList list);
    void downloadFilecardLearningMethodsOnlyModified(QDateTime modifiedSince);
    void updateFilecardLearningMethodList(KVFilecardLearningMethodList list, QStringList ignoredProperties);
    void updateFilecardLearningMethodList(KVFilecardLearningMethodList list);
    void downloadLearningHistoryListOnlyModified(QDateTime modifiedSince);
    void updateLearningHistoryList(KVLearningHistoryList list, QStringList ignoredProperties);
    void updateLearningHistoryList(KVLearningHistoryList list);
    void downloadStatisticsListOnlyModified(QDateTime modifiedSince);
    void updateStatisticsList(KVFilecardStatisticList list, QStringList ignoredProperties);
    void updateStatisticsList(KVFilecardStatisticList list);
    void downloadConfigList();
    void updateConfigValuesOfKey(KVConfigList list, QStringList ignoredProperties);
    void updateConfigValuesOfKey(KVConfigList list);
    // No queue exists for answer statistics, so clearAllLists() has nothing of theirs to drop.
    void updateAllAnswerStatisticsList(KVAnswerStatisticsList list, QStringList ignoredProperties);
    void updateAllAnswerStatisticsList(KVAnswerStatisticsList list);

    void downloadMediaListOnlyModified(QDateTime modifiedSince, bool brief);
    void downloadMediaListOnlyModified(QDateTime modifiedSince);
    void createMediaEntities(KVMediaList mediaEntities);
    void updateMediaList(KVMediaList mediaEntities, QStringList ignoredProperties);
    void updateMediaList(KVMediaList mediaEntities);
    void downloadMediaEntityAsOctet(qlonglong mediaID, qlonglong blocksize);
    void downloadMediaEntityAsOctet(qlonglong mediaID);
    // Takes the medium itself where the download takes an id, because an upload needs the local
    // file, which mediaUploadDevice() looks up from the object.
    void updateMediaEntityAsOctet(KVMedia* media, qlonglong blocksize);
    void updateMediaEntityAsOctet(KVMedia* media);
    void cloudExportAll(qlonglong blocksize);
    // The id and the block size have the same type, so swapping them compiles without a warning.
    // The same holds for the lesson export below.
    void cloudExportCategory(qlonglong categoryId, qlonglong blocksize);
    void cloudExportLesson(qlonglong lessonId, qlonglong blocksize);
    // The last two arguments are both bool, so the compiler does not notice when they are
    // exchanged.
    void cloudImportRoot(QString path, qlonglong blocksize, bool reimport, bool deleteNonUpdated);
    void cloudImportCategory(qlonglong categoryId, QString path, qlonglong blocksize);
    void cloudImportLesson(qlonglong lessonId, QString path, qlonglong blocksize);
    // Ends the running cloud export or import without a report of any kind.
    void abortCloudTransfer();
    // Ends the running download of a medium's data the same way.
    void abortMediaDownload();
    void slotCloudExportProgress(qlonglong a, qlonglong b);
    void slotCloudImportProgress(qlonglong a, qlonglong b);

private:
    KVRestfulCommunicationService();
    // Takes the pointer by reference so that one helper serves both transfer members and can also
    // reset the member it was given. A null pointer means the accessor is already gone.
    void abortTransfer(QPointer<KVServiceAccessor>& transfer);

    // Collects what differs between requests. The defaults suit a user service call that carries
    // both the user and the hardware id, so a caller sets only the fields that deviate.
    struct Request {
        KVConnection::KVRequestServiceType service = KVConnection::KVRequestServiceTypeUser;
        // A QHash keeps one value per key, so inserting a name twice replaces the first value, and
        // the order of the entries is not defined.
        QHash<QString, QString> params;
        QHash<QString, QString> headers;
        // Stays an invalid QDateTime unless it is set, so isValid() tells a request limited by
        // date from one without a limit.
        QDateTime modifiedSince;
        bool withUserId = true;
        bool withHardwareId = true;
        // Given to the accessor; see KVErrorObj::getRequestTag.
        QString tag;
    };
    // A connected accessor with the request's identity filled in; null when
    // none could be had.
    KVServiceAccessor* open(KVConnection::KVRequestMethod method, Request& request);
    // The request is passed by value because open() takes a changeable reference: whatever it
    // fills in stays in this copy, and the caller's request is left as it was. The body defaults
    // to empty for requests that have none.
    KVServiceAccessor* send(KVConnection::KVRequestMethod method, KVFunctionType functionType, Request request,
                            const QByteArray& body = QByteArray());
    void cloudExport(KVFunctionType functionType, Request request, qlonglong blocksize);
    void cloudImport(KVFunctionType functionType, Request request, const QString& path, qlonglong blocksize);
    void watchCloudTransfer(KVServiceAccessor* accessor);
    // Changes the request in place, so it has to run before that request is sent.
    static void addBlockSize(Request& request, qlonglong blocksize);
    // The medium's file in the media folder, or null after reporting why not.
    QIODevice* mediaUploadDevice(const KVMedia* media, QObject* parent) const;
    bool handleBlockTransferReply(KVFunctionType functionType, const QByteArray& bytes);
    void handleMediaUpdateReply(const QByteArray& bytes);
    KVServiceAccessor* get(KVFunctionType functionType, Request request);
    // The function type is the only input that separates one record list from another, so a wrong
    // value here fetches a different list without a compile error.
    void downloadModified(KVFunctionType functionType, const QDateTime& modifiedSince);
    // Record is deduced from both the queue and the list, so m_lessonsToCreate together with a
    // list of categories does not compile. Passing the update queue of the right type does
    // compile, and the reply would then look in the wrong queue.
    template <typename Record>
    void create(QQueue<Record*>& queue, const QList<Record*>& records, KVFunctionType functionType);
    // Unlike create(), this gets the body ready made, so ignored properties must already have been
    // left out by the caller.
    template <typename Record>
    void update(QQueue<Record*>& queue, const QList<Record*>& records, KVFunctionType functionType,
                const QByteArray& body);

    bool handleAccountReply(KVFunctionType functionType, const QByteArray& bytes, KVHttpAttribute code);
    bool handleDownloadReply(KVFunctionType functionType, const QByteArray& bytes, KVHttpAttribute code);
    // Create and update handlers receive only the body. Anything that depends on the status code
    // has to be decided before they are called, whereas the account and download handlers get the
    // code as well.
    bool handleCreateReply(KVFunctionType functionType, const QByteArray& bytes);
    bool handleUpdateReply(KVFunctionType functionType, const QByteArray& bytes);
    void handleLegalStateReply(const QByteArray& bytes);
    void handleDownloadedUser(const QByteArray& bytes);
    void storeUserCloudId(const QString& cloudId);
    void storeNews(const QByteArray& bytes);
    // The setter is a template parameter because each record type may store its server id through
    // a method of its own. Objects are handed back through created, and the queue is a reference
    // so that they can be removed from it.
    template <typename Record, typename Setter>
    bool assignCreatedIds(QQueue<Record*>& queue, const QByteArray& bytes, Setter setCloudId,
                          const QString& tableName, QList<Record*>& created);
    bool completeParentsOfNewLessons(KVLessonList& lessons);
    // An omitted undo is an empty std::function, and calling one throws std::bad_function_call, so
    // it has to be tested first. The write reports its success through its bool result.
    static bool reportedLocalWrite(const std::function<bool()>& write, const std::function<void()>& undo = {});
    void markConflictingCards(const QByteArray& bytes);
    // Empties the queue and hands its contents over in one step, so the next request of that type
    // starts with none of the old objects in it.
    template <typename Record>
    static QList<Record*> takeAll(QQueue<Record*>& queue);
    static bool isSuccess(KVHttpAttribute code);
    static void reportError(int code, const QString& userMessage);
    static void reportMalformedReply(KVFunctionType functionType);
    // Every QObject has an objectName property, so code that walks the properties of a record
    // meets it too. The argument is const, so the result is a separate list and the caller's own
    // stays unchanged.
    static QStringList withObjectName(const QStringList& ignoredProperties);

    // Creates and updates wait in separate queues so that one of each can be outstanding for the
    // same type without their objects mixing. Deleting a queued object leaves a dangling pointer
    // here.
    QQueue<KVCategory*> m_categoriesToCreate;
    QQueue<KVCategory*> m_categoriesToUpdate;
    QQueue<KVLesson*> m_lessonsToCreate;
    QQueue<KVLesson*> m_lessonsToUpdate;
    QQueue<KVFileCard*> m_filecardsToCreate;
    QQueue<KVFileCard*> m_filecardsToUpdate;
    QQueue<KVMedia*> m_mediaToCreate;
    QQueue<KVMedia*> m_mediaToUpdate;
    QQueue<KVFilecardUserdata*> m_userdataToCreate;
    QQueue<KVFilecardUserdata*> m_userdataToUpdate;
    QQueue<KVFilecardUserdataNote*> m_notesToCreate;
    QQueue<KVFilecardUserdataNote*> m_notesToUpdate;
    QQueue<KVLearnSelection*> m_selectionsToUpdate;
    QQueue<KVFilecardLearningMethod*> m_learningMethodsToUpdate;
    QQueue<KVLearningHistory*> m_historiesToUpdate;
    QQueue<KVFilecardStatistics*> m_statisticsToUpdate;
    QQueue<KVConfig*> m_optionsToUpdate;
    // Holds the None state until setConnectionState() is first called.
    KVConnection::KVConnectionState m_connectionState = KVConnection::KVConnectionStateNone;
    // QPointer becomes null by itself when the accessor is deleted, so an abort after the transfer
    // has ended does not touch freed memory. It does not own the accessor.
    QPointer<KVServiceAccessor> m_pCloudTransfer;
    // Kept apart from the cloud transfer so that stopping a media download leaves a running export
    // or import alone.
    QPointer<KVServiceAccessor> m_pMediaDownload;
};
