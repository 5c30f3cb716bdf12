/*
 * Turns an access code into signals. Each handled failure first goes out on the general signal,
 * then the number of the code selects the signal for its kind: 104, for instance, emits
 * signalErrorOccured and then signalProxyConnectionLost. The overload with an error object adds a
 * memory of the last failure to the same path.
 */
#include "KVCommunicationErrorService.h"

KVCommunicationErrorService::KVCommunicationErrorService(QObject* parent)
    : QObject(parent)
{
}

void KVCommunicationErrorService::handleError(KVConnection::KVServiceAccessCode code, QString message)
{
    emit signalErrorOccured(code, message);
    switch (static_cast<int>(code)) {
    case 2: case 4: case 7:
        emit signalServerConnectionLost(code, message);
        break;
    case 6:
        emit signalSSLError(code, message);
        break;
    // The missing network, 501, is reported together with the unknown errors and has no signal of
    // its own.
    case 99: case 199: case 501:
        emit signalUnknownError(code, message);
        break;
    case 101: case 102: case 103: case 104:
        emit signalProxyConnectionLost(code, message);
        break;
    case 105:
        emit signalProxyAuthenticationRequired(code, message);
        break;
    case 201:
        emit signalServerContentAccessDenied(code, message);
        break;
    case 202:
        emit signalServerCredentialsIncorrect(code, message);
        break;
    case 203:
        emit signalServerContentNotFound(code, message);
        break;
    case 204:
        emit signalServerAuthenticationRequired(code, message);
        break;
    case 399:
        emit signalProtocolFailure(code, message);
        break;
    case 403:
        emit signalAccessDenied(code, message);
        break;
    case 410:
        emit signalUserCannotBeRegistered(code, message);
        break;
    default:
        emit signalErrorOccured(code, message);
        break;
    }
}

void KVCommunicationErrorService::handleError(KVConnection::KVServiceAccessCode code, QString message,
                                              const KVCommunicationErrorServiceErrorObj& errorObject)
{
    // Stored before the signals go out, so a directly connected slot can already read this failure
    // through lastErrorObject. The overload without an object leaves the earlier one in place.
    m_lastErrorObject = errorObject;
    handleError(code, message);
}

KVCommunicationErrorServiceErrorObj KVCommunicationErrorService::lastErrorObject() const
{
    return m_lastErrorObject;
}

void KVCommunicationErrorService::slotHandleError(KVErrorObj error)
{
    // Emits only the general signal, whatever the code; the number is cast without a check against
    // the enumeration.
    emit signalErrorOccured(static_cast<KVConnection::KVServiceAccessCode>(error.getErrorCode()), error.getMessage());
}
