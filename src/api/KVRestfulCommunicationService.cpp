/*
 * Sends the client's REST requests and turns the replies into signals. An operation fills a
 * Request, and send() or open() completes it and gets an accessor for it; the reply comes back to
 * slotNetworkAccessCompleted(), which branches by request method and then by function type.
 * Uploaded records wait in one queue per kind until their reply. New records go up in two steps: a
 * create request fetches their cloud ids, then an update carries their contents, and only the
 * update's reply signals completion. Failed and unreadable replies go to KVErrorService.
 */
#include "KVRestfulCommunicationService.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "KVAnswerStatistics.h"
#include "KVCategory.h"
#include "KVCommunicationUserService.h"
#include "KVConfig.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDiskFullWatch.h"
#include "KVDeviceEntity.h"
#include "KVErrorService.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVIODevice.h"
#include "KVInputDialog.h"
#include "KVJsonParser.h"
#include "KVLanguageText.h"
#include "KVLearnSelection.h"
#include "KVLearningHistory.h"
#include "KVLegalDocumentService.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVRequestBody.h"
#include "KVServerAccountData.h"
#include "KVServerIdList.h"
#include "KVServerUrlProvider.h"
#include "KVServiceAccessor.h"
#include "KVSettingsService.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/dao-cards.h"
#include "texts/dao-lessons.h"
#include "texts/database.h"
#include "texts/rest-client.h"


namespace {

KVJsonParser* parser()
{
    return KVJsonParser::getInstance();
}

KVDatabase* database()
{
    return KVDAOService::getDatabase();
}

QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}

QString sys(qint64 id)
{
    return KVLanguageText::sys(id);
}

// handlePostResponse() tells the two steps of an upload apart by these alone: 201 brings the ids
// of a create, 200 confirms an update.
const int HttpOk = 200;
const int HttpCreated = 201;
const int HttpNotModified = 304;

} // namespace

KVRestfulCommunicationService::KVRestfulCommunicationService()
{
    // The string-based connect compares the signature texts at run time. If the argument type is
    // renamed in only one of the places, the code still compiles, but the connection fails and
    // server messages are no longer shown.
    qDebug("Restful communication service instantiated.");
    connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
            SLOT(processServerUserMessage(ErrorObject*)));
}

KVRestfulCommunicationService::~KVRestfulCommunicationService() = default;

KVRestfulCommunicationService* KVRestfulCommunicationService::instance()
{
    // Built on the first call, which is also when the connection to the error service is made; it
    // lives until the program ends.
    static KVRestfulCommunicationService service;
    return &service;
}

// ---- The frame ----

void KVRestfulCommunicationService::setBaseUrl(QString url)
{
    KVServerUrlProvider::instance()->setBaseUrl(url);
}

QString KVRestfulCommunicationService::getBaseUrl() const
{
    return KVServerUrlProvider::instance()->getBaseUrl();
}

// The queues hold plain pointers, so this drops the entries and deletes no record. An upload
// answered with an unexpected status leaves its records queued; unless they are cleared here, the
// next reply of that kind is matched against them too. An update reply that arrives after the
// clearing signals an empty list.
void KVRestfulCommunicationService::clearAllLists()
{
    m_categoriesToCreate.clear();
    m_categoriesToUpdate.clear();
    m_lessonsToCreate.clear();
    m_lessonsToUpdate.clear();
    m_filecardsToCreate.clear();
    m_filecardsToUpdate.clear();
    m_mediaToCreate.clear();
    m_mediaToUpdate.clear();
    m_userdataToCreate.clear();
    m_userdataToUpdate.clear();
    m_notesToCreate.clear();
    m_notesToUpdate.clear();
    m_selectionsToUpdate.clear();
    m_learningMethodsToUpdate.clear();
    m_historiesToUpdate.clear();
    m_statisticsToUpdate.clear();
    m_optionsToUpdate.clear();
}

int KVRestfulCommunicationService::getSizeOfAccessoren() const
{
    return currentAccessors().size();
}

void KVRestfulCommunicationService::setConnectionState(KVConnection::KVConnectionState state)
{
    m_connectionState = state;
}

KVConnection::KVConnectionState KVRestfulCommunicationService::getConnectionState() const
{
    return m_connectionState;
}

// The server's own words for the user; shown as text, never as markup.
void KVRestfulCommunicationService::processServerUserMessage(ErrorObject* eo)
{
    if (!eo || eo->getUserMessage().isEmpty())
        return;
    KVInputDialog::showMessage(nullptr, text(KVTextId::ServerMessageTitle), eo->getUserMessage().toHtmlEscaped(),
                               text(KVTextId::ServerMessageConfirm), KVErrorObj());
}

// Blocks the caller in a nested event loop until the signal comes or the time runs out, and
// returns true for the signal, false for the timeout. The connection is made here, so a signal
// emitted before the call is missed and the full time passes. With 5000 ms and a signal after 1200
// ms the result is true.
bool KVRestfulCommunicationService::waitForSignal(QObject* object, const char* signal, int milliseconds)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(milliseconds);
    connect(object, signal, &loop, SLOT(quit()));
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start();
    // Every kind of event is processed meanwhile, user input included, so other slots of the
    // program can run before this returns.
    loop.exec(QEventLoop::AllEvents);
    // A single-shot timer turns inactive when it fires, so one that still runs means the signal
    // ended the loop.
    return timer.isActive();
}

// Completes the request in place: the user id goes into its parameters, the hardware id into its
// headers. A caller that sends by itself must therefore pass this same request on to
// sendRequest(). Returns null, with the request unchanged, when there is no accessor to be had.
KVServiceAccessor* KVRestfulCommunicationService::open(KVConnection::KVRequestMethod method, Request& request)
{
    KVServiceAccessor* accessor = prepareAcessor(method, this);
    if (!accessor)
        return nullptr;
    if (request.withUserId)
        setUserID(request.params);
    if (request.withHardwareId)
        setHardwareID(request.headers);
    accessor->setModifiedSinceHeader(request.modifiedSince);
    accessor->setRequestTag(request.tag);
    return accessor;
}

// Takes the request by value, so the ids that open() adds do not reach the caller's copy. The
// accessor returned only tells that the request was handed over; the outcome arrives later in
// slotNetworkAccessCompleted(). Null means that nothing was sent.
KVServiceAccessor* KVRestfulCommunicationService::send(KVConnection::KVRequestMethod method,
                                                       KVFunctionType functionType, Request request,
                                                       const QByteArray& body)
{
    KVServiceAccessor* accessor = open(method, request);
    if (accessor)
        accessor->sendRequest(request.service, functionType, request.params, request.headers, body);
    return accessor;
}

KVServiceAccessor* KVRestfulCommunicationService::get(KVFunctionType functionType, Request request)
{
    return send(KVConnection::KVRequestMethodGet, functionType, std::move(request));
}

// The date travels in the modified-since header that open() sets. When nothing is newer the server
// can answer 304, which handleDownloadReply() reports apart from an empty list.
void KVRestfulCommunicationService::downloadModified(KVFunctionType functionType, const QDateTime& modifiedSince)
{
    Request request;
    request.modifiedSince = modifiedSince;
    get(functionType, request);
}

// Asks the server for as many new ids as there are records; the contents do not go up yet. The
// order in the queue matters, since assignCreatedIds() pairs ids and records by position. One
// create per kind may be under way: if 2 more records join 3 that still wait, the first reply
// brings 3 ids for 5 records and is refused.
template <typename Record>
void KVRestfulCommunicationService::create(QQueue<Record*>& queue, const QList<Record*>& records,
                                           KVFunctionType functionType)
{
    for (Record* record : records)
        queue.enqueue(record);
    Request request;
    // Three records give "number" the value 3; it is all the server learns about them in this
    // step.
    request.params.insert(QStringLiteral("number"), QString::number(records.size()));
    send(KVConnection::KVRequestMethodPost, functionType, request);
}

// The records must be those written into the body, because the reply's signal presents the whole
// queue as uploaded. They stay queued until a reply with status 200 takes them out.
template <typename Record>
void KVRestfulCommunicationService::update(QQueue<Record*>& queue, const QList<Record*>& records,
                                           KVFunctionType functionType, const QByteArray& body)
{
    for (Record* record : records)
        queue.enqueue(record);
    send(KVConnection::KVRequestMethodPost, functionType, Request(), body);
}

// Empties the queue and returns what was in it. In a call such as emit signal(takeAll(queue)) this
// happens before any slot runs, so a slot that starts the next upload of the same kind adds to an
// empty queue.
template <typename Record>
QList<Record*> KVRestfulCommunicationService::takeAll(QQueue<Record*>& queue)
{
    QList<Record*> records = queue;
    queue.clear();
    return records;
}

// Every QObject has an objectName property, which is no part of a record's data. An empty list
// stands for this default; a list with names is returned as it is, without objectName being added
// to it.
QStringList KVRestfulCommunicationService::withObjectName(const QStringList& ignoredProperties)
{
    return ignoredProperties.isEmpty() ? QStringList{QStringLiteral("objectName")} : ignoredProperties;
}

// Covers the whole 2xx range, so 204 passes and 304 does not. Uploads are held to the exact codes
// 200 and 201 instead.
bool KVRestfulCommunicationService::isSuccess(KVHttpAttribute code)
{
    return code >= 200 && code <= 299;
}

