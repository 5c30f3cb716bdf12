/*
 * Runs a synchronisation as a chain of asynchronous steps, each started by the answer to the one
 * before: maintenance check, user ID, deletions, download, upload. The early steps connect to the
 * client's signal before asking and disconnect once answered, while the signals of the pre-delete,
 * download and upload objects are connected for good in the constructor. The server's time is
 * asked for just before the download, kept in m_newSyncMark and stored only after a complete
 * upload. Success and failure alike pass through endRun before listeners hear of the result. Two
 * further methods put questions to the user before a run.
 */
#include "KVSyncService.h"

#include <QMetaObject>
#include <QNetworkReply>

#include "KVApplicationName.h"
#include "KVApplicationSettings.h"
#include "KVClock.h"
#include "KVCommunicationUserService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorService.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLegalsChangedDialog.h"
#include "KVLegalsNotConfirmedController.h"
#include "KVLearningHistory.h"
#include "KVLearningMethod.h"
#include "KVLogger.h"
#include "KVPreSyncService.h"
#include "KVRestfulCommunicationService.h"
#include "KVSyncTimestampObject.h"
#include "KVSynchronizerDownload.h"
#include "KVSystemInformation.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/sync.h"

namespace {
const qint64 AskAgainAfterMilliseconds = 86400000;

KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}

KVDatabase* database()
{
    return KVDAOService::getDatabase();
}

// Relies on the order of the enumeration: any type placed between these two bounds counts as
// ordering a full sync.
bool ordersFullSync(KVConnection::KVInternalEventType type)
{
    return type >= KVConnection::KVInternalEventTypeFullSync && type <= KVConnection::KVInternalEventTypeOptionSync;
}
}

KVSyncService* KVSyncService::getInstance()
{
    static KVSyncService service;
    return &service;
}

KVSyncService::KVSyncService()
    : m_pDownload(new KVSynchronizerDownload)
    , m_pUpload(new KVSynchronizerUpload)
    , m_pPreSync(new KVPreSyncService)
    , m_pLegalController(new KVLegalsNotConfirmedController(this))
{
    KVErrorObj::registerMetaTypes();
    connect(m_pPreSync, SIGNAL(signalObjectsDeleted()), this, SLOT(slotSync()), Qt::UniqueConnection);
    connect(m_pPreSync, SIGNAL(signalPreDeleteFailed(QString)), this, SLOT(slotDLSyncFailed(QString)));
    connect(m_pDownload, SIGNAL(signalDownloadSynchronizationSuccessful()), this,
            SLOT(slotDLSyncFinishedSuccessfully()));
    connect(m_pDownload, SIGNAL(signalDownloadSynchronizationFailed(QString)), this, SLOT(slotDLSyncFailed(QString)));
    connect(m_pUpload, SIGNAL(signalQuotaExceeded(QString, KVSynchronizerUpload::KVQuotaExceedType)), this,
            SLOT(slotUploadSyncFailedQuotaExceeded(QString, KVSynchronizerUpload::KVQuotaExceedType)));
    connect(m_pUpload, SIGNAL(signalUploadSynchronizationFailed(QString)), this, SLOT(slotUploadSyncFailed(QString)));
    // Slots run in the order of connection, so the run has already ended when the next connection
    // passes signalULSyncSuccessful on; that happens even if the mark could not be stored.
    connect(m_pUpload, SIGNAL(signalUploadSynchronizationSuccessful()), this,
            SLOT(slotUploadSyncFinishedSuccessfully()));
    connect(m_pUpload, SIGNAL(signalUploadSynchronizationSuccessful()), this, SIGNAL(signalULSyncSuccessful()));
    for (QObject* synchronizer : {static_cast<QObject*>(m_pDownload), static_cast<QObject*>(m_pUpload)}) {
        connect(synchronizer, SIGNAL(signalItemProgressed(QString, KVConnection::KVObjectType)), this,
                SIGNAL(signalItemProgressed(QString, KVConnection::KVObjectType)));
        connect(synchronizer, SIGNAL(signalObjectTypeProcessed(KVConnection::KVObjectType)), this,
                SIGNAL(signalObjectTypeProcessed(KVConnection::KVObjectType)));
        connect(synchronizer, SIGNAL(signalCurrentObjectCount(KVConnection::KVObjectType, qlonglong)), this,
                SIGNAL(signalCurrentObjectCount(KVConnection::KVObjectType, qlonglong)));
    }
    connect(m_pDownload, SIGNAL(signalProvingFCIntegrity()), this, SIGNAL(signalProvingFCIntegrity()));
}

KVSyncService::~KVSyncService()
{
    delete m_pDownload;
    delete m_pUpload;
    delete m_pPreSync;
}

// True from slotSync until endRun; the maintenance check, the user ID and the deletions come
// before that and do not count.
bool KVSyncService::isActive() const
{
    return m_running;
}

