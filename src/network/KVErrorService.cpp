/*
 * Brings each failure to the subscribed handlers, one nested dispatch at a time, and makes sure
 * that a handled error's user text gets shown. handleError puts the error on a list, emits it,
 * checks what the handlers made of it, then removes and deletes it. The last entry of that list is
 * the current error, which the isKnown... questions and getLastError refer to. Two tables, built
 * once in the constructor, supply the user texts, and a question that matches copies the text into
 * the current error. waitForSignal stands apart from this and turns a signal into a blocking wait
 * with a time limit.
 */
#include "KVErrorService.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QTimer>

#include "KVConnection.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "texts/network-errors.h"
#include "texts/widgets.h"

namespace {

// The name becomes the entry's message, which isSameAs compares exactly with the message of the
// server error; the code has to agree too unless it is AnyErrorCode.
struct KnownServerErrorRow
{
    KVErrorService::KNOWN_SERVER_ERROR index;
    const char* serverErrorName;
    int errorCode;
    qint64 userTextId;
};

// A row with a fixed code is the stricter kind: "QUOTA_EXCEEDED" is recognised with code 500 but
// not with 400, while "BAD_CREDENTIALS" is recognised with whatever code it comes.
const KnownServerErrorRow KnownServerErrorRows[] = {
    {KVErrorService::ACCOUNT_LOCKED, "ACCOUNT_LOCKED", KVErrorObj::AnyErrorCode,
     KVTextId::KnownServerErrorAccountLocked},
    {KVErrorService::DEFAULT_MASKED_ERROR_MESSAGE, "DEFAULT_MASKED_ERROR_MESSAGE", KVErrorObj::AnyErrorCode,
     KVTextId::KnownServerErrorDefaultMaskedErrorMessage},
    {KVErrorService::DEVICE_TYPE_INCORRECT, "DEVICE_TYPE_INCORRECT", 406,
     KVTextId::KnownServerErrorDeviceTypeIncorrect},
    {KVErrorService::HARDWARE_ID_MISSING, "HARDWARE_ID_MISSING", 400, KVTextId::KnownServerErrorHardwareIdMissing},
    {KVErrorService::DB_VERSION_INCOMPATIBLE, "DB_VERSION_INCOMPATIBLE", 406,
     KVTextId::KnownServerErrorDbVersionIncompatible},
    {KVErrorService::CREATION_OF_OBJECTS_FAILED, "CREATION_OF_OBJECTS_FAILED", KVErrorObj::AnyErrorCode,
     KVTextId::KnownServerErrorCreationOfObjectsFailed},
    {KVErrorService::ENCRYPTION_FAILED, "ENCRYPTION_FAILED", KVErrorObj::AnyErrorCode,
     KVTextId::KnownServerErrorEncryptionFailed},
    {KVErrorService::CANNOT_ASSIGN_ALREADY_ASSIGNED_LESSON, "CANNOT_ASSIGN_ALREADY_ASSIGNED_LESSON",
     KVErrorObj::AnyErrorCode, KVTextId::KnownServerErrorCannotAssignAlreadyAssignedLesson},
    {KVErrorService::CANNOT_INITIALIZE_COPY_FOR_FOREIGN_FILE_CARD, "CANNOT_INITIALIZE_COPY_FOR_FOREIGN_FILE_CARD",
     KVErrorObj::AnyErrorCode, KVTextId::KnownServerErrorCannotInitializeCopyForForeignFileCard},
    {KVErrorService::ENTITY_NOT_VALID, "ENTITY_NOT_VALID", 400, KVTextId::KnownServerErrorEntityNotValid},
    {KVErrorService::ENTITY_HAS_NO_CLOUD_ID, "ENTITY_HAS_NO_CLOUD_ID", 400,
     KVTextId::KnownServerErrorEntityHasNoCloudId},
    {KVErrorService::ENTITY_DOES_NOT_EXIST, "ENTITY_DOES_NOT_EXIST", 404,
     KVTextId::KnownServerErrorEntityDoesNotExist},
    {KVErrorService::ENTITY_DOES_NOT_BELONG_TO_USER, "ENTITY_DOES_NOT_BELONG_TO_USER", 401,
     KVTextId::KnownServerErrorEntityDoesNotBelongToUser},
    {KVErrorService::ENTITY_NOT_MODIFIED_SINCE, "ENTITY_NOT_MODIFIED_SINCE", 304,
     KVTextId::KnownServerErrorEntityNotModifiedSince},
    {KVErrorService::HARDWARE_ID_NOT_FOUND, "HARDWARE_ID_NOT_FOUND", 404,
     KVTextId::KnownServerErrorHardwareIdNotFound},
    {KVErrorService::ENTITY_ID_NOT_FOUND, "ENTITY_ID_NOT_FOUND", KVErrorObj::AnyErrorCode,
     KVTextId::KnownServerErrorEntityIdNotFound},
    {KVErrorService::ERRONEOUS_TOKEN, "ERRONEOUS_TOKEN", KVErrorObj::AnyErrorCode,
     KVTextId::KnownServerErrorErroneousToken},
    {KVErrorService::INVALID_CARD, "INVALID_CARD", 400, KVTextId::KnownServerErrorInvalidCard},
    {KVErrorService::ERRONEOUS_TOKEN_TYPE, "ERRONEOUS_TOKEN_TYPE", KVErrorObj::AnyErrorCode,
     KVTextId::KnownServerErrorErroneousTokenType},
    {KVErrorService::INVALID_LESSON, "INVALID_LESSON", KVErrorObj::AnyErrorCode,
     KVTextId::KnownServerErrorInvalidLesson},
    {KVErrorService::FILECARDS_EXCEEDED, "FILECARDS_EXCEEDED", 500, KVTextId::KnownServerErrorFilecardsExceeded},
    {KVErrorService::QUOTA_EXCEEDED, "QUOTA_EXCEEDED", 500, KVTextId::KnownServerErrorQuotaExceeded},
    {KVErrorService::REGID_NOT_FOUND, "REGID_NOT_FOUND", 404, KVTextId::KnownServerErrorRegIdNotFound},
    {KVErrorService::SHARE_TARGET_CATEGORY_DOES_NOT_BELONG_TO_USER, "SHARE_TARGET_CATEGORY_DOES_NOT_BELONG_TO_USER",
     500, KVTextId::KnownServerErrorShareTargetCategoryDoesNotBelongToUser},
    {KVErrorService::USER_ID_NOT_FOUND, "USER_ID_NOT_FOUND", 404, KVTextId::KnownServerErrorUserIdNotFound},
    {KVErrorService::USER_NAME_NOT_FOUND, "USER_NAME_NOT_FOUND", 404, KVTextId::KnownServerErrorUserNameNotFound},
    {KVErrorService::USER_DEACIVATED, "USER_DEACIVATED", 410, KVTextId::KnownServerErrorUserDeactivated},
    {KVErrorService::STATUS_MUST_BE_ACTIVE_OR_REMOVED, "STATUS_MUST_BE_ACTIVE_OR_REMOVED", 400,
     KVTextId::KnownServerErrorStatusMustBeActiveOrRemoved},
    {KVErrorService::BAD_CREDENTIALS, "BAD_CREDENTIALS", KVErrorObj::AnyErrorCode,
     KVTextId::KnownServerErrorBadCredentials},
    {KVErrorService::USER_ALREADY_EXISTS, "USER_ALREADY_EXISTS", 409, KVTextId::KnownServerErrorUserAlreadyExists},
    {KVErrorService::DELETED_LESSON, "DELETED_LESSON", 400, KVTextId::KnownServerErrorDeletedLesson},
};

// The code serves both as the key of the map and as the error code of the entry.
struct KnownNetworkErrorRow
{
    QNetworkReply::NetworkError code;
    qint64 userTextId;
};

// Network errors are matched by code alone, as isSameAs skips the message unless the source is the
// server. A code without a row here is not recognised and has no user text.
const KnownNetworkErrorRow KnownNetworkErrorRows[] = {
    {QNetworkReply::RemoteHostClosedError, KVTextId::KnownNetworkErrorConnectionPrematurelyClosed},
    {QNetworkReply::TimeoutError, KVTextId::KnownNetworkErrorServerTimeout},
    {QNetworkReply::SslHandshakeFailedError, KVTextId::KnownNetworkErrorSslHandshakeFailed},
    {QNetworkReply::TemporaryNetworkFailureError, KVTextId::KnownNetworkErrorTemporaryNetworkFailure},
    {QNetworkReply::UnknownNetworkError, KVTextId::KnownNetworkErrorUnknownNetworkError},
    {QNetworkReply::ProxyConnectionRefusedError, KVTextId::KnownNetworkErrorProxyConnectionRefused},
    {QNetworkReply::ProxyConnectionClosedError, KVTextId::KnownNetworkErrorProxyConnectionClosed},
    {QNetworkReply::ProxyNotFoundError, KVTextId::KnownNetworkErrorProxyNotFound},
    {QNetworkReply::ProxyTimeoutError, KVTextId::KnownNetworkErrorProxyTimeout},
    {QNetworkReply::ProxyAuthenticationRequiredError, KVTextId::KnownNetworkErrorProxyAuthenticationRequired},
    {QNetworkReply::UnknownProxyError, KVTextId::KnownNetworkErrorUnknownProxyError},
    {QNetworkReply::ContentAccessDenied, KVTextId::KnownNetworkErrorContentAccessDenied},
    {QNetworkReply::ContentOperationNotPermittedError, KVTextId::KnownNetworkErrorCredentialsIncorrect},
    {QNetworkReply::ContentNotFoundError, KVTextId::KnownNetworkErrorContentNotFound},
    {QNetworkReply::AuthenticationRequiredError, KVTextId::KnownNetworkErrorAuthenticationRequired},
    {QNetworkReply::UnknownContentError, KVTextId::KnownNetworkErrorUnknownContent},
    {QNetworkReply::ProtocolFailure, KVTextId::KnownNetworkErrorProtocolFailure},
};

// The network table's message is the access code's name, e.g.
// "KVServiceAccessCodeSSLHandshakeFailed".
QString accessCodeName(QNetworkReply::NetworkError code)
{
    // Works because the access codes share their numbers with QNetworkReply's errors. For a number
    // without a key valueToKey returns null, which gives an empty name.
    return QString::fromLatin1(QMetaEnum::fromType<KVConnection::KVServiceAccessCode>().valueToKey(code));
}

} // namespace