// The code is mostly an HTTP status, but mediaUploadDevice() passes a function type for a file it
// cannot offer.
void KVRestfulCommunicationService::reportError(int code, const QString& userMessage)
{
    KVErrorService::getInstance()->handleError(
        new KVErrorObj(code, QString(), KVErrorObj::SourceNetwork, userMessage));
}

// The body itself may hold the user's cards: only what it was is logged.
void KVRestfulCommunicationService::reportMalformedReply(KVFunctionType functionType)
{
    KVLogger::instance()->logError(
        QStringLiteral("KVRestfulCommunicationService: unreadable reply of function type %1").arg(functionType));
    // The function type takes the place where other reports carry the HTTP status, so the number
    // can be read only together with the error's source.
    KVErrorService::getInstance()->handleError(new KVErrorObj(functionType, QStringLiteral("MALFORMED_REPLY"),
                                                              KVErrorObj::SourceMalformedReply,
                                                              text(KVTextId::UnreadableReply)));
}

// ---- Dispatch ----

void KVRestfulCommunicationService::slotNetworkAccessCompleted(
    KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes, KVFunctionType functionType,
    const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs)
{
    // Cleared before the reply is handled, so that an error found afterwards belongs to this reply
    // and not to an earlier one.
    KVErrorService::getInstance()->setNoError();
    switch (accessor->getRequestMethod()) {
    case KVConnection::KVRequestMethodGet:
        handleGetResponse(accessor, code, bytes, functionType, rawHeaderPairs);
        break;
    case KVConnection::KVRequestMethodPost:
        handlePostResponse(accessor, code, bytes, functionType, rawHeaderPairs);
        break;
    case KVConnection::KVRequestMethodPut:
        handlePutResponse(accessor, code, bytes, functionType, rawHeaderPairs);
        break;
    }
    // Released last: the video address handler still reads the accessor's tag, and a create
    // handler sends its follow-up update before this line is reached.
    freeCurrentAccessor(accessor, this);
}

void KVRestfulCommunicationService::handleGetResponse(KVServiceAccessor* accessor, KVHttpAttribute code,
                                                      const QByteArray& bytes, KVFunctionType functionType,
                                                      const QList<QNetworkReply::RawHeaderPair>&)
{
    // The address names no medium: the request's tag tells whose it is.
    if (functionType == KVConnection::KVFunctionTypeGetVideostreamingUrl) {
        // The body is the plain address. It is signalled twice, once alone and once with the
        // medium's id, for receivers of either form; the tag "42" that getVideostreamingUrl() set
        // comes back here as 42.
        const QString url = QString::fromUtf8(bytes);
        emit signalVideostreamingUrlLoaded(url);
        emit signalVideostreamingUrlLoaded(accessor->requestTag().toLongLong(), url);
        return;
    }
    // Each handler returns true for a function type it knows, even when the body was unreadable
    // and an error was reported. The first true ends the search, so a type given a case in two
    // handlers would reach only the earlier one. Only a type unknown to all three gets logged
    // below.
    if (handleAccountReply(functionType, bytes, code) || handleDownloadReply(functionType, bytes, code)
        || handleBlockTransferReply(functionType, bytes))
        return;
    KVLogger::instance()->logError(sys(KVTextId::LogGetReplyWithoutCase).arg(functionType));
}

void KVRestfulCommunicationService::handlePostResponse(KVServiceAccessor*, KVHttpAttribute code,
                                                       const QByteArray& bytes, KVFunctionType functionType,
                                                       const QList<QNetworkReply::RawHeaderPair>&)
{
    // A waiting upload would never end on a reply that emits nothing.
    if (code != HttpOk && code != HttpCreated) {
        reportError(code, sys(KVTextId::UnexpectedPostStatus));
        return;
    }
    if (code == HttpCreated)
        handleCreateReply(functionType, bytes);
    else
        handleUpdateReply(functionType, bytes);
}

// PUT requests that the switch has no case for end without a signal, so a new operation that a
// caller waits for needs a case here.
void KVRestfulCommunicationService::handlePutResponse(KVServiceAccessor*, KVHttpAttribute code,
                                                      const QByteArray& bytes, KVFunctionType functionType,
                                                      const QList<QNetworkReply::RawHeaderPair>&)
{
    if (code != HttpOk) {
        reportError(code, sys(KVTextId::UnexpectedPutStatus));
        return;
    }
    switch (functionType) {
    case KVConnection::KVFunctionTypeUpdateUserpassword:
        emit signalUserpasswordSuccessfullyUpdated();
        break;
    case KVConnection::KVFunctionTypeCreateOrUpdateDevice:
        emit signalDeviceCreatedOrUpdated();
        break;
    case KVConnection::KVFunctionTypeUpdateMediaEntityAsOctet:
    case KVConnection::KVFunctionTypeUpdateMediaEntityAsOctetUnencrypted:
        // The reply does not name its medium, so the one queued first is taken as the one now
        // stored; uploads must be answered in the order they were sent. With nothing queued the
        // signal still goes out, with a null pointer, so receivers have to check for null.
        if (m_mediaToUpdate.isEmpty()) {
            KVLogger::instance()->logWarning(QStringLiteral(
                "KVRestfulCommunicationService::handlePutResponse UpdateMediaAsOctet: No media object found"));
            emit signalSingleMediaUpdated(nullptr);
        } else {
            emit signalSingleMediaUpdated(m_mediaToUpdate.dequeue());
        }
        break;
    case KVConnection::KVFunctionTypeConfirmUserForLegals: {
        // The version stands for the whole result: -1 means that the confirmation failed, another
        // number is the version now confirmed.
        const int version = parser()->parseCurrentLegalVersion(bytes);
        if (version == -1)
            emit signalLegalConfirmationFailed();
        else
            emit signalLegalsSuccessfullyConfirmed(version);
        break;
    }
    default:
        break;
    }
}

// ---- Account, device, legal and other operations ----

void KVRestfulCommunicationService::registerUser(KVServerAccountData& userData, QStringList ignoredProperties)
{
    Request request;
    // The server assigns the user id in its reply, so there is none to send yet.
    // handleCreateReply() stores it together with the token.
    request.withUserId = false;
    send(KVConnection::KVRequestMethodPost, KVConnection::KVFunctionTypeRegisterUser, request,
         KVRequestBody::object(&userData, ignoredProperties));
}

void KVRestfulCommunicationService::registerUser(KVServerAccountData& userData)
{
    registerUser(userData, withObjectName({}));
}

// Asks for the cloud id that belongs to a user name, so the request cannot carry the id itself.
// The hardware id is put among the parameters here, where other requests have it in a header.
KVServiceAccessor* KVRestfulCommunicationService::loadUserIDByName(QString username)
{
    Request request;
    request.withUserId = false;
    request.params.insert(QStringLiteral("username"), username);
    setHardwareID(request.params);
    return get(KVConnection::KVFunctionTypeLoadUserIDByName, request);
}

// Sends neither a user id nor a name, only the hardware id as a parameter. The name that comes
// back is stored as the account's e-mail address.
KVServiceAccessor* KVRestfulCommunicationService::loadUserNameByCookie()
{
    Request request;
    request.withUserId = false;
    setHardwareID(request.params);
    return get(KVConnection::KVFunctionTypeLoadUserNameByCookie, request);
}

void KVRestfulCommunicationService::downloadUser()
{
    get(KVConnection::KVFunctionTypeDownloadUser, Request());
}

KVServiceAccessor* KVRestfulCommunicationService::downloadUserRegistrationID()
{
    return get(KVConnection::KVFunctionTypeDownloadUserRegistrationID, Request());
}

// The server reads the raw body as UTF-8; the password rule keeps the new
// password within Latin-1, so that the credentials can carry it later.
void KVRestfulCommunicationService::updateUserpassword(QString password)
{
    send(KVConnection::KVRequestMethodPut, KVConnection::KVFunctionTypeUpdateUserpassword, Request(),
         password.toUtf8());
}

void KVRestfulCommunicationService::resendUserpassword(QString email)
{
    Request request;
    // The address travels under the name "username", as it does in loadUserIDByName().
    request.params.insert(QStringLiteral("username"), email);
    get(KVConnection::KVFunctionTypeResendUserpassword, request);
}

// One PUT serves both a new and a known device. The hardware id goes into the parameters, besides
// the description in the body.
KVServiceAccessor* KVRestfulCommunicationService::createOrUpdateDevice(KVDeviceEntity& device,
                                                                       QStringList ignoredProperties)
{
    Request request;
    setHardwareID(request.params);
    return send(KVConnection::KVRequestMethodPut, KVConnection::KVFunctionTypeCreateOrUpdateDevice, request,
                KVRequestBody::object(&device, ignoredProperties));
}

KVServiceAccessor* KVRestfulCommunicationService::createOrUpdateDevice(KVDeviceEntity& device)
{
    return createOrUpdateDevice(device, withObjectName({}));
}

KVServiceAccessor* KVRestfulCommunicationService::logOut()
{
    return get(KVConnection::KVFunctionTypeLogOut, Request());
}

KVServiceAccessor* KVRestfulCommunicationService::isServerInMaintenanceMode()
{
    return get(KVConnection::KVFunctionTypeIsServerInMaintenanceMode, Request());
}

// The answer is the status itself: handleAccountReply() signals it unchanged, so the receiver has
// to tell the codes apart.
void KVRestfulCommunicationService::validateUser()
{
    get(KVConnection::KVFunctionTypeValidateUser, Request());
}