// The flag makes chooseLastSyncTimestamp ignore the stored mark. The end of a run does not reset
// it, so without unprepareForFirsttimeSync later runs are first-time runs too.
void KVSyncService::prepareForFirsttimeSync()
{
    m_firstTimeSync = true;
}

void KVSyncService::unprepareForFirsttimeSync()
{
    m_firstTimeSync = false;
}

bool KVSyncService::isPreparedForFirsttimeSync() const
{
    return m_firstTimeSync;
}

// ---- The chain of a run ----

void KVSyncService::checkIfServerIsMaintained()
{
    // A mark left from an earlier run would otherwise pass the validity check after the upload,
    // even if this run got no server time.
    m_newSyncMark = QDateTime();
    connect(client(), SIGNAL(signalMaintenanceModeReceived(bool)), this, SLOT(slotServerMaintenanceModeReceived(bool)),
            Qt::UniqueConnection);
    connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
            SLOT(slotHandleError(ErrorObject*)), Qt::UniqueConnection);
    client()->isServerInMaintenanceMode();
}

void KVSyncService::slotServerMaintenanceModeReceived(bool is)
{
    // Dropped before anything else, so a further answer from the client cannot start the next step
    // twice.
    disconnect(client(), SIGNAL(signalMaintenanceModeReceived(bool)), this,
               SLOT(slotServerMaintenanceModeReceived(bool)));
    disconnect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
               SLOT(slotHandleError(ErrorObject*)));
    if (is) {
        slotDLSyncFailed(KVLanguageText::ui(KVTextId::SyncServerInMaintenance).arg(KVApplicationName));
        return;
    }
    connect(client(), SIGNAL(signalUserIDDownloaded()), this, SLOT(slotUserIDDownloaded()), Qt::UniqueConnection);
    connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
            SLOT(slotHandleError(ErrorObject*)), Qt::UniqueConnection);
    client()->loadUserIDByName(KVCommunicationUserService::getInstance()->getEmail());
}

void KVSyncService::slotUserIDDownloaded()
{
    // Set when the server rejected the credentials in an earlier run. The user ID has now arrived
    // with the ones in use, so the local login takes over that password; if this fails, it is
    // logged and the run goes on.
    if (m_reauthenticationPending) {
        m_reauthenticationPending = false;
        if (!KVUserController::instance()->overrideLocalLoginPasswordPlainText(
                KVCommunicationUserService::getInstance()->getPassword()))
            KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogSyncPasswordNotChanged)
                                               .arg(KVCommunicationUserService::getInstance()->getEmail()));
    }
    KVLogger::instance()->logDebug(KVLanguageText::sys(KVTextId::LogSyncUserIdLoaded));
    disconnect(client(), SIGNAL(signalUserIDDownloaded()), this, SLOT(slotUserIDDownloaded()));
    // KVPreSyncService listens to errors itself during its step; with both connected, one error
    // would end the run twice.
    disconnect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
               SLOT(slotHandleError(ErrorObject*)));
    m_pPreSync->predeleteAllObjects();
}

// The order counts: the stored mark is chosen first, a full-sync event may then void it, and the
// download starts last, with both settled.
void KVSyncService::slotSync()
{
    m_running = true;
    chooseLastSyncTimestamp();
    setFullSyncInstructions();
    // Asked for before the download starts, so the mark dates from the early part of the run;
    // changes reaching the server after that answer are newer than the mark and fall to the next
    // run.
    storeNewSyncTimestamp();
    m_pDownload->setDBInstance(database());
    m_pDownload->startDLSync();
}

void KVSyncService::chooseLastSyncTimestamp()
{
    m_previousSyncMark = QDateTime();
    if (!m_firstTimeSync) {
        QDateTime stored;
        database()->loadLastSyncTimestamp(stored);
        m_previousSyncMark = stored;
    }
    m_pDownload->setLastSyncTimestamp(m_previousSyncMark);
    m_pUpload->setLastSyncTimestamp(m_previousSyncMark);
}

// Picks the pending events that order a full sync and passes their types to the download. Only
// KVInternalEventTypeFullSync also clears the mark for both directions: together with a
// KVInternalEventTypeOptionSync both types are passed and the mark becomes invalid, while the
// latter alone leaves the mark as it was.
void KVSyncService::setFullSyncInstructions()
{
    QList<KVLocalUserInformation> events;
    database()->loadAllNonProcessedUserInformationEvents(events);
    m_fullSyncInstructions.clear();
    QList<KVConnection::KVInternalEventType> types;
    for (const KVLocalUserInformation& event : qAsConst(events)) {
        if (!ordersFullSync(event.getEventType()))
            continue;
        // Remembered here and marked as processed only after success, so a failed run leaves them
        // pending.
        m_fullSyncInstructions.append(event);
        types.append(event.getEventType());
    }
    if (types.contains(KVConnection::KVInternalEventTypeFullSync)) {
        m_previousSyncMark = QDateTime();
        m_pDownload->setLastSyncTimestamp(m_previousSyncMark);
        m_pUpload->setLastSyncTimestamp(m_previousSyncMark);
    }
    m_pDownload->setFullSyncInstructions(types);
}

