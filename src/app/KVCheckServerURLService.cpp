/*
 * Sends one user-id request and turns the client's asynchronous reply into a yes or no. Success
 * and error each end the wait through signalCheckEnded; only success sets the flag, so an error
 * and a timeout both return false.
 */
#include "KVCheckServerURLService.h"

#include "KVErrorService.h"
#include "KVRestfulCommunicationService.h"

KVCheckServerURLService::KVCheckServerURLService(QObject* parent)
    : QObject(parent)
{
}

bool KVCheckServerURLService::check(const QString& userName, int timeoutMilliseconds)
{
    // Clears the result of an earlier check, as the object can be used again.
    m_serverAnswered = false;
    KVRestfulCommunicationService* client = KVRestfulCommunicationService::instance();
    connect(client, SIGNAL(signalUserIDDownloaded()), this, SLOT(slotUserIDDownloaded()));
    connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
            SLOT(slotHandleError(ErrorObject*)));
    client->loadUserIDByName(userName);
    KVRestfulCommunicationService::waitForSignal(this, SIGNAL(signalCheckEnded()), timeoutMilliseconds);
    // After a timeout neither slot has run, so the connections still exist. Left in place, they
    // would let a late answer change the flag and would double up on the next check.
    disconnectSlots();
    return m_serverAnswered;
}

bool KVCheckServerURLService::serverAnswered() const
{
    return m_serverAnswered;
}

void KVCheckServerURLService::slotUserIDDownloaded()
{
    m_serverAnswered = true;
    disconnectSlots();
    emit signalCheckEnded();
}

void KVCheckServerURLService::slotHandleError(ErrorObject* error)
{
    error->setHandledBy(QStringLiteral("KVMainView"), QStringLiteral("slotHandleError"), true);
    disconnectSlots();
    emit signalCheckEnded();
}

void KVCheckServerURLService::disconnectSlots()
{
    disconnect(KVRestfulCommunicationService::instance(), SIGNAL(signalUserIDDownloaded()), this,
               SLOT(slotUserIDDownloaded()));
    disconnect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
               SLOT(slotHandleError(ErrorObject*)));
}
