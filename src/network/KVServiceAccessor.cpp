/*
 * Carries one request to its end: the completion signal with the body, an error handed to the
 * error service, or silence after abort(). sendBytes() and sendDevice() prepare the request, let
 * the shared direct client send it and pass the reply to adoptReply(), which wires up reading, the
 * size bound and slotFinished(). A body read whole gathers in m_receivedBody; one handed on in
 * blocks leaves through reportAvailableBlock() as it comes. Each of these ends schedules the
 * accessor's own deletion, so it must live on the heap, serve one request and not be used
 * afterwards.
 */
#include "KVServiceAccessor.h"

#include <utility>

#include <QDebug>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include "KVApplicationSettings.h"
#include "KVBasicCredentials.h"
#include "KVCommunicationUserService.h"
#include "KVCustomHTTPHeaderFields.h"
#include "KVDirectHttpClient.h"
#include "KVErrorObj.h"
#include "KVErrorService.h"
#include "KVException.h"
#include "KVJsonParser.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVNetworkSettingsService.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVUserSettingsService.h"
#include "texts/app-users.h"
#include "texts/network-transport.h"

// Tells the server the function type and is also the accessor's own record of it: slotFinished(),
// refuseOversizedReply() and fail() read it back from the reply's request.
const QByteArray KVServiceAccessor::HeaderFunctionType = QByteArrayLiteral("requestFunctionIdentifier");
// Replies read whole are JSON. The largest answer to a POST or PUT is a list
// of ids, some 12 bytes an object; the object lists of a download stay far
// below it too. A QByteArray holds 2 GiB, and parsing takes a few times the text.
qint64 KVServiceAccessor::m_jsonReplyBound = 256LL * 1024 * 1024;
// The card list of a first synchronisation holds every card, one reply for
// all: some 480 bytes of JSON a card with short sides, 3.1 KB with rich ones.
// A million short cards (460 MiB) took 3.7 GiB at the peak of their reading
// (encrypted and decrypted body, parsed document and cards), 340,000 rich
// ones (1015 MiB) 6.2 GiB: this bound lets either through, and twice as many
// short cards of the same size.
qint64 KVServiceAccessor::m_cardListReplyBound = 1024LL * 1024 * 1024;
// A medium is at most the media store's 500 MiB; encrypted in messages of
// 16,400 bytes for 16,384 it stays below this, whole or in blocks.
qint64 KVServiceAccessor::m_mediaDataReplyBound = 512LL * 1024 * 1024;
// Counts objects, not running requests: an accessor that has finished stays counted until the
// event loop carries out its deferred deletion.
int KVServiceAccessor::m_liveAccessors = 0;

namespace {
// The read buffer of a reply taken piece by piece, whole or in blocks.
const qint64 ReadBufferSize = 1024 * 1024;
const QString HeaderContentType = QStringLiteral("Content-Type");
const int NoNetworkCode = 501;
const int AccessDeniedCode = 403;

// The media data transfers (30 to 32) and the cloud imports (64 to 66), numbered as in the URL
// templates. When a request succeeds, its upload device is released only for the types listed
// here, so a new type that sends a device has to be added.
bool isStreamedTransfer(int functionType)
{
    return functionType == 30 || functionType == 31 || functionType == 32 || (functionType >= 64 && functionType <= 66);
}

// Qt drops a header whose value is a null array; the empty ones must go out too.
QByteArray headerValue(const QByteArray& value)
{
    return value.isNull() ? QByteArray("") : value;
}
}

KVServiceAccessor::KVServiceAccessor(QObject* parent, KVConnection::KVRequestMethod method)
    : QObject(parent)
    , m_requestMethod(method)
{
    ++m_liveAccessors;
    // The client is shared, so an accessor hears of TLS errors in any request sent while it lives,
    // not just in its own. The connection ends with the accessor.
    connect(KVNetworkSettingsService::instance()->getDirectHttpClient(), &KVDirectHttpClient::sslErrors, this,
            &KVServiceAccessor::slotSSLErrorOccured);
}

KVServiceAccessor::~KVServiceAccessor()
{
    --m_liveAccessors;
}

int KVServiceAccessor::liveAccessorCount()
{
    return m_liveAccessors;
}

KVConnection::KVRequestMethod KVServiceAccessor::getRequestMethod() const
{
    return m_requestMethod;
}

