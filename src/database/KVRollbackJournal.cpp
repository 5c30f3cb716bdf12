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
    m_inUse = run(KVTextId::SqlUseRollbackJournal) && journalMode() == QLatin1String("delete");
    if (m_inUse)
        run(KVTextId::SqlSetUpFullSync);
}

KVRollbackJournal::~KVRollbackJournal()
{
    if (!m_inUse)
        return;
    run(KVTextId::SqlSetUpWriteAheadLog);
    run(KVTextId::SqlSetUpDurableWrites);
}

bool KVRollbackJournal::run(qint64 textId) const
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    return query.exec(KVLanguageText::sys(textId));
}

QString KVRollbackJournal::journalMode() const
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    return query.exec(KVLanguageText::sys(KVTextId::SqlReadJournalMode)) && query.next()
               ? query.value(0).toString().toLower()
               : QString();
}
