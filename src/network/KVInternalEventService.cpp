/*
 * Shows an explanation dialog for an event unless the current user database already lists that
 * event as processed, and records it there once the user ticks the box. The event's mapped name is
 * the key for both the lookup and the mark.
 */
#include "KVInternalEventService.h"

#include <QMap>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDialogPresenter.h"
#include "KVExplanationDialog.h"
#include "KVMapping.h"

KVInternalEventService::KVInternalEventService() = default;

KVInternalEventService::~KVInternalEventService() = default;

KVInternalEventService* KVInternalEventService::instance()
{
    static KVInternalEventService service;
    return &service;
}

// A failed write of the mark leaves the reminder due.
void KVInternalEventService::checkIfUserHasToBeRemindedForTheGivenEvent(KVConnection::KVInternalEventType event,
                                                                        QString text)
{
    const QString name = KVConnection::KVMapping::instance()->getInternalEventTypeAsString(event);
    KVDatabase* database = KVDAOService::getDatabase();
    // Without a database nothing is shown, since the mark could be neither read nor stored.
    if (!database || database->isLocalUserInformationEventProcessed(name))
        return;
    KVExplanationDialog dialog;
    dialog.setExplanation(text);
    KVDialogPresenter::active()->present(dialog);
    if (!dialog.doNotShowAgain())
        return;
    QMap<KVConnection::KVInternalEventType, QString> events{{event, name}};
    database->setLocalUserInformationEventsProcessed(events, true);
}