// The answer is only kept: a mark stored before the data are merged would skip them after a failure.
void KVSyncService::storeNewSyncTimestamp()
{
    connect(client(), SIGNAL(signalServerTimeUTCReceived(QDateTime)), this, SLOT(slotServerTimeUTCReceived(QDateTime)),
            Qt::UniqueConnection);
    client()->ping();
}

void KVSyncService::slotServerTimeUTCReceived(QDateTime time)
{
    disconnect(client(), SIGNAL(signalServerTimeUTCReceived(QDateTime)), this,
               SLOT(slotServerTimeUTCReceived(QDateTime)));
    if (m_running)
        m_newSyncMark = time;
}

void KVSyncService::slotDLSyncFinishedSuccessfully()
{
    emit signalDLSyncSuccessful();
    m_pUpload->setDBInstance(database());
    m_pUpload->startUploadSync();
}

// The mark is stored before the run counts as a success. Without a server time, or if storing
// fails, the run is reported as failed although the data went through; the old mark stays, and the
// next run covers the same span again.
void KVSyncService::slotUploadSyncFinishedSuccessfully()
{
    if (!m_newSyncMark.isValid()) {
        slotDLSyncFailed(KVLanguageText::ui(KVTextId::SyncNoServerTime));
        return;
    }
    if (!storeSyncMark()) {
        slotDLSyncFailed(KVLanguageText::ui(KVTextId::SyncMarkNotStored));
        return;
    }
    // Comes first, so that listeners of the signals below find isActive() false and can start
    // another run.
    endRun();
    markFullSyncInstructionsProcessed();
    refreshTodaysLearningHistory();
    emit signalSyncSuccessful();
    emit signalSyncFinished();
}

bool KVSyncService::storeSyncMark()
{
    KVSyncTimestampObject record;
    record.setSyncTimestamp(m_newSyncMark);
    record.setSyncComment(KVLanguageText::sys(KVTextId::SyncMarkComment).arg(m_newSyncMark.toString()));
    return database()->storeSync(record);
}

void KVSyncService::markFullSyncInstructionsProcessed()
{
    for (KVLocalUserInformation& event : m_fullSyncInstructions) {
        event.setEventIsProcessed(true);
        event.setProcessedDate(QDateTime::currentDateTimeUtc());
        database()->setUserInformationEventsProcessed(event);
    }
    m_fullSyncInstructions.clear();
}

// Merged data may have moved cards between boxes, so today's counts of this device are taken anew
// for each learning method. A method without a history for today is passed over, and a count that
// fails leaves the stored figures alone.
void KVSyncService::refreshTodaysLearningHistory()
{
    QString device = KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
    for (const KVLearningMethod& method : KVLearningMethod::getAllLearningMethods()) {
        KVLearningHistory history;
        if (!database()->loadLearningHistoryForToday(&history, method.getID(), device, 0))
            continue;
        KVLogger::instance()->logInformation(KVLanguageText::sys(KVTextId::LogSyncUpdatingHistory).arg(method.getName()));
        if (!database()->retrieveNumberOfFilecardsInBoxes(history.getCardsInBoxMapRef(), method.getID(), QDateTime(),
                                                          0)) {
            KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogSyncBoxCountFailed));
            continue;
        }
        history.setModified(true);
        if (!database()->storeLearningHistory(&history, 1, device, true))
            KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogSyncHistoryNotStored));
    }
}

// Every end of a run, success or failure: nothing of it may answer later.
void KVSyncService::endRun()
{
    m_running = false;
    // Drops every connection from the client to this object. The constructor makes none of them,
    // so the next run connects anew what its steps need.
    disconnect(client(), nullptr, this, nullptr);
    disconnect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
               SLOT(slotHandleError(ErrorObject*)));
    client()->clearAllLists();
    m_pUpload->clear();
}

// ---- Failures ----

void KVSyncService::slotDLSyncFailed(QString message)
{
    // Serves the failures before the upload and also those of the mark after it. This path emits
    // signalSyncFailed alone, without signalSyncFinished.
    endRun();
    emit signalSyncFailed(message);
}

void KVSyncService::slotUploadSyncFailed(QString message)
{
    endRun();
    emit signalSyncFailed(message);
    emit signalSyncFinished();
}