void KVRestfulCommunicationService::confirmUser(QString token)
{
    Request request;
    request.params.insert(QStringLiteral("token"), token);
    request.params.insert(QStringLiteral("registrationType"), QStringLiteral("REGISTRATION"));
    get(KVConnection::KVFunctionTypeConfirmUser, request);
}

// Has no body; the version that is now confirmed comes back in the reply and is read in
// handlePutResponse().
void KVRestfulCommunicationService::confirmUserForLegals()
{
    send(KVConnection::KVRequestMethodPut, KVConnection::KVFunctionTypeConfirmUserForLegals, Request());
}

// Tells the server which version the client holds as confirmed. The reply is read by
// handleLegalStateReply(), which also stores the new documents when the confirmation is out of
// date.
KVServiceAccessor* KVRestfulCommunicationService::checkCurrentLegalConfirmation(int confirmedVersion)
{
    Request request;
    request.params.insert(QStringLiteral("legalVersion"), QString::number(confirmedVersion));
    return get(KVConnection::KVFunctionTypeCheckCurrentLegalConfirmation, request);
}

void KVRestfulCommunicationService::getLatestLegalDocuments()
{
    // Goes out with neither a user id nor a hardware id, so it does not depend on an account being
    // known.
    Request request;
    request.withUserId = false;
    request.withHardwareId = false;
    get(KVConnection::KVFunctionTypeGetLatestLegalDocuments, request);
}

void KVRestfulCommunicationService::loadAllNews()
{
    // News has a service address of its own. Both news requests end in storeNews().
    Request request;
    request.service = KVConnection::KVRequestServiceTypeNews;
    get(KVConnection::KVFunctionTypeLoadAllNews, request);
}

void KVRestfulCommunicationService::loadLatestNews(int amount)
{
    Request request;
    request.service = KVConnection::KVRequestServiceTypeNews;
    request.params.insert(QStringLiteral("amount"), QString::number(amount));
    get(KVConnection::KVFunctionTypeLoadLatestNews, request);
}

void KVRestfulCommunicationService::getVideostreamingUrl(qlonglong mediaCloudID)
{
    Request request;
    request.params.insert(QStringLiteral("mediaID"), QString::number(mediaCloudID));
    // The id is sent twice on purpose: as a parameter for the server, and as the tag that gives
    // the reply back its medium.
    request.tag = QString::number(mediaCloudID);
    get(KVConnection::KVFunctionTypeGetVideostreamingUrl, request);
}

// The reply's body is the sharing code itself as plain text, which is signalled without parsing.
void KVRestfulCommunicationService::createLessonSharingToken(qlonglong lessonCloudID)
{
    Request request;
    request.service = KVConnection::KVRequestServiceTypeSharing;
    request.params.insert(QStringLiteral("lessonID"), QString::number(lessonCloudID));
    get(KVConnection::KVFunctionTypeCreateLessonSharingToken, request);
}

void KVRestfulCommunicationService::getUserQuotaStatistic()
{
    get(KVConnection::KVFunctionTypeGetUserQuotaStatistic, Request());
}

// Handles the replies that concern the account, the device's session, legal texts and news.
// Returns false only for a function type without a case, so that the next handler is tried; an
// unreadable body still counts as handled, because the error has been reported. The status is used
// only for the user validation.
bool KVRestfulCommunicationService::handleAccountReply(KVFunctionType functionType, const QByteArray& bytes,
                                                       KVHttpAttribute code)
{
    switch (functionType) {
    case KVConnection::KVFunctionTypePing: {
        qlonglong time = 0;
        // The body is a count of milliseconds since 1970 in UTC: 1500 is one and a half seconds
        // after midnight on 1 January 1970. An unreadable time is not signalled, since a wrong
        // clock would mislead whoever compares dates with it.
        if (parser()->readServerTimeUTC(bytes, time))
            emit signalServerTimeUTCReceived(QDateTime::fromMSecsSinceEpoch(time, Qt::UTC));
        else
            reportMalformedReply(functionType);
        return true;
    }
    case KVConnection::KVFunctionTypeLogOut:
        KVLogger::instance()->logDebug(sys(KVTextId::LogUserLoggedOut));
        emit signalUserLoggedOut();
        return true;
    case KVConnection::KVFunctionTypeLoadUserIDByName: {
        QString userId;
        // On an unreadable id the one stored so far stays, and no signal goes out.
        if (!parser()->readUserID(bytes, userId)) {
            reportMalformedReply(functionType);
            return true;
        }
        // Stored before the signal, so that slots already find the new id.
        storeUserCloudId(userId);
        emit signalUserIDDownloaded();
        return true;
    }
    case KVConnection::KVFunctionTypeDownloadUser:
        handleDownloadedUser(bytes);
        return true;
    case KVConnection::KVFunctionTypeDownloadUserRegistrationID: {
        QString registrationId;
        if (!parser()->readRegistrationID(bytes, registrationId)) {
            reportMalformedReply(functionType);
            return true;
        }
        KVCommunicationUserService::getInstance()->setRegistrationID(registrationId);
        emit signalUserRegistrationIDDownloaded();
        return true;
    }
    case KVConnection::KVFunctionTypeResendUserpassword:
        emit signalUserpasswordSuccessfullyResend();
        return true;
    case KVConnection::KVFunctionTypeCheckCurrentLegalConfirmation:
        handleLegalStateReply(bytes);
        return true;
    case KVConnection::KVFunctionTypeGetLatestLegalDocuments: {
        QList<KVConnection::KVLegalDocument> documents = parser()->parseLegalDocuments(bytes);
        // These go to the legal document service, whereas handleLegalStateReply() writes the
        // documents it receives into the database.
        KVLegalDocumentService::instance()->storeLegalDocumentsInternally(documents);
        emit signalLatestLegalDocumentsLoaded();
        return true;
    }
    case KVConnection::KVFunctionTypeGetUserQuotaStatistic: {
        QMap<KVConnection::KVQuotaStatistic, qlonglong> statistic;
        parser()->parseUserQuotaStatistic(bytes, statistic);
        emit signalQuotaStatisticReceived(statistic);
        return true;
    }
    case KVConnection::KVFunctionTypeConfirmUser:
        emit signalEmailVerificated();
        return true;
    case KVConnection::KVFunctionTypeIsServerInMaintenanceMode: {
        // False is what gets signalled when the parser sets nothing, so such a reply does not
        // announce maintenance.
        bool maintenance = false;
        parser()->parseServerMaintenanceState(bytes, maintenance);
        emit signalMaintenanceModeReceived(maintenance);
        return true;
    }
    case KVConnection::KVFunctionTypeLoadLatestNews:
    case KVConnection::KVFunctionTypeLoadAllNews:
        storeNews(bytes);
        return true;
    case KVConnection::KVFunctionTypeCreateLessonSharingToken:
        emit signalReceivedLessonSharingCode(QString::fromUtf8(bytes));
        return true;
    case KVConnection::KVFunctionTypeLoadUserNameByCookie: {
        QString name;
        if (!parser()->readUserName(bytes, name)) {
            reportMalformedReply(functionType);
            return true;
        }
        // The parser accepts only a name that is an e-mail address, which is why it can be stored
        // as one.
        KVCommunicationUserService::getInstance()->setEmail(name);
        emit signalUserNameDownloaded();
        return true;
    }
    case KVConnection::KVFunctionTypeValidateUser:
        // Signalled whatever the status is, because a refusal is an answer here and not a failure.
        emit signalValidateUserResult(code);
        return true;
    default:
        return false;
    }
}

// The id is kept in two places that must agree: the account used for communication and the current
// user. Before a user is logged in there is only the first.
void KVRestfulCommunicationService::storeUserCloudId(const QString& cloudId)
{
    KVCommunicationUserService::getInstance()->setUserCloudID(cloudId);
    if (KVUser* user = KVUserController::instance()->getCurrentUser())
        user->setUserCloudID(cloudId);
}

// Replaces the stored account data by the downloaded data. The reply is read into a separate
// record first, so an unreadable one leaves the account as it was.
void KVRestfulCommunicationService::handleDownloadedUser(const QByteArray& bytes)
{
    KVCommunicationUserService* account = KVCommunicationUserService::getInstance();
    const QString heldPassword = account->getPassword();
    KVServerAccountData downloaded;
    if (!parser()->readServerAccountUserEntity(bytes, downloaded)) {
        reportMalformedReply(KVConnection::KVFunctionTypeDownloadUser);
        return;
    }
    // A reply may come without the password. The one held so far is put in, or else the account
    // data stored below would carry an empty password.
    if (downloaded.getPassword().isEmpty())
        downloaded.setPassword(heldPassword);
    account->setAccountData(downloaded);
    emit signalUserDownloaded();
}

// The one body is read up to three times: for the state, for the version and, when the user has
// not confirmed the latest version, for the documents. State and version are set before the
// signal, so slots can ask for either.
void KVRestfulCommunicationService::handleLegalStateReply(const QByteArray& bytes)
{
    const bool confirmed = parser()->parseCurrentLegalConfirmationState(bytes);
    const int version = parser()->parseCurrentLegalVersion(bytes);
    setCurrentLegalVersionConfirmed(confirmed);
    setCurrentLegalVersion(version);
    if (!confirmed) {
        // Parsed before the table is cleared; the clearing then keeps texts of the previous
        // version from standing beside the new ones.
        const QList<KVConnection::KVLegalDocument> documents = parser()->parseLegalDocuments(bytes);
        database()->clearLegalDocumentation();
        for (KVConnection::KVLegalDocument document : documents)
            database()->insertLatestLegalDocumentation(document.language, document.type, document.text);
    }
    emit signalUserHasConfirmedLatestLegalVersion(confirmed, version);
}