// Built on the first call, which is also when the user texts of both tables are looked up; the
// entries keep those texts from then on.
KVErrorService* KVErrorService::getInstance()
{
    static KVErrorService service;
    return &service;
}

KVErrorService::KVErrorService()
{
    KVErrorObj::registerMetaTypes();
    createKnownServerErrorMap();
    createKnownNetworkErrorMap();
}

void KVErrorService::createKnownServerErrorMap()
{
    for (const KnownServerErrorRow& row : KnownServerErrorRows) {
        auto* entry = new KVErrorObj(row.errorCode, QString::fromLatin1(row.serverErrorName),
                                     KVErrorObj::SourceServer, KVLanguageText::sys(row.userTextId));
        // This constructor takes no parent, so the entry is handed over here and is deleted with
        // the service.
        entry->setParent(this);
        m_knownServerErrors.insert(row.index, entry);
    }
}

QString KVErrorService::knownNetworkErrorUserText(int code) const
{
    // A code that is not in the table yields a null pointer, and so an empty text.
    const KVErrorObj* entry = m_knownNetworkErrors.value(static_cast<QNetworkReply::NetworkError>(code));
    return entry ? entry->getErrorUserMessage() : QString();
}

void KVErrorService::createKnownNetworkErrorMap()
{
    for (const KnownNetworkErrorRow& row : KnownNetworkErrorRows) {
        auto* entry = new KVErrorObj(row.code, accessCodeName(row.code), KVErrorObj::SourceNetwork,
                                     KVLanguageText::ui(row.userTextId));
        entry->setParent(this);
        m_knownNetworkErrors.insert(row.code, entry);
    }
}

