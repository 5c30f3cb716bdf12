#include "KVRollbackJournal.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include "KVLanguageText.h"
#include "KVSqlCipherDriver.h"
#include "texts/database.h"

KVRollbackJournal::KVRollbackJournal(const QString& connectionName)
    : m_connectionName(connectionName)
{
    const QSqlDatabase connection = QSqlDatabase::database(m_connectionName, false);
    const auto* driver = qobject_cast<const KVSqlCipherDriver*>(connection.driver());
    if (!driver || driver->transactionDepth() > 0 || journalMode() != QLatin1String("wal"))
        return;
    m_syncLevel = syncLevel();
    m_inUse = run(KVTextId::SqlUseRollbackJournal) && journalMode() == QLatin1String("delete");
    // A connection set up not to sync at all (a bulk run that may lose its
    // writes) stays so; any other syncs fully.
    if (m_inUse && m_syncLevel != NoSync)
        run(KVTextId::SqlSetUpFullSync);
}

KVRollbackJournal::~KVRollbackJournal()
{
    if (!m_inUse)
        return;
    run(KVTextId::SqlSetUpWriteAheadLog);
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

QString KVRollbackJournal::journalMode() const
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    return query.exec(KVLanguageText::sys(KVTextId::SqlReadJournalMode)) && query.next()
               ? query.value(0).toString().toLower()
               : QString();
}