// The database is updated before the signal, which carries no news itself: receivers read the
// items from there.
void KVRestfulCommunicationService::storeNews(const QByteArray& bytes)
{
    QList<KVNews> news = parser()->parseNewsList(bytes);
    database()->updateAllNewsItems(news);
    emit signalNewsLoaded();
}

// ---- Synchronisation operations ----

void KVRestfulCommunicationService::ping()
{
    // Uses the base service address and no user id, so it works without an account. The reply is
    // the server's clock.
    Request request;
    request.service = KVConnection::KVRequestServiceTypeBase;
    request.withUserId = false;
    get(KVConnection::KVFunctionTypePing, request);
}

// The map is only read. Success is signalled without a list, so the caller has to remember which
// deletions it announced.
void KVRestfulCommunicationService::predeleteObjectsOnServer(KVDeletedSyncObjectsMap& map)
{
    send(KVConnection::KVRequestMethodPost, KVConnection::KVFunctionTypePredeleteObjectsOnServer, Request(),
         KVRequestBody::deletedObjects(map));
}

void KVRestfulCommunicationService::downloadCategoryListOnlyModified(QDateTime modifiedSince)
{
    downloadModified(KVConnection::KVFunctionTypeDownloadCategoryListOnlyModified, modifiedSince);
}

// Sends only the number of categories. When the ids arrive, handleCreateReply() passes the same
// records to updateCategoryList(), so the caller hears of them through
// signalCategoriesCreatedOrUpdated, just as after an update. The other create operations work the
// same way, each with the update of its kind.
void KVRestfulCommunicationService::createCategories(KVCategoryList categories)
{
    create(m_categoriesToCreate, categories, KVConnection::KVFunctionTypeCreateCategories);
}

// The body is complete before the request is queued, so later changes to the records do not reach
// the server with this request.
void KVRestfulCommunicationService::updateCategoryList(KVCategoryList categories, QStringList ignoredProperties)
{
    update(m_categoriesToUpdate, categories, KVConnection::KVFunctionTypeUpdateCategoryList,
           KVRequestBody::list(categories, ignoredProperties));
}

void KVRestfulCommunicationService::updateCategoryList(KVCategoryList categories)
{
    updateCategoryList(categories, withObjectName({}));
}

void KVRestfulCommunicationService::downloadLessonListOnlyModified(QDateTime modifiedSince)
{
    downloadModified(KVConnection::KVFunctionTypeDownloadLessonListOnlyModified, modifiedSince);
}

void KVRestfulCommunicationService::createLessons(KVLessonList lessons)
{
    create(m_lessonsToCreate, lessons, KVConnection::KVFunctionTypeCreateLessons);
}

// A top-level lesson goes without "parent_ref"; a child whose parent got its
// cloud id in an earlier request takes it from the database first.
void KVRestfulCommunicationService::updateLessonList(KVLessonList lessons, QStringList ignoredProperties)
{
    const QByteArray body = KVRequestBody::listLeavingOut(lessons, [&ignoredProperties](KVLesson* lesson) {
        // A fresh copy for each lesson: without it, one top-level lesson would make all lessons
        // after it lose their "parent_ref" too.
        QStringList leftOut = ignoredProperties;
        const QString parentReference = QStringLiteral("parent_ref");
        // A local parent key of 0 marks a top-level lesson.
        if (lesson->getParentlessonForeignkey() == 0) {
            if (!leftOut.contains(parentReference))
                leftOut.append(parentReference);
        } else if (lesson->getParentLessonCloudID() < 1) {
            // Writes the id into the record itself, so it is there for the JSON that follows and
            // for later use. A lesson whose parent id is already 1 or more needs no query.
            lesson->setParentLessonCloudID(
                database()->getCloudIDForLocalID(lesson->getParentlessonForeignkey(), sys(KVTextId::LessonTableName)));
        }
        return leftOut;
    });
    update(m_lessonsToUpdate, lessons, KVConnection::KVFunctionTypeUpdateLessonList, body);
}

void KVRestfulCommunicationService::updateLessonList(KVLessonList lessons)
{
    updateLessonList(lessons, withObjectName({}));
}

void KVRestfulCommunicationService::downloadFilecardListOnlyModified(QDateTime modifiedSince)
{
    downloadModified(KVConnection::KVFunctionTypeDownloadFilecardListOnlyModified, modifiedSince);
}

void KVRestfulCommunicationService::createFilecards(KVFilecardList filecards)
{
    create(m_filecardsToCreate, filecards, KVConnection::KVFunctionTypeCreateFilecards);
}

// Cards that could not be written neither go up nor come back as updated;
// when none could, nothing is sent and the caller goes on at once.
void KVRestfulCommunicationService::updateFilecardList(KVFilecardList filecards, QStringList ignoredProperties)
{
    // The queue gets this list and not the caller's: if one of three cards cannot be written, body
    // and queue both hold two. markConflictingCards() and the final signal then deal only with
    // cards that were sent.
    KVFilecardList written;
    const QByteArray body = KVRequestBody::list(filecards, ignoredProperties, &written);
    // An empty list from the caller does not count as this case: it still sends "[]" and is
    // signalled when the reply comes.
    if (written.isEmpty() && !filecards.isEmpty()) {
        emit signalFilecardsCreatedOrUpdated(written);
        return;
    }
    update(m_filecardsToUpdate, written, KVConnection::KVFunctionTypeUpdateFilecardList, body);
}

void KVRestfulCommunicationService::updateFilecardList(KVFilecardList filecards)
{
    updateFilecardList(filecards, withObjectName({}));
}

void KVRestfulCommunicationService::downloadFilecardUserdataListOnlyModified(QDateTime modifiedSince)
{
    downloadModified(KVConnection::KVFunctionTypeDownloadFilecardUserdataListOnlyModified, modifiedSince);
}

void KVRestfulCommunicationService::createFilecardUserdata(KVFilecardUserdataList filecardUserdataList)
{
    create(m_userdataToCreate, filecardUserdataList, KVConnection::KVFunctionTypeCreateFilecardUserdata);
}

void KVRestfulCommunicationService::updateFilecardUserdataList(KVFilecardUserdataList list,
                                                               QStringList ignoredProperties)
{
    update(m_userdataToUpdate, list, KVConnection::KVFunctionTypeUpdateFilecardUserdataList,
           KVRequestBody::list(list, ignoredProperties));
}

void KVRestfulCommunicationService::updateFilecardUserdataList(KVFilecardUserdataList list)
{
    updateFilecardUserdataList(list, withObjectName({}));
}

void KVRestfulCommunicationService::downloadFilecardUserdataNoteListOnlyModified(QDateTime modifiedSince)
{
    downloadModified(KVConnection::KVFunctionTypeDownloadFilecardUserdataNoteListOnlyModified, modifiedSince);
}

void KVRestfulCommunicationService::createFilecardUserdataNotes(KVFilecardUserdataNoteList filecardUserdataNoteList)
{
    create(m_notesToCreate, filecardUserdataNoteList, KVConnection::KVFunctionTypeCreateFilecardUserdataNotes);
}

void KVRestfulCommunicationService::updateFilecardUserdataNoteList(KVFilecardUserdataNoteList list,
                                                                   QStringList ignoredProperties)
{
    update(m_notesToUpdate, list, KVConnection::KVFunctionTypeUpdateFilecardUserdataNoteList,
           KVRequestBody::list(list, ignoredProperties));
}

void KVRestfulCommunicationService::updateFilecardUserdataNoteList(KVFilecardUserdataNoteList list)
{
    updateFilecardUserdataNoteList(list, withObjectName({}));
}

void KVRestfulCommunicationService::downloadLearnselectionListOnlyModified(QDateTime modifiedSince)
{
    downloadModified(KVConnection::KVFunctionTypeDownloadLearnselectionListOnlyModified, modifiedSince);
}

// Learn selections have no create step before this; they go up directly with their contents. The
// same holds for learning methods, histories, statistics and configuration values.
void KVRestfulCommunicationService::updateLearnselectionList(KVLearnselectionList list,
                                                             QStringList ignoredProperties)
{
    update(m_selectionsToUpdate, list, KVConnection::KVFunctionTypeUpdateLearnselectionList,
           KVRequestBody::list(list, ignoredProperties));
}

void KVRestfulCommunicationService::updateLearnselectionList(KVLearnselectionList list)
{
    updateLearnselectionList(list, withObjectName({}));
}

void KVRestfulCommunicationService::downloadFilecardLearningMethodsOnlyModified(QDateTime modifiedSince)
{
    downloadModified(KVConnection::KVFunctionTypeDownloadFilecardLearningMethodsOnlyModified, modifiedSince);
}

void KVRestfulCommunicationService::updateFilecardLearningMethodList(KVFilecardLearningMethodList list,
                                                                     QStringList ignoredProperties)
{
    update(m_learningMethodsToUpdate, list, KVConnection::KVFunctionTypeUpdateFilecardLearningMethodList,
           KVRequestBody::list(list, ignoredProperties));
}

