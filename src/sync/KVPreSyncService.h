#pragma once

#include <QObject>

#include "KVErrorObj.h"
#include "KVServerObjectLists.h"
#include "ParameterizedMultiMap.h"

// Tells the server which synchronised objects were deleted here since they
// were last sent, before a run downloads anything, and clears their changed
// flags once the server has taken them.
class KVPreSyncService : public QObject
{
    Q_OBJECT

public:
    KVPreSyncService();

    void predeleteAllObjects();

signals:
    void signalObjectsDeleted();
    // The server refused or did not answer; the deleted rows stay announced for the next run.
    void signalPreDeleteFailed(QString message);

public slots:
    void slotObjectsPreDeleted();
    void slotHandleError(ErrorObject* error);

private:
    KVDeletedSyncObjectsMap m_deletedObjects;
    ParameterizedMultiMap m_announcedRows;
    bool m_waiting = false;
};
