/*
 * Two lazy pointer checks give every caller the same factory and the same database. Neither takes
 * a lock, so the first calls must come from one thread.
 */
#include "KVDatabaseFactory.h"

#include <QCoreApplication>

#include "KVDatabase.h"

KVDatabaseFactory* KVDatabaseFactory::m_pDbFactory = nullptr;

KVDatabaseFactory::KVDatabaseFactory(QObject* parent)
    : QObject(parent)
{
}

KVDatabaseFactory::~KVDatabaseFactory()
{
    // A later getInstance() would otherwise return the deleted object.
    m_pDbFactory = nullptr;
}

KVDatabaseFactory* KVDatabaseFactory::getInstance()
{
    if (!m_pDbFactory)
        m_pDbFactory = new KVDatabaseFactory(QCoreApplication::instance());
    return m_pDbFactory;
}

KVDatabase* KVDatabaseFactory::getDatabase()
{
    if (!m_pDatabase)
        m_pDatabase = new KVDatabase(this);
    return m_pDatabase;
}
