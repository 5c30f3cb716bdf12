/*
 * Looks the event up by name among the local user's processed events and shows the dialog only
 * when it is not there. The tick is read once present() has returned; without it nothing is
 * stored, so the reminder comes again.
 */
#include "KVLessonReminder.h"

#include <QMap>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDialogPresenter.h"
#include "KVExplanationDialog.h"
#include "KVMapping.h"

void KVLessonReminder::remindOnce(KVConnection::KVInternalEventType event, const QString& text)
{
    const QString eventName = KVConnection::KVMapping::instance()->getInternalEventTypeAsString(event);
    KVDatabase* database = KVDAOService::getDatabase();
    if (database->isLocalUserInformationEventProcessed(eventName))
        return;
    KVExplanationDialog dialog;
    dialog.setExplanation(text);
    KVDialogPresenter::active()->present(dialog);
    if (!dialog.doNotShowAgain())
        return;
    QMap<KVConnection::KVInternalEventType, QString> processed{{event, eventName}};
    database->setLocalUserInformationEventsProcessed(processed, true);
}
