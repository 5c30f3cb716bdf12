/*
 * Lends out prepared queries by key and takes them back after the work, so a later call with the
 * same key and text skips the preparation. A query is missing from the idle map while its work
 * runs, which is why a nested call with the same key prepares another one. The idle queries belong
 * to one driver at a time.
 */
#include "KVKeptQueries.h"

#include "KVSqlCipherResult.h"

KVKeptQueries::KVKeptQueries() = default;

KVKeptQueries::~KVKeptQueries() = default;

bool KVKeptQueries::use(const QSqlDatabase& connection, qint64 key, const QString& text,
                        const std::function<bool(QSqlQuery&)>& work)
{
    std::unique_ptr<QSqlQuery> query = lend(connection, key, text);
    const bool worked = work(*query);
    giveBack(key, std::move(query));
    return worked;
}

// A closed connection has finalised the statements of its queries.
std::unique_ptr<QSqlQuery> KVKeptQueries::lend(const QSqlDatabase& connection, qint64 key, const QString& text)
{
    // The guarded pointer turns null when its driver is destroyed, so a new driver at the same
    // address is not taken for the old one.
    if (m_pDriver != connection.driver()) {
        m_idle.clear();
        m_pDriver = connection.driver();
    }
    auto idle = m_idle.find(key);
    if (idle != m_idle.end()) {
        std::unique_ptr<QSqlQuery> kept = std::move(idle->second);
        m_idle.erase(idle);
        // Work that ran another text on its query left a statement of that text.
        const auto* result = dynamic_cast<const KVSqlCipherResult*>(kept->result());
        if (result != nullptr && result->isPrepared() && kept->lastQuery() == text)
            return kept;
    }
    auto query = std::make_unique<QSqlQuery>(connection);
    query->prepare(text);
    return query;
}

void KVKeptQueries::giveBack(qint64 key, std::unique_ptr<QSqlQuery> query)
{
    auto* result = dynamic_cast<KVSqlCipherResult*>(const_cast<QSqlResult*>(query->result()));
    if (result == nullptr || !result->isPrepared() || m_pDriver.data() != query->driver())
        return;
    result->park();
    // After nested calls two queries of one key come back: emplace keeps the first and the second
    // is destroyed.
    m_idle.emplace(key, std::move(query));
}
