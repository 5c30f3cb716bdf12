/*
 * Records, through SQLite's statement trace, the texts of started statements that the picks
 * function accepts, and asks the same connection for query plans on demand.
 */
#include "KVStatementPlans.h"

#include <sqlcipher/sqlite3.h>

#include "KVSqlCipherDriver.h"

KVStatementPlans::KVStatementPlans(const QSqlDatabase& database, std::function<bool(const QString& sql)> picks)
    : m_pConnection(static_cast<KVSqlCipherDriver*>(database.driver())->connection())
    , m_picks(std::move(picks))
{
    sqlite3_trace_v2(m_pConnection, SQLITE_TRACE_STMT, &KVStatementPlans::started, this);
}

KVStatementPlans::~KVStatementPlans()
{
    sqlite3_trace_v2(m_pConnection, 0, nullptr, nullptr);
}

QStringList KVStatementPlans::planOf(const QString& text) const
{
    QStringList lines;
    sqlite3_stmt* plan = nullptr;
    // The prefix makes SQLite describe the statement instead of running it, so planning an UPDATE
    // changes no row.
    const QByteArray sql = "EXPLAIN QUERY PLAN " + text.toUtf8();
    if (sqlite3_prepare_v2(m_pConnection, sql.constData(), -1, &plan, nullptr) != SQLITE_OK)
        return {QStringLiteral("not prepared: ") + text};
    // Column 3 of a plan row holds the readable detail; the columns before it are numbers that
    // link the rows.
    while (sqlite3_step(plan) == SQLITE_ROW)
        lines.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3))));
    // A statement left open would keep the connection from closing.
    sqlite3_finalize(plan);
    return lines;
}

int KVStatementPlans::started(unsigned, void* self, void*, void* sql)
{
    auto* plans = static_cast<KVStatementPlans*>(self);
    const QString text = QString::fromUtf8(static_cast<const char*>(sql));
    if (plans->m_picks(text))
        plans->m_texts.append(text);
    return 0;
}
