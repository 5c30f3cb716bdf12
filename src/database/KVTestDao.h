#pragma once

// A console for statements typed by a developer. It exists in developer builds
// only, and nothing that comes from outside the program may reach it.
#ifdef KV_DEVELOPER_BUILD

#include <QString>

#include "KVGenericDao.h"

class KVTestDao : public KVGenericDao
{
public:
    KVTestDao(QString connectionName, QObject* parent);
    ~KVTestDao() override;

    // Runs the statement in a transaction of its own.
    bool executeSQL(QString& sql);
};

#endif