// Takes ownership: the error must come from new, and a handler that needs it after its slot
// returns has to copy it. Dispatches may nest. If a handler for error A runs an event loop in
// which error B arrives, the list holds A, B and B is current; B's call returns first, so
// removeLast takes B off and A is current again.
void KVErrorService::handleError(KVErrorObj* error)
{
    // Has to come before isKnownServerError, which judges the last entry of this list. The start
    // text is built before the status changes and so shows the one the error came with.
    m_dispatchedErrors.append(error);
    const QString start =
        QStringLiteral("KVErrorService::handleError - Start handle Error: %1").arg(error->getLogInfo());
    error->setErrorStatus(KVErrorObj::ErrorStatusInHandling);
    // "Nothing changed since" is the answer of every quiet download, not a failure.
    if (isKnownServerError(ENTITY_NOT_MODIFIED_SINCE)) {
        KVLogger::instance()->logInformation(start);
        announceContentNotModified(error);
    } else {
        KVLogger::instance()->logError(start);
        dispatchToHandlers(error);
    }
    m_dispatchedErrors.removeLast();
    delete error;
}

// The handlers of signalErrorOccured hear nothing of this case. The status becomes 4, no error,
// before the end is logged, and the error is still the current one while signalContentNotModified
// runs.
void KVErrorService::announceContentNotModified(KVErrorObj* error)
{
    error->setErrorStatus(KVErrorObj::ErrorStatusNoError);
    KVLogger::instance()->logInformation(
        QStringLiteral("KVErrorService::handleError - End handle Error: %1").arg(error->getLogInfo()));
    KVLogger::instance()->logInformation(QStringLiteral("Send Signal signalContentNotModified"));
    emit signalContentNotModified();
}