void KVRestfulCommunicationService::updateFilecardLearningMethodList(KVFilecardLearningMethodList list)
{
    updateFilecardLearningMethodList(list, withObjectName({}));
}

void KVRestfulCommunicationService::downloadLearningHistoryListOnlyModified(QDateTime modifiedSince)
{
    downloadModified(KVConnection::KVFunctionTypeDownloadLearningHistoryListOnlyModified, modifiedSince);
}

// A history of no exam goes without "exam_ref".
void KVRestfulCommunicationService::updateLearningHistoryList(KVLearningHistoryList list,
                                                              QStringList ignoredProperties)
{
    const QByteArray body = KVRequestBody::listLeavingOut(list, [&ignoredProperties](KVLearningHistory* history) {
        // Copied for each history, so that a missing exam in one does not strip the reference from
        // the next.
        QStringList leftOut = ignoredProperties;
        if (history->getExam() == 0)
            leftOut.append(QStringLiteral("exam_ref"));
        return leftOut;
    });
    update(m_historiesToUpdate, list, KVConnection::KVFunctionTypeUpdateLearningHistoryList, body);
}

void KVRestfulCommunicationService::updateLearningHistoryList(KVLearningHistoryList list)
{
    updateLearningHistoryList(list, withObjectName({}));
}

void KVRestfulCommunicationService::downloadStatisticsListOnlyModified(QDateTime modifiedSince)
{
    downloadModified(KVConnection::KVFunctionTypeDownloadStatisticsListOnlyModified, modifiedSince);
}

void KVRestfulCommunicationService::updateStatisticsList(KVFilecardStatisticList list,
                                                         QStringList ignoredProperties)
{
    update(m_statisticsToUpdate, list, KVConnection::KVFunctionTypeUpdateStatisticsList,
           KVRequestBody::list(list, ignoredProperties));
}

void KVRestfulCommunicationService::updateStatisticsList(KVFilecardStatisticList list)
{
    updateStatisticsList(list, withObjectName({}));
}

// Asks without a date, so the request is not limited to changed values. The reply takes the same
// path as the dated downloads.
void KVRestfulCommunicationService::downloadConfigList()
{
    get(KVConnection::KVFunctionTypeDownloadConfigList, Request());
}

void KVRestfulCommunicationService::updateConfigValuesOfKey(KVConfigList list, QStringList ignoredProperties)
{
    update(m_optionsToUpdate, list, KVConnection::KVFunctionTypeUpdateConfigValuesOfKey,
           KVRequestBody::list(list, ignoredProperties));
}

void KVRestfulCommunicationService::updateConfigValuesOfKey(KVConfigList list)
{
    updateConfigValuesOfKey(list, withObjectName({}));
}

void KVRestfulCommunicationService::updateAllAnswerStatisticsList(KVAnswerStatisticsList list,
                                                                  QStringList ignoredProperties)
{
    // Sent past update() and without a queue: these records are not held for the reply, whose
    // signal therefore carries an empty list. A caller that needs them afterwards must keep them.
    send(KVConnection::KVRequestMethodPost, KVConnection::KVFunctionTypeUpdateAllAnswerStatisticsList, Request(),
         KVRequestBody::list(list, ignoredProperties));
}

void KVRestfulCommunicationService::updateAllAnswerStatisticsList(KVAnswerStatisticsList list)
{
    updateAllAnswerStatisticsList(list, withObjectName({}));
}

// ---- Replies of the synchronisation operations ----

namespace {

// Emits the signal with the list when the body read as the reply it should be.
template <typename Record, typename Service, typename Signal>
bool emitReadList(Service* service, Signal signal,
                  QList<Record*> (KVJsonParser::*read)(const QByteArray&, bool*), const QByteArray& bytes)
{
    bool readable = false;
    // Record is deduced from the reader, which ties the types together: a signal that takes a list
    // of other records does not compile.
    const QList<Record*> records = (parser()->*read)(bytes, &readable);
    if (!readable)
        return false;
    // The parser made these records and nothing here deletes them, so they pass to whoever
    // receives the signal.
    emit(service->*signal)(records);
    return true;
}

} // namespace

// A download that failed or did not read is an error, never "nothing changed":
// a run that went on would pass over data it never merged.
bool KVRestfulCommunicationService::handleDownloadReply(KVFunctionType functionType, const QByteArray& bytes,
                                                        KVHttpAttribute code)
{
    using Self = KVRestfulCommunicationService;
    bool readable = false;
    // This switch only decides which types belong here; the one below picks the reader. Both have
    // to be kept in step: a type added here alone would fall to the default below and be read as a
    // configuration list.
    switch (functionType) {
    case KVConnection::KVFunctionTypeDownloadCategoryListOnlyModified:
    case KVConnection::KVFunctionTypeDownloadLessonListOnlyModified:
    case KVConnection::KVFunctionTypeDownloadFilecardListOnlyModified:
    case KVConnection::KVFunctionTypeDownloadFilecardUserdataListOnlyModified:
    case KVConnection::KVFunctionTypeDownloadFilecardUserdataNoteListOnlyModified:
    case KVConnection::KVFunctionTypeDownloadLearnselectionListOnlyModified:
    case KVConnection::KVFunctionTypeDownloadFilecardLearningMethodsOnlyModified:
    case KVConnection::KVFunctionTypeDownloadLearningHistoryListOnlyModified:
    case KVConnection::KVFunctionTypeDownloadStatisticsListOnlyModified:
    case KVConnection::KVFunctionTypeDownloadConfigList:
        break;
    default:
        return false;
    }
    // Reported under its own name and with an empty text for the user, so that a caller can tell
    // it from a real failure. None of the list signals goes out, so code that waits for one must
    // also listen for the error.
    if (code == HttpNotModified) {
        KVErrorService::getInstance()->handleError(new KVErrorObj(
            HttpNotModified, QStringLiteral("ENTITY_NOT_MODIFIED_SINCE"), KVErrorObj::SourceServer, QString()));
        return true;
    }
    // Checked before parsing, so that the body of an error page is never taken for a list.
    if (!isSuccess(code)) {
        reportError(code, text(KVTextId::UnexpectedDownloadStatus).arg(code));
        return true;
    }
    switch (functionType) {
    case KVConnection::KVFunctionTypeDownloadCategoryListOnlyModified:
        readable = emitReadList(this, &Self::signalCategoriesModifiedDownloaded, &KVJsonParser::parseCategoryList,
                                bytes);
        break;
    case KVConnection::KVFunctionTypeDownloadLessonListOnlyModified:
        // The second log line follows the signal, so the time between the two covers the directly
        // connected slots as well as the parsing.
        KVLogger::instance()->logInformation(
            QStringLiteral("DL___ Received list of modified lessons. Starting to parse now: "));
        readable = emitReadList(this, &Self::signalLessonListModifiedDownloaded, &KVJsonParser::parseLessonList,
                                bytes);
        KVLogger::instance()->logInformation(QStringLiteral("DL___ Received list of modified lessons. Finished parsing. "));
        break;
    case KVConnection::KVFunctionTypeDownloadFilecardListOnlyModified:
        readable = emitReadList(this, &Self::signalFilecardListOnlyModifiedDownloaded,
                                &KVJsonParser::parseFilecardList, bytes);
        break;
    case KVConnection::KVFunctionTypeDownloadFilecardUserdataListOnlyModified:
        readable = emitReadList(this, &Self::signalFilecardUserdataListOnlyModifiedDownloaded,
                                &KVJsonParser::parseFilecardUserdataList, bytes);
        break;
    case KVConnection::KVFunctionTypeDownloadFilecardUserdataNoteListOnlyModified:
        readable = emitReadList(this, &Self::signalFilecardUserdataNoteListOnlyModifiedDownloaded,
                                &KVJsonParser::parseFilecardUserdataNoteList, bytes);
        break;
    case KVConnection::KVFunctionTypeDownloadLearnselectionListOnlyModified:
        readable = emitReadList(this, &Self::signalLearnselectionListModifiedDownloaded,
                                &KVJsonParser::parseLearnSelectionList, bytes);
        break;
    case KVConnection::KVFunctionTypeDownloadFilecardLearningMethodsOnlyModified:
        readable = emitReadList(this, &Self::signalFilecardLearningMethodListDownloadedOnlyModified,
                                &KVJsonParser::parseFilecardLearningMethodList, bytes);
        break;
    case KVConnection::KVFunctionTypeDownloadLearningHistoryListOnlyModified:
        readable = emitReadList(this, &Self::signalLearningHistoryListDownloadedModified,
                                &KVJsonParser::parseHistoryList, bytes);
        break;
    case KVConnection::KVFunctionTypeDownloadStatisticsListOnlyModified:
        readable = emitReadList(this, &Self::signalStatisticsDownloadedModified,
                                &KVJsonParser::parseFilecardStatisticsList, bytes);
        break;
    default:
        // The first switch let through only one type that has no case above, the configuration
        // list.
        readable = emitReadList(this, &Self::signalConfigListDownloaded, &KVJsonParser::parseConfigList, bytes);
        break;
    }
    // Reached once for all kinds: no signal went out, and the error is what ends the caller's
    // wait.
    if (!readable)
        reportMalformedReply(functionType);
    return true;
}

