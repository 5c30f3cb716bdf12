/*
 * Switches a connection to the rollback journal in the constructor and back to the write-ahead log
 * in the destructor. Where the constructor gave up, m_inUse stays false and the destructor changes
 * nothing. Both look the driver up by the connection's name, so no pointer to it is kept in
 * between.
 */
#include "KVRollbackJournal.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVSqlCipherDriver.h"
#include "texts/database.h"

KVRollbackJournal::KVRollbackJournal(const QString& connectionName)
    : m_connectionName(connectionName)
{
    KVSqlCipherDriver* cipherDriver = driver();
    if (!cipherDriver || cipherDriver->transactionDepth() > 0 || !cipherDriver->journalsAhead())
        return;
    // Read before the full sync is set below, which would otherwise be the level given back.
    m_syncLevel = syncLevel();
    m_inUse = cipherDriver->useJournal(KVSqlCipherDriver::Journal::Rollback);
    if (!m_inUse) {
        KVLogger::instance()->logWarning(
            KVLanguageText::sys(KVTextId::LogRollbackJournalRefused).arg(cipherDriver->lastError().text()));
        return;
    }
    // A connection set up not to sync at all (a bulk run that may lose its
    // writes) stays so; any other syncs fully.
    if (m_syncLevel != NoSync)
        run(KVTextId::SqlSetUpFullSync);
}

KVRollbackJournal::~KVRollbackJournal()
{
    KVSqlCipherDriver* cipherDriver = driver();
    if (!m_inUse || !cipherDriver)
        return;
    cipherDriver->useWriteAheadLog();
    // A level read as 0 or 1 is put back as that number; only -1 falls back to the set-up
    // statement.
    if (m_syncLevel < 0)
        run(KVTextId::SqlSetUpDurableWrites);
    else
        QSqlQuery(QSqlDatabase::database(m_connectionName, false))
            .exec(KVLanguageText::sys(KVTextId::SqlSetSyncLevel).arg(m_syncLevel));
}

bool KVRollbackJournal::run(qint64 textId) const
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    return query.exec(KVLanguageText::sys(textId));
}

int KVRollbackJournal::syncLevel() const
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    return query.exec(KVLanguageText::sys(KVTextId::SqlReadSyncLevel)) && query.next() ? query.value(0).toInt() : -1;
}

KVSqlCipherDriver* KVRollbackJournal::driver() const
{
    // The false keeps this lookup from opening a closed connection; a driver of another class
    // gives null.
    return qobject_cast<KVSqlCipherDriver*>(QSqlDatabase::database(m_connectionName, false).driver());
}
