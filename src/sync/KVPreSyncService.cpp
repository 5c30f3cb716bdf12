/*
 * Sends the deletions made here to the server as the step before a download. predeleteAllObjects
 * loads them together with the rows they announce; the answer arrives in slotObjectsPreDeleted or
 * slotHandleError, and m_waiting tells whether one is still due. Success and failure each end in a
 * signal of their own.
 */
#include "KVPreSyncService.h"

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorService.h"
#include "KVLanguageText.h"
#include "KVRestfulCommunicationService.h"
#include "texts/sync.h"

KVPreSyncService::KVPreSyncService()
{
    connect(KVRestfulCommunicationService::instance(), SIGNAL(signalObjectsSuccessfullyPreDeleted()), this,
            SLOT(slotObjectsPreDeleted()));
}

void KVPreSyncService::predeleteAllObjects()
{
    m_deletedObjects.clear();
    m_announcedRows.clear();
    bool doDeletion = false;
    KVDAOService::getDatabase()->loadChangedAndDeletedObjects(m_deletedObjects, m_announcedRows, doDeletion);
    // Set before the direct call below, which would otherwise return at once without
    // signalObjectsDeleted.
    m_waiting = true;
    if (!doDeletion) {
        slotObjectsPreDeleted();
        return;
    }
    // Connected only when a request goes out and dropped with its answer, so that errors of other
    // steps are not claimed here.
    connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
            SLOT(slotHandleError(ErrorObject*)), Qt::UniqueConnection);
    KVRestfulCommunicationService::instance()->predeleteObjectsOnServer(m_deletedObjects);
}

void KVPreSyncService::slotObjectsPreDeleted()
{
    // The connection is permanent; only the answer to our own request goes on.
    if (!m_waiting)
        return;
    m_waiting = false;
    disconnect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
               SLOT(slotHandleError(ErrorObject*)));
    if (!m_announcedRows.isEmpty()) {
        KVDAOService::getDatabase()->disableChangedFlag(m_announcedRows);
        m_announcedRows.clear();
    }
    emit signalObjectsDeleted();
}

void KVPreSyncService::slotHandleError(ErrorObject* error)
{
    disconnect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
               SLOT(slotHandleError(ErrorObject*)));
    error->setHandledBy(QStringLiteral("KVPreSyncService"), QStringLiteral("slotHandleError"), true);
    m_waiting = false;
    // Forgotten without disableChangedFlag, so the rows keep their changed flags for the next run.
    m_announcedRows.clear();
    emit signalPreDeleteFailed(KVLanguageText::ui(KVTextId::PreDeleteFailed));
}
