/*
 * Turns the program's asynchronous requests into blocking calls and logs what happens for a test
 * to check. A send takes an accessor from the base class, starts the request and runs a local
 * event loop until the accessor is destroyed, which counts as the end of the request. Meanwhile
 * completions and signals reach this object and fill the public lists, which grow over several
 * requests until they are cleared. Errors come from the shared error service, so they need not
 * belong to the request being sent.
 */
#include "KVTestRestClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QIODevice>
#include <QPointer>
#include <QTimer>

#include "KVErrorService.h"
#include "KVServiceAccessor.h"

namespace {
// Only a failsafe: a request that hangs ends the test instead of the suite.
const int FailsafeMilliseconds = 20000;
}

KVTestRestClient::KVTestRestClient(QObject* parent)
    : KVCommunicationAccessorService(parent)
{
    KVErrorObj::registerMetaTypes();
    // This form of connect matches the signatures as text at run time, so the parameter type must
    // be spelled the same in signal and slot.
    connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
            SLOT(slotHandleError(ErrorObject*)));
    connect(KVErrorService::getInstance(), &KVErrorService::signalContentNotModified, this,
            [this] { events.append(QStringLiteral("not-modified")); });
}

KVTestRestClient::~KVTestRestClient() = default;

bool KVTestRestClient::send(KVConnection::KVRequestMethod method, KVConnection::KVRequestServiceType serviceType,
                            KVConnection::KVFunctionType functionType, const QHash<QString, QString>& params,
                            const QHash<QString, QString>& headers, const QByteArray& body,
                            const QDateTime& modifiedSince)
{
    KVServiceAccessor* accessor = prepareAcessor(method, this);
    // Nothing was sent or recorded in this case, so the lists stay as they were.
    if (!accessor)
        return false;
    // Connected before the request is sent, so that no signal can be missed.
    connect(accessor, &KVServiceAccessor::signalDisconnectByteblockAvailable, this,
            [this] { events.append(QStringLiteral("disconnect")); });
    // The default date is invalid and means a request without this header.
    if (modifiedSince.isValid())
        accessor->setModifiedSinceHeader(modifiedSince);
    accessor->sendRequest(serviceType, functionType, params, headers, body);
    return waitUntilEnded(accessor);
}

bool KVTestRestClient::sendDevice(KVConnection::KVRequestMethod method, KVConnection::KVFunctionType functionType,
                                  const QHash<QString, QString>& params, QIODevice* device)
{
    KVServiceAccessor* accessor = prepareAcessor(method, this);
    QHash<QString, QString> headers;
    // Unlike sendUserRequest(), this adds no user id; the caller has to put it into the parameters
    // where it is needed.
    setHardwareID(headers);
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream"));
    accessor->sendRequest(KVConnection::KVRequestServiceTypeUser, functionType, params, headers, device);
    return waitUntilEnded(accessor);
}

bool KVTestRestClient::sendUserRequest(KVConnection::KVRequestMethod method,
                                       KVConnection::KVFunctionType functionType, const QByteArray& body,
                                       QHash<QString, QString> params)
{
    QHash<QString, QString> headers;
    // The parameters were passed by value, so the id goes into this copy and the caller's hash
    // stays unchanged.
    setUserID(params);
    setHardwareID(headers);
    return send(method, KVConnection::KVRequestServiceTypeUser, functionType, params, headers, body);
}

bool KVTestRestClient::waitUntilEnded(KVServiceAccessor* accessor)
{
    // Turns null when the accessor is destroyed, so it can still be asked after the loop, when the
    // raw pointer may dangle.
    QPointer<KVServiceAccessor> watched(accessor);
    if (watched) {
        QEventLoop loop;
        connect(accessor, &QObject::destroyed, &loop, &QEventLoop::quit);
        // The loop is the timer's context, so a request that ends early takes the pending time-out
        // with it when the loop is destroyed.
        QTimer::singleShot(FailsafeMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Carries out the deletions still pending for any object, so that they do not spill into the
    // test's next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // False means that the 20 seconds ran out while the accessor was still alive. True says
    // nothing about success: a request that ended with an error also gives true.
    return watched.isNull();
}

void KVTestRestClient::clear()
{
    completions.clear();
    errors.clear();
    events.clear();
}

void KVTestRestClient::slotNetworkAccessCompleted(KVServiceAccessor* accessor, KVHttpAttribute code,
                                                  const QByteArray& bytes, KVFunctionType functionType,
                                                  const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs)
{
    // A request with another method records no completion here, though its send can still return
    // true.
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
}

void KVTestRestClient::handleGetResponse(KVServiceAccessor*, KVHttpAttribute code, const QByteArray& bytes,
                                         KVFunctionType functionType,
                                         const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs)
{
    record(code, bytes, functionType, rawHeaderPairs);
}

void KVTestRestClient::handlePostResponse(KVServiceAccessor*, KVHttpAttribute code, const QByteArray& bytes,
                                          KVFunctionType functionType,
                                          const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs)
{
    record(code, bytes, functionType, rawHeaderPairs);
}

void KVTestRestClient::handlePutResponse(KVServiceAccessor*, KVHttpAttribute code, const QByteArray& bytes,
                                         KVFunctionType functionType,
                                         const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs)
{
    record(code, bytes, functionType, rawHeaderPairs);
}

void KVTestRestClient::record(KVHttpAttribute code, const QByteArray& bytes, KVFunctionType functionType,
                              const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs)
{
    // Only the event name tells blocks apart; their bytes go into the completions too. Two blocks
    // and a final answer give "block", "block", "completion" and three entries in completions.
    const bool block = functionType == KVConnection::KVFunctionTypeMediaEntityDataBlock
                       || functionType == KVConnection::KVFunctionTypeCloudExportDataBlock;
    events.append(block ? QStringLiteral("block") : QStringLiteral("completion"));
    completions.append({static_cast<int>(code), bytes, static_cast<int>(functionType), rawHeaderPairs});
}

void KVTestRestClient::slotHandleError(ErrorObject* error)
{
    events.append(QStringLiteral("error"));
    // Stores a copy, so the test can read the error after the pointer has gone. It is taken before
    // the error is marked as handled below.
    errors.append(*error);
    error->setHandledBy(QStringLiteral("KVTestRestClient"), QStringLiteral("slotHandleError"), true);
}