void KVServiceAccessor::setSecurityEnabled(bool enabled)
{
    // Switches both directions: when off, sendBytes() skips the encryption and decryptReplyBody()
    // hands the body on as it arrived.
    m_securityEnabled = enabled;
}

bool KVServiceAccessor::isSecurityEnabled() const
{
    return m_securityEnabled;
}

void KVServiceAccessor::setModifiedSinceHeader(const QDateTime& time)
{
    m_modifiedSince = time;
}

void KVServiceAccessor::invalidateModifiedHeader()
{
    // A default-constructed time is invalid, and setRawHeaders() sends no If-Modified-Since for an
    // invalid time.
    m_modifiedSince = QDateTime();
}

void KVServiceAccessor::disableTransferTimeout()
{
    // Takes effect when the request is prepared, so it has to be called before sending; it then
    // gives a timeout of 0, which Qt reads as none.
    m_transferTimeoutEnabled = false;
}

void KVServiceAccessor::abort()
{
    // The transfer has to stop before the device it may be reading from is closed. Neither the
    // completion signal nor an error follows.
    abortReply();
    releaseUploadDevice();
    releaseReply();
    deleteLater();
}

void KVServiceAccessor::prepareSSLConfiguration()
{
}

void KVServiceAccessor::prepareNetworkRequest(QNetworkRequest& request, QUrl& url, QHash<QString, QString>& headers,
                                              KVConnection::KVFunctionType functionType)
{
    request.setUrl(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // A server that offers nothing newer than TLS 1.1 fails in the handshake.
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    request.setSslConfiguration(tls);
    // A redirect could carry the credentials elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Restarts with every block received or sent, so that long transfers go on while bytes move.
    request.setTransferTimeout(m_transferTimeoutEnabled ? KVNetworkSettingsService::instance()->transferTimeout() : 0);
    setRawHeaders(request, headers, functionType);
}

void KVServiceAccessor::setRawHeaders(QNetworkRequest& request, QHash<QString, QString>& headers,
                                      KVConnection::KVFunctionType functionType)
{
    // Taken out of the headers rather than read, so that the loop at the end does not set it a
    // second time.
    const QString contentType = headers.take(HeaderContentType);
    request.setRawHeader(HeaderContentType.toLatin1(),
                         contentType.isEmpty() ? KVLanguageText::sys(KVTextId::AccessorDefaultContentType).toLatin1()
                                               : contentType.toLatin1());
    request.setRawHeader("Accept-Language", KVSettingsService::getProgramLanguage().toUtf8());
    request.setRawHeader("User-Agent", KVLanguageText::sys(KVTextId::AccessorUserAgent).toUtf8());
    // The bodies come as they are, within the bound of what arrives: none is inflated.
    request.setRawHeader("Accept-Encoding", "identity");
    // This request asks who the session cookie belongs to, so it goes out without the stored
    // credentials.
    if (functionType != KVConnection::KVFunctionTypeLoadUserNameByCookie)
        request.setRawHeader("Authorization", authorization());
    request.setRawHeader(HeaderFunctionType, QByteArray::number(static_cast<int>(functionType)));
    request.setRawHeader("mandantenID", headerValue(QByteArray()));
    request.setRawHeader("db_version", KVApplicationSettings::instance()->getGeneralDatabaseVersion().toUtf8());
    request.setRawHeader("device-type", KVLanguageText::sys(KVTextId::AccessorDeviceType).toUtf8());
    request.setRawHeader("registration_id", headerValue(registrationId()));
    // The value is milliseconds since 1970 in UTC, not an HTTP date: one second past the epoch is
    // sent as "1000".
    if (m_modifiedSince.isValid())
        request.setRawHeader("If-Modified-Since", QByteArray::number(m_modifiedSince.toMSecsSinceEpoch()));
    // The caller's headers come last, so one with the same name as a header above replaces it.
    // That includes the function type header, which must therefore not be among them.
    for (auto header = headers.cbegin(); header != headers.cend(); ++header)
        request.setRawHeader(header.key().toUtf8(), headerValue(header.value().toUtf8()));
}

QByteArray KVServiceAccessor::authorization()
{
    // Read anew for each request, so changed credentials count from the next one on.
    const KVServerAccountData account = KVCommunicationUserService::getInstance()->getAccountData();
    return KVBasicCredentials::headerValue(account.getEmail(), account.getPassword());
}

QByteArray KVServiceAccessor::registrationId()
{
    // A registration id is optional for a request: an unreadable setting and the placeholder both
    // give an empty value, and the request still goes out. A failure in authorization(), by
    // contrast, ends it in prepareRequestFor().
    try {
        const QString id =
            KVUserSettingsService::getRegId(KVCommunicationUserService::getInstance()->getAccountData().getEmail());
        return id == KVLanguageText::sys(KVTextId::UserPlaceholderRegId) ? QByteArray() : id.toUtf8();
    } catch (const KVException&) {
        return QByteArray();
    }
}

void KVServiceAccessor::sendBytes(KVConnection::KVRequestServiceType serviceType,
                                  KVConnection::KVFunctionType functionType, const QHash<QString, QString>& params,
                                  QHash<QString, QString> headers, QByteArray body, bool encryptBody)
{
    // Has to run before the request is prepared, because it adds the encryption marker to the
    // headers that setRawHeaders() copies. Body and headers are the method's own copies, so the
    // caller's stay as they were.
    if (encryptBody && m_securityEnabled && !m_outgoingInterceptor.interceptAndPurify2(body, functionType, headers)) {
        fail(encryptionError(KVTextId::AccessorEncryptionFailed));
        return;
    }
    QNetworkRequest request;
    // On false the error is already reported and the accessor is due for deletion, so nothing more
    // may be done with it.
    if (!prepareRequestFor(serviceType, functionType, params, headers, request))
        return;
    adoptReply(KVNetworkSettingsService::instance()->getDirectHttpClient()->send(requestVerb(), request, body),
               functionType, params);
}

void KVServiceAccessor::sendDevice(KVConnection::KVRequestServiceType serviceType,
                                   KVConnection::KVFunctionType functionType, const QHash<QString, QString>& params,
                                   QHash<QString, QString> headers, QIODevice* device)
{
    if (!device || !sendsDevice(functionType)) {
        deleteLater();
        return;
    }
    // Owned from here on: set before the request is prepared, so that a failure there closes and
    // deletes the device through fail().
    m_pUploadDevice = device;
    QNetworkRequest request;
    if (!prepareRequestFor(serviceType, functionType, params, headers, request))
        return;
    if (!device->isOpen())
        device->open(QIODevice::ReadOnly);
    // A device that came already open may stand anywhere; the upload has to start at its first
    // byte.
    device->seek(0);
    QNetworkReply* reply =
        KVNetworkSettingsService::instance()->getDirectHttpClient()->send(requestVerb(), request, device);
    connect(reply, &QNetworkReply::uploadProgress, this, &KVServiceAccessor::slotUploadProgress);
    adoptReply(reply, functionType, params);
}

QByteArray KVServiceAccessor::requestVerb() const
{
    // Any method other than PUT and POST goes out as GET.
    switch (m_requestMethod) {
    case KVConnection::KVRequestMethodPut:
        return QByteArrayLiteral("PUT");
    case KVConnection::KVRequestMethodPost:
        return QByteArrayLiteral("POST");
    default:
        return QByteArrayLiteral("GET");
    }
}

bool KVServiceAccessor::sendsDevice(KVConnection::KVFunctionType) const
{
    // With this answer sendDevice() stops at its first check; a device is sent only where the
    // function type is answered with true.
    return false;
}

void KVServiceAccessor::connectBlockReading(KVConnection::KVFunctionType, const QHash<QString, QString>&)
{
}

bool KVServiceAccessor::prepareRequestFor(KVConnection::KVRequestServiceType serviceType,
                                          KVConnection::KVFunctionType functionType,
                                          const QHash<QString, QString>& params, QHash<QString, QString>& headers,
                                          QNetworkRequest& request)
{
    // Tolerant parsing corrects small mistakes in the configured base URL instead of rejecting it.
    QUrl url(KVServerUrlProvider::instance()->getUrlForRequest(serviceType, functionType, params), QUrl::TolerantMode);
    // Building the headers reads settings and account data, which can throw. The exception becomes
    // an ordinary error here, so callers of the send methods need no handler of their own.
    try {
        prepareNetworkRequest(request, url, headers, functionType);
    } catch (const KVException& exception) {
        auto* error = new KVErrorObj(exception.getErrorCode(), QString::fromUtf8(exception.what()),
                                     KVErrorObj::SourceNetwork, KVLanguageText::ui(KVTextId::AccessorSettingsUnreadable));
        // There is no reply yet from which fail() could read the function type, so it is set by
        // hand.
        error->setFunctionType(functionType);
        fail(error);
        return false;
    }
    // Refused before a reply exists, with the function type known.
    const QString unsafeHeader = KVDirectHttpClient::unsafeHeaderError(request);
    if (!unsafeHeader.isEmpty()) {
        auto* error = new KVErrorObj(QNetworkReply::ProtocolInvalidOperationError, unsafeHeader,
                                     KVErrorObj::SourceNetwork, QString());
        error->setFunctionType(functionType);
        fail(error);
        return false;
    }
    return true;
}

void KVServiceAccessor::adoptReply(QNetworkReply* reply, KVConnection::KVFunctionType functionType,
                                   const QHash<QString, QString>& params)
{
    m_pNetworkReply = reply;
    // The manager is the parent, so the reply is deleted with it at the latest. In the normal
    // course releaseReply() deletes it earlier.
    reply->setParent(KVNetworkSettingsService::instance()->getAccessManagerPtr());
    // Every reply is taken piece by piece, whole or in blocks: the capped
    // buffer keeps the network from running ahead of the reader.
    reply->setReadBufferSize(ReadBufferSize);
    connectBlockReading(functionType, params);
    // Exactly one reader may take the bytes: a reply handed on in blocks must not also be gathered
    // whole, or each reader would miss what the other took.
    boundReplyBody(replyBodyBound(functionType, params), !handsOnInBlocks(functionType, params));
    prepareSSLConfiguration();
    connect(reply, &QNetworkReply::downloadProgress, this, &KVServiceAccessor::slotDownloadProgress);
    connect(reply, &QNetworkReply::finished, this, &KVServiceAccessor::slotFinished);
}

bool KVServiceAccessor::isCloudExport(KVConnection::KVFunctionType functionType)
{
    // Relies on the export types being numbered without a gap from the first to the last.
    return functionType >= KVConnection::KVFunctionTypeCloudExportAll
           && functionType <= KVConnection::KVFunctionTypeCloudExportLesson;
}

qint64 KVServiceAccessor::replyBodyBound(KVConnection::KVFunctionType functionType,
                                         const QHash<QString, QString>&) const
{
    // Only the card list gets the larger bound; every other type is held to the JSON bound.
    return functionType == KVConnection::KVFunctionTypeDownloadFilecardListOnlyModified ? m_cardListReplyBound
                                                                                        : m_jsonReplyBound;
}

bool KVServiceAccessor::handsOnInBlocks(KVConnection::KVFunctionType, const QHash<QString, QString>&) const
{
    return false;
}

void KVServiceAccessor::setJsonReplyBounds(qint64 jsonBound, qint64 cardListBound)
{
    // The bounds are shared by all accessors and read when a reply is adopted, so a change does
    // not reach replies already running.
    m_jsonReplyBound = jsonBound;
    m_cardListReplyBound = cardListBound;
}

void KVServiceAccessor::setMediaDataReplyBound(qint64 bound)
{
    m_mediaDataReplyBound = bound;
}

// A reply read whole is taken here piece by piece as it comes, the reply's
// own buffer capped, so that the network never runs ahead of the bound
// however busy this thread is; one handed on in blocks is counted as it goes
// on. Past the bound the request ends, at once when its announced length is
// past it already.
void KVServiceAccessor::boundReplyBody(qint64 bound, bool readWhole)
{
    // Kept for reportAvailableBlock(), which does the counting for block transfers. Zero or less
    // means no limit, there as well as here.
    m_replyBodyBound = bound;
    if (bound <= 0)
        return;
    connect(m_pNetworkReply, &QNetworkReply::metaDataChanged, this, [this, bound] {
        // A reply without an announced length gives 0 here and passes; it is then held to the
        // bound by counting. A length equal to the bound is allowed: with a bound of 100, 100
        // passes and 101 is refused.
        if (m_pNetworkReply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > bound)
            refuseOversizedReply(bound);
    });
    if (!readWhole)
        return;
    connect(m_pNetworkReply, &QNetworkReply::readyRead, this, [this, bound] {
        // Emptying the reply's buffer is also what lets the transfer go on, since the network
        // stops reading while the buffer is full.
        m_receivedBody += m_pNetworkReply->readAll();
        if (m_receivedBody.size() > bound)
            refuseOversizedReply(bound);
    });
}

void KVServiceAccessor::refuseOversizedReply(qint64 bound)
{
    // Read before fail() releases the reply. After this method m_pNetworkReply is null, so callers
    // have to return at once.
    const auto functionType =
        static_cast<KVFunctionType>(m_pNetworkReply->request().rawHeader(HeaderFunctionType).toInt());
    const QString text = QStringLiteral("The server's reply is larger than %1 bytes").arg(bound);
    KVLogger::instance()->logError(
        QStringLiteral("The reply to the request of function type %1 was refused: %2").arg(functionType).arg(text));
    abortReply();
    // Comes after the abort, so that the upload device is not closed under a running transfer, and
    // before fail(), which drops the reply that this step may still need.
    endStreamedTransfer(functionType);
    KVNetworkSettingsService::instance()->clearAccessCache();
    fail(new KVErrorObj(QNetworkReply::ProtocolFailure, text, KVErrorObj::SourceNetwork, QString()));
}

void KVServiceAccessor::abortReply()
{
    if (!m_pNetworkReply)
        return;
    // Aborting a reply makes it emit finished; while still connected, that would run
    // slotFinished() and report a second outcome.
    m_pNetworkReply->disconnect(this);
    m_pNetworkReply->abort();
}

void KVServiceAccessor::reportAvailableBlock(KVConnection::KVFunctionType blockFunctionType)
{
    if (!m_pNetworkReply)
        return;
    // The body of a refused download is an error reply, read at completion.
    const int status = m_pNetworkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The bytes stay in the reply, unread and uncounted, until slotFinished() takes them and looks
    // for an error message in them. A status of 0, before any header has arrived, is treated the
    // same way.
    if (status < 200 || status > 299)
        return;
    const QByteArray bytes = m_pNetworkReply->readAll();
    m_handedOnBytes += bytes.size();
    // Checked before the block goes out, so receivers get no byte past the bound. With a bound of
    // 10 and two blocks of 6, the first is handed on and the second, making 12, ends the request.
    if (m_replyBodyBound > 0 && m_handedOnBytes > m_replyBodyBound) {
        refuseOversizedReply(m_replyBodyBound);
        return;
    }
    // Goes out through the same signal as the completion, but with the caller's function type, and
    // the bytes are not decrypted here.
    emit signalNetworkAccessCompleted(this, static_cast<KVHttpAttribute>(status), bytes, blockFunctionType,
                                      m_pNetworkReply->rawHeaderPairs());
}

void KVServiceAccessor::slotFinished()
{
    if (!m_pNetworkReply) {
        fail(new KVErrorObj(NoNetworkCode, QStringLiteral("NO_NETWORK"), KVErrorObj::SourceNetwork,
                            KVLanguageText::ui(KVTextId::AccessorNoNetwork)));
        return;
    }
    // Guards against handling the same reply twice.
    disconnect(m_pNetworkReply, &QNetworkReply::finished, this, &KVServiceAccessor::slotFinished);
    // Bytes that came after the last readyRead are still in the reply, so the body is what was
    // gathered plus that rest. For a block transfer nothing was gathered, and the body is just the
    // rest.
    QByteArray body = std::exchange(m_receivedBody, QByteArray());
    // An aborted reply is closed: nothing more to read.
    if (m_pNetworkReply->isOpen())
        body += m_pNetworkReply->readAll();
    const int status = m_pNetworkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const auto functionType =
        static_cast<KVFunctionType>(m_pNetworkReply->request().rawHeader(HeaderFunctionType).toInt());
    // Only the status and the size are logged, not the content; the reply then takes the same path
    // as any other.
    if (functionType == KVConnection::KVFunctionTypeLoadUserNameByCookie && status != 200) {
        KVLogger::instance()->logError(
            QStringLiteral("Authentification Error %1 (a body of %2 bytes)").arg(status).arg(body.size()));
    }
    // Done before success or failure is known, so the device and the block readers are let go
    // either way.
    endStreamedTransfer(functionType);
    // The check for errors comes before decryption, so error messages are looked for in the body
    // as it arrived.
    if (KVErrorObj* error = classifyFinishedReply(body, status, functionType)) {
        fail(error);
        return;
    }
    if (!decryptReplyBody(body, functionType)) {
        fail(encryptionError(KVTextId::AccessorDecryptionFailed));
        return;
    }
    // Sent while reply and accessor still exist, since receivers get the accessor and the reply's
    // headers. A receiver may call abort() here: the two steps below bear being repeated.
    emit signalNetworkAccessCompleted(this, static_cast<KVHttpAttribute>(status), body, functionType,
                                      m_pNetworkReply->rawHeaderPairs());
    releaseReply();
    deleteLater();
}

// Null for a usable answer: no error reply of the server and no transport
// failure other than the content error without a more specific meaning.
KVErrorObj* KVServiceAccessor::classifyFinishedReply(const QByteArray& body, int status,
                                                     KVConnection::KVFunctionType functionType)
{
    QString message;
    QString reference;
    QString userMessage;
    // Stays -1 unless the parser sets it; only a code of 1 or more counts as an error reply. Such
    // a reply wins over any transport error, because it carries the server's own message and user
    // text.
    int code = -1;
    KVJsonParser::getInstance()->parseErrorMessage(body, message, reference, code, userMessage);
    if (code >= 1) {
        KVNetworkSettingsService::instance()->clearAccessCache();
        return new KVErrorObj(code, message, reference, userMessage);
    }
    const QNetworkReply::NetworkError networkError = m_pNetworkReply->error();
    // An unspecific content error is passed on as an answer; the HTTP status goes out with the
    // signal, so the receiver can judge it.
    if (networkError == QNetworkReply::NoError || networkError == QNetworkReply::UnknownContentError)
        return nullptr;
    // Characters outside Latin-1 do not survive this round trip.
    const QString errorText = QString::fromLatin1(m_pNetworkReply->errorString().toLatin1());
    if (networkError == QNetworkReply::TimeoutError)
        KVLogger::instance()->logError(
            QStringLiteral("The request of function type %1 timed out: %2").arg(functionType).arg(errorText));
    // For this check a 403 is an answer about the user: the error carries 403 itself instead of
    // Qt's error number, and connections and credentials are kept.
    if (functionType == KVConnection::KVFunctionTypeValidateUser && status == AccessDeniedCode)
        return new KVErrorObj(AccessDeniedCode, errorText, KVErrorObj::SourceNetwork, QString());
    KVNetworkSettingsService::instance()->clearAccessCache();
    return new KVErrorObj(networkError, errorText, KVErrorObj::SourceNetwork, QString());
}

bool KVServiceAccessor::decryptReplyBody(QByteArray& body, KVConnection::KVFunctionType functionType)
{
    if (!m_securityEnabled)
        return true;
    const QByteArray marker = KVCustomHTTPHeaderFields::KVCHEncryptionType.toLatin1();
    QHash<QString, QString> headers;
    // The interceptor learns only from this header whether and how the body is encrypted; a reply
    // without it gives an empty value. The body is changed in place.
    headers.insert(KVCustomHTTPHeaderFields::KVCHEncryptionType,
                   QString::fromLatin1(m_pNetworkReply->rawHeader(marker)));
    return m_incomingInterceptor.interceptAndPurify2(body, functionType, headers);
}

void KVServiceAccessor::endStreamedTransfer(KVConnection::KVFunctionType functionType)
{
    // Block readers of these types are told by signal to stop. The cloud exports instead lose
    // their readyRead connection directly, and all other types need nothing.
    if (isStreamedTransfer(functionType)) {
        releaseUploadDevice();
        emit signalDisconnectByteblockAvailable();
    } else if (isCloudExport(functionType)) {
        disconnect(m_pNetworkReply, &QNetworkReply::readyRead, this, nullptr);
    }
}

void KVServiceAccessor::releaseUploadDevice()
{
    if (!m_pUploadDevice)
        return;
    // Closed at once, so that the file is free again right away, while the object itself goes only
    // with the next pass of the event loop.
    if (m_pUploadDevice->isOpen())
        m_pUploadDevice->close();
    m_pUploadDevice->deleteLater();
    m_pUploadDevice = nullptr;
}

void KVServiceAccessor::releaseReply()
{
    if (!m_pNetworkReply)
        return;
    // Nothing may reach the accessor from a reply it no longer holds. Deletion is deferred because
    // this often runs inside one of the reply's own signals.
    m_pNetworkReply->disconnect(this);
    m_pNetworkReply->deleteLater();
    m_pNetworkReply = nullptr;
    m_receivedBody = QByteArray();
}

// Every failure ends the accessor: the error goes to the error service, which
// takes it over, after the reply and the device are released.
void KVServiceAccessor::fail(KVErrorObj* error)
{
    // Has to happen before releaseReply() clears the pointer. Without a reply, the function type
    // the caller set stays in place.
    if (m_pNetworkReply)
        error->setFunctionType(m_pNetworkReply->request().rawHeader(HeaderFunctionType).toInt());
    error->setRequestTag(m_requestTag);
    releaseUploadDevice();
    releaseReply();
    // The pointers are already cleared here, so whatever the error handling sets off finds no
    // running request in this accessor.
    KVErrorService::getInstance()->handleError(error);
    deleteLater();
}

KVErrorObj* KVServiceAccessor::encryptionError(qint64 userTextId)
{
    // Used for both directions; only the text for the user tells a failed encryption from a failed
    // decryption.
    return new KVErrorObj(QNetworkReply::UnknownContentError, QStringLiteral("ENCRYPTION_FAILED"),
                          KVErrorObj::SourceNetwork, KVLanguageText::ui(userTextId));
}

void KVServiceAccessor::slotSSLErrorOccured(QNetworkReply*, QList<QSslError> errors)
{
    for (const QSslError& error : errors)
        logTlsError(error);
    if (m_pNetworkReply) {
        qDebug().noquote() << QStringLiteral("m_pNetworkReply set SslErrors erzeugt crash im Debug Modus %1 !")
                                  .arg(QSslError().errorString());
    } else {
        qDebug() << "m_pNetworkReply is null - cannot set SslErrors !!!!!!!!!";
    }
}

// Logged only: a TLS error is never ignored, whatever the certificate's fingerprint.
void KVServiceAccessor::logTlsError(const QSslError& error)
{
    const int kind = static_cast<int>(error.error());
    if (kind == QSslError::NoError)
        return;
    const QSslCertificate certificate = error.certificate();
    const QString fingerprint = QString::fromLatin1(certificate.digest(QCryptographicHash::Md5).toHex());
    KVLogger* logger = KVLogger::instance();
    logger->logError(QStringLiteral("Common name:"));
    logger->logError(certificate.subjectInfo(QSslCertificate::CommonName).value(0));
    logger->logError(QStringLiteral("Issuer name:"));
    // The list of names can be empty, as in a self-made certificate; value(0) then gives an empty
    // line instead of reading past its end.
    logger->logError(certificate.issuerInfo(QSslCertificate::CommonName).value(0));
    // This mismatch shares the text of the missing local issuer certificate.
    const int textKind = kind == QSslError::SubjectIssuerMismatch ? QSslError::UnableToGetLocalIssuerCertificate : kind;
    // The texts lie one after another in the order of Qt's error numbers: kind 1 takes the first,
    // kind 5 the one four places on. Kinds below zero have no text and fall to the general one.
    QString text = textKind > 0 ? KVLanguageText::sys(KVTextId::TlsErrorKind1 - 1 + textKind) : QString();
    if (text.isEmpty())
        text = KVLanguageText::sys(KVTextId::TlsErrorGeneral);
    logger->logError(text.arg(fingerprint, error.errorString()));
}

void KVServiceAccessor::slotDownloadProgress(qint64 done, qint64 total)
{
    emit signalDownloadProgress(done, total);
}

void KVServiceAccessor::slotUploadProgress(qint64 done, qint64 total)
{
    // Uploads report through the download signal, so a listener needs one connection for both
    // directions.
    emit signalDownloadProgress(done, total);
}

void KVServiceAccessor::setRequestTag(const QString& tag)
{
    // Handed on with any error by fail(), so that whoever receives the error can tell which
    // request it belongs to; it has to be set before sending.
    m_requestTag = tag;
}

QString KVServiceAccessor::requestTag() const
{
    return m_requestTag;
}
