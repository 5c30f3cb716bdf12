#pragma once

#include <QObject>
#include <QString>

#include "KVConnection.h"

// Shows the signed-in user a short explanation the first time a feature is
// used, and again each time until the user ticks its do-not-show-again box;
// the mark is kept in the user's own database.
class KVInternalEventService : public QObject
{
    Q_OBJECT

public:
    static KVInternalEventService* instance();

    void checkIfUserHasToBeRemindedForTheGivenEvent(KVConnection::KVInternalEventType event, QString text);

private:
    KVInternalEventService();
    ~KVInternalEventService() override;
};
