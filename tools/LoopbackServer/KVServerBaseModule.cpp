/*
 * Registers three small calls that answer from the server's clock, its maintenance setting or a
 * bare status.
 */
#include "KVServerBaseModule.h"

#include <QJsonObject>

#include "KVServerApplication.h"

void KVServerBaseModule::registerCalls(KVServerCallTable& table)
{
    table.add("GET", QStringLiteral("/Ping"), KVServerCallTable::Unchecked, [](KVServerCall& call) {
        return json(QJsonDocument(QJsonObject{{QStringLiteral("current_time"), call.receivedAt}}));
    });
    // Unchecked, so a client can ask before it has an account.
    table.add("GET", QStringLiteral("/User/PreCall"), KVServerCallTable::Unchecked, [this](KVServerCall&) {
        return json(QJsonDocument(QJsonObject{{QStringLiteral("is_maintenance"), m_server.isMaintenance()}}));
    });
    // Changes nothing on the server; wrong credentials are refused before the handler.
    table.add("GET", QStringLiteral("/logout"), KVServerCallTable::ForAccount,
              [](KVServerCall&) { return KVLoopbackReply::status(200); });
}
