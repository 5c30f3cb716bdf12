#include "KVTransactionScope.h"

#include <QSqlError>

#include "KVBusinessLogicObject.h"
#include "KVLogger.h"
#include "KVSqlCipherDriver.h"

KVTransactionScope::KVTransactionScope(const QSqlDatabase& database, Mode mode)
    : m_database(database)
    , m_pDriver(qobject_cast<KVSqlCipherDriver*>(database.driver()))
{
    if (!m_pDriver || !m_database.isOpen())
        return;
    if (mode == Join && m_pDriver->transactionDepth() > 0) {
        m_open = true;
        return;
    }
    m_ownsLevel = m_database.transaction();
    m_open = m_ownsLevel;
    if (!m_open)
        KVLogger::instance()->logError(m_pDriver->lastError().text());
}

KVTransactionScope::~KVTransactionScope()
{
    rollback();
}

bool KVTransactionScope::isOpen() const
{
    return m_open;
}

const QSqlDatabase& KVTransactionScope::database() const
{
    return m_database;
}

void KVTransactionScope::remember(KVBusinessLogicObject& object)
{
    if (m_open)
        m_pDriver->rememberObject(object);
}

void KVTransactionScope::onRollback(std::function<void()> restore)
{
    if (m_open)
        m_pDriver->onRollback(std::move(restore));
}

// A joined scope shares the level of others, whose objects must still be restored.
void KVTransactionScope::forgetRemembered()
{
    if (m_open && m_ownsLevel)
        m_pDriver->forgetRestorers();
}

bool KVTransactionScope::commit()
{
    if (!m_open)
        return false;
    if (m_ownsLevel && !m_database.commit()) {
        KVLogger::instance()->logError(m_pDriver->lastError().text());
        rollback();
        return false;
    }
    m_open = false;
    return true;
}

// A joined scope leaves the decision to the level it joined; that level's
// rollback restores what this one remembered.
void KVTransactionScope::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_ownsLevel)
        m_database.rollback();
}
