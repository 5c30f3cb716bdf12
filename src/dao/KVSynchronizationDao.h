#pragma once

#include <QDateTime>

#include "KVGenericDao.h"

class KVSyncTimestampObject;

// The sync records of the user's database: each one a sync mark with a
// comment. Records are only added; the newest is the current mark.
class KVSynchronizationDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVSynchronizationDao(QString connectionName, QObject* parent);

    // In a transaction of its own; a new record (id 0) gets the id of its row.
    bool storeSync(KVSyncTimestampObject& record);
    // The newest record's mark in UTC; false and 1 ms after the epoch without records.
    bool loadLastSyncTimestamp(QDateTime& time);
};