// Gives the queued records their new cloud ids by position: records A and B with the ids 101 and
// 102 become A = 101 and B = 102, and further ids are ignored. Returns true when the ids are set
// and stored locally; on false the error is already reported and the caller must not go on to the
// update. The list for the created records has to be empty at the start.
template <typename Record, typename Setter>
bool KVRestfulCommunicationService::assignCreatedIds(QQueue<Record*>& queue, const QByteArray& bytes,
                                                     Setter setCloudId, const QString& tableName,
                                                     QList<Record*>& created)
{
    QList<qint64> ids;
    // Fewer ids than objects would leave objects marked uploaded that never
    // reached the server: nothing is taken from such a reply.
    if (!KVServerIdList::read(bytes, ids) || ids.size() < queue.size()) {
        // Emptied so that these records do not stand ahead of those of the next create and take
        // their ids.
        queue.clear();
        reportError(HttpCreated, text(KVTextId::UnreadableCreateReply));
        return false;
    }
    QMap<qlonglong, qlonglong> localToCloud;
    while (!queue.isEmpty()) {
        Record* record = queue.dequeue();
        // The number of records done so far is the position of the next id: 0 at first, then 1.
        // The record must therefore be appended only after its id was read.
        const qint64 cloudId = ids.at(created.size());
        setCloudId(record, cloudId);
        created.append(record);
        localToCloud.insert(record->getID(), cloudId);
    }
    // Without a table name the caller does the local write itself, as the lessons do. Otherwise a
    // failed write sets the cloud ids back to 0, so that no record looks uploaded while its row
    // knows nothing of it.
    return tableName.isEmpty()
           || reportedLocalWrite([&] { return database()->updateCloudIDsFor(tableName, localToCloud); },
                                 [&] {
                                     for (Record* record : qAsConst(created))
                                         setCloudId(record, 0);
                                 });
}

// The server has the objects: what failed is the local write, whose ids the
// database keeps for the next run instead of a second create. Whoever takes
// the failure may delete the objects, so what undoes the write goes first.
bool KVRestfulCommunicationService::reportedLocalWrite(const std::function<bool()>& write,
                                                       const std::function<void()>& undo)
{
    // Set up ahead of the write and asked afterwards for the message, with the general text as the
    // alternative.
    const KVDiskFullWatch storeWatch;
    if (write())
        return true;
    // The undo step is optional; completeParentsOfNewLessons() passes none.
    if (undo)
        undo();
    const QString message =
        storeWatch.messageOr(text(KVTextId::CreatedIdsNotStored), database()->connectionName());
    // The status 201 is right, since the server did its part. The source marks the failure as a
    // local one and sets it apart from an unreadable create reply, which has the same code but a
    // network source.
    KVErrorService::getInstance()->handleError(
        new KVErrorObj(HttpCreated, QStringLiteral("LOCAL_WRITE_FAILED"), KVErrorObj::SourceLocalWrite, message));
    return false;
}

// The second half of each create: assign the ids, then send the contents with the matching update.
// Nothing is signalled to the caller at this point, except after a registration, which has no
// second step. When the ids could not be assigned, the error has been reported and no update
// follows.
bool KVRestfulCommunicationService::handleCreateReply(KVFunctionType functionType, const QByteArray& bytes)
{
    switch (functionType) {
    case KVConnection::KVFunctionTypeRegisterUser: {
        QString userId;
        QString token;
        if (!parser()->readRegistrationReply(bytes, userId, token)) {
            reportMalformedReply(functionType);
            return true;
        }
        // Id and token are both in place before the signal, since a slot may go on with the
        // confirmation at once.
        storeUserCloudId(userId);
        KVCommunicationUserService::getInstance()->setEmailVerificationToken(token);
        emit signalRegistrationSuccessful();
        return true;
    }
    case KVConnection::KVFunctionTypeCreateCategories: {
        KVCategoryList created;
        if (assignCreatedIds(m_categoriesToCreate, bytes,
                             [](KVCategory* category, qint64 id) { category->setCategoryCloudID(id); },
                             sys(KVTextId::CategoryTableName), created))
            updateCategoryList(created);
        return true;
    }
    case KVConnection::KVFunctionTypeCreateLessons: {
        // The empty table name makes assignCreatedIds() skip the local write.
        // completeParentsOfNewLessons() does it instead, and runs only when the ids were assigned.
        // The update then gets its own list of names to leave out, which replaces the default one.
        KVLessonList created;
        // The cloud ids are written only once every parent is known (below).
        if (assignCreatedIds(m_lessonsToCreate, bytes,
                             [](KVLesson* lesson, qint64 id) { lesson->setLessonCloudID(id); }, QString(), created)
            && completeParentsOfNewLessons(created))
            updateLessonList(created, {QStringLiteral("xmlUniqueMediaName"), QStringLiteral("originalMediaName")});
        return true;
    }
    case KVConnection::KVFunctionTypeCreateFilecards: {
        KVFilecardList created;
        if (assignCreatedIds(m_filecardsToCreate, bytes,
                             [](KVFileCard* card, qint64 id) { card->setFilecardCloudID(id); },
                             sys(KVTextId::TableFileCard), created))
            updateFilecardList(created);
        return true;
    }
    case KVConnection::KVFunctionTypeCreateFilecardUserdata: {
        KVFilecardUserdataList created;
        if (assignCreatedIds(m_userdataToCreate, bytes,
                             [](KVFilecardUserdata* userdata, qint64 id) { userdata->setCloudID(id); },
                             sys(KVTextId::CardsTableUserdata), created))
            updateFilecardUserdataList(created);
        return true;
    }
    case KVConnection::KVFunctionTypeCreateMediaEntities: {
        KVMediaList created;
        if (assignCreatedIds(m_mediaToCreate, bytes,
                             [](KVMedia* media, qint64 id) {
                                 media->setMediaCloudID(id);
                                 media->setInternalMediaState(KVMedia::MediaStateCreated);
                             },
                             sys(KVTextId::CardsTableMedia), created))
            updateMediaList(created);
        return true;
    }
    case KVConnection::KVFunctionTypeCreateFilecardUserdataNotes: {
        KVFilecardUserdataNoteList created;
        if (assignCreatedIds(m_notesToCreate, bytes,
                             [](KVFilecardUserdataNote* note, qint64 id) { note->setCloudID(id); },
                             sys(KVTextId::CardsTableUserdataNote), created))
            updateFilecardUserdataNoteList(created);
        return true;
    }
    default:
        return false;
    }
}

// A child created together with its parent takes the parent's new id; one
// whose parent has no cloud id at all cannot go up, and the upload ends.
bool KVRestfulCommunicationService::completeParentsOfNewLessons(KVLessonList& lessons)
{
    // All new ids are collected before any parent is looked up, so a child may stand ahead of its
    // parent in the list. With child 8 of parent 7 and the new ids 501 and 500, the map holds 8 =
    // 501 and 7 = 500, and the child gets parent id 500.
    QMap<qlonglong, qlonglong> localToCloud;
    for (KVLesson* lesson : qAsConst(lessons))
        localToCloud.insert(lesson->getID(), lesson->getLessonCloudID());
    for (KVLesson* lesson : qAsConst(lessons)) {
        const int parent = lesson->getParentlessonForeignkey();
        // Top-level lessons need no parent id, and one that is already known is kept.
        if (parent == 0 || lesson->getParentLessonCloudID() >= 1)
            continue;
        // Here -1 means that the parent is not among the new lessons; it then has to be an older
        // one, whose id is in the database.
        qlonglong parentCloudId = localToCloud.value(parent, -1);
        if (parentCloudId == -1)
            parentCloudId = database()->getCloudIDForLocalID(parent, sys(KVTextId::LessonTableName));
        // A parent without a server id would put the child at the top level there.
        if (parentCloudId < 1) {
            // Left before the local write below, so none of this batch's cloud ids reaches the
            // database, and the update is not sent either.
            KVLogger::instance()->logError(QStringLiteral("Parent Lesson Cloud ID NOT SET!"));
            reportError(HttpCreated, text(KVTextId::ParentLessonUnknown));
            return false;
        }
        lesson->setParentLessonCloudID(parentCloudId);
    }
    // Writes the ids of all new lessons, not only of those that have a parent.
    return reportedLocalWrite(
        [&] { return database()->updateCloudIDsFor(sys(KVTextId::LessonTableName), localToCloud); });
}

