/*
 * Offers the signals through which views learn of failed requests. Both handleError overloads run
 * through the same dispatch, while slotHandleError takes a finished error object and serves only
 * the general signal. A view connected to the general signal and to a kind hears of one failure
 * through both, so it should act on one of them.
 */
#pragma once

#include <QObject>
#include <QString>

#include "KVCommunicationErrorServiceErrorObj.h"
#include "KVConnection.h"
#include "KVErrorObj.h"

// Dispatches a network failure as one general signal and one signal for its
// kind, so that a view can listen to the kinds it cares about.
class KVCommunicationErrorService : public QObject
{
    Q_OBJECT

public:
    explicit KVCommunicationErrorService(QObject* parent = nullptr);

    void handleError(KVConnection::KVServiceAccessCode code, QString message);
    void handleError(KVConnection::KVServiceAccessCode code, QString message,
                     const KVCommunicationErrorServiceErrorObj& errorObject);
    // Returns a copy. Before the first failure with an object it carries the default code 501.
    KVCommunicationErrorServiceErrorObj lastErrorObject() const;

public slots:
    void slotHandleError(KVErrorObj error);

signals:
    void signalErrorOccured(KVConnection::KVServiceAccessCode code, QString message);
    // Codes 2, 4 and 7.
    void signalServerConnectionLost(KVConnection::KVServiceAccessCode code, QString message);
    // Codes 101 to 104; 105 has signalProxyAuthenticationRequired instead.
    void signalProxyConnectionLost(KVConnection::KVServiceAccessCode code, QString message);
    void signalServerAuthenticationRequired(KVConnection::KVServiceAccessCode code, QString message);
    void signalProxyAuthenticationRequired(KVConnection::KVServiceAccessCode code, QString message);
    void signalServerCredentialsIncorrect(KVConnection::KVServiceAccessCode code, QString message);
    void signalServerContentAccessDenied(KVConnection::KVServiceAccessCode code, QString message);
    void signalServerContentNotFound(KVConnection::KVServiceAccessCode code, QString message);
    // Codes 99, 199 and 501.
    void signalUnknownError(KVConnection::KVServiceAccessCode code, QString message);
    void signalSSLError(KVConnection::KVServiceAccessCode code, QString message);
    void signalProtocolFailure(KVConnection::KVServiceAccessCode code, QString message);
    void signalUserCannotBeRegistered(KVConnection::KVServiceAccessCode code, QString message);
    void signalAccessDenied(KVConnection::KVServiceAccessCode code, QString message);

private:
    // Changed only by the handleError overload that receives an object.
    KVCommunicationErrorServiceErrorObj m_lastErrorObject;
};