void KVErrorService::dispatchToHandlers(KVErrorObj* error)
{
    // Connected only while the handlers run: a handler that marks the error
    // handled but not shown has its user text shown at once.
    connect(error, SIGNAL(signalErrorHandled()), this, SLOT(slotErrorHandled()));
    emit signalErrorOccured(error);
    disconnect(error, SIGNAL(signalErrorHandled()), this, SLOT(slotErrorHandled()));
    // Catches what the slot could not: an error no handler marked gets its warning, and a user
    // text that a handler's question supplied only after setHandledBy is shown now.
    checkLastError();
    KVLogger::instance()->logInformation(
        QStringLiteral("KVErrorService::handleError - End handle Error: %1").arg(error->getLogInfo()));
}

// More than a question: on a match the current error takes over the entry's user text, which
// checkError may then show. Without a call that matches, an error reply of the server has no such
// text.
bool KVErrorService::isKnownServerError(KNOWN_SERVER_ERROR index)
{
    return lastErrorMatches(m_knownServerErrors.value(index));
}

// Gives false for a code that has no row in the network table.
bool KVErrorService::isKnownNetworkError(QNetworkReply::NetworkError code)
{
    return lastErrorMatches(m_knownNetworkErrors.value(code));
}

bool KVErrorService::lastErrorMatches(const KVErrorObj* entry)
{
    // The no-error object would match every entry whose code is "any"; with
    // no error being handled there is nothing to recognise.
    KVErrorObj* error = currentError();
    return entry && error && error->isSameAs(*entry);
}

// With nested dispatches this is the innermost error, the one whose handlers are running now.
KVErrorObj* KVErrorService::currentError() const
{
    return m_dispatchedErrors.isEmpty() ? nullptr : m_dispatchedErrors.last();
}

// The reference to a dispatched error ends with its dispatch, when handleError deletes it; copy
// the object to keep it longer.
const KVErrorObj& KVErrorService::getLastError() const
{
    KVErrorObj* error = currentError();
    return error ? *error : m_noError;
}

void KVErrorService::setNoError()
{
    // The last error falls back to the no-error object whenever a dispatch
    // ends. A reply that completes inside a handler's modal dialog must not
    // take the error away from the handler that is still running, so there is
    // nothing to reset here.
}

void KVErrorService::checkLastError()
{
    KVErrorObj* error = currentError();
    if (error)
        checkError(*error);
}

void KVErrorService::slotErrorHandled()
{
    KVLogger::instance()->logInformation(QStringLiteral("KVErrorService::slotErrorHandled checkLastError();"));
    // The sender is judged rather than the last error, because a nested dispatch may have made
    // another error the last one. Without a sender, as in a direct call, the last error is taken.
    auto* error = qobject_cast<KVErrorObj*>(sender());
    if (error)
        checkError(*error);
    else
        checkLastError();
}

// A handler that calls setHandledBy with shown false sets status 2; the slot comes here, shows the
// text and sets 3, so the check at the end of the dispatch returns early. Status 0 or 1 means that
// nobody handled the error, which is logged but not shown.
void KVErrorService::checkError(KVErrorObj& error)
{
    if (!error.isHandled()) {
        KVLogger::instance()->logWarning(
            QStringLiteral("KVErrorService::handleError - Unhandled Error or Error was handled by more error handler "));
        return;
    }
    // The text is empty when no table entry was matched and none was given at construction.
    if (error.isShown() || error.getErrorUserMessage().isEmpty())
        return;
    KVInputDialog::showMessage(nullptr, KVLanguageText::sys(KVTextId::ErrorServiceHandledErrorTitle),
                               error.getErrorUserMessage(), KVLanguageText::ui(KVTextId::DialogOkText), KVErrorObj());
    error.setErrorStatus(KVErrorObj::ErrorStatusHandledAndShown);
}

// Returns true when the signal came in time: with msec 5000 and the signal after 1200 the result
// is true, without it false after the full 5000. A signal emitted before this call is missed.
// Other events are delivered during the wait, so further errors may be dispatched before it
// returns.
bool KVErrorService::waitForSignal(QObject* sender, const char* signal, int msec)
{
    QEventLoop loop;
    QTimer timer;
    // The result depends on this: a single-shot timer is inactive once it has fired, whereas a
    // repeating one would still be active after the time-out.
    timer.setSingleShot(true);
    connect(&timer, SIGNAL(timeout()), &loop, SLOT(quit()));
    connect(sender, signal, &loop, SLOT(quit()));
    timer.start(msec);
    loop.exec();
    // Still running means that the signal, not the timer, ended the loop.
    return timer.isActive();
}