// Ends an upload: the queue is emptied and its records go out with the signal. The body matters
// only for cards, which may be in conflict, and for media, which have to be confirmed one by one;
// for the others the status 200 is the confirmation. Returns false for a function type without a
// case.
bool KVRestfulCommunicationService::handleUpdateReply(KVFunctionType functionType, const QByteArray& bytes)
{
    switch (functionType) {
    case KVConnection::KVFunctionTypeUpdateLearningHistoryList:
        emit signalLearningHistoryListUpdated(takeAll(m_historiesToUpdate));
        return true;
    case KVConnection::KVFunctionTypeUpdateCategoryList:
        emit signalCategoriesCreatedOrUpdated(takeAll(m_categoriesToUpdate));
        return true;
    case KVConnection::KVFunctionTypeUpdateLessonList:
        emit signalLessonsCreatedOrUpdated(takeAll(m_lessonsToUpdate));
        return true;
    case KVConnection::KVFunctionTypeUpdateFilecardList:
        // Has to come first: it searches the queue that takeAll() empties in the next line.
        markConflictingCards(bytes);
        emit signalFilecardsCreatedOrUpdated(takeAll(m_filecardsToUpdate));
        return true;
    case KVConnection::KVFunctionTypeUpdateFilecardUserdataList:
        emit signalFilecardUserdataCreatedOrUpdated(takeAll(m_userdataToUpdate));
        return true;
    case KVConnection::KVFunctionTypeUpdateFilecardUserdataNoteList:
        emit signalFilecardUserdataNoteCreatedOrUpdated(takeAll(m_notesToUpdate));
        return true;
    case KVConnection::KVFunctionTypePredeleteObjectsOnServer:
        emit signalObjectsSuccessfullyPreDeleted();
        return true;
    case KVConnection::KVFunctionTypeUpdateLearnselectionList:
        emit signalLearnselectionListUpdated(takeAll(m_selectionsToUpdate));
        return true;
    case KVConnection::KVFunctionTypeUpdateFilecardLearningMethodList:
        emit signalFilecardLearningMethodListUpdated(takeAll(m_learningMethodsToUpdate));
        return true;
    case KVConnection::KVFunctionTypeUpdateStatisticsList:
        emit signalStatisticListUpdated(takeAll(m_statisticsToUpdate));
        return true;
    case KVConnection::KVFunctionTypeUpdateAllAnswerStatisticsList:
        emit signalAnswerStatisticsListUpdated(KVAnswerStatisticsList());
        return true;
    case KVConnection::KVFunctionTypeUpdateConfigValuesOfKey:
        emit signalConfigValuesOfKeyUpdated(takeAll(m_optionsToUpdate));
        return true;
    case KVConnection::KVFunctionTypeUpdateMediaList:
        handleMediaUpdateReply(bytes);
        return true;
    case KVConnection::KVFunctionTypeCloudImportRoot:
    case KVConnection::KVFunctionTypeCloudImportCategory:
    case KVConnection::KVFunctionTypeCloudImportLesson:
        // The three kinds of import share one signal, so a receiver has to know which one it
        // started.
        emit signalCloudImportDone(true);
        return true;
    default:
        return false;
    }
}

// Cards the server refused keep their cloud id in their row and go on the
// blacklist, as the parsed numbers only.
void KVRestfulCommunicationService::markConflictingCards(const QByteArray& bytes)
{
    QMap<KVConnection::KVFCUpdateStatistic, int> statistic;
    QList<qlonglong> conflictIds;
    QString conflictIdText;
    // A reply without a conflict count reads as 0, so cards are marked only when the server states
    // at least one conflict.
    if (!parser()->parseFCUpdateStatistic(bytes, statistic, conflictIds, conflictIdText)
        || statistic.value(KVConnection::KVFCUpdateStatisticConflict) <= 0)
        return;
    // Read through a const reference, as the records stay queued for the signal that follows. Only
    // cards of this upload whose cloud id is among the conflicts have their row written.
    for (KVFileCard* card : qAsConst(m_filecardsToUpdate)) {
        if (conflictIds.contains(card->getFilecardCloudID()))
            database()->updateCloudIDFor(sys(KVTextId::TableFileCard), card->getID(), card->getFilecardCloudID());
    }
    // Takes all conflicting ids of the reply in one text, including those that match no queued
    // card.
    database()->banFilecardToBlacklist(conflictIdText);
}

// ---- Block transfers: media data, cloud export and import ----

void KVRestfulCommunicationService::addBlockSize(Request& request, qlonglong blocksize)
{
    // A size of 0 or less leaves the parameter out altogether. The overloads without a block size
    // pass 0 for this.
    if (blocksize > 0)
        request.params.insert(KVServerUrlProvider::ParamBlockSize, QString::number(blocksize));
}

void KVRestfulCommunicationService::downloadMediaListOnlyModified(QDateTime modifiedSince, bool brief)
{
    Request request;
    request.modifiedSince = modifiedSince;
    // The flag is spelled out as a word in both cases, never left out. The reply is read in
    // handleBlockTransferReply() and not with the other dated downloads.
    request.params.insert(QStringLiteral("brief"), brief ? QStringLiteral("true") : QStringLiteral("false"));
    get(KVConnection::KVFunctionTypeDownloadMediaListOnlyModified, request);
}

void KVRestfulCommunicationService::downloadMediaListOnlyModified(QDateTime modifiedSince)
{
    downloadMediaListOnlyModified(modifiedSince, false);
}

void KVRestfulCommunicationService::createMediaEntities(KVMediaList mediaEntities)
{
    create(m_mediaToCreate, mediaEntities, KVConnection::KVFunctionTypeCreateMediaEntities);
}

// A medium of no card goes without "card_ref", one of a card but no lesson
// without "lesson_ref". A card named by its server id alone (the REST console's
// records) counts as a card.
void KVRestfulCommunicationService::updateMediaList(KVMediaList mediaEntities, QStringList ignoredProperties)
{
    const QByteArray body = KVRequestBody::listLeavingOut(mediaEntities, [&ignoredProperties](KVMedia* media) {
        // Examples: card 0 without a server id drops "card_ref" and keeps "lesson_ref"; card 5
        // with lesson 0 drops "lesson_ref"; card 5 with lesson 3 keeps both.
        QStringList leftOut = ignoredProperties;
        if (media->getFKFilecard() <= 0 && media->getFilecardCloudID() <= 0)
            leftOut.append(QStringLiteral("card_ref"));
        else if (media->getFKLesson() < 1)
            leftOut.append(QStringLiteral("lesson_ref"));
        return leftOut;
    });
    update(m_mediaToUpdate, mediaEntities, KVConnection::KVFunctionTypeUpdateMediaList, body);
}

void KVRestfulCommunicationService::updateMediaList(KVMediaList mediaEntities)
{
    updateMediaList(mediaEntities, withObjectName({}));
}

// The media the server did not confirm are the client's to drop.
void KVRestfulCommunicationService::handleMediaUpdateReply(const QByteArray& bytes)
{
    QList<qint64> acceptedIds;
    // An empty array is a valid answer that confirms no medium, so it is tested for on its own,
    // with white space around it allowed.
    const bool readable = KVServerIdList::read(bytes, acceptedIds) || bytes.trimmed() == "[]";
    KVMediaList confirmed;
    // Ownership is settled here: confirmed media go on with the signal, the others are deleted.
    // After updateMediaList() a caller may therefore use only those media that come back. An empty
    // id list means that every queued medium is deleted.
    for (KVMedia* media : takeAll(m_mediaToUpdate)) {
        if (acceptedIds.contains(media->getMediaCloudID()))
            confirmed.append(media);
        else
            delete media;
    }
    // Looked at only now, so that the queue is empty even after an unreadable reply. The error
    // takes the place of the signal.
    if (!readable) {
        reportMalformedReply(KVConnection::KVFunctionTypeUpdateMediaList);
        return;
    }
    emit signalMediaUpdatedOrCreated(confirmed);
}

void KVRestfulCommunicationService::downloadMediaEntityAsOctet(qlonglong mediaID, qlonglong blocksize)
{
    Request request;
    request.params.insert(QStringLiteral("mediaID"), QString::number(mediaID));
    addBlockSize(request, blocksize);
    // Remembered for abortMediaDownload(). Only the latest download is known there, so an earlier
    // one that still runs can no longer be aborted that way.
    m_pMediaDownload = get(KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet, request);
}

void KVRestfulCommunicationService::downloadMediaEntityAsOctet(qlonglong mediaID)
{
    downloadMediaEntityAsOctet(mediaID, 0);
}

// Uploads a medium's content in one of three ways: images, fonts and EPUBs from memory, streaming
// videos and attachments from their plain file, videos and sounds from their file through a
// KVIODevice. For other types nothing is sent or signalled. The queue is shared with
// updateMediaList(), whose reply empties it and deletes what it does not confirm, so the two kinds
// of upload must not overlap.
void KVRestfulCommunicationService::updateMediaEntityAsOctet(KVMedia* media, qlonglong blocksize)
{
    const KVConnection::KVMediaType type = media->type();
    const bool inMemory = type == KVConnection::KVMediaTypeImage || type == KVConnection::KVMediaTypeFont
                          || type == KVConnection::KVMediaTypeEpub;
    const bool plainFile = type == KVConnection::KVMediaTypeStreamingVideo || type == KVConnection::KVMediaTypeAttachment;
    const bool storedFile = type == KVConnection::KVMediaTypeVideo || type == KVConnection::KVMediaTypeAudio;
    if (!inMemory && !plainFile && !storedFile)
        return;
    Request request;
    request.params.insert(QStringLiteral("mediaID"), QString::number(media->getMediaCloudID()));
    // Plain files go without a block size, even when the caller gave one.
    if (!plainFile)
        addBlockSize(request, blocksize);
    request.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream"));
    const KVFunctionType functionType = plainFile ? KVConnection::KVFunctionTypeUpdateMediaEntityAsOctetUnencrypted
                                                  : KVConnection::KVFunctionTypeUpdateMediaEntityAsOctet;
    if (inMemory) {
        // Queued before sending, since handlePutResponse() takes the medium for its signal from
        // this queue.
        m_mediaToUpdate.enqueue(media);
        send(KVConnection::KVRequestMethodPut, functionType, request, media->getMediaAsBytes());
        return;
    }
    // Opened before the file, because the accessor becomes the parent of the device and so deletes
    // it along with itself.
    KVServiceAccessor* accessor = open(KVConnection::KVRequestMethodPut, request);
    if (!accessor)
        return;
    QIODevice* device = mediaUploadDevice(media, accessor);
    if (!device) {
        // Nothing was sent, so no reply will come that releases the accessor; it is done by hand
        // here. deleteLater() keeps the object alive for the next line.
        accessor->deleteLater();
        freeCurrentAccessor(accessor, this);
        return;
    }
    // Queued only once the file is there. A medium that was never sent would otherwise be taken
    // for the subject of the next reply.
    m_mediaToUpdate.enqueue(media);
    accessor->sendRequest(request.service, functionType, request.params, request.headers, device);
}