void KVSyncService::slotUploadSyncFailedQuotaExceeded(QString message, KVSynchronizerUpload::KVQuotaExceedType type)
{
    endRun();
    emit signalQuotaExceeded(message, type);
    emit signalSyncFinished();
}

void KVSyncService::slotDatabaseVersionInvalid()
{
    endRun();
    emit signalDatabaseVersionInvalid();
}

void KVSyncService::slotProgressUpdated(qlonglong received, qlonglong total)
{
    emit signalDownloadProgress(received, total);
}

// The first fitting case decides. Each branch ends the run, but the signals differ: an
// incompatible database gives signalDatabaseVersionInvalid, refused credentials
// signalSyncRequiresReauthentication, and the others signalSyncFailed with a message of their own.
void KVSyncService::slotHandleError(ErrorObject* error)
{
    error->setHandledBy(QStringLiteral("KVSyncService"), QStringLiteral("slotHandleError"), true);
    KVErrorService* errors = KVErrorService::getInstance();
    if (errors->isKnownServerError(KVErrorService::ACCOUNT_LOCKED)
        || errors->isKnownServerError(KVErrorService::USER_DEACIVATED)) {
        KVLogger::instance()->logInformation(KVLanguageText::sys(KVTextId::LogSyncUserLocked));
        slotDLSyncFailed(KVLanguageText::ui(KVTextId::SyncAccountLocked));
    } else if (errors->isKnownServerError(KVErrorService::DB_VERSION_INCOMPATIBLE)) {
        slotDatabaseVersionInvalid();
    } else if (errors->isKnownServerError(KVErrorService::BAD_CREDENTIALS)
               || errors->getLastError().getErrorCode() == QNetworkReply::AuthenticationRequiredError) {
        KVLogger::instance()->logWarning(KVLanguageText::sys(KVTextId::LogSyncReauthentication));
        endRun();
        // Set before the signal, as a listener may start the next run at once;
        // slotUserIDDownloaded then acts on it.
        m_reauthenticationPending = true;
        emit signalSyncRequiresReauthentication();
    } else if (errors->getLastError().isNetworkError()) {
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogSyncServerUnreachable));
        slotDLSyncFailed(KVLanguageText::ui(KVTextId::SyncServerUnreachable).arg(KVApplicationName));
    } else {
        // No case fits: the run still ends, with the general message.
        KVLogger::instance()->logWarning(KVLanguageText::sys(KVTextId::LogSyncErrorNotHandled));
        slotDLSyncFailed(KVLanguageText::ui(KVTextId::DownloadFailed));
    }
}

// ---- Questions before a run ----

bool KVSyncService::checkIfUserShouldSync(QWidget* parent)
{
    if (m_running)
        return false;
    KVUser* user = KVUserController::instance()->getCurrentUser();
    database()->loadUser(1, *user);
    // The time of the last question is at hand; the changed cards are counted.
    const qint64 now = KVClock::instance()->currentMSecsSinceEpoch();
    // The time check comes before the count and spares it: a question 20 hours ago gives 72000000,
    // less than 86400000, and returns false; after 30 hours, 108000000, the changed cards are
    // counted.
    if (now - user->getLastSyncTryMSecondsSince1970() < AskAgainAfterMilliseconds)
        return false;
    const qint64 maximum = KVApplicationSettings::instance()->getMaximumChangedCardsCount();
    if (!database()->changedFilecardsGreaterThan(int(maximum)))
        return false;
    const bool yes = KVInputDialog::showMessageWithTwoChoices(
        parent, KVLanguageText::ui(KVTextId::SyncQuestionTitle).arg(KVApplicationName),
        KVLanguageText::ui(KVTextId::SyncQuestionText).arg(KVApplicationName),
        KVLanguageText::ui(KVTextId::SyncQuestionYes), KVLanguageText::ui(KVTextId::SyncQuestionNo), false);
    // Recorded for yes and no alike, so a refusal also rests for a day.
    user->setLastSyncTryMSecondsSince1970(now);
    // Unstored, the question merely comes again at the next quit.
    if (!database()->storeUser(user))
        KVLogger::instance()->logError(
            QStringLiteral("KVSyncService: the time of the sync question could not be stored."));
    return yes;
}

// A server that cannot tell lets the run go, also one that refuses the
// question (a newer database version): the run then meets that refusal and
// reports it. Documents the user declines refuse the run and leave the
// account as it was.
bool KVSyncService::checkLegalVersion()
{
    // serverAnswered() is consulted only after execute() gave false, to tell a real no from
    // silence. A real no leads to the question, and a user who agrees still needs the confirmation
    // to succeed, or the run is refused.
    if (m_pLegalController->execute() || !m_pLegalController->serverAnswered())
        return true;
    if (!KVLegalsChangedDialog::askUser())
        return false;
    return m_pLegalController->confirmUserForLatestLegals(true);
}
