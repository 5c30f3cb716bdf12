/*
 * Works in repeated step() calls until isFinished(), then one commit(), with each step and the
 * commit passed through the write hold. All members use the database's own connection, and the
 * destructor body runs before the transaction and the hold are destroyed.
 */
#include "KVXMLStoreRun.h"

#include <QSqlDatabase>

#include "KVDatabase.h"
#include "KVImportStore.h"

KVXMLStoreRun::KVXMLStoreRun(KVDatabase* database, const QList<KVBusinessLogicObject*>& objects, int userId,
                             int categoryId, int lessonId)
    : m_pDatabase(database)
    , m_journal(database->connectionName())
    , m_pStore(database->createImportStore(objects, userId, categoryId, lessonId))
    , m_transaction(QSqlDatabase::database(database->connectionName(), false))
    , m_hold(QSqlDatabase::database(database->connectionName(), false))
{
    m_pDatabase->deactivateStoringBehaviourForXMLReimport();
}

KVXMLStoreRun::~KVXMLStoreRun()
{
    m_pDatabase->deactivateStoringBehaviourForXMLReimport();
}

bool KVXMLStoreRun::step()
{
    // The open check comes first, so nothing is stored when there is no transaction.
    return m_transaction.isOpen() && m_hold.step([this]() { return m_pStore->step(); });
}

bool KVXMLStoreRun::isFinished() const
{
    return m_pStore->isFinished();
}

bool KVXMLStoreRun::commit()
{
    return m_hold.step([this]() { return m_transaction.commit(); });
}

int KVXMLStoreRun::doneThousandths() const
{
    return m_pStore->doneThousandths();
}
