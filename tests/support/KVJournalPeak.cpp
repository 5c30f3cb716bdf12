/*
 * Measures from inside SQLite: a temporary trigger on KVFileCard inserts calls the registered
 * function look, which keeps the largest joint size of the two journal files.
 */
#include "KVJournalPeak.h"

#include <algorithm>

#include <QFileInfo>
#include <QSqlQuery>

#include "KVSqlCipherDriver.h"

KVJournalPeak::KVJournalPeak(const QSqlDatabase& database, const QString& databasePath)
    : m_database(database)
    , m_path(databasePath)
{
    // The database must be open on a KVSqlCipherDriver, as the cast is unchecked; look gets this
    // object back through the user data pointer.
    sqlite3_create_function(static_cast<KVSqlCipherDriver*>(database.driver())->connection(), "kv_journal_peak", 0,
                            SQLITE_UTF8, this, &KVJournalPeak::look, nullptr, nullptr);
    QSqlQuery(m_database).exec(QStringLiteral("CREATE TEMP TRIGGER kv_journal_peak AFTER INSERT ON KVFileCard "
                                              "BEGIN SELECT kv_journal_peak(); END"));
}

KVJournalPeak::~KVJournalPeak()
{
    // The function keeps a pointer to this object, so the trigger that calls it has to go first.
    QSqlQuery(m_database).exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.kv_journal_peak"));
}

qint64 KVJournalPeak::bytes() const
{
    return m_bytes;
}

void KVJournalPeak::look(sqlite3_context* context, int, sqlite3_value**)
{
    auto* peak = static_cast<KVJournalPeak*>(sqlite3_user_data(context));
    // QFileInfo gives size 0 for a missing file, so either journal may be absent.
    const qint64 journals = QFileInfo(peak->m_path + QStringLiteral("-wal")).size()
                            + QFileInfo(peak->m_path + QStringLiteral("-journal")).size();
    peak->m_bytes = std::max(peak->m_bytes, journals);
    sqlite3_result_null(context);
}