void KVRestfulCommunicationService::updateMediaEntityAsOctet(KVMedia* media)
{
    updateMediaEntityAsOctet(media, 0);
}

// Only a plain file name of the media folder is read, never a path the
// server or a damaged row could have made.
QIODevice* KVRestfulCommunicationService::mediaUploadDevice(const KVMedia* media, QObject* parent) const
{
    const QString name = media->getMediaName();
    QString folder;
    // Without a media folder the path stays empty, and the test below turns that into the same
    // report as a missing file.
    try {
        folder = KVSettingsService::getDefaultMediaDir();
    } catch (const KVException&) {
        KVLogger::instance()->logError(QStringLiteral(
            "KVRestfulCommunicationService::updateMediaEntityAsOctet: Could not get the default media directory path!"));
    }
    const QString path = QStringLiteral("%1/%2").arg(folder, name);
    // The name "." would mean the folder itself, which exists and so would pass the last test. The
    // checks on the name come before the file system is asked.
    if (folder.isEmpty() || !KVMedia::isPlainMediaName(name) || name == QLatin1String(".") || !QFile::exists(path)) {
        reportError(KVConnection::KVFunctionTypeUpdateMediaEntityAsOctet, text(KVTextId::MediaFileUnavailable));
        return nullptr;
    }
    // The parent owns either device. The QFile is handed over unopened.
    if (media->type() == KVConnection::KVMediaTypeVideo || media->type() == KVConnection::KVMediaTypeAudio)
        return new KVIODevice(path, parent, KVIODevice::PassThroughMode);
    return new QFile(path, parent);
}

// Does not use get(), because the progress signal, the switched-off timeout and the handle for
// aborting all have to be in place before the request leaves.
void KVRestfulCommunicationService::cloudExport(KVFunctionType functionType, Request request, qlonglong blocksize)
{
    // The export path keeps "writeblocksize=" even without a block size.
    request.params.insert(KVServerUrlProvider::ParamBlockSize, blocksize > 0 ? QString::number(blocksize) : QString());
    KVServiceAccessor* accessor = open(KVConnection::KVRequestMethodGet, request);
    if (!accessor)
        return;
    connect(accessor, &KVServiceAccessor::signalDownloadProgress, this,
            &KVRestfulCommunicationService::slotCloudExportProgress);
    watchCloudTransfer(accessor);
    accessor->sendRequest(request.service, functionType, request.params, request.headers, QByteArray());
}

void KVRestfulCommunicationService::cloudExportAll(qlonglong blocksize)
{
    cloudExport(KVConnection::KVFunctionTypeCloudExportAll, Request(), blocksize);
}

void KVRestfulCommunicationService::cloudExportCategory(qlonglong categoryId, qlonglong blocksize)
{
    Request request;
    request.params.insert(QStringLiteral("categoryId"), QString::number(categoryId));
    cloudExport(KVConnection::KVFunctionTypeCloudExportCategory, request, blocksize);
}

void KVRestfulCommunicationService::cloudExportLesson(qlonglong lessonId, qlonglong blocksize)
{
    Request request;
    request.params.insert(QStringLiteral("lessonId"), QString::number(lessonId));
    cloudExport(KVConnection::KVFunctionTypeCloudExportLesson, request, blocksize);
}

void KVRestfulCommunicationService::cloudImport(KVFunctionType functionType, Request request, const QString& path,
                                                qlonglong blocksize)
{
    // As with the export, the parameter is always there: a size of 4096 is sent as "4096", a size
    // of 0 as an empty value.
    request.params.insert(KVServerUrlProvider::ParamBlockSize, blocksize > 0 ? QString::number(blocksize) : QString());
    request.headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream"));
    KVServiceAccessor* accessor = open(KVConnection::KVRequestMethodPost, request);
    if (!accessor)
        return;
    connect(accessor, &KVServiceAccessor::signalDownloadProgress, this,
            &KVRestfulCommunicationService::slotCloudImportProgress);
    // Belongs to the accessor and therefore lives as long as the transfer that reads from it.
    auto* device = new KVIODevice(path, accessor, KVIODevice::PassThroughMode);
    watchCloudTransfer(accessor);
    accessor->sendRequest(request.service, functionType, request.params, request.headers, device);
}

void KVRestfulCommunicationService::cloudImportRoot(QString path, qlonglong blocksize, bool reimport,
                                                    bool deleteNonUpdated)
{
    Request request;
    // Both switches are always sent, as words, so the server never has to assume a value.
    request.params.insert(QStringLiteral("reimport"), reimport ? QStringLiteral("true") : QStringLiteral("false"));
    request.params.insert(QStringLiteral("deleteNonUpdated"),
                          deleteNonUpdated ? QStringLiteral("true") : QStringLiteral("false"));
    cloudImport(KVConnection::KVFunctionTypeCloudImportRoot, request, path, blocksize);
}

void KVRestfulCommunicationService::cloudImportCategory(qlonglong categoryId, QString path, qlonglong blocksize)
{
    Request request;
    request.params.insert(QStringLiteral("categoryId"), QString::number(categoryId));
    cloudImport(KVConnection::KVFunctionTypeCloudImportCategory, request, path, blocksize);
}

void KVRestfulCommunicationService::cloudImportLesson(qlonglong lessonId, QString path, qlonglong blocksize)
{
    Request request;
    request.params.insert(QStringLiteral("lessonId"), QString::number(lessonId));
    cloudImport(KVConnection::KVFunctionTypeCloudImportLesson, request, path, blocksize);
}

// The dialogs keep the clocks of these transfers: an export's server builds the
// file before its first byte, an import's server processes it after the last.
void KVRestfulCommunicationService::watchCloudTransfer(KVServiceAccessor* accessor)
{
    // Callers do this before sendRequest(), so that the timeout is off from the start.
    accessor->disableTransferTimeout();
    // There is one such handle for exports and imports together: a second transfer replaces the
    // first, which abortCloudTransfer() then no longer reaches.
    m_pCloudTransfer = accessor;
}

void KVRestfulCommunicationService::abortCloudTransfer()
{
    abortTransfer(m_pCloudTransfer);
}

void KVRestfulCommunicationService::abortMediaDownload()
{
    abortTransfer(m_pMediaDownload);
}

// Ends a transfer that may or may not still exist. The QPointer turns null by itself when the
// accessor is deleted, so a call after the end of the transfer does nothing.
void KVRestfulCommunicationService::abortTransfer(QPointer<KVServiceAccessor>& transfer)
{
    if (!transfer)
        return;
    // Taken from the current accessors first, so that it no longer counts as one while it is being
    // aborted. The object must survive this call, since abort() follows.
    freeCurrentAccessor(transfer, this);
    transfer->abort();
    // Reset by hand, as the accessor may live on for a while; a second call then finds nothing to
    // abort.
    transfer = nullptr;
}

// Passes on only the first of the two numbers; the slot for imports passes both.
void KVRestfulCommunicationService::slotCloudExportProgress(qlonglong a, qlonglong)
{
    emit signalCloudExportProgress(a);
}

void KVRestfulCommunicationService::slotCloudImportProgress(qlonglong a, qlonglong b)
{
    emit signalCloudImportProgress(a, b);
}

// Handles media lists, media contents and exports. In a transfer by blocks, each part arrives
// under a data block type of its own, and the reply under the request's own type marks the end.
// Returns false for a function type without a case.
bool KVRestfulCommunicationService::handleBlockTransferReply(KVFunctionType functionType, const QByteArray& bytes)
{
    switch (functionType) {
    case KVConnection::KVFunctionTypeDownloadMediaListOnlyModified: {
        bool readable = false;
        const KVMediaList media = parser()->parseMediaList(bytes, &readable);
        // An empty list that could be read is signalled as such; only an unreadable body becomes
        // an error.
        if (readable)
            emit signalMediaListModifiedDownloaded(media);
        else
            reportMalformedReply(functionType);
        return true;
    }
    case KVConnection::KVFunctionTypeMediaEntityDataBlock:
        emit signalMediaPartDownloaded(bytes);
        return true;
    case KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet:
        // These are the bytes of the closing reply; parts that came as blocks before have gone out
        // through signalMediaPartDownloaded.
        emit signalSingleMediaDownloadedAsOctet(bytes);
        return true;
    case KVConnection::KVFunctionTypeCloudExportDataBlock:
        emit signalCloudExportPartDownloaded(bytes);
        return true;
    case KVConnection::KVFunctionTypeCloudExportAll:
    case KVConnection::KVFunctionTypeCloudExportCategory:
    case KVConnection::KVFunctionTypeCloudExportLesson:
        // Bytes that come with the end are the file's last part.
        if (!bytes.isEmpty())
            emit signalCloudExportPartDownloaded(bytes);
        // Sent after the last part, so a receiver that writes the parts to a file has all of them
        // by now.
        emit signalCloudExportDone();
        return true;
    default:
        return false;
    }
}
