/*
 * Replaces the password of the calling account, once the account number in the path has passed the
 * ownership check.
 */
#include "KVServerPasswordModule.h"

#include "KVServerAccountModule.h"
#include "KVServerApplication.h"
#include "KVServerErrors.h"

void KVServerPasswordModule::registerCalls(KVServerCallTable& table)
{
    table.add("PUT", QStringLiteral("/User/(\\d+)/Password"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return changePassword(call); });
}

KVLoopbackReply KVServerPasswordModule::changePassword(KVServerCall& call)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    // The whole body counts, without trimming: a trailing line break would become part of the
    // password. Only an empty body is refused.
    const QString password = QString::fromUtf8(call.body);
    if (password.isEmpty())
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_VALID"));
    m_server.store().setAccountPassword(call.account.id, password);
    return KVLoopbackReply::status(200);
}
